// How the file readers fill a Workbook; not for use outside the workbook layer.
#pragma once

#include "platform/Workbook.h"

namespace wb {

// Cells of one worksheet, or of a stretch of its rows, collected apart from the workbook so that
// stretches can be read on several threads and joined afterwards.
class CellSink {
public:
    static constexpr uint32_t kMaxRows = 1048576;
    static constexpr uint32_t kMaxCols = 16384;

    // Rows and columns beyond the limits of a worksheet are refused.
    bool addText(uint32_t row, uint32_t col, const QString &text, CellKind kind = CellKind::Text);
    bool addNumber(uint32_t row, uint32_t col, double value, CellKind kind = CellKind::Number);
    // A cell that shows entry i of the shared string table, which may still be being read.
    bool addShared(uint32_t row, uint32_t col, uint32_t i);

private:
    friend class WorkbookBuilder;
    Worksheet::Cell *newCell(uint32_t row, uint32_t col, CellKind kind);
    std::vector<Worksheet::Cell> m_cells;
    std::vector<QString> m_strings;
};

class WorkbookBuilder {
public:
    explicit WorkbookBuilder(Workbook &book) : m_book(book) {}

    int addSheet(const QString &name);
    // Moves the cells into the sheet; stretches are appended in the order of their rows.
    void appendCells(int sheet, CellSink &&cells);
    // Appends the shared string table to the pool and points every shared cell into it; false
    // when a cell refers past the table's end.
    bool resolveShared(std::vector<QString> &&table);
    // Orders the cells and computes the used area; call once per sheet after its last cell.
    void finishSheet(int sheet);

private:
    Workbook &m_book;
};

bool readXlsx(const QString &fileName, WorkbookBuilder &builder, QString *error);
bool readXls(const QString &fileName, WorkbookBuilder &builder, QString *error);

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
