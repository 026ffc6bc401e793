// The data module: opening tavolin.db (with the one-time copy of an older plain file), system
// parameters, history clean-up, backup and restore.
#include "store/uDataModule.h"

#include "platform/Clock.h"
#include "platform/FileWrite.h"
#include "store/Common.h"
#include "store/RecordQueries.h"
#include "store/SendRecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sqlcipher/sqlite3.h>
#include <vector>

TDataModule1 *DataModule1 = nullptr;

namespace {

const char kPlainHeader[] = "SQLite format 3";  // 16 bytes with its terminating zero

QString quotedName(const QString &name)
{
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// dbfile + ".old", or the first of ".old1", ".old2" ... that is free: an older copy may hold the
// only data of an earlier failed start.
QString freeOldName(const QString &dbfile)
{
    QString name = dbfile + QStringLiteral(".old");
    for (int i = 1; QFileInfo::exists(name); ++i)
        name = dbfile + QStringLiteral(".old%1").arg(i);
    return name;
}

bool isDateTimeColumn(const QString &declaredType)
{
    return declaredType.startsWith(QLatin1String("date"), Qt::CaseInsensitive);
}

// A date of the older file as the new file stores it: "yyyy-MM-dd HH:mm:ss", the zero date
// 1899-12-30 and a missing value as "", anything unreadable as it stands.
QString legacyDateText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const QString text = value.toString();
    QDate date;
    QTime time;
    if (!StringToDateAndTime(text, date, time))
        return text;
    if (date == QDate(1899, 12, 30))
        return QString();
    return sysclock::dateText(date) + QLatin1Char(' ') + sysclock::timeText(time);
}

// Whether text is "yyyy-MM-dd HH:mm:ss" of a valid day and time other than the zero date: what
// legacyDateText returns unchanged, told without building a QString.
bool isStoredDateForm(const unsigned char *t, int n)
{
    static const char form[] = "dddd-dd-dd dd:dd:dd";
    if (n != int(sizeof form) - 1)
        return false;
    int v[6] = {};
    for (int i = 0, k = 0; i < n; ++i) {
        if (form[i] != 'd') {
            if (t[i] != form[i])
                return false;
            ++k;
        } else if (t[i] < '0' || t[i] > '9') {
            return false;
        } else {
            v[k] = v[k] * 10 + (t[i] - '0');
        }
    }
    const QDate date(v[0], v[1], v[2]);
    return date.isValid() && date != QDate(1899, 12, 30) && QTime::isValid(v[3], v[4], v[5]);
}

// legacy_date(v) in SQL: legacyDateText of a value of the older file.
void legacyDateFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT &&
        isStoredDateForm(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]))) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    QVariant value;
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                                  sqlite3_value_bytes(argv[0]));
    const QByteArray text = legacyDateText(value).toUtf8();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

using SqlFunction = void (*)(sqlite3_context *, int, sqlite3_value **);

void addFunction(db::Connection &c, const char *name, int args, int flags, void *data, SqlFunction fn)
{
    const int rc =
        sqlite3_create_function_v2(c.handle(), name, args, SQLITE_UTF8 | flags, data, fn, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw db::DbError(QString::fromUtf8(sqlite3_errmsg(c.handle())), rc);
}

// The rows of one table of the older file as they are copied, for the progress window.
struct LegacyRows {
    IUpgradeProgress *progress;
    int index;
    int count;
    qint64 rows;
    qint64 row;
};

// legacy_row() in SQL: counts a copied row, shows it and keeps the window painted; always 1.
void legacyRowFunction(sqlite3_context *context, int, sqlite3_value **)
{
    auto *r = static_cast<LegacyRows *>(sqlite3_user_data(context));
    ++r->row;
    r->progress->processEvents();
    r->progress->setPrompt(QStringLiteral("%1/%2(%3/%4)").arg(r->index).arg(r->count).arg(r->row).arg(r->rows));
    sqlite3_result_int(context, 1);
}

// The day of a send record, compared as text "yyyy-MM-dd".
const QString kSendDay = QStringLiteral("strftime(\"%Y-%m-%d\",SendTime)");

// field of the first row of sql, run on query (closed afterwards); defval without a row or on an error,
// but a damaged file is raised: it must be said, not read as the default.
qint64 firstInteger(db::Query &query, const QString &sql, const QString &field, qint64 defval)
{
    qint64 result = defval;
    try {
        query.setSql(sql);
        query.open();
        if (!query.eof())
            result = query.asInteger(field);
    } catch (const db::DbError &e) {
        if (IsDatabaseDamaged(e)) {
            query.close();
            throw;
        }
    }
    query.close();
    return result;
}

QStringList splitLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Removes what an earlier copy onto target, killed midway, left beside it: target's own name, ".tmp"
// and 8 hex digits, as fileio::AtomicFile names them. A backup may go to any folder the user chose, so
// files of other names there (another program's, another copy's still running) are never touched.
void removeCopyLeftovers(const QString &target)
{
    const QFileInfo info(target);
    static const QRegularExpression hex8(QStringLiteral("^[0-9a-f]{8}$"));
    const QString prefix = info.fileName() + QStringLiteral(".tmp");
    const QDir dir = info.absoluteDir();
    // Matched by hand: the target's name may hold characters a wildcard filter takes for patterns.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.size() == prefix.size() + 8 && name.startsWith(prefix) &&
            hex8.match(name.mid(prefix.size())).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

}  // namespace

TDataModule1::TDataModule1(const QString &exeDir, IUpgradeProgress *progress)
    : UniQuery1(&UniConnection1), UniQuery2(&UniConnection2), FExeDir(exeDir), FProgress(progress)
{}

TDataModule1::~TDataModule1()
{
    DataModuleDestroy();
    if (DataModule1 == this)
        DataModule1 = nullptr;
}

void TDataModule1::OpenOwnConnection(db::Connection &c) const
{
    sendrec::openOwnConnection(c, DatabaseFile());
}

bool TDataModule1::DetailsOutsideRecords()
{
    if (!FDetailsOutsideRecords) {
        try {
            FDetailsOutsideRecords = TRecordQueries::DetailsOutsideRecords(UniQuery1);
        } catch (const db::DbError &) {
            return true;  // asked again next time
        }
    }
    return *FDetailsOutsideRecords;
}

QString TDataModule1::DatabaseFile() const
{
    return DatabaseFileIn(FExeDir);
}

QString TDataModule1::DatabaseFileIn(const QString &exeDir)
{
    return QDir(exeDir).filePath(QStringLiteral("tavolin.db"));
}

bool TDataModule1::DataModuleCreate()
{
    FOpenError.clear();
    FOpenDamaged = false;
    FDatabaseBackupDir = QDir(FExeDir).filePath(QStringLiteral("dbbacks")) + QLatin1Char('/');
    QDir().mkpath(FDatabaseBackupDir);

    UserId = 0;
    UserChanged = false;
    FServiceQQs.clear();
    FDetailsOutsideRecords.reset();

    const QString dbfile = DatabaseFile();
    const QString key = QString::fromLatin1(db::kDatabaseKey);
    UniQuery1.close();
    UniConnection1.close();
    UniConnection1.setDatabase(dbfile);
    UniConnection1.setEncryptionKey(key);
    UniConnection1.setCreateMissing(true);
    try {
        UniConnection1.open();
    } catch (const db::DbError &e) {
        // Only a plain file of an older version is copied; anything else stays as it is.
        QString reason;
        if (!isLegacyPlainFile(dbfile, e, reason)) {
            FOpenError = openFailure(reason);
            const int code = e.code() & 0xff;
            FOpenDamaged = QFileInfo(dbfile).isReadable() && code != SQLITE_BUSY && code != SQLITE_LOCKED;
            return false;
        }
        if (!UpgradeDatabase(dbfile))
            return false;
    }

    if (!OpenTables(true))
        return false;

    try {
        LoadParams();
    } catch (const db::DbError &e) {
        // The parameters live in the file: a read that fails there is a damaged file, not a default.
        UniQuery1.close();
        UniConnection1.close();
        FOpenError = openFailure(QStringLiteral("数据库文件已损坏（%1）").arg(e.message()));
        FOpenDamaged = true;
        return false;
    }
    return true;
}

QString TDataModule1::openFailure(const QString &reason) const
{
    return QStringLiteral("无法打开数据库文件：") + QDir::toNativeSeparators(DatabaseFile()) + QStringLiteral(">>") +
           reason;
}

void TDataModule1::throwDamaged(const db::DbError &e) const
{
    // Marked as damage whatever SQLite called it, so the message names the damage and the way out.
    throw db::DbError(e.message(), IsDatabaseDamaged(e) ? e.code() : SQLITE_CORRUPT);
}

bool TDataModule1::isLegacyPlainFile(const QString &dbfile, const db::DbError &keyedError, QString &reason)
{
    const int code = keyedError.code() & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        reason = QStringLiteral("文件正被其他程序使用（%1）").arg(keyedError.message());
        return false;
    }
    QFile f(dbfile);
    if (!f.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("无法读取文件（%1）").arg(f.errorString());
        return false;
    }
    const QByteArray header = f.read(int(sizeof kPlainHeader));
    f.close();
    if (header != QByteArray(kPlainHeader, int(sizeof kPlainHeader))) {
        reason = QStringLiteral("文件已损坏，或不是本程序的数据库（%1）").arg(keyedError.message());
        return false;
    }
    UniConnection2.close();
    UniConnection2.setDatabase(dbfile);
    UniConnection2.setEncryptionKey(QString());
    UniConnection2.setCreateMissing(false);
    try {
        UniConnection2.open();
    } catch (const db::DbError &e) {
        reason = QStringLiteral("旧版数据库文件已损坏（%1）").arg(e.message());
        UniConnection2.close();
        return false;
    }
    UniConnection2.close();
    return true;
}

bool TDataModule1::UpgradeDatabase(const QString &dbfile)
{
    const QString key = QString::fromLatin1(db::kDatabaseKey);
    const QString old = freeOldName(dbfile);
    UniQuery1.close();
    UniQuery2.close();
    UniConnection1.close();
    UniConnection2.close();
    // A rename keeps the old file's bytes as they were and cannot leave half a copy behind.
    if (!QFile::rename(dbfile, old)) {
        FOpenError =
            openFailure(QStringLiteral("无法把旧版数据库文件改名为 %1，文件未改动").arg(QDir::toNativeSeparators(old)));
        return false;
    }

    if (FProgress) {
        FProgress->begin();
        QElapsedTimer shown;
        shown.start();
        do
            FProgress->processEvents();
        while (shown.elapsed() < 10);
    }

    QString error;
    try {
        UniConnection2.setDatabase(old);
        UniConnection2.setEncryptionKey(QString());
        UniConnection2.setCreateMissing(false);
        UniConnection1.setDatabase(dbfile);
        UniConnection1.setEncryptionKey(key);
        UniConnection1.setCreateMissing(true);
        UniConnection1.open();
        UniConnection2.open();
        createTablesOrThrow();

        // Only the tables the program knows are copied; any other (and SQLite's own bookkeeping)
        // stays in the ".old" file, which is kept.
        QStringList tables;
        for (const QString &t : UniConnection2.tableNames())
            if (IsProgramTable(t))
                tables << t;

        // Each table is copied by one statement from the old file attached as it is (no key);
        // only the dates pass through a function of ours.
        addFunction(UniConnection1, "legacy_date", 1, SQLITE_DETERMINISTIC, nullptr, legacyDateFunction);
        db::Query attach(&UniConnection1);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS legacy KEY ''"));
        attach.bindText(1, old);
        attach.exec();
        {
            db::Transaction transaction(UniConnection1);
            // The copied tables' indexes are built after their rows, by one sort each.
            QStringList indexes;
            UniQuery1.setSql(QStringLiteral("select name, sql from main.sqlite_master where type='index' and sql "
                                            "is not null"));
            for (UniQuery1.open(); !UniQuery1.eof(); UniQuery1.next())
                indexes << UniQuery1.asString(0) << UniQuery1.asString(1);
            UniQuery1.close();
            for (int i = 0; i < indexes.size(); i += 2)
                UniConnection1.execSql(QStringLiteral("DROP INDEX main.") + quotedName(indexes[i]));
            for (int i = 0; i < tables.size(); ++i)
                copyLegacyTable(tables[i], i + 1, int(tables.size()));
            for (int i = 1; i < indexes.size(); i += 2)
                UniConnection1.execSql(indexes[i]);
            transaction.commit();
        }
        UniConnection1.execSql(QStringLiteral("DETACH DATABASE legacy"));
    } catch (const db::DbError &e) {
        error = e.message();
    }

    UniQuery1.close();
    UniQuery2.close();
    UniConnection2.close();
    if (FProgress)
        FProgress->end();

    // The new file stays open for the rest of the start: opening it again would derive the key again.
    if (error.isEmpty())
        return true;
    UniConnection1.close();

    // The user's data must not stay behind in the renamed file only: put the old file back.
    QFile::remove(dbfile);
    QFile::remove(dbfile + QStringLiteral("-journal"));
    if (QFile::rename(old, dbfile))
        FOpenError = openFailure(QStringLiteral("旧版数据库的数据复制失败，原文件未改动：%1").arg(error));
    else
        FOpenError = openFailure(
            QStringLiteral("旧版数据库的数据复制失败：%1；原数据保存在 %2").arg(error, QDir::toNativeSeparators(old)));
    return false;
}

void TDataModule1::copyLegacyTable(const QString &table, int index, int count)
{
    if (FProgress)
        FProgress->processEvents();
    const QString name = quotedName(table);
    UniConnection1.execSql(QStringLiteral("delete from main.") + name);

    QStringList columns, values;
    UniQuery2.setSql(QStringLiteral("PRAGMA table_info(%1)").arg(name));
    for (UniQuery2.open(); !UniQuery2.eof(); UniQuery2.next()) {
        const QString column = quotedName(UniQuery2.asString(QStringLiteral("name")));
        columns << column;
        // A date as the new file stores it; a missing value as "", a blob as its text.
        values << (isDateTimeColumn(UniQuery2.asString(QStringLiteral("type")))
                       ? QStringLiteral("legacy_date(%1)").arg(column)
                       : QStringLiteral("case typeof(%1) when 'null' then '' when 'blob' then cast(%1 as text) "
                                        "else %1 end")
                             .arg(column));
    }
    UniQuery2.close();
    QString sql = QStringLiteral("insert into main.%1 (%2) select %3 from legacy.%1")
                      .arg(name, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    LegacyRows rows{FProgress, index, count, 0, 0};
    if (FProgress) {
        UniQuery2.setSql(QStringLiteral("select count(*) from ") + name);
        UniQuery2.open();
        rows.rows = UniQuery2.asInteger(0);
        UniQuery2.close();
        addFunction(UniConnection1, "legacy_row", 0, 0, &rows, legacyRowFunction);
        sql += QStringLiteral(" where legacy_row()");
    }
    UniConnection1.execSql(sql);
    if (FProgress)
        addFunction(UniConnection1, "legacy_row", 0, 0, nullptr, nullptr);  // rows goes now
}

void TDataModule1::DataModuleDestroy()
{
    UniQuery1.close();
    UniQuery2.close();
    UniConnection1.close();
    UniConnection2.close();
    FServiceQQs.clear();
}

void TDataModule1::LoadParams()
{
    FFunc_BatchSendSMSNormal = sysparam::Func_BatchSendSMNormal.read(*this);
    FFunc_BatchSendSMSVar = sysparam::Func_BatchSendSMVar.read(*this);
    FFunc_QueryBalance = sysparam::Func_QueryBalance.read(*this);
    FFunc_ChangePswd = sysparam::Func_ChangePswd.read(*this);
    FFunc_QueryReport = sysparam::Func_QueryReport.read(*this);
    FFunc_QueryReply = sysparam::Func_QueryReply.read(*this);
    FFunc_AgentUserManage = sysparam::Func_AgentUserManage.read(*this);
    FFunc_AgentRecharge = sysparam::Func_AgentRecharge.read(*this);
    FFunc_QueryAgentReport = sysparam::Func_QueryAgentReport.read(*this);
    FCompanyPhone = sysparam::CompanyPhone.read(*this);
    FCompanyWebSite = sysparam::CompanyWebSite.read(*this);
    FCompanyCopyRight = sysparam::CompanyCopyRight.read(*this);
    FServiceQQs = splitLines(sysparam::ServiceQQs.read(*this));
    setSmsWordCounts(sysparam::SmsOneWordCount.read(*this), sysparam::SmsMultiWordCount.read(*this));
    setSmsSendNumberCountNormal(sysparam::SmsSendNumberCountNormal.read(*this));
    setSmsSendNumberCountVar(sysparam::SmsSendNumberCountVar.read(*this));
}

// ---------------------------------------------------------------- system parameters

QString TDataModule1::GetSystemParam(const QString &paramname, const QString &defval)
{
    QString result = defval;
    // Closed (between a restore's close and the end of the program) there is no file to read.
    if (!UniConnection1.connected())
        return result;
    try {
        UniQuery1.setSql(
            QStringLiteral("select ParamValue from SystemParams where ParamName='%1'").arg(EscapeSqlStr(paramname)));
        UniQuery1.open();
        if (!UniQuery1.eof())
            result = UniQuery1.asString(QStringLiteral("ParamValue"));
    } catch (const db::DbError &e) {
        // Only a missing key gives the default: a failed read would hide a damaged file behind it.
        UniQuery1.close();
        throwDamaged(e);
    }
    UniQuery1.close();
    return result;
}

int TDataModule1::GetSystemParamInt(const QString &paramname, int defval)
{
    const QString text = GetSystemParam(paramname, QString());
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : defval;
}

void TDataModule1::SetSystemParam(const QString &paramname, const QString &paramval)
{
    try {
        UniQuery1.setSql(
            QStringLiteral("select ParamValue from SystemParams where ParamName='%1'").arg(EscapeSqlStr(paramname)));
        UniQuery1.open();
        const bool exists = !UniQuery1.eof();
        UniQuery1.close();
        if (exists)
            UniConnection1.execSql(QStringLiteral("update SystemParams set ParamValue='%1' where ParamName='%2'")
                                       .arg(EscapeSqlStr(paramval), EscapeSqlStr(paramname)));
        else
            UniConnection1.execSql(QStringLiteral("insert into SystemParams (ParamName,ParamValue) values('%1','%2')")
                                       .arg(EscapeSqlStr(paramname), EscapeSqlStr(paramval)));
    } catch (...) {
        UniQuery1.close();
        throw;
    }
}

void TDataModule1::WriteSystemParams(const QVector<QPair<QString, QString>> &params)
{
    if (!UniConnection1.connected())
        throw db::DbError(QStringLiteral("数据库未打开"));
    if (UniConnection1.inTransaction()) {
        for (const auto &p : params)
            SetSystemParam(p.first, p.second);
        return;
    }
    db::Transaction t(UniConnection1);
    for (const auto &p : params)
        SetSystemParam(p.first, p.second);
    t.commit();
}

QString TDataModule1::GetServerIp()
{
    return sysparam::ServerIp.read(*this);
}

void TDataModule1::SetServerIp(const QString &value)
{
    sysparam::ServerIp.write(*this, value);
}

QString TDataModule1::GetUrlPath()
{
    return sysparam::HttpProtocol.read(*this) + GetServerIp() + QLatin1Char('/');
}

// ---------------------------------------------------------------- helpers

bool TDataModule1::IsMobileNo(const QString &no)
{
    // Blanks and control characters around the number do not count.
    qsizetype b = 0, e = no.size();
    while (b < e && no.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && no.at(e - 1).unicode() <= 0x20)
        --e;
    const QString s = no.mid(b, e - b);
    if (s.isEmpty() || s.at(0) != QLatin1Char('1') || s.size() < 11)
        return false;
    static const QRegularExpression re(QStringLiteral("^1\\d{10}$"));
    // \d of PCRE2 without Unicode properties is ASCII digits only; "$" must not accept a final newline,
    // which the trimming above has already removed.
    return re.match(s).hasMatch();
}

void TDataModule1::GetCustomerMobileNumbers(int typeId, QStringList &list, QHash<QString, int> &dict)
{
    try {
        UniQuery1.setSql(QStringLiteral("select MobileNumber from CustomerInfo where TypeId=%1 and UserId=%2")
                             .arg(typeId)
                             .arg(UserId));
        UniQuery1.open();
        while (!UniQuery1.eof()) {
            const QString no = UniQuery1.asString(0);
            if (!dict.contains(no)) {
                list << no;
                dict.insert(no, 1);
            }
            UniQuery1.next();
        }
    } catch (const db::DbError &) {
    }
    UniQuery1.close();
}

int TDataModule1::GetTodaySendSmsCount()
{
    const QString day = sysclock::dateText(sysclock::today());
    return int(firstInteger(UniQuery1,
                            QStringLiteral("select %1 as SendTime,SUM(TotalCount) as TotalCount,SUM(SendCount) as "
                                           "SendCount,SUM(TotalCount-SendCount) as FailCount from SmsRecords where "
                                           "%1='%2' and UserId=%3 group by %1 order by %1")
                                .arg(kSendDay, day, QString::number(UserId)),
                            QStringLiteral("SendCount"), 0));
}

bool TDataModule1::ClearHistoryRecords(const TProgressCallback &progress, QString *error)
{
    if (!sysparam::AutoDeleteRecords.read(*this))
        return true;
    // A negative count would put the cut-off after today and delete today's records too.
    const int days = qMax(0, sysparam::RecordSaveDays.read(*this));
    const QString cutoff = sysclock::dateText(sysclock::now().addDays(-days).date());
    const QString where = QStringLiteral("%1<'%2' and UserId=%3").arg(kSendDay, cutoff, QString::number(UserId));
    auto report = [&](qint64 done, qint64 total) {
        if (progress)
            progress(done, total);
    };
    try {
        // The detail rows of the old records, found through the detail index and deleted by runs of
        // consecutive IDs: a send's rows take one ID range, so a run is mostly a whole record and
        // each page is touched once.
        std::vector<qint64> doomed;
        UniQuery1.setSql(QStringLiteral("select ID from SmsRecordDetails where RecordId in (select ID "
                                        "from SmsRecords where %1)")
                             .arg(where));
        UniQuery1.open();
        for (; !UniQuery1.eof(); UniQuery1.next())
            doomed.push_back(UniQuery1.asInteger(0));
        UniQuery1.close();
        const bool anyRecord =
            firstInteger(UniQuery1, QStringLiteral("select count(*) as N from SmsRecords where %1").arg(where),
                         QStringLiteral("N"), 0) > 0;
        if (!anyRecord)
            return true;
        std::sort(doomed.begin(), doomed.end());
        const qint64 total = qint64(doomed.size());
        report(0, total);

        // One transaction, as one commit writes each touched page once; progress (and the window's
        // painting) comes between chunks of rows inside it.
        {
            db::Transaction transaction(UniConnection1);
            db::Query del(&UniConnection1);
            // Every ID of a run of consecutive doomed IDs is doomed, so the range holds no other row.
            del.prepare(QStringLiteral("delete from SmsRecordDetails where ID between ? and ?"));
            QElapsedTimer step;
            step.start();
            for (qint64 first = 0; first < total;) {
                qint64 last = first;
                while (last + 1 < total && last + 1 - first < kClearChunkRows &&
                       doomed[size_t(last + 1)] == doomed[size_t(last)] + 1)
                    ++last;
                del.bindInt(1, doomed[size_t(first)]);
                del.bindInt(2, doomed[size_t(last)]);
                del.exec();
                first = last + 1;
                if (step.elapsed() >= FClearStepMs) {
                    report(first, total);
                    step.restart();
                }
            }
            del.close();
            UniConnection1.execSql(QStringLiteral("delete from SmsRecords where %1").arg(where));
            report(total, total);
            // Gives the freed pages back to the disk, in steps, in the same commit; a file without
            // incremental auto-vacuum has nothing to give back.
            if (firstInteger(UniQuery1, QStringLiteral("PRAGMA auto_vacuum"), QStringLiteral("auto_vacuum"), 0) == 2) {
                while (firstInteger(UniQuery1, QStringLiteral("PRAGMA freelist_count"),
                                    QStringLiteral("freelist_count"), 0) > 0) {
                    UniConnection1.execSql(QStringLiteral("PRAGMA incremental_vacuum(%1)").arg(kVacuumStepPages));
                    report(total, total);
                }
            }
            transaction.commit();
        }
    } catch (const db::DbError &e) {
        UniQuery1.close();
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

int TDataModule1::GetLastInsertId(db::Query &query, const QString &tbl)
{
    return int(
        firstInteger(query, QStringLiteral("select last_insert_rowid() as ID from ") + tbl, QStringLiteral("ID"), 1));
}

// ---------------------------------------------------------------- backup and restore

bool TDataModule1::copyDatabaseFile(const QString &src, const QString &dst, bool testOpenCopy)
{
    FLastFileError.clear();
    const QFileInfo from(src), to(dst);
    if (!from.isFile()) {
        FLastFileError = QStringLiteral("文件不存在：%1").arg(QDir::toNativeSeparators(src));
        return false;
    }
    if (SameFile(src, dst)) {
        FLastFileError = QStringLiteral("不能把文件复制到它自身：%1").arg(QDir::toNativeSeparators(dst));
        return false;
    }
    QFile in(src);
    const auto readFailed = [&](int error) {
        FLastFileError =
            QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(src), fileio::errorReason(error));
        return false;
    };
    // errno is taken right after the call that failed, before anything else may change it.
    if (!in.open(QIODevice::ReadOnly))
        return readFailed(errno);
    const auto writeFailed = [&](int error) {
        FLastFileError =
            QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(dst), fileio::errorReason(error));
        return false;
    };
    // A link keeps pointing where it did: its target is replaced.
    const QString target = to.isSymLink() ? to.symLinkTarget() : dst;
    removeCopyLeftovers(target);
    fileio::AtomicFile out(target);
    if (!out.open())
        return writeFailed(out.error());
    qint64 copied = 0;
    for (;;) {
        errno = 0;
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return readFailed(errno ? errno : EIO);
            break;
        }
        if (!out.write(chunk))
            return writeFailed(out.error());
        copied += chunk.size();
    }
    if (!out.sync())
        return writeFailed(out.error());
    if (copied != in.size() || out.size() != copied) {
        FLastFileError = QStringLiteral("文件 %1 未能完整写入（%2 / %3 字节）")
                             .arg(QDir::toNativeSeparators(dst))
                             .arg(out.size())
                             .arg(in.size());
        return false;
    }
    if (testOpenCopy && !testOpen(out.fileName())) {
        FLastFileError =
            QStringLiteral("写入的文件 %1 无法打开：%2").arg(QDir::toNativeSeparators(dst), FLastFileError);
        return false;
    }
    if (!out.commit())
        return writeFailed(out.error());
    return true;
}

QString TDataModule1::DefaultBackupFileName() const
{
    return sysclock::now().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".db");
}

bool TDataModule1::BackupDatabase(const QString &dbfile)
{
    QString target = dbfile;
    if (target.isEmpty()) {
        QDir().mkpath(FDatabaseBackupDir);
        // A backup of the same second (the one a restore puts back) is never overwritten.
        const QString name = DefaultBackupFileName();
        target = FDatabaseBackupDir + name;
        for (int i = 1; QFileInfo::exists(target); ++i)
            target = FDatabaseBackupDir + QFileInfo(name).completeBaseName() + QStringLiteral("-%1.db").arg(i);
    }
    return copyDatabaseFile(DatabaseFile(), target, false);
}

QString TDataModule1::NewestBackup() const
{
    const QFileInfoList files =
        QDir(FDatabaseBackupDir).entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

bool TDataModule1::RestoreDatabase(const QString &dbfile)
{
    // The copy must open with the key before it takes the database's place.
    return copyDatabaseFile(dbfile, DatabaseFile(), true);
}

bool TDataModule1::TryNewDatabase(const QString &dbfile)
{
    FLastFileError.clear();
    UniQuery2.close();
    UniConnection2.close();
    if (SameFile(dbfile, DatabaseFile())) {
        FLastFileError = QStringLiteral("选择的文件就是正在使用的数据库：%1").arg(QDir::toNativeSeparators(dbfile));
        return false;
    }
    return testOpen(dbfile);
}

bool TDataModule1::testOpen(const QString &dbfile)
{
    // SQLite takes an empty file for an empty database: it opens with any key.
    if (QFileInfo(dbfile).isFile() && QFileInfo(dbfile).size() == 0) {
        FLastFileError = QStringLiteral("文件是空的：%1").arg(QDir::toNativeSeparators(dbfile));
        return false;
    }
    UniConnection2.setDatabase(dbfile);
    UniConnection2.setEncryptionKey(QString::fromLatin1(db::kDatabaseKey));
    // A test-open must not create the file it is asked about.
    UniConnection2.setCreateMissing(false);
    bool ok = true;
    try {
        UniConnection2.open();
        bool known = false;
        for (const QString &t : UniConnection2.tableNames())
            known = known || IsProgramTable(t);
        if (!known) {
            FLastFileError = QStringLiteral("文件中没有本程序的数据表：%1").arg(QDir::toNativeSeparators(dbfile));
            ok = false;
        }
    } catch (const db::DbError &e) {
        FLastFileError = e.message();
        ok = false;
    }
    UniQuery2.close();
    UniConnection2.close();
    return ok;
}

bool TDataModule1::ReopenDatabase()
{
    FOpenError.clear();
    UniQuery1.close();
    UniConnection1.close();
    return OpenTables(false);
}

bool TDataModule1::OpenTables(bool createMissing)
{
    try {
        if (!UniConnection1.connected()) {
            UniConnection1.setDatabase(DatabaseFile());
            UniConnection1.setEncryptionKey(QString::fromLatin1(db::kDatabaseKey));
            UniConnection1.setCreateMissing(createMissing);
            UniConnection1.open();
        }
        createTablesOrThrow();
    } catch (const db::DbError &e) {
        UniConnection1.close();
        FOpenError = openFailure(e.message());
        FOpenDamaged = IsDatabaseDamaged(e);
        return false;
    }
    return true;
}
