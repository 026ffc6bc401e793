// How the file readers fill a Workbook; not for use outside the workbook layer.
#pragma once

#include "platform/Workbook.h"

namespace wb {

class WorkbookBuilder;

// Writes the cells of one worksheet straight into the workbook.
class CellSink {
public:
    static constexpr uint32_t kMaxRows = 1048576;
    static constexpr uint32_t kMaxCols = 16384;

    CellSink(WorkbookBuilder &builder, int sheet);

    // Rows and columns beyond the limits of a worksheet are refused.
    bool addText(uint32_t row, uint32_t col, QStringView text, CellKind kind = CellKind::Text);
    bool addNumber(uint32_t row, uint32_t col, double value, CellKind kind = CellKind::Number);
    // A cell that shows entry i of the shared string table; refused past the table's end.
    bool addShared(uint32_t row, uint32_t col, uint32_t i);

private:
    Worksheet::Cell *newCell(uint32_t row, uint32_t col, CellKind kind);
    WorkbookBuilder &m_builder;
    Worksheet &m_sheet;
    StringPool &m_pool;
    uint32_t m_sharedBase;
    uint32_t m_sharedCount;
};

// Thrown where a workbook passes one of its ReadLimits; Workbook::read reports its text.
struct ReadLimitExceeded {
    QString text;
};

class WorkbookBuilder {
public:
    explicit WorkbookBuilder(Workbook &book) : m_book(book) {}

    int addSheet(const QString &name);
    // The sheet shows the cells of sheet readBefore, whose part it names too.
    void shareCells(int sheet, int readBefore);
    // Counts bytes inflated from a part against the workbook's limit.
    void chargeInflated(qint64 bytes);
    // The shared string table is added to the pool entry by entry, before any cell refers to it.
    void addSharedString(QStringView text);
    // Orders the cells and computes the used area; call once per sheet after its last cell.
    void finishSheet(int sheet);

private:
    friend class CellSink;
    void chargeCell();
    void chargeText(qsizetype length);
    Workbook &m_book;
    qint64 m_inflated = 0;
    qint64 m_cells = 0;
    qint64 m_textBytes = 0;
    uint32_t m_sharedBase = 0;
    uint32_t m_sharedCount = 0;
};

// The file's bytes, or, when data is null, its name.
struct WorkbookSource {
    QString fileName;
    const QByteArray *data = nullptr;
};

bool readXlsx(const WorkbookSource &source, WorkbookBuilder &builder, QString *error);
bool readXls(QByteArrayView bytes, WorkbookBuilder &builder, QString *error);

// A date text "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "HH:mm:ss" (also with "T" between date and
// time) as a serial day; nothing when it is none of these.
std::optional<double> dateTextToSerial(QStringView text);

// What a number format shows: a plain number, a date (possibly with a time), or only a time.
enum FormatKind : uint8_t { NotDate, DateFormat, TimeFormat };
// Built-in number formats that show dates or times (including the East Asian ones).
// timeOfDay, when given, tells whether a date format shows the time of day too.
FormatKind builtinFormatKind(int id, bool *timeOfDay = nullptr);
// A format code shows a date or time when, outside quoted text, escapes and [bracketed] parts,
// it uses one of the letters d, m, y, h, s; only a time when it has neither d nor y. It shows
// the time of day when it uses h or s.
FormatKind formatCodeKind(QStringView code, bool *timeOfDay = nullptr);
// The last serial day a workbook can show, 9999-12-31.
constexpr double kLastSerial = 2958465;

}  // namespace wb
