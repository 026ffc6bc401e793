// How the file readers fill a Workbook; not for use outside the workbook layer.
#pragma once

#include "Workbook.h"

namespace wb {

class WorkbookBuilder {
public:
    explicit WorkbookBuilder(Workbook &book) : m_book(book) {}

    int addSheet(const QString &name);
    uint32_t addString(const QString &text);
    // Rows and columns beyond the limits of a worksheet are refused.
    bool addTextCell(int sheet, uint32_t row, uint32_t col, uint32_t text, CellKind kind = CellKind::Text);
    bool addNumberCell(int sheet, uint32_t row, uint32_t col, double value, CellKind kind = CellKind::Number);
    // A cell that refers to entry i of a string table read separately (possibly at the same time);
    // resolveShared() points it into the pool once the table is there.
    bool addSharedTextCell(int sheet, uint32_t row, uint32_t col, uint32_t i);
    // Appends the table to the pool and resolves every shared cell; false when a cell refers past
    // the table's end.
    bool resolveShared(std::vector<QString> &&table);
    // Orders the cells and computes the used area; call once per sheet after its last cell.
    void finishSheet(int sheet);

    static constexpr uint32_t kMaxRows = 1048576;
    static constexpr uint32_t kMaxCols = 16384;

private:
    Worksheet &sheet(int index) { return m_book.m_sheets[size_t(index)]; }
    Workbook &m_book;
};

bool readXlsx(const QString &fileName, WorkbookBuilder &builder, QString *error);
bool readXls(const QString &fileName, WorkbookBuilder &builder, QString *error);

// A date text "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "HH:mm:ss" (also with "T" between date and
// time) as a serial day; nothing when it is none of these.
std::optional<double> dateTextToSerial(QStringView text);

}  // namespace wb
