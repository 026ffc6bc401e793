// The four message boxes, through the fake sink and through the real dialog.
#include "QtPrinters.h"
#include "UiFakes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {

struct BoxCase {
    const char *name;
    std::function<void(const QString &)> show;
    QString caption;
    QMessageBox::Icon icon;
    int buttons;
};

using testsupport::operator<<;

class MessageBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxes, ShowCaptionIconAndButtons)
{
    FakeMessageSink sink;
    // The text mixes Chinese characters with angle brackets, so any change to its encoding or any
    // markup handling would break the exact comparison on the next lines.
    GetParam().show(QStringLiteral("文本<1>"));
    // ASSERT rather than EXPECT, so that an empty record stops the test before shown[0] is read.
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_EQ(sink.shown[0].text, QStringLiteral("文本<1>"));
    EXPECT_EQ(sink.shown[0].caption, GetParam().caption);
    EXPECT_EQ(sink.shown[0].icon, GetParam().icon);
    EXPECT_EQ(sink.shown[0].buttonCount, GetParam().buttons);
}

// Each instance is named by BoxCase::name, for example
// All/MessageBoxes.ShowCaptionIconAndButtons/Conf. Only the confirmation expects two buttons.
INSTANTIATE_TEST_SUITE_P(
    All, MessageBoxes,
    ::testing::Values(BoxCase{"Info", [](const QString &m) { MsgInfo(m); }, "提示", QMessageBox::Information, 1},
                      BoxCase{"Warn", [](const QString &m) { MsgWarn(m); }, "警告", QMessageBox::Warning, 1},
                      BoxCase{"Err", [](const QString &m) { MsgErr(m); }, "错误", QMessageBox::Critical, 1},
                      BoxCase{"Conf", [](const QString &m) { MsgConf(m); }, "确认", QMessageBox::Question, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MessageBoxes, ConfirmationIsTrueOnlyForOk)
{
    FakeMessageSink sink;
    // The answers are used one per MsgConf call, in the order given: mrOk gives true, mrCancel
    // gives false, and 0 (a box closed without either button) gives false.
    sink.answer(ui::mrOk);
    sink.answer(ui::mrCancel);
    sink.answer(0);  // closed some other way
    EXPECT_TRUE(MsgConf(QStringLiteral("确认要退出系统吗？")));
    EXPECT_FALSE(MsgConf(QStringLiteral("确认要退出系统吗？")));
    EXPECT_FALSE(MsgConf(QStringLiteral("确认要退出系统吗？")));
}

// The real dialog: read what it shows and press one of its buttons once it is up.
struct RealBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

TEST(MessageBoxes, RealDialogShowsChineseButtonsAndAnswers)
{
    for (const auto &[press, expected] : {std::pair{QStringLiteral("确定"), true}, {QStringLiteral("取消"), false}}) {
        RealBox seen;
        // MsgConf blocks inside the dialog's own event loop, so the timer polls every 10 ms from
        // that loop. Once it has found the box it stops and frees itself with deleteLater.
        auto *timer = new QTimer;
        timer->setInterval(10);
        // The button text is copied into the lambda, so each pass of the loop presses its own
        // button.
        QObject::connect(timer, &QTimer::timeout, [timer, &seen, press = press] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Ticks that come before the dialog is up find no modal widget and change nothing, so
            // the timer keeps polling.
            if (!box)
                return;
            // The timer is stopped first, so a later tick cannot read or click the box again while
            // it closes.
            timer->stop();
            timer->deleteLater();
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.format = box->textFormat();
            seen.icon = box->icon();
            for (QAbstractButton *b : box->buttons())
                seen.buttons.append(b->text());
            // Clicking the matching button closes the box and lets MsgConf return. Everything is
            // read before the click because of this.
            for (QAbstractButton *b : box->buttons())
                if (b->text() == press)
                    b->click();
        });
        timer->start();
        // The "<b>" in the text would render as bold if the box treated it as markup.
        EXPECT_EQ(MsgConf(QStringLiteral("确认要恢复到数据库<b>.db>？")), expected);
        EXPECT_EQ(seen.title, QStringLiteral("确认"));
        EXPECT_EQ(seen.text, QStringLiteral("确认要恢复到数据库<b>.db>？"));
        EXPECT_EQ(seen.format, Qt::PlainText);  // shown as written, not as markup
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        // Sorting makes the check independent of the order in which the style lays out the
        // buttons.
        seen.buttons.sort();
        EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    }
}

}  // namespace
