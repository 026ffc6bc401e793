#include "platform/Workbook.h"

#include "platform/Clock.h"
#include "platform/WorkbookBuilder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <new>

namespace wb {

namespace {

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
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
        return QString::number(v, 'f', 0);
    return QString::number(v, 'g', 15);
}

QDateTime serialToDateTime(double serial)
{
    double days = std::floor(serial);
    qint64 secs = qint64(std::llround((serial - days) * 86400.0));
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

// --- Worksheet ---------------------------------------------------------------------------------

const Worksheet::Cell *Worksheet::find(int col, int row) const
{
    if (col < 0 || row < 0)
        return nullptr;
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::pair<uint32_t, uint32_t>(row, col),
                               [](const Cell &c, const std::pair<uint32_t, uint32_t> &key) {
                                   return cellBefore(c.row, c.col, key.first, key.second);
                               });
    if (it == m_cells.end() || it->row != uint32_t(row) || it->col != uint32_t(col))
        return nullptr;
    return &*it;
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
        return (*m_strings)[c->text];
    case CellKind::Number:
        return numberText(c->number);
    case CellKind::Boolean:
        return c->number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellKind::Date: {
        const QDateTime dt = serialToDateTime(c->number);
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
        const double v = (*m_strings)[c->text].trimmed().toDouble(&ok);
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
    m_strings.clear();
    m_error.clear();
}

bool Workbook::read(const QString &fileName)
{
    clear();
    QFile f(fileName);
    if (!QFileInfo(fileName).isFile()) {
        m_error = QStringLiteral("文件不存在：%1").arg(fileName);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("无法读取文件：%1").arg(f.errorString());
        return false;
    }
    const QByteArray head = f.read(8);
    f.close();

    WorkbookBuilder builder(*this);
    bool ok = false;
    try {
        if (head.startsWith("PK\x03\x04"))
            ok = readXlsx(fileName, builder, &m_error);
        else if (head.startsWith("\xD0\xCF\x11\xE0"))
            ok = readXls(fileName, builder, &m_error);
        else
            m_error = QStringLiteral("不是Excel文件");
    } catch (const std::bad_alloc &) {
        m_error = QStringLiteral("文件太大，内存不足");
    }
    if (!ok) {
        const QString error = m_error;
        clear();
        m_error = error.isEmpty() ? QStringLiteral("无法读取Excel文件") : error;
    }
    return ok;
}

// --- CellSink and WorkbookBuilder --------------------------------------------------------------

namespace {
// Marks a text cell whose index is one into the shared string table, not yet into the pool.
constexpr uint32_t kSharedFlag = 0x80000000u;
}

Worksheet::Cell *CellSink::newCell(uint32_t row, uint32_t col, CellKind kind)
{
    if (row >= kMaxRows || col >= kMaxCols)
        return nullptr;
    Worksheet::Cell &c = m_cells.emplace_back();
    c.row = row;
    c.col = col;
    c.kind = kind;
    return &c;
}

bool CellSink::addText(uint32_t row, uint32_t col, const QString &text, CellKind kind)
{
    Worksheet::Cell *c = newCell(row, col, kind);
    if (!c)
        return false;
    c->text = uint32_t(m_strings.size());
    m_strings.push_back(text);
    return true;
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
    Worksheet::Cell *c = i < kSharedFlag ? newCell(row, col, CellKind::Text) : nullptr;
    if (c)
        c->text = kSharedFlag | i;
    return c;
}

int WorkbookBuilder::addSheet(const QString &name)
{
    m_book.m_sheets.emplace_back();
    Worksheet &s = m_book.m_sheets.back();
    s.m_name = name;
    s.m_strings = &m_book.m_strings;
    return int(m_book.m_sheets.size()) - 1;
}

void WorkbookBuilder::appendCells(int index, CellSink &&sink)
{
    auto &pool = m_book.m_strings;
    const uint32_t base = uint32_t(pool.size());
    pool.insert(pool.end(), std::make_move_iterator(sink.m_strings.begin()),
                std::make_move_iterator(sink.m_strings.end()));
    auto &cells = m_book.m_sheets[size_t(index)].m_cells;
    for (Worksheet::Cell c : sink.m_cells) {
        if ((c.kind == CellKind::Text || c.kind == CellKind::Error) && !(c.text & kSharedFlag))
            c.text += base;
        cells.push_back(c);
    }
    sink.m_cells.clear();
    sink.m_strings.clear();
}

bool WorkbookBuilder::resolveShared(std::vector<QString> &&table)
{
    auto &pool = m_book.m_strings;
    const uint32_t base = uint32_t(pool.size());
    const uint32_t count = uint32_t(table.size());
    pool.insert(pool.end(), std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
    bool ok = true;
    for (Worksheet &s : m_book.m_sheets) {
        for (Worksheet::Cell &c : s.m_cells) {
            if (c.kind != CellKind::Text || !(c.text & kSharedFlag))
                continue;
            const uint32_t i = c.text & ~kSharedFlag;
            ok = ok && i < count;
            c.text = i < count ? base + i : 0;
        }
    }
    return ok;
}

void WorkbookBuilder::finishSheet(int index)
{
    Worksheet &s = m_book.m_sheets[size_t(index)];
    auto &cells = s.m_cells;
    const auto less = [](const Worksheet::Cell &a, const Worksheet::Cell &b) {
        return cellBefore(a.row, a.col, b.row, b.col);
    };
    if (!std::is_sorted(cells.begin(), cells.end(), less))
        std::stable_sort(cells.begin(), cells.end(), less);
    // A cell written twice keeps its last value.
    auto last = std::unique(cells.rbegin(), cells.rend(), [](const Worksheet::Cell &a, const Worksheet::Cell &b) {
        return a.row == b.row && a.col == b.col;
    });
    cells.erase(cells.begin(), last.base());
    cells.shrink_to_fit();
    if (cells.empty()) {
        s.m_firstRow = s.m_lastRow = s.m_firstCol = s.m_lastCol = -1;
        return;
    }
    s.m_firstRow = int(cells.front().row);
    s.m_lastRow = int(cells.back().row);
    uint32_t lo = cells.front().col, hi = lo;
    for (const auto &c : cells) {
        lo = std::min(lo, c.col);
        hi = std::max(hi, c.col);
    }
    s.m_firstCol = int(lo);
    s.m_lastCol = int(hi);
}

}  // namespace wb
