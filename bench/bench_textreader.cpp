// Reading a 1,000,000-line GBK file line by line with TNimoTextReader, against reading the file
// whole and decoding it once.
#include "BenchRatio.h"
#include "platform/Gbk.h"
#include "platform/uNimoTextReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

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

BENCHMARK(BM_TextReader_Ours)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TextReader_ReadAllDecode)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("numbers.txt"));
    writeFile();
    return benchratio::runAndReport(argc, argv,
                                    {{"text_reader_vs_readall_decode", "BM_TextReader_Ours", "BM_TextReader_ReadAllDecode", 2.0}});
}
