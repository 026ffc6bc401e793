// The image button, the tray icon with its balloon queue, and the date boxes.
#include "QtPrinters.h"

#include "ui/kit/MyCoolTrayIcon.h"
#include "ui/kit/NimoImageButton.h"
#include "ui/kit/OptionalDateEdit.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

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
