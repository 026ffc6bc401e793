// Work off the window's thread: a gateway request or a long job runs on a worker while the
// window waits in a local event loop, keeps painting and shows the busy cursor; the command state
// is busy meanwhile, so the commands are disabled.
//
// The rule for the database: the data module's connection (DataModule1->UniConnection1 and every
// db::Query on it) is used on the window's thread only. Work on a worker that needs the database
// opens a db::Connection of its own on the file. A gateway request that refills a temporary table
// fetches on the worker (TSmsInterface::Fetch...) and refills on the window's thread (the query
// module's Refill...) once the fetch has returned: fetchAndRefill.
//
//   const QString error = ui::runWork([] { return SmsInterface->QueryBalance(); }, this);
//   ui::WorkOptions options(this, QStringLiteral("正在导入..."));
//   options.cancellable = true;
//   int n = ui::runWork([&](ui::WorkProgress &p) { p.setTotal(rows); ...; p.advance(); return n; }, options);
//
// Work the user need not wait for (a refresh, a page to show) runs in the background instead: the
// window stays usable and hears of the result later.
//   ui::runInBackground(this, [] { return SmsInterface->QueryBalance(); }, [this](QString error) { ... });
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;
class QWidget;

namespace ui {

// What the work reports while it runs; written on the worker, read by the window.
class WorkProgress {
public:
    // 0: the amount is not known (the progress box then shows a busy bar).
    void setTotal(qint64 total) { m_total = total; }
    void setDone(qint64 done) { m_done = done; }
    void advance(qint64 by = 1) { m_done += by; }
    void setText(const QString &text);
    // Set when the user pressed "取消"; the work checks it and stops early.
    bool cancelled() const { return m_cancelled; }

    qint64 total() const { return m_total; }
    qint64 done() const { return m_done; }
    QString text() const;
    void cancel() { m_cancelled = true; }

private:
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_mutex;
    QString m_text;
};

struct WorkOptions {
    explicit WorkOptions(QWidget *window = nullptr, const QString &caption = QString())
        : window(window), caption(caption)
    {}
    QWidget *window;            // the progress box's parent
    QString caption;            // the progress box's text; empty: no progress box
    bool holdInput = true;      // keys and clicks wait until the work is done
    bool cancellable = false;   // the progress box has "取消" (it then takes the input itself)
    int progressDelayMs = 300;  // quick work never shows the box
};

// Called at the start of main, before any thread starts: the allocator keeps two arenas at most. With one
// per thread (up to eight per core), each send's and each job's new threads left tens of MB behind
// in arenas of their own, and the idle program grew after every big job.
void limitAllocatorArenas();

// Gives the memory freed by a big job back to the system once the window's event loop runs again:
// the allocator otherwise keeps it, in every worker's arena, and the idle program stays at the
// job's peak. Work that ran under a second is taken as small and changes nothing. runOnWorker and
// the send call it; window's thread only.
void giveBackMemoryAfter(qint64 elapsedMs);

// Runs body on a worker and waits for it; an exception of body is rethrown here.
void runOnWorker(const std::function<void(WorkProgress &)> &body, const WorkOptions &options = WorkOptions());

// Runs fn (taking a WorkProgress& or nothing) on a worker and hands back its result.
template <class F>
auto runWork(F &&fn, const WorkOptions &options = WorkOptions())
{
    constexpr bool withProgress = std::is_invocable_v<F &, WorkProgress &>;
    using R = std::conditional_t<withProgress, std::invoke_result<F &, WorkProgress &>, std::invoke_result<F &>>;
    using Result = typename R::type;
    auto call = [&fn](WorkProgress &p) -> decltype(auto) {
        if constexpr (withProgress)
            return fn(p);
        else
            return fn();
    };
    if constexpr (std::is_void_v<Result>) {
        runOnWorker([&](WorkProgress &p) { call(p); }, options);
    } else {
        std::optional<Result> result;
        runOnWorker([&](WorkProgress &p) { result.emplace(call(p)); }, options);
        return std::move(*result);
    }
}

// The same for a window: no progress box, input held back.
template <class F>
auto runWork(F &&fn, QWidget *window)
{
    return runWork(std::forward<F>(fn), WorkOptions(window));
}

// A gateway query that refills a temporary table: fetch runs on a worker and hands back the
// request's error text; after a success refill writes the table on the window's thread, and a
// database error it raises comes back as "数据库错误>>" and the database's message.
QString fetchAndRefill(const std::function<QString()> &fetch, const std::function<void()> &refill, QWidget *window);

// Runs work on a worker without holding anything: no busy state, no held input, no busy cursor.
// done runs on the context's thread once work has returned (an exception of either becomes an
// error box), and never after the context is gone; the context waits for its workers when it is
// destroyed, so work may use what the context owns.
void startInBackground(QObject *context, std::function<void()> work, std::function<void()> done);

// The same handing fn's result to done.
template <class F, class Done>
void runInBackground(QObject *context, F fn, Done done)
{
    using Result = std::invoke_result_t<F &>;
    auto result = std::make_shared<std::optional<Result>>();
    startInBackground(
        context, [fn = std::move(fn), result]() mutable { result->emplace(fn()); },
        [done = std::move(done), result]() mutable { done(std::move(**result)); });
}

}  // namespace ui
