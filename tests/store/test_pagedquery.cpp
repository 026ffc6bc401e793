// The paged reader of the grids: counts, pages, sorting on listed fields only, no statement left
// open between reads; on a real encrypted file.
#include "TestDb.h"
#include "TestDir.h"

#include "store/PagedQuery.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace {

class PagedQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        openKeyed(conn, dir.file("paged.db"));
        conn.execSql("create table CustomerInfo (ID integer PRIMARY KEY, UserId integer, Name text, Sex varchar(1))");
        db::Transaction t(conn);
        db::Query ins(&conn);
        ins.prepare("insert into CustomerInfo (ID, UserId, Name, Sex) values(?, ?, ?, ?)");
        // 1000 rows of account 1; names repeat every 7 rows so that sorting by them needs the key
        // to break ties; every 10th row belongs to account 2.
        for (int i = 1; i <= 1100; ++i) {
            ins.bindInt(1, i);
            ins.bindInt(2, i % 11 == 0 ? 2 : 1);
            ins.bindText(3, QStringLiteral("客户%1").arg(i % 7));
            if (i % 5)
                ins.bindText(4, i % 2 ? "1" : "2");
            else
                ins.bindNull(4);
            ins.exec();
        }
        t.commit();
        spec.Select = "ID, Name, Sex";
        spec.From = "CustomerInfo";
        spec.Where = "UserId=?";
        spec.Values = {1};
        spec.SortFields = {"Name", "Sex", "ID"};
        spec.Key = "ID";
    }

    // The select list's ID goes through a function that counts the rows the statements take in.
    void countRowsTakenIn(int &calls)
    {
        ASSERT_EQ(sqlite3_create_function(
                      conn.handle(), "counted", 1, SQLITE_UTF8, &calls,
                      [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                          ++*static_cast<int *>(sqlite3_user_data(ctx));
                          sqlite3_result_value(ctx, argv[0]);
                      },
                      nullptr, nullptr),
                  SQLITE_OK);
        spec.Select = "counted(ID) as ID, Name, Sex";
    }

    // The IDs of every row, read page by page through readPage.
    static QVector<qint64> idsByPages(store::TPagedQuery &r, int pageRows)
    {
        QVector<qint64> ids;
        for (qint64 first = 0;; first += pageRows) {
            const auto page = r.readPage(first, pageRows);
            for (const auto &row : page)
                ids << row[0].toLongLong();
            if (page.size() < pageRows)
                return ids;
        }
    }
    static QVector<qint64> idsByStream(store::TPagedQuery &r, int pageRows)
    {
        QVector<qint64> ids;
        r.forEachPage(pageRows, [&](const QVector<store::TPagedQuery::Row> &page) {
            for (const auto &row : page)
                ids << row[0].toLongLong();
            return true;
        });
        return ids;
    }

    TestDir dir;
    db::Connection conn;
    store::TPagedSpec spec;
};

TEST_F(PagedQuery, CountsAndPagesInTheSortedOrderWithTiesBrokenByTheKey)
{
    store::TPagedQuery r(conn, spec);
    EXPECT_EQ(r.count(), 1000);
    EXPECT_EQ(r.fieldNames(), QStringList({"ID", "Name", "Sex"}));

    // The expected order, computed here: name, then ID, both in the asked direction.
    QVector<std::pair<QString, qint64>> rows;
    for (int i = 1; i <= 1100; ++i)
        if (i % 11)
            rows.append({QStringLiteral("客户%1").arg(i % 7), i});
    for (bool desc : {false, true}) {
        SCOPED_TRACE(desc ? "descending" : "ascending");
        ASSERT_TRUE(r.setSort("name", desc));
        auto sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        if (desc)
            std::reverse(sorted.begin(), sorted.end());
        QVector<qint64> expected;
        for (const auto &p : sorted)
            expected << p.second;
        EXPECT_EQ(idsByPages(r, 64), expected);
        EXPECT_EQ(idsByStream(r, 64), expected);
        const auto last = r.readPage(999, 64);
        ASSERT_EQ(last.size(), 1);
        EXPECT_EQ(last[0][0].toLongLong(), expected.last());
    }
    EXPECT_TRUE(r.readPage(1000, 64).isEmpty());
}

TEST_F(PagedQuery, StreamsByTheKeyInBothDirectionsEveryRowOnce)
{
    store::TPagedQuery r(conn, spec);
    QVector<qint64> expected;
    for (int i = 1; i <= 1100; ++i)
        if (i % 11)
            expected << i;
    for (int page : {1, 99, 1000, 5000}) {
        ASSERT_TRUE(r.setSort("ID", false));
        EXPECT_EQ(idsByStream(r, page), expected) << page;
        ASSERT_TRUE(r.setSort("ID", true));
        auto reversed = expected;
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(idsByStream(r, page), reversed) << page;
    }
    // A stop after the first page reads no more.
    int pages = 0;
    r.forEachPage(10, [&](const auto &) { return ++pages < 1; });
    EXPECT_EQ(pages, 1);
}

// Every row read in a sorted order is read from the table once, not once for every page: a
// function of the select list counts the rows the statements take in.
TEST_F(PagedQuery, StreamsASortedResultInOnePass)
{
    int calls = 0;
    ASSERT_NO_FATAL_FAILURE(countRowsTakenIn(calls));
    store::TPagedQuery r(conn, spec);
    for (bool desc : {false, true}) {
        ASSERT_TRUE(r.setSort("Name", desc));
        calls = 0;
        const QVector<qint64> ids = idsByStream(r, 64);
        EXPECT_EQ(ids.size(), 1000);
        EXPECT_EQ(calls, 1000);
        EXPECT_EQ(ids.mid(0, 3), idsByPages(r, 64).mid(0, 3));
    }
    // The sort ran on a small cache; the connection has its own again.
    db::Query q(&conn);
    q.setSql("PRAGMA cache_size");
    q.open();
    EXPECT_EQ(-q.asInteger(0), db::kPageCacheKiB);
}

// A spec that counts while reading gets its first page and its total from one statement: the
// rows are taken in once, not again for a COUNT; the page and the total are those of the ordinary way.
TEST_F(PagedQuery, CountingWhileReadingTakesTheRowsInOnce)
{
    int calls = 0;
    ASSERT_NO_FATAL_FAILURE(countRowsTakenIn(calls));
    spec.Order = "Name";
    spec.Descending = true;
    store::TPagedQuery plain(conn, spec);
    qint64 plainTotal = 0;
    QVariant plainKey;
    const auto expected = plain.readFirstPage(64, &plainTotal, &plainKey);
    EXPECT_EQ(plainTotal, 1000);
    spec.CountWhileReading = true;
    store::TPagedQuery r(conn, spec);
    for (int rows : {64, 2000}) {
        SCOPED_TRACE(rows);
        calls = 0;
        qint64 total = 0;
        QVariant lastKey;
        const auto page = r.readFirstPage(rows, &total, &lastKey);
        EXPECT_EQ(calls, 1000);
        EXPECT_EQ(total, 1000);
        ASSERT_EQ(page.size(), qMin(rows, 1000));
        if (rows == 64) {
            EXPECT_EQ(page, expected);
            EXPECT_EQ(lastKey, plainKey);
        }
        EXPECT_EQ(lastKey, page.last()[0]);
    }
}

// Text pages hold the chosen fields of the rows as texts: a whole number as written, a real one by
// the workbooks' rule, NULL empty, a text as stored; in the key's order and in a sorted one.
TEST_F(PagedQuery, TextPagesHoldTheRowsAsTexts)
{
    // Real numbers from an expression (a text column would keep their text).
    spec.Select = "ID, Name, CASE ID WHEN 3 THEN 13800138000.0 WHEN 4 THEN 2.5 ELSE Sex END as Sex";
    auto sexOf = [](int id) -> QString {
        if (id == 3)
            return "13800138000";
        if (id == 4)
            return "2.5";
        return id % 5 ? (id % 2 ? "1" : "2") : "";
    };
    store::TPagedQuery r(conn, spec);
    for (const char *order : {"ID", "Name"}) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(r.setSort(order, false));
        QStringList expected;
        for (const qint64 id : idsByStream(r, 77))
            expected << sexOf(int(id)) + "|" + QString::number(id) + "|" + QStringLiteral("客户%1").arg(id % 7);
        QStringList texts;
        r.forEachTextPage(77, {2, 0, 1}, [&](const store::TTextPage &page) {
            EXPECT_EQ(page.fieldCount(), 3);
            EXPECT_LE(page.rowCount(), 77);
            for (int i = 0; i < page.rowCount(); ++i) {
                QStringList cells;
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(qsizetype(strlen(page.text(i, k))), page.size(i, k));
                    cells << QString::fromUtf8(page.text(i, k), page.size(i, k));
                }
                texts << cells.join('|');
            }
            return true;
        });
        EXPECT_EQ(texts, expected);
    }
}

// Given the total, pages nearer the end are read backwards from it: the rows must be the same,
// ties and NULLs (Sex is NULL on every 5th row) included.
TEST_F(PagedQuery, PagesReadFromTheEndAreThoseReadFromTheStart)
{
    store::TPagedQuery r(conn, spec);
    const qint64 total = r.count();
    for (const char *field : {"Sex", "Name", "ID"})
        for (bool desc : {false, true}) {
            SCOPED_TRACE(std::string(field) + (desc ? " desc" : " asc"));
            ASSERT_TRUE(r.setSort(field, desc));
            for (qint64 first : {0, 300, 499, 501, 700, 936, 999}) {
                QVariant fromStart, fromEnd;
                const auto a = r.readPage(first, 64, -1, &fromStart);
                const auto b = r.readPage(first, 64, total, &fromEnd);
                ASSERT_EQ(a, b) << first;
                EXPECT_EQ(fromStart, fromEnd) << first;
                EXPECT_EQ(fromEnd, a.last()[0]);  // the key (ID) of the page's last row
            }
            // And a page followed by key, where the order allows it.
            if (r.canReadAfterKey()) {
                QVariant last;
                r.readPage(0, 100, total, &last);
                EXPECT_EQ(r.readPageAfter(last, 50), r.readPage(100, 50, total));
            } else {
                EXPECT_THROW(r.readPageAfter(1, 50), db::DbError);
            }
        }
}

TEST_F(PagedQuery, SortRefusesFieldsItDoesNotList)
{
    store::TPagedQuery r(conn, spec);
    ASSERT_TRUE(r.setSort("Sex", true));
    for (const char *field : {"UserId", "Name desc", "Name; drop table CustomerInfo", "", "1"}) {
        EXPECT_FALSE(r.setSort(field, false)) << field;
        EXPECT_EQ(r.sortField(), "Sex");  // the old order stays
        EXPECT_TRUE(r.sortDescending());
    }
    EXPECT_EQ(r.count(), 1000);

    // The paged spec's own names are checked too.
    for (auto bad : {&store::TPagedSpec::Key, &store::TPagedSpec::Order}) {
        store::TPagedSpec s = spec;
        s.*bad = "ID desc";
        EXPECT_THROW(store::TPagedQuery(conn, s), db::DbError);
    }
    store::TPagedSpec s = spec;
    s.SortFields << "Name,Sex";
    EXPECT_THROW(store::TPagedQuery(conn, s), db::DbError);
    // A first order of the module's own that the user may not choose.
    s = spec;
    s.Order = "UserId";
    store::TPagedQuery byUser(conn, s);
    EXPECT_FALSE(byUser.canSortBy("UserId"));
    EXPECT_EQ(byUser.count(), 1000);
}

// A sorted export hands its rows on for as long as the workbook takes to write them: meanwhile
// another connection writes to the file without waiting (a send marking a batch would give up after
// its wait). The rows come in the order the grid's pages show, whichever the sort field names: a
// field of the result, a table's field the result does not show, or a result's name that hides a
// table's field.
TEST_F(PagedQuery, ASortedStreamLetsOthersWriteWhileItsRowsAreHandedOn)
{
    // More rows than one run of the copy takes.
    conn.execSql("insert into CustomerInfo (ID, UserId, Name, Sex) with recursive n(x) as (select 2000 union all "
                 "select x+1 from n where x<41999) select x, 1, '客户'||(x*7919%13), x%3 from n");
    db::Connection writer;
    openKeyed(writer, dir.file("paged.db"));
    writer.setBusyTimeout(0);
    const struct {
        const char *select;
        const char *order;
    } cases[] = {{"ID, Name, Sex", "Name"}, {"ID, Sex", "Name"}, {"ID, Sex as Name, Name as Sex", "Name"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.select);
        spec.Select = c.select;
        store::TPagedQuery r(conn, spec);
        ASSERT_TRUE(r.setSort(c.order, true));
        QVector<store::TPagedQuery::Row> streamed;
        int writes = 0;
        r.forEachPage(5000, [&](const QVector<store::TPagedQuery::Row> &page) {
            streamed += page;
            db::Transaction t(writer);
            writer.execSql(QStringLiteral("update CustomerInfo set Sex=Sex where ID=%1").arg(++writes));
            EXPECT_NO_THROW(t.commit());
            return true;
        });
        EXPECT_EQ(writes, 9);
        QVector<store::TPagedQuery::Row> paged;
        for (qint64 first = 0; first < r.count(); first += 5000)
            paged += r.readPage(first, 5000);
        ASSERT_EQ(paged.size(), 41000);
        EXPECT_EQ(streamed, paged);
    }
}

TEST_F(PagedQuery, NoStatementStaysOpenBetweenReads)
{
    store::TPagedQuery r(conn, spec);
    r.count();
    r.readPage(500, 10);
    r.forEachPage(10, [](const auto &) { return false; });
    // A statement left open would keep the table locked.
    EXPECT_NO_THROW(conn.execSql("drop table CustomerInfo"));
    EXPECT_THROW(r.readPage(0, 10), db::DbError);
}

}  // namespace

namespace {

// Rows of a result as the grid shows them: each row's fields.
QVector<store::TPagedQuery::Row> allRows(store::TPagedQuery &r)
{
    return r.readPage(0, 100000);
}

// The row a find should give, by walking the rows: from the row after from (before it,
// backward), round past the end; from -1 starts at the first (last) row.
store::TFindResult expectedFind(const QVector<store::TPagedQuery::Row> &rows, const QVector<int> &fields,
                                const QString &text, qint64 from, bool backward)
{
    const qint64 n = rows.size();
    const int step = backward ? -1 : 1;
    for (qint64 k = 0; k < n; ++k) {
        qint64 at;
        bool wrapped = false;
        if (from < 0) {
            at = backward ? n - 1 - k : k;
        } else {
            at = from + step * (k + 1);
            wrapped = at < 0 || at >= n;
            at = ((at % n) + n) % n;
        }
        for (int f : fields)
            if (!rows[at][f].isNull() && rows[at][f].toString().contains(text, Qt::CaseInsensitive))
                return {at, wrapped};
    }
    return {};
}

}  // namespace

// The find gives the row a walk over the rows would, in every order (NULLs included), from any
// row, both ways, round past the end; wildcards are literal, and a field's shown text is searched
// where the spec gives one.
TEST_F(PagedQuery, FindGivesTheRowAWalkWouldInEveryOrder)
{
    conn.execSql("insert into CustomerInfo (ID, UserId, Name, Sex) values (2000, 1, 'a%b_c', '1')");
    struct Order {
        QString field;
        bool desc;
    };
    const Order orders[] = {{"ID", false},  {"ID", true},   {"Name", false},
                            {"Name", true}, {"Sex", false}, {"Sex", true}};
    struct Case {
        QString text;
        QStringList fields;
    };
    const Case cases[] = {{"客户3", {"Name"}}, {"2", {"Name", "Sex"}}, {"%b_", {"Name"}},
                          {"_", {"Name"}},     {"A%B", {"Name"}},      {"nowhere", {"Name", "Sex"}}};
    store::TPagedQuery r(conn, spec);
    for (const Order &o : orders) {
        ASSERT_TRUE(r.setSort(o.field, o.desc));
        const auto rows = allRows(r);
        ASSERT_EQ(rows.size(), 1001);
        for (const Case &c : cases) {
            QVector<int> fields;
            for (const QString &f : c.fields)
                fields << int(r.fieldNames().indexOf(f));
            for (qint64 from : {qint64(-1), qint64(0), qint64(5), qint64(500), qint64(999), qint64(1000)})
                for (bool backward : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 '%3' from %4 %5")
                                     .arg(o.field, o.desc ? "desc" : "asc", c.text)
                                     .arg(from)
                                     .arg(backward ? "backward" : "forward")
                                     .toStdString());
                    store::TFindRequest request{c.text, c.fields, from, backward, from == 5 ? -1 : 1001};
                    const store::TFindResult found = r.findRow(request);
                    const store::TFindResult expected = expectedFind(rows, fields, c.text, from, backward);
                    EXPECT_EQ(found.Row, expected.Row);
                    EXPECT_EQ(found.Wrapped, expected.Wrapped);
                }
        }
    }

    // The shown text: "1" is shown as 男.
    spec.ShownAs.insert("Sex", "case Sex when '1' then '男' when '2' then '女' else '' end");
    store::TPagedQuery shown(conn, spec);
    const auto rows = allRows(shown);
    const store::TFindResult man = shown.findRow({"男", {"Sex"}, 0, false, -1});
    ASSERT_GE(man.Row, 1);
    EXPECT_EQ(rows[man.Row][2].toString(), "1");
    EXPECT_EQ(shown.findRow({"1", {"Sex"}, -1, false, -1}).Row, -1);
    // A field the result lacks is an error, not an empty find.
    EXPECT_THROW(shown.findRow({"x", {"Memo"}, -1, false, -1}), db::DbError);
}

// The runs of a group field over the whole result, in its order, counted by the first read
// (the counting one or the ordinary one).
TEST_F(PagedQuery, TheFirstReadCountsTheRunsOfTheGroupField)
{
    spec.GroupField = "Name";
    for (bool counting : {false, true})
        for (bool desc : {false, true}) {
            SCOPED_TRACE(counting ? "counting while reading" : "counted");
            spec.CountWhileReading = counting;
            spec.Order = "Name";
            spec.Descending = desc;
            store::TPagedQuery r(conn, spec);
            qint64 total = 0;
            QVector<store::TGroupRun> runs;
            r.readFirstPage(10, &total, nullptr, &runs);
            ASSERT_EQ(runs.size(), 7);
            QHash<QString, qint64> counts;
            for (const auto &row : allRows(r))
                ++counts[row[1].toString()];
            for (int g = 0; g < 7; ++g) {
                const QString name = QStringLiteral("客户%1").arg(desc ? 6 - g : g);
                EXPECT_EQ(runs[g].Value.toString(), name);
                EXPECT_EQ(runs[g].Count, counts.value(name));
            }
            EXPECT_EQ(total, 1000);
        }
}
