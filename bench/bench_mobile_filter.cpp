// Pasting a large text into the send page's number list (the number filter: scan, dictionary and
// list) against a bare QRegularExpression scan of the same text for the same pattern.
#include "BenchRatio.h"
#include "ui/send/uNumberListModel.h"

#include <QRegularExpression>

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

BENCHMARK(BM_Paste)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RegexGlobalMatch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DictionaryOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    text();
    return benchratio::runAndReport(argc, argv,
                                    {{"paste_vs_regex_scan", "BM_Paste", "BM_RegexGlobalMatch", 2.0}});
}
