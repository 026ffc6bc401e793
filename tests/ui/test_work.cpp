// The work helper: results and exceptions come back, the window's thread keeps running its timers
// and the command state is busy while the worker runs, progress reaches the box, cancel reaches the
// work; work in the background holds nothing.
#include "ui/kit/CommandState.h"
#include "ui/kit/Work.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

TEST(Work, HandsBackTheResultOrTheExceptionWhileTheWindowsThreadRuns)
{
    const QThread *windowThread = QThread::currentThread();
    int ticks = 0;
    bool busySeen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        busySeen = busySeen || ui::commandState().busy();
    });
    timer.start(10);

    const QString result = ui::runWork([&] {
        EXPECT_NE(QThread::currentThread(), windowThread);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return QStringLiteral("完成");
    });
    EXPECT_EQ(result.toStdString(), "完成");
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(busySeen);
    EXPECT_FALSE(ui::commandState().busy());
    EXPECT_FALSE(QApplication::overrideCursor());

    EXPECT_THROW(ui::runWork([]() -> int { throw std::runtime_error("断开"); }), std::runtime_error);
    EXPECT_FALSE(ui::commandState().busy());
}

// Work in the background holds nothing: the caller goes on at once and hears of the result on its
// own thread; a context destroyed first waits for its worker and never hears.
TEST(Work, InTheBackgroundTheResultComesLaterAndNeverToAContextThatIsGone)
{
    const QThread *windowThread = QThread::currentThread();
    QObject context;
    QString result;
    const QThread *doneOn = nullptr;
    ui::runInBackground(
        &context,
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return QStringLiteral("完成");
        },
        [&](QString r) {
            result = r;
            doneOn = QThread::currentThread();
        });
    EXPECT_FALSE(ui::commandState().busy());
    EXPECT_TRUE(result.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!result.isEmpty(), 10000);
    EXPECT_EQ(result.toStdString(), "完成");
    EXPECT_EQ(doneOn, windowThread);

    std::atomic<bool> finished{false};
    bool heard = false;
    {
        QObject shortLived;
        ui::runInBackground(
            &shortLived,
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                finished = true;
                return 1;
            },
            [&](int) { heard = true; });
    }
    EXPECT_TRUE(finished);  // the context's end waited for the worker
    // The worker's end was posted before the wait returned: whatever it would deliver is delivered now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
}

TEST(Work, ShowsTheCountAndCancelStopsTheWork)
{
    QWidget window;
    int shownMax = 0;
    QString shownText;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto *box = window.findChild<QProgressDialog *>();
        if (!box || !box->isVisible())
            return;
        shownMax = box->maximum();
        shownText = box->labelText();
        if (box->value() >= 10)
            if (auto *cancel = box->findChild<QPushButton *>())
                cancel->click();
    });
    probe.start(20);

    ui::WorkOptions options(&window, QStringLiteral("正在导入..."));
    options.cancellable = true;
    const qint64 done = ui::runWork(
        [](ui::WorkProgress &p) {
            p.setTotal(1000);
            qint64 n = 0;
            while (!p.cancelled() && n < 1000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                p.advance();
                ++n;
            }
            return n;
        },
        options);
    EXPECT_LT(done, 1000);
    EXPECT_EQ(shownMax, 1000);
    EXPECT_EQ(shownText.toStdString(), "正在导入...");
}

}  // namespace
