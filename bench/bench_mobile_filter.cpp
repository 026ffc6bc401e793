// Pulling mobile numbers out of a large pasted text: our scanner against a bare global match of the
// same pattern over the same text.
#include "uMobileNoFilter.h"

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

std::map<std::string, double> g_seconds;

void record(benchmark::State &state, const char *name, double bytes)
{
    state.SetBytesProcessed(int64_t(bytes * double(state.iterations())));
    g_seconds[name] = 0;  // filled from the reporter below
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
    record(state, "Filter", double(t.size()) * 2);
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
    record(state, "Regex", double(t.size()) * 2);
}

BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RegexGlobalMatch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps the time per iteration of each run so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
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
    const double ours = reporter.seconds["BM_Filter/min_time:2.000/real_time"];
    const double reference = reporter.seconds["BM_RegexGlobalMatch/min_time:2.000/real_time"];
    if (ours > 0 && reference > 0)
        std::printf("ratio mobile_filter_throughput: %.2f (limit 0.70)\n", reference / ours);
    benchmark::Shutdown();
    return 0;
}
