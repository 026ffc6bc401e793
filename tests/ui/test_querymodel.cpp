// The grids' model over a query: pages, columns, shown texts and errors, on a real encrypted file.
#include "platform/Database.h"
#include "TestDb.h"
#include "ui/kit/QueryTableModel.h"
#include "TestDir.h"
#include "UiFakes.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kRows = 10000;

class QueryModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        openKeyed(conn, dir.file("grid.db"));
        conn.execSql("create table CustomerInfo (ID integer PRIMARY KEY, Name text, Sex varchar(1), Memo text)");
        db::Transaction t(conn);
        db::Query ins(&conn);
        ins.prepare("insert into CustomerInfo (ID, Name, Sex, Memo) values(?, ?, ?, ?)");
        for (int i = 1; i <= kRows; ++i) {
            ins.bindInt(1, i);
            ins.bindText(2, QStringLiteral("客户%1").arg(i));
            ins.bindText(3, i % 2 ? QStringLiteral("1") : QStringLiteral("2"));
            if (i % 10)
                ins.bindText(4, QStringLiteral("备注%1").arg(i));
            else
                ins.bindNull(4);
            ins.exec();
        }
        t.commit();
    }

    TestDir dir;
    db::Connection conn;
};

TEST_F(QueryModel, LoadsLargeResultsPageByPageWithTheRightValues)
{
    TQueryTableModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.open(conn, "select * from CustomerInfo order by ID");

    const int page = model.pageSize();
    EXPECT_EQ(model.rowCount(), page);
    EXPECT_TRUE(model.canFetchMore());
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));

    // A view asks for the next page when it scrolls to the end.
    QTableView view;
    bindGrid(&view, &model);
    view.resize(400, 300);
    view.show();
    view.scrollToBottom();
    EXPECT_EQ(model.rowCount(), 2 * page);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), page);
    EXPECT_EQ(inserted[0][2].toInt(), 2 * page - 1);

    model.fetchAll();
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_FALSE(model.canFetchMore());
    for (const auto &args : std::as_const(inserted))
        EXPECT_LE(args[2].toInt() - args[1].toInt() + 1, page);

    for (int row : {0, page - 1, page, 4999, kRows - 1}) {
        const int id = row + 1;
        EXPECT_EQ(model.value(row, "id").toInt(), id);
        EXPECT_EQ(model.data(model.index(row, 1)).toString(), QStringLiteral("客户%1").arg(id));
        EXPECT_EQ(model.text(row, "Memo"), id % 10 ? QStringLiteral("备注%1").arg(id) : QString());
    }
    EXPECT_FALSE(model.value(9, "Memo").isValid());  // NULL
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));

    // The finished statement was released: nothing holds the table any more.
    EXPECT_NO_THROW(conn.execSql("drop table CustomerInfo"));
}

TEST_F(QueryModel, GridColumnsTitlesVisibilityAndShownTexts)
{
    TQueryTableModel model;
    model.setColumns({{"ID", "", 60, false},
                      {"Name", "姓名", 80, true},
                      {"Sex", "性别", 60, true},
                      {"CustomField1", "自定义", 120, true}});
    model.setDisplayText("sex", [](const QVariant &v) {
        return v.toString() == "1" ? QStringLiteral("男") : v.toString() == "2" ? QStringLiteral("女") : QString();
    });
    model.open(conn, "select ID, Name, Sex from CustomerInfo where ID<=3 order by ID");

    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(model.columnField(1), QStringLiteral("Sex"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("男"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("女"));
    EXPECT_EQ(model.value(1, "Sex").toString(), QStringLiteral("2"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QString());  // not in the result
    EXPECT_EQ(model.value(2, "ID").toInt(), 3);                        // hidden but readable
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

TEST_F(QueryModel, ErrorsLeaveTheModelEmptyOrKeepTheRowsReadSoFar)
{
    FakeMessageSink sink;
    TQueryTableModel model;
    model.open(conn, "select * from CustomerInfo");
    EXPECT_THROW(model.open(conn, "select * from NoSuchTable"), db::DbError);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.canFetchMore());

    // Row 300 cannot be computed: the second page stops there.
    QTableView view;
    bindGrid(&view, &model);
    QSignalSpy failed(&model, &TQueryTableModel::fetchFailed);
    model.open(conn, "select ID, case when ID=300 then abs(-9223372036854775807-1) else ID end as V "
                     "from CustomerInfo order by ID");
    ASSERT_EQ(model.rowCount(), model.pageSize());
    model.fetchAll();
    EXPECT_EQ(model.rowCount(), 299);
    EXPECT_FALSE(model.canFetchMore());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_FALSE(model.lastError().isEmpty());
    EXPECT_EQ(model.value(298, "V").toInt(), 299);

    // The grid reports it once control is back in the event loop.
    QTRY_COMPARE(sink.shown.size(), 1);
    EXPECT_EQ(sink.shown[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(sink.shown[0].text, model.lastError());

    // Running the statement again starts over.
    model.refresh();
    EXPECT_EQ(model.rowCount(), model.pageSize());
    EXPECT_TRUE(model.lastError().isEmpty());

    // The connection closes under the grid (a restore): the rows stay, nothing more is read.
    conn.close();
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), model.pageSize());
    EXPECT_FALSE(model.canFetchMore());
}

}  // namespace
