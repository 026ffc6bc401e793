// The sign-in clean-up of old send records in steps with progress, against the bare DELETE
// statements it needs, both on a copy of the same file: 1,000,000 old detail rows out of a
// 10,000,000-row history (and, for the history-size table, 100,000 out of 1,000,000 and an
// empty history).
#include "BenchRatio.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "store/uDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

constexpr int kDetailsPerRecord = 1000;
const QDateTime kNow(QDate(2016, 7, 21), QTime(15, 0));
// The records before this day are old (RecordSaveDays 30 on kNow).
const char *const kWhere = "strftime(\"%Y-%m-%d\",SendTime)<'2016-06-21' and UserId=1";

QTemporaryDir *g_dir = nullptr;
std::map<qint64, QString> g_templates;  // history size -> file

// A file as the program writes it (a new file, its indexes), with `rows` detail rows of which the
// first tenth belong to old records; numbers repeat over a pool of customers as real sends do.
QString historyFile(qint64 rows)
{
    auto found = g_templates.find(rows);
    if (found != g_templates.end())
        return found->second;
    const QString folder = QDir(g_dir->path()).filePath(QStringLiteral("template-%1").arg(rows));
    QDir().mkpath(folder);
    QElapsedTimer made;
    made.start();
    {
        TDataModule1 dm(folder);
        if (!dm.DataModuleCreate())
            qFatal("%s", qPrintable(dm.OpenError()));
        db::Connection &c = dm.UniConnection1;
        c.execSql(QStringLiteral("PRAGMA cache_size=-1000000"));
        dm.SetSystemParam(QStringLiteral("AutoDeleteRecords"), QStringLiteral("1"));
        dm.SetSystemParam(QStringLiteral("RecordSaveDays"), QStringLiteral("30"));
        const qint64 records = rows / kDetailsPerRecord;
        const qint64 old = records / 10;
        db::Transaction t(c);
        // The number index is built after the rows, by sorting, rather than row by row.
        c.execSql(QStringLiteral("DROP INDEX Idx_SmsRecordDetails_MobileNumber"));
        if (records > 0) {
            c.execSql(QStringLiteral(
                          "with recursive r(i) as (select 1 union all select i+1 from r where i<%1) "
                          "insert into SmsRecords (ID,UserId,SendType,TimerTime,SendTime,TotalCount,SendCount,SmsNote,"
                          "InvestReplys) select i,1,'1','',case when i<=%2 then '2016-01-01 10:00:00' else "
                          "'2016-07-01 10:00:00' end,%3,%3,'您好，本周末店庆，全场八折。','' from r")
                          .arg(records)
                          .arg(old)
                          .arg(kDetailsPerRecord));
            c.execSql(QStringLiteral("with recursive d(i) as (select 0 union all select i+1 from d where i<%1) "
                                     "insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,"
                                     "SmsNote) select i/%2+1,'2016-01-01 10:00:00',1,1,"
                                     "'138'||substr('0000000'||((i*7919)%%2000000),-8,8),'' from d")
                          .arg(rows - 1)
                          .arg(kDetailsPerRecord));
        }
        c.execSql(QStringLiteral("CREATE INDEX [Idx_SmsRecordDetails_MobileNumber] ON [SmsRecordDetails] "
                                 "([MobileNumber])"));
        t.commit();
    }
    std::fprintf(stderr, "history of %lld rows made in %.1f s\n", rows, made.elapsed() / 1000.0);
    const QString file = QDir(folder).filePath(QStringLiteral("tavolin.db"));
    g_templates[rows] = file;
    return file;
}

// A fresh folder with a copy of the history file.
QString copyOf(qint64 rows, QTemporaryDir &dir)
{
    const QString file = QDir(dir.path()).filePath(QStringLiteral("tavolin.db"));
    QFile::copy(historyFile(rows), file);
    return file;
}

void BM_ClearHistoryRecords(benchmark::State &state)
{
    const qint64 rows = state.range(0);
    sysclock::setClock([] { return kNow; });
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        copyOf(rows, dir);
        TDataModule1 dm(dir.path());
        if (!dm.DataModuleCreate())
            state.SkipWithError(dm.OpenError().toUtf8().constData());
        dm.UserId = 1;
        qint64 steps = 0;
        state.ResumeTiming();
        if (!dm.ClearHistoryRecords([&](qint64, qint64) { ++steps; }))
            state.SkipWithError("clean-up failed");
        state.PauseTiming();
        state.counters["steps"] = double(steps);
        state.counters["deleted"] = double(rows / 10);
        dm.DataModuleDestroy();
        state.ResumeTiming();
    }
    sysclock::setClock({});
}

void BM_BareDelete(benchmark::State &state)
{
    const qint64 rows = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString file = copyOf(rows, dir);
        db::Connection c;
        c.setDatabase(file);
        c.setEncryptionKey(QString::fromLatin1(db::kDatabaseKey));
        c.open();
        state.ResumeTiming();
        c.execSql(QStringLiteral("delete from SmsRecordDetails where RecordId in (select ID from SmsRecords where %1)")
                      .arg(QLatin1String(kWhere)));
        c.execSql(QStringLiteral("delete from SmsRecords where %1").arg(QLatin1String(kWhere)));
        state.PauseTiming();
        c.close();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ClearHistoryRecords)->Arg(0)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareDelete)->Arg(0)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    return benchratio::runAndReport(argc, argv,
                                    {{"history_cleanup_10M", "BM_ClearHistoryRecords/10000000", "BM_BareDelete/10000000", 1.5},
                                     {"history_cleanup_1M", "BM_ClearHistoryRecords/1000000", "BM_BareDelete/1000000", 1.5}});
}
