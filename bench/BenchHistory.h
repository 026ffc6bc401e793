// A send history of a given size, as the program would have written it, for the benchmarks that
// measure work against a large database. Built once in bulk and kept beside the benchmark programs
// (build-bench/bench/history/), so later runs start from a copy at once.
#pragma once

#include "platform/Database.h"
#include "store/uDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace benchhistory {

constexpr qint64 kDetailsPerRecord = 1000;
constexpr qint64 kCustomers = 1000000;

// The number of the i-th customer (0-based): the same million numbers the send benchmarks send to,
// as a business that keeps sending to its customers sees it.
inline qint64 customerNumber(qint64 i)
{
    return 13000000000LL + (i * 7919) % 1000000000LL;
}

// The SQL text of customerNumber for the column expression x.
inline QString customerNumberSql(const QString &x)
{
    return QStringLiteral("cast(13000000000+((%1)*7919)%1000000000 as text)").arg(x);
}

// The day before which records are old, for a clean-up on 2016-07-21 that keeps 30 days.
inline const char *oldDay()
{
    return "2016-01-01 10:00:00";
}
inline const char *recentDay()
{
    return "2016-07-01 10:00:00";
}

// The detail indexes are dropped before a bulk fill and built after it, by sorting, rather than
// row by row.
inline void dropDetailIndexes(db::Connection &c)
{
    c.execSql(QStringLiteral("DROP INDEX Idx_SmsRecordDetails_RecordId"));
    c.execSql(QStringLiteral("DROP INDEX Idx_SmsRecordDetails_RecordId_MobileNumber"));
}

inline void createDetailIndexes(db::Connection &c)
{
    c.execSql(QStringLiteral("CREATE INDEX [Idx_SmsRecordDetails_RecordId] ON [SmsRecordDetails] ([RecordId])"));
    c.execSql(QStringLiteral("CREATE INDEX [Idx_SmsRecordDetails_RecordId_MobileNumber] ON [SmsRecordDetails] "
                             "([RecordId], [MobileNumber])"));
}

// A file with `rows` detail rows of account 1, in records of 1,000; the first tenth of the records
// are old (oldDay), the rest recent. Returns the file; built on the first call for that size.
inline QString historyFile(qint64 rows)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("history/v3-%1").arg(rows));
    const QString file = QDir(folder).filePath(QStringLiteral("tavolin.db"));
    const QString done = file + QStringLiteral(".complete");
    if (QFileInfo::exists(done))
        return file;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QElapsedTimer made;
    made.start();
    {
        TDataModule1 dm(folder);
        if (!dm.DataModuleCreate())
            qFatal("%s", qPrintable(dm.OpenError()));
        db::Connection &c = dm.UniConnection1;
        c.execSql(QStringLiteral("PRAGMA cache_size=-1000000"));
        sysparam::AutoDeleteRecords.write(dm, true);
        sysparam::RecordSaveDays.write(dm, 30);
        const qint64 records = rows / kDetailsPerRecord;
        const qint64 old = records / 10;
        db::Transaction t(c);
        dropDetailIndexes(c);
        if (records > 0) {
            c.execSql(QStringLiteral(
                          "with recursive r(i) as (select 1 union all select i+1 from r where i<%1) "
                          "insert into SmsRecords (ID,UserId,SendType,TimerTime,SendTime,TotalCount,SendCount,SmsNote,"
                          "InvestReplys) select i,1,'1','',case when i<=%2 then '%3' else '%4' end,%5,%5,"
                          "'您好，本周末店庆，全场八折。','' from r")
                          .arg(records)
                          .arg(old)
                          .arg(QLatin1String(oldDay()), QLatin1String(recentDay()))
                          .arg(kDetailsPerRecord));
            c.execSql(QStringLiteral("with recursive d(i) as (select 0 union all select i+1 from d where i<%1) "
                                     "insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,"
                                     "SmsNote) select i/%2+1,case when i/%2<%3 then '%4' else '%5' end,1,1,%6,'' "
                                     "from d")
                          .arg(rows - 1)
                          .arg(kDetailsPerRecord)
                          .arg(old)
                          .arg(QLatin1String(oldDay()), QLatin1String(recentDay()))
                          .arg(customerNumberSql(QStringLiteral("i%%1").arg(kCustomers))));
        }
        createDetailIndexes(c);
        t.commit();
    }
    QFile mark(done);
    mark.open(QIODevice::WriteOnly);
    std::fprintf(stderr, "history of %lld rows made in %.1f s\n", rows, made.elapsed() / 1000.0);
    return file;
}

// A copy of the history file as dir/tavolin.db; returns the copy.
inline QString copyHistory(qint64 rows, const QString &dir)
{
    const QString file = QDir(dir).filePath(QStringLiteral("tavolin.db"));
    QFile::remove(file);
    if (!QFile::copy(historyFile(rows), file))
        qFatal("cannot copy the history file to %s", qPrintable(file));
    // On the disk before anything is timed: the first commit would otherwise write the whole copy.
    QFile f(file);
    if (f.open(QIODevice::ReadWrite))
        ::fsync(f.handle());
    return file;
}

}  // namespace benchhistory
