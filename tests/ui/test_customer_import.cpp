// The customer import through its dialog, opened from the customer page, on every customer fixture.
#include "CustomerPageFixture.h"

#include "platform/Workbook.h"
#include "platform/uNimoTextReader.h"
#include "ui/customers/uDialogImportCustomer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Each entry of the expected lists below holds these five columns in this order, joined by '|',
// with an empty field for a blank or missing value. Ordering by ID gives the order in which the
// rows were inserted.
const QString kStoredSql = "select MobileNumber,Name,Birthday,Company,Memo from CustomerInfo order by ID";

// These are the five rows that every workbook fixture leaves stored. The fixtures hold 7 data
// rows: 7 minus 1 invalid number minus 1 repeated number leaves 5. The quotes, the '&', the comma
// and the semicolon show that such text is stored exactly as read.
const QStringList kWorkbookRows{
    "13800138000|张三|1985-03-04|北京某某科技有限公司|老客户",
    "13912345678|李四|1990-12-30|上海某某贸易|备注里有'单引号'",
    "15011112222|王五|||",
    "18600001111|前后空格|1979-07-21||日期是文本",
    "17700009999|O'Brien|2000-02-29|A&B Co.|含逗号,和分号;",
};
// These are the two rows that each text fixture leaves stored: 3 data rows minus 1 invalid number,
// with no repeats.
const QStringList kTextRows{
    "13800138000|张三|1985-03-04|北京某某科技|老客户",
    "13912345678|李四|1990-12-30||",
};

// Each instance describes one fixture file and the summary that importing it must produce.
struct Source {
    const char *file;
    const char *layout;  // the layout's radio button
    // These are the counts that the summary must report. The number imported is not listed here;
    // it is taken as stored->size(). Every instance keeps total = imported + invalid + duplicates,
    // for example 7 = 5 + 1 + 1 and 3 = 2 + 1 + 0.
    int total, invalid, duplicates;
    // This points at one of the static lists above, so the parameter stays valid for the whole
    // suite.
    const QStringList *stored;
};

// The layout radio is set before the file button is clicked, because the file is read under the
// layout checked at that moment. files.choose() answers the file dialog that the click opens, so
// it must come before the click.
void pick(TDlgImportCustomer *dlg, FakeFileDialogs &files, const QString &layout, const QString &path)
{
    ctl<QRadioButton>(dlg, layout.toLatin1().constData())->setChecked(true);
    files.choose(path);
    QTest::mouseClick(ctl<QPushButton>(dlg, "btnSelectFile"), Qt::LeftButton);
}

// "suiButton1" confirms the dialog. The tests pass "suiButton2" to cancel it.
void press(TDlgImportCustomer *dlg, const char *button = "suiButton1")
{
    QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton);
}

class CustomerImportTest : public CustomerPageTest {
protected:
    // Opens the import from the page on type A and runs steps in the dialog.
    void runImport(std::function<void(TDlgImportCustomer *)> steps)
    {
        // The steps are registered before the click, because the dialog is modal: click() returns
        // only once the dialog has closed, and the steps run while it is shown.
        selectType(typeA);
        whenShown<TDlgImportCustomer>(std::move(steps));
        child<QPushButton>("btnImport")->click();
    }
    // The expected summary is split at '|' around the elapsed time, which differs from run to run.
    // For example, summary(5,7,1,1) gives the prefix "导入成功！5条记录被导入，耗时：" and the suffix
    // "（共7条记录，1条手机号码无效，1条手机号码重复）". arg() fills %1 to %3 before prepend(), so the prepended text's
    // own %1 takes the imported count.
    QString summary(int imported, int total, int invalid, int duplicates) const
    {
        return QString("条记录被导入，耗时：|（共%1条记录，%2条手机号码无效，%3条手机号码重复）")
            .arg(total)
            .arg(invalid)
            .arg(duplicates)
            .prepend(QString("导入成功！%1").arg(imported));
    }
    void expectSummary(int imported, int total, int invalid, int duplicates)
    {
        // This stops the test before last() can be called on an empty list.
        ASSERT_FALSE(shown().isEmpty());
        const QStringList parts = summary(imported, total, invalid, duplicates).split('|');
        // Only the last message is checked, so earlier messages do not affect the result. The
        // message is streamed out to show what was actually said.
        EXPECT_TRUE(shown().last().startsWith(parts[0])) << shown().last().toStdString();
        EXPECT_TRUE(shown().last().endsWith(parts[1])) << shown().last().toStdString();
    }
};

class StandardLayout : public CustomerImportTest, public ::testing::WithParamInterface<Source> {};

}  // namespace

TEST_P(StandardLayout, ImportsCountsAndSkipsRepeatedNumbers)
{
    const Source &s = GetParam();
    // For example, 5 for the workbooks and 2 for the text files.
    const int imported = int(s.stored->size());
    runImport([&](TDlgImportCustomer *dlg) {
        pick(dlg, files, s.layout, fixturePath(s.file));
        // If the file was refused, the field stays empty, and the messages shown are joined into
        // the failure output.
        EXPECT_FALSE(ctl<QLineEdit>(dlg, "edtFileName")->text().isEmpty()) << shown().join(",").toStdString();
        // The preview shows the first data row under the field titles.
        auto *preview = ctl<QTreeWidget>(dlg, "lstPreview");
        // Every fixture starts its data with the number 13800138000.
        EXPECT_EQ(preview->topLevelItem(0)->text(0), "13800138000");
        press(dlg);
    });
    expectSummary(imported, s.total, s.invalid, s.duplicates);
    EXPECT_EQ(rows(kStoredSql), *s.stored);
    // The page's count label must reflect the imported rows without any manual refresh.
    EXPECT_EQ(count(), QString("共%1条记录").arg(imported)) << "the page lists the import";

    // The same file again: every row comes back as a repeat and is removed again.
    msgs.shown.clear();
    // The earlier messages were cleared just above, so this second run's summary is the last
    // message shown.
    runImport([&](TDlgImportCustomer *dlg) {
        pick(dlg, files, s.layout, fixturePath(s.file));
        press(dlg);
    });
    // Every valid row is now a repeat. For the workbooks this means 0 imported, 7 total, 1 invalid
    // and 1 + 5 = 6 repeated, and 0 + 1 + 6 still equals 7.
    expectSummary(0, s.total, s.invalid, s.duplicates + imported);
    // No row was added twice.
    EXPECT_EQ(rows(kStoredSql), *s.stored);
}

// The three workbook formats share the same expected rows, and so do the two text encodings.
INSTANTIATE_TEST_SUITE_P(Files, StandardLayout,
                         ::testing::Values(Source{"customers-openpyxl.xlsx", "optExcel", 7, 1, 1, &kWorkbookRows},
                                           Source{"customers-excel-like.xlsx", "optExcel", 7, 1, 1, &kWorkbookRows},
                                           Source{"customers.xls", "optExcel", 7, 1, 1, &kWorkbookRows},
                                           Source{"customers-gbk.txt", "optText", 3, 1, 0, &kTextRows},
                                           Source{"customers-utf8-bom.txt", "optText", 3, 1, 0, &kTextRows}),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param.file);
                             // Every character that is not a letter or digit becomes '_'. For
                             // example, "customers-gbk.txt" gives "customers_gbk_txt", a name
                             // googletest accepts.
                             return name.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
                         });

class CustomMapping : public CustomerImportTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CustomMapping, HeadingsMapThemselvesAndTheUserRemaps)
{
    runImport([&](TDlgImportCustomer *dlg) {
        // The custom layout is checked on each showing, before any file is picked.
        EXPECT_TRUE(ctl<QRadioButton>(dlg, "optCustom")->isChecked()) << "every showing starts custom";
        pick(dlg, files, "optCustom", fixturePath(GetParam()));
        EXPECT_EQ(ctl<QLabel>(dlg, "lblLines")->text(), "共7条数据");
        // MappingOf looks up the mapping combo by field title; the null check below guards a title
        // with no combo. Each item's data is a column letter, and its text is the letter with that
        // column's heading, such as "B(姓名)".
        QComboBox *mobile = dlg->MappingOf("手机号码");
        QComboBox *name = dlg->MappingOf("姓名");
        QComboBox *appellation = dlg->MappingOf("称呼");
        ASSERT_TRUE(mobile && name && appellation);
        EXPECT_EQ(mobile->currentData().toString(), "A");
        EXPECT_EQ(name->currentData().toString(), "B");
        EXPECT_EQ(name->currentText(), "B(姓名)");
        // A letter that another field holds is refused; free it first.
        name->setCurrentIndex(name->findData("C"));
        // C is held by the 称呼 mapping, so choosing it for 姓名 is refused with a single message, and
        // the combo stays on B.
        EXPECT_EQ(shown(), QStringList{"对应的Excel列不能重复！"});
        EXPECT_EQ(name->currentData().toString(), "B");
        // Index 0 maps no column, which frees C for the name.
        appellation->setCurrentIndex(0);
        name->setCurrentIndex(name->findData("C"));
        EXPECT_EQ(name->currentData().toString(), "C");
        press(dlg);
    });
    expectSummary(5, 7, 1, 1);
    // The name is now read from column C, and 称呼 has no column, so it is stored as NULL.
    EXPECT_EQ(rows("select MobileNumber,Name,Appellation from CustomerInfo order by ID limit 2"),
              (QStringList{"13800138000|张先生|<null>", "13912345678|李女士|<null>"}));
}

INSTANTIATE_TEST_SUITE_P(
    Workbooks, CustomMapping,
    ::testing::Values("customers-openpyxl.xlsx", "customers-excel-like.xlsx", "customers.xls"), [](const auto &info) {
        // This uses the same naming rule as the standard layout suite.
        return QString::fromLatin1(info.param).replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
    });

// Dates that cannot be read are stored empty, and the summary says how many; a repeat that goes
// takes its unreadable date with it.
TEST_F(CustomerImportTest, TheSummaryCountsTheDatesLeftEmpty)
{
    runImport([&](TDlgImportCustomer *dlg) {
        pick(dlg, files, "optText", fixturePath("customers-bad-dates.txt"));
        press(dlg);
    });
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_TRUE(shown().last().startsWith("导入成功！4条记录被导入")) << shown().last().toStdString();
    // 5 rows minus 1 repeat leaves 4 imported. Of the stored rows, 2 had unreadable dates and are
    // kept with an empty birthday, as the rows below show.
    EXPECT_TRUE(shown().last().endsWith("（共5条记录，0条手机号码无效，1条手机号码重复，2个日期无法识别，已留空）"))
        << shown().last().toStdString();
    EXPECT_EQ(rows("select MobileNumber,Birthday from CustomerInfo order by ID"),
              (QStringList{"13800138000|", "13912345678|1990-12-30", "15011112222|", "18600001111|"}));
}

// Fields that cannot be read stop the import with the reason, not with a button that does nothing.
TEST_F(CustomerImportTest, AnImportWhoseFieldsCannotBeReadSaysWhy)
{
    // This is a second connection to the same database file, used to hold a lock the import cannot
    // pass.
    db::Connection other;
    runImport([&](TDlgImportCustomer *dlg) {
        pick(dlg, files, "optText", fixturePath("customers-utf8-bom.txt"));
        dm->OpenOwnConnection(other);
        // The lock is taken after the file has been read and before the import writes anything. It
        // is released once press() returns.
        other.execSql("BEGIN EXCLUSIVE");
        press(dlg);
        other.execSql("ROLLBACK");
        // A failed import leaves the dialog open, so reject() has to close it for runImport to
        // return.
        EXPECT_TRUE(dlg->isVisible());
        dlg->reject();
    });
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_TRUE(shown().last().startsWith("导入失败>>")) << shown().join("|").toStdString();
    EXPECT_TRUE(rows("select ID from CustomerInfo").isEmpty());
}

TEST_F(CustomerImportTest, RefusalsKeepTheDialogOpenWithNothingImported)
{
    runImport([&](TDlgImportCustomer *dlg) {
        // Pressing with no file chosen gives the first message.
        press(dlg);  // no file
        // A workbook that cannot be opened leaves the file name empty, so a later press cannot
        // import it.
        pick(dlg, files, "optCustom", fixturePath("broken/crash-1.xls"));
        EXPECT_TRUE(ctl<QLineEdit>(dlg, "edtFileName")->text().isEmpty());
        pick(dlg, files, "optExcel", fixturePath("broken/truncated.xlsx"));
        EXPECT_TRUE(ctl<QLineEdit>(dlg, "edtFileName")->text().isEmpty());
        pick(dlg, files, "optCustom", fixturePath("customers-openpyxl.xlsx"));
        // Index 0 removes the mobile number's column, which the import refuses to run without.
        dlg->MappingOf("手机号码")->setCurrentIndex(0);
        press(dlg);
        EXPECT_TRUE(dlg->isVisible());
        press(dlg, "suiButton2");
    });
    // A damaged workbook says what the send page's variable tab says of it.
    const QStringList said = shown();
    // There are exactly four messages, one for each refusal, and no summary among them.
    ASSERT_EQ(said.size(), 4);
    EXPECT_EQ(said[0], "请选择要导入的文件");
    EXPECT_TRUE(said[1].startsWith("打开文件失败！>>Excel文件已损坏")) << said[1].toStdString();
    EXPECT_EQ(said[2], kDamagedWorkbook);
    EXPECT_EQ(said[3], "手机号码列必须存在！");
    EXPECT_TRUE(rows("select ID from CustomerInfo").isEmpty());
}

TEST_F(CustomerImportTest, AFailedImportRollsBackAndSaysWhy)
{
    // The trigger aborts the insert of 王五, the third workbook row, after 张三 and 李四 have already
    // been inserted.
    dm->UniConnection1.execSql("create trigger refuse before insert on CustomerInfo when new.Name='王五' "
                               "begin select raise(abort, 'row refused'); end");
    runImport([&](TDlgImportCustomer *dlg) {
        pick(dlg, files, "optExcel", fixturePath("customers-openpyxl.xlsx"));
        press(dlg);
        EXPECT_TRUE(dlg->isVisible());
        // Importing() is false again after the failure, so the dialog can be used or closed.
        EXPECT_FALSE(dlg->Importing());
        press(dlg, "suiButton2");
    });
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith("导入失败>>")) << shown()[0].toStdString();
    EXPECT_TRUE(shown()[0].contains("row refused"));
    // The rows inserted before the refusal are gone, so all the inserts ran in one transaction
    // that was rolled back.
    EXPECT_TRUE(rows("select ID from CustomerInfo").isEmpty()) << "nothing half imported";
}

TEST_F(CustomerImportTest, AnImportIsNeitherStartedTwiceNorClosedWhileItRuns)
{
    // Enough rows that the import is still running when the clicks arrive.
    const QString path = dir.file("many.xlsx");
    {
        wb::WorkbookWriter w(path);
        const int sheet = w.addWorksheet("客户");
        w.writeText(sheet, 0, 0, "手机号码");
        // Row 0 holds the heading, so the data runs from row 1 to row 20000, with numbers
        // 13000000001 to 13000020000.
        for (int r = 1; r <= 20000; ++r)
            w.writeText(sheet, 0, r, QString::number(13000000000LL + r));
        ASSERT_TRUE(w.save());
    }
    bool sawRunning = false;
    QStringList panelsOverTheDialog;
    runImport([&](TDlgImportCustomer *dlg) {
        pick(dlg, files, "optExcel", path);
        QTimer poll;
        // The timer can only fire if the import lets the event loop run while it works. Before the
        // work starts, each tick just returns.
        QObject::connect(&poll, &QTimer::timeout, dlg, [&, dlg] {
            if (!dlg->Importing())
                return;
            // The timer is stopped first, so the close attempts below are made only once.
            poll.stop();
            sawRunning = true;
            // The progress is shown by the work's own box, which sizes itself to its text; no panel
            // of the dialog's lies over it or over the dialog's controls.
            for (QLabel *l : dlg->findChildren<QLabel *>())
                if (l->isVisible() && l->text().startsWith("正在导入"))
                    panelsOverTheDialog << l->objectName();
            // All three ways of closing the dialog are tried while the import runs. The row count
            // and the single summary below show that none of them stopped the import or started
            // another.
            dlg->reject();
            dlg->accept();
            dlg->close();
        });
        // The timer is started before the press, since press() returns only after the import is
        // done.
        poll.start(1);
        press(dlg);
    });
    // The count proves the import ran to the end despite the close attempts.
    EXPECT_EQ(rows("select count(*) from CustomerInfo"), QStringList{"20000"});
    EXPECT_TRUE(sawRunning) << "the clicks came while the import ran";
    EXPECT_EQ(panelsOverTheDialog, QStringList());
    EXPECT_EQ(shown().size(), 1) << "one import, one summary";
}

TEST_F(CustomerImportTest, AHeadingRowAloneIsNoDataUnlessItIsTakenAsData)
{
    const QString path = dir.file("heading.xlsx");
    {
        wb::WorkbookWriter w(path);
        // The workbook has one cell, in the first row and first column.
        w.writeText(w.addWorksheet(), 0, 0, "13800000001");
        ASSERT_TRUE(w.save());
    }
    runImport([&](TDlgImportCustomer *dlg) {
        pick(dlg, files, "optExcel", path);
        // With the first row taken as headings, the file has no data, so it is refused and the
        // field stays empty.
        EXPECT_TRUE(ctl<QLineEdit>(dlg, "edtFileName")->text().isEmpty());
        ctl<QRadioButton>(dlg, "optCustom")->setChecked(true);
        // Unchecking this box makes the single row count as data; the file must then be picked
        // again to be read that way.
        ctl<QCheckBox>(dlg, "chkFirstRow")->setChecked(false);
        files.choose(path);
        QTest::mouseClick(ctl<QPushButton>(dlg, "btnSelectFile"), Qt::LeftButton);
        EXPECT_EQ(ctl<QLabel>(dlg, "lblLines")->text(), "共1条数据");
        // Index 1 is column A, since index 0 maps no column.
        dlg->MappingOf("手机号码")->setCurrentIndex(1);
        press(dlg);
    });
    EXPECT_EQ(shown().first(), "选择的文件无数据！");
    // The refusal came first and the summary last, which is why first() and last() are checked
    // separately.
    expectSummary(1, 1, 0, 0);
    EXPECT_EQ(rows("select MobileNumber from CustomerInfo"), QStringList{"13800000001"});
}

// The standard layouts' samples: a worksheet with the heading row of columns A to I and two
// customers, and the same as a text file; what they show imports as shown.
TEST_F(CustomerImportTest, TheSamplesShowTheStandardLayoutAndImportAsShown)
{
    // These are the nine column letters of the standard layout, separated by tabs as in the
    // sample's first line.
    const QString letters = "A\tB\tC\tD\tE\tF\tG\tH\tI";
    // These are the titles of the fields that have a standard column, in that column's order,
    // separated by tabs.
    const QString headings = rows("select Title from FieldDefines where TableName='CustomerInfo' and UserId=1 and "
                                  "StdTextColumn<>'' order by StdTextColumn")
                                 .join('\t');
    // This counts the pixels that are not pure white. More than 1000 means something was drawn,
    // not a blank image.
    auto nonWhite = [](const QPixmap &pix) {
        const QImage img = pix.toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    };
    const QString sample = dir.file("sample.txt");
    runImport([&](TDlgImportCustomer *dlg) {
        // ASSERTs end this check alone: the dialog is closed below in every case.
        const auto check = [&] {
            ctl<QRadioButton>(dlg, "optExcel")->setChecked(true);
            auto *sheet = ctl<QLabel>(dlg, "imgExcelSample");
            EXPECT_TRUE(sheet->isVisible());
            ASSERT_FALSE(sheet->pixmap().isNull());
            EXPECT_GT(nonWhite(sheet->pixmap()), 1000) << "a drawn worksheet, not a blank";
            // The description has four lines: the letters, the headings and the two sample
            // customers.
            const QStringList sheetLines = sheet->accessibleDescription().split('\n');
            ASSERT_EQ(sheetLines.size(), 4);
            EXPECT_EQ(sheetLines[0], letters);
            EXPECT_EQ(sheetLines[1], headings);

            ctl<QRadioButton>(dlg, "optText")->setChecked(true);
            auto *text = ctl<QLabel>(dlg, "imgTextSample");
            EXPECT_TRUE(text->isVisible());
            ASSERT_FALSE(text->pixmap().isNull());
            EXPECT_GT(nonWhite(text->pixmap()), 1000);
            // The text sample is the worksheet sample without the letters line.
            EXPECT_EQ(text->accessibleDescription(), sheetLines.mid(1).join('\n')) << "the same sample";

            // The text sample is written to disk as UTF-8 so that it can be imported as shown.
            QFile out(sample);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text->accessibleDescription().toUtf8());
        };
        check();
        // If a check failed before the file was written, there is nothing to import, and the
        // dialog is cancelled so that runImport returns.
        if (!QFile::exists(sample)) {
            press(dlg, "suiButton2");
            return;
        }
        pick(dlg, files, "optText", sample);
        press(dlg);
    });
    // The two sample customers are imported as they appear in the samples.
    expectSummary(2, 2, 0, 0);
    EXPECT_EQ(rows(kStoredSql),
              (QStringList{"13800138000|张三|1980-05-17|星海科技|老客户", "13912345678|李四|1985-11-02|云帆贸易|VIP"}));
}

// An import reopens the list in the user's order.
TEST_F(CustomerImportTest, AnImportKeepsTheSort)
{
    addCustomer(typeA, "13800000001", "Bob");
    addCustomer(typeA, "13800000002", "Carl");
    selectType(typeA);
    // The list is sorted by name in descending order before importing, and the import must not
    // undo that sort.
    sortBy("Name", Qt::DescendingOrder);
    const QString path = dir.file("more.txt");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The first line is a heading row, followed by two tab-separated customers.
    out.write("mobile\tname\n13800000003\tDave\n13800000004\tAlice\n");
    out.close();
    whenShown<TDlgImportCustomer>([&](TDlgImportCustomer *dlg) {
        pick(dlg, files, "optText", path);
        press(dlg);
    });
    child<QPushButton>("btnImport")->click();
    // Dave and Alice are merged into the sorted list in their places: D, C, B, A.
    EXPECT_EQ(listedNames(), (QStringList{"Dave", "Carl", "Bob", "Alice"}));
    EXPECT_TRUE(sortedBy("Name", Qt::DescendingOrder));
}

// A line too long for the reader is cut, and the summary says how many were.
TEST_F(CustomerImportTest, TheSummaryCountsTheLinesCut)
{
    const QString path = dir.file("long.txt");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("mobile\tname\tmemo\n13800000003\tDave\t");
    // This memo is 10 characters longer than the reader accepts on one line.
    out.write(QByteArray(TNimoTextReader::kMaxLineChars + 10, 'x'));
    out.write("\n13800000004\tAlice\n");
    out.close();
    runImport([&](TDlgImportCustomer *dlg) {
        pick(dlg, files, "optText", path);
        press(dlg);
    });
    ASSERT_FALSE(shown().isEmpty());
    // Only the first 200 characters of the message are printed on failure, since the message could
    // be long.
    EXPECT_TRUE(shown().last().startsWith("导入成功！2条记录被导入")) << shown().last().left(200).toStdString();
    // The long line is cut, not dropped, so both customers are imported and one cut line is
    // reported.
    EXPECT_TRUE(shown().last().endsWith("（共2条记录，0条手机号码无效，0条手机号码重复，1行过长，已截断）"))
        << shown().last().left(200).toStdString();
    EXPECT_EQ(rows("select MobileNumber,Name from CustomerInfo order by ID"),
              (QStringList{"13800000003|Dave", "13800000004|Alice"}));
}

TEST(ImportElapsedText, DropsTheSmallerUnitsShownBehindLargerOnes)
{
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{3600000 + 5000 + 300, "1小时5秒"}, {300, "300毫秒"}, {0, ""}, {2500, "2秒"}, {61000, "1分1秒"}};
    for (const auto &c : cases)
        EXPECT_EQ(TDlgImportCustomer::ElapsedText(c.ms), QString::fromUtf8(c.text)) << c.ms;
}
