// The grids' model over a paged reader: counts, pages on demand, a bounded cache, sorting from
// the header, columns and shown texts, errors and the export of what a grid shows; on a real
// encrypted file.
#include "TestDb.h"
#include "TestDir.h"
#include "UiFakes.h"

#include "platform/Database.h"
#include "store/uDataExport.h"
#include "ui/kit/ExportReport.h"
#include "ui/kit/QueryTableModel.h"

#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace {

// Counts the statements a connection runs and the steps of its engine: a page that skips a
// million rows by OFFSET costs a million steps, one read from the near end a few hundred.
class StatementCounter {
public:
    explicit StatementCounter(db::Connection &c) : m_db(c.handle())
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &StatementCounter::onTrace, this);
    }
    ~StatementCounter() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    void reset() { count = 0, steps = 0; }
    int count = 0;
    qint64 steps = 0;

private:
    static int onTrace(unsigned type, void *self, void *stmt, void *)
    {
        auto *me = static_cast<StatementCounter *>(self);
        if (type == SQLITE_TRACE_STMT)
            ++me->count;
        else
            me->steps += sqlite3_stmt_status(static_cast<sqlite3_stmt *>(stmt), SQLITE_STMTSTATUS_VM_STEP, 0);
        return 0;
    }
    sqlite3 *m_db;
};

class QueryModel : public ::testing::Test {
protected:
    // rows customers: ID i, Name "客户<i>", Sex 1 or 2 alternately, Memo NULL on every 10th.
    void fill(int rows)
    {
        openKeyed(conn, dir.file("grid.db"));
        conn.execSql("create table CustomerInfo (ID integer PRIMARY KEY, Name text, Sex varchar(1), Memo text)");
        conn.execSql(QStringLiteral("insert into CustomerInfo (ID, Name, Sex, Memo) "
                                    "with recursive n(i) as (select 1 union all select i+1 from n limit %1) "
                                    "select i, '客户' || i, case when i % 2 then '1' else '2' end, "
                                    "case when i % 10 then '备注' || i end from n")
                         .arg(rows));
    }
    static store::TPagedSpec spec(const QString &select = "*")
    {
        store::TPagedSpec s;
        s.Select = select;
        s.From = "CustomerInfo";
        s.SortFields = {"ID", "Name", "Sex"};
        s.Key = "ID";
        return s;
    }

    TestDir dir;
    db::Connection conn;
};

TEST_F(QueryModel, JumpingToTheLastRowOfAMillionReadsOnePageAndTheCacheStaysSmall)
{
    constexpr int kRows = 1000000;
    fill(kRows);
    TQueryTableModel model;
    StatementCounter statements(conn);
    model.open(conn, spec());
    EXPECT_EQ(statements.count, 2);  // the count and the first page
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));

    QTableView view;
    bindGrid(&view, &model);
    view.resize(400, 300);
    view.show();
    statements.reset();
    view.scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(model.data(model.index(kRows - 1, 1)).toString(), QStringLiteral("客户%1").arg(kRows));
    EXPECT_EQ(model.value(kRows - 1, "id").toInt(), kRows);
    EXPECT_EQ(statements.count, 1);
    EXPECT_LT(statements.steps, 100000);

    // The same in another order: the last rows by name, descending.
    ASSERT_TRUE(model.sortByField("Name", Qt::DescendingOrder));
    statements.reset();
    EXPECT_EQ(model.value(kRows - 1, "Name").toString(), QStringLiteral("客户1"));
    EXPECT_EQ(model.value(kRows - 2, "Name").toString(), QStringLiteral("客户10"));
    EXPECT_EQ(statements.count, 1);
    ASSERT_TRUE(model.sortByField("ID", Qt::AscendingOrder));

    // Scrolling on from a page read continues after its last key instead of skipping rows.
    const int page = model.pageSize();
    model.value(400000, "ID");
    statements.reset();
    const int next = (400000 / page + 1) * page;
    EXPECT_EQ(model.value(next, "ID").toInt(), next + 1);
    EXPECT_EQ(statements.count, 1);
    EXPECT_LT(statements.steps, 100000);

    // Values on both sides of a page border, and NULLs.
    for (int row : {0, page - 1, page, 4999}) {
        const int id = row + 1;
        EXPECT_EQ(model.value(row, "ID").toInt(), id);
        EXPECT_EQ(model.text(row, "Memo"), id % 10 ? QStringLiteral("备注%1").arg(id) : QString());
    }
    EXPECT_FALSE(model.value(9, "Memo").isValid());
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));

    // Only the most recent pages stay: going back to the first page after many others reads it
    // again, while a page just read costs nothing.
    for (int p = 1; p <= TQueryTableModel::kCachedPages + 1; ++p)
        model.value(p * 10 * page, "ID");
    statements.reset();
    model.value(TQueryTableModel::kCachedPages * 10 * page, "ID");
    EXPECT_EQ(statements.count, 0);
    model.value(0, "ID");
    EXPECT_EQ(statements.count, 1);

    // Nothing holds the table between reads.
    EXPECT_NO_THROW(conn.execSql("drop table CustomerInfo"));
}

TEST_F(QueryModel, HeaderClicksSortByListedFieldsAndRefuseOthers)
{
    fill(1000);
    TQueryTableModel model;
    store::TPagedSpec s = spec();
    s.Where = "Sex=?";
    s.Values = {"2"};
    s.SortFields = {"Name", "ID"};  // Sex and Memo are not sortable here
    model.open(conn, s);
    EXPECT_EQ(model.rowCount(), 500);
    EXPECT_EQ(model.sortColumn(), -1);

    QTableView view;
    bindGrid(&view, &model);
    view.resize(600, 300);
    view.show();
    QHeaderView *header = view.horizontalHeader();
    auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    EXPECT_EQ(model.value(0, "ID").toInt(), 2);  // opening sorts nothing
    click(1);                                    // Name
    EXPECT_EQ(model.sortColumn(), 1);
    const Qt::SortOrder first = model.sortOrder();
    click(1);
    ASSERT_NE(model.sortOrder(), first);
    model.sort(1, Qt::DescendingOrder);
    // Text order: "客户998" > "客户996" > ... ; within the filter only.
    EXPECT_EQ(model.text(0, "Name"), QStringLiteral("客户998"));
    EXPECT_EQ(model.rowCount(), 500);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Sex is not listed: the click changes neither the rows nor the indicator.
    click(2);
    EXPECT_EQ(model.sortColumn(), 1);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(model.text(0, "Name"), QStringLiteral("客户998"));
    EXPECT_FALSE(model.sortByField("Memo", Qt::AscendingOrder));
    EXPECT_FALSE(model.sortByField("Name desc, ID", Qt::AscendingOrder));

    // A refresh keeps the order and counts again.
    conn.execSql("delete from CustomerInfo where ID > 500");
    model.refresh();
    EXPECT_EQ(model.rowCount(), 250);
    EXPECT_EQ(model.text(0, "Name"), QStringLiteral("客户98"));
}

TEST_F(QueryModel, GridColumnsTitlesVisibilityAndShownTexts)
{
    fill(3);
    TQueryTableModel model;
    model.setColumns({{"ID", "", 60, false},
                      {"Name", "姓名", 80, true},
                      {"Sex", "性别", 60, true},
                      {"CustomField1", "自定义", 120, true}});
    model.setDisplayText("sex", [](const QVariant &v) {
        return v.toString() == "1" ? QStringLiteral("男") : v.toString() == "2" ? QStringLiteral("女") : QString();
    });
    model.open(conn, spec("ID, Name, Sex"));

    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(model.columnField(1), QStringLiteral("Sex"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("男"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("女"));
    EXPECT_EQ(model.value(1, "Sex").toString(), QStringLiteral("2"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QString());  // not in the result
    EXPECT_EQ(model.value(2, "ID").toInt(), 3);                      // hidden but readable
    EXPECT_EQ(model.columnOf("ID"), -1);

    QTableView view;
    bindGrid(&view, &model);
    EXPECT_EQ(view.columnWidth(0), 80);
    EXPECT_EQ(view.columnWidth(2), 120);

    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    model.setColumnTitle("name", "客户名称");
    EXPECT_EQ(headers.count(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("客户名称"));

    model.setColumnVisible("Name", false);
    model.setColumnVisible("ID", true);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.columnField(0), QStringLiteral("ID"));
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("3"));
    EXPECT_EQ(view.columnWidth(0), 60);  // widths follow the columns after the reset
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(QueryModel, ErrorsLeaveTheModelEmptyOrReportAFailedPageOnce)
{
    fill(1000);
    FakeMessageSink sink;
    TQueryTableModel model;
    model.open(conn, spec());
    store::TPagedSpec missing = spec();
    missing.From = "NoSuchTable";
    EXPECT_THROW(model.open(conn, missing), db::DbError);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.isActive());

    // Row 300 cannot be computed: its page fails, the others read.
    QTableView view;
    bindGrid(&view, &model);
    QSignalSpy failed(&model, &TQueryTableModel::fetchFailed);
    model.open(conn, spec("ID, case when ID=300 then abs(-9223372036854775807-1) else ID end as V"));
    ASSERT_EQ(model.rowCount(), 1000);
    EXPECT_EQ(model.value(255, "V").toInt(), 256);
    EXPECT_FALSE(model.value(298, "V").isValid());
    EXPECT_FALSE(model.value(299, "V").isValid());  // asked again: not read again, not reported again
    EXPECT_EQ(model.value(999, "V").toInt(), 1000);
    ASSERT_EQ(failed.count(), 1);
    const QString reason = failed.at(0).at(0).toString();
    EXPECT_FALSE(reason.isEmpty());

    // The grid reports it once control is back in the event loop.
    QTRY_COMPARE(sink.shown.size(), 1);
    EXPECT_EQ(sink.shown[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(sink.shown[0].text, reason);

    // Reading again starts over.
    model.refresh();
    EXPECT_EQ(model.value(0, "V").toInt(), 1);

    // The connection closes under the grid (a restore): an unread page fails, no crash.
    conn.close();
    EXPECT_FALSE(model.value(700, "V").isValid());
    EXPECT_EQ(failed.count(), 2);
}

TEST_F(QueryModel, ExportsWhatTheGridShowsInItsOrder)
{
    fill(2000);
    TQueryTableModel model;
    model.setColumns({{"ID", "", 60, false}, {"Name", "姓名", 80, true}, {"Sex", "性别", 60, true}});
    model.setDisplayText("Sex", [](const QVariant &v) { return v.toString() == "1" ? "男" : "女"; });
    model.open(conn, spec());
    ASSERT_TRUE(model.sortByField("ID", Qt::DescendingOrder));

    FakeMessageSink sink;
    db::Query query(&conn);
    const QString file = dir.file("grid.txt");
    ASSERT_TRUE(ui::exportGridReported(model, query, 1, file, false, true));
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_EQ(sink.shown[0].text, QStringLiteral("导出文件完成！"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2002);
    EXPECT_EQ(lines[0], QStringLiteral("姓名\t性别"));
    for (int row : {0, 1, 1023, 1024, 1999})
        EXPECT_EQ(lines[row + 1], model.text(row, "Name") + "\t" + model.value(row, "Sex").toString()) << row;
    EXPECT_EQ(lines[1], QStringLiteral("客户2000\t2"));  // stored values, not their shown forms
    EXPECT_EQ(lines[2000], QStringLiteral("客户1\t1"));

    // A failure names its reason; the busy cursor shows while the export runs and goes after.
    EXPECT_FALSE(ui::exportGridReported(model, query, 1, dir.file("no/such/folder/grid.txt"), false, true));
    ASSERT_EQ(sink.shown.size(), 2);
    EXPECT_TRUE(sink.shown[1].text.startsWith(QStringLiteral("保存文件失败！>>"))) << sink.shown[1].text.toStdString();
    EXPECT_GT(sink.shown[1].text.size(), QStringLiteral("保存文件失败！>>").size());
    EXPECT_EQ(sink.shown[1].caption, QStringLiteral("错误"));
    Qt::CursorShape during = Qt::ArrowCursor;
    ui::reportExport([&](QString *) {
        during = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        return true;
    });
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
