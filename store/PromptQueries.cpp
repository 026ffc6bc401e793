/*
 * Reads and writes the reminder settings that FieldDefines holds for the customer book's date
 * fields, and counts or lists the CustomerInfo rows whose date matches a given day. Every method
 * runs on the caller's db::Query through the store helpers or the local withFirstRow, and the
 * query is closed by the time each method returns. A field name becomes a column only through
 * sqldate::customerDateColumn. When that gives an empty column, the count and list methods return
 * before any statement is built.
 */
#include "store/PromptQueries.h"

#include "store/DateSql.h"
#include "store/QueryHelpers.h"

#include <QHash>

namespace {

// Runs fn with the query standing on the first row of a bound select; closes it in every case.
template <class F>
auto withFirstRow(db::Query &query, const QString &sql, const QVariantList &values, F fn) -> decltype(fn(query))
{
    try {
        store::OpenBound(query, sql, values);
        // Without a row, fn is not called and the result is default-constructed. For the
        // std::optional results here, that means a missing ID yields an empty optional.
        auto result = query.eof() ? decltype(fn(query))() : fn(query);
        // Closing before the return, and again in the catch before rethrowing, leaves the query
        // free for the caller's next statement whether fn succeeds or throws.
        query.close();
        return result;
    } catch (...) {
        query.close();
        throw;
    }
}

// The predicate is spliced into the SQL as text, not bound. Here it comes only from sqldate
// builders on a column that customerDateColumn accepted. The user ID is bound. With no row, the
// default 0 is returned.
int countWhere(db::Query &query, int userId, const QString &predicate)
{
    return int(store::FirstInteger(
        query, QStringLiteral("select COUNT(ID) from CustomerInfo where %1 and UserId=?").arg(predicate), {userId}, 0));
}

}  // namespace

QVector<TPromptField> TPromptQueries::LoadPromptFields(db::Query &query, int userId, bool descending)
{
    QVector<TPromptField> fields;
    // Birthday is taken whatever its flags, while other fields need all four flags set to '1'. The
    // descending flag only appends DESC to the order by ID.
    store::ForEachRow(query,
                      QStringLiteral("select ID,FieldName from FieldDefines where TableName='CustomerInfo' and "
                                     "((IsCustom='1' and IsDisplay='1' and IsUsed='1' and IsDate='1') or "
                                     "(FieldName='Birthday')) and UserId=? order by ID") +
                          (descending ? QStringLiteral(" DESC") : QString()),
                      {userId}, [&](db::Query &q) {
                          fields.append({int(q.asInteger(0)), q.asString(1)});
                      });
    return fields;
}

std::optional<TPromptFieldState> TPromptQueries::LoadFieldState(db::Query &query, int id)
{
    return withFirstRow(query,
                        QStringLiteral("select FieldName,Title,IsAutoRemind,AutoRemindReadDate from FieldDefines "
                                       "where ID=?"),
                        {id}, [](db::Query &q) {
                            // The flag is stored as text, so only '1' reads as true; '0', an empty
                            // string or any other value reads as false.
                            return std::optional<TPromptFieldState>(
                                TPromptFieldState{q.asString(0), q.asString(1), q.asString(2) == QLatin1String("1"),
                                                  q.asString(3)});
                        });
}

int TPromptQueries::CountInMonth(db::Query &query, int userId, const QString &fieldName, const QDate &day)
{
    const QString column = sqldate::customerDateColumn(fieldName);
    // The count uses only the month number, so a day in March counts the customers whose date is
    // in March of any year.
    return column.isEmpty() ? 0 : countWhere(query, userId, sqldate::inMonth(column, day.month()));
}

int TPromptQueries::CountOnDay(db::Query &query, int userId, const QString &fieldName, const QDate &day)
{
    const QString column = sqldate::customerDateColumn(fieldName);
    // Both month and day are passed, so a day of 14 March matches a stored date of 14 March in any
    // year.
    return column.isEmpty() ? 0 : countWhere(query, userId, sqldate::onMonthDay(column, day.month(), day.day()));
}

void TPromptQueries::MarkRead(db::Query &query, int id, const QDate &day)
{
    // The date is written as "yyyy-MM-dd" text, the same form in which LoadFieldState returns it.
    store::ExecBound(query, QStringLiteral("update FieldDefines set AutoRemindReadDate=? where ID=?"),
                     {day.toString(QStringLiteral("yyyy-MM-dd")), id});
}

std::optional<TAutoRemindSettings> TPromptQueries::LoadAutoRemind(db::Query &query, int id)
{
    return withFirstRow(query,
                        QStringLiteral("select IsAutoRemind,AutoRemindInsertAppellation,AutoRemindSmsNote,"
                                       "AutoRemindProductIndex from FieldDefines where ID=?"),
                        {id}, [](db::Query &q) {
                            // A NULL product index maps to -1, the struct's value for none.
                            return std::optional<TAutoRemindSettings>(
                                TAutoRemindSettings{q.asString(0) == QLatin1String("1"),
                                                    q.asString(1) == QLatin1String("1"), q.asString(2),
                                                    q.isNull(3) ? -1 : int(q.asInteger(3))});
                        });
}

void TPromptQueries::SaveAutoRemind(db::Query &query, int id, const TAutoRemindSettings &s)
{
    // The flags are written as the text '1' or '0', which the == "1" reads in LoadAutoRemind
    // expect. A ProductIndex of -1 is bound as the integer -1, not as NULL, so it reads back as -1
    // through asInteger.
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    store::ExecBound(query,
                     QStringLiteral("update FieldDefines set IsAutoRemind=?,AutoRemindInsertAppellation=?,"
                                    "AutoRemindSmsNote=?,AutoRemindProductIndex=? where ID=?"),
                     {flag(s.IsAutoRemind), flag(s.InsertAppellation), s.SmsNote, s.ProductIndex, id});
    // An update that found no row saved nothing: the caller must not report success.
    if (query.connection()->changes() == 0)
        throw db::DbError(QStringLiteral("字段定义不存在"));
}

std::optional<TRemindSend> TPromptQueries::LoadRemindSend(db::Query &query, int id)
{
    return withFirstRow(query,
                        QStringLiteral("select FieldName,AutoRemindInsertAppellation,AutoRemindSmsNote,"
                                       "AutoRemindProductIndex from FieldDefines where ID=?"),
                        {id}, [](db::Query &q) {
                            // This mirrors LoadAutoRemind, with FieldName in place of IsAutoRemind
                            // and the same NULL-to--1 mapping for the product index.
                            return std::optional<TRemindSend>(
                                TRemindSend{q.asString(0), q.asString(1) == QLatin1String("1"), q.asString(2),
                                            q.isNull(3) ? -1 : int(q.asInteger(3))});
                        });
}

QStringList TPromptQueries::RemindNumbers(db::Query &query, int userId, const QString &fieldName, const QDate &day)
{
    QStringList numbers;
    const QString column = sqldate::customerDateColumn(fieldName);
    if (column.isEmpty())
        return numbers;
    // The hash serves as a set, and its values are unused. A number keeps the place of its first
    // row, and any later customers with the same number add nothing.
    QHash<QString, int> seen;
    store::ForEachRow(query,
                      QStringLiteral("select MobileNumber from CustomerInfo where %1 and UserId=?")
                          .arg(sqldate::onMonthDay(column, day.month(), day.day())),
                      {userId}, [&](db::Query &q) {
                          const QString no = q.asString(0);
                          if (!seen.contains(no)) {
                              seen.insert(no, 0);
                              numbers.append(no);
                          }
                      });
    return numbers;
}

void TPromptQueries::FillRemindRecipients(db::Query &query, int userId, const QString &fieldName, const QDate &day)
{
    const QString column = sqldate::customerDateColumn(fieldName);
    // The delete and the insert share one transaction, and the commit is reached only if both
    // statements succeed.
    db::Transaction t(*query.connection());
    store::ExecBound(query, QStringLiteral("delete from tmpCustomerInfo"));
    // An unknown field name still empties the table, so no recipients from an earlier fill remain.
    if (!column.isEmpty())
        store::ExecBound(query,
                         QStringLiteral("insert into tmpCustomerInfo (field1,field2,field3) select MobileNumber,Name,"
                                        "Appellation from CustomerInfo where UserId=? and %1")
                             .arg(sqldate::onMonthDay(column, day.month(), day.day())),
                         {userId});
    t.commit();
}
