// A 1,000,000-line GBK file. Reading it line by line with TNimoTextReader, against reading the file
// whole and decoding it once (the floor of giving its text: the same read and the same codec,
// without the lines). The number import from it (the reader, a step per line, the number filter),
// against the floor of finding its numbers: one read of the file, one scan of its bytes with a
// hash set, and the texts of the numbers kept (NumberFloor.h).
#include "BenchRatio.h"
#include "Interleaved.h"
#include "NumberFloor.h"

#include "platform/Gbk.h"
#include "platform/uNimoTextReader.h"
#include "store/uMobileNoFilter.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The floor of reading the file's text: one read of the whole file and one pass of the same GBK
// codec (ICU's, as the reader uses), with no lines cut.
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

// What the number import dialog's worker does with a text file, into an empty list.
bool importNumbers(QStringList &list, const std::function<void()> &step = {})
{
    TNimoTextReader reader(g_file);
    return reader.OpenBytes() && TMobileNoFilter::FilterFile(reader, QStringList(), list, step);
}

void BM_NumberImport_Ours(benchmark::State &state)
{
    std::atomic<qint64> steps{0};
    const std::function<void()> step = [&steps] { ++steps; };
    for (auto _ : state) {
        QStringList list;
        if (!importNumbers(list, step)) {
            state.SkipWithError("open failed");
            return;
        }
        if (list.size() != kLines) {
            state.SkipWithError("wrong number count");
            return;
        }
        state.PauseTiming();
        list = QStringList();
        state.ResumeTiming();
    }
}

// The file's bytes in one read(), as the system gives them.
bool readBytes(const QString &file, std::vector<char> &bytes)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    for (ssize_t n; got < bytes.size() && (n = ::read(fd, bytes.data() + got, bytes.size() - got)) > 0;)
        got += size_t(n);
    ::close(fd);
    return got == bytes.size();
}

numberfloor::Numbers floorNumbers()
{
    std::vector<char> bytes;
    if (!readBytes(g_file, bytes))
        return {};
    return numberfloor::distinctNumbers(bytes.data(), bytes.size());
}

// The floor of the import: the file read whole and its bytes scanned once (NumberFloor.h), with
// no decoding: in GBK an ASCII digit is always the character it reads as. Each distinct number's
// text is kept.
void BM_NumberImport_Floor(benchmark::State &state)
{
    for (auto _ : state) {
        numberfloor::Numbers numbers = floorNumbers();
        if (numbers.size() != size_t(kLines)) {
            state.SkipWithError("wrong number count");
            return;
        }
        state.PauseTiming();
        numbers = numberfloor::Numbers();
        state.ResumeTiming();
    }
}

// Single runs, each side's best counting: a slow spell of the machine spoils a run, not the figure.
BENCHMARK(BM_TextReader_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(6);
BENCHMARK(BM_TextReader_ReadAllDecode)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(6);
BENCHMARK(BM_NumberImport_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(6)->UseRealTime();
BENCHMARK(BM_NumberImport_Floor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(6)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("numbers.txt"));
    writeFile();
    // Both sides must give the same numbers in the same order, or the ratio compares nothing.
    QStringList ours;
    importNumbers(ours);
    const numberfloor::Numbers floor = floorNumbers();
    bool same = ours.size() == qsizetype(floor.size()) && ours.size() == kLines;
    for (qsizetype i = 0; same && i < ours.size(); ++i)
        same = QStringView(ours[i]) == QStringView(floor.at(size_t(i)), qsizetype(numberfloor::kLength));
    if (!same) {
        std::fprintf(stderr, "the import and its floor find different numbers (%lld against %zu)\n",
                     static_cast<long long>(ours.size()), floor.size());
        return 1;
    }
    interleaved::Args args(argc, argv);
    return benchratio::runAndReport(
        args.argc(), args.argv(),
        {{"text_reader_vs_readall_decode", "BM_TextReader_Ours", "BM_TextReader_ReadAllDecode", 2.0},
         {"number_import_vs_scan_floor", "BM_NumberImport_Ours", "BM_NumberImport_Floor", 1.5}});
}
