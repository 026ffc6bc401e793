/*
 * Writes and updates a send's history on a worker's own connection. saveRecord stores the record
 * and all its detail rows in one transaction and returns a SavedSend. markBatch and markBatches
 * use its RecordId and FirstDetailId to find a batch's rows by ID range, each call in a short
 * transaction of its own. loadResend reads a stored record back on the window's query so it can be
 * sent again.
 */
#include "store/SendRecords.h"

#include "platform/Clock.h"

#include <QSet>

namespace sendrec {

void openOwnConnection(db::Connection &c, const QString &file)
{
    c.setDatabase(file);
    c.setEncryptionKey(QString::fromLatin1(db::kDatabaseKey));
    // open() is told not to create a missing file, so a wrong path fails instead of opening an
    // empty database.
    c.setCreateMissing(false);
    c.open();
}

SavedSend saveRecord(db::Connection &c, const RecordFields &fields, const TSendPlan &plan,
                     const std::function<void(qint64 done, qint64 total)> &progress)
{
    // The time is taken once, so the record and every detail row carry the same SendTime.
    const QString now = sysclock::nowText();
    const int n = plan.count();
    SavedSend saved;
    // Nothing is committed until the end, so a DbError thrown by any step leaves neither the
    // record nor any detail row.
    db::Transaction tr(c);
    {
        db::Query rec(&c);
        rec.prepare(QStringLiteral("insert into SmsRecords (UserId,SendType,SendTime,TimerTime,TotalCount,SendCount,"
                                   "SmsNote,InvestReplys) values(?,?,?,?,?,0,?,?)"));
        rec.bindInt(1, fields.UserId);
        rec.bindText(2, fields.SendType);
        rec.bindText(3, now);
        rec.bindText(4, fields.TimerTime);
        // TotalCount takes the plan's cost, not the number of recipients; SendCount starts at 0
        // and only a Sent batch adds to it later.
        rec.bindInt(5, plan.Cost);
        rec.bindText(6, fields.SmsNote);
        rec.bindText(7, fields.InvestReplys);
        rec.exec();
        // The new record's ID, narrowed to int, is bound into every detail row below.
        saved.RecordId = int(c.lastInsertRowId());
    }
    db::Query ins(&c);
    ins.prepare(QStringLiteral("insert into SmsRecordDetails (ID,RecordId,SendTime,Success,SmsCount,MobileNumber,"
                               "SmsNote) values(?,?,?,0,?,?,?)"));
    // The rows take consecutive IDs after the largest one, so a batch's rows are one ID range.
    {
        db::Query last(&c);
        last.setSql(QStringLiteral("select coalesce(max(ID),0) from SmsRecordDetails"));
        last.open();
        // This is read inside the same transaction. For example, a largest ID of 500 gives 501, so
        // position 1 gets ID 501 and position n gets 500+n, matching the rule on SavedSend.
        saved.FirstDetailId = last.asInteger(0) + 1;
    }
    // In ID order: the rows go to the end of the table and their entries to the end of the detail
    // indexes, so the cost does not grow with the history. What every row shares is bound once.
    ins.bindInt(2, saved.RecordId);
    ins.bindText(3, now);
    // With no per-row notes, one empty text is bound once for all rows; otherwise Notes is read by
    // position like Numbers and Units, so each must hold n entries.
    if (plan.Notes.isEmpty())
        ins.bindText(6, QStringLiteral(""));
    for (int i = 0; i < n; ++i) {
        ins.bindInt(1, saved.FirstDetailId + i);
        ins.bindInt(4, plan.Units.at(i));
        ins.bindText(5, plan.Numbers.at(i));
        if (!plan.Notes.isEmpty())
            ins.bindText(6, plan.Notes.at(i));
        // The values bound before the loop stay in place for every row, so only ID, units, number
        // and note are rebound.
        ins.execKeepingValues();
        // Progress is reported every 4096 rows and at the last one: n=10000 reports 4096, 8192 and
        // 10000, and n=0 never reports.
        if (progress && ((i + 1) % 4096 == 0 || i + 1 == n))
            progress(i + 1, n);
    }
    ins.close();
    tr.commit();
    return saved;
}

namespace {

// The batch's rows take the state, and the time when one is given.
void setBatchRows(db::Query &q, const SavedSend &saved, const TSendBatch &batch, DetailState state, const QString &time)
{
    // A null time leaves SendTime alone, while an empty but non-null text would still be written
    // over it.
    const bool stamp = !time.isNull();
    q.prepare(stamp ? QStringLiteral("update SmsRecordDetails set Success=?,SendTime=? where ID between ? and ?")
                    : QStringLiteral("update SmsRecordDetails set Success=? where ID between ? and ?"));
    int k = 1;
    q.bindInt(k++, state);
    if (stamp)
        q.bindText(k++, time);
    // Batch positions count from 1: First 1 and Last 100 with FirstDetailId 501 cover IDs 501 to
    // 600.
    q.bindInt(k++, saved.FirstDetailId + batch.First - 1);
    q.bindInt(k, saved.FirstDetailId + batch.Last - 1);
    q.exec();
    // Only Sent adds the batch's units to the record; NotSent and Unanswered leave SendCount
    // unchanged.
    if (state == Sent) {
        q.prepare(QStringLiteral("update SmsRecords set SendCount=SendCount+? where ID=?"));
        q.bindInt(1, batch.Units);
        q.bindInt(2, saved.RecordId);
        q.exec();
    }
}

}  // namespace

void markBatch(db::Connection &c, const SavedSend &saved, const TSendBatch &batch, DetailState state,
               const QString &handOverTime)
{
    db::Transaction tr(c);
    db::Query q(&c);
    setBatchRows(q, saved, batch, state, handOverTime);
    q.close();
    tr.commit();
}

void markBatches(db::Connection &c, const SavedSend &saved, const TSendBatch *answered, DetailState state,
                 const TSendBatch *next, const QString &handOverTime)
{
    // Both batches go in one transaction, so the answer to one batch and the hand-over of the next
    // are stored together or not at all.
    db::Transaction tr(c);
    db::Query q(&c);
    // The answered rows keep the time they went out with.
    if (answered)
        setBatchRows(q, saved, *answered, state, QString());
    if (next)
        setBatchRows(q, saved, *next, Unanswered, handOverTime);
    q.close();
    tr.commit();
}

std::optional<ResendSource> loadResend(db::Query &q, int recordId)
{
    // The window's query may still hold an open result, so it is closed before it is reused.
    q.close();
    q.prepare(QStringLiteral("select SendType,SmsNote from SmsRecords where ID=?"));
    q.bindInt(1, recordId);
    q.openPrepared();
    // A missing record, or one whose SendType is "2", gives nothing.
    if (q.eof() || q.asString(0) == QLatin1String("2")) {
        q.close();
        return std::nullopt;
    }
    ResendSource r;
    r.SmsNote = q.asString(1);
    q.prepare(QStringLiteral("select MobileNumber from SmsRecordDetails where RecordId=? order by ID"));
    q.bindInt(1, recordId);
    // Repeated numbers keep their first position: details A, B, A give A, B.
    QSet<QString> seen;
    for (q.openPrepared(); !q.eof(); q.next()) {
        const QString no = q.asString(0);
        if (!seen.contains(no)) {
            seen.insert(no);
            r.Numbers.append(no);
        }
    }
    q.close();
    return r;
}

}  // namespace sendrec
