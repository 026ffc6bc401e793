/*
 * Turns a TPagedSpec into SELECT text and reads it in pieces through db::Query: count() for the
 * total, run() behind readPage and readPageAfter for LIMIT/OFFSET or after-key pages, and walkRows
 * or sortedRows for reading a whole result. Row reads order by the spec's Order with Key as the
 * final tie-break, so the order is total and a page can resume after the last key read. Field
 * names are learned from the first opened statement and cached in m_fieldNames; resultField,
 * groupRuns and findRow rely on them and fetch them through fieldNames() when needed. setSort
 * changes Order and Descending in place, and the next read uses them.
 */
#include "store/PagedQuery.h"

#include "platform/Workbook.h"
#include "store/QueryHelpers.h"

#include <QRegularExpression>

#include <algorithm>
#include <sqlcipher/sqlite3.h>

namespace store {

// Accepts "name" or "table.name" made of ASCII letters, digits and underscores, not starting with
// a digit; quotes, spaces, brackets or a second dot fail, so "a.b.c" and "[x]" are refused.
bool IsPlainFieldName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*\\.)?[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// Checking here lets every later statement splice Key, Order and SortFields into SQL text without
// checking again; setSort only copies a name already checked here.
TPagedQuery::TPagedQuery(db::Connection &connection, TPagedSpec spec) : m_conn(&connection), m_spec(std::move(spec))
{
    if (m_spec.From.trimmed().isEmpty())
        throw db::DbError(QStringLiteral("no table to read"));
    if (!IsPlainFieldName(m_spec.Key))
        throw db::DbError(QStringLiteral("invalid key field: %1").arg(m_spec.Key));
    for (const QString &f : std::as_const(m_spec.SortFields))
        if (!IsPlainFieldName(f))
            throw db::DbError(QStringLiteral("invalid sort field: %1").arg(f));
    // The first order is the module's own choice; a grid whose user may not sort lists no SortFields.
    if (!m_spec.Order.isEmpty() && !IsPlainFieldName(m_spec.Order))
        throw db::DbError(QStringLiteral("invalid sort field: %1").arg(m_spec.Order));
}

qint64 TPagedQuery::count()
{
    db::Query q(m_conn);
    QString sql =
        QStringLiteral("select count(*) from ") + (m_spec.CountFrom.isEmpty() ? m_spec.From : m_spec.CountFrom);
    if (!m_spec.Where.isEmpty())
        sql += QStringLiteral(" where ") + m_spec.Where;
    return FirstInteger(q, sql, m_spec.Values, 0);
}

QStringList TPagedQuery::fieldNames()
{
    // An empty page (LIMIT 0) opens the statement once only to learn the names; openRows records
    // them even when no row comes back.
    if (!m_namesKnown)
        run(QString(), {}, 0, 0, nullptr);
    return m_fieldNames;
}

bool TPagedQuery::canSortBy(const QString &field) const
{
    for (const QString &f : m_spec.SortFields)
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TPagedQuery::setSort(const QString &field, bool descending)
{
    if (!canSortBy(field))
        return false;
    // The paged spec's own spelling goes into the statement, never the caller's.
    for (const QString &f : std::as_const(m_spec.SortFields))
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            m_spec.Order = f;
    m_spec.Descending = descending;
    return true;
}

// True when rows are ordered by Key alone (Order empty or equal to Key ignoring case); only then
// does "Key > last" mean "the rows after the last one", which readPageAfter and walkRows rely on.
bool TPagedQuery::keysetOrder() const
{
    return m_spec.Order.isEmpty() || m_spec.Order.compare(m_spec.Key, Qt::CaseInsensitive) == 0;
}

QString TPagedQuery::orderBy(bool reversed) const
{
    // The direction flips when reversed differs from Descending: an ascending spec read reversed
    // gives desc, a descending one read reversed gives asc.
    const QString dir = m_spec.Descending != reversed ? QStringLiteral(" desc") : QStringLiteral(" asc");
    if (keysetOrder())
        return m_spec.Key + dir;
    // Order first and Key second in the same direction, so equal Order values still come in a
    // fixed sequence and a reversed read flips both terms together.
    return m_spec.Order + dir + QStringLiteral(", ") + m_spec.Key + dir;
}

QString TPagedQuery::selectText(const QString &extraWhere, const QString &lastColumns) const
{
    // The key rides along as a last column, so a page knows where the next one starts.
    QString sql = QStringLiteral("select ") + m_spec.Select + QStringLiteral(", ") +
                  (lastColumns.isEmpty() ? m_spec.Key : lastColumns) + QStringLiteral(" from ") + m_spec.From;
    // The spec's Where is wrapped in parentheses so an OR inside it cannot bind across the added
    // "and".
    QStringList conditions;
    if (!m_spec.Where.isEmpty())
        conditions << QStringLiteral("(") + m_spec.Where + QStringLiteral(")");
    if (!extraWhere.isEmpty())
        conditions << extraWhere;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return sql;
}

int TPagedQuery::openRows(db::Query &q, const QString &sql, const QVariantList &values)
{
    OpenBound(q, sql, values);
    // Each statement opened here carries the key as its one extra last column, so fieldCount()-1
    // is the number of Select fields; the names are recorded once since later statements share the
    // same Select.
    const int fields = q.fieldCount() - 1;
    if (!m_namesKnown) {
        m_fieldNames = q.fieldNames().mid(0, fields);
        m_namesKnown = true;
    }
    return fields;
}

TPagedQuery::Row TPagedQuery::currentRow(const db::Query &q, int fields)
{
    Row row(fields);
    for (int f = 0; f < fields; ++f)
        row[f] = q.value(f);
    return row;
}

QVector<TPagedQuery::Row> TPagedQuery::run(const QString &extraWhere, const QVariantList &extraValues, int rows,
                                           qint64 offset, QVariant *lastKey, bool reversed)
{
    // Values are bound in the order the "?" appear: the spec's Values for Where, extraValues for
    // extraWhere, then rows and offset for LIMIT and OFFSET.
    const QString sql =
        selectText(extraWhere) + QStringLiteral(" order by ") + orderBy(reversed) + QStringLiteral(" limit ? offset ?");
    QVariantList values = m_spec.Values + extraValues;
    values << rows << offset;

    QVector<Row> page;
    db::Query q(m_conn);
    const int fields = openRows(q, sql, values);
    page.reserve(rows);
    while (!q.eof()) {
        // Read reversed, the page's last row is the first one read.
        if (lastKey && (!reversed || page.isEmpty()))
            *lastKey = q.value(fields);
        page.append(currentRow(q, fields));
        q.next();
    }
    q.close();
    // A reversed read gives the rows from the far end backwards; flipping them hands the caller
    // the grid's order.
    if (reversed)
        std::reverse(page.begin(), page.end());
    return page;
}

QVector<TPagedQuery::Row> TPagedQuery::readPage(qint64 first, int rows, qint64 total, QVariant *lastKey)
{
    // Reset first so an empty or refused page leaves lastKey invalid.
    if (lastKey)
        *lastKey = QVariant();
    if (rows <= 0 || first < 0)
        return {};
    // SQLite walks every skipped row of an OFFSET: skip from the nearer end.
    if (total > 0 && first < total && first > total - first - rows) {
        const qint64 end = qMin(first + rows, total);
        return run(QString(), {}, int(end - first), total - end, lastKey, true);
    }
    return run(QString(), {}, rows, first, lastKey);
}

QVector<TPagedQuery::Row> TPagedQuery::readFirstPage(int rows, qint64 *total, QVariant *lastKey,
                                                     QVector<TGroupRun> *groups)
{
    // Cleared even without a GroupField, so the caller never sees runs of an earlier read.
    if (groups)
        groups->clear();
    const bool runs = groups && !m_spec.GroupField.isEmpty();
    // Without counting while reading this costs three statements: the COUNT, the page and, with
    // runs, groupRuns.
    if (!m_spec.CountWhileReading) {
        *total = count();
        QVector<Row> page = readPage(0, rows, *total, lastKey);
        if (runs)
            *groups = groupRuns();
        return page;
    }
    if (lastKey)
        *lastKey = QVariant();
    db::Query q(m_conn);
    // No LIMIT here: the statement reads the whole result, and rows beyond the page are only
    // counted.
    const int fields =
        openRows(q, selectText(QString()) + QStringLiteral(" order by ") + orderBy(false), m_spec.Values);
    // openRows has just recorded the names, so resultField needs no statement of its own.
    const int group = runs ? resultField(m_spec.GroupField) : -1;
    if (runs && group < 0)
        throw db::DbError(QStringLiteral("no such field: %1").arg(m_spec.GroupField));
    QVector<Row> page;
    qint64 n = 0;
    // The rows past the page are only stepped over: sorted, they cost no more lookups.
    for (; !q.eof(); q.next(), ++n) {
        if (n < rows) {
            if (lastKey)
                *lastKey = q.value(fields);
            page.append(currentRow(q, fields));
        }
        if (group >= 0) {
            const QVariant v = q.value(group);
            // Only neighbouring equal values merge: A, A, B, A gives (A,2), (B,1), (A,1), as the
            // grid shows them in order.
            if (groups->isEmpty() || groups->last().Value != v)
                groups->append(TGroupRun{v, 0});
            ++groups->last().Count;
        }
    }
    q.close();
    *total = n;
    return page;
}

QString TPagedQuery::afterKeyCondition() const
{
    // Only the spec's Descending picks the sign: this condition serves readPageAfter and walkRows,
    // which read the key's own order forward.
    return m_spec.Key + (m_spec.Descending ? QStringLiteral(" < ?") : QStringLiteral(" > ?"));
}

QVector<TPagedQuery::Row> TPagedQuery::readPageAfter(const QVariant &afterKey, int rows, QVariant *lastKey)
{
    if (lastKey)
        *lastKey = QVariant();
    // In another order "Key > x" would skip or repeat rows, so the read is refused.
    if (!keysetOrder())
        throw db::DbError(QStringLiteral("rows follow by key only in the key's order"));
    return run(afterKeyCondition(), {afterKey}, rows, 0, lastKey);
}

void TTextPage::append(const db::Query &q, const QVector<int> &fields)
{
    // Each cell is stored followed by a NUL and m_ends records the offset past it; size() takes
    // the NUL off again. Cells "ab" and "" give bytes a,b,\0,\0 and ends 3,4, so the second cell
    // starts at 3 with size 4-3-1 = 0.
    for (const int f : fields) {
        int bytes = 0, type = 0;
        const char *text = q.utf8(f, &bytes, &type);
        // Reals are rewritten by wb::numberText so exports match the workbooks; other types keep
        // the bytes the statement gave.
        if (type == SQLITE_FLOAT)
            m_bytes.append(wb::numberText(q.value(f).toDouble()).toUtf8());
        else
            m_bytes.append(text, bytes);
        m_bytes.append('\0');
        m_ends.push_back(m_bytes.size());
    }
}

void TPagedQuery::forEachPage(int pageRows, const std::function<bool(const QVector<Row> &)> &onPage)
{
    // At least one row per page, so neither LIMIT nor the page count ever sees zero or less.
    pageRows = qMax(1, pageRows);
    QVector<Row> page;
    page.reserve(pageRows);
    walkRows(
        pageRows, [&page](const db::Query &q, int fields) { page.append(currentRow(q, fields)); },
        [&page, &onPage](int) {
            // The page is cleared after the callback returns, so a callback must copy whatever it
            // keeps.
            const bool more = onPage(page);
            page.clear();
            return more;
        });
}

void TPagedQuery::forEachTextPage(int pageRows, const QVector<int> &fields,
                                  const std::function<bool(const TTextPage &)> &onPage)
{
    pageRows = qMax(1, pageRows);
    TTextPage page;
    // rowCount() divides the cells by this, so it has to be set before the first row.
    page.m_fields = int(fields.size());
    walkRows(
        pageRows, [&page, &fields](const db::Query &q, int) { page.append(q, fields); },
        [&page, &onPage](int) {
            const bool more = onPage(page);
            page.clear();
            return more;
        });
}

void TPagedQuery::walkRows(int pageRows, const RowFeed &addRow, const PageEnd &endPage)
{
    if (!keysetOrder()) {
        sortedRows(pageRows, addRow, endPage);
        return;
    }
    // Each page by a statement of its own after the last key, finalized before the page is handed on.
    const QString first =
        selectText(QString()) + QStringLiteral(" order by ") + orderBy(false) + QStringLiteral(" limit ?");
    const QString after =
        selectText(afterKeyCondition()) + QStringLiteral(" order by ") + orderBy(false) + QStringLiteral(" limit ?");
    QVariant lastKey;
    for (;;) {
        db::Query q(m_conn);
        // The first statement binds only the limit; later ones bind the previous page's last key
        // and then the limit, matching the "?" of after after the spec's Values.
        const int fields = lastKey.isValid() ? openRows(q, after, m_spec.Values + QVariantList{lastKey, pageRows})
                                             : openRows(q, first, m_spec.Values + QVariantList{pageRows});
        int rows = 0;
        for (; !q.eof(); q.next(), ++rows) {
            lastKey = q.value(fields);
            addRow(q, fields);
        }
        q.close();
        // Stops on an empty page, when endPage says stop, or on a short page, which can only be
        // the last. 25 rows by 10 read 10, 10, 5; 20 rows read 10, 10 and then an empty third
        // statement that ends it without calling endPage.
        if (rows == 0 || !endPage(rows) || rows < pageRows)
            return;
    }
}

namespace {
constexpr int kSortCacheKiB = 8192;

QString quoted(const QString &name)
{
    // Double quotes let a result name from the statement, which may hold a space or be a keyword,
    // serve as a column name of the subquery.
    return QLatin1Char('"') + name + QLatin1Char('"');
}

}  // namespace

int TPagedQuery::resultField(const QString &name)
{
    // Case is ignored; fieldNames() may first run one empty statement.
    const QStringList names = fieldNames();
    for (int f = 0; f < names.size(); ++f)
        if (names[f].compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return -1;
}

int TPagedQuery::orderResultField()
{
    // A dotted Order names a table's column, which the statement over a subquery cannot see by
    // that name, so it is carried as PagedOrder; a plain Order found among the result fields is
    // ordered through that field.
    if (keysetOrder() || m_spec.Order.contains(u'.'))
        return -1;
    return resultField(m_spec.Order);
}

QString TPagedQuery::rowsAsSubquery(QString *orderColumn)
{
    // Example with key rowid: Order "Name" among the result fields gives "rowid as PagedKey" and
    // orderColumn "\"Name\""; Order "t.Age" gives "rowid as PagedKey, t.Age as PagedOrder" with
    // orderColumn PagedOrder; in the key's order orderColumn stays empty.
    QString last = m_spec.Key + QStringLiteral(" as PagedKey");
    orderColumn->clear();
    if (!keysetOrder()) {
        const int f = orderResultField();
        if (f >= 0) {
            *orderColumn = quoted(m_fieldNames[f]);
        } else {
            last += QStringLiteral(", ") + m_spec.Order + QStringLiteral(" as PagedOrder");
            *orderColumn = QStringLiteral("PagedOrder");
        }
    }
    return QStringLiteral("(") + selectText(QString(), last) + QStringLiteral(")");
}

QString TPagedQuery::orderOf(const QString &orderColumn, bool descending) const
{
    const QString dir = descending ? QStringLiteral(" desc") : QStringLiteral(" asc");
    // Mirrors orderBy for the subquery's columns, with PagedKey as the last term in the same
    // direction.
    return (orderColumn.isEmpty() ? QString() : orderColumn + dir + QStringLiteral(", ")) + QStringLiteral("PagedKey") +
           dir;
}

QVector<TGroupRun> TPagedQuery::groupRuns()
{
    const int group = resultField(m_spec.GroupField);
    if (group < 0)
        throw db::DbError(QStringLiteral("no such field: %1").arg(m_spec.GroupField));
    QString orderColumn;
    const QString rows = rowsAsSubquery(&orderColumn);
    db::Query q(m_conn);
    // Only the group column is read, but in the grid's order, so the runs match the rows the grid
    // shows.
    OpenBound(q,
              QStringLiteral("select ") + quoted(m_fieldNames[group]) + QStringLiteral(" from ") + rows +
                  QStringLiteral(" order by ") + orderOf(orderColumn, m_spec.Descending),
              m_spec.Values);
    QVector<TGroupRun> runs;
    for (; !q.eof(); q.next()) {
        const QVariant v = q.value(0);
        if (runs.isEmpty() || runs.last().Value != v)
            runs.append(TGroupRun{v, 0});
        ++runs.last().Count;
    }
    q.close();
    return runs;
}

TFindResult TPagedQuery::findRow(const TFindRequest &request)
{
    TFindResult result;
    // Nothing to look for gives Row -1 without touching the database.
    if (request.Text.isEmpty() || request.Fields.isEmpty())
        return result;
    // The match: the shown text of any of the fields contains the text.
    QStringList tests;
    QVariantList matchValues;
    const QString pattern = ContainsPattern(request.Text);
    for (const QString &field : request.Fields) {
        QString shown;
        // A ShownAs key matches the field ignoring case; the first such key the hash yields is
        // used.
        for (auto it = m_spec.ShownAs.cbegin(); it != m_spec.ShownAs.cend() && shown.isEmpty(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                shown = it.value();
        if (shown.isEmpty()) {
            // Without a ShownAs text the field has to be a plain name among the result fields; its
            // quoted result name is what the subquery offers.
            const int f = IsPlainFieldName(field) ? resultField(field) : -1;
            if (f < 0)
                throw db::DbError(QStringLiteral("no such field: %1").arg(field));
            shown = quoted(m_fieldNames[f]);
        }
        tests << LikeCondition(QStringLiteral("(") + shown + QStringLiteral(")"));
        // One copy of the pattern per test, so matchValues follows the fields in the same order as
        // the tests.
        matchValues << pattern;
    }
    const QString match = QStringLiteral("(") + tests.join(QStringLiteral(" or ")) + QStringLiteral(")");

    // A known Total spares the COUNT statement.
    const qint64 total = request.Total >= 0 ? request.Total : count();
    if (total <= 0)
        return result;
    QString orderColumn;
    const QString rows = rowsAsSubquery(&orderColumn);
    const QString selectKey = QStringLiteral("select PagedKey") +
                              (orderColumn.isEmpty() ? QString() : QStringLiteral(", ") + orderColumn) +
                              QStringLiteral(" from ") + rows;
    // The rows after a row (key, order value) in an order; SQLite sorts NULL first.
    struct Place {
        QVariant key, order;
    };
    // The condition for rows strictly after p. Ascending with order 5 and key 9 gives "(o > ? or
    // (o = ? and PagedKey > ?))" bound 5, 5, 9. NULL orders sort first ascending, so after a NULL
    // come the NULLs with larger keys and then every non-NULL; descending puts NULLs last, hence
    // the added "or o is null".
    auto after = [&orderColumn](const Place &p, bool descending, QVariantList &values) {
        const QString keyTest =
            QStringLiteral("PagedKey") + (descending ? QStringLiteral(" < ?") : QStringLiteral(" > ?"));
        if (orderColumn.isEmpty()) {
            values << p.key;
            return keyTest;
        }
        const QString &o = orderColumn;
        if (p.order.isNull()) {
            values << p.key;
            return descending
                       ? QStringLiteral("(") + o + QStringLiteral(" is null and ") + keyTest + QStringLiteral(")")
                       : QStringLiteral("((") + o + QStringLiteral(" is null and ") + keyTest +
                             QStringLiteral(") or ") + o + QStringLiteral(" is not null)");
        }
        // Three values for the three "?" of the text below, in that order.
        values << p.order << p.order << p.key;
        return QStringLiteral("(") + o + (descending ? QStringLiteral(" < ?") : QStringLiteral(" > ?")) +
               QStringLiteral(" or (") + o + QStringLiteral(" = ? and ") + keyTest + QStringLiteral(")") +
               (descending ? QStringLiteral(" or ") + o + QStringLiteral(" is null)") : QStringLiteral(")"));
    };
    auto placeOf = [&orderColumn](db::Query &q) {
        Place p{q.value(0), orderColumn.isEmpty() ? QVariant() : q.value(1)};
        // The statement is closed as soon as the row is read, so q is free for the next one.
        q.close();
        return p;
    };
    db::Query q(m_conn);
    // A backward search walks the grid's order reversed.
    const bool descending = m_spec.Descending != request.Backward;

    // Where the search starts: the key of the row From, read from the nearer end.
    std::optional<Place> start;
    if (request.From >= 0 && request.From < total) {
        // Example: total 100, From 80: 80 > 19, so the row is read in the reversed order at offset
        // 19, which is the same row 80.
        const bool fromEnd = request.From > total - 1 - request.From;
        OpenBound(q,
                  selectKey + QStringLiteral(" order by ") + orderOf(orderColumn, m_spec.Descending != fromEnd) +
                      QStringLiteral(" limit 1 offset ?"),
                  m_spec.Values + QVariantList{fromEnd ? total - 1 - request.From : request.From});
        if (!q.eof())
            start = placeOf(q);
        q.close();
    }
    // The first match strictly after from in the search direction, or from the very start when
    // from is empty.
    auto firstMatch = [&](const std::optional<Place> &from) -> std::optional<Place> {
        QVariantList values = m_spec.Values + matchValues;
        QString where = match;
        if (from)
            where += QStringLiteral(" and ") + after(*from, descending, values);
        OpenBound(q,
                  selectKey + QStringLiteral(" where ") + where + QStringLiteral(" order by ") +
                      orderOf(orderColumn, descending) + QStringLiteral(" limit 1"),
                  values);
        if (q.eof()) {
            q.close();
            return std::nullopt;
        }
        return placeOf(q);
    };
    std::optional<Place> found = firstMatch(start);
    // With no match after the start the search begins again from the top; Wrapped is set only if
    // that finds a row, which may be the start row itself. Without a start there is nothing to
    // wrap round.
    if (!found && start) {
        found = firstMatch(std::nullopt);
        result.Wrapped = found.has_value();
    }
    if (!found)
        return result;
    // Its row: the rows before it in the grid's order.
    QVariantList values = m_spec.Values;
    // The opposite of the grid's direction turns "after" into "before", so the count of rows
    // before the match is its 0-based row: a match in fourth place has three before it and gives
    // Row 3.
    const QString before = after(*found, !m_spec.Descending, values);
    result.Row = FirstInteger(q, QStringLiteral("select count(*) from ") + rows + QStringLiteral(" where ") + before,
                              values, -1);
    return result;
}

void TPagedQuery::sortedRows(int pageRows, const RowFeed &addRow, const PageEnd &endPage)
{
    // One statement sorting the file's rows would hold the file's read lock until its last row is
    // written out, and a send that marks a batch meanwhile would give up on its write. So the rows
    // are copied in key order, each run a short read of its own, to a temporary table of this
    // connection (no lock on the file), and sorted once there.
    constexpr int kCopyRows = 16384;
    const int fields = int(fieldNames().size());
    // In ORDER BY a plain name is the result's field when there is one, else a table's.
    const int orderField = orderResultField();
    // The columns line up by position with the copy's select: the Select fields, the key and,
    // where Order is no result field, the order; 3 fields with Order "t.Age" give c0, c1, c2,
    // PagedKey, PagedOrder.
    QStringList columns;
    for (int f = 0; f < fields; ++f)
        columns << QStringLiteral("c%1").arg(f);
    columns << QStringLiteral("PagedKey");
    QString lastColumns = m_spec.Key;
    if (orderField < 0) {
        columns << QStringLiteral("PagedOrder");
        lastColumns += QStringLiteral(", ") + m_spec.Order;
    }
    const QString dir = m_spec.Descending ? QStringLiteral(" desc") : QStringLiteral(" asc");
    // Where Order is a result field its copy in cN is sorted; otherwise PagedOrder is.
    const QString sortedBy = (orderField < 0 ? QStringLiteral("PagedOrder") : columns[orderField]) + dir +
                             QStringLiteral(", PagedKey") + dir;

    // Columns without a type keep every value as it was read.
    m_conn->execSql(QStringLiteral("drop table if exists temp.PagedSorted"));
    m_conn->execSql(QStringLiteral("create temp table PagedSorted(") + columns.join(u',') + QStringLiteral(")"));
    // The destructor drops the table however the method leaves, by return or by exception.
    struct Drop {
        db::Connection *c;
        ~Drop()
        {
            try {
                c->execSql(QStringLiteral("drop table if exists temp.PagedSorted"));
            } catch (const db::DbError &) {
                // The connection's temporary tables go with it.
            }
        }
    } drop{m_conn};

    db::Query q(m_conn);
    // The copy runs ascending by key whatever Descending says, since the sort happens later; LIMIT
    // keeps each run short.
    const QString tail =
        QStringLiteral(" order by ") + m_spec.Key + QStringLiteral(" limit ") + QString::number(kCopyRows);
    const QString first = QStringLiteral("insert into temp.PagedSorted ") + selectText(QString(), lastColumns) + tail;
    const QString after = QStringLiteral("insert into temp.PagedSorted ") +
                          selectText(m_spec.Key + QStringLiteral(" > ?"), lastColumns) + tail;
    QVariant lastKey;
    for (;;) {
        if (lastKey.isValid())
            ExecBound(q, after, m_spec.Values + QVariantList{lastKey});
        else
            ExecBound(q, first, m_spec.Values);
        // A run that copies fewer than kCopyRows rows was the last: 40000 rows copy 16384, 16384
        // and 7232, then stop; exactly 32768 rows end with a run that copies none.
        if (m_conn->changes() < kCopyRows)
            break;
        // The row inserted last holds the largest key copied so far, since each run inserts in
        // ascending key order; it is the next run's lower bound.
        OpenBound(q, QStringLiteral("select PagedKey from temp.PagedSorted where rowid=?"),
                  {m_conn->lastInsertRowId()});
        lastKey = q.value(0);
        q.close();
    }

    // SQLite's sorter holds as much as the page cache in memory before it spills to temporary
    // files (and half as much again while its buffer grows): with the 64 MB cache the sort of a
    // million customers peaked at 138 MB. So the sort starts on an 8 MB cache (which also gives
    // back the pages the copy read) and the connection has its own cache again right after.
    m_conn->execSql(QStringLiteral("PRAGMA cache_size = -%1").arg(kSortCacheKiB));
    // Declared after drop, so it is destroyed first: the cache is back to its own size before the
    // table is dropped, on every exit.
    struct Restore {
        db::Connection *c;
        ~Restore()
        {
            try {
                c->execSql(QStringLiteral("PRAGMA cache_size = -%1").arg(db::kPageCacheKiB));
            } catch (const db::DbError &) {
                // A connection that cannot run a pragma any more is not read again.
            }
        }
    } restore{m_conn};
    // The cN columns come first, so addRow reads the row's fields at 0..fields-1, with PagedKey
    // and PagedOrder trailing.
    OpenBound(q, QStringLiteral("select * from temp.PagedSorted order by ") + sortedBy);
    int rows = 0;
    for (; !q.eof(); q.next()) {
        addRow(q, fields);
        if (++rows == pageRows) {
            if (!endPage(rows))
                return;
            rows = 0;
        }
    }
    q.close();
    // A partial last page still reaches endPage; its answer no longer matters. A result that fills
    // its last page exactly gets no further call.
    if (rows > 0)
        endPage(rows);
}

}  // namespace store
