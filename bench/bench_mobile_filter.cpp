// Pasting a large text into the send page's number list (the numbers found, the repeats and the
// numbers already listed dropped, the list's texts made) against the floor of that work: one scan
// of the text's code units, a hash set of the numbers and their texts copied to one buffer
// (NumberFloor.h).
#include "BenchRatio.h"
#include "Interleaved.h"
#include "NumberFloor.h"

#include "ui/send/uNumberListModel.h"

#include <cstdio>

namespace {

constexpr int kNumbers = 1000000;

// About 15 MB: a million distinct numbers, each followed by a separator or a short run of digits
// that is no number, so the scan also meets near misses.
const QString &text()
{
    static const QString t = [] {
        static const char *const separators[] = {", ", "\r\n", ";", " tel:", "\t12345 ", " 1380 "};
        QString s;
        s.reserve(kNumbers * 16);
        for (int i = 0; i < kNumbers; ++i) {
            s += QString::number(13000000000LL + (qint64(i) * 7919) % 1000000000LL);
            s += QLatin1String(separators[i % 6]);
        }
        return s;
    }();
    return t;
}

numberfloor::Numbers floorNumbers()
{
    return numberfloor::distinctNumbers(reinterpret_cast<const char16_t *>(text().constData()), size_t(text().size()));
}

void BM_Paste(benchmark::State &state)
{
    const QString &t = text();
    qsizetype found = 0;
    for (auto _ : state) {
        QStringList list = MergePastedNumbers(QStringList(), t);
        found = list.size();
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        list = QStringList();
        state.ResumeTiming();
    }
    state.counters["numbers"] = double(found);
    state.SetBytesProcessed(int64_t(t.size()) * 2 * int64_t(state.iterations()));
}

void BM_PasteFloor(benchmark::State &state)
{
    size_t found = 0;
    for (auto _ : state) {
        numberfloor::Numbers numbers = floorNumbers();
        found = numbers.size();
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        numbers = numberfloor::Numbers();
        state.ResumeTiming();
    }
    state.counters["numbers"] = double(found);
    state.SetBytesProcessed(int64_t(text().size()) * 2 * int64_t(state.iterations()));
}

// Single pastes, each side's best counting: a slow spell of the machine spoils a paste, not the figure.
BENCHMARK(BM_Paste)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(20)->UseRealTime();
BENCHMARK(BM_PasteFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(20)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    // Both sides must give the same numbers in the same order, or the ratio compares nothing.
    const QStringList ours = MergePastedNumbers(QStringList(), text());
    const numberfloor::Numbers floor = floorNumbers();
    bool same = ours.size() == qsizetype(floor.size()) && ours.size() == kNumbers;
    for (qsizetype i = 0; same && i < ours.size(); ++i)
        same = QStringView(ours[i]) == QStringView(floor.at(size_t(i)), qsizetype(numberfloor::kLength));
    if (!same) {
        std::fprintf(stderr, "the paste and its floor find different numbers (%lld against %zu)\n",
                     static_cast<long long>(ours.size()), floor.size());
        return 1;
    }
    interleaved::Args args(argc, argv);
    return benchratio::runAndReport(args.argc(), args.argv(),
                                    {{"paste_vs_scan_floor", "BM_Paste", "BM_PasteFloor", 2.0}});
}
