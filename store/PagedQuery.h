// Reads a possibly huge result a page at a time, without widgets: the total from one COUNT
// statement, any page from a statement of its own that is finalized before the page is handed
// back, so no cursor stays open between two reads (an open one would hold the tables locked
// while the user works). Sorting re-runs the statement with ORDER BY on a field its SortFields names.
#pragma once

#include "platform/Database.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

namespace store {

// What a query module hands a window for one grid. Every part is the query module's own text;
// nothing here comes from what a user typed, and values go in as bound "?" parameters.
struct TPagedSpec {
    QString Select = QStringLiteral("*");  // the select list
    QString From;                          // tables and joins, without "from"
    // For the COUNT only, when From's joins add no rows and drop none (a LEFT JOIN on a unique
    // key): the same Where counted on fewer tables, often from an index alone. Empty: From.
    QString CountFrom;
    QString Where;                          // condition without "where"; empty: every row
    QVariantList Values;                    // bound to the "?" of Where, in order
    QStringList SortFields;                 // the fields a user may sort by (plain names)
    QString Key = QStringLiteral("rowid");  // unique, never NULL: breaks ties, pages by keyset
    QString Order;                          // field of the first order; empty: by Key
    bool Descending = false;
    // For few rows that every order sorts whole anyway (one number's details, looked up record by
    // record): the first page's statement counts the rows past the page as it steps over them,
    // so the lookups run once, not a second time for a COUNT.
    bool CountWhileReading = false;
    // For the find: the text a grid shows for a result field where it is not the stored value
    // ("1" shown as "男"), as an expression over the result's fields.
    QHash<QString, QString> ShownAs;
    // A result field whose runs of equal values (in the order) the first read counts: the groups
    // of a grid that groups its rows by it. Empty: no runs.
    QString GroupField;
};

// One run of equal values of the group field, in the result's order.
struct TGroupRun {
    QVariant Value;
    qint64 Count = 0;
};

// What a find looks for: rows whose shown text of one of Fields contains Text (letters A-Z in
// either case), from the row after From in the order (before it, Backward), round past the end.
struct TFindRequest {
    QString Text;
    QStringList Fields;  // result field names
    qint64 From = -1;    // -1: from the first row (the last, Backward)
    bool Backward = false;
    qint64 Total = -1;  // the result's rows when known; -1: counted
};

struct TFindResult {
    qint64 Row = -1;  // -1: no row matches
    bool Wrapped = false;
};

// Rows of a page as texts in UTF-8, for an export that writes each cell as the statement gave it:
// a text as stored, a whole number as SQLite writes it, a real number by the workbooks' rule
// (wb::numberText), NULL as the empty text.
class TTextPage {
public:
    int rowCount() const { return m_fields > 0 ? int(m_ends.size() / size_t(m_fields)) : 0; }
    int fieldCount() const { return m_fields; }
    // The text of a row's field (NUL-terminated) and its length in bytes.
    const char *text(int row, int field) const { return m_bytes.constData() + start(at(row, field)); }
    int size(int row, int field) const
    {
        const size_t i = at(row, field);
        return int(m_ends[i] - start(i) - 1);
    }

private:
    friend class TPagedQuery;
    size_t at(int row, int field) const { return size_t(row) * size_t(m_fields) + size_t(field); }
    qsizetype start(size_t i) const { return i > 0 ? m_ends[i - 1] : 0; }
    void clear()
    {
        m_bytes.resize(0);
        m_ends.clear();
    }
    void append(const db::Query &q, const QVector<int> &fields);

    QByteArray m_bytes;
    std::vector<qsizetype> m_ends;  // per cell, the offset just past its NUL
    int m_fields = 0;
};

class TPagedQuery {
public:
    using Row = QVector<QVariant>;

    // Checks the paged spec's names (plain identifiers, optionally "table.field"); a bad one raises db::DbError.
    TPagedQuery(db::Connection &connection, TPagedSpec spec);

    const TPagedSpec &spec() const { return m_spec; }
    db::Connection &connection() const { return *m_conn; }

    // Rows of the whole result, by one COUNT statement.
    qint64 count();
    // The result's field names (known after the first page read, or from fieldNames()).
    QStringList fieldNames();

    bool canSortBy(const QString &field) const;
    bool sortable() const { return !m_spec.SortFields.isEmpty(); }
    // Sorts by a listed field, ties broken by the key. An unlisted field is refused (false) and
    // the order stays as it was.
    bool setSort(const QString &field, bool descending);
    QString sortField() const { return m_spec.Order; }
    bool sortDescending() const { return m_spec.Descending; }

    // The first rows of the sorted result and, in total, the whole result's count: by count() and
    // readPage(), or by one statement where the spec counts while reading.
    // With the spec's GroupField, groups receives the runs of its values over the whole result.
    QVector<Row> readFirstPage(int rows, qint64 *total, QVariant *lastKey = nullptr,
                               QVector<TGroupRun> *groups = nullptr);
    // Rows first .. first+rows-1 of the sorted result (fewer at its end). Given the total (from
    // count()), a page nearer the end is read from the end in the reversed order, so the last page
    // of a million rows costs what the first does. lastKey, when given, receives the key of the
    // page's last row (invalid for an empty page).
    QVector<Row> readPage(qint64 first, int rows, qint64 total = -1, QVariant *lastKey = nullptr);
    // Whether pages can follow one another by the key (the order is the key's own).
    bool canReadAfterKey() const { return keysetOrder(); }
    // The rows after the row whose key is afterKey, in the order; only where canReadAfterKey().
    QVector<Row> readPageAfter(const QVariant &afterKey, int rows, QVariant *lastKey = nullptr);
    // Every row in order, page by page; onPage returns false to stop. In the key's order each
    // page is read by a finalized statement of its own after the last key, so the last page costs
    // what the first does. In another order the rows are copied by key, in short reads, to a
    // temporary table of the connection and sorted there once: for an export on a connection of
    // its own, which holds the file's read lock only while a run of rows is copied.
    void forEachPage(int pageRows, const std::function<bool(const QVector<Row> &)> &onPage);
    // The same with the rows as texts of the given fields (indexes into fieldNames()), copied from
    // each statement as it gives them: for an export that writes them without a detour.
    void forEachTextPage(int pageRows, const QVector<int> &fields,
                         const std::function<bool(const TTextPage &)> &onPage);
    // The row of the next match in the order, by a few statements on the connection: the
    // matching rows are found and counted by the database, none is handed over. A field not in
    // the result raises db::DbError.
    TFindResult findRow(const TFindRequest &request);

private:
    QString orderBy(bool reversed) const;
    // lastColumns replace the key as the last columns.
    QString selectText(const QString &extraWhere, const QString &lastColumns = QString()) const;
    // Opens the statement and learns the field names; returns the number of fields before the key.
    int openRows(db::Query &q, const QString &sql, const QVariantList &values);
    static Row currentRow(const db::Query &q, int fields);
    QVector<Row> run(const QString &extraWhere, const QVariantList &extraValues, int rows, qint64 offset,
                     QVariant *lastKey, bool reversed = false);
    bool keysetOrder() const;
    // Feeds every row in order to addRow (a statement and the number of fields before the key);
    // after each pageRows rows, and after the last, endPage(rows of the page) returns false to stop.
    using RowFeed = std::function<void(const db::Query &, int fields)>;
    using PageEnd = std::function<bool(int rows)>;
    void walkRows(int pageRows, const RowFeed &addRow, const PageEnd &endPage);
    void sortedRows(int pageRows, const RowFeed &addRow, const PageEnd &endPage);
    QString afterKeyCondition() const;
    // The result's field that the order names (-1: a table's field, or the key's order).
    int resultField(const QString &name);
    int orderResultField();
    // The statement's rows as a subquery whose columns are the result's fields, PagedKey and,
    // where the order is no result field, PagedOrder; orderColumn receives what orders them.
    QString rowsAsSubquery(QString *orderColumn);
    QString orderOf(const QString &orderColumn, bool descending) const;
    QVector<TGroupRun> groupRuns();

    db::Connection *m_conn;
    TPagedSpec m_spec;
    QStringList m_fieldNames;
    bool m_namesKnown = false;
};

// A plain field name, or "table.field": the only names that go into statement text.
bool IsPlainFieldName(const QString &name);

}  // namespace store
