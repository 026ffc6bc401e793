// The customer page with its customer, field definition and advanced search dialogs, driven
// offscreen on a real encrypted database.
#include "CustomerPageFixture.h"
#include "TestDb.h"

#include "platform/Workbook.h"
#include "ui/customers/uDialogAdSearch.h"
#include "ui/customers/uDialogCustomerFieldDefines.h"
#include "ui/customers/uDialogCustomerInfo.h"
#include "ui/customers/uFrameCustomField.h"
#include "ui/kit/OptionalDateEdit.h"
#include "ui/prompt/uFramePrompt.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/send/uNumberListModel.h"
#include "ui/shell/uFormMain.h"

#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTimer>

namespace {

// "suiButton1" confirms a dialog, and "suiButton2" cancels it.
void clickOk(QWidget *dlg, const char *button = "suiButton1")
{
    QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton);
}

void type(QWidget *dlg, const char *name, const QString &text)
{
    auto *edit = ctl<QLineEdit>(dlg, name);
    // The field is cleared first, so the text replaces whatever the dialog already showed.
    edit->clear();
    // The test library types ASCII only; other text arrives as an input method would put it.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    // ASCII text goes in key by key, so the field's input filtering takes part. Other text is
    // inserted in one piece.
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

}  // namespace

TEST_F(CustomerPageTest, AddChangeAndDeleteACustomerWithCustomFields)
{
    // A text and a date custom field switched on and shown.
    dm->UniConnection1.execSql("update FieldDefines set IsUsed='1',IsDisplay='1',Title='会员号' "
                               "where FieldName='CustomField1' and UserId=1");
    // This turns on and shows CustomField1, a text field, and CustomField11, a date field.
    // InitDatas() then makes the page read the new definitions.
    dm->UniConnection1.execSql("update FieldDefines set IsUsed='1',IsDisplay='1',Title='入会日' "
                               "where FieldName='CustomField11' and UserId=1");
    frm->InitDatas();
    // The spy counts the page's signal that the set of customers changed.
    QSignalSpy changed(frm.get(), &TFrmCustomer::OnCustomerChanged);

    // Refusals keep the dialog open with the input; a valid customer then closes it.
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "增加客户资料");
        EXPECT_TRUE(ctl<TOptionalDateEdit>(dlg, "ddtBirthday")->isEmpty());
        // Confirming with no mobile number is refused, and the dialog stays open. The message is
        // checked after the dialog closes.
        clickOk(dlg);
        // The letter is filtered out, and the digits on both sides of it are kept.
        type(dlg, "edtMobileNumber", "1380013800a0");  // the letter never gets in
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edtMobileNumber")->text(), "13800138000");
        type(dlg, "edtName", "O'Brien");
        ctl<QRadioButton>(dlg, "optMale")->click();
        // Only the two custom fields switched on above get rows. The date field is left unset, so
        // it must be stored empty.
        const auto rows = dlg->CustomFields();
        ASSERT_EQ(rows.size(), 2);
        for (TFrmCustomField *row : rows)
            if (row->objectName() == "frmCustomField1")
                row->SetValue("VIP-7");
        clickOk(dlg);
    });
    child<QPushButton>("btnAdd")->click();
    EXPECT_EQ(shown(), QStringList{"手机号码不能为空！"});
    // Dates the user never set stay empty; the custom text is stored.
    EXPECT_EQ(rows("select MobileNumber,Name,Sex,Birthday,CustomField1,CustomField11,TypeId from CustomerInfo"),
              QStringList{QString("13800138000|O'Brien|2||VIP-7||%1").arg(typeA)});
    // The list is refreshed from the add alone, with no separate reload.
    EXPECT_EQ(count(), "共1条记录");
    // One add means one change signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(child<QPushButton>("btnModify")->isEnabled());
    EXPECT_EQ(grid()->text(0, "Sex"), "女");
    // The grid header shows the title given in FieldDefines, not the field's name.
    EXPECT_EQ(grid()->headerData(grid()->columnOf("CustomField1"), Qt::Horizontal).toString(), "会员号");

    // The same number again in the same type is refused.
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        type(dlg, "edtMobileNumber", "13800138000");
        clickOk(dlg);
        // After the duplicate is refused, the dialog is cancelled so that click() returns.
        clickOk(dlg, "suiButton2");
    });
    child<QPushButton>("btnAdd")->click();
    EXPECT_EQ(shown().last(), "手机号码已存在！");

    // Modify: the stored values come back; a date set now is stored, a whole date typed into the
    // empty birthday as typed.
    selectRows({0});
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "修改客户资料");
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edtName")->text(), "O'Brien");
        EXPECT_TRUE(ctl<QRadioButton>(dlg, "optMale")->isChecked());
        // The save-and-continue box is hidden when modifying.
        EXPECT_FALSE(ctl<QCheckBox>(dlg, "chkSaveContinue")->isVisible());
        for (TFrmCustomField *row : dlg->CustomFields()) {
            if (row->objectName() == "frmCustomField1")
                EXPECT_EQ(row->GetValue(), "VIP-7");
            else
                row->SetValue("2024-02-29");
        }
        // The whole date is typed into the empty birthday. It is before 1900 and must still be
        // stored as typed.
        QTest::keyClicks(ctl<TOptionalDateEdit>(dlg, "ddtBirthday"), "1895-05-05");
        type(dlg, "edtName", "张三");
        clickOk(dlg);
    });
    child<QPushButton>("btnModify")->click();
    EXPECT_EQ(rows("select Name,Birthday,CustomField11 from CustomerInfo"), QStringList{"张三|1895-05-05|2024-02-29"});
    EXPECT_EQ(listedNames(), QStringList{"张三"});
    // A modify changes no customer set, so the signal count stays at the one from the add.
    EXPECT_EQ(changed.count(), 1) << "a modification changes no set of customers";

    // Delete asks first; "取消" keeps the row, "确定" removes it.
    selectRows({0});
    // The next confirmation is answered with cancel. The second delete has no answer queued, and
    // the empty table after it shows that it went through.
    msgs.answer(ui::mrCancel);
    child<QPushButton>("btnDelete")->click();
    EXPECT_EQ(listedNames(), QStringList{"张三"});
    selectRows({0});
    child<QPushButton>("btnDelete")->click();
    EXPECT_EQ(shown().last(), "确认要删除选中的客户资料吗？");
    EXPECT_TRUE(rows("select ID from CustomerInfo").isEmpty());
    EXPECT_EQ(count(), "共0条记录");
    // With nothing listed, the modify and delete buttons are disabled.
    EXPECT_FALSE(child<QPushButton>("btnModify")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("btnDelete")->isEnabled());
}

TEST_F(CustomerPageTest, OldDatesSurviveAModify)
{
    // Only '' and 1899-12-30 mean "no date": a birthday or a custom date before 1900 is kept.
    dm->UniConnection1.execSql("update FieldDefines set IsUsed='1',IsDisplay='1',Title='入会日' "
                               "where FieldName='CustomField11' and UserId=1");
    frm->InitDatas();
    const struct {
        const char *birthday;
        const char *custom;
    } cases[] = {{"1895-05-05", "1899-12-31"}, {"1900-01-01", "1895-05-05 00:00:00"}, {"1899-12-30", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.birthday);
        // The table is emptied on each pass, so the rows() query below returns just this case's
        // customer.
        dm->UniConnection1.execSql("delete from CustomerInfo");
        const int id = addCustomer(typeA, "13800000001", "old", c.birthday);
        dm->UniConnection1.execSql(
            QString("update CustomerInfo set CustomField11='%1' where ID=%2").arg(c.custom).arg(id));
        // The type is selected again so that the page lists the customer just inserted through
        // SQL.
        selectType(typeA);
        selectRows({0});
        whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
            type(dlg, "edtName", "changed");
            clickOk(dlg);
        });
        child<QPushButton>("btnModify")->click();
        // Only the zero date reads back empty; every other birthday is expected back unchanged.
        const QString birthday = QString(c.birthday) == "1899-12-30" ? QString() : QString(c.birthday);
        EXPECT_EQ(rows("select Name,Birthday,CustomField11 from CustomerInfo"),
                  QStringList{"changed|" + birthday + "|" + c.custom});
    }
}

TEST_F(CustomerPageTest, SaveAndContinueKeepsAddingToTheSameType)
{
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        // With the box checked, a save keeps the dialog open and empties it for the next customer
        // of the same type.
        ctl<QCheckBox>(dlg, "chkSaveContinue")->setChecked(true);
        type(dlg, "edtMobileNumber", "13800000001");
        clickOk(dlg);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(ctl<QLineEdit>(dlg, "edtMobileNumber")->text().isEmpty());
        type(dlg, "edtMobileNumber", "13800000002");
        clickOk(dlg);
        // After the second save, the dialog is cancelled to end the loop.
        clickOk(dlg, "suiButton2");
    });
    child<QPushButton>("btnAdd")->click();
    EXPECT_EQ(rows("select MobileNumber from CustomerInfo order by ID"), (QStringList{"13800000001", "13800000002"}));
    EXPECT_EQ(count(), "共2条记录") << "each save refreshed the list";
}

TEST_F(CustomerPageTest, FieldDefinitionsDecideTheGridColumns)
{
    // A field is shown only when the grid has a column for it.
    auto visible = [this](const char *field) { return grid()->columnOf(field) >= 0; };
    ASSERT_TRUE(visible("Name"));
    ASSERT_FALSE(visible("CustomField2"));

    // Hide "姓名", switch on and rename a custom field: cancelled first, then saved.
    auto edit = [](TDlgCustomerFieldDefines *dlg) {
        // Column 1 of the system grid is the display check. Unchecking it for 姓名 hides that
        // column.
        QTableWidget *sys = dlg->SystemGrid();
        for (int r = 0; r < sys->rowCount(); ++r)
            if (sys->item(r, 0)->text() == "姓名")
                sys->item(r, 1)->setCheckState(Qt::Unchecked);
        QTableWidget *cus = dlg->CustomGrid();
        // Custom row 1 is CustomField2. Its columns are: 1 title, 2 used, 3 display. The row is
        // made current before editing it.
        cus->setCurrentCell(1, 1);
        cus->item(1, 1)->setText("微信");
        cus->item(1, 2)->setCheckState(Qt::Checked);
        cus->item(1, 3)->setCheckState(Qt::Checked);
        // Moving the current cell to another row ends the edit of row 1.
        cus->setCurrentCell(2, 1);
    };
    whenShown<TDlgCustomerFieldDefines>([&](TDlgCustomerFieldDefines *dlg) {
        edit(dlg);
        // Cancelling keeps the old definitions, as the checks right after show.
        clickOk(dlg, "suiButton2");
    });
    child<QPushButton>("btnFieldDefines")->click();
    EXPECT_TRUE(visible("Name"));
    EXPECT_FALSE(visible("CustomField2"));

    whenShown<TDlgCustomerFieldDefines>([&](TDlgCustomerFieldDefines *dlg) {
        edit(dlg);
        clickOk(dlg);
    });
    child<QPushButton>("btnFieldDefines")->click();
    EXPECT_FALSE(visible("Name"));
    ASSERT_TRUE(visible("CustomField2"));
    EXPECT_EQ(grid()->headerData(grid()->columnOf("CustomField2"), Qt::Horizontal).toString(), "微信");
    // The saved row has the new title and is both used and displayed.
    EXPECT_EQ(rows("select Title,IsUsed,IsDisplay from FieldDefines where FieldName='CustomField2' and UserId=1"),
              QStringList{"微信|1|1"});
}

// A click on a check box edits its row without making the row current: the row edited before is
// still saved, as is the clicked one.
TEST_F(CustomerPageTest, FieldDefinitionsSaveEveryEditedRowAlsoAfterAClickInAnotherRow)
{
    // This clicks inside the check indicator that the style draws for the cell, as a user would.
    // setCheckState() would not test the mouse path.
    const auto clickCheck = [](QTableWidget *grid, int row, int column) {
        QStyleOptionViewItem opt;
        opt.initFrom(grid->viewport());
        opt.rect = grid->visualItemRect(grid->item(row, column));
        opt.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    };
    whenShown<TDlgCustomerFieldDefines>([&](TDlgCustomerFieldDefines *dlg) {
        QTableWidget *cus = dlg->CustomGrid();
        cus->setCurrentCell(1, 1);
        cus->item(1, 1)->setText("微信");
        clickCheck(cus, 1, 2);
        // Row 2 is only clicked and never made current; it must still be saved.
        clickCheck(cus, 2, 2);
        EXPECT_EQ(cus->currentRow(), 1) << "the click made no row current";
        EXPECT_EQ(cus->item(1, 2)->checkState(), Qt::Checked);
        EXPECT_EQ(cus->item(2, 2)->checkState(), Qt::Checked);
        clickOk(dlg);
    });
    child<QPushButton>("btnFieldDefines")->click();
    EXPECT_TRUE(shown().isEmpty());
    // Both rows are saved as used, with display left unchecked. Row 2 keeps its default title.
    EXPECT_EQ(rows("select FieldName,Title,IsUsed,IsDisplay from FieldDefines where IsCustom='1' and IsUsed='1' "
                   "and UserId=1 order by ID"),
              (QStringList{"CustomField2|微信|1|0", "CustomField3|文本字段3|1|0"}));
}

TEST_F(CustomerPageTest, CustomFieldRulesRefuseARowAndKeepItsValues)
{
    struct Case {
        QString title;
        bool used, display, remind;
        // The custom grid's columns are: 1 title, 2 used, 3 display, 4 remind.
        int row;  // 0: a text field, 10: a date field
        QString warning;
    } cases[] = {
        {"", true, false, false, 0, "字段名称不能为空！"},
        {"x", false, true, false, 0, "未启用的字段不能显示！"},
        {"x", false, false, true, 10, "未启用的字段不能自动提醒！"},
        {"x", true, false, true, 0, "只有日期字段才能设置为自动提醒！"},
        {"文本字段2", true, false, false, 0, "字段名称不能重复！"},
        {"手机号码", true, false, false, 0, "字段名称不能重复！"},
    };
    for (const Case &c : cases) {
        msgs.shown.clear();
        whenShown<TDlgCustomerFieldDefines>([&](TDlgCustomerFieldDefines *dlg) {
            QTableWidget *cus = dlg->CustomGrid();
            cus->setCurrentCell(c.row, 1);
            cus->item(c.row, 1)->setText(c.title);
            cus->item(c.row, 2)->setCheckState(c.used ? Qt::Checked : Qt::Unchecked);
            cus->item(c.row, 3)->setCheckState(c.display ? Qt::Checked : Qt::Unchecked);
            cus->item(c.row, 4)->setCheckState(c.remind ? Qt::Checked : Qt::Unchecked);
            // Leaving the edited row checks it. The refusal restores the row's previous values,
            // which the next line checks.
            cus->setCurrentCell(c.row + 1, 1);
            EXPECT_EQ(cus->item(c.row, 1)->text(), c.row ? "日期字段1" : "文本字段1");
            clickOk(dlg);
        });
        child<QPushButton>("btnFieldDefines")->click();
        // Each case gives exactly its own single warning.
        EXPECT_EQ(shown(), QStringList{c.warning}) << c.warning.toStdString();
    }
    // No refused row was saved.
    EXPECT_EQ(rows("select count(*) from FieldDefines where IsUsed='1' and IsCustom='1'"), QStringList{"0"});
}

TEST_F(CustomerPageTest, MonthListsLeaveOutCustomersWithoutADate)
{
    addCustomer(typeA, "13800000001", "june", "1990-06-20");
    addCustomer(typeB, "13800000002", "today", "1985-06-12 00:00:00");
    // The empty date, the zero date 1899-12-30 and the text 'null' each mean no date here.
    addCustomer(typeA, "13800000003", "empty", "");
    addCustomer(typeA, "13800000004", "zero", "1899-12-30");
    addCustomer(typeA, "13800000005", "null", "null");
    addCustomer(typeA, "13800000006", "may", "1990-05-12");
    // This customer belongs to another account, with UserId 2 and type 99.
    addCustomer(99, "13800000007", "other account", "1990-06-12", 2);

    frm->ShowBirthdayCustomers();
    // Only the two June birthdays are listed. 'may', the three dateless customers and the other
    // account's customer are not.
    EXPECT_EQ(listedNames(), (QStringList{"june", "today"}));
    EXPECT_EQ(count(), "共2条记录");
    // A month list is not tied to a type, so no type stays selected.
    EXPECT_EQ(frm->TypeTree()->currentItem(), nullptr);
    // With true, the narrower list keeps only 'today'.
    frm->ShowDateCustomers("Birthday", true);
    EXPECT_EQ(listedNames(), QStringList{"today"});

    // The quick search with no type selected covers the account's types, never another account's.
    frm->ShowBirthdayCustomers();
    child<QPushButton>("btnSearch")->click();
    // The six are all of account 1's customers in typeA and typeB, without the other account's
    // customer.
    EXPECT_EQ(listedNames().size(), 6);

    // A zero birthday shows empty.
    selectType(typeA);
    const int zero = int(listedNames().indexOf("zero"));
    // The zero date is shown as an empty cell.
    EXPECT_EQ(grid()->text(zero, "Birthday"), "");
}

// A customer that cannot be read is not offered for editing: its empty inputs, saved, would
// overwrite it.
TEST_F(CustomerPageTest, ACustomerThatCannotBeReadIsNotOpenedForEditing)
{
    addCustomer(typeA, "13800000001", "王五");
    selectType(typeA);
    selectRows({0});
    db::Connection other;
    dm->OpenOwnConnection(other);
    // The lock makes reading the customer fail once the modify command starts.
    other.execSql("BEGIN EXCLUSIVE");
    bool leftOpen = false;
    QTimer guard;
    guard.setSingleShot(true);
    // This fires only if a modal dialog is still open after 30 seconds, and then closes it so that
    // the test can end.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            leftOpen = true;
            dlg->reject();
        }
    });
    guard.start(30000);  // only ends a dialog that failed to close itself
    child<QPushButton>("btnModify")->click();
    // click() has returned by this point, so the lock is released before any checks.
    other.execSql("ROLLBACK");
    EXPECT_FALSE(leftOpen);
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_TRUE(shown().last().startsWith("读取客户资料失败>>")) << shown().join("|").toStdString();
    // The stored customer is untouched.
    EXPECT_EQ(rows("select Name from CustomerInfo"), QStringList{"王五"});
}

// A search the database cannot answer (another program holds the file) says so: an empty grid
// alone would read as "no such customer".
TEST_F(CustomerPageTest, AQuickSearchTheDatabaseCannotAnswerSaysSo)
{
    addCustomer(typeA, "13800000001", "王五");
    selectType(typeA);
    ASSERT_EQ(listedNames(), QStringList{"王五"});
    db::Connection other;
    dm->OpenOwnConnection(other);
    // While this lock is held, the search cannot read the database.
    other.execSql("BEGIN EXCLUSIVE");
    child<QLineEdit>("edtSearch")->setText("王");
    child<QPushButton>("btnSearch")->click();
    other.execSql("ROLLBACK");
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith("查找失败>>")) << shown()[0].toStdString();
    // The message is shown with the caption 错误.
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    // The list is left empty, and its count says so.
    EXPECT_EQ(count(), "共0条记录");
}

TEST_F(CustomerPageTest, SearchesWithQuotesAndWildcardsNeitherFailNorInject)
{
    addCustomer(typeA, "13800000001", "O'Brien");
    addCustomer(typeA, "13800000002", "100%_x");
    addCustomer(typeB, "13900000003", "李雷");
    selectType(typeA);

    const struct {
        QString text;
        QStringList names;
    } quick[] = {
        {"'", {"O'Brien"}}, {"%", {"100%_x"}}, {"_", {"100%_x"}}, {"' or '1'='1", {}}, {"", {"O'Brien", "100%_x"}}};
    for (const auto &q : quick) {
        child<QLineEdit>("edtSearch")->setText(q.text);
        child<QPushButton>("btnSearch")->click();
        EXPECT_EQ(listedNames(), q.names) << q.text.toStdString();
    }
    // No search failed.
    EXPECT_TRUE(shown().isEmpty());

    // The advanced search: nothing typed is refused; "所有分组" leaves the selected type.
    whenShown<TDlgAdSearch>([](TDlgAdSearch *dlg) {
        // Confirming with no condition set is refused, and the dialog stays open.
        clickOk(dlg);
        type(dlg, "edtMobileNumber", "13");
        ctl<QRadioButton>(dlg, "optAllType")->setChecked(true);
        clickOk(dlg);
    });
    child<QPushButton>("btnSearchMore")->click();
    // That refusal is the only message.
    EXPECT_EQ(shown(), QStringList{"请设置查询条件！"});
    // With all types searched, typeB's 李雷 is listed too.
    EXPECT_EQ(listedNames(), (QStringList{"O'Brien", "100%_x", "李雷"}));

    whenShown<TDlgAdSearch>([](TDlgAdSearch *dlg) {
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edtMobileNumber")->text(), "13") << "conditions stay";
        ctl<QRadioButton>(dlg, "optCurrentType")->setChecked(true);
        type(dlg, "edtName", "'");
        clickOk(dlg);
    });
    child<QPushButton>("btnSearchMore")->click();
    // The number condition 13 still applies, and the name quote narrows the list to O'Brien.
    EXPECT_EQ(listedNames(), QStringList{"O'Brien"});
    EXPECT_EQ(count(), "共1条记录");
}

// Both searches read the account on a worker: while another connection holds the file's write
// lock, the window's loop runs with the busy cursor, and the rows come once the lock goes.
TEST_F(CustomerPageTest, SearchesReadOnAWorkerWhileTheWindowRuns)
{
    addCustomer(typeA, "13800000001", "王五");
    addCustomer(typeA, "13800000002", "赵六");
    addCustomer(typeB, "13900000003", "王七");
    selectType(typeA);
    db::Connection other;
    // This opens a second connection to the same database file, using the key.
    openKeyed(other, dir.file("tavolin.db"));

    // The lock goes when the window's loop runs with the busy cursor.
    bool sawBusy = false;
    QTimer poll;
    // The lock is released only once the wait cursor is up. A list filled after that shows the
    // search waited off the window's thread while the loop kept running.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (other.inTransaction() && QApplication::overrideCursor() &&
            QApplication::overrideCursor()->shape() == Qt::WaitCursor) {
            sawBusy = true;
            other.commit();
        }
    });
    poll.start(5);
    auto lock = [&] {
        // sawBusy is reset on each lock, so each search has to show the busy cursor on its own.
        sawBusy = false;
        other.execSql("BEGIN EXCLUSIVE");
    };
    // If the poll never released the lock, it is rolled back here, so that a failure does not
    // leave the file locked.
    auto unlock = [&] {
        if (other.inTransaction())
            other.rollback();
    };

    child<QLineEdit>("edtSearch")->setText("王");
    lock();
    child<QPushButton>("btnSearch")->click();
    unlock();
    EXPECT_TRUE(sawBusy);
    // The quick search keeps to the selected type, so 王七 of typeB is not listed.
    EXPECT_EQ(listedNames(), QStringList{"王五"});
    EXPECT_EQ(count(), "共1条记录");

    whenShown<TDlgAdSearch>([&](TDlgAdSearch *dlg) {
        type(dlg, "edtName", "王");
        ctl<QRadioButton>(dlg, "optAllType")->setChecked(true);
        // The lock is taken inside the dialog, just before confirming, so the dialog's search is
        // the one that waits.
        lock();
        clickOk(dlg);
    });
    child<QPushButton>("btnSearchMore")->click();
    unlock();
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(listedNames(), (QStringList{"王五", "王七"}));
    // The wait cursor is removed once the rows arrive.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(CustomerPageTest, TypeTreeOperations)
{
    addCustomer(typeA, "13800000001", "a");
    QSignalSpy changed(frm.get(), &TFrmCustomer::OnCustomerChanged);
    QTreeWidget *tree = frm->TypeTree();

    // input.type() queues the text that the next name prompt returns. The quote in it is stored as
    // typed.
    input.type("子'组");
    selectType(typeA);
    frm->mnuAddSubType->trigger();
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), "子'组");
    EXPECT_EQ(tree->currentItem()->parent(), tree->topLevelItem(0));
    // The new type's ID is in the item's UserRole data.
    const int sub = tree->currentItem()->data(0, Qt::UserRole).toInt();
    addCustomer(sub, "13800000002", "in sub");

    input.type("新根");
    frm->mnuAddRootType->trigger();
    // Now there are typeA, typeB and the new root.
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(input.prompts.last(), (QPair<QString, QString>{"请输入分组名称：", ""}));

    selectType(typeB);
    input.type("改名");
    frm->mnuModifyCurrentType->trigger();
    EXPECT_EQ(input.prompts.last(), (QPair<QString, QString>{"请输入新分类名称：", "客户B"}));
    EXPECT_EQ(rows(QString("select Title from CustomerTypeInfo where ID=%1").arg(typeB)), QStringList{"改名"});
    // No text is queued this time, so the prompt is cancelled.
    frm->mnuModifyCurrentType->trigger();  // cancelled: nothing changes
    // Three changes were made: the sub type, the root type and the rename. The cancelled rename
    // made none.
    EXPECT_EQ(changed.count(), 3);

    // "清空当前分组" leaves the sub-type's customers; deleting the type takes them with the sub-type.
    selectType(typeA);
    // Clearing removes typeA's own customers only, so 'in sub' remains.
    frm->mnuClearCurrentType->trigger();
    EXPECT_EQ(rows("select Name from CustomerInfo"), QStringList{"in sub"});
    selectType(typeA);
    frm->mnuDeleteCurrentType->trigger();
    EXPECT_EQ(shown().last(), "确认要删除分组'客户A'并清除该分类下的所有客户资料吗？");
    EXPECT_TRUE(rows("select Name from CustomerInfo").isEmpty());
    EXPECT_EQ(rows(QString("select count(*) from CustomerTypeInfo where ID in (%1,%2)").arg(typeA).arg(sub)),
              QStringList{"0"});
    // typeB and 新根 remain.
    EXPECT_EQ(tree->topLevelItemCount(), 2);

    // Deleting every type leaves nothing listed and nothing to change.
    addCustomer(typeB, "13800000003", "b");
    // The first top-level type is deleted until none is left.
    while (tree->topLevelItemCount() > 0) {
        tree->setCurrentItem(tree->topLevelItem(0));
        frm->mnuDeleteCurrentType->trigger();
    }
    EXPECT_EQ(tree->currentItem(), nullptr);
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_EQ(count(), "共0条记录");
    EXPECT_FALSE(child<QPushButton>("btnModify")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("btnDelete")->isEnabled());
    msgs.shown.clear();
    // With no type selected, adding a sub type and adding a customer are each refused with their
    // own message.
    frm->mnuAddSubType->trigger();
    child<QPushButton>("btnAdd")->click();
    EXPECT_EQ(shown(), (QStringList{"请选择上级分组！", "请选择所属的分组！"}));
}

TEST_F(CustomerPageTest, AnAccountWithoutTypesListsNothingOfAnotherAccount)
{
    addCustomer(typeA, "13800000001", "account one");
    selectType(typeA);
    ASSERT_EQ(listedNames(), QStringList{"account one"});
    // The page switches to account 7, which gets its own field definitions but has no types.
    dm->UserId = 7;
    dm->CreateCustomFields();
    dm->UniConnection1.execSql("delete from CustomerTypeInfo where UserId=7");
    frm->InitDatas();
    EXPECT_EQ(frm->TypeTree()->topLevelItemCount(), 0);
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_EQ(count(), "共0条记录");
    // Nothing of account 1 is listed, though it still has a customer.
    EXPECT_FALSE(child<QPushButton>("btnModify")->isEnabled());
}

TEST_F(CustomerPageTest, SelectedNumbersWithoutRepeats)
{
    addCustomer(typeA, "13800000001", "a");
    addCustomer(typeA, "13800000002", "b");
    addCustomer(typeA, "13800000001", "c");
    selectType(typeA);
    QStringList list;
    QHash<QString, int> dict;
    frm->GetSelectedNumbers(list, dict);
    // With nothing selected, only the warning is given.
    EXPECT_EQ(shown(), QStringList{"请选择要添加的客户！"});
    selectRows({0, 1, 2});
    frm->GetSelectedNumbers(list, dict);
    // The repeated number is given once, in its first row's place.
    EXPECT_EQ(list, (QStringList{"13800000001", "13800000002"}));
}

TEST_F(CustomerPageTest, ExportsAskForAFileOnlyWhenThereIsSomethingToWrite)
{
    selectType(typeA);
    frm->Excel1->trigger();
    EXPECT_EQ(shown(), QStringList{"无记录可导出！"});
    // With nothing to export, no file is asked for.
    EXPECT_TRUE(files.asked.isEmpty());

    addCustomer(typeA, "13800000001", "a");
    selectType(typeB);
    // Switching away and back makes the page read the new customer.
    selectType(typeA);
    const QString out = dir.file("out.txt");
    files.choose(out);
    frm->mnuExportCurrentTypeToStdText->trigger();
    ASSERT_EQ(files.asked.size(), 1);
    // The suggested file name is the type's title.
    EXPECT_EQ(files.asked[0].request.fileName, "客户A.txt");
    EXPECT_EQ(shown().last(), "导出文件完成！");
    EXPECT_TRUE(QFile::exists(out));
}

// Every export reads the customers on a worker while the window's thread goes on (a timer of the
// window ticks meanwhile); a grid sorted by a header click is written in that order.
TEST_F(CustomerPageTest, ExportsRunOnAWorkerInTheGridsOrderWhileTheWindowGoesOn)
{
    {
        // All 3000 inserts run in one transaction.
        db::Transaction t(dm->UniConnection1);
        for (int i = 0; i < 3000; ++i)
            addCustomer(typeA, QString::number(13800000000LL + i),
                        QStringLiteral("客户%1").arg(i % 1000, 4, 10, QChar(u'0')), "1990-06-12");
        t.commit();
    }
    selectType(typeA);
    // The sort is set through the header's indicator, as a header click would.
    frm->Grid()->horizontalHeader()->setSortIndicator(grid()->columnOf("Name"), Qt::DescendingOrder);
    ASSERT_EQ(grid()->value(0, "Name").toString(), "客户0999");

    int ticks = 0;
    QTimer timer;
    // The timer counts ticks during each export; a nonzero count shows that the window's loop ran
    // meanwhile.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    struct Case {
        QAction *command;
        const char *file;
    };
    for (const Case &c : {Case{frm->Excel1, "grid.xlsx"}, Case{frm->mnuExportCurrentTypeToStdExcel, "type.xlsx"},
                          Case{frm->mnuExportAllTypeToText, "all.txt"}}) {
        SCOPED_TRACE(c.file);
        msgs.shown.clear();
        files.choose(dir.file(c.file));
        ticks = 0;
        int progressAtTheEnd = -1;
        // This records how many progress widgets are visible at the moment the completion message
        // is shown.
        msgs.onShow = [&](const ShownMessage &) { progressAtTheEnd = VisibleExportProgress(); };
        c.command->trigger();
        msgs.onShow = nullptr;
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(shown(), QStringList{"导出文件完成！"});
        // "导出文件完成！" stands alone: no progress box or panel behind it, none left after it.
        EXPECT_EQ(progressAtTheEnd, 0);
        EXPECT_EQ(VisibleExportProgress(), 0);
    }

    wb::Workbook book;
    ASSERT_TRUE(book.read(dir.file("grid.xlsx"))) << book.errorText().toStdString();
    const wb::Worksheet &s = book.sheet(0);
    const int name = grid()->columnOf("Name");
    // The sheet has 3000 data rows below the heading row.
    ASSERT_EQ(s.lastRow(), 3000);
    // Descending by name, ties in descending order of the key.
    EXPECT_EQ(s.cellText(name, 1), "客户0999");
    // Three customers share 客户0999: i = 999, 1999 and 2999. i = 2999 comes first, with number
    // 13800002999.
    EXPECT_EQ(s.cellText(grid()->columnOf("MobileNumber"), 1), "13800002999");
    // Rows 1 to 3 hold the three 客户0999 customers, so row 4 is the first 客户0998.
    EXPECT_EQ(s.cellText(name, 4), "客户0998");
    EXPECT_EQ(s.cellText(name, 3000), "客户0000");
    EXPECT_EQ(s.cellText(grid()->columnOf("MobileNumber"), 3000), "13800000000");
    ASSERT_TRUE(book.read(dir.file("type.xlsx"))) << book.errorText().toStdString();
    EXPECT_EQ(book.sheet(0).lastRow(), 3000);
    // The type export keeps the table's order, not the grid's sort, so it starts with i = 0. Its
    // first column is the mobile number.
    EXPECT_EQ(book.sheet(0).cellText(0, 1), "13800000000");  // the standard layout, in the table's order
}

// A refresh keeps the user's sort; a modified customer stays the chosen one, wherever its new
// value sorts it, so the next command acts on the customer the user chose.
TEST_F(CustomerPageTest, ModifyKeepsTheSortAndTheChosenCustomer)
{
    const int wang = addCustomer(typeA, "13800000001", "Wang Wu");
    addCustomer(typeA, "13800000002", "Zhou Ba");
    addCustomer(typeA, "13800000003", "Li Si");
    addCustomer(typeA, "13800000004", "Zhao Liu");
    const int sun = addCustomer(typeA, "13800000005", "Sun Qi");
    selectType(typeA);
    sortBy("Name", Qt::AscendingOrder);
    // The list is sorted by name in ascending order.
    ASSERT_EQ(listedNames(), (QStringList{"Li Si", "Sun Qi", "Wang Wu", "Zhao Liu", "Zhou Ba"}));

    // The third row, renamed so that it sorts first.
    clickRow(2);
    // This is row 2, Wang Wu.
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edtName")->text(), "Wang Wu");
        type(dlg, "edtName", "Alan Wang");
        clickOk(dlg);
    });
    child<QPushButton>("btnModify")->click();
    EXPECT_EQ(listedNames(), (QStringList{"Alan Wang", "Li Si", "Sun Qi", "Zhao Liu", "Zhou Ba"}));
    EXPECT_TRUE(sortedBy("Name", Qt::AscendingOrder));
    // The renamed customer sorts to row 0 and stays the chosen row there.
    EXPECT_EQ(chosenRows(), QList<int>{0});
    // The current row's ID is still Wang Wu's ID.
    EXPECT_EQ(grid()->value(frm->Grid()->currentIndex().row(), "ID").toInt(), wang);

    // Renamed again without moving: still the chosen one; then 删除 takes exactly it.
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edtName")->text(), "Alan Wang");
        type(dlg, "edtName", "Abel Wang");
        clickOk(dlg);
    });
    child<QPushButton>("btnModify")->click();
    EXPECT_EQ(chosenRows(), QList<int>{0});
    // The delete has no answer queued, so it goes through and removes the chosen customer.
    child<QPushButton>("btnDelete")->click();
    EXPECT_EQ(rows(QString("select ID from CustomerInfo where ID=%1").arg(wang)), QStringList{});
    EXPECT_EQ(listedNames(), (QStringList{"Li Si", "Sun Qi", "Zhao Liu", "Zhou Ba"}));
    EXPECT_TRUE(sortedBy("Name", Qt::AscendingOrder));
    EXPECT_EQ(chosenRows(), QList<int>{}) << "a deleted row leaves nothing chosen";

    // The row the user clicks next is the one handed over.
    clickRow(1);
    // After clickRow(1), the chosen row is Sun Qi in the list Li Si, Sun Qi, Zhao Liu, Zhou Ba.
    QStringList numbers;
    QHash<QString, int> seen;
    frm->GetSelectedNumbers(numbers, seen);
    // Only Sun Qi's number is handed over.
    EXPECT_EQ(numbers, QStringList{rows(QString("select MobileNumber from CustomerInfo where ID=%1").arg(sun))});
}

// Sorted descending, and the sorted field changed out of the listing's reach: a customer that a
// search no longer lists leaves nothing chosen.
TEST_F(CustomerPageTest, AModifiedCustomerThatLeavesASearchLeavesNothingChosen)
{
    addCustomer(typeA, "13800000001", "Wang Wu");
    addCustomer(typeA, "13800000002", "Wang Er");
    addCustomer(typeA, "13800000003", "Li Si");
    selectType(typeA);
    QTest::keyClicks(child<QLineEdit>("edtSearch"), "Wang");
    child<QPushButton>("btnSearch")->click();
    ASSERT_EQ(grid()->rowCount(), 2);
    sortBy("Name", Qt::DescendingOrder);
    ASSERT_EQ(listedNames(), (QStringList{"Wang Wu", "Wang Er"}));
    // This is row 1 of the descending list, Wang Er.
    clickRow(1);
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        // The new name no longer matches the search text "Wang".
        type(dlg, "edtName", "Zhang Er");
        clickOk(dlg);
    });
    child<QPushButton>("btnModify")->click();
    EXPECT_EQ(listedNames(), QStringList{"Wang Wu"}) << "the search stays a search";
    EXPECT_TRUE(sortedBy("Name", Qt::DescendingOrder));
    // The customer left the list, so no row is chosen and there is no current index.
    EXPECT_EQ(chosenRows(), QList<int>{});
    EXPECT_FALSE(frm->Grid()->currentIndex().isValid());
}

// 清空 and 增加 reopen the listing in the user's order too.
TEST_F(CustomerPageTest, ClearAndAddKeepTheSort)
{
    addCustomer(typeA, "13800000001", "Bob");
    addCustomer(typeA, "13800000002", "Carl");
    selectType(typeA);
    sortBy("Name", Qt::DescendingOrder);
    frm->mnuClearCurrentType->trigger();
    EXPECT_EQ(count(), "共0条记录");
    // The emptied list keeps its sort indicator.
    EXPECT_TRUE(sortedBy("Name", Qt::DescendingOrder));

    addCustomer(typeA, "13800000003", "Bob");
    addCustomer(typeA, "13800000004", "Carl");
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        type(dlg, "edtMobileNumber", "13800000005");
        type(dlg, "edtName", "Alice");
        clickOk(dlg);
    });
    child<QPushButton>("btnAdd")->click();
    // Bob and Carl were inserted through SQL. Adding Alice reloads all three, in descending order.
    EXPECT_EQ(listedNames(), (QStringList{"Carl", "Bob", "Alice"}));
    EXPECT_TRUE(sortedBy("Name", Qt::DescendingOrder));
    frm->mnuClearAllType->trigger();
    EXPECT_TRUE(sortedBy("Name", Qt::DescendingOrder));
}

// Field definitions changed from inside the customer dialog, which is then cancelled: the next
// quick search searches the columns now shown.
TEST_F(CustomerPageTest, TheQuickSearchReadsTheFieldDefinitionsAfresh)
{
    new TDlgCustomerFieldDefines(frm.get());
    const int id = addCustomer(typeA, "13800000001", "Wang Wu");
    dm->UniConnection1.execSql(QString("update CustomerInfo set CustomField1='VIP-9' where ID=%1").arg(id));
    selectType(typeA);
    clickRow(0);
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        // The definitions dialog's steps are registered inside the customer dialog, before its
        // btnFieldDefines click opens the definitions dialog.
        whenShown<TDlgCustomerFieldDefines>([](TDlgCustomerFieldDefines *defs) {
            // CustomField1 switched on and shown; Name no longer shown.
            defs->CustomGrid()->item(0, 2)->setCheckState(Qt::Checked);
            defs->CustomGrid()->item(0, 3)->setCheckState(Qt::Checked);
            QTableWidget *sys = defs->SystemGrid();
            for (int r = 0; r < sys->rowCount(); ++r)
                if (sys->item(r, 0)->text() == "姓名")
                    sys->item(r, 1)->setCheckState(Qt::Unchecked);
            clickOk(defs);
        });
        ctl<QPushButton>(dlg, "btnFieldDefines")->click();
        // The customer dialog is cancelled; the definitions saved from inside it still stand.
        clickOk(dlg, "suiButton2");
    });
    child<QPushButton>("btnModify")->click();

    const struct {
        const char *text;
        int found;
    } cases[] = {{"VIP-9", 1}, {"Wang", 0}, {"13800000001", 1}};
    for (const auto &c : cases) {
        child<QLineEdit>("edtSearch")->setText(c.text);
        child<QPushButton>("btnSearch")->click();
        EXPECT_EQ(count(), QString("共%1条记录").arg(c.found)) << c.text;
    }
}

class CustomerHandOver : public UiWithGateway {
protected:
    std::unique_ptr<TFormMain> signedInWindow()
    {
        auto form = std::make_unique<TFormMain>();
        TFormMain *f = form.get();
        // The sign-in is queued with a zero-time timer, so it runs inside the event loop of the
        // login dialog that FormCreate() waits on.
        QTimer::singleShot(0, f, [f] { signIn(f->LoginDialog(), "demo", "demo123"); });
        EXPECT_TRUE(form->FormCreate());
        return form;
    }
    QString firstType() const
    {
        // This returns the ID of the current account's first type as text, or an empty string if
        // the account has none.
        return ::rows(dm->UniConnection1, QString("select ID from CustomerTypeInfo where UserId=%1").arg(dm->UserId))
            .value(0);
    }
};

TEST_F(CustomerHandOver, TheReminderPageLinksIntoTheCustomerPage)
{
    auto form = signedInWindow();
    new TDlgCustomerFieldDefines(form.get());
    form->show();
    dm->UniConnection1.execSql(QString("insert into CustomerInfo (TypeId,UserId,Name,MobileNumber,Birthday) values"
                                       "(%1,%2,'june','13800000001','1990-06-20'),(%1,%2,'none','13800000002','')")
                                   .arg(firstType())
                                   .arg(dm->UserId));
    form->ShowCustomersOfField("Birthday");
    // Index 2 of nbClient is the customer page. The send page is index 1.
    EXPECT_EQ(ctl<QStackedWidget>(form.get(), "nbClient")->currentIndex(), 2);
    // The customer with the empty birthday is not listed.
    ASSERT_EQ(form->FrmCustomer->Customers()->rowCount(), 1);
    EXPECT_EQ(form->FrmCustomer->Customers()->value(0, "Name").toString(), "june");

    // "点击这里启用更多自定义字段": saving a date field switched on adds its reminder.
    const int before = int(form->FrmPrompt->Prompts().size());
    whenShown<TDlgCustomerFieldDefines>([](TDlgCustomerFieldDefines *dlg) {
        QTableWidget *cus = dlg->CustomGrid();
        // Row 10 is a date field. Turning it on and showing it must add a reminder.
        cus->item(10, 2)->setCheckState(Qt::Checked);
        cus->item(10, 3)->setCheckState(Qt::Checked);
        clickOk(dlg);
    });
    form->ShowFieldDefines();
    EXPECT_EQ(form->FrmPrompt->Prompts().size(), before + 1);
}

TEST_F(CustomerHandOver, SelectedCustomersGoToTheSendPageWithoutRepeats)
{
    auto form = signedInWindow();
    TFormMain *f = form.get();
    // The new account's first type is on the page; three customers, two sharing a number.
    const QString type = firstType();
    // Two of the three customers share a number.
    for (const char *number : {"13800000001", "13800000002", "13800000001"})
        dm->UniConnection1.execSql(QString("insert into CustomerInfo (TypeId,UserId,MobileNumber) values(%1,%2,'%3')")
                                       .arg(type)
                                       .arg(dm->UserId)
                                       .arg(number));
    // This shows the customer page before it loads.
    f->lblCustomerClick();
    TFrmCustomer *page = form->FrmCustomer;
    page->InitDatas();
    ASSERT_EQ(page->Customers()->rowCount(), 3);
    page->Grid()->selectAll();
    QTest::mouseClick(page->AddToSendButton(), Qt::LeftButton);
    // The shared number is handed over once.
    EXPECT_EQ(form->FrmSendSms->NumberList()->lines(), (QStringList{"13800000001", "13800000002"}));
    EXPECT_EQ(ctl<QStackedWidget>(f, "nbClient")->currentIndex(), 1) << "the send page is shown";
}

// The send page's type tree follows every change of the types, also from empty: the only type
// deleted, then "VIP" added.
TEST_F(CustomerHandOver, TheSendPagesTypeTreeFollowsFromEmpty)
{
    FakeInputDialogs input;
    auto form = signedInWindow();
    TFrmCustomer *page = form->FrmCustomer;
    page->InitDatas();
    auto *sendTree = ctl<QTreeWidget>(form->FrmSendSms, "treeCustomerType");
    // This fills the send page's type tree, which holds the account's one type.
    ctl<QPushButton>(form->FrmSendSms, "btnAddCustomerNormal")->click();
    ASSERT_EQ(sendTree->topLevelItemCount(), 1);

    page->TypeTree()->setCurrentItem(page->TypeTree()->topLevelItem(0));
    page->mnuDeleteCurrentType->trigger();
    ASSERT_EQ(page->TypeTree()->topLevelItemCount(), 0);
    // Deleting the page's only type empties the send tree too.
    EXPECT_EQ(sendTree->topLevelItemCount(), 0);

    input.type("VIP");
    page->mnuAddRootType->trigger();
    ASSERT_EQ(sendTree->topLevelItemCount(), 1);
    EXPECT_EQ(sendTree->topLevelItem(0)->text(0), "VIP");
    // The new item carries the new type's ID, in the same text form that firstType() returns.
    EXPECT_EQ(sendTree->topLevelItem(0)->data(0, Qt::UserRole).toString(), firstType());
}

// A hand-over stopped by the database says how many numbers it handed over.
TEST_F(CustomerHandOver, AHandOverStoppedByTheDatabaseSaysHowManyNumbersWent)
{
    auto form = signedInWindow();
    TFormMain *f = form.get();
    for (const char *number : {"13800000001", "13800000002"})
        dm->UniConnection1.execSql(QString("insert into CustomerInfo (TypeId,UserId,MobileNumber) values(%1,%2,'%3')")
                                       .arg(firstType())
                                       .arg(dm->UserId)
                                       .arg(number));
    f->lblCustomerClick();
    TFrmCustomer *page = form->FrmCustomer;
    page->InitDatas();
    ASSERT_EQ(page->Customers()->rowCount(), 2);
    page->Grid()->selectAll();
    // The send list already holds one number. It must be kept as it is.
    form->FrmSendSms->NumberList()->setLines({"13900000009"});
    // With the table renamed, the read for the hand-over fails.
    dm->UniConnection1.execSql("alter table CustomerInfo rename to CustomerInfoGone");
    msgs.shown.clear();
    QTest::mouseClick(page->AddToSendButton(), Qt::LeftButton);
    // The name is restored straight after the click, so the checks below do not depend on it.
    dm->UniConnection1.execSql("alter table CustomerInfoGone rename to CustomerInfo");
    ASSERT_EQ(msgs.shown.size(), 1);
    // The message gives the count handed over (0) and the database's own error.
    EXPECT_EQ(msgs.shown[0].text, "读取客户号码失败，只有0个号码添加到发送>>no such table: CustomerInfo");
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    EXPECT_EQ(form->FrmSendSms->NumberList()->lines(), QStringList{"13900000009"}) << "nothing handed over";
}

// A large hand-over runs under the busy cursor, and a click that reached the program meanwhile is
// dropped, not run as a second hand-over once the window answers again.
TEST_F(CustomerHandOver, ALongHandOverShowsTheBusyCursorAndDropsTheClicksGivenMeanwhile)
{
    constexpr int kCustomers = 20000;
    auto form = signedInWindow();
    TFormMain *f = form.get();
    // This inserts 20000 customers with numbers from 13800000001 to 13800020000.
    dm->UniConnection1.execSql(QString("with recursive n(i) as (select 1 union all select i+1 from n where i<%3) "
                                       "insert into CustomerInfo (TypeId,UserId,MobileNumber) "
                                       "select %1,%2,cast(13800000000+i as text) from n")
                                   .arg(firstType())
                                   .arg(dm->UserId)
                                   .arg(kCustomers));
    f->lblCustomerClick();
    TFrmCustomer *page = form->FrmCustomer;
    page->InitDatas();
    page->Grid()->selectAll();

    bool busy = false;
    // The slot records whether the wait cursor was up at the moment the send list was reset with
    // the handed-over numbers.
    QObject::connect(form->FrmSendSms->NumberList(), &QAbstractItemModel::modelReset, [&] {
        busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    QPushButton *button = page->AddToSendButton();
    QSignalSpy clicks(button, &QPushButton::clicked);
    // The second click, waiting to be delivered while the first one's work runs.
    const QPointF at = button->rect().center();
    const QPointF global = button->mapToGlobal(at);
    // These posted events wait in the queue and are delivered while the click below works or at
    // processEvents() after it. Either way they arrive during or after the first hand-over.
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
    // click() runs the first hand-over before it returns.
    button->click();
    QCoreApplication::processEvents();

    EXPECT_TRUE(busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Only one click was emitted, so the queued press and release were dropped.
    EXPECT_EQ(clicks.count(), 1);
    // The one hand-over gave all 20000 numbers.
    EXPECT_EQ(form->FrmSendSms->NumberList()->count(), kCustomers);
}
