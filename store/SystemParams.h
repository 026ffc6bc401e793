// Every system parameter of the program (rows of SystemParams), named once with its kind and the
// default its readers use when the key has no row. Read and write them through the data module:
//   DataModule1->GetSystemParam(sysparam::MinTrayIcon)      -> "1", "0" or the default
//   DataModule1->GetSystemParamInt(sysparam::RecordSaveDays)
//   DataModule1->GetSystemParamFlag(sysparam::BackupDatabaseExit)  -> value is exactly "1"
//   DataModule1->SetSystemParam(sysparam::RunOnWindowStart, "1")
// A default that depends on the program (AppVersion: the executable's version) is passed by its reader.
#pragma once

#include <QString>

enum class TParamKind {
    Text,
    Integer,  // a whole number; the default also for an empty or unreadable value
    Flag,     // "1" yes, anything else no
};

struct TSystemParam {
    const char *Name;
    TParamKind Kind;
    const char *Default;  // what readers use when the key has no row

    QString name() const { return QString::fromLatin1(Name); }
    QString defaultText() const { return QString::fromUtf8(Default); }
    int defaultInt() const { return QString::fromLatin1(Default).toInt(); }
};

namespace sysparam {

// The gateway: address and request paths (seeded; paths loaded once at creation).
inline constexpr TSystemParam ServerIp{"ServerIp", TParamKind::Text, ""};
inline constexpr TSystemParam HttpProtocol{"HttpProtocol", TParamKind::Text, ""};
inline constexpr TSystemParam Func_BatchSendSMNormal{"Func_BatchSendSMNormal", TParamKind::Text, ""};
inline constexpr TSystemParam Func_BatchSendSMVar{"Func_BatchSendSMVar", TParamKind::Text, ""};
inline constexpr TSystemParam Func_QueryBalance{"Func_QueryBalance", TParamKind::Text, ""};
inline constexpr TSystemParam Func_ChangePswd{"Func_ChangePswd", TParamKind::Text, ""};
inline constexpr TSystemParam Func_QueryReport{"Func_QueryReport", TParamKind::Text, ""};
inline constexpr TSystemParam Func_QueryReply{"Func_QueryReply", TParamKind::Text, "msg/QueryMo"};
inline constexpr TSystemParam Func_AgentUserManage{"Func_AgentUserManage", TParamKind::Text, "msg/AgentUserManage"};
inline constexpr TSystemParam Func_AgentRecharge{"Func_AgentRecharge", TParamKind::Text, "msg/AgentRecharge"};
inline constexpr TSystemParam Func_QueryAgentReport{"Func_QueryAgentReport", TParamKind::Text,
                                                    "msg/QueryAgentReport"};

// The program and the provider.
inline constexpr TSystemParam AppTitle{"AppTitle", TParamKind::Text, "Kestrix"};
inline constexpr TSystemParam AppVersion{"AppVersion", TParamKind::Text, ""};
inline constexpr TSystemParam CompanyPhone{"CompanyPhone", TParamKind::Text, ""};
inline constexpr TSystemParam CompanyWebSite{"CompanyWebSite", TParamKind::Text, ""};
inline constexpr TSystemParam CompanyCopyRight{"CompanyCopyRight", TParamKind::Text, ""};
inline constexpr TSystemParam ServiceQQs{"ServiceQQs", TParamKind::Text, ""};
inline constexpr TSystemParam NoticeWebSite{"NoticeWebSite", TParamKind::Text, ""};
inline constexpr TSystemParam AllExportFileName{"AllExportFileName", TParamKind::Text, ""};

// Counting and batching of sends (loaded once at creation).
inline constexpr TSystemParam SmsOneWordCount{"SmsOneWordCount", TParamKind::Integer, "70"};
inline constexpr TSystemParam SmsMultiWordCount{"SmsMultiWordCount", TParamKind::Integer, "67"};
inline constexpr TSystemParam SmsSendNumberCountNormal{"SmsSendNumberCountNormal", TParamKind::Integer, "50000"};
inline constexpr TSystemParam SmsSendNumberCountVar{"SmsSendNumberCountVar", TParamKind::Integer, "1000"};

// The user's settings (the settings dialog and the login dialog write them).
inline constexpr TSystemParam AutoDeleteRecords{"AutoDeleteRecords", TParamKind::Flag, ""};
inline constexpr TSystemParam RecordSaveDays{"RecordSaveDays", TParamKind::Integer, "0"};
inline constexpr TSystemParam BackupDatabaseExit{"BackupDatabaseExit", TParamKind::Flag, ""};
inline constexpr TSystemParam MinTrayIcon{"MinTrayIcon", TParamKind::Flag, ""};
inline constexpr TSystemParam RunOnWindowStart{"RunOnWindowStart", TParamKind::Flag, ""};

inline constexpr const TSystemParam *All[] = {
    &ServerIp,          &HttpProtocol,          &Func_BatchSendSMNormal, &Func_BatchSendSMVar,
    &Func_QueryBalance, &Func_ChangePswd,       &Func_QueryReport,       &Func_QueryReply,
    &Func_AgentUserManage, &Func_AgentRecharge, &Func_QueryAgentReport,  &AppTitle,
    &AppVersion,        &CompanyPhone,          &CompanyWebSite,         &CompanyCopyRight,
    &ServiceQQs,        &NoticeWebSite,         &AllExportFileName,      &SmsOneWordCount,
    &SmsMultiWordCount, &SmsSendNumberCountNormal, &SmsSendNumberCountVar, &AutoDeleteRecords,
    &RecordSaveDays,    &BackupDatabaseExit,    &MinTrayIcon,            &RunOnWindowStart,
};

// The parameter of that key (compared exactly, as the table does), nullptr for an unknown key.
inline const TSystemParam *Find(const QString &key)
{
    for (const TSystemParam *p : All)
        if (key == QLatin1String(p->Name))
            return p;
    return nullptr;
}

}  // namespace sysparam
