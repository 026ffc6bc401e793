// Storing the outcome of a 1,000,000-number send (the record and its detail rows) into histories of
// 0, 1,000,000 and 10,000,000 detail rows, each run on a copy of the same file: the cost per row
// must not grow with the history.
#include "BenchHistory.h"
#include "BenchRatio.h"
#include "platform/Clock.h"
#include "store/uDataModule.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kNumbers = 1000000;

const QStringList &numbers()
{
    static const QStringList n = [] {
        QStringList l;
        l.reserve(kNumbers);
        for (int i = 0; i < kNumbers; ++i)
            l << QString::number(benchhistory::customerNumber(i));
        return l;
    }();
    return n;
}

void BM_SaveSendIntoHistory(benchmark::State &state)
{
    const qint64 rows = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        benchhistory::copyHistory(rows, dir.path());
        TDataModule1 dm(dir.path());
        if (!dm.DataModuleCreate()) {
            state.SkipWithError(dm.OpenError().toUtf8().constData());
            break;
        }
        dm.UserId = 1;
        QStringList batches;
        int tocount = 0;
        const int cost = dm.CalNormalSmsCostCount(QStringLiteral("您好，本周末店庆，全场八折。"), numbers(), batches, tocount);
        state.ResumeTiming();
        const int id = dm.SaveSmsRecord(QStringLiteral("1"), QStringLiteral("您好，本周末店庆，全场八折。"), QString(),
                                        QString(), cost);
        if (id == 0 || !dm.SaveSmsRecordDetails(id, cost)) {
            state.SkipWithError("save failed");
            break;
        }
        state.PauseTiming();
        dm.DataModuleDestroy();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_SaveSendIntoHistory)
    ->Arg(0)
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
    return benchratio::runAndReport(
        argc, argv,
        {{"save_into_10M_history", "BM_SaveSendIntoHistory/10000000", "BM_SaveSendIntoHistory/0", 1.3}});
}
