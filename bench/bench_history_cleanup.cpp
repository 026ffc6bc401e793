// The sign-in clean-up of old send records in steps with progress, against the bare DELETE
// statements it needs, both on a copy of the same file: 1,000,000 old detail rows out of a
// 10,000,000-row history; and, for the history-size table only, 100,000 out of 1,000,000.
#include "BenchHistory.h"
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

// Times the program's stepped clean-up of old send records against the two bare DELETE statements
// it amounts to, each run on a fresh copy of the same history file. Copying, opening and closing
// run with timing paused, so only the clean-up call or the two deletes are counted. The clock is
// pinned to kNow so the clean-up judges age against the same day kWhere names. main compares the
// two 10,000,000-row runs.
const QDateTime kNow(QDate(2016, 7, 21), QTime(15, 0));
// The records before this day are old (RecordSaveDays 30 on kNow).
const char *const kWhere = "strftime(\"%Y-%m-%d\",SendTime)<'2016-06-21' and UserId=1";

void BM_ClearHistoryRecords(benchmark::State &state)
{
    const qint64 rows = state.range(0);
    // Restored to the real clock at the end, so later benchmarks see real time.
    sysclock::setClock([] { return kNow; });
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        benchhistory::copyHistory(rows, dir.path());
        TDataModule1 dm(dir.path());
        if (!dm.DataModuleCreate())
            state.SkipWithError(dm.OpenError().toUtf8().constData());
        dm.UserId = 1;
        qint64 steps = 0;
        state.ResumeTiming();
        // The progress callback only counts its calls; the counts passed to it are ignored.
        if (!dm.ClearHistoryRecords([&](qint64, qint64) { ++steps; }))
            state.SkipWithError("clean-up failed");
        state.PauseTiming();
        state.counters["steps"] = double(steps);
        // Not read back from the database: a fixed tenth of the history, e.g. 1,000,000 of
        // 10,000,000.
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
        const QString file = benchhistory::copyHistory(rows, dir.path());
        db::Connection c;
        c.setDatabase(file);
        // The copy is encrypted, so the bare connection needs the program's key to read it.
        c.setEncryptionKey(QString::fromLatin1(db::kDatabaseKey));
        c.open();
        state.ResumeTiming();
        // Details go first, because their selection looks up IDs in SmsRecords; the other order
        // would leave their rows behind.
        c.execSql(QStringLiteral("delete from SmsRecordDetails where RecordId in (select ID from SmsRecords where %1)")
                      .arg(QLatin1String(kWhere)));
        c.execSql(QStringLiteral("delete from SmsRecords where %1").arg(QLatin1String(kWhere)));
        state.PauseTiming();
        c.close();
        state.ResumeTiming();
    }
}

// One run per repetition, since each run empties its copy.
BENCHMARK(BM_ClearHistoryRecords)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(1)
    ->Repetitions(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BareDelete)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(1)
    ->Repetitions(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return benchratio::runAndReport(argc, argv,
                                    {{"history_cleanup_10M", "BM_ClearHistoryRecords/10000000",
                                      "BM_BareDelete/10000000", 1.5}});
}
