// The send page without the gateway: the number list, counters, options, customer types, the
// variable recipients and the hand-over from other pages.
#include "QtPrinters.h"
#include "SendPageFixture.h"

#include "platform/Gbk.h"
#include "platform/Workbook.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QTextCursor>
#include <QTimer>

#include <functional>

namespace {

// Tests for the SMS send page: the number list of the normal tab, its counters and menus, the
// timed-send and survey options, the customer-type tree, the variable recipients read from
// workbooks, and the calls other pages make to hand work over. Each test drives the page (`frm`)
// through child widgets found by object name with `ctl`. It then reads the outcome back from the
// number list, the labels, the temporary recipient tables and the message boxes recorded in
// `msgs`. `SendPageCustomers` seeds customer types and customers, and `SendPageWorkbook` writes
// and chooses workbooks for the variable tab. `InsertVariable` runs one insertion check over a
// table of caret and selection cases. Tests that depend on the time first fix `sysclock` so the
// pickers and file names are predictable.
const QString A = QStringLiteral("13800138000");
const QString B = QStringLiteral("13912345678");
const QString C = QStringLiteral("15011112222");

TEST_F(SendPageTest, TypedNumbersAreCheckedAddedOnceAndFilteredToDigits)
{
    // The edit drops every non-digit as it is typed, so the letter and the dash vanish and the
    // remaining eleven digits are exactly A.
    QTest::keyClicks(ctl<QLineEdit>(frm, "edtMobileNumberNormal"), "138a0013-8000");
    EXPECT_EQ(ctl<QLineEdit>(frm, "edtMobileNumberNormal")->text(), A);
    QTest::keyClick(ctl<QLineEdit>(frm, "edtMobileNumberNormal"), Qt::Key_Return);
    // Adding A a second time must leave the list unchanged and still empty the edit, without any
    // message box.
    QTest::keyClicks(ctl<QLineEdit>(frm, "edtMobileNumberNormal"), A);
    QTest::keyClick(ctl<QLineEdit>(frm, "edtMobileNumberNormal"), Qt::Key_Return);
    EXPECT_EQ(numbers(), QStringList{A});
    EXPECT_TRUE(ctl<QLineEdit>(frm, "edtMobileNumberNormal")->text().isEmpty());
    EXPECT_TRUE(msgs.shown.isEmpty());

    // Ten digits is one short of a mobile number: the page warns, selects the text so it can be
    // retyped, and leaves the list alone.
    QTest::keyClicks(ctl<QLineEdit>(frm, "edtMobileNumberNormal"), "1380013800");
    QTest::mouseClick(ctl<QPushButton>(frm, "btnAddNumberNormal"), Qt::LeftButton);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, "无效手机号码！");
    EXPECT_EQ(msgs.shown[0].caption, "警告");
    EXPECT_EQ(ctl<QLineEdit>(frm, "edtMobileNumberNormal")->selectedText(), "1380013800");
    EXPECT_EQ(numbers(), QStringList{A});

    // Enter in a keyword edit adds the number typed in the number edit.
    ctl<QLineEdit>(frm, "edtMobileNumberNormal")->setText(B);
    // The survey box must be checked first, because its keyword edit is disabled until then, as
    // `TimedSendAndSurveyBoxes` shows.
    ctl<QCheckBox>(frm, "chkSmsInvestNormal")->click();
    QTest::keyClicks(ctl<QLineEdit>(frm, "edtInvestReplysNormal"), "1,2");
    EXPECT_EQ(ctl<QLineEdit>(frm, "edtInvestReplysNormal")->text(), "1,2");
    QTest::keyClick(ctl<QLineEdit>(frm, "edtInvestReplysNormal"), Qt::Key_Return);
    EXPECT_EQ(numbers(), (QStringList{A, B}));
}

TEST_F(SendPageTest, NumberEditsStopOnlyWhatWouldPutANonDigitIn)
{
    // The filter blocks only input that would put a non-digit in. Navigation, deletion, clipboard
    // and focus keys must still behave as in a plain line edit.
    QLineEdit *e = ctl<QLineEdit>(frm, "edtMobileNumberNormal");
    e->setFocus();
    // Trace: "1380013", then Home+Delete removes the leading 1 and End+Backspace removes the
    // trailing 3, which leaves "38001".
    QTest::keyClicks(e, "1380013");
    QTest::keyClick(e, Qt::Key_Home);
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClick(e, Qt::Key_End);
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), "38001");

    // A stopped character leaves a selection alone; the clipboard keys work.
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    // Both characters are refused, and the refusal must not collapse the Ctrl+A selection.
    QTest::keyClicks(e, "a-");
    EXPECT_EQ(e->selectedText(), "38001");
    QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "38001");
    QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "");

    // A paste keeps its digits, up to the edit's eleven characters.
    QApplication::clipboard()->setText("电话: 138-0013-8000 转 99");
    // The pasted text holds thirteen digits (13800138000 then 99); the filter keeps digits only
    // and the eleven-character limit cuts it to A.
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), A);
    // Text from an input method is filtered the same way.
    e->clear();
    QInputMethodEvent ime;
    // The full-width digit is not kept, so only the ASCII digits 2 and 3 survive.
    ime.setCommitString("１2ab3");
    QCoreApplication::sendEvent(e, &ime);
    EXPECT_EQ(e->text(), "23");

    // Tab must still move focus away, so the key filter cannot swallow it.
    QTest::keyClick(e, Qt::Key_Tab);
    EXPECT_FALSE(e->hasFocus());

    // The survey keywords take commas besides digits.
    ctl<QCheckBox>(frm, "chkSmsInvestVar")->click();
    QTest::keyClicks(ctl<QLineEdit>(frm, "edtInvestReplysVar"), "1,a2");
    EXPECT_EQ(ctl<QLineEdit>(frm, "edtInvestReplysVar")->text(), "1,2");
    ctl<QLineEdit>(frm, "edtInvestReplysVar")->clear();
    // The full-width comma, the space and the semicolon are all dropped, and only digits and ASCII
    // commas remain: "12,34".
    QApplication::clipboard()->setText("1，2, 3;4");
    QTest::keyClick(ctl<QLineEdit>(frm, "edtInvestReplysVar"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ctl<QLineEdit>(frm, "edtInvestReplysVar")->text(), "12,34");
}

TEST_F(SendPageTest, PasteThroughCtrlVAndCounters)
{
    // `SendSms` fills the list as given, duplicates included. The paste then adds only numbers
    // that are valid and not yet listed.
    frm->SendSms(A + "\n" + A);
    // From this clipboard, A is already listed, 12345 is invalid and the second B repeats, so only
    // B and C are added. The last line shows that separators such as commas and a leading label
    // also split numbers.
    QApplication::clipboard()->setText(A + "\r\n " + B + " \r\n12345\r\n电话:" + B + "," + C);
    QTest::keyClick(ctl<QAbstractItemView>(frm, "edtNumbersNormal"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(numbers(), (QStringList{A, A, B, C}));
    // With no message text there is nothing to bill, so four numbers cost zero messages.
    EXPECT_EQ(ctl<QLabel>(frm, "lblCostCountNormal")->text(), "共4个号码，使用短信量0条");
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsNormal")->text(), "当前短信共0字，按0条计费");

    frm->NumberList()->setLines({A, B, C});
    // The counter trims the blanks and the newline around the text, so it sees 70 characters,
    // which bill as one message each for 3 numbers.
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("  " + QString(70, u'好') + "\n");
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsNormal")->text(), "当前短信共70字，按1条计费");
    EXPECT_EQ(ctl<QLabel>(frm, "lblCostCountNormal")->text(), "共3个号码，使用短信量3条");
    // One character more than 70 bills as two messages, so 3 numbers times 2 gives 6.
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText(QString(71, u'a'));
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsNormal")->text(), "当前短信共71字，按2条计费");
    EXPECT_EQ(ctl<QLabel>(frm, "lblCostCountNormal")->text(), "共3个号码，使用短信量6条");

    // The menu: copy only with a selection, paste only with text on the clipboard.
    QApplication::clipboard()->clear();
    ctl<QAbstractItemView>(frm, "edtNumbersNormal")->clearSelection();
    // The popup handler is called directly to refresh the actions' enabled state without opening a
    // real menu.
    frm->popupMenuNumbersNormalPopup();
    EXPECT_FALSE(ctl<QAction>(frm, "mnuCopyNumbers")->isEnabled());
    EXPECT_FALSE(ctl<QAction>(frm, "mnuPasteNumbers")->isEnabled());
    QTest::keyClick(ctl<QAbstractItemView>(frm, "edtNumbersNormal"), Qt::Key_A, Qt::ControlModifier);
    frm->popupMenuNumbersNormalPopup();
    EXPECT_TRUE(ctl<QAction>(frm, "mnuCopyNumbers")->isEnabled());
    ctl<QAction>(frm, "mnuCopyNumbers")->trigger();
    // The copied numbers are joined by bare line feeds, with no trailing separator.
    EXPECT_EQ(QApplication::clipboard()->text(), A + "\n" + B + "\n" + C);
}

TEST_F(SendPageTest, DeleteCurrentNumberTakesTheCaretLineWhateverItsLength)
{
    // Triggered on an empty list it must neither fail nor show a message, which the check on msgs
    // at the end covers.
    ctl<QAction>(frm, "mnuDeleteCurrentNumber")->trigger();  // empty list: nothing
    // The second line has only four digits. The test shows the delete works on whatever line holds
    // the current index, valid or not.
    frm->SendSms(A + "\n1390\n" + B + "\n" + C);
    ctl<QAbstractItemView>(frm, "edtNumbersNormal")->setCurrentIndex(frm->NumberList()->index(1));
    ctl<QAction>(frm, "mnuDeleteCurrentNumber")->trigger();
    EXPECT_EQ(numbers(), (QStringList{A, B, C}));
    ctl<QAbstractItemView>(frm, "edtNumbersNormal")->setCurrentIndex(frm->NumberList()->index(2));
    ctl<QAction>(frm, "mnuDeleteCurrentNumber")->trigger();
    EXPECT_EQ(numbers(), (QStringList{A, B}));
    ctl<QAction>(frm, "mnuClearNumbersNormal")->trigger();
    EXPECT_TRUE(numbers().isEmpty());
    EXPECT_TRUE(msgs.shown.isEmpty());
}

TEST_F(SendPageTest, ExportWritesGbkLinesUnderTodaysName)
{
    // Export names the file after the fixed clock's day in year-month-day form, followed by a
    // fixed suffix.
    sysclock::setClock([] { return QDateTime(QDate(2024, 3, 3), QTime(9, 0)); });
    ctl<QPushButton>(frm, "btnExportNumberNormal")->click();
    // With an empty list the export asks for no file at all.
    EXPECT_TRUE(files.asked.isEmpty());

    frm->NumberList()->setLines({A, B});
    const QString out = dir.file("out.txt");
    QFile::remove(out);
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A longer old file checks that the export replaces the content rather than writing over
        // its start.
        f.write("old content that is longer than the new one");
    }
    files.choose(out);
    ctl<QPushButton>(frm, "btnExportNumberNormal")->click();
    ASSERT_EQ(files.asked.size(), 1);
    EXPECT_EQ(files.asked[0].request.fileName, "2024-03-03待发手机号码.txt");
    EXPECT_EQ(files.asked[0].request.title, "保存手机号码到文件...");
    EXPECT_FALSE(files.asked[0].request.confirmOverwrite);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each number ends with CR LF, including the last. Digits are the same bytes in GBK and
    // Latin-1, so `toLatin1` gives the expected bytes.
    EXPECT_EQ(f.readAll(), (A + "\r\n" + B + "\r\n").toLatin1());
}

// A file that cannot be written is an error with its reason, and leaves nothing behind: not in a
// folder that does not exist, not over a folder, where the rename at the end fails.
TEST_F(SendPageTest, ExportThatCannotWriteTheFileSaysWhyAndLeavesNoFile)
{
    frm->NumberList()->setLines({A, B});
    // Making a folder named taken.txt makes the second target a path that cannot be replaced by a
    // file.
    QDir(dir.path()).mkpath("target/taken.txt");
    // The two paths fail differently, one because its folder is missing and one at the final
    // rename. Each must still give exactly one error box with a reason after the fixed prefix.
    for (const QString &out : {dir.file("missing/out.txt"), dir.file("target/taken.txt")}) {
        msgs.shown.clear();
        files.choose(out);
        ctl<QPushButton>(frm, "btnExportNumberNormal")->click();
        ASSERT_EQ(msgs.shown.size(), 1) << out.toStdString();
        EXPECT_TRUE(msgs.shown[0].text.startsWith("保存文件失败！>>")) << msgs.shown[0].text.toStdString();
        EXPECT_GT(msgs.shown[0].text.size(), QString("保存文件失败！>>").size());
        EXPECT_EQ(msgs.shown[0].caption, "错误");
    }
    // The missing folder is not created on the way, and nothing such as a partly written file is
    // left beside the folder that blocked the rename.
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing")));
    EXPECT_TRUE(QFileInfo(dir.file("target/taken.txt")).isDir());
    EXPECT_EQ(QDir(dir.file("target")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"taken.txt"});
}

// A long list is written on a worker: the window's thread goes on meanwhile.
TEST_F(SendPageTest, ExportOfALongListLeavesTheWindowRunning)
{
    QStringList lines;
    // 300000 numbers starting at 13000000000 all keep eleven digits, so with CR LF each line is 13
    // bytes and the file 300000 * 13 bytes.
    for (int i = 0; i < 300000; ++i)
        lines << QString::number(13000000000LL + i);
    frm->NumberList()->setLines(lines);
    const QString out = dir.file("long.txt");
    files.choose(out);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 1 ms timer only fires if the window's event loop runs while the export is under way, so a
    // tick count above zero shows the work was not done blocking on this thread.
    timer.start(1);
    ctl<QPushButton>(frm, "btnExportNumberNormal")->click();
    EXPECT_GT(ticks, 0);
    // The size is checked right after the click returns, so the click waits for the worker to
    // finish before returning.
    EXPECT_EQ(QFileInfo(out).size(), 300000 * 13);
}

TEST_F(SendPageTest, LoadFromFileHandsThePresentNumbersToTheImport)
{
    frm->NumberList()->setLines({A});
    ctl<QPushButton>(frm, "btnLoadFromFileNormal")->click();
    // The import is given the numbers already in the list. With the host's default answer the list
    // is left as it was.
    EXPECT_EQ(host.importedFrom, QStringList{A});
    EXPECT_EQ(numbers(), QStringList{A});
    host.importAnswer = true;
    // Once the import accepts, its new numbers are appended after the present ones, in the order
    // the host gives them.
    host.importAdds = {B, C};
    ctl<QAction>(frm, "mnuLoadFromFileNormal")->trigger();
    EXPECT_EQ(numbers(), (QStringList{A, B, C}));
}

TEST_F(SendPageTest, TimedSendAndSurveyBoxes)
{
    sysclock::setClock([] { return QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)); });
    // The picked time is an hour before the fixed clock. Checking the box moves a time already
    // past to ten minutes after the clock, on the same day.
    ctl<QDateEdit>(frm, "dtTimerSendNormal")->setDate(QDate(2026, 5, 1));
    ctl<QTimeEdit>(frm, "tmTimerSendNormal")->setTime(QTime(9, 0));
    ctl<QCheckBox>(frm, "chkTimerSendNormal")->click();
    EXPECT_EQ(ctl<QDateEdit>(frm, "dtTimerSendNormal")->date(), QDate(2026, 5, 1));
    EXPECT_EQ(ctl<QTimeEdit>(frm, "tmTimerSendNormal")->time(), QTime(10, 10, 0));
    // Unchecking leaves both pickers as they are. A later time, set next, is kept when the box is
    // checked again.
    ctl<QCheckBox>(frm, "chkTimerSendNormal")->click();  // unchecking changes nothing
    ctl<QTimeEdit>(frm, "tmTimerSendNormal")->setTime(QTime(11, 0));
    ctl<QCheckBox>(frm, "chkTimerSendNormal")->click();
    EXPECT_EQ(ctl<QTimeEdit>(frm, "tmTimerSendNormal")->time(), QTime(11, 0));

    EXPECT_FALSE(ctl<QLineEdit>(frm, "edtInvestReplysVar")->isEnabled());
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    ctl<QCheckBox>(frm, "chkSmsInvestVar")->click();
    EXPECT_TRUE(ctl<QLineEdit>(frm, "edtInvestReplysVar")->isEnabled());
    QTest::keyClicks(ctl<QLineEdit>(frm, "edtInvestReplysVar"), "12");
    // Unchecking the survey box clears the typed keywords and disables the edit again.
    ctl<QCheckBox>(frm, "chkSmsInvestVar")->click();
    EXPECT_TRUE(ctl<QLineEdit>(frm, "edtInvestReplysVar")->text().isEmpty());
    EXPECT_FALSE(ctl<QLineEdit>(frm, "edtInvestReplysVar")->isEnabled());
}

// The pickers start from when the page is seen after a sign-in, not from when it was built.
// "插入短语" makes the chosen template the whole text as an edit of its own: Ctrl+Z brings back the
// text it replaced, on either tab.
TEST_F(SendPageTest, InsertedTemplateReplacesTheTextAndCanBeUndone)
{
    // The same steps run on the normal tab and on the variable tab, each with its own note edit
    // and insert button.
    for (const char *tab : {"Normal", "Var"}) {
        SCOPED_TRACE(tab);
        ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(QByteArray(tab) == "Var" ? 1 : 0);
        auto *note = ctl<QPlainTextEdit>(frm, ("edtSmsNote" + QByteArray(tab)).constData());
        note->setFocus();
        QTest::keyClicks(note, "old text");
        // The host returns this text as the chosen template. An empty value stands for a cancelled
        // choice.
        host.chosenNote = "【店】新品上市";
        QTest::mouseClick(ctl<QPushButton>(frm, ("btnInsertShortSmsNote" + QByteArray(tab)).constData()),
                          Qt::LeftButton);
        EXPECT_EQ(note->toPlainText(), "【店】新品上市");
        note->setFocus();
        // Undo restores the replaced text in one step, so the insertion is a single edit in the
        // note's undo history.
        QTest::keySequence(note, QKeySequence::Undo);
        EXPECT_EQ(note->toPlainText(), "old text");
        QTest::keySequence(note, QKeySequence::Redo);
        EXPECT_EQ(note->toPlainText(), "【店】新品上市");
        // Cancelled: the text stays.
        host.chosenNote.clear();
        QTest::mouseClick(ctl<QPushButton>(frm, ("btnInsertShortSmsNote" + QByteArray(tab)).constData()),
                          Qt::LeftButton);
        EXPECT_EQ(note->toPlainText(), "【店】新品上市");
    }
}

TEST_F(SendPageTest, TimedSendPickersStartWhenThePageIsShownAfterSignIn)
{
    // The page is hidden while the sign-in data is loaded, and the clock then moves on half an
    // hour before the page is shown.
    frm->hide();
    sysclock::setClock([] { return QDateTime(QDate(2030, 1, 1), QTime(8, 0, 0)); });
    frm->InitUserDatas();
    sysclock::setClock([] { return QDateTime(QDate(2030, 1, 1), QTime(8, 30, 0)); });
    frm->show();
    for (QDateEdit *d : {ctl<QDateEdit>(frm, "dtTimerSendNormal"), ctl<QDateEdit>(frm, "dtTimerSendVar")})
        EXPECT_EQ(d->date(), QDate(2030, 1, 1));
    for (QTimeEdit *t : {ctl<QTimeEdit>(frm, "tmTimerSendNormal"), ctl<QTimeEdit>(frm, "tmTimerSendVar")})
        EXPECT_EQ(t->time(), QTime(8, 40, 0));
}

// Seeds a tree of customer types with customers for the tree-based adds. Number A belongs to two
// types, so repeats can be checked.
class SendPageCustomers : public SendPageTest {
protected:
    void SetUp() override
    {
        SendPageTest::SetUp();
        addType(10, "总部", 1, 6, 0);
        addType(11, "华东", 2, 5, 1);
        addType(12, "上海", 3, 4, 2);
        addType(13, "其他", 7, 8, 0);
        addCustomer(10, A, "张三", "张总");
        addCustomer(11, B, "李四", "李经理");
        addCustomer(12, A, "张三", "张总");
        addCustomer(12, C, "王五", "王工");
        addCustomer(13, "15900000000", "赵六", "赵老师");
        // This customer is added with two more arguments than the rest, and none of the adds below
        // ever bring its number.
        addCustomer(10, "18600001111", "别人", "", QString(), 2);
    }
    // Finds a type node by its exact title anywhere in the tree, or returns null when no node has
    // that title.
    QTreeWidgetItem *item(const QString &title)
    {
        auto found = ctl<QTreeWidget>(frm, "treeCustomerType")->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(SendPageCustomers, NormalTabAddsNumbersOfTypesWithoutRepeats)
{
    ctl<QPushButton>(frm, "btnAddCustomerNormal")->click();
    EXPECT_TRUE(ctl<QFrame>(frm, "pnlCustomers")->isVisible());
    ASSERT_NE(item("上海"), nullptr);
    // C is listed beforehand so the add must skip it when a sub-type brings it again.
    frm->NumberList()->setLines({C});
    ctl<QTreeWidget>(frm, "treeCustomerType")->setCurrentItem(item("总部"));
    // Refreshing the popup menu enables the add-with-subtypes action for the current node.
    frm->popupMenuCustomerTypePopup();
    EXPECT_TRUE(ctl<QAction>(frm, "mnuAddCurrentCustomerTypeAddSubs")->isEnabled());
    ctl<QAction>(frm, "mnuAddCurrentCustomerTypeAddSubs")->trigger();
    // The head type and its sub-types bring A, B, then A and C again. The repeats are skipped and
    // new numbers go after the existing C.
    EXPECT_EQ(numbers(), (QStringList{C, A, B}));
    ctl<QAction>(frm, "mnuAddAllCustomerType")->trigger();
    // Adding all types appends only the one number not yet present.
    EXPECT_EQ(numbers(), (QStringList{C, A, B, "15900000000"}));
    frm->lblCloseCustomersClick();
    EXPECT_FALSE(ctl<QFrame>(frm, "pnlCustomers")->isVisible());
}

TEST_F(SendPageCustomers, VariableTabAddsRecipientRows)
{
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    // Choosing customers as the source shows the type panel and disables the workbook path.
    ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->click();
    EXPECT_TRUE(ctl<QFrame>(frm, "pnlCustomers")->isVisible());
    EXPECT_FALSE(ctl<QLineEdit>(frm, "edtExcelFileVar")->isEnabled());
    ASSERT_EQ(ctl<QListWidget>(frm, "lstSmsVars")->count(), 3);
    EXPECT_EQ(ctl<QListWidget>(frm, "lstSmsVars")->item(1)->text(), "姓名");
    ctl<QTreeWidget>(frm, "treeCustomerType")->setCurrentItem(item("华东"));
    ctl<QAction>(frm, "mnuAddCurrentCustomerTypeAddSubs")->trigger();
    // Here the recipients are rows in tmpCustomerInfo instead of lines in the number list. The
    // type and its sub-types give three rows, in the order checked next.
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共3个号码");
    EXPECT_EQ(tableColumn("select field2 from tmpCustomerInfo order by rowid"), (QStringList{"李四", "张三", "王五"}));
    EXPECT_EQ(frm->UniQuerySmsVar()->value(0, "field3").toString(), "李经理");

    // The template counter fills the template with the current row's values.
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText("{称呼}您好");
    // The first row's form of address fills the placeholder: three characters plus the two after
    // it make 5, which bills as one message.
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsVar")->text(), "当前短信共5字，按1条计费");

    // Delete the selected rows: every row with that number goes.
    ctl<QAction>(frm, "mnuAddAllCustomerType")->trigger();  // only 其他 brings a number not present yet
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共4个号码");
    ctl<QTableView>(frm, "DBGridEhVar")->selectRow(1);
    ctl<QPushButton>(frm, "btnDeleteNumbersVar")->click();
    // Deleting asks for confirmation first. The fixture's default answer lets it go ahead, so the
    // row for A is removed.
    EXPECT_EQ(shownTexts().last(), "确认要删除选中的手机号码吗？");
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共3个号码");
    EXPECT_FALSE(tableColumn("select field1 from tmpCustomerInfo").contains(A));

    // Cancelling the confirmation of the clear button keeps all three recipients.
    msgs.answer(ui::mrCancel);
    ctl<QPushButton>(frm, "btnClearNumbersVar")->click();
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共3个号码");
    ctl<QAction>(frm, "mnuClearNumbersVar")->trigger();
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");
    const int shown = int(msgs.shown.size());
    // The grid is empty, so the clear button must show no box, and the message count taken just
    // before lets the next check count only the preview's warning.
    ctl<QPushButton>(frm, "btnClearNumbersVar")->click();  // empty: asks nothing
    ctl<QPushButton>(frm, "btnSmsPreview")->click();
    EXPECT_EQ(msgs.shown.size(), shown + 1);
    EXPECT_EQ(msgs.shown.last().text, "请设置接收短信的手机号码！");
    // Preview stops at the missing-recipient warning and hands nothing to the host.
    EXPECT_TRUE(host.previews.isEmpty());
}

TEST_F(SendPageCustomers, HandOverFromOtherPages)
{
    sysclock::setClock([] { return QDateTime(QDate(2026, 6, 15), QTime(8, 0)); });
    // Two birthdays fall on the fixed day, one stored as a date and one with a midnight time; the
    // third is a day later and must not be picked.
    addCustomer(10, "13700000001", "生日一", "一哥", "1990-06-15");
    addCustomer(11, "13700000002", "生日二", "二哥", "1985-06-15 00:00:00");
    addCustomer(11, "13700000003", "不是今天", "三哥", "1985-06-16");
    dm->UniConnection1.execSql("update FieldDefines set AutoRemindSmsNote='生日快乐', AutoRemindProductIndex=-1, "
                               "AutoRemindInsertAppellation='0' where FieldName='Birthday'");
    // The Birthday field definition may or may not exist in the fixture's data. The update covers
    // it when present and the insert creates it otherwise, and the ID is then read back.
    if (tableColumn("select ID from FieldDefines where FieldName='Birthday'").isEmpty())
        dm->UniConnection1.execSql("insert into FieldDefines (ID,UserId,TableName,FieldName,AutoRemindSmsNote,"
                                   "AutoRemindInsertAppellation,AutoRemindProductIndex) values(900,1,'CustomerInfo',"
                                   "'Birthday','生日快乐','0',-1)");
    const int fieldId = tableColumn("select ID from FieldDefines where FieldName='Birthday' limit 1").first().toInt();

    // Checked on purpose: the hand-over must clear timed sending.
    ctl<QCheckBox>(frm, "chkTimerSendNormal")->click();
    // With no form of address wanted, the reminder goes to the normal tab as plain numbers with
    // the field's text as the message.
    frm->SendAutoRemindSms(fieldId);
    EXPECT_EQ(host.pageShows, 1);
    EXPECT_EQ(ctl<QTabWidget>(frm, "pcSendSms")->currentIndex(), 0);
    EXPECT_EQ(ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->toPlainText(), "生日快乐");
    EXPECT_FALSE(ctl<QCheckBox>(frm, "chkTimerSendNormal")->isChecked());
    EXPECT_EQ(numbers(), (QStringList{"13700000001", "13700000002"}));

    // Asking for the form of address switches the reminder to the variable tab, drawing its two
    // recipients from customer info.
    dm->UniConnection1.execSql(
        QStringLiteral("update FieldDefines set AutoRemindInsertAppellation='1' where ID=%1").arg(fieldId));
    frm->SendAutoRemindSms(fieldId);
    EXPECT_EQ(ctl<QTabWidget>(frm, "pcSendSms")->currentIndex(), 1);
    EXPECT_TRUE(ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->isChecked());
    EXPECT_EQ(ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->toPlainText(), "生日快乐");
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共2个号码");

    // Records: a variable record only shows the page; a survey record fills the normal tab.
    dm->UniConnection1.execSql(
        "insert into SmsRecords (ID,UserId,SendType,SmsNote) values(1,1,'2','变量'),(2,1,'3','调查')");
    dm->UniConnection1.execSql(
        QStringLiteral("insert into SmsRecordDetails (RecordId,MobileNumber) values(2,'%1'),(2,'%2'),(2,'%1')")
            .arg(A, B));
    frm->ResendSms(1);
    EXPECT_EQ(ctl<QTabWidget>(frm, "pcSendSms")->currentIndex(), 1);
    // The survey box is checked first so the check after the resend shows the resend unchecks it
    // and disables its keywords.
    ctl<QCheckBox>(frm, "chkSmsInvestNormal")->click();
    // The record has send type 3. Its details list A twice, and the resend keeps each number once,
    // in first-seen order.
    frm->ResendSms(2);
    EXPECT_EQ(ctl<QTabWidget>(frm, "pcSendSms")->currentIndex(), 0);
    EXPECT_EQ(ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->toPlainText(), "调查");
    EXPECT_FALSE(ctl<QCheckBox>(frm, "chkSmsInvestNormal")->isChecked());
    EXPECT_FALSE(ctl<QLineEdit>(frm, "edtInvestReplysNormal")->isEnabled());
    EXPECT_EQ(numbers(), (QStringList{A, B}));

    // Unlike a resend, `SendSms` keeps repeated numbers and empties the message text.
    frm->SendSms(A + "\r\n" + A + "\r\n");
    EXPECT_EQ(numbers(), (QStringList{A, A}));
    EXPECT_TRUE(ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->toPlainText().isEmpty());

    // An empty hand-over leaves the list alone, while a non-empty one replaces the whole list
    // rather than adding to it.
    frm->FrmCustomerbtnAddToSendClick({});
    EXPECT_EQ(numbers(), (QStringList{A, A}));
    frm->FrmCustomerbtnAddToSendClick({C});
    EXPECT_EQ(numbers(), QStringList{C});
    EXPECT_TRUE(msgs.shown.isEmpty());
}

// A database error in an add or a hand-over is shown: the list would otherwise look complete.
TEST_F(SendPageCustomers, DatabaseFailuresOfTheAddsAndHandOversAreShown)
{
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->click();
    // The trigger aborts every insert into the recipient table with the message 'disk full'. It is
    // a TEMP trigger, so it lasts only for this connection.
    dm->UniConnection1.execSql(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON tmpCustomerInfo BEGIN SELECT RAISE(ABORT,'disk full'); END");
    auto *tree = ctl<QTreeWidget>(frm, "treeCustomerType");
    // The first top-level node is used so the add would insert at least one row before the trigger
    // stops it.
    tree->setCurrentItem(tree->topLevelItem(0));
    ctl<QAction>(frm, "mnuAddCurrentCustomerTypeAddSubs")->trigger();
    // Only one box appears even though several rows would be inserted, and the count stays at
    // zero.
    EXPECT_EQ(shownTexts(), QStringList{"添加客户失败>>disk full"}) << "the first failure ends the add";
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");

    msgs.shown.clear();
    sysclock::setClock([] { return QDateTime(QDate(2026, 6, 15), QTime(8, 0)); });
    addCustomer(10, "13700000001", "生日一", "一哥", "1990-06-15");
    dm->UniConnection1.execSql("insert into FieldDefines (ID,UserId,TableName,FieldName,AutoRemindSmsNote,"
                               "AutoRemindInsertAppellation,AutoRemindProductIndex) values(900,1,'CustomerInfo',"
                               "'Birthday','生日快乐','1',-1)");
    // The trigger is still in place, so the reminder that needs the variable tab fails and returns
    // false after its own message.
    EXPECT_FALSE(frm->SendAutoRemindSms(900));
    EXPECT_EQ(shownTexts(), QStringList{"准备提醒短信失败>>disk full"});

    msgs.shown.clear();
    dm->UniConnection1.execSql("insert into SmsRecords (ID,UserId,SendType,SmsNote) values(2,1,'1','再发')");
    // Renaming the details table away makes the resend's read fail. It is renamed back right after
    // the call so no failed assertion below can leave the database without it.
    dm->UniConnection1.execSql("alter table SmsRecordDetails rename to DetailsGone");
    frm->ResendSms(2);
    dm->UniConnection1.execSql("alter table DetailsGone rename to SmsRecordDetails");
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("读取发送记录失败>>")) << msgs.shown[0].text.toStdString();
    // The error box carries the database's text, which names the missing table.
    EXPECT_TRUE(msgs.shown[0].text.contains("SmsRecordDetails")) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(msgs.shown[0].caption, "错误");
}

// ---------------------------------------------------------------- workbook recipients

// A small widget asked to repaint every few milliseconds: it paints whenever the window's event
// loop runs, and tells each paint.
class PaintProbe : public QWidget {
public:
    // An 8 by 8 widget at the parent's corner, shown and raised so it stays visible and receives
    // paint events.
    explicit PaintProbe(QWidget *parent) : QWidget(parent)
    {
        setGeometry(0, 0, 8, 8);
        show();
        raise();
        // `update` only schedules a paint, so the 2 ms timer yields a paint each time the event
        // loop gets to run, never more.
        connect(&m_ask, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_ask.start(2);
    }
    // Called from every paint event when set. Clearing it stops the probe from calling back.
    std::function<void()> onPaint;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (onPaint)
            onPaint();
    }

private:
    QTimer m_ask;
};

class SendPageWorkbook : public SendPageTest {
protected:
    // Writes one sheet with the given rows under the test folder and returns its path. `writeText`
    // takes the column before the row, and empty strings leave the cell unwritten so they read as
    // blank.
    QString writeBook(const QString &name, const QList<QStringList> &rows)
    {
        const QString path = dir.file(name);
        wb::WorkbookWriter w(path);
        const int s = w.addWorksheet("S");
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isEmpty())
                    w.writeText(s, c, r, rows[r][c]);
        // `EXPECT`, not `ASSERT`, because a gtest `ASSERT` can only be used in a function
        // returning void.
        EXPECT_TRUE(w.save()) << w.errorText().toStdString();
        return path;
    }
    // Makes the file chooser answer with the path, switches to the variable tab and clicks its
    // select button, so the page reads the workbook at once.
    void choose(const QString &path)
    {
        files.choose(path);
        ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
        ctl<QPushButton>(frm, "btnSelectExcelFileVar")->click();
    }
    // The variable names the list offers, in list order.
    QStringList vars() const
    {
        QStringList out;
        for (int i = 0; i < ctl<QListWidget>(frm, "lstSmsVars")->count(); ++i)
            out.append(ctl<QListWidget>(frm, "lstSmsVars")->item(i)->text());
        return out;
    }
};

TEST_F(SendPageWorkbook, FixtureGivesVariablesAndValidRecipients)
{
    choose(fixturePath("variable-recipients.xlsx"));
    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts().join("|").toStdString();
    // The first row of the workbook gives the variable names, headings with brackets included.
    EXPECT_EQ(vars(), (QStringList{"手机", "姓名", "金额(元)", "到期日"}));
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共4个号码");
    EXPECT_EQ(tableColumn("select field1 from tmpCustomerExcel order by rowid"),
              (QStringList{"13800138000", "13912345678", "15011112222", "18600001111"}));
    // The name containing dollar-digit and backslash-digit sequences is stored exactly as written,
    // with nothing substituted.
    EXPECT_EQ(tableColumn("select field2 from tmpCustomerExcel where field1='18600001111'"), QStringList{"王$1五\\1"});
    // The grid's column headings are the workbook's headings, not the table's field names.
    EXPECT_EQ(ctl<QTableView>(frm, "DBGridEhVar")->model()->headerData(2, Qt::Horizontal).toString(), "金额(元)");
}

// A workbook whose rows cannot be stored says so instead of showing an empty recipient list.
TEST_F(SendPageWorkbook, RecipientsThatCannotBeStoredAreAnError)
{
    choose(fixturePath("variable-recipients.xlsx"));
    ASSERT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共4个号码");
    dm->UniConnection1.execSql(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON tmpCustomerExcel BEGIN SELECT RAISE(ABORT,'disk full'); END");
    // Reloading re-reads the chosen file, so the aborted inserts show one error box and the grid
    // is left empty rather than partly filled.
    ctl<QPushButton>(frm, "btnReloadExcelFileVar")->click();
    EXPECT_EQ(shownTexts(), QStringList{"导入接收者失败>>disk full"});
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");
}

// Signing in again (as another account) empties the path, and with it the recipients it gave.
TEST_F(SendPageWorkbook, EmptyingThePathEmptiesTheRecipients)
{
    choose(fixturePath("variable-recipients.xlsx"));
    ASSERT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共4个号码");
    // Signing in again clears the path and with it the stored rows, the variables and the grid's
    // columns.
    frm->InitUserDatas();
    EXPECT_TRUE(ctl<QLineEdit>(frm, "edtExcelFileVar")->text().isEmpty());
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");
    EXPECT_EQ(tableColumn("select count(*) from tmpCustomerExcel"), QStringList{"0"});
    EXPECT_TRUE(vars().isEmpty());
    EXPECT_EQ(ctl<QTableView>(frm, "DBGridEhVar")->model()->columnCount(), 0);

    choose(fixturePath("variable-recipients.xlsx"));
    // Clearing the path edit by hand has the same effect on the recipients as signing in again.
    ctl<QLineEdit>(frm, "edtExcelFileVar")->clear();
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");
    EXPECT_EQ(frm->UniQuerySmsVar()->rowCount(), 0);
}

TEST_F(SendPageWorkbook, TrimmedNumbersHeaderBreaksAndQuotes)
{
    // The phone cell has blanks on both sides, a heading ends with a line break, one row has no
    // number and one name holds a single quote.
    choose(writeBook("a.xlsx", {{"手机号", "姓名\n"}, {" " + A + " ", "ab'cd"}, {"", "空"}, {B, "乙"}}));
    EXPECT_EQ(vars(), (QStringList{"手机号", "姓名"}));
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共2个号码");
    // Blanks are trimmed from the number, the row without a number is skipped, and the quote is
    // stored as written.
    EXPECT_EQ(tableColumn("select field1 from tmpCustomerExcel order by rowid"), (QStringList{A, B}));
    EXPECT_EQ(tableColumn("select field2 from tmpCustomerExcel order by rowid"), (QStringList{"ab'cd", "乙"}));

    // Switching to the customers and back reads the file again.
    ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->click();
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");
    ctl<QRadioButton>(frm, "optFromExcelFileVar")->click();
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共2个号码");
}

TEST_F(SendPageWorkbook, FailuresSayWhyAndEmptyThePath)
{
    struct Case {
        QString path;
        QString message;
    };
    QFile bad(dir.file("bad.xlsx"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a workbook");
    bad.close();
    // A sheet with only headings, a first column that is not numbers, and a blank first heading
    // all get the same message about the first column.
    const QList<Case> cases = {
        {writeBook("h.xlsx", {{"手机", "姓名"}}), "文件的第一列必须为手机号码！"},
        {writeBook("t.xlsx", {{"手机", "姓名"}, {"abc", "x"}}), "文件的第一列必须为手机号码！"},
        {writeBook("b.xlsx", {{"", "手机"}, {"", A}}), "文件的第一列必须为手机号码！"},
    };
    for (const Case &c : cases) {
        msgs.shown.clear();
        choose(c.path);
        ASSERT_EQ(msgs.shown.size(), 1) << c.path.toStdString();
        EXPECT_EQ(msgs.shown[0].text, c.message);
        EXPECT_TRUE(ctl<QLineEdit>(frm, "edtExcelFileVar")->text().isEmpty());
    }
    // A file that is no workbook and one cut short say so, with the reader's reason.
    const QList<Case> unreadable = {{bad.fileName(), "无法打开文件>>不是Excel文件"},
                                    {fixturePath("broken/truncated.xlsx"),
                                     "无法打开文件>>Excel文件已损坏>>Not a zip archive"}};
    for (const Case &c : unreadable) {
        msgs.shown.clear();
        choose(c.path);
        ASSERT_EQ(msgs.shown.size(), 1);
        EXPECT_EQ(msgs.shown[0].text, c.message);
        EXPECT_EQ(msgs.shown[0].caption, "错误");
        // Each failure also empties the path, so no failed file stays chosen.
        EXPECT_TRUE(ctl<QLineEdit>(frm, "edtExcelFileVar")->text().isEmpty());
    }
}

// The workbook is read on a worker under the progress box; once all its recipients are sent, the
// path, the variables and the grid's columns go with them until a file is chosen again.
TEST_F(SendPageWorkbook, ReadOnAWorkerAndGoneWithItsNamesOnceAllAreSent)
{
    // Work off the window's thread holds the commands while it runs.
    QObject watch;
    bool held = false;
    QObject::connect(&ui::commandState(), &TCommandState::changed, &watch,
                     [&held] { held = held || ui::commandState().busy(); });
    choose(fixturePath("variable-recipients.xlsx"));
    EXPECT_TRUE(held);
    ASSERT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共4个号码");

    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText("{姓名}您好");
    // Dropping all four sent rows empties the recipients and clears the path, the variables and
    // the grid's columns.
    ctl<TFrmSmsVar>(frm, "SmsVar")->DropSentSmsVarRows(4);  // what the page does after a send of all
    EXPECT_TRUE(ctl<QLineEdit>(frm, "edtExcelFileVar")->text().isEmpty());
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");
    EXPECT_TRUE(vars().isEmpty());
    QAbstractItemModel *grid = ctl<QTableView>(frm, "DBGridEhVar")->model();
    EXPECT_EQ(grid->columnCount(), 0);
    EXPECT_EQ(grid->rowCount(), 0);
    // With no recipient left the template counter reads zero, though the template still has text.
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsVar")->text(), "当前短信共0字，按0条计费");

    // The tab's own clearing shows no columns named after the table's fields either.
    frm->ClearSmsVarTable();
    EXPECT_EQ(grid->columnCount(), 0);
    choose(fixturePath("variable-recipients.xlsx"));
    // Choosing the file again brings the variables back. "{姓名}您好" counts 4, so the first row's
    // name fills the placeholder with two characters.
    EXPECT_EQ(vars().size(), 4);
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsVar")->text(), "当前短信共4字，按1条计费");
}

// Without a recipient there is nothing to count: the template counter says 0 and 0, whatever is written.
TEST_F(SendPageWorkbook, TemplateCounterIsZeroWithoutARecipient)
{
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    // There are no recipients yet, so the counter stays at zero even with text in the template.
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->insertPlainText("您好");
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsVar")->text(), "当前短信共0字，按0条计费");
    choose(writeBook("one.xlsx", {{"手机", "姓名"}, {A, "甲"}}));
    // One recipient and a template without a variable give the plain length, 2.
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsVar")->text(), "当前短信共2字，按1条计费");
    ctl<QAction>(frm, "mnuClearNumbersVar")->trigger();
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsVar")->text(), "当前短信共0字，按0条计费");
    // Switching to customer info with no rows keeps the counter at zero after further typing.
    ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->click();
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->insertPlainText("！");
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsVar")->text(), "当前短信共0字，按0条计费");
}

// The recipients keep the order they came in: the grid offers no sort, and a click on a heading
// changes nothing.
TEST_F(SendPageWorkbook, RecipientGridOffersNoSort)
{
    choose(writeBook("s.xlsx", {{"手机", "姓名"}, {B, "乙"}, {A, "甲"}}));
    auto *view = ctl<QTableView>(frm, "DBGridEhVar");
    QHeaderView *header = view->horizontalHeader();
    EXPECT_FALSE(header->isSortIndicatorShown());
    // Non-clickable sections cannot emit the click that would start a sort.
    EXPECT_FALSE(header->sectionsClickable());
    // The click lands five pixels inside the first section, halfway down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), B);
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), A);
}

// A large workbook goes in while the window paints and the progress moves: the rows reach the table
// a chunk at a time, with the window's event loop run between chunks.
TEST_F(SendPageWorkbook, ALargeWorkbookGoesInWhileTheWindowPaints)
{
    constexpr int rows = 60000;
    const QString path = dir.file("big.xlsx");
    {
        // Rows are written in order, which suits a writer producing this many rows.
        wb::WorkbookWriter w(path, wb::WorkbookWriter::Order::RowsInOrder);
        const int sheet = w.addWorksheet("S");
        w.writeText(sheet, 0, 0, "手机");
        w.writeText(sheet, 1, 0, "姓名");
        w.writeText(sheet, 2, 0, "金额");
        for (int r = 1; r <= rows; ++r) {
            // The numbers run from 13000000001 upward and stay eleven digits for all 60000 rows.
            w.writeText(sheet, 0, r, QString::number(13000000000LL + r));
            w.writeText(sheet, 1, r, QStringLiteral("客户%1").arg(r));
            w.writeText(sheet, 2, r, QString::number(r % 1000));
        }
        ASSERT_TRUE(w.save()) << w.errorText().toStdString();
    }
    // Each paint of a widget on the page notes the rows the table holds then (the table's own
    // connection sees the rows not yet committed).
    PaintProbe probe(frm.get());
    // -1 means the count could not be read, for example while the table does not exist yet.
    qint64 stored = -1;
    int partial = 0;
    probe.onPaint = [&] {
        try {
            // The query runs on the page's own connection, which sees rows the read has inserted
            // but not yet committed.
            db::Query q(&dm->UniConnection1);
            q.setSql("select count(*) from tmpCustomerExcel");
            q.open();
            stored = q.asInteger(0);
        } catch (const db::DbError &) {
            stored = -1;
        }
        // Only a count between 1 and rows-1 proves that a paint happened partway through the
        // import.
        if (stored > 0 && stored < rows)
            ++partial;
    };
    choose(path);
    // Cleared so that no later paint runs the lambda that writes to `stored` and `partial`.
    probe.onPaint = nullptr;
    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts().join("|").toStdString();
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), QStringLiteral("共%1个号码").arg(rows));
    // At least three paints with a partial count show the rows arrive in chunks with the event
    // loop run in between.
    EXPECT_GE(partial, 3);
}

// One caret case for inserting a variable. `caret` and `selectionEnd` are character positions in
// `text`, and `expectedCaret` is where the cursor must end up after the insertion.
struct InsertCase {
    const char *name;
    QString text;
    int caret;
    int selectionEnd;  // -1: no selection
    QString expected;
    int expectedCaret;
};

using testsupport::operator<<;

// Each case gets a fresh workbook fixture, and `testsupport::operator<<` prints the case when a
// check fails.
class InsertVariable : public SendPageWorkbook, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertVariable, LandsWhereTheCaretWas)
{
    const InsertCase &c = GetParam();
    // The workbook's variables are phone then name, so row 1 of the list is the name variable.
    choose(writeBook("v.xlsx", {{"手机", "姓名"}, {A, "甲"}}));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText(c.text);
    QTextCursor cur = ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->textCursor();
    cur.setPosition(c.caret);
    if (c.selectionEnd >= 0)
        cur.setPosition(c.selectionEnd, QTextCursor::KeepAnchor);
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setTextCursor(cur);
    // The double-click handler is called while no variable is current, and it must leave the text
    // untouched.
    ctl<TFrmSmsVar>(frm, "SmsVar")->lstSmsVarsDblClick();  // nothing selected: nothing happens
    EXPECT_EQ(ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->toPlainText(), c.text);
    ctl<QListWidget>(frm, "lstSmsVars")->setCurrentRow(1);
    ctl<QAction>(frm, "mnuInsertSmsVar")->trigger();
    EXPECT_EQ(ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->toPlainText(), c.expected);
    EXPECT_EQ(ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->textCursor().position(), c.expectedCaret);
}

INSTANTIATE_TEST_SUITE_P(Cases, InsertVariable,
                         ::testing::Values(InsertCase{"EmptyTemplate", "", 0, -1, "{姓名}", 4},
                                           InsertCase{"BlankTemplate", "   ", 2, -1, "{姓名}", 4},
                                           InsertCase{"MidText", "您好！", 2, -1, "您好{姓名}！", 6},
                                           InsertCase{"LeadingBlanks", "  您好！", 4, -1, "您好{姓名}！", 6},
                                           InsertCase{"CaretInTrailingBlanks", "您好  ", 4, -1, "您好{姓名}", 6},
                                           InsertCase{"SelectionReplaced", "您好先生！", 2, 4, "您好{姓名}！", 6}),
                         [](const ::testing::TestParamInfo<InsertCase> &info) { return std::string(info.param.name); });

TEST_F(SendPageWorkbook, PreviewChecksThenHandsOverTheTemplate)
{
    choose(writeBook("p.xlsx", {{"手机", "姓名"}, {A, "甲"}}));
    ctl<QPushButton>(frm, "btnSmsPreview")->click();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, "请输入短信内容！");
    // The warning puts focus back on the note. The alternative covers runs where no window holds
    // focus at all.
    EXPECT_TRUE(ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->hasFocus() || !QApplication::focusWidget());
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText(" {姓名}好 ");
    ctl<QPushButton>(frm, "btnSmsPreview")->click();
    // The host receives the trimmed template, the recipient table and the variable names, which
    // the fixture joins with bars and commas.
    EXPECT_EQ(host.previews, QStringList{"{姓名}好|tmpCustomerExcel|手机,姓名"});
}

}  // namespace
