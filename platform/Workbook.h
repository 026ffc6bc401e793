// Workbooks as the imports and exports use them: read an .xlsx or .xls file into memory and ask
// its worksheets for their used area and cell values; build an .xlsx of text cells and save it.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace wb {

enum class CellKind : uint8_t { Empty, Text, Number, Date, Boolean, Error };

// One worksheet as read. Columns and rows are 0-based; an empty sheet has -1 for every bound.
class Worksheet {
public:
    QString name() const { return m_name; }
    int firstCol() const { return m_firstCol; }
    int lastCol() const { return m_lastCol; }
    int firstRow() const { return m_firstRow; }
    int lastRow() const { return m_lastRow; }

    CellKind cellKind(int col, int row) const;
    // The cell's text: a text cell as stored, a whole number without exponent, a date as
    // "yyyy-MM-dd" (with " HH:mm:ss" when it has a time of day, a time alone as "HH:mm:ss"),
    // "TRUE" or "FALSE", a formula by its cached result, empty for a missing cell.
    QString cellText(int col, int row) const;
    // The cell's number: a number or date (as a serial day of the 1900 system, whatever the
    // file's own system), a text cell's text read as a number. Nothing for a missing cell, a
    // boolean or error cell, or a text that is no number.
    std::optional<double> cellNumber(int col, int row) const;

private:
    friend class WorkbookBuilder;
    friend class CellSink;
    struct Cell {
        uint32_t row;
        uint32_t col;
        CellKind kind;
        union {
            double number;
            uint32_t text;  // index into the workbook's string pool
        };
    };
    const Cell *find(int col, int row) const;

    QString m_name;
    std::vector<Cell> m_cells;  // sorted by row, then column
    const std::vector<QString> *m_strings = nullptr;
    int m_firstCol = -1;
    int m_lastCol = -1;
    int m_firstRow = -1;
    int m_lastRow = -1;
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Reads an .xlsx or .xls file, chosen by its content. On failure the workbook is empty and
    // errorText() says why.
    bool read(const QString &fileName);
    void clear();
    QString errorText() const { return m_error; }

    int sheetCount() const { return int(m_sheets.size()); }
    const Worksheet &sheet(int index) const { return m_sheets.at(size_t(index)); }

private:
    friend class WorkbookBuilder;
    std::vector<Worksheet> m_sheets;
    std::vector<QString> m_strings;
    QString m_error;
};

// A serial day number (days since 1899-12-30, fractions are the time of day) as a date and time.
QDateTime serialToDateTime(double serial);
// A number as text without exponent for whole numbers below 2^53.
QString numberText(double v);

// An .xlsx workbook of text cells for one file, built in memory and written once by save().
class WorkbookWriter {
public:
    explicit WorkbookWriter(const QString &fileName);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    // Adds a worksheet and returns its index. The name keeps at most its first 31 characters; a
    // name that is empty, taken (without regard to case) or not allowed gives "Sheet" + the number
    // of worksheets, counted up until free.
    int addWorksheet(const QString &name = QString());
    QString sheetName(int index) const;
    int sheetCount() const;
    // Writes a text cell; a text that looks like a formula stays text. False with errorText()
    // when the cell lies outside a worksheet or the text is too long for a cell.
    bool writeText(int sheet, int col, int row, const QString &text);
    // Writes the workbook to a temporary file beside the file and renames it over the file, so an
    // existing file survives a failure and no partial file is left. The writer is spent afterwards.
    bool save();
    QString errorText() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_error;
};

}  // namespace wb
