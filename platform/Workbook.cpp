/*
 * Holds spreadsheet contents read from xlsx or xls data and turns cell values into text and
 * numbers. readFrom picks the reader by the first bytes. readXlsx and readXls add sheets and cells
 * through a WorkbookBuilder and its CellSinks, which charge each cell and text against the
 * workbook's limits and throw ReadLimitExceeded past them. All texts of all sheets share one
 * StringPool, and cells hold indices into it. finishSheet puts each sheet's cells in
 * row-then-column order, which find() relies on for its binary search, and records the sheet's
 * bounds.
 */
#include "platform/Workbook.h"

#include "platform/Clock.h"
#include "platform/SizeText.h"
#include "platform/WorkbookBuilder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <new>

namespace wb {

namespace {

// Serial day 0: serial 1 is 1899-12-31, and 1.5 is that day at 12:00.
const QDate kSerialEpoch(1899, 12, 30);

bool cellBefore(uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2)
{
    return r1 < r2 || (r1 == r2 && c1 < c2);
}

}  // namespace

QString numberText(double v)
{
    if (v == 0)
        return QStringLiteral("0");  // also -0
    // Whole numbers below 2^53 in magnitude print without exponent or decimals, e.g. 1e15 as
    // 1000000000000000 rather than 1e+15. Other values use 15 significant digits, so 0.1+0.2
    // prints 0.3.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
        return QString::number(v, 'f', 0);
    return QString::number(v, 'g', 15);
}

QDateTime serialToDateTime(double serial)
{
    // Floor keeps the time of day positive for negative serials: -0.25 is day -1 at 18:00.
    double days = std::floor(serial);
    qint64 secs = qint64(std::llround((serial - days) * 86400.0));
    // Rounding can reach 86400 seconds, e.g. for 0.9999999. The day then advances instead of the
    // time wrapping to 00:00 of the same day.
    if (secs >= 86400) {
        days += 1;
        secs -= 86400;
    }
    return QDateTime(kSerialEpoch.addDays(qint64(days)), QTime(0, 0).addSecs(int(secs)));
}

std::optional<double> dateTextToSerial(QStringView text)
{
    text = text.trimmed();
    QDate date = kSerialEpoch;
    QTime time(0, 0);
    bool hasDate = false;
    // A '-' at index 4 marks a yyyy-MM-dd start, after which one space or T is dropped. Only 8
    // characters of the rest are read as HH:mm:ss. Time-only text gives a fraction, e.g. 12:00:00
    // gives 0.5, and text with neither part fails.
    if (text.size() >= 10 && text[4] == u'-') {
        date = QDate::fromString(text.left(10).toString(), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            return std::nullopt;
        hasDate = true;
        text = text.mid(10);
        if (!text.isEmpty() && (text[0] == u' ' || text[0] == u'T'))
            text = text.mid(1);
    }
    if (!text.isEmpty()) {
        time = QTime::fromString(text.left(8).toString(), QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            return std::nullopt;
    } else if (!hasDate) {
        return std::nullopt;
    }
    return double(kSerialEpoch.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

FormatKind builtinFormatKind(int id, bool *timeOfDay)
{
    if (timeOfDay)
        *timeOfDay = id == 22;
    // The time ranges are tested first, so 18..21 inside 14..22 come out as TimeFormat, while 22
    // stays DateFormat with timeOfDay set.
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return TimeFormat;
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return DateFormat;
    return NotDate;
}

FormatKind formatCodeKind(QStringView code, bool *timeOfDay)
{
    bool time = false;
    bool quoted = false;
    int bracket = 0;
    bool any = false;
    bool date = false;
    // Quoted text, bracketed parts and escaped characters are skipped. d or y make a date, and m,
    // h or s alone make a time, so hh:mm gives TimeFormat and yyyy-mm-dd gives DateFormat; h or s
    // also set timeOfDay.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (quoted) {
            quoted = ch != u'"';
            continue;
        }
        if (ch == u'"') {
            quoted = true;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;  // the next character is literal
        } else if (ch == u'[') {
            ++bracket;
        } else if (ch == u']') {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            const char16_t c = ch.toLower().unicode();
            if (c == u';')
                break;  // only the first section decides
            if (c == u'd' || c == u'y')
                any = date = true;
            else if (c == u'm' || c == u'h' || c == u's')
                any = true;
            time = time || c == u'h' || c == u's';
        }
    }
    if (timeOfDay)
        *timeOfDay = time;
    return !any ? NotDate : date ? DateFormat : TimeFormat;
}

// --- StringPool --------------------------------------------------------------------------------

uint32_t StringPool::add(QStringView text)
{
    // Each text becomes a 64-bit ref: chunk index from bit 40, offset in bits 16..39, and length
    // in the low 16 bits. Longer texts are cut to kMaxLength, and a text that does not fit the
    // current chunk starts a new one, leaving the rest of the old chunk unused.
    const size_t length = size_t(std::min<qsizetype>(text.size(), kMaxLength));
    // An empty text takes no room: it may come before any chunk exists.
    if (length == 0) {
        m_refs.push_back(0);
        return uint32_t(m_refs.size() - 1);
    }
    if (m_used + length > kChunkChars) {
        m_chunks.push_back(std::make_unique<char16_t[]>(kChunkChars));
        m_used = 0;
    }
    std::copy_n(text.utf16(), length, m_chunks.back().get() + m_used);
    m_refs.push_back(uint64_t(m_chunks.size() - 1) << 40 | uint64_t(m_used) << 16 | length);
    m_used += length;
    return uint32_t(m_refs.size() - 1);
}

QString StringPool::at(uint32_t i) const
{
    if (i >= m_refs.size())
        return QString();
    const uint64_t ref = m_refs[i];
    // Length 0 marks the empty text, whose ref 0 has no chunk behind it.
    if ((ref & 0xFFFF) == 0)
        return QString();
    const char16_t *chunk = m_chunks[size_t(ref >> 40)].get();
    return QString(reinterpret_cast<const QChar *>(chunk + ((ref >> 16) & 0xFFFFFF)), qsizetype(ref & 0xFFFF));
}

void StringPool::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    // Marking the last chunk full makes the next non-empty add() allocate a chunk, since none
    // exists.
    m_used = kChunkChars;
    m_refs.clear();
}

// --- Worksheet ---------------------------------------------------------------------------------

const Worksheet::Cell *Worksheet::find(int col, int row) const
{
    if (col < 0 || row < 0)
        return nullptr;
    // Lower-bound search in row-then-column order. With cells at (row 0, col 0), (0, 3) and (2,
    // 1), asking for row 1 col 0 lands on index 2, which is another cell, so the result is
    // nullptr.
    const ChunkedArray<Cell> &all = cells();
    size_t lo = 0, hi = all.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const Cell &c = all[mid];
        if (cellBefore(c.row, c.col, uint32_t(row), uint32_t(col)))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == all.size() || all[lo].row != uint32_t(row) || all[lo].col != uint32_t(col))
        return nullptr;
    return &all[lo];
}

CellKind Worksheet::cellKind(int col, int row) const
{
    const Cell *c = find(col, row);
    return c ? c->kind : CellKind::Empty;
}

QString Worksheet::cellText(int col, int row) const
{
    const Cell *c = find(col, row);
    if (!c)
        return QString();
    switch (c->kind) {
    case CellKind::Text:
    case CellKind::Error:
        return m_strings->at(c->text);
    case CellKind::Number:
        return numberText(c->number);
    case CellKind::Boolean:
        return c->number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellKind::Date: {
        const QDateTime dt = serialToDateTime(c->number);
        // Midnight shows as a date only. A serial in [0, 1) with a time shows as a bare time, e.g.
        // 0.5. Anything else, such as 1.5, shows as date and time.
        if (dt.time() == QTime(0, 0))
            return sysclock::dateText(dt.date());
        if (c->number >= 0 && c->number < 1)
            return sysclock::timeText(dt.time());
        return sysclock::dateTimeText(dt);
    }
    case CellKind::Empty:
        break;
    }
    return QString();
}

std::optional<double> Worksheet::cellNumber(int col, int row) const
{
    const Cell *c = find(col, row);
    if (!c)
        return std::nullopt;
    switch (c->kind) {
    case CellKind::Number:
    case CellKind::Date:
        return c->number;
    case CellKind::Text: {
        bool ok = false;
        // Trimmed text that parses as a finite number counts, e.g. " 42 " gives 42.
        const double v = m_strings->at(c->text).trimmed().toDouble(&ok);
        if (ok && std::isfinite(v))
            return v;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// --- Workbook ----------------------------------------------------------------------------------

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

void Workbook::clear()
{
    m_sheets.clear();
    m_sheets.shrink_to_fit();
    m_strings.clear();
    m_error.clear();
}

bool Workbook::read(const QString &fileName)
{
    return readFrom(fileName, QByteArray());
}

bool Workbook::readData(const QByteArray &bytes)
{
    return readFrom(QString(), bytes);
}

bool Workbook::readFrom(const QString &fileName, const QByteArray &bytes)
{
    clear();
    // An .xls is read whole into memory; past this size a file is no .xls a user brings.
    constexpr qint64 kMaxXlsSize = qint64(512) << 20;
    QByteArray head = bytes.left(8);
    QByteArray xls;
    // From a file, only an xls is loaded whole here, after the size check; an xlsx goes on by name
    // for readXlsx to read.
    if (!fileName.isEmpty()) {
        QFile f(fileName);
        if (!QFileInfo(fileName).isFile()) {
            m_error = QStringLiteral("文件不存在：%1").arg(fileName);
            return false;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("无法读取文件：%1").arg(f.errorString());
            return false;
        }
        head = f.read(8);
        if (head.startsWith("\xD0\xCF\x11\xE0")) {
            if (f.size() > kMaxXlsSize) {
                m_error = QStringLiteral("文件太大");
                return false;
            }
            f.seek(0);
            xls = f.readAll();
            if (f.error() != QFileDevice::NoError) {
                m_error = QStringLiteral("无法读取文件：%1").arg(f.errorString());
                return false;
            }
        }
    }

    WorkbookBuilder builder(*this);
    bool ok = false;
    // Running out of memory and passing the builder's limits both end as a message instead of an
    // exception.
    try {
        if (head.startsWith("PK\x03\x04"))
            ok = readXlsx({fileName, fileName.isEmpty() ? &bytes : nullptr}, builder, &m_error);
        else if (head.startsWith("\xD0\xCF\x11\xE0"))
            ok = readXls(fileName.isEmpty() ? QByteArrayView(bytes) : QByteArrayView(xls), builder, &m_error);
        else
            m_error = QStringLiteral("不是Excel文件");
    } catch (const std::bad_alloc &) {
        m_error = QStringLiteral("文件太大，内存不足");
    } catch (const ReadLimitExceeded &e) {
        m_error = e.text;
    }
    if (!ok) {
        // Copied first because clear() empties m_error; a reader that left no text gets a generic
        // one.
        const QString error = m_error;
        clear();
        m_error = error.isEmpty() ? QStringLiteral("无法读取Excel文件") : error;
    }
    return ok;
}

// --- CellSink and WorkbookBuilder --------------------------------------------------------------

CellSink::CellSink(WorkbookBuilder &builder, int sheet)
    : m_builder(builder), m_sheet(*builder.m_book.m_sheets[size_t(sheet)]), m_pool(builder.m_book.m_strings),
      m_sharedBase(builder.m_sharedBase), m_sharedCount(builder.m_sharedCount)
{}

Worksheet::Cell *CellSink::newCell(uint32_t row, uint32_t col, CellKind kind)
{
    // Cells past kMaxRows or kMaxCols are dropped uncharged; the add methods then return false and
    // pool no text.
    if (row >= kMaxRows || col >= kMaxCols)
        return nullptr;
    // Charged before the cell exists, so a throw adds nothing to the sheet.
    m_builder.chargeCell();
    Worksheet::Cell &c = m_sheet.m_cells.emplace_back();
    c.row = row;
    c.col = uint16_t(col);
    c.kind = kind;
    return &c;
}

bool CellSink::addText(uint32_t row, uint32_t col, QStringView text, CellKind kind)
{
    Worksheet::Cell *c = newCell(row, col, kind);
    if (c) {
        m_builder.chargeText(text.size());
        c->text = m_pool.add(text);
    }
    return c;
}

bool CellSink::addNumber(uint32_t row, uint32_t col, double value, CellKind kind)
{
    Worksheet::Cell *c = newCell(row, col, kind);
    if (c)
        c->number = value;
    return c;
}

bool CellSink::addShared(uint32_t row, uint32_t col, uint32_t i)
{
    // Index i becomes pool index m_sharedBase + i without storing the text again; an i not below
    // m_sharedCount adds no cell.
    Worksheet::Cell *c = i < m_sharedCount ? newCell(row, col, CellKind::Text) : nullptr;
    if (c)
        c->text = m_sharedBase + i;
    return c;
}

int WorkbookBuilder::addSheet(const QString &name)
{
    auto sheet = std::make_unique<Worksheet>();
    sheet->m_name = name;
    sheet->m_strings = &m_book.m_strings;
    m_book.m_sheets.push_back(std::move(sheet));
    return int(m_book.m_sheets.size()) - 1;
}

void WorkbookBuilder::shareCells(int sheet, int readBefore)
{
    // The sheet uses another sheet's cells instead of its own; finishSheet then only copies that
    // sheet's bounds.
    m_book.m_sheets[size_t(sheet)]->m_sameCells = m_book.m_sheets[size_t(readBefore)].get();
}

void WorkbookBuilder::chargeInflated(qint64 bytes)
{
    m_inflated += bytes;
    if (m_inflated > m_book.m_limits.inflatedBytes)
        throw ReadLimitExceeded{QStringLiteral("Excel文件解压后超过%1").arg(sizeText(m_book.m_limits.inflatedBytes))};
}

void WorkbookBuilder::chargeCell()
{
    if (++m_cells > m_book.m_limits.cells)
        throw ReadLimitExceeded{QStringLiteral("Excel文件的单元格超过%1个").arg(m_book.m_limits.cells)};
}

void WorkbookBuilder::chargeText(qsizetype length)
{
    // Two bytes per UTF-16 unit, capped as the pool caps it, plus 8 for its ref: a 10-character
    // text costs 28.
    m_textBytes += 2 * qint64(std::min(length, StringPool::kMaxLength)) + 8;
    if (m_textBytes > m_book.m_limits.textBytes)
        throw ReadLimitExceeded{QStringLiteral("Excel文件中的文字超过%1").arg(sizeText(m_book.m_limits.textBytes))};
}

void WorkbookBuilder::addSharedString(QStringView text)
{
    chargeText(text.size());
    const uint32_t i = m_book.m_strings.add(text);
    // The first shared text's pool index is the base that addShared offsets from.
    if (m_sharedCount == 0)
        m_sharedBase = i;
    ++m_sharedCount;
}

void WorkbookBuilder::finishSheet(int index)
{
    Worksheet &s = *m_book.m_sheets[size_t(index)];
    if (const Worksheet *same = s.m_sameCells) {
        s.m_firstRow = same->m_firstRow;
        s.m_lastRow = same->m_lastRow;
        s.m_firstCol = same->m_firstCol;
        s.m_lastCol = same->m_lastCol;
        return;
    }
    auto &cells = s.m_cells;
    const size_t n = cells.size();
    // Cells come in the order of their rows in nearly every file; others are sorted once.
    bool sorted = true;
    for (size_t i = 1; i < n && sorted; ++i)
        sorted = !cellBefore(cells[i].row, cells[i].col, cells[i - 1].row, cells[i - 1].col);
    if (!sorted) {
        // stable_sort keeps repeated writes to one cell in write order, which the dedupe below
        // relies on. The cells are copied to a vector for the sort and back.
        std::vector<Worksheet::Cell> all(n);
        for (size_t i = 0; i < n; ++i)
            all[i] = cells[i];
        std::stable_sort(all.begin(), all.end(), [](const Worksheet::Cell &a, const Worksheet::Cell &b) {
            return cellBefore(a.row, a.col, b.row, b.col);
        });
        for (size_t i = 0; i < n; ++i)
            cells[i] = all[i];
    }
    // A cell written twice keeps its last value.
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        // Of a run of equal positions only the last survives, e.g. A1=1 then A1=2 keeps 2.
        if (i + 1 < n && cells[i + 1].row == cells[i].row && cells[i + 1].col == cells[i].col)
            continue;
        cells[out++] = cells[i];
    }
    cells.truncate(out);
    if (cells.empty()) {
        s.m_firstRow = s.m_lastRow = s.m_firstCol = s.m_lastCol = -1;
        return;
    }
    s.m_firstRow = int(cells[0].row);
    s.m_lastRow = int(cells.back().row);
    // Rows come from the sorted order, but columns need a scan: the first and last cells need not
    // hold the smallest and largest column.
    uint32_t lo = cells[0].col, hi = lo;
    for (size_t i = 0; i < out; ++i) {
        lo = std::min<uint32_t>(lo, cells[i].col);
        hi = std::max<uint32_t>(hi, cells[i].col);
    }
    s.m_firstCol = int(lo);
    s.m_lastCol = int(hi);
}

}  // namespace wb
