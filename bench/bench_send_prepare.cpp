// Send preparation at full size on a real encrypted file, each against the bare database work it
// cannot avoid: the prepared insert of the same pending rows, and the plain copy of them.
#include "BenchRatio.h"
#include "platform/Database.h"
#include "store/uDataModule.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds one shared database in a temporary directory, lazily on the first benchmark that calls
// world(), holding 1,000,000 numbers, an empty pending-row table and a 200,000-row customer table
// for variable messages. Each data-module call is timed against a hand-written write of the same
// rows into the same table: the two preparation calls against prepared inserts, the detail save
// against one insert-select. Before every run the target table is emptied with timing paused, so
// each run writes into an empty table. The save pair first refills the pending table itself, since
// earlier benchmarks leave it in whatever state they ended. main passes the three pairs, each with
// a number, to benchratio::runAndReport.
constexpr int kNormalRows = 1000000;
constexpr int kVarRows = 200000;

// Column order matters: the insert below binds number, name, then salutation per row, and the
// template names the same three in braces.
const QStringList kVars = {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("称呼")};
const QString kTemplate = QStringLiteral("尊敬的{姓名}{称呼}，您的号码{手机}已开通本月的流量优惠，回复TD退订。");

struct World {
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dm;
    QStringList numbers;

    World()
    {
        dm = std::make_unique<TDataModule1>(dir.path());
        if (!dm->DataModuleCreate())
            qFatal("cannot open the database: %s", qPrintable(dm->OpenError()));
        // Each number is "138" and i padded to eight digits, e.g. i = 42 gives 13800000042, so all
        // are eleven characters and distinct.
        numbers.reserve(kNormalRows);
        for (int i = 0; i < kNormalRows; ++i)
            numbers << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        dm->CreateTmpSmsRecordDetails();

        dm->CreateSmsVarTempTable(QStringLiteral("tmpCustomerInfo"), kVars);
        db::Transaction tr(dm->UniConnection1);
        db::Query ins(&dm->UniConnection1);
        ins.prepare(QStringLiteral("insert into tmpCustomerInfo values(?,?,?)"));
        // Only the first 200,000 numbers get customer rows; odd i gets 先生 and even i 女士, e.g. i =
        // 1 gives 客户1 and 先生.
        for (int i = 0; i < kVarRows; ++i) {
            ins.bindText(1, numbers[i]);
            ins.bindText(2, QStringLiteral("客户%1").arg(i));
            ins.bindText(3, i % 2 ? QStringLiteral("先生") : QStringLiteral("女士"));
            ins.exec();
        }
        tr.commit();
    }

    void emptyPending() { dm->UniConnection1.execSql(QStringLiteral("delete from tmpSmsRecordDetails")); }

    // The reference: the pending rows written with one prepared statement in one transaction, the
    // values the rows share written into the statement as the preparation does.
    void insertRows(int n, const QStringList &notes = {}, const QVector<int> &units = {})
    {
        // A non-empty notes list selects the per-row SmsCount and note; units must then hold at
        // least n entries, indexed like notes. Otherwise every row gets SmsCount 1 and an empty
        // note.
        const bool variable = !notes.isEmpty();
        db::Transaction tr(dm->UniConnection1);
        db::Query ins(&dm->UniConnection1);
        ins.prepare(variable ? QStringLiteral("insert into tmpSmsRecordDetails (ID,RecordId,SendTime,Success,"
                                              "SmsCount,MobileNumber,SmsNote) values(?,0,'2026-03-04 05:06:07','0',"
                                              "?,?,?)")
                             : QStringLiteral("insert into tmpSmsRecordDetails (ID,RecordId,SendTime,Success,"
                                              "SmsCount,MobileNumber,SmsNote) values(?,0,'2026-03-04 05:06:07','0',"
                                              "1,?,'')"));
        for (int i = 0; i < n; ++i) {
            // IDs run 1..n in the order of numbers.
            ins.bindInt(1, i + 1);
            if (variable) {
                ins.bindInt(2, units[i]);
                ins.bindText(3, numbers[i]);
                ins.bindText(4, notes[i]);
            } else {
                ins.bindText(2, numbers[i]);
            }
            ins.exec();
        }
        tr.commit();
    }
};

World &world()
{
    // A function-local static, so the database and numbers are built once, outside any timed loop.
    static World w;
    return w;
}

void BM_CalNormalSmsCostCount(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyPending();
        QStringList batches;
        int tocount = 0;
        state.ResumeTiming();
        w.dm->CalNormalSmsCostCount(QStringLiteral("您好，本周六全场五折。"), w.numbers, batches, tocount);
        // Keeps the batch list the call filled from being treated as unused.
        benchmark::DoNotOptimize(batches);
    }
}

void BM_InsertNormalRowsReference(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyPending();
        state.ResumeTiming();
        w.insertRows(kNormalRows);
    }
}

void BM_CalVarSmsCostCount(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyPending();
        QVector<TSmsBatch> batches;
        int tocount = 0;
        state.ResumeTiming();
        w.dm->CalVarSmsCostCount(kTemplate, QStringLiteral("tmpCustomerInfo"), kVars, batches, tocount);
        benchmark::DoNotOptimize(batches);
    }
}

void BM_InsertVarRowsReference(benchmark::State &state)
{
    World &w = world();
    // The same filled texts, made beforehand: only the writing is measured.
    QStringList notes;
    QVector<int> units;
    {
        // The texts and part counts are taken from one untimed run of the preparation itself, read
        // back in ID order, so the reference writes exactly the rows the preparation made.
        w.emptyPending();
        QVector<TSmsBatch> batches;
        int tocount = 0;
        w.dm->CalVarSmsCostCount(kTemplate, QStringLiteral("tmpCustomerInfo"), kVars, batches, tocount);
        db::Query q(&w.dm->UniConnection1);
        q.setSql(QStringLiteral("select SmsNote,SmsCount from tmpSmsRecordDetails order by ID"));
        q.open();
        for (; !q.eof(); q.next()) {
            notes << q.asString(0);
            units << int(q.asInteger(1));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyPending();
        state.ResumeTiming();
        w.insertRows(kVarRows, notes, units);
    }
}

// Leaves the pending table with the 1,000,000 plain rows that both save benchmarks copy from.
void fillPendingForSave(World &w)
{
    w.emptyPending();
    w.insertRows(kNormalRows);
}

void BM_SaveSmsRecordDetails(benchmark::State &state)
{
    World &w = world();
    fillPendingForSave(w);
    // The record is made once; every timed save attaches its 1,000,000 detail rows to this same
    // ID.
    const int id = w.dm->SaveSmsRecord(QStringLiteral("1"), QStringLiteral("x"), QString(), QString(), kNormalRows);
    for (auto _ : state) {
        state.PauseTiming();
        // Emptying the detail table untimed keeps each run's table the same size instead of
        // growing by 1,000,000 rows per iteration.
        w.dm->UniConnection1.execSql(QStringLiteral("delete from SmsRecordDetails"));
        state.ResumeTiming();
        if (!w.dm->SaveSmsRecordDetails(id, kNormalRows))
            state.SkipWithError("SaveSmsRecordDetails failed");
    }
}

void BM_InsertSelectReference(benchmark::State &state)
{
    World &w = world();
    fillPendingForSave(w);
    for (auto _ : state) {
        state.PauseTiming();
        w.dm->UniConnection1.execSql(QStringLiteral("delete from SmsRecordDetails"));
        state.ResumeTiming();
        db::Transaction tr(w.dm->UniConnection1);
        // The reference copies every column but ID in one statement inside one transaction.
        w.dm->UniConnection1.execSql(QStringLiteral(
            "insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote) "
            "select RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote from tmpSmsRecordDetails"));
        tr.commit();
    }
}

// Five iterations of each benchmark, measured in wall time.
constexpr int kIterations = 5;
BENCHMARK(BM_CalNormalSmsCostCount)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertNormalRowsReference)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalVarSmsCostCount)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertVarRowsReference)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveSmsRecordDetails)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertSelectReference)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each entry names a label, the measured benchmark, its reference and a number passed along
    // with them.
    return benchratio::runAndReport(
        argc, argv,
        {{"CalNormalSmsCostCount", "BM_CalNormalSmsCostCount", "BM_InsertNormalRowsReference", 1.5},
         {"CalVarSmsCostCount", "BM_CalVarSmsCostCount", "BM_InsertVarRowsReference", 3.0},
         {"SaveSmsRecordDetails", "BM_SaveSmsRecordDetails", "BM_InsertSelectReference", 1.5}});
}
