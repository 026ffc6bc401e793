// A 1,000,000-line GBK file. Reading it line by line with TNimoTextReader, against reading the file
// whole and decoding it once. The number import from it (the reader, a step per line, the number
// filter), against one read of the file plus one pass of the filter over its text.
#include "BenchRatio.h"
#include "platform/Gbk.h"
#include "platform/uNimoTextReader.h"
#include "store/uMobileNoFilter.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <atomic>

namespace {

constexpr int kLines = 1000000;
QString g_file;

void writeFile()
{
    QString text;
    text.reserve(kLines * 40);
    for (int i = 0; i < kLines; ++i)
        text += QStringLiteral("客户%1\t%2\t北京市海淀区某某路%3号\r\n").arg(i).arg(13800000000LL + i).arg(i % 1000);
    QFile f(g_file);
    if (!f.open(QIODevice::WriteOnly) || f.write(gbk::encode(text)) < 0)
        std::abort();
}

void BM_TextReader_Ours(benchmark::State &state)
{
    for (auto _ : state) {
        TNimoTextReader reader(g_file);
        if (!reader.Open()) {
            state.SkipWithError("open failed");
            return;
        }
        bool isend = false;
        qsizetype count = 0, chars = 0;
        while (!isend) {
            const QString line = reader.ReadLine(isend);
            if (!line.isEmpty()) {
                ++count;
                chars += line.size();
            }
        }
        if (count != kLines) {
            state.SkipWithError("wrong line count");
            return;
        }
        benchmark::DoNotOptimize(chars);
    }
}

void BM_TextReader_ReadAllDecode(benchmark::State &state)
{
    for (auto _ : state) {
        QFile f(g_file);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("open failed");
            return;
        }
        const QByteArray bytes = f.readAll();
        QStringDecoder decoder("windows-936");
        const QString text = decoder.decode(bytes);
        benchmark::DoNotOptimize(text.size());
    }
}

// What the number import dialog's worker does with a text file.
void BM_NumberImport_Ours(benchmark::State &state)
{
    std::atomic<qint64> steps{0};
    const std::function<void()> step = [&steps] { ++steps; };
    for (auto _ : state) {
        QStringList list;
        QHash<QString, int> dict;
        TNimoTextReader reader(g_file);
        if (!reader.Open()) {
            state.SkipWithError("open failed");
            return;
        }
        TMobileNoFilter::FilterLines(reader.Text(), list, dict, step);
        if (list.size() != kLines) {
            state.SkipWithError("wrong number count");
            return;
        }
        state.PauseTiming();
        reader.Close();
        list = QStringList();
        dict = QHash<QString, int>();
        state.ResumeTiming();
    }
}

void BM_NumberImport_ReadAndFilter(benchmark::State &state)
{
    for (auto _ : state) {
        QStringList list;
        QHash<QString, int> dict;
        QFile f(g_file);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("open failed");
            return;
        }
        QStringDecoder decoder("windows-936");
        QString text = decoder.decode(f.readAll());
        TMobileNoFilter::Filter(text, list, dict);
        if (list.size() != kLines) {
            state.SkipWithError("wrong number count");
            return;
        }
        state.PauseTiming();
        text = QString();
        list = QStringList();
        dict = QHash<QString, int>();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_TextReader_Ours)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TextReader_ReadAllDecode)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_NumberImport_Ours)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_NumberImport_ReadAndFilter)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("numbers.txt"));
    writeFile();
    return benchratio::runAndReport(argc, argv,
                                    {{"text_reader_vs_readall_decode", "BM_TextReader_Ours", "BM_TextReader_ReadAllDecode", 2.0},
                                     {"number_import_vs_read_and_filter", "BM_NumberImport_Ours",
                                      "BM_NumberImport_ReadAndFilter", 1.5}});
}
