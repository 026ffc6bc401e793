// Exports of customers and of grids: real encrypted database, real files read back.
#include "FileSizeLimit.h"
#include "Openpyxl.h"
#include "TestDb.h"
#include "TestDir.h"

#include "platform/Workbook.h"
#include "store/uDataExport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Each row is FieldName, Title, standard column letter and IsDate flag, as the inline note says.
// The letter goes into both StdExcelColumn and StdTextColumn. Sex has an empty letter, so it stays
// out of the standard layout: exported titles run from A to I, nine columns, with no Sex column.
const char *const kFields[][4] = {
    // FieldName, Title, standard letter, IsDate
    {"MobileNumber", "手机号码", "A", "0"},
    {"Name", "姓名", "B", "0"},
    {"Appellation", "称呼", "C", "0"},
    {"Company", "工作单位", "D", "0"},
    {"Telephone", "固定电话", "E", "0"},
    {"QQ", "QQ", "F", "0"},
    {"Birthday", "生日", "G", "1"},
    {"Address", "地址", "H", "0"},
    {"Memo", "备注", "I", "0"},
    {"Sex", "性别", "", "0"},
};

// Each test starts from a fresh directory holding t.db with the two tables. Field definitions are
// written for both accounts, so any export that leaks across accounts would still find a layout.
class DataExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opens t.db with the key. Every later statement, and the query handed to the exports,
        // runs on this one connection.
        openKeyed(conn, dir.file("t.db"));
        conn.execSql(
            "create table CustomerInfo (ID integer PRIMARY KEY, TypeId integer, Name NVARCHAR(20), "
            "Appellation NVARCHAR(40), MobileNumber VARCHAR(24), Sex VARCHAR(1), Birthday DateTime, "
            "Telephone VARCHAR(24), QQ VARCHAR(40), Company ntext, Address ntext, Memo ntext, UserId integer)");
        conn.execSql("create table FieldDefines (ID integer PRIMARY KEY, UserId integer, TableName VARCHAR(40), "
                     "FieldName VARCHAR(40), Title VARCHAR(80), IsDate VARCHAR(1), StdExcelColumn NVARCHAR(40), "
                     "StdTextColumn NVARCHAR(40))");
        // The first arg fills %1 with the account. The four-argument arg then fills %2 to %5 in
        // order: FieldName, Title, IsDate and the letter. %5 appears twice, so both standard
        // columns receive the same letter.
        for (int user : {1, 2})
            for (const auto &f : kFields)
                conn.execSql(
                    QStringLiteral("insert into FieldDefines (UserId,TableName,FieldName,Title,IsDate,"
                                   "StdExcelColumn,StdTextColumn) values(%1,'CustomerInfo','%2','%3','%4','%5','%5')")
                        .arg(user)
                        .arg(f[0], f[1], f[3], f[2]));
    }

    // Sex is always '1'. An empty memo or birthday is bound as text like any other value, and the
    // account defaults to 1.
    void addCustomer(int type, const QString &mobile, const QString &name, const QString &memo = QString(),
                     const QString &birthday = QString(), int user = 1)
    {
        db::Query q(&conn);
        q.prepare(
            "insert into CustomerInfo (UserId,TypeId,MobileNumber,Name,Memo,Birthday,Sex) values(?,?,?,?,?,?,'1')");
        q.bindInt(1, user);
        q.bindInt(2, type);
        q.bindText(3, mobile);
        q.bindText(4, name);
        q.bindText(5, memo);
        q.bindText(6, birthday);
        q.exec();
    }

    // Root 1 with children 2 and 3 (3 with child 4), then 5, whose title repeats 1's, then 6
    // with a title of 33 characters.
    QVector<TCustomerTypeNode> tree() const
    {
        // Nodes are built from the leaves up, because each parent takes copies of its children
        // when it is made. A child changed after its parent was built would not show in the tree.
        TCustomerTypeNode d{"孙类", 4, {}};
        TCustomerTypeNode c{"子类二", 3, {d}};
        TCustomerTypeNode b{"子类一", 2, {}};
        TCustomerTypeNode a{"根类", 1, {b, c}};
        TCustomerTypeNode e{"根类", 5, {}};
        TCustomerTypeNode f{QString(33, u'长'), 6, {}};
        return {a, e, f};
    }

    // Returns an empty array when the file cannot be opened, so a missing file compares like an
    // empty one.
    QByteArray fileBytes(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Hidden entries are listed too, so a temporary file left behind by an export, hidden or not,
    // makes the directory comparisons fail.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    TestDir dir;
    db::Connection conn;
    db::Query query{&conn};
};

// Customers go to types 1, 2 and 4, plus one for account 2. Sheets follow the tree depth first,
// and a type with no customers still gets a sheet with titles only.
TEST_F(DataExport, AllTypesToAWorkbookOneSheetPerTypeInTreeOrder)
{
    addCustomer(1, "13800138000", "张三", "=1+1", "1985-03-04");
    addCustomer(2, "13912345678", "李四");
    addCustomer(4, "15011112222", "王五");
    addCustomer(4, "15011113333", "赵六");
    // The record of account 2 must not be exported. The root sheet ending at row 1 proves it holds
    // only the first customer.
    addCustomer(1, "18600000000", "别人的", "", "", 2);  // another account
    const QString file = dir.file("all.xlsx");
    QString error;
    // A null selection exports every type. The false after true picks the workbook; the text tests
    // pass true in that place.
    ASSERT_TRUE(TDataExport::ExportToFile(query, 1, tree(), nullptr, {}, file, true, false, &error))
        << error.toStdString();

    wb::Workbook book;
    ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
    QStringList names;
    // The sheet for type 5 is fifth, so its repeated title falls back to the Sheet5 name. The
    // 33-character title is cut to 31, the worksheet name limit.
    for (int i = 0; i < book.sheetCount(); ++i)
        names << book.sheet(i).name();
    // The repeated title gets the default name; the long one is cut to 31 characters.
    EXPECT_EQ(names, (QStringList{"根类", "子类一", "子类二", "孙类", "Sheet5", QString(31, u'长')}));
    const wb::Worksheet &root = book.sheet(0);
    EXPECT_EQ(root.lastRow(), 1);
    // cellText and cellKind take the column first, then the row. The last column index is 8
    // because the nine lettered fields fill A to I.
    EXPECT_EQ(root.lastCol(), 8);
    EXPECT_EQ(root.cellText(0, 0), "手机号码");
    EXPECT_EQ(root.cellText(8, 0), "备注");
    // Numbers, dates and texts all go in as the text cells they are exported as.
    EXPECT_EQ(root.cellText(0, 1), "13800138000");
    EXPECT_EQ(root.cellText(1, 1), "张三");
    EXPECT_EQ(root.cellText(6, 1), "1985-03-04");
    // The memo starting with "=" must stay text and not become a formula. The cellKind checks
    // below confirm it for the number, name, date and memo.
    EXPECT_EQ(root.cellText(8, 1), "=1+1");
    for (int col : {0, 1, 6, 8})
        EXPECT_EQ(root.cellKind(col, 1), wb::CellKind::Text) << col;
    // Written row by row in flat memory: each text inline in its row, no table of shared strings.
    EXPECT_FALSE(fileBytes(file).contains("xl/sharedStrings.xml"));
    // Sheet 2 is type 3, which has no customers. Sheet 3 is type 4, whose two customers fill rows
    // 1 and 2 in insertion order.
    EXPECT_EQ(book.sheet(2).lastRow(), 0);  // a type without customers: the titles only
    EXPECT_EQ(book.sheet(3).lastRow(), 2);
    EXPECT_EQ(book.sheet(3).cellText(1, 2), "赵六");
    // Only the export and the database remain, so the write left no side file.
    EXPECT_EQ(filesInDir(), (QStringList{"all.xlsx", "t.db"}));

    // openpyxl reads the same file as a second reader. worksheets[0][2] is its 1-based row 2, the
    // first record, and its empty cells print as None.
    const auto out = runOpenpyxl(QStringLiteral("wb = openpyxl.load_workbook(sys.argv[1])\n"
                                                "print('|'.join(wb.sheetnames))\n"
                                                "print('|'.join(str(c.value) for c in wb.worksheets[0][2]))\n"),
                                 file);
    // The skip comes after every wb check, so those have already run when openpyxl is missing.
    if (!out)
        GTEST_SKIP() << "openpyxl not installed";
    EXPECT_EQ(*out,
              QStringLiteral(
                  "根类|子类一|子类二|孙类|Sheet5|%1\n13800138000|张三|None|None|None|None|1985-03-04|None|=1+1\n")
                  .arg(QString(31, u'长')));
}

// The selection is the root's second child, type 3. Its own child, type 4, holds the third
// customer, who must not appear.
TEST_F(DataExport, OneTypeToTextWithoutItsSubTypes)
{
    addCustomer(3, "13800138000", "张三", "备注\t有\r\n换行");
    addCustomer(3, "13912345678", "", "");
    addCustomer(4, "15011112222", "王五");
    const QString file = dir.file("one.txt");
    const TCustomerTypeNode sel = tree()[0].Children[1];
    QString error;
    ASSERT_TRUE(TDataExport::ExportToFile(query, 1, tree(), &sel, {}, file, true, true, &error)) << error.toStdString();
    // The output is a UTF-8 byte order mark, one title line and one line per customer, each ending
    // in CR LF. Inside the memo, the tab becomes one space and CR LF becomes two, so no field can
    // split a line. The second customer's empty name and memo leave empty fields between tabs.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "手机号码\t姓名\t称呼\t工作单位\t固定电话\tQQ\t生日\t地址\t备注\r\n"
                                "13800138000\t张三\t\t\t\t\t\t\t备注 有  换行\r\n"
                                "13912345678\t\t\t\t\t\t\t\t\r\n";
    EXPECT_EQ(fileBytes(file), expected);
}

// Customers are added type 4 first, yet appear in tree order: types 1, 2, then 4. The order
// follows the types, not the rows.
TEST_F(DataExport, AllTypesToTextOneBlockPerTypeUnderOneTitleLine)
{
    addCustomer(4, "15011112222", "王五");
    addCustomer(1, "13800138000", "张三");
    addCustomer(2, "13912345678", "李四");
    const QString file = dir.file("all.txt");
    ASSERT_TRUE(TDataExport::ExportToFile(query, 1, tree(), nullptr, {}, file, true, true));
    // mid(3) drops the three-byte byte order mark before splitting on CR LF.
    const QStringList lines = QString::fromUtf8(fileBytes(file).mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);  // four lines and the empty rest after the last CR LF
    EXPECT_TRUE(lines[0].startsWith("手机号码\t"));
    EXPECT_TRUE(lines[1].startsWith("13800138000\t张三"));
    EXPECT_TRUE(lines[2].startsWith("13912345678\t李四"));
    EXPECT_TRUE(lines[3].startsWith("15011112222\t王五"));
    EXPECT_EQ(lines[4], "");
}

TEST_F(DataExport, AFailedExportKeepsTheOldFileAndReportsWhy)
{
    addCustomer(1, "13800138000", "张三");
    // The same three cases run for the workbook and for text. Each starts from a target file that
    // holds "old".
    for (const bool btext : {false, true}) {
        SCOPED_TRACE(btext ? "text" : "workbook");
        const QString file = dir.file(btext ? "keep.txt" : "keep.xlsx");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // The customer table is missing: the select of the type fails.
        QString error;
        const TCustomerTypeNode broken{"坏", 1, {}};
        // With the table renamed, the select for the type fails. It is renamed back right after,
        // so the later calls in the loop see the table again.
        conn.execSql("alter table CustomerInfo rename to CustomerInfoGone");
        EXPECT_FALSE(TDataExport::ExportToFile(query, 1, {broken}, nullptr, {}, file, true, btext, &error));
        conn.execSql("alter table CustomerInfoGone rename to CustomerInfo");
        // The message is the save-failure prefix followed by a non-empty reason, and the old
        // target is left untouched.
        EXPECT_TRUE(error.startsWith("保存文件失败！>>")) << error.toStdString();
        EXPECT_GT(error.size(), QStringLiteral("保存文件失败！>>").size());
        EXPECT_EQ(fileBytes(file), "old");

        // A folder that does not exist.
        error.clear();
        // The target's folder does not exist, so the export fails and nothing is created there.
        EXPECT_FALSE(
            TDataExport::ExportToFile(query, 1, tree(), nullptr, {}, dir.file("no/such/x"), true, btext, &error));
        EXPECT_TRUE(error.startsWith("保存文件失败！>>"));

        // And the same export succeeds once the table is back, replacing the old file.
        ASSERT_TRUE(TDataExport::ExportToFile(query, 1, {broken}, nullptr, {}, file, true, btext, &error));
        EXPECT_NE(fileBytes(file), "old");
    }
    // Neither format left a temporary file after its failures and its success.
    EXPECT_EQ(filesInDir(), (QStringList{"keep.txt", "keep.xlsx", "t.db"}));
}

// A disk that fills during an export is named as such, for text and workbook alike, and the file
// that was there stays.
TEST_F(DataExport, AFullDiskIsNamedAsSuch)
{
    // The recursive select adds 5000 type-1 customers. Numbers are spaced by 7919 and each memo is
    // 16 hex digits from 8 random bytes, so the export runs well past the 16384-byte limit.
    conn.execSql("with recursive r(i) as (select 1 union all select i+1 from r where i<5000) "
                 "insert into CustomerInfo (UserId,TypeId,MobileNumber,Name,Memo) "
                 "select 1,1,13800000000+i*7919,'客户'||i,hex(randomblob(8)) from r");
    for (const bool btext : {true, false}) {
        SCOPED_TRACE(btext ? "text" : "workbook");
        const QString file = dir.file(btext ? "full.txt" : "full.xlsx");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // The export runs through onDiskFullAt with 16384 as the limit. The lambda passes its text
        // to the export as the error, and r reports the success and that text.
        const ChildResult r = onDiskFullAt(16384, [&](QString &text) {
            return TDataExport::ExportToFile(query, 1, tree(), nullptr, {}, file, true, btext, &text);
        });
        EXPECT_FALSE(r.ok);
        // Both formats end with the disk-full reason. The workbook message carries one more clause
        // in front, from the workbook writer's own failure text.
        EXPECT_EQ(r.text, btext ? QStringLiteral("保存文件失败！>>磁盘空间不足")
                                : QStringLiteral("保存文件失败！>>无法写入文件：磁盘空间不足"));
        EXPECT_EQ(fileBytes(file), "old");
    }
    EXPECT_EQ(filesInDir(), (QStringList{"full.txt", "full.xlsx", "t.db"}));
}

TEST_F(DataExport, GridRowsWithTheGridsColumnsOrTheStandardLayout)
{
    db::Transaction t(conn);
    db::Query ins(&conn);
    // The 3000 rows go in one transaction. Even i gets Sex "1" and odd i gets "2"; numbers run
    // from 13800000000 upward.
    ins.prepare("insert into CustomerInfo (UserId,TypeId,Name,MobileNumber,Sex) values(1,1,?,?,?)");
    for (int i = 0; i < 3000; ++i) {
        ins.bindText(1, QStringLiteral("客户%1").arg(i));
        ins.bindText(2, QString::number(13800000000LL + i));
        ins.bindText(3, i % 2 ? "2" : "1");
        ins.exec();
    }
    t.commit();
    store::TPagedSpec spec;
    spec.From = "CustomerInfo";
    spec.Where = "UserId=?";
    spec.Values = {1};
    spec.SortFields = {"MobileNumber", "Name"};
    spec.Key = "ID";
    store::TPagedQuery reader(conn, spec);
    // The lower-case name still matches MobileNumber. True gives descending order: the first row
    // holds the largest number, 13800002999, and the last row the smallest.
    ASSERT_TRUE(reader.setSort("mobilenumber", true));
    // Shown columns: mobile, then sex; the name is not shown.
    const TExportGrid grid{&reader, {"MobileNumber", "Sex"}, {"手机号码", "性别"}};
    const QString file = dir.file("grid.xlsx");
    QString error;
    // The progress: the count first, then the records written every 1,024.
    QList<qint64> told;
    // The first callback stores the count negated and the second stores the records written. With
    // 3000 rows that gives -3000, then 1024 and 2048; the next step, 3072, is never reached.
    const TExportProgress progress{[&](qint64 n) { told << -n; }, [&](qint64 n) { told << n; }};
    // The flag after the file is false here and true for the standard layout below. With false,
    // only the grid's two shown columns are written, in the grid's order.
    ASSERT_TRUE(TDataExport::ExportGridToFile(query, 1, grid, file, false, false, &error, progress))
        << error.toStdString();
    EXPECT_EQ(told, (QList<qint64>{-3000, 1024, 2048}));
    wb::Workbook book;
    ASSERT_TRUE(book.read(file));
    ASSERT_EQ(book.sheetCount(), 1);
    EXPECT_EQ(book.sheet(0).name(), "Sheet1");
    const wb::Worksheet &s = book.sheet(0);
    EXPECT_EQ(s.lastRow(), 3000);  // every page, in the grid's order
    EXPECT_EQ(s.lastCol(), 1);
    EXPECT_EQ(s.cellText(0, 0), "手机号码");
    EXPECT_EQ(s.cellText(1, 0), "性别");
    EXPECT_EQ(s.cellText(0, 1), "13800002999");
    EXPECT_EQ(s.cellText(0, 3000), "13800000000");
    // Sex is written as stored, with no display mapping.
    EXPECT_EQ(s.cellText(1, 1), "2");  // the stored value, not "女"

    // The standard layout takes its fields from the reader wherever they are; a field the
    // result lacks fails the export.
    const QString text = dir.file("grid.txt");
    store::TPagedSpec narrow = spec;
    // The narrow select has only ID, Name and MobileNumber. The standard layout needs every
    // lettered field. After A and B, Appellation in C is the first one missing, which is why the
    // error names it.
    narrow.Select = "ID, Name, MobileNumber";
    store::TPagedQuery narrowReader(conn, narrow);
    const TExportGrid narrowGrid{&narrowReader, {"MobileNumber"}, {"手机号码"}};
    EXPECT_FALSE(TDataExport::ExportGridToFile(query, 1, narrowGrid, text, true, true, &error));
    EXPECT_TRUE(error.contains("Appellation")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(text));
    // Only StdTextColumn is cleared, which leaves a text layout of Name and MobileNumber, both
    // present in the narrow result. The layout is then mobile followed by name, by letter.
    conn.execSql("update FieldDefines set StdTextColumn='' where FieldName not in ('Name','MobileNumber')");
    ASSERT_TRUE(TDataExport::ExportGridToFile(query, 1, narrowGrid, text, true, true, &error)) << error.toStdString();
    const QStringList lines = QString::fromUtf8(fileBytes(text).mid(3)).split(QStringLiteral("\r\n"));
    // The 3002 lines are the title line, 3000 records and the empty piece after the final CR LF.
    ASSERT_EQ(lines.size(), 3002);
    EXPECT_EQ(lines[0], "手机号码\t姓名");
    EXPECT_EQ(lines[1], "13800000000\t客户0");  // by the key: this reader is not sorted
    EXPECT_EQ(lines[3000], "13800002999\t客户2999");
}

// A grid taller than a worksheet: a million rows, empty but for the last three.
TEST_F(DataExport, RowsBeyondAWorksheetGoOnInTheNextOneUnderTheTitles)
{
    // This is 1,048,576, the worksheet row limit, plus one. The title takes a row, so the first
    // sheet holds 1,048,575 records and two spill into the second.
    constexpr int kRows = 1048577;
    conn.execSql("create table Tall (ID integer PRIMARY KEY, Name text)");
    {
        db::Transaction t(conn);
        db::Query ins(&conn);
        ins.prepare("insert into Tall (ID,Name) values(?,?)");
        for (int i = 1; i <= kRows; ++i) {
            ins.bindInt(1, i);
            // Only the last three rows have names. Every other cell is empty, which keeps the
            // million-row file small.
            ins.bindText(2, i > kRows - 3 ? QStringLiteral("r%1").arg(i) : QString());
            ins.exec();
        }
        t.commit();
    }
    store::TPagedSpec spec;
    spec.From = "Tall";
    spec.Key = "ID";
    store::TPagedQuery reader(conn, spec);
    const TExportGrid grid{&reader, {"Name"}, {"姓名"}};
    QString error;
    const QString file = dir.file("tall.xlsx");
    ASSERT_TRUE(TDataExport::ExportGridToFile(query, 1, grid, file, false, false, &error)) << error.toStdString();
    wb::Workbook book;
    ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
    ASSERT_EQ(book.sheetCount(), 2);
    // The title row and 1,048,575 records fill the first worksheet.
    EXPECT_EQ(book.sheet(0).lastRow(), 1048575);
    EXPECT_EQ(book.sheet(0).cellText(0, 0), "姓名");
    EXPECT_EQ(book.sheet(0).cellText(0, 1048575), "r1048575");
    // The overflow sheet gets a default name and repeats the title row above the remaining two
    // records.
    EXPECT_EQ(book.sheet(1).name(), "Sheet2");
    EXPECT_EQ(book.sheet(1).lastRow(), 2);
    EXPECT_EQ(book.sheet(1).cellText(0, 0), "姓名");
    EXPECT_EQ(book.sheet(1).cellText(0, 1), "r1048576");
    EXPECT_EQ(book.sheet(1).cellText(0, 2), "r1048577");
    // Frees the loaded workbook before the text export.
    book.clear();

    // Text has no such limit: every record is a line.
    const QString text = dir.file("tall.txt");
    ASSERT_TRUE(TDataExport::ExportGridToFile(query, 1, grid, text, false, true, &error));
    const QByteArray bytes = fileBytes(text);
    // kRows + 1 CR LF pairs: one title line plus one line per record, with no split.
    EXPECT_EQ(bytes.count("\r\n"), kRows + 1);
    EXPECT_TRUE(bytes.endsWith("r1048577\r\n"));
}

}  // namespace
