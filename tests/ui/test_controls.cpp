// The image button, the tray icon with its balloon queue, the date boxes, and the main window's
// notice page with its style sheet and picture.
#include "MainWindowFixture.h"
#include "PeakMemory.h"
#include "QtPrinters.h"

#include "ui/kit/MyCoolTrayIcon.h"
#include "ui/kit/NimoImageButton.h"
#include "ui/kit/OptionalDateEdit.h"
#include "ui/shell/NoticePage.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <string>

namespace {

QPixmap picture(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::blue);
    return p;
}

TEST(NimoImageButton, PictureSizesTheButtonAndTheFaceIsArranged)
{
    TNimoImageButton button;
    button.resize(77, 40);
    button.setText(QStringLiteral("用户登录"));
    const int lh = button.lineHeight();
    ASSERT_GT(lh, 0);

    button.setPicture(picture(77, 22));
    EXPECT_EQ(button.height(), 22 + lh + 4);
    EXPECT_EQ(button.width(), 77);
    EXPECT_EQ(button.captionLine()->geometry(), QRect(1, button.height() - lh - 3, 75, lh));
    EXPECT_EQ(button.image()->geometry(), QRect(1, 1, 75, button.height() - lh - 4));
    EXPECT_EQ(button.Picture().size(), QSize(77, 22));

    button.setShowText(false);
    EXPECT_FALSE(button.ShowText());
    EXPECT_EQ(button.image()->geometry(), QRect(1, 1, 75, button.height() - 4));
    button.setPicture(picture(32, 22));
    EXPECT_EQ(button.height(), 26);

    // In a layout it keeps the height its picture gives it.
    QWidget bar;
    auto *layout = new QHBoxLayout(&bar);
    auto *inBar = new TNimoImageButton;
    inBar->setText(QStringLiteral("帐单查询"));
    inBar->setPicture(picture(32, 32));
    layout->addWidget(inBar);
    bar.show();
    EXPECT_EQ(inBar->height(), 32 + lh + 4);
    EXPECT_GE(inBar->width(), 32 + 4);

    // A hand cursor set on the button shows over its whole face.
    button.setCursor(Qt::PointingHandCursor);
    EXPECT_EQ(button.image()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.captionLine()->cursor().shape(), Qt::PointingHandCursor);
}

struct SenderProbe : QObject {
    void onClick() { from = sender(); }
    QObject *from = nullptr;
};

TEST(NimoImageButton, BevelFollowsTheMouseAndEveryPartClicksTheButton)
{
    QWidget window;
    window.resize(200, 100);
    auto *button = new TNimoImageButton(&window);
    button->setGeometry(10, 10, 77, 50);
    button->setPicture(picture(32, 22));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(button, &TNimoImageButton::clicked);
    SenderProbe probe;
    QObject::connect(button, &TNimoImageButton::clicked, &probe, &SenderProbe::onClick);

    EXPECT_EQ(button->bevel(), TNimoImageButton::Bevel::None);
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->bevel(), TNimoImageButton::Bevel::Raised);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->bevel(), TNimoImageButton::Bevel::None);

    // The picture, the caption line and the frame all click the button.
    const std::pair<QWidget *, QPoint> parts[] = {{button->image(), button->image()->rect().center()},
                                                  {button->captionLine(), button->captionLine()->rect().center()},
                                                  {button, QPoint(0, 0)}};
    for (const auto &[part, at] : parts) {
        QTest::mousePress(part, Qt::LeftButton, {}, at);
        EXPECT_EQ(button->bevel(), TNimoImageButton::Bevel::Lowered);
        QTest::mouseRelease(part, Qt::LeftButton, {}, at);
        EXPECT_EQ(button->bevel(), TNimoImageButton::Bevel::Raised);
    }
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(probe.from, button);

    // Dragged off before release: flat, and no click.
    QTest::mousePress(button, Qt::LeftButton, {}, button->image()->geometry().center());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(button->width() + 20, 5));
    EXPECT_EQ(button->bevel(), TNimoImageButton::Bevel::None);
    EXPECT_EQ(clicks.count(), 3);
}

TEST(NimoImageButton, ARenameRenamesTheCaptionWhileItIsEmptyOrStillTheOldName)
{
    TNimoImageButton button;
    button.setObjectName("btnOne");  // an empty caption
    EXPECT_EQ(button.Text(), "btnOne");
    button.setObjectName("btnTwo");  // the caption is still the old name
    EXPECT_EQ(button.Text(), "btnTwo");
    button.setText(QStringLiteral("帐单查询"));
    button.setObjectName("btnThree");  // a caption set by hand stays
    EXPECT_EQ(button.Text(), "帐单查询");
    button.setText(QString());
    button.setObjectName("btnFour");
    EXPECT_EQ(button.Text(), "btnFour");
}

TEST(TrayIconBalloons, QueuedBalloonsShowOneAtATimeAndAClickAdvancesOnce)
{
    // No system tray is needed: the queue runs on the icon's own notices.
    TMyCoolTrayIcon tray;
    QSignalSpy shown(&tray, &TMyCoolTrayIcon::balloonShown);
    tray.ShowBalloonHint(QStringLiteral("一"), QStringLiteral("first"), QSystemTrayIcon::Information, 1);
    tray.ShowBalloonHint(QStringLiteral("二"), QStringLiteral("second"), QSystemTrayIcon::Warning, 30);
    tray.ShowBalloonHint(QStringLiteral("三"), QStringLiteral("third"), QSystemTrayIcon::Critical, 30);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0], (QVariantList{QStringLiteral("一"), QStringLiteral("first")}));
    EXPECT_EQ(tray.BalloonFlags(), QSystemTrayIcon::Information);
    EXPECT_EQ(tray.BalloonTimeout(), 1000);
    EXPECT_TRUE(tray.balloonShowing());
    EXPECT_EQ(tray.queuedBalloons(), 2);

    // The first times out after its second; the next follows.
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 10000);
    EXPECT_EQ(tray.BalloonTitle(), "二");
    EXPECT_EQ(tray.BalloonHint(), "second");
    EXPECT_EQ(tray.BalloonFlags(), QSystemTrayIcon::Warning);

    // A click on the balloon shows the next at once; the hide that comes with it moves nothing.
    emit tray.messageClicked();
    ASSERT_EQ(shown.count(), 3);
    EXPECT_EQ(tray.BalloonTitle(), "三");
    EXPECT_EQ(tray.BalloonTimeout(), 30000);
    EXPECT_EQ(tray.queuedBalloons(), 0);
    EXPECT_TRUE(tray.balloonShowing());

    // Notices of other kinds leave the balloon be; its hide ends it, and nothing more shows.
    tray.BalloonNotified(1025);
    tray.BalloonNotified(0x0200);
    EXPECT_TRUE(tray.balloonShowing());
    tray.BalloonNotified(TMyCoolTrayIcon::NoticeHide);
    EXPECT_FALSE(tray.balloonShowing());
    EXPECT_EQ(shown.count(), 3);

    // On an idle icon a balloon shows at once, and a click then a hide of the system end it once.
    tray.ShowBalloonHint(QStringLiteral("四"), QStringLiteral("fourth"), QSystemTrayIcon::NoIcon, 30);
    tray.ShowBalloonHint(QStringLiteral("五"), QStringLiteral("fifth"), QSystemTrayIcon::NoIcon, 30);
    EXPECT_EQ(shown.count(), 4);
    tray.BalloonNotified(TMyCoolTrayIcon::NoticeUserClick);
    EXPECT_EQ(shown.count(), 5);
    tray.BalloonNotified(TMyCoolTrayIcon::NoticeTimeout);
    EXPECT_EQ(shown.count(), 5);
    EXPECT_TRUE(tray.balloonShowing());
    EXPECT_EQ(tray.BalloonTitle(), "五");
}

TEST(TrayIconWindow, HidesAndRestoresTheMainWindow)
{
    QWidget mainWindow;
    auto *child = new QWidget(&mainWindow);
    TMyCoolTrayIcon tray(child);
    EXPECT_EQ(tray.mainForm(), &mainWindow);

    mainWindow.show();
    mainWindow.showMinimized();
    EXPECT_TRUE(mainWindow.isMinimized());
    tray.HideMainForm();
    EXPECT_FALSE(mainWindow.isVisible());
    tray.ShowMainForm();
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_FALSE(mainWindow.isMinimized());

    // Without a window to look after, both do nothing.
    TMyCoolTrayIcon orphan;
    orphan.HideMainForm();
    orphan.ShowMainForm();
    EXPECT_EQ(orphan.mainForm(), nullptr);
}

}  // namespace

TEST(OptionalDateEdit, HoldsNoDateUntilOneIsSetAndGivesItUpOnDelete)
{
    TOptionalDateEdit edit;
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_EQ(edit.dateText(), "");
    // Only '' and 1899-12-30 mean no date; any other stored text goes back as it came while the
    // user leaves the date alone, also one before 1900 or one the input cannot show.
    const struct {
        const char *stored;
        const char *shown;
        const char *saved;
    } cases[] = {{"", " ", ""},
                 {"1899-12-30", " ", ""},
                 {"1899-12-30 00:00:00", " ", ""},
                 {"no date", " ", "no date"},
                 {"2020-1-2", "2020-01-02", "2020-1-2"},
                 {"1985-03-04 00:00:00", "1985-03-04", "1985-03-04 00:00:00"},
                 {"1895-05-05", "1895-05-05", "1895-05-05"},
                 {"1899-12-31", "1899-12-31", "1899-12-31"},
                 {"1900-01-01", "1900-01-01", "1900-01-01"}};
    for (const auto &c : cases) {
        edit.setDateText(QString::fromLatin1(c.stored));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.stored;
        EXPECT_EQ(edit.dateText(), QString::fromLatin1(c.saved)) << c.stored;
    }
    // A date the user changes is written in the one format.
    edit.setDateText("1985-03-04 00:00:00");
    edit.setDate(QDate(1895, 5, 6));
    EXPECT_EQ(edit.dateText(), "1895-05-06");
    edit.setDateText("2020-01-02");
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_EQ(edit.dateText(), "");
}

// A whole date typed gives that date in every kind of date box: an empty one however it got the
// focus, one holding a date when it was tabbed into or its text selected.
TEST(DateBoxes, AWholeDateTypedIsTheDateHeld)
{
    QWidget window;  // first, so that it goes last: the boxes are its children
    TOptionalDateEdit optional;
    TDateEdit date;
    TDateTimeEdit dateTime;
    auto *layout = new QHBoxLayout(&window);
    for (QDateTimeEdit *e : std::initializer_list<QDateTimeEdit *>{&optional, &date, &dateTime}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
        layout->addWidget(e);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto reset = [&](QDateTimeEdit *e) {
        if (e == &optional)
            optional.clearDate();
        else
            e->setDateTime(QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    };
    const struct {
        const char *typed;
        QDate date;
    } cases[] = {{"1895-05-05", QDate(1895, 5, 5)},
                 {"2001-11-30", QDate(2001, 11, 30)},
                 {"1999-1-12", QDate(1999, 1, 12)},
                 {"1985/3/04", QDate(1985, 3, 4)},
                 {"20300228", QDate(2030, 2, 28)}};
    for (QDateTimeEdit *e : std::initializer_list<QDateTimeEdit *>{&optional, &date, &dateTime})
        for (const auto &c : cases)
            for (const char *how : {"tab", "selected", "click"}) {
                reset(e);
                e->clearFocus();
                if (how == std::string("tab")) {
                    e->setFocus(Qt::TabFocusReason);
                } else if (how == std::string("selected")) {
                    e->setFocus(Qt::OtherFocusReason);
                    e->selectAll();
                } else {
                    // A click at the left end: in a box with a date that is in its year.
                    QTest::mouseClick(e->findChild<QLineEdit *>(), Qt::LeftButton, {}, QPoint(2, 5));
                }
                QTest::keyClicks(e, QString::fromLatin1(c.typed));
                EXPECT_EQ(e->date(), c.date) << e->metaObject()->className() << " " << how << " " << c.typed;
            }
    // Typed into the empty box, the date is the text it saves.
    optional.clearDate();
    QTest::keyClicks(&optional, QStringLiteral("1895-05-05"));
    EXPECT_EQ(optional.dateText(), "1895-05-05");
}

namespace {

using Sim = GatewaySimulator;

// The page as the browser lays it out, drawn whole: what a user scrolling through it sees.
QImage drawnPage(QTextBrowser *browser)
{
    QTextDocument *doc = browser->document();
    QImage image(doc->size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    doc->drawContents(&painter);
    return image;
}

int pixelsOf(const QImage &image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

class NoticePage : public UiWithGateway {
protected:
    std::unique_ptr<TFormMain> showNotice()
    {
        dm->SetSystemParam("NoticeWebSite", sim.baseUrl() + Sim::kNotice);
        auto form = createMainWindow();
        if (form)
            form->show();
        return form;
    }

    static QColor colourOf(QTextBrowser *browser, const QString &text)
    {
        const QTextCursor found = browser->document()->find(text);
        return found.isNull() ? QColor() : found.charFormat().foreground().color();
    }

    static const QRgb kPicture = 0xff000000 | Sim::kNoticeImageColor;
};

TEST_F(NoticePage, ShowsThePageWithItsStyleSheetAndPictureAndOpensItsLinksInTheSystemBrowser)
{
    auto form = showNotice();
    ASSERT_NE(form, nullptr);
    auto *browser = ctl<QTextBrowser>(form, "brsNotice");
    QTRY_VERIFY_WITH_TIMEOUT(browser->toPlainText().contains("系统维护时间"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(form->NoticePage()->pendingResources(), 0, 10000);

    // The style sheet, named relative to the page, colours the title.
    EXPECT_EQ(colourOf(browser, "今日公告"), QColor(QRgb(Sim::kNoticeTitleColor)));
    // The picture is laid out at its own size and drawn.
    EXPECT_EQ(pixelsOf(drawnPage(browser), kPicture), Sim::kNoticeImageWidth * Sim::kNoticeImageHeight);
    // Each was fetched once, from beside the page.
    EXPECT_EQ(sim.requestCount(Sim::kNoticeStyle), 1);
    EXPECT_EQ(sim.requestCount(Sim::kNoticeImage), 1);

    // A relative link opens in the system's browser as the page's address reads it.
    QTextCursor link = browser->document()->find(QStringLiteral("更多公告"));
    ASSERT_FALSE(link.isNull());
    link.setPosition(link.selectionStart() + 1);
    browser->setTextCursor(link);
    browser->ensureCursorVisible();
    const QPoint at = browser->cursorRect(link).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(desktop.openedUrls.size(), 1);
    EXPECT_EQ(desktop.openedUrls[0], QUrl(sim.baseUrl() + "more.html"));
    EXPECT_TRUE(browser->toPlainText().contains("系统维护时间"));  // the page stays
}

TEST_F(NoticePage, APictureOrStyleSheetWithoutEndStopsAtItsCapAndThePageShowsWithout)
{
    sim.script(Sim::kNoticeImage, Sim::Fault::endless());
    sim.script(Sim::kNoticeStyle, Sim::Fault::withHttpStatus(404));
    const peakmem::Measure peak;
    auto form = showNotice();
    ASSERT_NE(form, nullptr);
    auto *browser = ctl<QTextBrowser>(form, "brsNotice");
    QTRY_VERIFY_WITH_TIMEOUT(browser->toPlainText().contains("系统维护时间"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(form->NoticePage()->pendingResources(), 0, 20000);
    EXPECT_EQ(pixelsOf(drawnPage(browser), kPicture), 0);
    EXPECT_NE(colourOf(browser, "今日公告"), QColor(QRgb(Sim::kNoticeTitleColor)));
    if (peak.ok()) {
        EXPECT_LT(peak.growthMb(), 100.0);
    }
    // Shown again, the page is fetched afresh and now whole.
    form->hide();
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(drawnPage(browser), kPicture) > 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(browser, "今日公告"), QColor(QRgb(Sim::kNoticeTitleColor)), 10000);
}

}  // namespace
