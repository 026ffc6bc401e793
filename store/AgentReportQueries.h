// The daily send counts of one sub-account (tmpQueryAgentReport): refilled from the gateway's
// statistics reply and read by the sub-account dialog's statistics page.
#pragma once

#include "platform/Database.h"
#include "store/PagedQuery.h"
#include "store/ReportRows.h"

#include <QString>
#include <QVector>

struct TAgentReportTotals {
    qint64 TotalCount = 0;
    qint64 SendCount = 0;
    qint64 FailCount = 0;
};

class TAgentReportQueries {
public:
    // Empties the table and fills it with rows, in their order, in one transaction on the query's
    // connection. A database error rolls back (the table keeps what it had) and is raised.
    static void Refill(db::Query &query, const QVector<TAgentReportRow> &rows);
    // The grid of the table: every row, in the order the reply gave them until a header sorts it.
    static store::TPagedSpec GridSpec();
    // The sums of the three counts over the table.
    static TAgentReportTotals Totals(db::Query &query);
};
