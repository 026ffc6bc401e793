// The reminder page in the main window, on a real database file with the gateway simulator and a
// clock set per case: month and today counts, the blinking today link, the reminder send it
// prepares, and the reminder settings dialog.
#include "MainWindowFixture.h"
#include "ReadmePictures.h"

#include "ui_DlgCustomPrompt.h"

#include "ui/customers/uDialogCustomerFieldDefines.h"
#include "ui/customers/uFrameCustomer.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/Skin.h"
#include "ui/prompt/IPromptHost.h"
#include "ui/prompt/uDialogCustomPrompt.h"
#include "ui/prompt/uFrameCustomPrompt.h"
#include "ui/prompt/uFramePrompt.h"
#include "ui/records/uFrameSmsRecords.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/send/uNumberListModel.h"
#include "ui/shell/uFormMain.h"

#include <QAction>
#include <QGroupBox>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

// Fixture for the reminder page on the main window. Each test gets its own window, and the clock
// is fixed at 09:00 on a chosen day. The page reads that clock whenever it counts, so a test can
// move the day and come back to the page to recount.
class PromptPage : public UiWithGateway {
protected:
    void SetUp() override
    {
        UiWithGateway::SetUp();
        // The default day is the leap day 2024-02-29. Cases that need another day call setToday
        // before they first show the page.
        setToday(QDate(2024, 2, 29));
    }
    void TearDown() override
    {
        // The settings dialog is deleted first, while the window it was created under still
        // exists; the window is destroyed after it.
        delete DlgCustomPrompt;
        form.reset();
        // Objects queued with deleteLater during the test are destroyed here, before the base
        // fixture tears down the gateway and the database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UiWithGateway::TearDown();
    }

    static void setToday(const QDate &day)
    {
        // The lambda keeps its own copy of the day, so the clock always answers that day at 09:00
        // until setToday is called again.
        sysclock::setClock([day] { return QDateTime(day, QTime(9, 0)); });
    }

    // The main window signed in as account, with the field definitions and the settings dialog made
    // after it as at start-up.
    void open(const QString &account = "demo", const QString &pswd = "demo123")
    {
        form = std::make_unique<TFormMain>();
        TFormMain *f = form.get();
        // The sign-in is queued before FormCreate. It therefore runs inside the login dialog that
        // FormCreate opens and waits on. Queued after, it would only run once that dialog had
        // already blocked the test.
        QTimer::singleShot(0, f, [f, account, pswd] { signIn(f->LoginDialog(), account, pswd); });
        // ASSERT_TRUE in a void helper only leaves open(); the test goes on with whatever window
        // exists.
        ASSERT_TRUE(form->FormCreate());
        new TDlgCustomerFieldDefines(form.get());
        // Both dialogs are made with the window as parent, the same order as at start-up.
        new TDlgCustomPrompt(form.get());
        form->resize(1000, 680);
        form->show();
    }

    // Customers of the signed-in account: number, birthday, first custom date (nullptr: NULL).
    void addCustomers(const QVector<std::array<const char *, 3>> &customers)
    {
        db::Query q(&dm->UniConnection1);
        // TypeId is fixed at 1. The six placeholders are bound by position, 1 to 6.
        q.prepare("insert into CustomerInfo (UserId,TypeId,MobileNumber,Name,Appellation,Birthday,CustomField11) "
                  "values(?,1,?,?,?,?,?)");
        for (const auto &c : customers) {
            q.bindInt(1, dm->UserId);
            q.bindText(2, c[0]);
            q.bindText(3, QStringLiteral("名") + c[0]);
            // The form of address is "先生" plus the number's last digit, e.g. 13800000001 gives
            // "先生1", which the variable send later copies.
            q.bindText(4, QStringLiteral("先生") + QString(c[0]).right(1));
            // Columns 5 (Birthday) and 6 (CustomField11) come from c[1] and c[2]. A nullptr
            // becomes SQL NULL, while "" is stored as an empty text.
            for (int i = 1; i < 3; ++i)
                c[i] ? q.bindText(i + 4, c[i]) : q.bindNull(i + 4);
            q.exec();
        }
        q.close();
    }
    int fieldId(const QString &name)
    {
        // When no row matches, value(0) gives an empty string and the result is 0.
        return rows(QStringLiteral("select ID from FieldDefines where FieldName='%1' and UserId=%2")
                        .arg(name)
                        .arg(dm->UserId))
            .value(0)
            .toInt();
    }
    // Switches the reminder of a field on with a text, and the field into use.
    void remind(const QString &field, const QString &note, bool appellation = false, int product = -1)
    {
        // The multi-argument arg fills %1 and %2 together, then %3 and %4 in turn. The default
        // product -1 means no product chosen: the send page then shows index -1.
        dm->UniConnection1.execSql(QStringLiteral("update FieldDefines set IsUsed='1',IsDisplay='1',IsAutoRemind='1',"
                                                  "AutoRemindSmsNote='%1',AutoRemindInsertAppellation='%2',"
                                                  "AutoRemindProductIndex=%3 where ID=%4")
                                       .arg(note, appellation ? "1" : "0")
                                       .arg(product)
                                       .arg(fieldId(field)));
    }
    TFrmCustomPrompt *frame(const QString &field)
    {
        // A plain search by field name over the frames the page holds now.
        for (TFrmCustomPrompt *f : form->FrmPrompt->Prompts())
            if (f->FieldName() == field)
                return f;
        // The failure is recorded without stopping the test, and the caller gets nullptr.
        ADD_FAILURE() << "no reminder for " << field.toStdString();
        return nullptr;
    }
    // Comes to the reminder page from another page, which counts again (a click on the page
    // shown leaves it as it is).
    void showPromptPage()
    {
        // Page 0 is the reminder page. Going through the send page first makes the return count
        // again.
        if (page() == 0)
            QTest::mouseClick(ctl<TLinkLabel>(form, "lblSendSms"), Qt::LeftButton);
        QTest::mouseClick(ctl<TLinkLabel>(form, "lblPrompt"), Qt::LeftButton);
    }
    // The tests rely on these indexes: 0 reminders, 1 send, 2 customers, 3 records.
    int page() { return ctl<QStackedWidget>(form, "nbClient")->currentIndex(); }

    std::unique_ptr<TFormMain> form;
};

// Customers with and without dates: 1899-12-30 and '' are no date and never count.
const QVector<std::array<const char *, 3>> kCustomers = {
    {"13800000001", "2000-02-29", "1990-12-30"}, {"13800000002", "1988-02-29 00:00:00", ""},
    {"13800000003", "1975-02-28", "1899-12-30"}, {"13800000004", "", "1899-12-30 00:00:00"},
    {"13800000005", "1899-12-30", "2001-12-30"}, {"13800000006", nullptr, nullptr},
};

// Expected label texts for one day. Traced on kCustomers for the leap day: February birthdays are
// customers 1, 2 and 3, giving [3]. Those on the 29th are 1 and 2, giving [2]. Customer 5's
// 1899-12-30 is no date. On 2023-02-28 only 1975-02-28 is today, so the two 29 February birthdays
// do not count on the last day of a short February.
struct CountCase {
    const char *name;
    QDate day;
    // The "点击发送短信" ending appears only when today's count is above zero.
    const char *birthdayMonth, *birthdayToday, *customMonth, *customToday;
};

class PromptCounts : public PromptPage, public ::testing::WithParamInterface<CountCase> {};

TEST_P(PromptCounts, MonthAndTodayCountsLeaveOutCustomersWithoutADate)
{
    const CountCase &c = GetParam();
    setToday(c.day);
    open();
    addCustomers(kCustomers);
    remind("Birthday", "生日快乐");
    remind("CustomField11", "到期了");
    showPromptPage();

    // Birthday is always a reminder. CustomField11 is one here only because remind put it into
    // use.
    ASSERT_EQ(form->FrmPrompt->Prompts().size(), 2);
    EXPECT_EQ(frame("Birthday")->lblFieldName()->text(), c.birthdayMonth);
    EXPECT_EQ(frame("Birthday")->lblToday()->text(), c.birthdayToday);
    EXPECT_EQ(frame("CustomField11")->lblFieldName()->text(), c.customMonth);
    EXPECT_EQ(frame("CustomField11")->lblToday()->text(), c.customToday);
    EXPECT_EQ(frame("Birthday")->lblFieldSetting()->text(), "已启用自动提醒，点击设置");
    // With the birthday frame alone the group is 70 high. The second frame adds its own size hint
    // height.
    EXPECT_EQ(form->FrmPrompt->grpCustomPrompts()->height(), frame("CustomField11")->sizeHint().height() + 70);
}

INSTANTIATE_TEST_SUITE_P(
    Days, PromptCounts,
    ::testing::Values(CountCase{"LeapDay", QDate(2024, 2, 29), "生日：本月共有[3]位客户生日",
                                "今天有[2]位客户生日，点击发送短信", "日期字段1：本月共有[0]个到期", "今天有[0]个到期"},
                      CountCase{"ThirtiethOfDecember", QDate(2026, 12, 30), "生日：本月共有[0]位客户生日",
                                "今天有[0]位客户生日", "日期字段1：本月共有[2]个到期", "今天有[2]个到期，点击发送短信"},
                      CountCase{"LastDayOfFebruary", QDate(2023, 2, 28), "生日：本月共有[3]位客户生日",
                                "今天有[1]位客户生日，点击发送短信", "日期字段1：本月共有[0]个到期",
                                "今天有[0]个到期"}),
    [](const auto &info) { return std::string(info.param.name); });

// No remind call is made, so no custom field is in use and the birthday frame is the only one.
TEST_F(PromptPage, OnlyTheBirthdayWithoutCustomDatesAndNoLinkWhileOff)
{
    open();
    addCustomers(kCustomers);
    showPromptPage();
    ASSERT_EQ(form->FrmPrompt->Prompts().size(), 1);
    TFrmCustomPrompt *birthday = frame("Birthday");
    EXPECT_EQ(birthday->lblFieldSetting()->text(), "尚未启用自动提醒，点击启动");
    // With the reminder off, the today link is hidden and does not blink.
    EXPECT_FALSE(birthday->lblToday()->isVisible());
    EXPECT_FALSE(birthday->Blinking());
    // The count is still made: customers 1 and 2 have their birthday on the leap day.
    EXPECT_EQ(birthday->Count(), 2);
    EXPECT_EQ(form->FrmPrompt->grpCustomPrompts()->height(), 70);
    EXPECT_EQ(form->FrmPrompt->lblTodaySms()->text(), "今日已发短信[0]条，点击查看");
}

// Product index 1 of the demo account shows as "营销短信" on the send page.
TEST_F(PromptPage, TheTodayLinkBlinksUntilUsedAndPreparesTheSend)
{
    open();
    addCustomers(kCustomers);
    remind("Birthday", "生日快乐", false, 1);
    showPromptPage();
    TFrmCustomPrompt *birthday = frame("Birthday");
    ASSERT_TRUE(birthday->Blinking());
    // The colour is taken before the first tick. Each TimerAutoRemindTimer call swaps the panel
    // between yellow and this colour, driven by hand instead of waiting on the timer.
    const QColor plain = birthday->pnlToday()->palette().color(QPalette::Window);
    birthday->TimerAutoRemindTimer();
    EXPECT_EQ(birthday->pnlToday()->palette().color(QPalette::Window), QColor(255, 255, 0));
    birthday->TimerAutoRemindTimer();
    EXPECT_EQ(birthday->pnlToday()->palette().color(QPalette::Window), plain);

    QTest::mouseClick(birthday->lblToday(), Qt::LeftButton);
    // The click moves to the send page. Tab 0 is the plain send, because the reminder does not
    // insert the form of address.
    EXPECT_EQ(page(), 1);
    TFrmSendSms *send = form->FrmSendSms;
    EXPECT_EQ(ctl<QTabWidget>(send, "pcSendSms")->currentIndex(), 0);
    EXPECT_EQ(ctl<QPlainTextEdit>(send, "edtSmsNoteNormal")->toPlainText(), "生日快乐");
    EXPECT_EQ(ctl<QComboBox>(send, "cmbSmsProductNormal")->currentText(), "营销短信");
    // The numbers are today's birthdays only, in customer order.
    EXPECT_EQ(send->NumberList()->lines(), QStringList({"13800000001", "13800000002"}));
    EXPECT_FALSE(birthday->Blinking());
    // Reading the link stores today as the read date, which stops the blinking.
    EXPECT_EQ(rows(QStringLiteral("select AutoRemindReadDate from FieldDefines where ID=%1").arg(fieldId("Birthday"))),
              QStringList({"2024-02-29"}));

    // Rebuilt the same day it stays quiet; the next day with a match it blinks again.
    showPromptPage();
    // The stored read date equals today, so a recount the same day stays quiet.
    EXPECT_FALSE(frame("Birthday")->Blinking());
    // On 2025-02-28 customer 3 (1975-02-28) matches, and the day differs from the read date, so
    // the link blinks again.
    setToday(QDate(2025, 2, 28));
    showPromptPage();
    EXPECT_TRUE(frame("Birthday")->Blinking());
    // msgs records message boxes. None was shown along the way.
    EXPECT_TRUE(msgs.shown.isEmpty());
}

// Clicking the label of the page already shown keeps the same frame objects, their counts and
// their blinking.
TEST_F(PromptPage, ASecondClickOnItsLabelCountsNothingAgain)
{
    open();
    addCustomers(kCustomers);
    remind("Birthday", "生日快乐");
    showPromptPage();
    const QVector<TFrmCustomPrompt *> frames = form->FrmPrompt->Prompts();
    ASSERT_EQ(frame("Birthday")->Count(), 2);
    const QString today = frame("Birthday")->lblToday()->text();

    // Another leap-day birthday, added after the first count.
    addCustomers({{"13800000007", "1996-02-29", nullptr}});
    QTest::mouseClick(ctl<TLinkLabel>(form, "lblPrompt"), Qt::LeftButton);
    // The same pointers as before: no frame was built again.
    EXPECT_EQ(form->FrmPrompt->Prompts(), frames);
    EXPECT_EQ(frame("Birthday")->Count(), 2);
    EXPECT_EQ(frame("Birthday")->lblToday()->text(), today);
    EXPECT_TRUE(frame("Birthday")->Blinking());
    // Coming back from another page counts the new customer.
    showPromptPage();
    EXPECT_EQ(frame("Birthday")->Count(), 3);
}

// The gateway holds the batch for 3000 ms, so the send is still running when the today link is
// clicked.
TEST_F(PromptPage, ATodayLinkTheSendPageRefusesStaysUnread)
{
    open();
    addCustomers(kCustomers);
    remind("Birthday", "生日快乐", false, 1);
    // A send from the send page, its batch held at the gateway meanwhile.
    QTest::mouseClick(ctl<TLinkLabel>(form, "lblSendSms"), Qt::LeftButton);
    TFrmSendSms *send = form->FrmSendSms;
    QTest::keyClicks(ctl<QLineEdit>(send, "edtMobileNumberNormal"), "13800138000");
    // Return adds the typed number to the list.
    QTest::keyClick(ctl<QLineEdit>(send, "edtMobileNumberNormal"), Qt::Key_Return);
    ctl<QPlainTextEdit>(send, "edtSmsNoteNormal")->setPlainText("您好");
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault::withDelay(3000));
    QTest::mouseClick(ctl<QPushButton>(send, "btnSendSmsNormal"), Qt::LeftButton);
    ASSERT_TRUE(send->IsSending());

    showPromptPage();
    QTest::mouseClick(frame("Birthday")->lblToday(), Qt::LeftButton);
    // A send in progress refuses the reminder. The page stays at 0, the link keeps blinking and no
    // read date is written.
    EXPECT_EQ(shownTexts(msgs), QStringList({"短信正在发送，请等待发送完成后再操作！"}));
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(frame("Birthday")->Blinking());
    const QString readDate =
        QStringLiteral("select ifnull(AutoRemindReadDate,'') from FieldDefines where ID=%1").arg(fieldId("Birthday"));
    EXPECT_EQ(rows(readDate), QStringList({""}));
    // Waits up to 20 s for the held batch to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!send->IsSending(), 20000);

    // Once the send has ended the same click is taken and the reminder read.
    QTest::mouseClick(frame("Birthday")->lblToday(), Qt::LeftButton);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(send->NumberList()->lines(), QStringList({"13800000001", "13800000002"}));
    EXPECT_FALSE(frame("Birthday")->Blinking());
    EXPECT_EQ(rows(readDate), QStringList({"2024-02-29"}));
}

// 2026-12-30 matches the custom dates 1990-12-30 and 2001-12-30 of customers 1 and 5.
TEST_F(PromptPage, AReminderWithTheFormOfAddressPreparesAVariableSend)
{
    setToday(QDate(2026, 12, 30));
    open();
    addCustomers(kCustomers);
    remind("CustomField11", "{称呼}，您的会员今天到期", true);
    showPromptPage();

    QTest::mouseClick(frame("CustomField11")->lblToday(), Qt::LeftButton);
    TFrmSendSms *send = form->FrmSendSms;
    EXPECT_EQ(page(), 1);
    // With the form of address the send goes to tab 1, the variable send, filled from customer
    // information.
    EXPECT_EQ(ctl<QTabWidget>(send, "pcSendSms")->currentIndex(), 1);
    EXPECT_TRUE(ctl<QRadioButton>(send, "optFromCustomerInfoVar")->isChecked());
    EXPECT_EQ(ctl<QPlainTextEdit>(send, "edtSmsNoteVar")->toPlainText(), "{称呼}，您的会员今天到期");
    // remind was called with no product, so none is selected.
    EXPECT_EQ(ctl<QComboBox>(send, "cmbSmsProductVar")->currentIndex(), -1);
    // The customers stored with 1899-12-30 are not due on 30 December.
    EXPECT_EQ(rows("select field1,field3 from tmpCustomerInfo order by field1"),
              QStringList({"13800000001|先生1", "13800000005|先生5"}));
    EXPECT_EQ(ctl<QLabel>(send, "lblNumberCountVar")->text(), "共2个号码");
}

TEST_F(PromptPage, TheLinksLeadToTheCustomerAndRecordsPages)
{
    open();
    addCustomers(kCustomers);
    // Two records, one today and one the day before. Only today's shows in the count and in the
    // records page.
    dm->UniConnection1.execSql(QStringLiteral("insert into SmsRecords (UserId,SendTime,SendType,SmsNote,TotalCount,"
                                              "SendCount) values(%1,'2024-02-29 08:00:00','1','今天',3,3),"
                                              "(%1,'2024-02-28 08:00:00','1','昨天',5,5)")
                                   .arg(dm->UserId));
    showPromptPage();
    EXPECT_EQ(form->FrmPrompt->lblTodaySms()->text(), "今日已发短信[3]条，点击查看");
    // The month's list of the clicked field, whatever the type, without the customers lacking a date.
    QTest::mouseClick(frame("Birthday")->lblFieldName(), Qt::LeftButton);
    // The customer page lists the month's customers of the clicked field: the three February
    // birthdays, without customer 5.
    EXPECT_EQ(page(), 2);
    QStringList listed;
    for (int r = 0; r < form->FrmCustomer->Customers()->rowCount(); ++r)
        listed << form->FrmCustomer->Customers()->text(r, "MobileNumber");
    listed.sort();
    EXPECT_EQ(listed, QStringList({"13800000001", "13800000002", "13800000003"}));
    QTest::mouseClick(ctl<TLinkLabel>(form, "lblPrompt"), Qt::LeftButton);
    EXPECT_EQ(page(), 0);
    QTest::mouseClick(form->FrmPrompt->lblTodaySms(), Qt::LeftButton);
    EXPECT_EQ(page(), 3);
    ASSERT_EQ(form->FrmSmsRecords->Records()->rowCount(), 1);
    EXPECT_EQ(form->FrmSmsRecords->Records()->text(0, "SmsNote"), "今天");

    // The field definitions open from the page: cancelled, they leave the reminders as they were;
    // saved with a date field put into use, that field gets its reminder.
    QTest::mouseClick(ctl<TLinkLabel>(form, "lblPrompt"), Qt::LeftButton);
    // Opens the field definitions from the page and ends them from inside their modal loop, saving
    // or not.
    const auto openAndEnd = [this](bool save) {
        QString opened;
        // Queued before the click, so it runs while the dialog blocks the click.
        QTimer::singleShot(0, form.get(), [save, &opened] {
            auto *dialog = qobject_cast<TDlgCustomerFieldDefines *>(QApplication::activeModalWidget());
            // On failure only this lambda returns. opened stays empty and the check after the
            // click fails.
            ASSERT_NE(dialog, nullptr);
            opened = dialog->windowTitle();
            // The custom fields in their order: CustomField14 is the fourteenth.
            QTableWidget *cus = dialog->CustomGrid();
            // Columns 2 and 3 of row 13 are ticked, putting CustomField14 into use and on display.
            cus->item(13, 2)->setCheckState(Qt::Checked);
            cus->item(13, 3)->setCheckState(Qt::Checked);
            if (save)
                QTest::mouseClick(ctl<QPushButton>(dialog, "suiButton1"), Qt::LeftButton);
            else
                dialog->reject();
        });
        QTest::mouseClick(form->FrmPrompt->suiURLLabel1(), Qt::LeftButton);
        EXPECT_FALSE(opened.isEmpty());
    };
    openAndEnd(false);
    // Cancelled, the ticks are lost and the page still has only the birthday frame.
    EXPECT_EQ(form->FrmPrompt->Prompts().size(), 1);
    openAndEnd(true);
    ASSERT_EQ(form->FrmPrompt->Prompts().size(), 2);
    // Saved, the page is rebuilt at once with CustomField14 after Birthday.
    EXPECT_EQ(form->FrmPrompt->Prompts().value(1)->FieldName(), "CustomField14");
}

// The README's picture of the page (scripts/screenshots).
TEST_F(PromptPage, ReadmePicture)
{
    // Runs only when README pictures are being drawn, and then with the skin applied.
    SKIP_UNLESS_DRAWING_README_PICTURES();
    ApplySkin(*qApp);
    setToday(QDate(2026, 12, 30));
    open();
    addCustomers(kCustomers);
    // CustomField12 is put into use without a reminder, so its frame shows counts but no today
    // link.
    dm->UniConnection1.execSql("update FieldDefines set IsUsed='1',IsDisplay='1' where FieldName='CustomField12'");
    remind("Birthday", "生日快乐");
    remind("CustomField11", "{称呼}，您的会员今天到期");
    showPromptPage();
    // One blink tick on the second frame before the picture is taken.
    form->FrmPrompt->Prompts().at(1)->TimerAutoRemindTimer();
    saveReadmePicture(form.get(), "prompt-page.png");
}

// The page asks its host for every link: the customer page gets the clicked reminder's column.
class FakePromptHost : public IPromptHost {
public:
    // Each override only records the request in asked, in call order.
    void ShowCustomersOfField(const QString &fieldName) override { asked << "customers:" + fieldName; }
    bool SendAutoRemindSms(int id) override
    {
        asked << QStringLiteral("send:%1").arg(id);
        // Returning true tells the page the send was accepted.
        return true;
    }
    void ShowTodayRecords() override { asked << "records"; }
    void ShowFieldDefines() override { asked << "fields"; }
    QStringList asked;
};

// The page built on its own, with a data module and a fake host instead of the main window.
TEST(PromptPageLinks, EachLinkIsARequestToTheHost)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->UserId = 1;
    // CreateCustomFields fills FieldDefines for user 1, so the update below has rows to switch on.
    m.dm->CreateCustomFields();
    m.dm->UniConnection1.execSql("update FieldDefines set IsUsed='1',IsDisplay='1',IsAutoRemind='1' "
                                 "where FieldName in ('Birthday','CustomField13')");
    FakePromptHost host;
    TFrmPrompt page(&host);
    page.show();
    page.InitDatas();
    const QVector<TFrmCustomPrompt *> prompts = page.Prompts();
    ASSERT_EQ(prompts.size(), 2);
    // The clicks go in a fixed order, so asked must list the requests in that same order.
    for (TLinkLabel *link : {prompts[0]->lblFieldName(), prompts[1]->lblFieldName(), prompts[1]->lblToday(),
                             page.lblTodaySms(), page.suiURLLabel1()})
        QTest::mouseClick(link, Qt::LeftButton);
    // The send request carries the clicked frame's field ID.
    EXPECT_EQ(host.asked, QStringList({"customers:Birthday", "customers:CustomField13",
                                       QStringLiteral("send:%1").arg(prompts[1]->ID()), "records", "fields"}));
}

// ---- the settings dialog

class PromptSettings : public PromptPage {
protected:
    // The generated widgets of the settings dialog, reached through its form().
    Ui::DlgCustomPrompt &dlg() { return *DlgCustomPrompt->form(); }
    // Opens the settings through the reminder's link and runs fn while the dialog is up.
    void withSettings(const QString &field, std::function<void()> fn)
    {
        // Queued before the click, so fn runs inside the dialog's modal loop. A dialog still open
        // after fn is rejected, so the click can return.
        QTimer::singleShot(0, form.get(), [fn] {
            // A failed ASSERT here leaves only the lambda, and the dialog is not rejected.
            ASSERT_TRUE(DlgCustomPrompt->isVisible());
            fn();
            if (DlgCustomPrompt->isVisible())
                DlgCustomPrompt->reject();
        });
        QTest::mouseClick(frame(field)->lblFieldSetting(), Qt::LeftButton);
    }
};

TEST_F(PromptSettings, ListsTheProductsOfTheAccountSignedInNow)
{
    sim.addAccount("shop", "shop123");
    sim.addProduct("shop", "31", "甲产品", 100);
    sim.addProduct("shop", "32", "乙产品", 100);
    sim.addProduct("shop", "33", "丙产品", 100);
    open();
    // Signs in again as shop through the login menu. UserChanged shows the account really changed.
    QTimer::singleShot(0, form.get(), [this] { signIn(form->LoginDialog(), "shop", "shop123"); });
    ctl<QAction>(form, "mnuLogin")->trigger();
    ASSERT_TRUE(dm->UserChanged);
    addCustomers(kCustomers);
    showPromptPage();

    QStringList listed;
    withSettings("Birthday", [&] {
        for (int i = 0; i < dlg().cmbSmsProduct->count(); ++i)
            listed << dlg().cmbSmsProduct->itemText(i);
        // The reminder starts off; one click switches it on.
        dlg().chkAutoRemind->click();
        // The quote is part of the text and must come back unchanged from the database.
        dlg().edtAutoRemindSmsNote->insertPlainText("生日快乐'");
        // Index 2 is stored as AutoRemindProductIndex and later shows as "丙产品" on the send page.
        dlg().cmbSmsProduct->setCurrentIndex(2);
        dlg().suiButton1->click();
    });
    EXPECT_EQ(listed, QStringList({"甲产品", "乙产品", "丙产品"}));
    EXPECT_EQ(rows(QStringLiteral("select IsAutoRemind,AutoRemindSmsNote,AutoRemindProductIndex from FieldDefines "
                                  "where ID=%1")
                       .arg(fieldId("Birthday"))),
              QStringList({"1|生日快乐'|2"}));
    // The frame follows the new settings at once.
    EXPECT_TRUE(frame("Birthday")->lblToday()->isVisible());
    EXPECT_TRUE(frame("Birthday")->Blinking());

    // Prepares the send directly, by field ID, without clicking the today link.
    form->SendAutoRemindSms(fieldId("Birthday"));
    EXPECT_EQ(ctl<QComboBox>(form->FrmSendSms, "cmbSmsProductNormal")->currentText(), "丙产品");
}

TEST_F(PromptSettings, AListThatCannotShowTheStoredProductKeepsIt)
{
    open();
    // Index 1 is a product of the demo account; index 7 lies beyond its products.
    remind("Birthday", "生日快乐", false, 1);
    remind("CustomField11", "到期", false, 7);
    showPromptPage();
    const auto stored = [this] {
        return rows("select FieldName,AutoRemindProductIndex from FieldDefines where IsAutoRemind='1' order by ID");
    };
    // Opens the settings, checks which product the list shows and saves unchanged.
    const auto saveAsShown = [this](const QString &field, int shownIndex) {
        withSettings(field, [&] {
            EXPECT_EQ(dlg().cmbSmsProduct->currentIndex(), shownIndex) << field.toStdString();
            dlg().suiButton1->click();
        });
    };
    // A product index beyond the account's products.
    saveAsShown("CustomField11", -1);
    // A failed balance query leaves no products to show.
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withHttpStatus(500));
    form->QueryBalence(true);
    // Waits until the balance refresh has ended.
    QTRY_VERIFY(!ui::commandState().refreshing());
    saveAsShown("Birthday", -1);
    // Saving a list that showed -1 kept both stored indexes as they were.
    EXPECT_EQ(stored(), QStringList({"Birthday|1", "CustomField11|7"}));

    // With the products back the stored one shows, and the user's choice is stored.
    form->QueryBalence(true);
    QTRY_VERIFY(!ui::commandState().refreshing());
    withSettings("Birthday", [&] {
        EXPECT_EQ(dlg().cmbSmsProduct->currentIndex(), 1);
        // A choice the user makes is stored even where the old value was kept before.
        dlg().cmbSmsProduct->setCurrentIndex(0);
        dlg().suiButton1->click();
    });
    EXPECT_EQ(stored(), QStringList({"Birthday|0", "CustomField11|7"}));
}

TEST_F(PromptSettings, AFailedSaveKeepsTheDialogOpenWithWhatWasTyped)
{
    open();
    showPromptPage();
    // The trigger aborts every update of FieldDefines with that message, so any save fails until
    // it is dropped.
    dm->UniConnection1.execSql("create trigger nosave before update on FieldDefines "
                               "begin select raise(abort,'磁盘已满'); end");
    bool stayed = false;
    QString kept;
    withSettings("Birthday", [&] {
        dlg().chkAutoRemind->click();
        // A reminder switched on with no text is refused before the database is touched: the first
        // message.
        dlg().suiButton1->click();  // on without a text
        dlg().edtAutoRemindSmsNote->insertPlainText("生日快乐");
        // This save reaches the trigger and fails, which gives the second, critical message.
        dlg().suiButton1->click();
        stayed = DlgCustomPrompt->isVisible();
        kept = dlg().edtAutoRemindSmsNote->toPlainText();
        dm->UniConnection1.execSql("drop trigger nosave");
        // With the trigger gone the same input saves, and the dialog closes on its own.
        dlg().suiButton1->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(kept, "生日快乐");
    // Exactly two messages: the empty text and the failed save. The last save shows none.
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_EQ(msgs.shown[0].text, "请设置短信内容！");
    EXPECT_EQ(msgs.shown[1].text, "保存失败>>磁盘已满");
    EXPECT_EQ(msgs.shown[1].icon, QMessageBox::Critical);
    EXPECT_EQ(rows(QStringLiteral("select AutoRemindSmsNote from FieldDefines where ID=%1").arg(fieldId("Birthday"))),
              QStringList({"生日快乐"}));
}

// Settings that cannot be read are not offered: the inputs would show an earlier reminder's.
TEST_F(PromptSettings, SettingsThatCannotBeReadAreNotOpened)
{
    open();
    showPromptPage();
    db::Connection other;
    // A second connection to the same database.
    dm->OpenOwnConnection(other);
    // The exclusive transaction locks the database, so reading the reminder settings fails.
    other.execSql("BEGIN EXCLUSIVE");
    bool leftOpen = false;
    QTimer guard;
    guard.setSingleShot(true);
    // The guard closes the dialog only if it is still open after 30 s, and records that it was.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (DlgCustomPrompt->isVisible()) {
            leftOpen = true;
            DlgCustomPrompt->reject();
        }
    });
    guard.start(30000);  // only ends a dialog that failed to close itself
    QTest::mouseClick(frame("Birthday")->lblFieldSetting(), Qt::LeftButton);
    // The lock is released once the click has returned.
    other.execSql("ROLLBACK");
    EXPECT_FALSE(leftOpen);
    ASSERT_FALSE(msgs.shown.isEmpty());
    EXPECT_TRUE(msgs.shown.last().text.startsWith("读取提醒设置失败>>")) << msgs.shown.last().text.toStdString();
    // The read failure shows its error with the caption "错误".
    EXPECT_EQ(msgs.shown.last().caption, "错误");
}

TEST_F(PromptSettings, TheFormOfAddressGoesInAtTheCaretAndComesOutEverywhere)
{
    open();
    showPromptPage();
    withSettings("Birthday", [&] {
        QPlainTextEdit *memo = dlg().edtAutoRemindSmsNote;
        QCheckBox *box = dlg().chkAutoRemindInsertAppellation;
        box->click();
        EXPECT_EQ(memo->toPlainText(), "{称呼}");
        // The placeholder "{称呼}" is four characters, so the caret ends right after it.
        EXPECT_EQ(memo->textCursor().position(), 4);
        box->click();
        // Unticking removes the placeholder again.
        EXPECT_EQ(memo->toPlainText(), "");

        memo->setPlainText(" 生日快乐，{称呼}{称呼} ");
        box->click();  // ticked: one more placeholder at the caret
        box->click();  // unticked: every occurrence goes and the text is trimmed
        // Three placeholders at most, and all go. The spaces at both ends are trimmed.
        EXPECT_EQ(memo->toPlainText(), "生日快乐，");

        memo->setPlainText("祝生日快乐");
        QTextCursor c = memo->textCursor();
        // The caret goes after "祝". The insert puts the placeholder there and moves the caret to 1
        // + 4 = 5.
        c.setPosition(1);
        memo->setTextCursor(c);
        box->click();
        EXPECT_EQ(memo->toPlainText(), "祝{称呼}生日快乐");
        EXPECT_EQ(memo->textCursor().position(), 5);
        // The box has been clicked five times, so it ends ticked and is stored as "1".
        dlg().suiButton1->click();  // the reminder off: saved without a text check
    });
    EXPECT_TRUE(msgs.shown.isEmpty());
    EXPECT_EQ(rows(QStringLiteral("select AutoRemindInsertAppellation,AutoRemindSmsNote from FieldDefines where ID=%1")
                       .arg(fieldId("Birthday"))),
              QStringList({"1|祝{称呼}生日快乐"}));
}

}  // namespace
