// The number import: text files in every encoding, chosen workbook columns, the failed checks and
// a second OK after a failure.
#include "MainWindowFixture.h"
#include "TestDir.h"
#include "UiFakes.h"

#include "platform/Workbook.h"
#include "ui/send/uDialogImportMobileNumber.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The numbers of the numbers-*.txt fixtures, in the order they stand there.
const QStringList kTextNumbers = {"13800138000", "13912345678", "15011112222", "18600001111"};
// The numbers of the customer workbooks' first sheet, column A.
const QStringList kWorkbookNumbers = {"13800138000", "13912345678", "15011112222", "18600001111", "17700009999"};

// Returns the texts of every item of the list, in list order.
QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Returns only the texts of checked items, in list order, so they can be compared with the
// expected column labels.
QStringList checkedItems(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            texts << list->item(i)->text();
    }
    return texts;
}

// A fixture's file name as a test name.
std::string testName(const char *file)
{
    // Makes a gtest parameter name by turning every non-alphanumeric character into an underscore;
    // "numbers-utf8-bom.txt" becomes "numbers_utf8_bom_txt". The uchar cast keeps isalnum's
    // argument non-negative for the bytes of non-ASCII names.
    std::string name = file;
    for (char &c : name) {
        if (!isalnum(uchar(c)))
            c = '_';
    }
    return name;
}

// Writes the bytes as they are, with no encoding or line-end conversion. If the open fails, the
// ASSERT returns from this function, and the test goes on without the file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every test starts with a freshly shown dialog whose caller list is empty. dlg is declared last,
// so it is built after the fakes and destroyed before them.
class ImportNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg.SetListNumber({});
        dlg.show();
    }

    // Queues the path in the fake file dialog, then clicks the browse button suiButton3, which
    // takes that path as the user's choice.
    void choose(const QString &path)
    {
        files.choose(path);
        QTest::mouseClick(ctl<QPushButton>(&dlg, "suiButton3"), Qt::LeftButton);
    }
    void useWorkbook() { QTest::mouseClick(ctl<QRadioButton>(&dlg, "optExcel"), Qt::LeftButton); }
    void pressOk() { QTest::mouseClick(ctl<QPushButton>(&dlg, "suiButton1"), Qt::LeftButton); }
    // The work's progress box over the dialog, when it shows.
    QProgressDialog *progressBox() const
    {
        QProgressDialog *box = dlg.findChild<QProgressDialog *>();
        // A progress dialog that exists but is hidden counts as not showing.
        return box && box->isVisible() ? box : nullptr;
    }
    // Needs both hidden and Accepted. A dialog closed by cancel is hidden too but fails this
    // check.
    bool closedWithOk() const { return !dlg.isVisible() && dlg.result() == QDialog::Accepted; }
    void tick(int row, bool on)
    {
        ctl<QListWidget>(&dlg, "lstCols")->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Exactly one warning, with focus moved to the control the user must fix, and the dialog still
    // open. Clearing shown lets the next check count from zero.
    void expectWarning(const QString &text, QWidget *focus)
    {
        ASSERT_EQ(sink.shown.size(), 1);
        EXPECT_EQ(sink.shown[0].text, text);
        EXPECT_EQ(sink.shown[0].icon, QMessageBox::Warning);
        EXPECT_EQ(dlg.focusWidget(), focus);
        EXPECT_TRUE(dlg.isVisible());
        sink.shown.clear();
    }

    FakeMessageSink sink;
    FakeFileDialogs files;
    TestDir dir;
    TDlgImportMobileNumber dlg;
};

// ---- text files

class TextEncodings : public ImportNumbers, public ::testing::WithParamInterface<const char *> {};

// The caller's list is empty, so every number found is also new, and ListNumber and NewNumbers
// must match.
TEST_P(TextEncodings, FindEveryNumberOnceInFileOrder)
{
    choose(fixturePath(QString::fromLatin1(GetParam())));
    ASSERT_EQ(files.asked.size(), 1);
    EXPECT_EQ(files.asked[0].request.title, QStringLiteral("选择导入文件..."));
    EXPECT_EQ(files.asked[0].request.filter, QStringLiteral("文本文件(*.txt)"));
    pressOk();
    EXPECT_TRUE(sink.shown.isEmpty());
    ASSERT_TRUE(closedWithOk());
    EXPECT_EQ(dlg.ListNumber(), kTextNumbers);
    EXPECT_EQ(dlg.NewNumbers(), kTextNumbers);
}

// The name generator makes instances such as
// Fixtures/TextEncodings.FindEveryNumberOnceInFileOrder/numbers_gbk_txt.
INSTANTIATE_TEST_SUITE_P(Fixtures, TextEncodings,
                         ::testing::Values("numbers-utf8.txt", "numbers-utf8-bom.txt", "numbers-utf16le-bom.txt",
                                           "numbers-gbk.txt"),
                         [](const auto &info) { return testName(info.param); });

// Traced through the file: the ten-digit line and "1380013800a" give nothing, while the trimmed
// 13600000000 is found. The name line gives two numbers, the repeated 13900000001 is dropped, and
// "x19900000000y" yields 19900000000 from inside a longer line.
TEST_F(ImportNumbers, TextLinesOfElevenAreCheckedWholeLongerOnesSearched)
{
    const QString file = dir.file("lines.txt");
    writeFile(file, "13800138000\r\n"
                    "1380013800\r\n"       // ten digits
                    "1380013800a\r\n"      // eleven characters, not a number
                    "  13600000000\t\r\n"  // blanks around do not count
                    "\r\n"
                    "张三 13900000001, 13900000002\r\n"
                    "13900000001\n"
                    "x19900000000y");  // last line without a line end
    // The caller already holds 13600000000 and a duplicated "x". Only numbers not yet present are
    // appended.
    dlg.SetListNumber({"13600000000", "x", "x"});
    choose(file);
    pressOk();
    ASSERT_TRUE(closedWithOk());
    // The caller's lines stay as they were, a repeated line included.
    EXPECT_EQ(dlg.ListNumber(),
              QStringList({"13600000000", "x", "x", "13800138000", "13900000001", "13900000002", "19900000000"}));
    // 13600000000 is not new because the caller's list had it.
    EXPECT_EQ(dlg.NewNumbers(), QStringList({"13800138000", "13900000001", "13900000002", "19900000000"}));
}

// In FailedChecksWarnAndKeepTheDialogOpen, a file without numbers and an empty caller list gives a
// warning. Here the caller already holds a number, and OK closes.
TEST_F(ImportNumbers, FileWithoutNumbersKeepsTheCallersList)
{
    const QString file = dir.file("none.txt");
    writeFile(file, "no numbers\n12345\n");
    dlg.SetListNumber({"13800138000"});
    choose(file);
    pressOk();
    ASSERT_TRUE(closedWithOk());
    EXPECT_EQ(dlg.ListNumber(), QStringList({"13800138000"}));
    EXPECT_TRUE(dlg.NewNumbers().isEmpty());
}

// ---- workbooks

struct WorkbookFixture {
    const char *file;
    QStringList sheets;
    // The second sheet's data starts at column C, so its first column item is "C", with no heading
    // in brackets.
    QStringList secondSheetNumbers;  // "第二页": data from C3 on
};

// gtest calls this to print the parameter in failure messages; only the file name is printed.
void PrintTo(const WorkbookFixture &f, std::ostream *os)
{
    *os << f.file;
}

class Workbooks : public ImportNumbers, public ::testing::WithParamInterface<WorkbookFixture> {};

TEST_P(Workbooks, ListSheetsAndColumnsAndImportChosenColumns)
{
    useWorkbook();
    choose(fixturePath(QString::fromLatin1(GetParam().file)));
    EXPECT_EQ(files.asked[0].request.filter, QStringLiteral("Excel文件(*.xls *.xlsx)"));
    EXPECT_TRUE(sink.shown.isEmpty());
    QStringList sheets;
    for (int i = 0; i < ctl<QComboBox>(&dlg, "cmbWorkSheets")->count(); ++i)
        sheets << ctl<QComboBox>(&dlg, "cmbWorkSheets")->itemText(i);
    EXPECT_EQ(sheets, GetParam().sheets);
    EXPECT_EQ(ctl<QComboBox>(&dlg, "cmbWorkSheets")->currentIndex(), 0);
    // Each label is the column letter followed by that column's first-row text in brackets.
    const QStringList columns = {"A(手机号码)", "B(姓名)", "C(称呼)", "D(工作单位)", "E(固定电话)",
                                 "F(QQ)",       "G(生日)", "H(地址)", "I(备注)"};
    EXPECT_EQ(itemTexts(ctl<QListWidget>(&dlg, "lstCols")), columns);
    // Recognised automatically: every column, ticked, not to be changed.
    EXPECT_EQ(checkedItems(ctl<QListWidget>(&dlg, "lstCols")), columns);
    // In automatic mode, every column is ticked and the list is disabled, so the user cannot
    // change it.
    EXPECT_FALSE(ctl<QListWidget>(&dlg, "lstCols")->isEnabled());

    // Chosen columns: the first column with a number under the headings is offered.
    QTest::mouseClick(ctl<QRadioButton>(&dlg, "optSet"), Qt::LeftButton);
    EXPECT_TRUE(ctl<QListWidget>(&dlg, "lstCols")->isEnabled());
    EXPECT_EQ(checkedItems(ctl<QListWidget>(&dlg, "lstCols")), QStringList({"A(手机号码)"}));

    // Names only: nothing found, the dialog stays.
    tick(0, false);
    tick(1, true);
    pressOk();
    // With only the names column ticked, no number is found. Focus returns to the browse button,
    // and the caller's list stays empty.
    expectWarning(QStringLiteral("未识别到手机号码！"), ctl<QPushButton>(&dlg, "suiButton3"));
    EXPECT_TRUE(dlg.ListNumber().isEmpty());

    // Columns A and B are now both ticked. B adds nothing, so the result is exactly column A's
    // five numbers.
    tick(0, true);
    pressOk();
    ASSERT_TRUE(closedWithOk());
    EXPECT_EQ(dlg.ListNumber(), kWorkbookNumbers);
}

TEST_P(Workbooks, AutomaticColumnsOfAnotherSheet)
{
    useWorkbook();
    choose(fixturePath(QString::fromLatin1(GetParam().file)));
    ctl<QComboBox>(&dlg, "cmbWorkSheets")->setCurrentIndex(1);
    const QStringList items = itemTexts(ctl<QListWidget>(&dlg, "lstCols"));
    ASSERT_FALSE(items.isEmpty());
    // The second sheet's first listed column is C, and its item has no bracketed heading.
    EXPECT_EQ(items.first(), QStringLiteral("C"));
    EXPECT_EQ(checkedItems(ctl<QListWidget>(&dlg, "lstCols")), items);
    dlg.SetListNumber({"x"});
    pressOk();
    ASSERT_TRUE(closedWithOk());
    // The caller's "x" stays first, and the second sheet's numbers follow. Only the openpyxl
    // workbook has a number there.
    EXPECT_EQ(dlg.ListNumber(), QStringList{"x"} + GetParam().secondSheetNumbers);
}

// Only the openpyxl workbook has the third sheet 空表, which FailedChecksWarnAndKeepTheDialogOpen
// uses as an empty sheet.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Workbooks,
    ::testing::Values(WorkbookFixture{"customers-openpyxl.xlsx", {"客户名单", "第二页", "空表"}, {"13600000001"}},
                      WorkbookFixture{"customers-excel-like.xlsx", {"客户名单", "第二页"}, {}},
                      WorkbookFixture{"customers.xls", {"客户名单", "第二页"}, {}}),
    [](const auto &info) { return testName(info.param.file); });

// The dialog holds no workbook once closed: the next OK reads the chosen file again, and says so
// when it is gone.
TEST_F(ImportNumbers, ClosingDropsTheWorkbookAndTheNextOkReadsTheFileAgain)
{
    const QString file = dir.file("book.xlsx");
    // The second argument of writeText is the column and the third the row. Here the heading 手机
    // goes in A1 and the number in A2.
    const auto writeBook = [&](const QString &number) {
        wb::WorkbookWriter writer(file);
        const int s = writer.addWorksheet(QStringLiteral("号码"));
        ASSERT_TRUE(writer.writeText(s, 0, 0, QStringLiteral("手机")));
        ASSERT_TRUE(writer.writeText(s, 0, 1, number));
        ASSERT_TRUE(writer.save()) << writer.errorText().toStdString();
    };
    writeBook(QStringLiteral("13800138000"));
    useWorkbook();
    choose(file);
    // suiButton2 is the cancel button.
    QTest::mouseClick(ctl<QPushButton>(&dlg, "suiButton2"), Qt::LeftButton);  // cancel
    ASSERT_FALSE(dlg.isVisible());

    // The file now holds another number. Execute returning 13912345678 shows that OK read the file
    // again rather than keeping the first load.
    writeBook(QStringLiteral("13912345678"));
    QStringList lines;
    // Queued so the click runs inside Execute's modal loop; Execute does not return until the
    // dialog closes.
    QTimer::singleShot(0, &dlg, [this] { pressOk(); });
    ASSERT_TRUE(dlg.Execute(lines));
    EXPECT_EQ(lines, QStringList({"13912345678"}));

    QFile::remove(file);
    lines.clear();
    // Once the file is gone, OK reports the failure and the dialog stays open. The cancel click
    // then ends Execute with false.
    QTimer::singleShot(0, &dlg, [this] {
        pressOk();
        QTest::mouseClick(ctl<QPushButton>(&dlg, "suiButton2"), Qt::LeftButton);
    });
    EXPECT_FALSE(dlg.Execute(lines));
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(sink.shown[0].text.startsWith(QStringLiteral("打开文件失败！>>"))) << sink.shown[0].text.toStdString();
    EXPECT_EQ(sink.shown[0].icon, QMessageBox::Critical);
}

TEST_F(ImportNumbers, HeadingRowIsNeverImportedAndChosenColumnFollowsTheFirstDataRow)
{
    const QString file = dir.file("numbers.xlsx");
    {
        wb::WorkbookWriter writer(file);
        const int s = writer.addWorksheet(QStringLiteral("号码"));
        // Column B, row 0: a number in the heading row.
        ASSERT_TRUE(writer.writeText(s, 1, 0, "13900000000"));  // a number only in the heading row
        ASSERT_TRUE(writer.writeText(s, 2, 0, "手机"));
        ASSERT_TRUE(writer.writeText(s, 1, 1, "张三"));
        ASSERT_TRUE(writer.writeText(s, 2, 1, "13800138000"));
        ASSERT_TRUE(writer.writeText(s, 2, 2, " 13700000000;13600000000 "));
        ASSERT_TRUE(writer.writeText(s, 27, 3, "13500000000"));  // the 28th column
        ASSERT_TRUE(writer.save());
    }
    useWorkbook();
    choose(file);
    const QStringList items = itemTexts(ctl<QListWidget>(&dlg, "lstCols"));
    // Column A holds nothing and is not listed. The 27 items run from B to the 28th column.
    ASSERT_EQ(items.size(), 27);
    EXPECT_EQ(items.at(0), QStringLiteral("B(13900000000)"));
    EXPECT_EQ(items.at(1), QStringLiteral("C(手机)"));
    EXPECT_EQ(items.at(25), QStringLiteral("["));
    EXPECT_EQ(items.at(26), QStringLiteral("\\"));

    QTest::mouseClick(ctl<QRadioButton>(&dlg, "optSet"), Qt::LeftButton);
    // C is offered because the first data row's number sits in C; B's first data cell is 张三.
    EXPECT_EQ(checkedItems(ctl<QListWidget>(&dlg, "lstCols")), QStringList({"C(手机)"}));
    tick(0, true);
    tick(26, true);
    pressOk();
    ASSERT_TRUE(closedWithOk());
    // The heading's 13900000000 is never imported. C's two-number cell is split at ';' and
    // trimmed, giving 13700000000 and 13600000000, and the 28th column adds 13500000000.
    EXPECT_EQ(dlg.ListNumber(), QStringList({"13800138000", "13700000000", "13600000000", "13500000000"}));
}

// ---- failures

TEST_F(ImportNumbers, FailedChecksWarnAndKeepTheDialogOpen)
{
    // No file has been chosen yet.
    pressOk();
    expectWarning(QStringLiteral("请选择要导入的文件！"), ctl<QPushButton>(&dlg, "suiButton3"));

    // A text file that is gone, or too short to read, by the time OK is pressed.
    const QString file = dir.file("short.txt");
    writeFile(file, "1");
    choose(file);
    pressOk();
    // A one-byte file gets the same warning as a missing one.
    expectWarning(QStringLiteral("无法打开文件！"), ctl<QPushButton>(&dlg, "suiButton3"));

    const QString empty = dir.file("empty.txt");
    writeFile(empty, "no numbers here\n");
    choose(empty);
    pressOk();
    expectWarning(QStringLiteral("未识别到手机号码！"), ctl<QPushButton>(&dlg, "suiButton3"));

    useWorkbook();
    // Switching to workbooks clears the text file chosen before.
    EXPECT_TRUE(ctl<QLineEdit>(&dlg, "edtFileName")->text().isEmpty());
    choose(fixturePath("customers-openpyxl.xlsx"));
    QTest::mouseClick(ctl<QRadioButton>(&dlg, "optSet"), Qt::LeftButton);
    tick(0, false);
    pressOk();
    // In optSet mode with nothing ticked, focus goes to the column list.
    expectWarning(QStringLiteral("请选择要导入的列！"), ctl<QListWidget>(&dlg, "lstCols"));

    // An empty sheet has no columns to tick, whatever the mode.
    ctl<QComboBox>(&dlg, "cmbWorkSheets")->setCurrentIndex(2);
    QTest::mouseClick(ctl<QRadioButton>(&dlg, "optAuto"), Qt::LeftButton);
    EXPECT_EQ(ctl<QListWidget>(&dlg, "lstCols")->count(), 0);
    pressOk();
    // The empty sheet has nothing to tick, so focus goes to the sheet box instead of the list.
    expectWarning(QStringLiteral("请选择要导入的列！"), ctl<QComboBox>(&dlg, "cmbWorkSheets"));
}

TEST_F(ImportNumbers, WorkbookThatCannotBeReadSaysWhy)
{
    // The unreadable inputs are a text file named .xlsx, half of a real .xlsx and the first 600
    // bytes of a real .xls. The loop adds a missing file.
    const QString notWorkbook = dir.file("text.xlsx");
    writeFile(notWorkbook, "13800138000\n");
    QFile real(fixturePath("customers-openpyxl.xlsx"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QString truncated = dir.file("truncated.xlsx");
    writeFile(truncated, real.read(real.size() / 2));
    const QString truncatedXls = dir.file("truncated.xls");
    QFile xls(fixturePath("customers.xls"));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    writeFile(truncatedXls, xls.read(600));

    useWorkbook();
    for (const QString &file : {dir.file("missing.xlsx"), notWorkbook, truncated, truncatedXls}) {
        SCOPED_TRACE(file.toStdString());
        // Each round first loads a good workbook with two sheets. This shows that a failed load
        // clears the name, sheets and columns a success left.
        choose(fixturePath("customers.xls"));
        ASSERT_EQ(ctl<QComboBox>(&dlg, "cmbWorkSheets")->count(), 2);
        choose(file);
        ASSERT_EQ(sink.shown.size(), 1);
        EXPECT_TRUE(sink.shown[0].text.startsWith(QStringLiteral("打开文件失败！>>")));
        // A reason follows the prefix.
        EXPECT_GT(sink.shown[0].text.size(), QStringLiteral("打开文件失败！>>").size());
        EXPECT_EQ(sink.shown[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(ctl<QLineEdit>(&dlg, "edtFileName")->text().isEmpty());
        EXPECT_EQ(ctl<QComboBox>(&dlg, "cmbWorkSheets")->count(), 0);
        EXPECT_EQ(ctl<QListWidget>(&dlg, "lstCols")->count(), 0);
        sink.shown.clear();
    }
    // After the last failure no file is held, so OK asks for one.
    pressOk();
    expectWarning(QStringLiteral("请选择要导入的文件！"), ctl<QPushButton>(&dlg, "suiButton3"));
}

// ---- a second OK

TEST_F(ImportNumbers, SecondOkAfterAFailureStartsFromTheCallersLines)
{
    const QString file = dir.file("numbers.txt");
    // 13912345678 appears twice, and 15011112222 is already in the caller's list.
    writeFile(file, "13800138000\n13912345678\n15011112222\n13912345678\n");
    dlg.SetListNumber({"15011112222"});
    choose(file);

    // The reading fails half-way, after numbers were found.
    dlg.WorkProbe = [](qint64 step) {
        if (step == 3)
            throw std::runtime_error("read error");
    };
    pressOk();
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_EQ(sink.shown[0].text, QStringLiteral("导入失败>>read error"));
    EXPECT_EQ(sink.shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(dlg.isVisible());
    // A failed read leaves the caller's lines unchanged; nothing found before the failure is kept.
    EXPECT_EQ(dlg.ListNumber(), QStringList({"15011112222"}));
    sink.shown.clear();

    // The file is missing at the next attempt.
    QFile::rename(file, file + ".away");
    dlg.WorkProbe = nullptr;
    pressOk();
    expectWarning(QStringLiteral("无法打开文件！"), ctl<QPushButton>(&dlg, "suiButton3"));

    QFile::rename(file + ".away", file);
    pressOk();
    ASSERT_TRUE(closedWithOk());
    // The caller's line comes first, then each new number once, in file order.
    EXPECT_EQ(dlg.ListNumber(), QStringList({"15011112222", "13800138000", "13912345678"}));
    EXPECT_EQ(dlg.NewNumbers(), QStringList({"13800138000", "13912345678"}));

    // Shown again with the result as the caller's lines: nothing new, nothing twice.
    QStringList lines = dlg.ListNumber();
    // The accepted result goes back in as the caller's lines. Every number is then already
    // present, so nothing is added and NewNumbers is empty.
    QTimer::singleShot(0, &dlg, [this] { pressOk(); });
    EXPECT_TRUE(dlg.Execute(lines));
    EXPECT_EQ(lines, QStringList({"15011112222", "13800138000", "13912345678"}));
    EXPECT_TRUE(dlg.NewNumbers().isEmpty());
}

TEST_F(ImportNumbers, CancelLeavesTheCallersLines)
{
    choose(fixturePath("numbers-utf8.txt"));
    QStringList lines = {"13800138000", "abc"};
    // Cancel leaves lines untouched and resets ListNumber to them.
    QTimer::singleShot(0, &dlg, [this] { QTest::mouseClick(ctl<QPushButton>(&dlg, "suiButton2"), Qt::LeftButton); });
    EXPECT_FALSE(dlg.Execute(lines));
    EXPECT_EQ(lines, QStringList({"13800138000", "abc"}));
    EXPECT_EQ(dlg.ListNumber(), lines);
    // The source and file stay for the next showing.
    EXPECT_EQ(ctl<QLineEdit>(&dlg, "edtFileName")->text(), fixturePath("numbers-utf8.txt"));
}

// ---- a long import

TEST_F(ImportNumbers, WindowKeepsPaintingAndShowsProgressWhileReading)
{
    const QString file = dir.file("big.txt");
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "客户" + QByteArray::number(i) + " 1" + QByteArray::number(3000000000LL + i) + "\r\n";
    writeFile(file, bytes);
    choose(file);

    // The reading waits on the worker until the window's own event loop has run and looked.
    QSemaphore looked;
    bool progressShown = false;
    bool okRefused = false;
    // At step 1000 the worker waits, up to ten seconds, on a semaphore that only the timer's
    // lambda releases. The timer fires only if the OK handler keeps the window's event loop
    // running during the read.
    dlg.WorkProbe = [&](qint64 step) {
        if (step == 1000)
            looked.tryAcquire(1, 10000);
    };
    QTimer::singleShot(0, &dlg, [&] {
        progressShown =
            QTest::qWaitFor([&] { return progressBox() != nullptr; }) && QApplication::overrideCursor() != nullptr;
        // Closing while the import runs is refused.
        dlg.reject();
        okRefused = dlg.isVisible();
        looked.release();
    });
    pressOk();
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(okRefused);
    ASSERT_TRUE(closedWithOk());
    // Once the import finishes, both the progress box and the override cursor must be gone.
    EXPECT_EQ(progressBox(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(dlg.ListNumber().size(), 20000);
    EXPECT_EQ(dlg.ListNumber().first(), QStringLiteral("13000000000"));
    EXPECT_EQ(dlg.ListNumber().last(), QStringLiteral("13000019999"));
}

}  // namespace
