/*
 * Keeps the tmpQueryAgentReport table of sub-account report rows. Refill hands the rows to
 * store::RefillTable together with a lambda that binds one row's six values. GridSpec describes
 * the table for a paged grid keyed on ID. Totals reads the sums of three of the counts.
 */
#include "store/AgentReportQueries.h"

#include "store/QueryHelpers.h"

void TAgentReportQueries::Refill(db::Query &query, const QVector<TAgentReportRow> &rows)
{
    store::RefillTable(query, QStringLiteral("tmpQueryAgentReport"),
                       QStringLiteral("insert into tmpQueryAgentReport "
                                      "(SumDate,SubAccount,TotalCount,SendCount,FailCount,UnknownCount) "
                                      "values(?,?,?,?,?,?)"),
                       rows, [&query](const TAgentReportRow &r) {
                           // Binding starts at 1. The positions follow the column list of the
                           // insert, so a column added there needs its bind here in the same
                           // place.
                           query.bindText(1, r.SumDate);
                           query.bindText(2, r.SubAccount);
                           query.bindInt(3, r.TotalCount);
                           query.bindInt(4, r.SendCount);
                           query.bindInt(5, r.FailCount);
                           query.bindInt(6, r.UnknownCount);
                       });
}

store::TPagedSpec TAgentReportQueries::GridSpec()
{
    store::TPagedSpec spec;
    spec.From = QStringLiteral("tmpQueryAgentReport");
    // ID is not among the inserted columns, so it is the table's own row number and keeps the rows
    // in the order they were inserted.
    spec.Key = QStringLiteral("ID");
    return spec;
}

TAgentReportTotals TAgentReportQueries::Totals(db::Query &query)
{
    TAgentReportTotals t;
    try {
        // coalesce turns the NULL sums of an empty table into 0, so every sum reads as a number.
        store::OpenBound(query, QStringLiteral("select coalesce(sum(TotalCount),0),coalesce(sum(SendCount),0),"
                                               "coalesce(sum(FailCount),0) from tmpQueryAgentReport"));
        // With no row, t keeps its zero counts.
        if (!query.eof())
            t = {query.asInteger(0), query.asInteger(1), query.asInteger(2)};
    } catch (...) {
        query.close();
        throw;
    }
    query.close();
    return t;
}
