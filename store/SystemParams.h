// Every system parameter of the program (rows of SystemParams), each named once here with its kind,
// the default its readers get when the key has no row, and the value a new database is seeded with.
// Read and write them through their entries:
//   sysparam::MinTrayIcon.read(dm)                 -> true exactly when the value is "1"
//   sysparam::RecordSaveDays.read(dm)              -> the number, or the default for a missing,
//                                                     empty or unreadable value
//   sysparam::RunOnWindowStart.write(dm, true)     -> stores "1" (a failed write raises db::DbError)
// All walks every entry: the seeding of a new database and the settings dialog's defaults use it.
#pragma once

#include <QString>

class TDataModule1;

namespace sysparam {

// What every entry has, whatever its kind.
struct TSystemParam {
    const char *Name;
    const char *Default;  // as stored text: what readers use when the key has no row
    const char *Seed;     // the value of a new database; nullptr: not seeded

    QString name() const { return QString::fromLatin1(Name); }
    QString defaultText() const { return QString::fromUtf8(Default); }
};

// An entry of kind T: QString (the text), int (a whole number) or bool ("1" yes, anything else no;
// written as "1" / "0").
template <typename T>
struct TParam : TSystemParam {
    T defaultValue() const;
    T read(TDataModule1 &dm) const;
    void write(TDataModule1 &dm, const T &value) const;
};

// Defined for these three kinds only.
extern template struct TParam<QString>;
extern template struct TParam<int>;
extern template struct TParam<bool>;

using TTextParam = TParam<QString>;
using TIntParam = TParam<int>;
using TFlagParam = TParam<bool>;

// The gateway: address and request paths (seeded; the paths are loaded once at creation).
inline constexpr TTextParam ServerIp{{"ServerIp", "", SMS_GATEWAY_HOST ":8089"}};
inline constexpr TTextParam HttpProtocol{{"HttpProtocol", "", "http://"}};
inline constexpr TTextParam Func_BatchSendSMNormal{{"Func_BatchSendSMNormal", "", "msg/HttpBatchSendSM"}};
inline constexpr TTextParam Func_BatchSendSMVar{{"Func_BatchSendSMVar", "", "msg/HttpVarSM"}};
inline constexpr TTextParam Func_QueryBalance{{"Func_QueryBalance", "", "msg/QueryBalanceNew"}};
inline constexpr TTextParam Func_ChangePswd{{"Func_ChangePswd", "", "msg/ChangePswd"}};
inline constexpr TTextParam Func_QueryReport{{"Func_QueryReport", "", "msg/QueryReport"}};
inline constexpr TTextParam Func_QueryReply{{"Func_QueryReply", "msg/QueryMo", "msg/QueryMo"}};
inline constexpr TTextParam Func_AgentUserManage{
    {"Func_AgentUserManage", "msg/AgentUserManage", "msg/AgentUserManage"}};
inline constexpr TTextParam Func_AgentRecharge{{"Func_AgentRecharge", "msg/AgentRecharge", "msg/AgentRecharge"}};
inline constexpr TTextParam Func_QueryAgentReport{
    {"Func_QueryAgentReport", "msg/QueryAgentReport", "msg/QueryAgentReport"}};

// The program and the provider.
inline constexpr TTextParam AppTitle{{"AppTitle", "Kestrix", "Kestrix"}};
// Its default is the executable's version, known only when running: see readOr.
inline constexpr TTextParam AppVersion{{"AppVersion", "", nullptr}};
inline constexpr TTextParam CompanyPhone{{"CompanyPhone", "", SMS_COMPANY_PHONE}};
inline constexpr TTextParam CompanyWebSite{{"CompanyWebSite", "", SMS_COMPANY_WEBSITE}};
inline constexpr TTextParam CompanyCopyRight{{"CompanyCopyRight", "", SMS_COMPANY_COPYRIGHT}};
inline constexpr TTextParam ServiceQQs{{"ServiceQQs", "", nullptr}};
inline constexpr TTextParam NoticeWebSite{{"NoticeWebSite", "", nullptr}};
inline constexpr TTextParam AllExportFileName{{"AllExportFileName", "", "所有客户资料"}};

// Counting and batching of sends (loaded once at creation).
inline constexpr TIntParam SmsOneWordCount{{"SmsOneWordCount", "70", "70"}};
inline constexpr TIntParam SmsMultiWordCount{{"SmsMultiWordCount", "67", "67"}};
inline constexpr TIntParam SmsSendNumberCountNormal{{"SmsSendNumberCountNormal", "50000", "50000"}};
inline constexpr TIntParam SmsSendNumberCountVar{{"SmsSendNumberCountVar", "1000", "1000"}};

// The user's settings (the settings dialog and the login dialog write them).
inline constexpr TFlagParam AutoDeleteRecords{{"AutoDeleteRecords", "", nullptr}};
inline constexpr TIntParam RecordSaveDays{{"RecordSaveDays", "0", nullptr}};
inline constexpr TFlagParam BackupDatabaseExit{{"BackupDatabaseExit", "", nullptr}};
inline constexpr TFlagParam MinTrayIcon{{"MinTrayIcon", "", nullptr}};
inline constexpr TFlagParam RunOnWindowStart{{"RunOnWindowStart", "", nullptr}};

// In the order a new database is seeded.
inline constexpr const TSystemParam *All[] = {
    &ServerIp,
    &HttpProtocol,
    &Func_BatchSendSMNormal,
    &Func_BatchSendSMVar,
    &Func_QueryBalance,
    &Func_ChangePswd,
    &Func_QueryReport,
    &Func_QueryReply,
    &Func_AgentUserManage,
    &Func_AgentRecharge,
    &Func_QueryAgentReport,
    &AppTitle,
    &AppVersion,
    &CompanyPhone,
    &CompanyWebSite,
    &CompanyCopyRight,
    &ServiceQQs,
    &NoticeWebSite,
    &AllExportFileName,
    &SmsOneWordCount,
    &SmsMultiWordCount,
    &SmsSendNumberCountNormal,
    &SmsSendNumberCountVar,
    &AutoDeleteRecords,
    &RecordSaveDays,
    &BackupDatabaseExit,
    &MinTrayIcon,
    &RunOnWindowStart,
};

// The parameter of that key (compared exactly, as the table does), nullptr for an unknown key.
inline const TSystemParam *Find(const QString &key)
{
    for (const TSystemParam *p : All)
        if (key == QLatin1String(p->Name))
            return p;
    return nullptr;
}

// The text, or fallback when the key has no row: for a default the program knows only when running.
QString readOr(TDataModule1 &dm, const TTextParam &param, const QString &fallback);

// value when above 0, else the parameter's default: a zero or negative count would divide by zero
// or never end a batch.
int positiveOr(int value, const TIntParam &param);

}  // namespace sysparam
