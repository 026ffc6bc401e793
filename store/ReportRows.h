// The rows of the gateway's statistics and reply queries as plain values: the gateway client reads
// them from its replies, the query modules write them into the temporary tables (tmpQueryReport,
// tmpQueryReply, tmpQueryAgentReport) on the window's thread.
#pragma once

#include <QString>

struct TReportRow {
    QString SumDate;  // yyyy-MM-dd
    qint64 TotalCount = 0;
    qint64 SendCount = 0;
    qint64 FailCount = 0;
    qint64 UnknownCount = 0;
};

struct TReplyRow {
    QString FromNumber;
    QString ToNumber;
    QString ToTime;  // yyyy-MM-dd HH:mm:ss, or empty
    QString Note;
};

struct TAgentReportRow {
    QString SumDate;  // yyyy-MM-dd
    QString SubAccount;
    qint64 TotalCount = 0;
    qint64 SendCount = 0;
    qint64 FailCount = 0;
    qint64 UnknownCount = 0;
};
