#include "ui/send/SendJob.h"

#include "gateway/uSmsInterface.h"
#include "platform/Clock.h"
#include "ui/kit/Guard.h"
#include "ui/kit/Work.h"

#include <QScopeGuard>

#include <chrono>
#include <future>

namespace {

QString sendTypeOf(const TSendRequest &r)
{
    if (r.Invest)
        return QStringLiteral("3");
    return r.IsVar ? QStringLiteral("2") : QStringLiteral("1");
}

std::function<void(qint64, qint64)> reportTo(ui::WorkProgress &p)
{
    return [&p](qint64 done, qint64 total) {
        p.setTotal(total);
        p.setDone(done);
    };
}

}  // namespace

TSendJob::TSendJob(TDataModule1 *dm, Callbacks callbacks, QObject *parent)
    : QObject(parent), m_dm(dm), m_cb(std::move(callbacks))
{}

TSendJob::~TSendJob()
{
    // The batch in flight finishes (its answer is recorded); no later one starts.
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

void TSendJob::finish(End end)
{
    // The recipients, their texts and the batches are no use once the send has ended; the page
    // keeps the job until the next send, and a million recipients are over 100 MB.
    m_request = TSendRequest();
    m_plan.reset();
    ui::giveBackMemoryAfter(m_started.elapsed());
    if (m_cb.finished)
        m_cb.finished(end);
}

void TSendJob::start(TSendRequest request)
{
    m_started.start();
    m_request = std::move(request);
    m_stop = false;
    m_firstNotSent = 1;
    try {
        prepareAndStart();
    } catch (const std::exception &e) {
        // Out of memory while preparing, say: nothing went out, and the page must not stay busy.
        m_cb.message(MsgKind::Error, QStringLiteral("准备发送失败>>") + QString::fromLocal8Bit(e.what()));
        finish(End::NotStarted);
    }
}

void TSendJob::prepareAndStart()
{
    const TSendRequest &r = m_request;

    // The balance, the plan (numbers, texts, units and batches, worked out in memory) and the record
    // with every detail row before the first batch go in one run on the send's thread, while the
    // window waits for that run under the busy state and keeps painting. The same thread goes on
    // to the batches at once: the window hears that the preparation is over but is not waited for,
    // as a hand-over through it costs a wake-up of each thread, and more on a busy machine. The
    // first step that fails ends the run.
    enum class Stop { None, NoBalance, NoRecipients, QuotaShort, NotSaved };
    Stop stop = Stop::None;
    QString balanceError;
    std::exception_ptr failure;
    auto plan = std::make_shared<TSendPlan>();
    const sendrec::RecordFields fields{m_dm->UserId, sendTypeOf(r), r.Note, r.TimerTime, r.InvestReplys};
    const QString file = m_dm->DatabaseFile();
    const auto prepare = [&](ui::WorkProgress &p) {
        balanceError = SmsInterface->QueryBalance();
        if (!balanceError.isEmpty()) {
            stop = Stop::NoBalance;
            return;
        }
        *plan = r.IsVar ? m_dm->PlanVarSend(r.Note, r.Rows, r.VarNames, reportTo(p))
                        : m_dm->PlanNormalSend(r.Note, r.Numbers, reportTo(p));
        if (plan->Batches.isEmpty()) {
            stop = Stop::NoRecipients;
            return;
        }
        if (SmsInterface->GetSmsRemainCount(r.ProductIndex) < plan->Cost) {
            stop = Stop::QuotaShort;
            return;
        }
        p.setText(QStringLiteral("正在保存短信记录..."));
        // Opening the keyed file is slow: the connection opened here serves the batches too.
        try {
            sendrec::openOwnConnection(m_conn, file);
            m_saved = sendrec::saveRecord(m_conn, fields, *plan, reportTo(p));
        } catch (const db::DbError &) {
            stop = Stop::NotSaved;
        }
    };
    m_conn.setBusyTimeout(sendrec::kSendBusyTimeoutMs);
    m_preparing = true;
    // The send's thread starts from here, not from the worker that waits for it, so that the
    // preparation does not wait for two threads to start one after the other; the worker passes
    // the preparation's progress on to the page.
    auto progress = std::make_shared<ui::WorkProgress>();
    std::promise<void> prepared;
    std::future<void> done = prepared.get_future();
    m_worker = std::thread([&, this, progress] {
        try {
            prepare(*progress);
        } catch (...) {
            failure = std::current_exception();
        }
        const bool go = stop == Stop::None && !failure;
        if (go)
            m_plan = plan;
        // Nothing the preparation shares with the window is touched after this.
        prepared.set_value();
        if (go)
            sendBatches();
    });
    // The thread uses this frame's values until it has prepared, whatever happens here.
    const auto waitForPreparation = qScopeGuard([&] { done.wait(); });
    m_cb.runWork(QStringLiteral("正在准备发送..."), [&](ui::WorkProgress &p) {
        QString text;
        do {
            p.setTotal(progress->total());
            p.setDone(progress->done());
            if (progress->text() != text)
                p.setText(text = progress->text());
        } while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
    });
    m_preparing = false;
    if (failure || stop != Stop::None) {
        if (m_worker.joinable())
            m_worker.join();
        m_conn.close();
    }
    if (failure)
        std::rethrow_exception(failure);
    switch (stop) {
    case Stop::None:
        break;
    case Stop::NoBalance:
        m_cb.message(MsgKind::Warning, QStringLiteral("无法获取短信余量>>") + balanceError);
        finish(End::NotStarted);
        return;
    case Stop::NoRecipients:
        m_cb.message(MsgKind::Error, QStringLiteral("准备发送失败>>") + QStringLiteral("没有接收短信的手机号码"));
        finish(End::NotStarted);
        return;
    case Stop::QuotaShort:
        m_cb.message(MsgKind::Warning, QStringLiteral("短信余量不足！"));
        finish(End::QuotaShort);
        return;
    case Stop::NotSaved:
        m_cb.message(MsgKind::Error, QStringLiteral("保存短信记录失败！"));
        finish(End::NotStarted);
        return;
    }
    // The batches may have ended while the window still waited in the preparation's loop.
    if (m_endedWhilePreparing) {
        const Outcome o = *std::exchange(m_endedWhilePreparing, std::nullopt);
        batchesEnded(o);
    }
}

// On the send's thread, after the preparation.
void TSendJob::sendBatches()
{
    const int n = int(m_plan->Batches.size());
    QMetaObject::invokeMethod(
        this,
        [this, n] {
            if (m_cb.progress)
                m_cb.progress(0, n);
        },
        Qt::QueuedConnection);
    Outcome o;
    try {
        runBatches(m_conn, o);
    } catch (const std::exception &e) {
        // Whatever the batches were told so far is in the record; nothing later goes out.
        o.recordError = QString::fromLocal8Bit(e.what());
    }
    m_conn.close();
    QMetaObject::invokeMethod(
        this, [this, o] { batchesEnded(o); }, Qt::QueuedConnection);
}

void TSendJob::runBatches(db::Connection &c, Outcome &o)
{
    const TSendPlan &plan = *m_plan;
    const TSendRequest &r = m_request;
    const int n = int(plan.Batches.size());
    // The rows of a batch say unknown, committed, before its request goes out: a program killed
    // while the batch is in flight must not leave them as never sent, or the user sends them again.
    try {
        sendrec::markBatches(c, m_saved, nullptr, sendrec::Sent, &plan.Batches.first(), sysclock::nowText());
    } catch (const db::DbError &err) {
        o.recordError = err.message();
        return;
    }
    for (int i = 0; i < n; ++i) {
        const TSendBatch &b = plan.Batches.at(i);
        bool unanswered = false;
        const QString e = (r.IsVar ? SmsInterface->SendSmsVar(r.ProductIndex, b.Text, plan.GatewayNote, r.SendTime,
                                                              false, &unanswered)
                                   : SmsInterface->SendSmsNormal(r.ProductIndex, b.Text, plan.GatewayNote, r.SendTime,
                                                                 false, &unanswered))
                              .trimmed();
        if (!e.isEmpty()) {
            o.sendError = e;
            if (unanswered) {
                // The rows already say so.
                o.unknownUnits = b.Units;
                o.firstNotSent = b.Last + 1;
                return;
            }
            o.failedUnits = b.Units;
            try {
                sendrec::markBatches(c, m_saved, &b, sendrec::NotSent, nullptr, QString());
            } catch (const db::DbError &) {
                // The rows stay unknown: the record never claims less than may have gone out.
            }
            return;
        }
        o.gatewayUnits += b.Units;
        o.firstNotSent = b.Last + 1;
        // One commit marks the accepted batch and the next one about to go out.
        const TSendBatch *next = i + 1 < n && !m_stop ? &plan.Batches.at(i + 1) : nullptr;
        try {
            sendrec::markBatches(c, m_saved, &b, sendrec::Sent, next, sysclock::nowText());
        } catch (const db::DbError &err) {
            // Stop before the next batch: every later one would be missing from the record too.
            o.unrecordedBatch = i + 1;
            o.recordError = err.message();
            return;
        }
        ++o.accepted;
        // After the last batch the end follows at once and takes the panel down.
        if (o.accepted < n)
            QMetaObject::invokeMethod(
                this,
                [this, done = o.accepted, n] {
                    if (m_cb.progress)
                        m_cb.progress(done, n);
                },
                Qt::QueuedConnection);
        if (m_afterBatch && !m_afterBatch(o.accepted)) {
            o.abandoned = true;
            return;
        }
        if (!next)
            return;
    }
}

void TSendJob::batchesEnded(const Outcome &o)
{
    if (m_preparing) {
        m_endedWhilePreparing = o;
        return;
    }
    if (m_worker.joinable())
        m_worker.join();
    m_firstNotSent = o.firstNotSent;
    if (o.abandoned) {
        finish(End::Ran);
        return;
    }
    if (!o.sendError.isEmpty())
        m_cb.message(MsgKind::Error, QStringLiteral("发送短信失败>>") + o.sendError);
    if (o.unrecordedBatch > 0)
        m_cb.message(MsgKind::Error,
                     QStringLiteral(
                         "保存短信详细记录失败！第%1批短信已提交，但未能记入发送记录，其后的批次没有发送。>>")
                             .arg(o.unrecordedBatch) +
                         o.recordError);
    else if (!o.recordError.isEmpty())
        m_cb.message(MsgKind::Error,
                     QStringLiteral("保存短信详细记录失败！发送已停止，其后的批次没有发送。>>") + o.recordError);
    // Not waited for: a gateway that left a batch unanswered may leave this query unanswered too.
    // Whatever the refresh does, the summary and the end follow.
    if (m_cb.refreshBalance)
        ::ui::runGuarded(m_cb.refreshBalance);
    m_cb.message(MsgKind::Info, sendSummary(m_plan->Cost, o.gatewayUnits, o.failedUnits, o.unknownUnits));
    finish(End::Ran);
}

QString TSendJob::sendSummary(qint64 cost, qint64 sent, qint64 failed, qint64 unknown)
{
    // Refused units are failed; units in doubt and units never handed over are named apart, so that
    // nobody sends again what the gateway may have taken, nor takes the untried ones for refused.
    const qint64 notSent = cost - sent - failed - unknown;
    QString text = QStringLiteral("发送完成！\r\n共提交%1条，成功%2条，失败%3条").arg(cost).arg(sent).arg(failed);
    if (unknown > 0)
        text += QStringLiteral("，状态未知%1条").arg(unknown);
    if (notSent > 0)
        text += QStringLiteral("，未发送%1条").arg(notSent);
    return text + QStringLiteral("。");
}
