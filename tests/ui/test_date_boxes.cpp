// Every date and time box of the windows under the keys a user presses: Tab and Shift+Tab leave it
// in one press, Esc and Enter change nothing, a whole date typed is the date held and a day its month
// does not have is refused with a mark; an empty box stays empty until a date is typed or picked.
#include "CustomerPageFixture.h"
#include "MainWindowFixture.h"

#include "ui/customers/uDialogCustomerInfo.h"
#include "ui/customers/uFrameCustomField.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/OptionalDateEdit.h"
#include "ui/records/uDialogQueryReport.h"
#include "ui/records/uFrameSmsRecords.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/shell/uFormMain.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>

#include <functional>

namespace {

// What a box shows and holds.
struct BoxState {
    QString text;
    QDate date;
    bool operator==(const BoxState &o) const { return text == o.text && date == o.date; }
};

BoxState stateOf(const QDateTimeEdit *box)
{
    return {box->text(), box->date()};
}

std::ostream &operator<<(std::ostream &os, const BoxState &s)
{
    return os << s.text.toStdString() << " (" << s.date.toString(Qt::ISODate).toStdString() << ")";
}

// A click on the arrow that opens a box's calendar.
void openCalendar(QDateTimeEdit *box)
{
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = true;
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
}

class DateBoxWindows : public UiWithGateway {
protected:
    void SetUp() override
    {
        UiWithGateway::SetUp();
        form = createMainWindow();
        ASSERT_NE(form, nullptr);
        // A custom date field switched on, so that the customer dialog has a row with a date box.
        dm->UniConnection1.execSql(QStringLiteral("update FieldDefines set IsUsed='1',IsDisplay='1',Title='入会日' "
                                                  "where FieldName='CustomField11' and UserId=%1")
                                       .arg(dm->UserId));
        new TDlgQueryReport(form.get());
        new TDlgCustomerInfo(form.get());
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        UiWithGateway::TearDown();
    }

    std::unique_ptr<TFormMain> form;
};

// One date box: how its window is brought up and where the box is in it.
struct DateBoxCase {
    const char *where;
    std::function<QWidget *(TFormMain *)> open;  // shows the window, gives the box's window
    const char *box;
    bool optional;      // may hold no date: starts empty
    bool time = false;  // a time box: the keys of dates and calendars do not apply
};

QWidget *customerDialog(int page)
{
    DlgCustomerInfo->ID = -1;
    if (!DlgCustomerInfo->isVisible())
        DlgCustomerInfo->show();
    ctl<QTabWidget>(DlgCustomerInfo, "suiPageControl1")->setCurrentIndex(page);
    return DlgCustomerInfo;
}

QWidget *page(TFormMain *form, const char *link, QWidget *frame)
{
    QTest::mouseClick(ctl<TLinkLabel>(form, link), Qt::LeftButton);
    return frame;
}

QWidget *statistics(TFormMain *)
{
    if (!DlgQueryReport->isVisible())
        DlgQueryReport->show();
    return DlgQueryReport;
}

QWidget *sendTab(TFormMain *form, int tab)
{
    page(form, "lblSendSms", form->FrmSendSms);
    ctl<QTabWidget>(form->FrmSendSms, "pcSendSms")->setCurrentIndex(tab);
    return form->FrmSendSms;
}

const DateBoxCase kBoxes[] = {
    {"customer birthday", [](TFormMain *) { return customerDialog(0); }, "ddtBirthday", true},
    {"customer custom date", [](TFormMain *) { return customerDialog(1); }, "dtNote", true},
    {"records from", [](TFormMain *f) { return page(f, "lblSmsRecords", f->FrmSmsRecords); }, "dtStart", false},
    {"records to", [](TFormMain *f) { return page(f, "lblSmsRecords", f->FrmSmsRecords); }, "dtEnd", false},
    {"statistics from", statistics, "dtStart", false},
    {"statistics to", statistics, "dtEnd", false},
    {"timed send", [](TFormMain *f) { return sendTab(f, 0); }, "dtTimerSendNormal", false},
    {"timed variable send", [](TFormMain *f) { return sendTab(f, 1); }, "dtTimerSendVar", false},
    {"timed send time", [](TFormMain *f) { return sendTab(f, 0); }, "tmTimerSendNormal", false, true},
    {"timed variable send time", [](TFormMain *f) { return sendTab(f, 1); }, "tmTimerSendVar", false, true},
};

}  // namespace

TEST_F(DateBoxWindows, EveryDateBoxUnderTheKeys)
{
    enum class Key { Tab, ShiftTab, Esc, Enter, Letter, WholeDate, MissingDay, CalendarEsc };
    const std::pair<Key, const char *> keys[] = {{Key::Tab, "Tab"},
                                                 {Key::ShiftTab, "Shift+Tab"},
                                                 {Key::Esc, "Esc"},
                                                 {Key::Enter, "Enter"},
                                                 {Key::Letter, "x and -"},
                                                 {Key::WholeDate, "2030-1-12"},
                                                 {Key::MissingDay, "2023-02-29"},
                                                 {Key::CalendarEsc, "calendar, Esc"}};
    for (const DateBoxCase &c : kBoxes)
        for (const auto &[key, keyName] : keys) {
            if (c.time && key > Key::Letter)
                continue;
            SCOPED_TRACE(std::string(c.where) + ", " + keyName);
            // A dialog left open would keep the focus from the main window and the other dialog.
            QWidget *window = c.open(form.get());
            for (QWidget *dialog : std::initializer_list<QWidget *>{DlgCustomerInfo, DlgQueryReport})
                if (dialog != window)
                    dialog->hide();
            auto *box = ctl<QDateTimeEdit>(window, c.box);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->isVisible() && box->isEnabled());
            if (c.optional)
                static_cast<TOptionalDateEdit *>(box)->clearDate();
            else if (c.time)
                box->setTime(QTime(10, 30));
            else
                box->setDate(QDate(2026, 6, 20));
            const BoxState before = stateOf(box);
            // Arrived at with Tab, afresh: the whole text selected. A dialog just shown gives the
            // focus to its first input once it is active.
            box->clearFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                if (!box->window()->isActiveWindow())
                    box->window()->activateWindow();
                box->setFocus(Qt::TabFocusReason);
                return box->hasFocus();
            }));
            switch (key) {
            case Key::Tab:
            case Key::ShiftTab:
                QTest::keyClick(box, Qt::Key_Tab, key == Key::Tab ? Qt::NoModifier : Qt::ShiftModifier);
                EXPECT_FALSE(box->hasFocus()) << "one press leaves the box";
                EXPECT_EQ(stateOf(box), before);
                break;
            case Key::Esc:
                QTest::keyClick(box, Qt::Key_Escape);
                EXPECT_EQ(stateOf(box), before);
                break;
            case Key::Enter:
                QTest::keyClick(box, Qt::Key_Return);
                EXPECT_EQ(stateOf(box), before);
                break;
            case Key::Letter:
                QTest::keyClicks(box, QStringLiteral("x-"));
                EXPECT_EQ(stateOf(box), before);
                break;
            case Key::WholeDate:
                QTest::keyClicks(box, QStringLiteral("2030-1-12"));
                EXPECT_EQ(box->date(), QDate(2030, 1, 12));
                EXPECT_EQ(box->toolTip(), "");
                break;
            case Key::MissingDay:
                QTest::keyClicks(box, QStringLiteral("2023-02-29"));
                EXPECT_NE(box->date(), QDate(2023, 2, 28));
                EXPECT_EQ(box->text(), "2023-02-2") << "the 9 is not taken";
                EXPECT_EQ(box->toolTip(), "无效日期：2023-02-29");
                // The mark stays when the box is left, and goes with the next date set.
                QTest::keyClick(box, Qt::Key_Tab);
                EXPECT_EQ(box->toolTip(), "无效日期：2023-02-29");
                box->setDate(QDate(2026, 6, 21));
                EXPECT_EQ(box->toolTip(), "");
                break;
            case Key::CalendarEsc:
                openCalendar(box);
                ASSERT_TRUE(box->calendarWidget()->isVisible());
                if (c.optional) {
                    EXPECT_EQ(box->calendarWidget()->selectedDate(), sysclock::today()) << "opens on today";
                }
                QTest::keyClick(box->calendarWidget(), Qt::Key_Escape);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !box->calendarWidget()->isVisible(); }));
                EXPECT_EQ(stateOf(box), before);
                break;
            }
        }
    DlgCustomerInfo->hide();
    DlgQueryReport->hide();
}

// The customer dialog as the user meets it: the birthday and a custom date left as they came,
// passed with Tab and Shift+Tab, their calendars opened and closed with Esc; the customer saved
// has no date, and a day picked in the calendar is the date saved.
TEST_F(CustomerPageTest, DatesNobodyEnteredStayEmptyWhenSaved)
{
    dm->UniConnection1.execSql("update FieldDefines set IsUsed='1',IsDisplay='1',Title='入会日' "
                               "where FieldName='CustomField11' and UserId=1");
    frm->InitDatas();
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
        auto *mobile = ctl<QLineEdit>(dlg, "edtMobileNumber");
        auto *birthday = ctl<TOptionalDateEdit>(dlg, "ddtBirthday");
        mobile->setFocus();
        QTest::keyClicks(mobile, "13800138000");
        // Tab through the first inputs to the birthday, and on: one press leaves it.
        for (const char *next : {"edtName", "edtAppellation", "ddtBirthday", "edtFax"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), birthday);
        QTest::keyClick(birthday, Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), "edtAppellation");
        openCalendar(birthday);
        ASSERT_TRUE(birthday->calendarWidget()->isVisible());
        QTest::keyClick(birthday->calendarWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !birthday->calendarWidget()->isVisible(); }));
        EXPECT_TRUE(birthday->isEmpty());

        ctl<QTabWidget>(dlg, "suiPageControl1")->setCurrentIndex(1);
        auto *custom = ctl<TOptionalDateEdit>(dlg, "dtNote");
        custom->setFocus(Qt::TabFocusReason);
        QTest::keyClick(custom, Qt::Key_Tab);
        EXPECT_FALSE(custom->hasFocus());
        custom->setFocus(Qt::TabFocusReason);
        // Enter in the box is the dialog's "确定".
        QTest::keyClick(custom, Qt::Key_Return);
    });
    child<QPushButton>("btnAdd")->click();
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(rows("select MobileNumber,Birthday,CustomField11 from CustomerInfo"), QStringList{"13800138000||"});

    // A day clicked in the calendar of an empty box is the date saved.
    selectRows({0});
    whenShown<TDlgCustomerInfo>([](TDlgCustomerInfo *dlg) {
        auto *birthday = ctl<TOptionalDateEdit>(dlg, "ddtBirthday");
        EXPECT_TRUE(birthday->isEmpty());
        openCalendar(birthday);
        ASSERT_TRUE(birthday->calendarWidget()->isVisible());
        EXPECT_TRUE(birthday->isEmpty()) << "opening the calendar picks nothing";
        birthday->calendarWidget()->clicked(QDate(2026, 6, 3));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !birthday->calendarWidget()->isVisible(); }));
        QTest::mouseClick(ctl<QPushButton>(dlg, "suiButton1"), Qt::LeftButton);
    });
    child<QPushButton>("btnModify")->click();
    EXPECT_EQ(rows("select Birthday,CustomField11 from CustomerInfo"), QStringList{"2026-06-03|"});
}
