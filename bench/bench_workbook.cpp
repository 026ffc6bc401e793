// A 9-column customer sheet. Reading a 1,000,000-row .xlsx (written once by libxlsxwriter, with
// shared strings): our reader against the streaming floor (libzip inflating the shared strings and
// the sheet, one QXmlStreamReader pass over each), each held to one core so that neither side
// gains from threads; before that, the peak memory of our reads of 100,000
// and 1,000,000 rows and what stays held once the workbook is gone. (The exports are measured
// where their data lives: bench_customer_grid and bench_records.)
#include "BenchRatio.h"
#include "PeakMemory.h"
#include "platform/Workbook.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr int kReadRows = 1000000;
constexpr int kSmallRows = 100000;
constexpr int kCols = 9;
QString g_file;        // kReadRows rows
QString g_smallFile;   // kSmallRows rows

// Holds the calling thread, and every thread it starts meanwhile, to the first core it may run on,
// so that the reads are compared on one core; gives the thread its cores back when it ends.
class OneCore {
public:
    OneCore()
    {
        m_ok = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
        for (int cpu = 0; m_ok && cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &m_saved)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                break;
            }
    }
    ~OneCore()
    {
        if (m_ok)
            sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    OneCore(const OneCore &) = delete;
    OneCore &operator=(const OneCore &) = delete;

private:
    cpu_set_t m_saved;
    bool m_ok = false;
};

// A customer row as the standard layout has it.
void customerRow(int r, std::string *cells)
{
    const std::string n = std::to_string(r);
    cells[0] = std::to_string(13800000000LL + r);
    cells[1] = "客户" + n;
    cells[2] = r % 2 ? "先生" : "女士";
    cells[3] = "某某科技有限公司" + std::to_string(r % 500);
    cells[4] = "010-" + std::to_string(80000000 + r);
    cells[5] = std::to_string(100000 + r);
    cells[6] = "1985-03-" + std::to_string(10 + r % 19);
    cells[7] = "北京市海淀区某某路" + n + "号";
    cells[8] = r % 3 ? "老客户" : "";
}

void writeFile(const QString &file, int rows)
{
    lxw_workbook *book = workbook_new(file.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "客户");
    std::string cells[kCols];
    for (int r = 0; r <= rows; ++r) {
        customerRow(r, cells);
        for (int c = 0; c < kCols; ++c)
            if (!cells[c].empty())
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cells[c].c_str(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        std::abort();
}

void BM_ReadXlsx_Ours(benchmark::State &state)
{
    const OneCore pinned;
    for (auto _ : state) {
        wb::Workbook book;
        if (!book.read(g_file) || book.sheet(0).lastRow() != kReadRows
            || book.sheet(0).cellText(0, kReadRows) != QString::number(13800000000LL + kReadRows)) {
            state.SkipWithError("our reader failed");
            return;
        }
        benchmark::DoNotOptimize(book.sheetCount());
    }
}

// Inflates a part of the package in pieces into one QXmlStreamReader and calls onToken for each
// token; false when the part is missing or not well-formed.
bool scanPart(zip_t *zip, const char *name, const std::function<void(QXmlStreamReader &)> &onToken)
{
    zip_file_t *f = zip_fopen(zip, name, 0);
    if (!f)
        return false;
    QXmlStreamReader xml;
    char buf[1 << 16];
    bool ok = true;
    for (zip_int64_t n; ok && (n = zip_fread(f, buf, sizeof buf)) > 0;) {
        xml.addData(QByteArray::fromRawData(buf, int(n)));
        while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid)
            onToken(xml);
        ok = !xml.hasError() || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    }
    zip_fclose(f);
    return ok && !xml.hasError();
}

// The floor of a read: the shared strings kept, and every cell's value found (a shared one looked
// up); true when the first cell of lastRow (1-based in the sheet: lastRow + 1) holds its number.
bool readStreamingFloor(const QString &file, int lastRow)
{
    int error = 0;
    zip_t *zip = zip_open(file.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!zip)
        return false;
    std::vector<QString> strings;
    bool ok = scanPart(zip, "xl/sharedStrings.xml", [&](QXmlStreamReader &xml) {
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            strings.push_back(xml.readElementText());
    });
    const QString lastRef = QStringLiteral("A%1").arg(lastRow + 1);
    QString cellRef, lastFirst;
    bool shared = false;
    qint64 cells = 0;
    ok = ok && scanPart(zip, "xl/worksheets/sheet1.xml", [&](QXmlStreamReader &xml) {
        if (!xml.isStartElement())
            return;
        if (xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes a = xml.attributes();
            cellRef = a.value(QLatin1String("r")).toString();
            shared = a.value(QLatin1String("t")) == QLatin1String("s");
            ++cells;
        } else if (xml.name() == QLatin1String("v")) {
            const QString v = xml.readElementText();
            const QString text = shared ? strings.at(size_t(v.toULongLong())) : v;
            if (cellRef == lastRef)
                lastFirst = text;
        }
    });
    zip_close(zip);
    return ok && cells > 0 && lastFirst == QString::number(13800000000LL + lastRow);
}

void BM_ReadXlsx_StreamingFloor(benchmark::State &state)
{
    const OneCore pinned;
    for (auto _ : state) {
        if (!readStreamingFloor(g_file, kReadRows)) {
            state.SkipWithError("the streaming floor read nothing");
            return;
        }
    }
}

BENCHMARK(BM_ReadXlsx_Ours)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_ReadXlsx_StreamingFloor)->Unit(benchmark::kMillisecond)->MinTime(5);


// In a process of its own, which starts without the heap the benchmark's setup left behind:
// prints the peak growth of reading the file and what stays held once the workbook is gone, in MB.
int measureRead(const QString &file, int rows)
{
    const qint64 startKb = peakmem::statusKb("VmRSS");
    peakmem::Measure measure;
    double peakMb = 0;
    {
        wb::Workbook book;
        if (!measure.ok() || !book.read(file) || book.sheet(0).lastRow() != rows)
            return 1;
        peakMb = measure.growthMb();
    }
    std::printf("%.1f %.1f\n", peakMb, double(peakmem::statusKb("VmRSS") - startKb) / 1024.0);
    return 0;
}

constexpr char kMeasureArg[] = "--measure-read";

// The read's peak against its limit and what it keeps held; false when either is too much.
bool checkMemory(const QString &file, int rows, double limitMb)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kMeasureArg), file, QString::number(rows)});
    const QStringList figures =
        child.waitForFinished(-1) && child.exitCode() == 0 ? QString::fromLatin1(child.readAllStandardOutput()).split(u' ')
                                                           : QStringList();
    if (figures.size() != 2) {
        std::fprintf(stderr, "the memory measure of reading %d rows failed\n", rows);
        return false;
    }
    const double peakMb = figures[0].toDouble(), heldMb = figures[1].toDouble();
    constexpr double kHeldLimitMb = 32;
    const bool ok = peakMb < limitMb && heldMb < kHeldLimitMb;
    std::printf("peak memory of reading %d rows: %.0f MB (limit %.0f MB), held after: %.0f MB (limit %.0f MB)%s\n",
                rows, peakMb, limitMb, heldMb, kHeldLimitMb, ok ? "" : "  OVER LIMIT");
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], kMeasureArg) == 0)
        return measureRead(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("customers.xlsx"));
    g_smallFile = dir.filePath(QStringLiteral("customers-small.xlsx"));
    writeFile(g_smallFile, kSmallRows);
    writeFile(g_file, kReadRows);
    if (!readStreamingFloor(g_smallFile, kSmallRows)) {
        std::fprintf(stderr, "the streaming floor does not read the benchmark file\n");
        return 1;
    }
    int status = checkMemory(g_smallFile, kSmallRows, 150) ? 0 : 1;
    if (!checkMemory(g_file, kReadRows, 500))
        status = 1;
    status |= benchratio::runAndReport(
        argc, argv,
        {{"read_xlsx_vs_streaming_floor", "BM_ReadXlsx_Ours", "BM_ReadXlsx_StreamingFloor", 1.5}});
    return status;
}
