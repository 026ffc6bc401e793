// Pulling mobile numbers out of a large pasted text: our scanner against a bare global match of the
// same pattern over the same text.
#include "store/uMobileNoFilter.h"

#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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

void BM_Filter(benchmark::State &state)
{
    const QString &t = text();
    qsizetype found = 0;
    for (auto _ : state) {
        QStringList list;
        QHash<QString, int> dict;
        TMobileNoFilter::Filter(t, list, dict);
        found = list.size();
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        list = QStringList();
        dict = QHash<QString, int>();
        state.ResumeTiming();
    }
    state.counters["numbers"] = double(found);
    state.SetBytesProcessed(int64_t(t.size()) * 2 * int64_t(state.iterations()));
}

void BM_RegexGlobalMatch(benchmark::State &state)
{
    const QString &t = text();
    const QRegularExpression re(QStringLiteral("1\\d{10}"));
    qsizetype found = 0;
    for (auto _ : state) {
        found = 0;
        for (auto it = re.globalMatch(t); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            benchmark::DoNotOptimize(m.capturedStart(0));
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["numbers"] = double(found);
    state.SetBytesProcessed(int64_t(t.size()) * 2 * int64_t(state.iterations()));
}

// The dictionary alone, filled the plain way: the same million numbers, already cut out as texts,
// added in text order to a reserved QHash<QString, int> (the type the callers keep numbers in).
void BM_DictionaryOnly(benchmark::State &state)
{
    QStringList keys;
    const QRegularExpression re(QStringLiteral("1\\d{10}"));
    for (auto it = re.globalMatch(text()); it.hasNext();)
        keys << it.next().captured(0);
    for (auto _ : state) {
        QHash<QString, int> dict;
        dict.reserve(keys.size());
        for (const QString &k : std::as_const(keys))
            dict.insert(k, 1);
        benchmark::DoNotOptimize(dict.size());
        state.PauseTiming();
        dict = QHash<QString, int>();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RegexGlobalMatch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DictionaryOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps the time per iteration of each benchmark so that main can print the ratio of throughputs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    text();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.seconds["BM_Filter"];
    const double reference = reporter.seconds["BM_RegexGlobalMatch"];
    int status = 0;
    if (ours > 0 && reference > 0) {
        // A throughput ratio: under the limit is too slow.
        const bool over = reference / ours < 0.70;
        std::printf("ratio mobile_filter_throughput: %.2f (limit 0.70)%s\n", reference / ours,
                    over ? "  OVER LIMIT" : "");
        status = over ? 1 : 0;
    }
    const double dictOnly = reporter.seconds["BM_DictionaryOnly"];
    if (dictOnly > 0 && reference > 0)
        std::printf("ratio dictionary_inserts_alone: %.2f (no scan, plain inserts in text order)\n",
                    reference / dictOnly);
    benchmark::Shutdown();
    return status;
}
