// A 9-column customer sheet. Reading a 1,000,000-row .xlsx (written once by libxlsxwriter, with
// shared strings): our reader against the streaming floor (libzip inflating the shared strings and
// the sheet, and a byte scan of each that keeps the cell values, no XML library), each held to one
// core so that neither side gains from threads; before that, the peak memory of our reads of 100,000
// and 1,000,000 rows and what stays held once the workbook is gone. (The exports are measured
// where their data lives: bench_customer_grid and bench_records.)
#include "BenchRatio.h"
#include "Interleaved.h"
#include "PeakMemory.h"

#include "platform/Workbook.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <string_view>
#include <vector>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

constexpr int kReadRows = 1000000;
constexpr int kSmallRows = 100000;
constexpr int kCols = 9;
QString g_file;       // kReadRows rows
QString g_smallFile;  // kSmallRows rows

// Holds the calling thread, and every thread it starts meanwhile, to one core, the same for every
// read, so that the reads are compared on one core; gives the thread its cores back when it ends.
// The core the scheduler ran the first read on, not a fixed one: two runs at once, or other held
// work, would otherwise share the first core while the others idle.
class OneCore {
public:
    OneCore()
    {
        m_ok = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
        if (!m_ok)
            return;
        // Chosen once, so that both sides of a pair run on the same core.
        static const int chosen = [this] {
            const int now = sched_getcpu();
            if (now >= 0 && CPU_ISSET(now, &m_saved))
                return now;
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &m_saved))
                    return c;
            return 0;
        }();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(chosen, &one);
        sched_setaffinity(0, sizeof one, &one);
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
        if (!book.read(g_file) || book.sheet(0).lastRow() != kReadRows ||
            book.sheet(0).cellText(0, kReadRows) != QString::number(13800000000LL + kReadRows)) {
            state.SkipWithError("our reader failed");
            return;
        }
        benchmark::DoNotOptimize(book.sheetCount());
    }
}

// A part of the package inflated piece by piece into one buffer that keeps the unscanned tail.
class PartBytes {
public:
    PartBytes(zip_t *zip, const char *name) : m_file(zip_fopen(zip, name, 0)), m_buf(size_t(1) << 18) {}
    ~PartBytes()
    {
        if (m_file)
            zip_fclose(m_file);
    }
    PartBytes(const PartBytes &) = delete;
    PartBytes &operator=(const PartBytes &) = delete;
    // False when the part is missing or could not be inflated whole.
    bool ok() const { return m_file && !m_failed; }
    const char *begin() const { return m_buf.data() + m_pos; }
    const char *end() const { return m_buf.data() + m_end; }
    void consume(const char *to) { m_pos = size_t(to - m_buf.data()); }
    // Moves the unscanned tail to the front and inflates more behind it; false at the end.
    bool more()
    {
        if (!m_file)
            return false;
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
        if (m_end == m_buf.size())
            m_buf.resize(m_buf.size() * 2);
        const zip_int64_t n = zip_fread(m_file, m_buf.data() + m_end, m_buf.size() - m_end);
        if (n < 0)
            m_failed = true;
        if (n <= 0)
            return false;
        m_end += size_t(n);
        return true;
    }

private:
    zip_file_t *m_file;
    std::vector<char> m_buf;
    size_t m_pos = 0, m_end = 0;
    bool m_failed = false;
};

// Calls onTag(tag, tagEnd) for each tag ('<' to '>') and onText(tag, text, textEnd) for the text
// behind a tag that wants it (wantsText(tag, tagEnd)), over the whole part; false when it is
// missing or damaged.
template <typename WantsText, typename OnTag, typename OnText>
bool scanTags(zip_t *zip, const char *name, WantsText wantsText, OnTag onTag, OnText onText)
{
    PartBytes in(zip, name);
    do {
        const char *p = in.begin();
        const char *const e = in.end();
        for (;;) {
            const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(e - p)));
            if (!lt) {
                p = e;
                break;
            }
            const char *gt = static_cast<const char *>(std::memchr(lt, '>', size_t(e - lt)));
            if (!gt) {
                p = lt;  // the tag ends in the next piece
                break;
            }
            if (wantsText(lt, gt)) {
                const char *close = static_cast<const char *>(std::memchr(gt + 1, '<', size_t(e - gt - 1)));
                if (!close) {
                    p = lt;
                    break;
                }
                onText(lt, gt + 1, close);
                p = close;
                continue;
            }
            onTag(lt, gt);
            p = gt + 1;
        }
        in.consume(p);
    } while (in.more());
    return in.ok();
}

// Appends text with the five named entities and character references resolved (none in the
// benchmark's file, but a reader of cell values has to look for them).
void appendText(const char *b, const char *e, std::string &out)
{
    const char *amp = static_cast<const char *>(std::memchr(b, '&', size_t(e - b)));
    if (!amp) {
        out.append(b, size_t(e - b));
        return;
    }
    for (const char *p = b; p < e;) {
        if (*p != '&') {
            out += *p++;
            continue;
        }
        const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(e - p)));
        if (!semi)
            semi = e;
        const std::string_view ref(p + 1, size_t(semi - p - 1));
        if (ref == "amp")
            out += '&';
        else if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (!ref.empty() && ref[0] == '#') {
            const unsigned long cp = ref.size() > 1 && ref[1] == 'x'
                                         ? std::strtoul(std::string(ref.substr(2)).c_str(), nullptr, 16)
                                         : std::strtoul(std::string(ref.substr(1)).c_str(), nullptr, 10);
            if (cp < 0x80) {
                out += char(cp);
            } else if (cp < 0x800) {
                out += char(0xC0 | cp >> 6);
                out += char(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                out += char(0xE0 | cp >> 12);
                out += char(0x80 | ((cp >> 6) & 0x3F));
                out += char(0x80 | (cp & 0x3F));
            } else {
                out += char(0xF0 | cp >> 18);
                out += char(0x80 | ((cp >> 12) & 0x3F));
                out += char(0x80 | ((cp >> 6) & 0x3F));
                out += char(0x80 | (cp & 0x3F));
            }
        }
        p = semi + 1;
    }
}

// The value of the attribute name="..." inside the tag [b, e); empty when missing.
std::string_view attribute(const char *b, const char *e, const char *name)
{
    const size_t n = std::strlen(name);
    for (const char *p = b; p + n + 2 < e; ++p)
        if ((p[-1] == ' ') && std::memcmp(p, name, n) == 0 && p[n] == '=' && p[n + 1] == '"') {
            const char *v = p + n + 2;
            const char *q = static_cast<const char *>(std::memchr(v, '"', size_t(e - v)));
            return q ? std::string_view(v, size_t(q - v)) : std::string_view();
        }
    return {};
}

// The cells of a sheet as a reader keeps them: place, and value (a shared string's index, or the
// text itself in one block).
struct FloorCell {
    uint32_t row, col;
    uint32_t at, size;  // in FloorBook::texts, or at = the shared string's index when shared
    bool shared;
};
struct FloorBook {
    std::string strings;               // the shared strings, one after the other
    std::vector<uint32_t> stringEnds;  // where each ends
    std::string texts;
    std::vector<FloorCell> cells;
    std::string_view sharedString(uint32_t i) const
    {
        const uint32_t b = i ? stringEnds[i - 1] : 0;
        return std::string_view(strings).substr(b, stringEnds[i] - b);
    }
};

// The floor of a read, without an XML library: libzip inflating the shared strings and the sheet
// piece by piece, and one byte scan of each that finds the tags the values sit in (<si>, <t>,
// <c r= t=>, <v>) by their first bytes and keeps the values (the shared strings as UTF-8, every
// cell's place and value). It checks no nesting and resolves no relationships: no reader of the
// same cells does less. True when the first cell of lastRow (1-based in the sheet: lastRow + 1)
// holds its number.
bool readStreamingFloor(const QString &file, int lastRow)
{
    int error = 0;
    zip_t *zip = zip_open(file.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!zip)
        return false;
    FloorBook book;
    const auto isText = [](const char *lt, const char *gt) {
        return lt[1] == 't' && (lt[2] == '>' || lt[2] == ' ') && gt[-1] != '/';
    };
    bool ok = scanTags(
        zip, "xl/sharedStrings.xml", isText,
        [&](const char *lt, const char *) {
            if (lt[1] == '/' && lt[2] == 's' && lt[3] == 'i' && lt[4] == '>')
                book.stringEnds.push_back(uint32_t(book.strings.size()));
        },
        [&](const char *, const char *b, const char *e) { appendText(b, e, book.strings); });

    FloorCell cell{};
    const auto isValue = [&](const char *lt, const char *gt) {
        return (lt[1] == 'v' && lt[2] == '>') || isText(lt, gt);
    };
    ok = ok && scanTags(
                   zip, "xl/worksheets/sheet1.xml", isValue,
                   [&](const char *lt, const char *gt) {
                       if (lt[1] != 'c' || (lt[2] != ' ' && lt[2] != '>'))
                           return;
                       cell = FloorCell{};
                       const std::string_view r = attribute(lt + 2, gt, "r");
                       size_t i = 0;
                       for (; i < r.size() && r[i] >= 'A' && r[i] <= 'Z'; ++i)
                           cell.col = cell.col * 26 + uint32_t(r[i] - 'A' + 1);
                       for (; i < r.size(); ++i)
                           cell.row = cell.row * 10 + uint32_t(r[i] - '0');
                       --cell.col;
                       --cell.row;
                       cell.shared = attribute(lt + 2, gt, "t") == "s";
                   },
                   [&](const char *, const char *b, const char *e) {
                       if (cell.shared) {
                           uint32_t i = 0;
                           for (const char *p = b; p < e; ++p)
                               i = i * 10 + uint32_t(*p - '0');
                           cell.at = i;
                       } else {
                           cell.at = uint32_t(book.texts.size());
                           appendText(b, e, book.texts);
                           cell.size = uint32_t(book.texts.size()) - cell.at;
                       }
                       book.cells.push_back(cell);
                   });
    zip_close(zip);
    if (!ok || book.cells.empty())
        return false;
    const std::string expected = std::to_string(13800000000LL + lastRow);
    for (auto c = book.cells.rbegin(); c != book.cells.rend(); ++c)
        if (c->row == uint32_t(lastRow) && c->col == 0)
            return c->shared && c->at < book.stringEnds.size() && book.sharedString(c->at) == expected;
    return false;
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

// Single reads, each side's best counting: a slow spell of the machine spoils a read, not the figure.
BENCHMARK(BM_ReadXlsx_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(6);
BENCHMARK(BM_ReadXlsx_StreamingFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(6);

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
    const QStringList figures = child.waitForFinished(-1) && child.exitCode() == 0
                                    ? QString::fromLatin1(child.readAllStandardOutput()).split(u' ')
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
    interleaved::Args args(argc, argv);
    status |= benchratio::runAndReport(args.argc(), args.argv(),
                                       {{"read_xlsx_vs_streaming_floor", "BM_ReadXlsx_Ours",
                                         "BM_ReadXlsx_StreamingFloor", 1.5}});
    return status;
}
