/*
 * Builds and runs the SQL for CustomerInfo and its FieldDefines rows. Listings come back as a
 * TCustomerListing, which is a WHERE condition plus its bound values; callers pass it to Count,
 * RowOf or the paged grid through spec(). Each column name that enters statement text goes through
 * checkedColumn or KnownColumn against CustomerColumns(), and the values are bound. Methods that
 * open a query close it on success and on error, so one db::Query can be reused across calls. The
 * import calls RemoveDuplicates, Exists and InsertSql inside its own transaction.
 */
#include "store/CustomerQueries.h"

#include "store/DateSql.h"
#include "store/QueryHelpers.h"

#include <stdexcept>

namespace {

// Any value whose trimmed text reads as a number above 0 counts as set, so "1" and "2" are true
// while blank, "0" and non-numeric text are false.
bool flag(const db::Query &q, const char *name)
{
    return q.asString(QString::fromLatin1(name)).trimmed().toInt() > 0;
}

// Flags are written back as "1" or "0", which flag() reads back unchanged.
QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A column name checked against the table's known columns; a name from anywhere else never
// reaches the statement.
QString checkedColumn(const QString &name)
{
    const QString column = TCustomerQueries::KnownColumn(name);
    if (column.isEmpty())
        throw db::DbError(QStringLiteral("no such customer column: ") + name);
    return column;
}

// The column must already be checked, and it is refused unless sqldate names it a date column.
// Only userId is bound, after the predicate, so the predicate itself must carry no placeholder.
TCustomerListing dateListing(int userId, const QString &column, const QString &predicate)
{
    if (sqldate::customerDateColumn(column).isEmpty())
        throw db::DbError(QStringLiteral("not a date column: ") + column);
    TCustomerListing l;
    l.where = predicate + QStringLiteral(" and UserId=?");
    l.values = {userId};
    return l;
}

}  // namespace

// The empty listing's condition "0" makes this count 0.
QString TCustomerListing::countSql() const
{
    return QStringLiteral("select count(ID) from CustomerInfo where ") + where;
}

store::TPagedSpec TCustomerListing::spec() const
{
    store::TPagedSpec spec;
    spec.From = QStringLiteral("CustomerInfo");
    spec.Where = where;
    spec.Values = values;
    // The sort list is every customer column followed by ID, and ID is the key.
    spec.SortFields = TCustomerQueries::CustomerColumns();
    spec.SortFields << QStringLiteral("ID");
    spec.Key = QStringLiteral("ID");
    // What the grid shows for the sex and a zero birthday, for its find.
    spec.ShownAs.insert(QStringLiteral("Sex"),
                        QStringLiteral("case Sex when '1' then '男' when '2' then '女' else '' end"));
    spec.ShownAs.insert(QStringLiteral("Birthday"),
                        QStringLiteral("case when Birthday like '1899-12-30%' then '' else Birthday end"));
    return spec;
}

// ---- field definitions

QVector<TCustomerField> TCustomerQueries::LoadFields(db::Query &query, int userId)
{
    // Columns are read by name, so the column order of FieldDefines does not matter; flags go
    // through flag().
    QVector<TCustomerField> out;
    try {
        store::OpenBound(query,
                         QStringLiteral("select * from FieldDefines where TableName='CustomerInfo' and UserId=? "
                                        "order by ID"),
                         {userId});
        while (!query.eof()) {
            TCustomerField f;
            f.ID = int(query.asInteger(QStringLiteral("ID")));
            f.FieldName = query.asString(QStringLiteral("FieldName"));
            f.CustomName = query.asString(QStringLiteral("CustomName"));
            f.Title = query.asString(QStringLiteral("Title"));
            f.IsDisplay = flag(query, "IsDisplay");
            f.IsUsed = flag(query, "IsUsed");
            f.IsCustom = flag(query, "IsCustom");
            f.IsDate = flag(query, "IsDate");
            f.IsAutoRemind = flag(query, "IsAutoRemind");
            f.ExcelColumn = query.asString(QStringLiteral("ExcelColumn"));
            f.StdExcelColumn = query.asString(QStringLiteral("StdExcelColumn"));
            f.StdTextColumn = query.asString(QStringLiteral("StdTextColumn"));
            out.append(f);
            query.next();
        }
    } catch (...) {
        query.close();
        throw;
    }
    query.close();
    return out;
}

const QStringList &TCustomerQueries::CustomerColumns()
{
    // Built once on first call and then shared: thirteen base columns followed by CustomField1 to
    // CustomField20, 33 in all.
    static const QStringList columns = [] {
        QStringList c{QStringLiteral("MobileNumber"), QStringLiteral("Name"),    QStringLiteral("Appellation"),
                      QStringLiteral("Birthday"),     QStringLiteral("Fax"),     QStringLiteral("Telephone"),
                      QStringLiteral("Email"),        QStringLiteral("QQ"),      QStringLiteral("Company"),
                      QStringLiteral("PostCode"),     QStringLiteral("Address"), QStringLiteral("Memo"),
                      QStringLiteral("Sex")};
        for (int i = 1; i <= 20; ++i)
            c << QStringLiteral("CustomField%1").arg(i);
        return c;
    }();
    return columns;
}

// Returns the list's own spelling, so "mobilenumber" gives "MobileNumber"; any name not in the
// list, the empty text included, gives empty.
QString TCustomerQueries::KnownColumn(const QString &name)
{
    for (const QString &c : CustomerColumns())
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return QString();
}

void TCustomerQueries::SaveFields(db::Query &query, const QVector<TCustomerField> &fields)
{
    // ExecRows runs the update once per field, with this callback binding its title, three flags
    // and ID; IsCustom and IsDate are not written.
    store::ExecRows(query,
                    QStringLiteral("update FieldDefines set Title=?,IsDisplay=?,IsUsed=?,IsAutoRemind=? where ID=?"),
                    fields, [&](const TCustomerField &f) {
                        query.bindText(1, f.Title);
                        query.bindText(2, flagText(f.IsDisplay));
                        query.bindText(3, flagText(f.IsUsed));
                        query.bindText(4, flagText(f.IsAutoRemind));
                        query.bindInt(5, f.ID);
                    });
}

// ---- listings

TCustomerListing TCustomerQueries::OfType(int userId, int typeId)
{
    TCustomerListing l;
    l.where = QStringLiteral("UserId=? and TypeId=?");
    // Values follow the placeholders in order: userId, then typeId.
    l.values = {userId, typeId};
    return l;
}

TCustomerListing TCustomerQueries::InMonth(int userId, const QString &column, int month)
{
    // The name is checked as a customer column before dateListing checks that it holds dates;
    // either failure raises db::DbError.
    const QString c = checkedColumn(column);
    return dateListing(userId, c, sqldate::inMonth(c, month));
}

TCustomerListing TCustomerQueries::OnMonthDay(int userId, const QString &column, int month, int day)
{
    const QString c = checkedColumn(column);
    return dateListing(userId, c, sqldate::onMonthDay(c, month, day));
}

TCustomerListing TCustomerQueries::QuickSearch(const QVector<TCustomerField> &fields, int userId, int typeId,
                                               const QString &text)
{
    TCustomerListing l;
    QString scope;
    // With a typeId of 0 or below, the scope is every customer of the account whose TypeId is not
    // 0.
    if (typeId > 0) {
        scope = QStringLiteral("UserId=? and TypeId=?");
        l.values = {userId, typeId};
    } else {
        scope = QStringLiteral("UserId=? and TypeId<>0");
        l.values = {userId};
    }
    if (text.trimmed().isEmpty()) {
        l.where = scope;
        return l;
    }
    // The newest definitions first, as the page has always searched them.
    QStringList parts;
    for (auto it = fields.crbegin(); it != fields.crend(); ++it) {
        const QString column = KnownColumn(it->FieldName);
        // Only fields that are displayed, used and name a known column are searched; each adds one
        // LIKE condition and one bound pattern, keeping values aligned with the placeholders.
        if (!it->shown() || column.isEmpty())
            continue;
        parts << store::LikeCondition(column);
        l.values << store::ContainsPattern(text);
    }
    // Text was given but no field is searchable: the empty listing is returned, not the whole
    // scope.
    if (parts.isEmpty())
        return TCustomerListing();
    l.where = scope + QStringLiteral(" and (") + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
    return l;
}

TCustomerListing TCustomerQueries::AdvancedSearch(const QVector<TSearchCondition> &conditions, bool all, bool like,
                                                  int userId, int typeId)
{
    TCustomerListing l;
    QStringList parts;
    l.values.clear();
    for (const TSearchCondition &c : conditions) {
        // Conditions with an empty value are skipped; an unknown column name raises before any
        // listing is returned.
        if (c.Value.isEmpty())
            continue;
        const QString column = checkedColumn(c.FieldName);
        if (like) {
            parts << store::LikeCondition(column);
            l.values << store::ContainsPattern(c.Value);
        } else {
            parts << QStringLiteral("(%1=?)").arg(column);
            l.values << c.Value;
        }
    }
    if (parts.isEmpty())
        return TCustomerListing();
    // With conditions on Name and Memo, all false and typeId 3, the condition becomes "(A or B)
    // and UserId=? and TypeId=?", binding the two values first, then userId and 3.
    l.where = QLatin1Char('(') + parts.join(all ? QStringLiteral(" and ") : QStringLiteral(" or ")) + QLatin1Char(')');
    // The scope always holds, whatever joins the conditions; a type belongs to one account.
    if (typeId > 0) {
        l.where += QStringLiteral(" and UserId=? and TypeId=?");
        l.values << userId << typeId;
    } else {
        l.where += QStringLiteral(" and UserId=?");
        l.values << userId;
    }
    return l;
}

qint64 TCustomerQueries::Count(db::Query &query, const TCustomerListing &listing)
{
    // FirstInteger gives 0 when no row comes back.
    return store::FirstInteger(query, listing.countSql(), listing.values, 0);
}

qint64 TCustomerQueries::RowOf(db::Query &query, const TCustomerListing &listing, const QString &order, bool descending,
                               int id)
{
    // An empty order, or "ID" in any case, sorts by ID itself; any other order must be a customer
    // column.
    const bool byId = order.isEmpty() || order.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
    const QString o = byId ? QStringLiteral("ID") : checkedColumn(order);
    const QString listed = QStringLiteral(" from CustomerInfo where (") + listing.where + QStringLiteral(")");
    // 1 when its value is NULL, 0 when not, -1 when the listing lacks it.
    const qint64 isNull = store::FirstInteger(query,
                                              QStringLiteral("select ") + o + QStringLiteral(" is null") + listed +
                                                  QStringLiteral(" and ID=?"),
                                              listing.values + QVariantList{id}, -1);
    if (isNull < 0)
        return -1;
    // The customer's own value, compared with the column's affinity as the ORDER BY compares it.
    const QString v = QStringLiteral("(select ") + o + QStringLiteral(" from CustomerInfo where ID=?)");
    // Ties on the sort value go by ID in the sort's own direction: ascending counts lower IDs,
    // descending counts higher ones.
    const QString tie = descending ? QStringLiteral("ID>?") : QStringLiteral("ID<?");
    QString before;
    QVariantList values = listing.values;
    if (byId) {
        // Sorted by ID, the row number is the count of listed IDs before it, so IDs 3, 5 and 9
        // ascending put 9 at row 2.
        before = tie;
        values << id;
    } else if (isNull) {
        // NULLs come first ascending, last descending.
        before = (descending ? o + QStringLiteral(" is not null or (") : QStringLiteral("(")) + o +
                 QStringLiteral(" is null and ") + tie + QStringLiteral(")");
        values << id;
    } else {
        // Ascending, every NULL, every smaller value and every equal value with a lower ID lies
        // before; descending, NULLs are never counted because a comparison with NULL is not true.
        // Names NULL (ID 4), A (ID 7) and B (ID 2) ascending put B at row 2.
        const QString cmp = descending ? QStringLiteral(">") : QStringLiteral("<");
        before = (descending ? QString() : o + QStringLiteral(" is null or ")) + o + cmp + v + QStringLiteral(" or (") +
                 o + QStringLiteral("=") + v + QStringLiteral(" and ") + tie + QStringLiteral(")");
        // The subquery v appears twice and the tie once, so id is bound three times after the
        // listing's own values.
        values << id << id << id;
    }
    // The listing's values go first because its condition comes before the "before" part in the
    // statement.
    return store::FirstInteger(query,
                               QStringLiteral("select count(ID)") + listed + QStringLiteral(" and (") + before +
                                   QStringLiteral(")"),
                               values, 0);
}

// ---- one customer

bool TCustomerQueries::LoadCustomer(db::Query &query, int id, const QStringList &columns,
                                    QHash<QString, QString> &values)
{
    // Each name is checked before the query opens, so an unknown column raises without touching
    // the database.
    QStringList checked;
    for (const QString &c : columns)
        checked << checkedColumn(c);
    bool found = false;
    try {
        store::OpenBound(query,
                         QStringLiteral("select %1 from CustomerInfo where ID=?").arg(checked.join(QLatin1Char(','))),
                         {id});
        // NULL columns become empty strings. Each name is inserted into values, replacing an
        // earlier entry of that name and leaving other entries as they were; when no row matches,
        // values stays untouched.
        if (!query.eof()) {
            found = true;
            for (int i = 0; i < checked.size(); ++i)
                values.insert(checked.at(i), query.isNull(i) ? QString() : query.asString(i));
        }
    } catch (...) {
        query.close();
        throw;
    }
    query.close();
    return found;
}

bool TCustomerQueries::MobileTaken(db::Query &query, int typeId, const QString &mobile, int exceptId)
{
    // True when a matching row has a non-zero ID; FirstInteger gives 0 when nothing matches.
    // Numbers are compared as stored text.
    return store::FirstInteger(query,
                               QStringLiteral(
                                   "select ID from CustomerInfo where TypeId=? and MobileNumber=? and ID<>?"),
                               {typeId, mobile, exceptId}, 0) != 0;
}

int TCustomerQueries::InsertCustomer(db::Query &query, int userId, int typeId, const TCustomerValues &values)
{
    // The bound list follows InsertSql's placeholders: userId, typeId, then each value in the
    // order given; the names are checked inside InsertSql. The new ID is the connection's last
    // insert row id, narrowed to int.
    QStringList columns;
    QVariantList bound{userId, typeId};
    for (const auto &v : values) {
        columns << v.first;
        bound << v.second;
    }
    store::ExecBound(query, InsertSql(columns), bound);
    return int(query.connection()->lastInsertRowId());
}

void TCustomerQueries::UpdateCustomer(db::Query &query, int id, const TCustomerValues &values)
{
    // An empty list would leave nothing after "set", so no statement is run at all.
    if (values.isEmpty())
        return;
    QStringList sets;
    QVariantList bound;
    for (const auto &v : values) {
        sets << checkedColumn(v.first) + QStringLiteral("=?");
        bound << v.second;
    }
    // id is bound last to match the WHERE that follows the SET list.
    bound << id;
    store::ExecBound(query, QStringLiteral("update CustomerInfo set %1 where ID=?").arg(sets.join(QLatin1Char(','))),
                     bound);
}

// ---- deletions

void TCustomerQueries::DeleteCustomers(db::Query &query, const QVector<int> &ids)
{
    // One delete per id through ExecRows; an id with no customer deletes nothing.
    store::ExecRows(query, QStringLiteral("delete from CustomerInfo where ID=?"), ids,
                    [&](int id) { query.bindInt(1, id); });
}

void TCustomerQueries::ClearType(db::Query &query, int userId, int typeId)
{
    store::ExecBound(query, QStringLiteral("delete from CustomerInfo where TypeId=? and UserId=?"), {typeId, userId});
}

void TCustomerQueries::ClearAll(db::Query &query, int userId)
{
    store::ExecBound(query, QStringLiteral("delete from CustomerInfo where UserId=?"), {userId});
}

void TCustomerQueries::MobileNumbers(db::Query &query, const QVector<int> &ids,
                                     const std::function<void(const QString &)> &take)
{
    try {
        for (int id : ids) {
            store::OpenBound(query, QStringLiteral("select MobileNumber from CustomerInfo where ID=?"), {id});
            const bool found = !query.eof();
            const QString number = found ? query.asString(0) : QString();
            // The query is closed before take is called, so each id starts from a closed query,
            // and a missing ID is passed over.
            query.close();
            if (found)
                take(number);
        }
    } catch (...) {
        query.close();
        throw;
    }
}

// ---- import mapping

void TCustomerQueries::ResetExcelColumns(db::Query &query, int userId)
{
    // Clears the account's custom letters, so TCustomerImport::LoadFields for the Custom layout
    // then finds no fields until letters are set again.
    store::ExecBound(query,
                     QStringLiteral(
                         "update FieldDefines set ExcelColumn='' where TableName='CustomerInfo' and UserId=?"),
                     {userId});
}

void TCustomerQueries::SetExcelColumn(db::Query &query, int fieldId, const QString &letter)
{
    store::ExecBound(query, QStringLiteral("update FieldDefines set ExcelColumn=? where ID=?"), {letter, fieldId});
}

bool TCustomerQueries::ExcelColumnTaken(db::Query &query, int userId, const QString &letter, int fieldId)
{
    // Looks for another field of the account with the same letter; FirstInteger gives 0 when there
    // is none.
    return store::FirstInteger(query,
                               QStringLiteral("select ID from FieldDefines where TableName='CustomerInfo' and "
                                              "ExcelColumn=? and ID<>? and UserId=?"),
                               {letter, fieldId, userId}, 0) != 0;
}

int TCustomerQueries::RemoveDuplicates(db::Query &query, int userId, int typeId)
{
    // The oldest row of each mobile number within the type is its group's min(ID), and every other
    // row of the type is a repeat. IDs 10, 12 and 15 sharing one number, plus 11 alone, keep 10
    // and 11 and remove 2.
    const QString older = QStringLiteral(
        "(ID not in (select min(ID) from CustomerInfo where UserId=? and TypeId=? group by MobileNumber)) "
        "and UserId=? and TypeId=?");
    // The account and type are bound twice, once for the grouping subquery and once for the outer
    // scope; the count and the delete use the same condition and values, so they cover the same
    // rows.
    const QVariantList values{userId, typeId, userId, typeId};
    const int duplicates =
        int(store::FirstInteger(query, QStringLiteral("select count(ID) from CustomerInfo where ") + older, values, 0));
    if (duplicates > 0)
        store::ExecBound(query, QStringLiteral("delete from CustomerInfo where ") + older, values);
    return duplicates;
}

bool TCustomerQueries::Exists(db::Query &query, qint64 id)
{
    // Counts rows with this ID, so the result is true for any count above 0.
    return store::FirstInteger(query, QStringLiteral("select count(ID) from CustomerInfo where ID=?"), {id}, 0) > 0;
}

QString TCustomerQueries::InsertSql(const QStringList &columns)
{
    QStringList checked;
    // Two marks for UserId and TypeId plus one per column: Name and Sex give "insert into
    // CustomerInfo (UserId,TypeId,Name,Sex) values(?,?,?,?)", and no columns give only the first
    // two.
    QStringList marks{QStringLiteral("?"), QStringLiteral("?")};
    for (const QString &c : columns) {
        checked << checkedColumn(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("insert into CustomerInfo (UserId,TypeId%1) values(%2)")
        .arg(checked.isEmpty() ? QString() : QLatin1Char(',') + checked.join(QLatin1Char(',')),
             marks.join(QLatin1Char(',')));
}
