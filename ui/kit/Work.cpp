/*
 * Runs a piece of work on a worker thread while the window's thread either waits or carries on.
 * runOnWorker starts a QThread, marks the command state busy, shows the wait cursor and spins a
 * local event loop until the thread finishes. Meanwhile ProgressBox polls the shared WorkProgress
 * and may show a progress dialog. An exception thrown by the work is caught on the worker and
 * rethrown to the caller. startInBackground instead gives the work to a thread owned by a context
 * object and runs done from that context's event loop.
 */
#include "ui/kit/Work.h"

#include "ui/kit/CommandState.h"
#include "ui/kit/Guard.h"
#include "ui/kit/WaitCursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <malloc.h>
#include <memory>

namespace ui {

void WorkProgress::setText(const QString &text)
{
    // The worker sets this text and the progress box's timer reads it on the window's thread; the
    // counters are atomics, but a QString needs the mutex.
    std::lock_guard lock(m_mutex);
    m_text = text;
}

QString WorkProgress::text() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

namespace {

// The command state is busy for exactly as long as the wait.
struct BusyScope {
    BusyScope() { commandState().beginBusy(); }
    ~BusyScope() { commandState().endBusy(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
};

// Shows and updates the progress box from the window's thread.
class ProgressBox {
public:
    ProgressBox(const WorkOptions &options, WorkProgress &progress) : m_options(options), m_progress(progress) {}

    void start()
    {
        // With no caption and no cancel button there is nothing to show, so neither timer starts
        // and update never touches a box.
        if (m_options.caption.isEmpty() && !m_options.cancellable)
            return;
        QObject::connect(&m_show, &QTimer::timeout, [this] { show(); });
        m_show.setSingleShot(true);
        // A cancellable box appears on the first turn of the loop, because it is the only way to
        // cancel; any other box waits progressDelayMs, so quick work ends before it shows.
        m_show.start(m_options.cancellable ? 0 : m_options.progressDelayMs);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { update(); });
        // update returns at once until show has created the box.
        m_poll.start(100);
    }

private:
    void show()
    {
        m_box = std::make_unique<QProgressDialog>(m_options.window);
        m_box->setWindowTitle(QStringLiteral("提示"));
        m_box->setWindowModality(Qt::ApplicationModal);
        m_box->setMinimumDuration(0);
        // Reaching the maximum neither resets nor hides the box; it lives until the ProgressBox is
        // destroyed.
        m_box->setAutoReset(false);
        m_box->setAutoClose(false);
        if (m_options.cancellable) {
            m_box->setCancelButtonText(QStringLiteral("取消"));
            QObject::connect(m_box.get(), &QProgressDialog::canceled, [this] { m_progress.cancel(); });
        } else {
            m_box->setCancelButton(nullptr);
        }
        update();
        m_box->show();
    }

    void update()
    {
        if (!m_box)
            return;
        const QString text = m_progress.text();
        m_box->setLabelText(text.isEmpty() ? m_options.caption : text);
        const qint64 total = m_progress.total();
        // The box counts in int: large amounts are shown in thousandths.
        if (total <= 0) {
            m_box->setRange(0, 0);
        } else if (total <= 1000000) {
            m_box->setRange(0, int(total));
            m_box->setValue(int(qMin(m_progress.done(), total)));
        } else {
            m_box->setRange(0, 1000);
            // For example, a total of 2,000,000 with 500,000 done gives 500,000 * 1000 / 2,000,000
            // = 250 of 1000; a done count past the total is clamped first.
            m_box->setValue(int(qMin(m_progress.done(), total) * 1000 / total));
        }
    }

    const WorkOptions &m_options;
    WorkProgress &m_progress;
    QTimer m_show;
    QTimer m_poll;
    std::unique_ptr<QProgressDialog> m_box;
};

}  // namespace

void limitAllocatorArenas()
{
    mallopt(M_ARENA_MAX, 2);
}

void giveBackMemoryAfter(qint64 elapsedMs)
{
    if (elapsedMs < 1000)
        return;
    // Once, however many jobs end before the loop runs: the trim walks every arena.
    static bool pending = false;
    if (pending)
        return;
    // Without an application there is no loop to wait for, so the trim runs now.
    if (!QCoreApplication::instance()) {
        malloc_trim(0);
        return;
    }
    pending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        pending = false;
        malloc_trim(0);
    });
}

void runOnWorker(const std::function<void(WorkProgress &)> &body, const WorkOptions &options)
{
    QElapsedTimer elapsed;
    elapsed.start();
    WorkProgress progress;
    std::exception_ptr error;
    // Locals are destroyed in reverse order: the box closes, then the cursor is restored, then the
    // busy state ends, and this also holds while the rethrow below unwinds.
    BusyScope busy;
    WaitCursor cursor;

    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            body(progress);
        } catch (...) {
            error = std::current_exception();
        }
    }));
    // Queued, so quit runs in this thread's loop even though finished is emitted on the worker.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    ProgressBox box(options, progress);
    box.start();
    worker->start();
    // A cancellable box takes the input itself and holds it back from the windows behind it.
    const bool exclude = options.holdInput && !options.cancellable;
    // exec is re-entered until the thread has finished, so a return from exec for any other reason
    // does not end the wait.
    while (!worker->isFinished())
        loop.exec(exclude ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    // Makes sure the body has fully returned before error is read and the thread object is
    // deleted.
    worker->wait();
    giveBackMemoryAfter(elapsed.elapsed());
    if (error)
        std::rethrow_exception(error);
}

namespace {

// A worker owned by its context: destroying the context waits for the work to return.
class BackgroundWorker : public QThread {
public:
    BackgroundWorker(QObject *context, std::function<void()> work) : QThread(context), m_work(std::move(work)) {}
    ~BackgroundWorker() override { wait(); }

    std::exception_ptr error;

protected:
    void run() override
    {
        try {
            m_work();
        } catch (...) {
            error = std::current_exception();
        }
    }

private:
    std::function<void()> m_work;
};

}  // namespace

QString fetchAndRefill(const std::function<QString()> &fetch, const std::function<void()> &refill, QWidget *window)
{
    const QString error = runWork(fetch, window);
    if (!error.isEmpty())
        return error;
    try {
        refill();
    } catch (const std::exception &) {
        return QStringLiteral("数据库错误>>") + exceptionText(std::current_exception());
    }
    return QString();
}

void startInBackground(QObject *context, std::function<void()> work, std::function<void()> done)
{
    // Parented to context, so destroying the context deletes the worker, and its destructor waits
    // for work to return.
    auto *worker = new BackgroundWorker(context, std::move(work));
    // context is the receiver, so this lambda is dropped along with the context and never runs
    // after it.
    QObject::connect(worker, &QThread::finished, context, [worker, done = std::move(done)] {
        worker->deleteLater();
        // The worker's exception is rethrown inside the same guard as done, so a failure of either
        // is handled alike.
        runGuarded([&] {
            if (worker->error)
                std::rethrow_exception(worker->error);
            done();
        });
    });
    worker->start();
}

}  // namespace ui
