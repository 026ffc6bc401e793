// The data module: owner of the encrypted database, the system parameters, the signed-in account,
// and the preparation and recording of sends.
#pragma once

#include "platform/Database.h"
#include "store/SystemParams.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

// One default customer field definition of a new account.
struct TFieldDefine {
    const char *TableName;
    const char *FieldName;
    const char *CustomName;
    const char *Title;
    const char *IsDisplay;
    const char *IsUsed;
    const char *IsCustom;
    const char *IsDate;
    const char *StdExcelColumn;
    const char *StdTextColumn;
    const char *IsAutoRemind;
};

struct TNetCode {
    int TypeId;
    const char *NetCode;
};

extern const TFieldDefine DefaultFieldDefines[33];
extern const TNetCode DefaultNetCodes[35];

// The window that shows the progress of the one-time copy of an older unencrypted file.
// The user interface provides it; without one the copy runs silently.
class IUpgradeProgress {
public:
    virtual ~IUpgradeProgress() = default;
    virtual void begin() = 0;                         // show "更新数据..."
    virtual void setPrompt(const QString &text) = 0;  // e.g. "2/11(15/300)"
    virtual void processEvents() = 0;                 // keep the window painted
    virtual void end() = 0;
};

// The placeholder engine of a variable send. A template is searched once for "{...}" (the fewest
// characters, no line break, without regard to case), left to right; every recipient's text is then
// built from those matches in one pass, so a filled-in value is never searched again and the preview
// and the send always agree.
class TMyPerlRegEx {
public:
    struct TMatch {
        QString Text;         // the placeholder as written, braces included
        int FieldIndex = -1;  // its variable (index into ListFields), -1 when it names none
    };
    // Called for every match of the subject; Replacement starts as the match itself.
    using TReplaceEvent = std::function<void(TMyPerlRegEx &Sender, const TMatch &Match, QString &Replacement)>;

    QStringList ListFields;                // "{" + name + "}" of every variable, in variable order
    const db::Query *UniQuery1 = nullptr;  // stands on the current recipient's row (not owned)
    const QStringList *Row = nullptr;      // or the row itself, read beforehand (not owned)
    QString Params;                        // the current recipient's values, joined by ","
    int ParamCount = 0;                    // how many values Params holds
    TReplaceEvent OnReplace;

    // Finds the placeholders of subject and resolves them against ListFields.
    void SetSubject(const QString &subject);
    // The subject with every match replaced through OnReplace; starts a new recipient (Params empty).
    QString ReplaceAll();

private:
    QStringList FPieces;  // literal text before each match, then the tail
    QVector<TMatch> FMatches;
    int FLiteralLength = 0;
};

// One gateway request of a send: recipients First..Last (positions from 1), what they cost, and the
// text the request carries (numbers joined by ",", or variable entries joined by ";").
struct TSendBatch {
    int First = 0;
    int Last = 0;
    qint64 Units = 0;
    QString Text;
};

// A send worked out in memory before anything is stored: one entry per recipient, in position
// order, and the batches over them.
struct TSendPlan {
    QStringList Numbers;
    QStringList Notes;   // the filled-in text per recipient of a variable send; empty for a normal one
    QVector<int> Units;  // message units per recipient
    QVector<TSendBatch> Batches;
    QString GatewayNote;  // the text the requests carry ("{$var}" for each variable)
    qint64 Cost = 0;
    int count() const { return int(Numbers.size()); }
};

class TDataModule1 {
public:
    // exeDir: the folder that holds tavolin.db, errmsgs.ini and dbbacks/.
    explicit TDataModule1(const QString &exeDir, IUpgradeProgress *progress = nullptr);
    ~TDataModule1();
    TDataModule1(const TDataModule1 &) = delete;
    TDataModule1 &operator=(const TDataModule1 &) = delete;

    // The open sequence. False when the database cannot be opened (wrong key, corrupt or locked
    // file, failed legacy copy); OpenError() then says why and the file is left untouched.
    bool DataModuleCreate();
    void DataModuleDestroy();
    QString OpenError() const { return FOpenError; }
    // Whether the open failed on the file itself (damaged, cut short, no database of ours), where a
    // backup put back is the way out; false for a file in use or a folder that cannot be read.
    bool OpenFailedOnDamage() const { return FOpenDamaged; }
    // Whether the number search must look outside the records (TRecordQueries::DetailsOutsideRecords):
    // asked once per open file (the program makes no such detail; a read error says yes).
    bool DetailsOutsideRecords();
    QString DatabaseFile() const;
    // The database file of the program kept in exeDir.
    static QString DatabaseFileIn(const QString &exeDir);
    // Opens c on the program's database with its key: for work on a worker, which never uses
    // UniConnection1. Raises db::DbError when it cannot be opened.
    void OpenOwnConnection(db::Connection &c) const;

    // ---- schema
    void CreateCustomFields();
    // Leaves an empty temporary table with at least field1..fieldN; returns the column titles the
    // send page's grid shows (one per name, bound to field1..fieldN), empty on failure.
    QStringList CreateSmsVarTempTable(const QString &tblname, const QStringList &lstfields);

    // ---- system parameters, by key: the store's own access under the entries of
    // store/SystemParams.h, through which the program reads and writes them.
    QString GetSystemParam(const QString &paramname, const QString &defval);
    int GetSystemParamInt(const QString &paramname, int defval);
    // Stores the value, adding the row for a new name; a failed write raises the database's error
    // (db::DbError). Inside a transaction already open, the write joins it.
    void SetSystemParam(const QString &paramname, const QString &paramval);
    // Stores every (name, value) in one transaction: all or, on a failure, none; the database's
    // error is raised. Inside a transaction already open, the writes join it.
    void WriteSystemParams(const QVector<QPair<QString, QString>> &params);
    QString GetServerIp();
    void SetServerIp(const QString &value);
    QString GetUrlPath();

    // ---- helpers
    static bool IsMobileNo(const QString &no);
    void GetCustomerMobileNumbers(int typeId, QStringList &list, QHash<QString, int> &dict);
    int GetTodaySendSmsCount();
    // Called between the steps of long work with what is done of the total (the same unit), so the
    // caller can show progress and keep its window painting. Runs on the caller's thread.
    using TProgressCallback = std::function<void(qint64 done, qint64 total)>;
    // Deletes the current account's old send records when the settings ask for it, in one
    // transaction, with progress between chunks of rows, then gives the freed pages back to the disk
    // in steps. False when it failed, with the database's message in error: the records stay as
    // they were.
    bool ClearHistoryRecords(const TProgressCallback &progress = {}, QString *error = nullptr);
    int GetLastInsertId(db::Query &query, const QString &tbl);
    // The local time as 14 digits and ".db": the name of a backup nobody named.
    QString DefaultBackupFileName() const;
    // A failed backup or restore leaves its target as it was; LastFileError() then says why. An
    // empty name is the default name in the backup folder, never a backup there already.
    bool BackupDatabase(const QString &dbfile);
    // The newest file (by its time of change) of the backup folder; empty when there is none.
    QString NewestBackup() const;
    // The copy is checked (its size, and an open with the key) before it replaces the database.
    bool RestoreDatabase(const QString &dbfile);
    // True when dbfile opens with the key and holds the program's tables (an empty file or a foreign
    // database is no backup).
    bool TryNewDatabase(const QString &dbfile);
    // Opens the database again after the connection was closed for a restore that failed, with the
    // report tables that live only as long as the connection.
    bool ReopenDatabase();
    QString LastFileError() const { return FLastFileError; }

    // ---- send preparation
    int CalSmsCostCount(const QString &note, int &len) const;
    // A send's cost, batches and texts worked out in memory; the send stores its details as it goes.
    // They touch no connection, so they may run on a worker; progress counts recipients.
    TSendPlan PlanNormalSend(const QString &SmsNote, const QStringList &numbers,
                             const TProgressCallback &progress = {}) const;
    TSendPlan PlanVarSend(const QString &SmsNote, const QVector<QStringList> &rows, const QStringList &ListFields,
                          const TProgressCallback &progress = {}) const;
    // The rows of a variable table (field1..fieldN, N the number of variables), in table order.
    QVector<QStringList> ReadSmsVarRows(const QString &TableName, int fieldCount);
    // The filled text of the recipient on which query stands (a query over a variable table).
    QString MakeVarSmsNote(const QString &SmsNote, const QStringList &ListFields, const db::Query &query) const;
    QString MakeVarSmsSendNote(const QString &SmsNote, const QStringList &ListFields) const;
    // The replacement event of a variable send's engine: a known placeholder becomes the value of its
    // column on the engine's row and adds that value to Params; any other stays as written.
    void VarFieldReplace(TMyPerlRegEx &Sender, const TMyPerlRegEx::TMatch &Match, QString &Replacement) const;

    // ---- components
    db::Connection UniConnection1;
    db::Query UniQuery1;
    db::Connection UniConnection2;
    db::Query UniQuery2;

    // ---- signed-in account
    int UserId = 0;
    bool UserChanged = false;
    QString UserName;

    // ---- values loaded at creation
    const QString &Func_BatchSendSMSNormal() const { return FFunc_BatchSendSMSNormal; }
    const QString &Func_BatchSendSMSVar() const { return FFunc_BatchSendSMSVar; }
    const QString &Func_QueryBalance() const { return FFunc_QueryBalance; }
    const QString &Func_ChangePswd() const { return FFunc_ChangePswd; }
    const QString &Func_QueryReport() const { return FFunc_QueryReport; }
    const QString &Func_QueryReply() const { return FFunc_QueryReply; }
    const QString &Func_AgentUserManage() const { return FFunc_AgentUserManage; }
    const QString &Func_AgentRecharge() const { return FFunc_AgentRecharge; }
    const QString &Func_QueryAgentReport() const { return FFunc_QueryAgentReport; }
    const QString &CompanyPhone() const { return FCompanyPhone; }
    const QString &CompanyWebSite() const { return FCompanyWebSite; }
    const QString &CompanyCopyRight() const { return FCompanyCopyRight; }
    const QStringList &ServiceQQs() const { return FServiceQQs; }
    int SmsOneWordCount() const { return FSmsOneWordCount; }
    int SmsMultiWordCount() const { return FSmsMultiWordCount; }
    int SmsSendNumberCountNormal() const { return FSmsSendNumberCountNormal; }
    int SmsSendNumberCountVar() const { return FSmsSendNumberCountVar; }
    const QString &DatabaseBackupDir() const { return FDatabaseBackupDir; }

    // Tests set how long the clean-up works between two progress reports.
    void setClearStepMs(int ms) { FClearStepMs = ms; }
    // Tests and benchmarks set the counting and batch limits.
    void setSmsSendNumberCountNormal(int n)
    {
        FSmsSendNumberCountNormal = sysparam::positiveOr(n, sysparam::SmsSendNumberCountNormal);
    }
    void setSmsSendNumberCountVar(int n)
    {
        FSmsSendNumberCountVar = sysparam::positiveOr(n, sysparam::SmsSendNumberCountVar);
    }
    void setSmsWordCounts(int one, int multi)
    {
        FSmsOneWordCount = sysparam::positiveOr(one, sysparam::SmsOneWordCount);
        FSmsMultiWordCount = sysparam::positiveOr(multi, sysparam::SmsMultiWordCount);
    }

private:
    bool UpgradeDatabase(const QString &dbfile);
    void LoadParams();
    // Makes the tables, indexes and temporary tables the program needs; raises db::DbError.
    void createTablesOrThrow();
    // Opens the connection on the program's file where it is not open yet and makes the tables;
    // false with the start-up error set when either fails.
    bool OpenTables(bool createMissing);
    void createExtraIndexes();
    static bool IsProgramTable(const QString &name);
    // The text of a failed start: what failed and the file, once, then why.
    QString openFailure(const QString &reason) const;
    // A read of the database that failed means a damaged file, never a default value.
    [[noreturn]] void throwDamaged(const db::DbError &e) const;
    void seedNewDatabase();
    // Decides, after the keyed open failed, whether the file is an older plain one to be copied.
    bool isLegacyPlainFile(const QString &dbfile, const db::DbError &keyedError, QString &reason);
    void copyLegacyTable(const QString &table, int index, int count);
    // Copies src onto dst through a temporary file beside dst, synced to the disk and renamed over dst
    // only when whole (and, with testOpenCopy, only when it opens with the key); refuses a copy onto
    // itself. On a failure dst is as it was and LastFileError says why.
    bool copyDatabaseFile(const QString &src, const QString &dst, bool testOpenCopy);
    // TryNewDatabase's open with the key and the look for the program's tables, on any file.
    bool testOpen(const QString &dbfile);

    QString FExeDir;
    IUpgradeProgress *FProgress = nullptr;
    QString FOpenError;
    bool FOpenDamaged = false;
    std::optional<bool> FDetailsOutsideRecords;
    QString FLastFileError;
    // The clean-up reports progress after a chunk of rows once this much time has gone.
    static constexpr int kClearChunkRows = 1000;
    static constexpr int kVacuumStepPages = 2048;
    int FClearStepMs = 100;

    QString FFunc_BatchSendSMSNormal;
    QString FFunc_BatchSendSMSVar;
    QString FFunc_QueryBalance;
    QString FFunc_ChangePswd;
    QString FFunc_QueryReport;
    QString FFunc_QueryReply;
    QString FFunc_AgentUserManage;
    QString FFunc_AgentRecharge;
    QString FFunc_QueryAgentReport;
    QString FCompanyPhone;
    QString FCompanyWebSite;
    QString FCompanyCopyRight;
    QStringList FServiceQQs;
    // Always above 0 (a count read as 0 or less is its parameter's default).
    int FSmsOneWordCount = sysparam::SmsOneWordCount.defaultValue();
    int FSmsMultiWordCount = sysparam::SmsMultiWordCount.defaultValue();
    int FSmsSendNumberCountNormal = sysparam::SmsSendNumberCountNormal.defaultValue();
    int FSmsSendNumberCountVar = sysparam::SmsSendNumberCountVar.defaultValue();
    QString FDatabaseBackupDir;
};

// The program's data module. Set by its owner (the program, a test), never by a constructor: a
// second module (a copy, a set-up) must not take the program's place. A module's destructor clears
// it only when it points at that module.
extern TDataModule1 *DataModule1;
