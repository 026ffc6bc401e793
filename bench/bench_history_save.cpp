// Storing a 1,000,000-number send (the record and its detail rows before the first batch, then each
// of its 20 batches marked sent) into histories of 0, 1,000,000 and 10,000,000 detail rows, on a
// send's own connection, each run on a copy of the same file: the cost per row must not grow with
// the history.
#include "BenchHistory.h"
#include "BenchRatio.h"

#include "platform/Clock.h"
#include "store/SendRecords.h"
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
        const TSendPlan plan = dm.PlanNormalSend(QStringLiteral("您好，本周末店庆，全场八折。"), numbers());
        const QString file = dm.DatabaseFile();
        dm.DataModuleDestroy();
        db::Connection c;
        sendrec::openOwnConnection(c, file);
        sendrec::RecordFields fields;
        fields.UserId = 1;
        fields.SendType = QStringLiteral("1");
        fields.SmsNote = plan.GatewayNote;
        state.ResumeTiming();
        try {
            const sendrec::SavedSend saved = sendrec::saveRecord(c, fields, plan);
            for (const TSendBatch &batch : plan.Batches)
                sendrec::markBatch(c, saved, batch, sendrec::Sent, QStringLiteral("2016-07-21 15:00:00"));
        } catch (const db::DbError &e) {
            state.SkipWithError(e.message().toUtf8().constData());
            break;
        }
        state.PauseTiming();
        c.close();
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
    return benchratio::runAndReport(argc, argv,
                                    {{"save_into_10M_history", "BM_SaveSendIntoHistory/10000000",
                                      "BM_SaveSendIntoHistory/0", 1.3}});
}
