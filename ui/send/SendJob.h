// One send from start to summary, without widgets: the balance check, the preparation, the record
// with all its details, the batches one after another on a worker thread, each accepted batch marked
// in the record at once, and the summary. The window is reached only through the callbacks, all
// called on the window's thread; no callback waits for a batch, so a message box open during a
// send stops nothing.
#pragma once

#include "store/SendRecords.h"
#include "store/uDataModule.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace ui {
class WorkProgress;
}

struct TSendRequest {
    bool IsVar = false;
    QString Note;           // trimmed
    int ProductIndex = -1;  // read once: every batch goes out with the product chosen at the start
    QString TimerTime;      // "yyyy-MM-dd HH:mm:ss" or empty
    QString SendTime;       // "yyyyMMddHHmmss" or empty
    bool Invest = false;
    QString InvestReplys;
    QStringList Numbers;        // a normal send's recipients
    QVector<QStringList> Rows;  // a variable send's rows (field1..fieldN)
    QStringList VarNames;       // a variable send's variables
};

class TSendJob : public QObject {
    Q_OBJECT
public:
    enum class MsgKind { Info, Warning, Error };
    // How the send ended, for the page's focus and clean-up.
    enum class End {
        NotStarted,  // a check or the record failed: nothing sent, nothing stored
        QuotaShort,  // "短信余量不足！"
        Ran,         // batches went out (all, or until the first that failed)
    };
    struct Callbacks {
        std::function<void(MsgKind kind, const QString &text)> message;
        // Runs work on a worker while the window keeps painting; caption names the work for the
        // progress shown meanwhile.
        std::function<void(const QString &caption, const std::function<void(ui::WorkProgress &)> &work)> runWork;
        // Batches done of all batches.
        std::function<void(int done, int total)> progress;
        // Asks for the balance again after the batches; the answer comes later.
        std::function<void()> refreshBalance;
        std::function<void(End end)> finished;
    };

    TSendJob(TDataModule1 *dm, Callbacks callbacks, QObject *parent = nullptr);
    ~TSendJob() override;

    // Runs the steps up to the first batch and returns; the batches go on on the worker and the
    // callbacks report the rest. finished is called exactly once.
    void start(TSendRequest request);
    // After a send that ran: the first position (from 1) of the recipients that were not sent,
    // neither taken by the gateway nor in doubt; all from there on were not. One past the last
    // when none is left.
    int firstNotSent() const { return m_firstNotSent; }
    // The closing summary in message units: sent, refused, in doubt, and the rest never handed over.
    static QString sendSummary(qint64 cost, qint64 sent, qint64 failed, qint64 unknown);

    // For tests: called on the worker after each batch the gateway accepted and the record took;
    // returning false ends the worker there with no further step, as a killed program would (the
    // next batch's rows already say unknown: they were marked in the same commit).
    void setAfterBatchHook(std::function<bool(int accepted)> hook) { m_afterBatch = std::move(hook); }

private:
    struct Outcome {
        int accepted = 0;         // batches the gateway took and the record holds
        qint64 gatewayUnits = 0;  // units of the batches the gateway took
        qint64 failedUnits = 0;   // units of the batch the gateway refused (or never got)
        qint64 unknownUnits = 0;  // units of the batch that went out without a readable answer
        int firstNotSent = 1;     // positions from here on were neither taken nor in doubt
        QString sendError;        // the gateway's text for the batch that failed
        int unrecordedBatch = 0;  // a batch the gateway took that the record could not take (1-based)
        QString recordError;
        bool abandoned = false;  // stopped by the test hook
    };
    void prepareAndStart();
    void sendBatches();                              // on the send's thread
    void runBatches(db::Connection &c, Outcome &o);  // on the send's thread
    void batchesEnded(const Outcome &o);
    void finish(End end);

    TDataModule1 *m_dm;
    Callbacks m_cb;
    TSendRequest m_request;
    std::shared_ptr<TSendPlan> m_plan;
    sendrec::SavedSend m_saved;
    std::thread m_worker;
    db::Connection m_conn;  // the send's own, used by its thread only
    bool m_preparing = false;
    std::optional<Outcome> m_endedWhilePreparing;
    std::atomic<bool> m_stop{false};
    int m_firstNotSent = 1;
    std::function<bool(int)> m_afterBatch;
    QElapsedTimer m_started;
};
