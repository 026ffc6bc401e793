// Small routines every query module shares: statements with bound values and the first integer
// of a result. Each takes the caller's own db::Query and leaves it closed (or standing on the first
// row, for OpenBound).
#pragma once

#include "platform/Database.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace store {

// Prepares sql on query and binds values to its "?" in order: text, whole numbers, doubles, and
// an invalid or null QVariant as NULL.
void PrepareBound(db::Query &query, const QString &sql, const QVariantList &values = {});
// Runs a select with bound values and stands on its first row.
void OpenBound(db::Query &query, const QString &sql, const QVariantList &values = {});
// Runs a statement with bound values that returns no rows.
void ExecBound(db::Query &query, const QString &sql, const QVariantList &values = {});

// Runs a select with bound values and calls fn standing on each row in turn; the query is closed
// afterwards, also when fn or the database throws.
void ForEachRow(db::Query &query, const QString &sql, const QVariantList &values,
                const std::function<void(db::Query &)> &fn);

// The text of a LIKE pattern that matches value literally as a substring ("\" escapes "%", "_", "\").
QString ContainsPattern(const QString &value);
// "(expression like ? escape '\')": the test that takes a ContainsPattern.
QString LikeCondition(const QString &expression);

// The first column of the first row as a whole number; defval without a row. Database errors are raised.
qint64 FirstInteger(db::Query &query, const QString &sql, const QVariantList &values, qint64 defval);

// Runs one prepared statement per row, within the caller's transaction. bind(row) binds a row's
// values to the query.
template <class Rows, class Bind>
void WriteRows(db::Query &query, const QString &sql, const Rows &rows, Bind bind)
{
    try {
        PrepareBound(query, sql);
        for (const auto &row : rows) {
            bind(row);
            query.exec();
        }
    } catch (...) {
        query.close();
        throw;
    }
    query.close();
}

// WriteRows in one transaction: all rows are written or none.
template <class Rows, class Bind>
void ExecRows(db::Query &query, const QString &sql, const Rows &rows, Bind bind)
{
    db::Transaction t(*query.connection());
    WriteRows(query, sql, rows, bind);
    t.commit();
}

// Empties table and writes rows into it, in one transaction: on a failure the table keeps what it
// had and the database's error is raised.
template <class Rows, class Bind>
void RefillTable(db::Query &query, const QString &table, const QString &sql, const Rows &rows, Bind bind)
{
    db::Transaction t(*query.connection());
    ExecBound(query, QStringLiteral("delete from ") + table);
    WriteRows(query, sql, rows, bind);
    t.commit();
}

}  // namespace store
