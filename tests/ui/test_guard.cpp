// An exception thrown by a handler becomes an error box instead of leaving the handler.
#include "UiFakes.h"

#include "platform/Database.h"
#include "ui/kit/Guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Each case gets a fresh FakeMessageSink, so exactly one box per throwing callable is expected.
// runGuarded must return false and show a critical box captioned 错误 with the exception's message.
// A thrown int carries no message, so it is shown as 未知错误. The last check shows that a callable
// that returns normally yields true and shows nothing.
TEST(Guard, EachKindOfExceptionBecomesAnErrorBox)
{
    struct Case {
        std::function<void()> fn;
        QString text;
    };
    const Case cases[] = {
        {[] { throw db::DbError(QStringLiteral("no such table: CustomerInfo")); }, "no such table: CustomerInfo"},
        {[] { throw std::runtime_error("磁盘已满"); }, "磁盘已满"},
        {[] { throw 42; }, "未知错误"},
    };
    for (const Case &c : cases) {
        FakeMessageSink sink;
        EXPECT_FALSE(ui::runGuarded(c.fn));
        ASSERT_EQ(sink.shown.size(), 1);
        EXPECT_EQ(sink.shown[0].caption, QStringLiteral("错误"));
        EXPECT_EQ(sink.shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(sink.shown[0].text, c.text);
    }
    FakeMessageSink sink;
    bool ran = false;
    EXPECT_TRUE(ui::runGuarded([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(sink.shown.isEmpty());
}

// save stores its argument before throwing. The test can then tell that the spin box's value
// reached the slot even though the slot failed.
class Handlers : public QObject {
public:
    void save(int value)
    {
        saved = value;
        throw db::DbError(QStringLiteral("disk I/O error"));
    }
    int saved = -1;
};

TEST(Guard, GuardedSlotsKeepTheirArgumentsAndReportTheirErrors)
{
    FakeMessageSink sink;
    QPushButton button;
    int clicks = 0;
    // clicked(bool) connected to a slot that takes nothing.
    QObject::connect(&button, &QPushButton::clicked, &button, ui::guarded([&] {
        ++clicks;
        throw std::runtime_error("保存失败");
    }));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    Handlers handlers;
    QSpinBox spin;
    spin.setRange(0, 100);
    // This is the member-function form of guarded on valueChanged(int). saved becoming 7 shows the
    // int reached Handlers::save through the wrapper.
    QObject::connect(&spin, &QSpinBox::valueChanged, &handlers, ui::guarded(&handlers, &Handlers::save));
    spin.setValue(7);
    EXPECT_EQ(handlers.saved, 7);

    // One box per failure, in the order the failures happened: the click first, then the spin box.
    ASSERT_EQ(sink.shown.size(), 2);
    EXPECT_EQ(sink.shown[0].text, QStringLiteral("保存失败"));
    EXPECT_EQ(sink.shown[1].text, QStringLiteral("disk I/O error"));
}

}  // namespace

// The application object catches what a handler let through, shows it and keeps the loop running.
TEST(Guard, TheApplicationTurnsEscapedExceptionsIntoErrorBoxes)
{
    // Runs the separate ui_guard_probe program from the test binary's directory. It must exit
    // normally with code 0, print one "caption|text" line per caught exception and end with "loop
    // survived".
    QProcess probe;
    // Under LeakSanitizer: what Qt leaks when the exceptions cross its frames is not ours.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
    // The suppression file is appended to any LSAN_OPTIONS already set, joined with a colon,
    // rather than replacing them.
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               (lsan.isEmpty() ? QString() : lsan + ':') +
                   QStringLiteral("suppressions=" SOURCE_DIR "/tests/ui/probe/guard_probe.lsan.supp"));
    probe.setProcessEnvironment(env);
    probe.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui_guard_probe")), {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("错误|no such table: X\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("错误|bad event\n"))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("loop survived\n"))) << out.toStdString();
}
