// The stored history of a send as it runs: the record and one detail row per recipient written
// before the first batch, then, after each batch, its rows marked in a short transaction of its
// own. A crash leaves at most the batch in flight in doubt. These routines take a connection of
// their own (they run on workers), never the data module's.
#pragma once

#include "platform/Database.h"
#include "store/uDataModule.h"

#include <QString>

#include <functional>
#include <optional>

namespace sendrec {

// What a detail row's Success holds.
enum DetailState {
    NotSent = 0,
    Sent = 1,
    // Handed over without a readable answer: the gateway may have taken it.
    Unanswered = 2,
};

// Opens the program's database file on c, keyed and tuned like the data module's connection: for
// work on a worker, which never uses the data module's own connection.
void openOwnConnection(db::Connection &c, const QString &file);

// A send runs on a worker and would rather wait for a reader (an export, a report) to let go of
// the file than stop with its batches half told: its connection waits this long for a lock.
constexpr int kSendBusyTimeoutMs = 30000;

struct SavedSend {
    int RecordId = 0;
    qint64 FirstDetailId = 0;  // the detail row of position p has ID FirstDetailId + p - 1
};

struct RecordFields {
    int UserId = 0;
    QString SendType;
    QString SmsNote;
    QString TimerTime;
    QString InvestReplys;
};

// One transaction: the record (SendCount 0) and the plan's detail rows, none sent yet, stamped now.
// Each row takes its position's ID, written in that order. progress counts rows.
// Throws db::DbError; nothing is stored then.
SavedSend saveRecord(db::Connection &c, const RecordFields &fields, const TSendPlan &plan,
                     const std::function<void(qint64 done, qint64 total)> &progress = {});

// One transaction: the batch's rows take the state and the hand-over time; a sent batch adds its
// units to the record's SendCount. Throws db::DbError; nothing changes then.
void markBatch(db::Connection &c, const SavedSend &saved, const TSendBatch &batch, DetailState state,
               const QString &handOverTime);

// One transaction: the answered batch (when given) takes its state, a sent one adding its units to
// the record's SendCount; the rows of the next batch (when given), about to go out, say Unanswered
// and take the hand-over time. Throws db::DbError; nothing changes then.
void markBatches(db::Connection &c, const SavedSend &saved, const TSendBatch *answered, DetailState state,
                 const TSendBatch *next, const QString &handOverTime);

// A normal send's record to send again: its text and the numbers of its details, each once, in
// detail order. Nothing for a variable send or a record that is gone. On the window's query.
struct ResendSource {
    QString SmsNote;
    QStringList Numbers;
};
std::optional<ResendSource> loadResend(db::Query &q, int recordId);

}  // namespace sendrec
