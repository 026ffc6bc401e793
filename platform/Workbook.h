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

// Storage that grows in fixed chunks: no reallocation doubles it while a large sheet is read.
template <typename T, unsigned Shift = 16>
class ChunkedArray {
public:
    static constexpr size_t kChunk = size_t(1) << Shift;
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T &operator[](size_t i) { return m_chunks[i >> Shift][i & (kChunk - 1)]; }
    const T &operator[](size_t i) const { return m_chunks[i >> Shift][i & (kChunk - 1)]; }
    T &back() { return (*this)[m_size - 1]; }
    const T &back() const { return (*this)[m_size - 1]; }
    T &emplace_back()
    {
        if ((m_size & (kChunk - 1)) == 0 && (m_size >> Shift) == m_chunks.size())
            m_chunks.push_back(std::make_unique<T[]>(kChunk));
        return (*this)[m_size++];
    }
    void push_back(const T &v) { emplace_back() = v; }
    // Drops everything from n on and frees the chunks no longer used.
    void truncate(size_t n)
    {
        if (n >= m_size)
            return;
        m_size = n;
        m_chunks.resize((n + kChunk - 1) >> Shift);
    }
    void clear() { truncate(0); }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    size_t m_size = 0;
};

// The workbook's texts, packed one after another in chunks of UTF-16.
class StringPool {
public:
    static constexpr qsizetype kMaxLength = 65535;
    // Adds a text of at most kMaxLength characters (longer ones are cut) and returns its index.
    uint32_t add(QStringView text);
    QString at(uint32_t i) const;
    uint32_t size() const { return uint32_t(m_refs.size()); }
    void clear();

private:
    static constexpr size_t kChunkChars = size_t(1) << 20;
    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    size_t m_used = kChunkChars;  // characters used in the last chunk
    // chunk << 40 | offset << 16 | length
    ChunkedArray<uint64_t> m_refs;
};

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

    // 16 bytes a cell: a million rows of nine columns take 144 MB.
    struct Cell {
        uint32_t row;
        uint16_t col;
        CellKind kind;
        union {
            double number;
            uint32_t text;  // index into the workbook's string pool
        };
    };

private:
    friend class WorkbookBuilder;
    friend class CellSink;
    const Cell *find(int col, int row) const;
    const ChunkedArray<Cell> &cells() const { return m_sameCells ? m_sameCells->m_cells : m_cells; }

    QString m_name;
    ChunkedArray<Cell> m_cells;  // sorted by row, then column
    // A worksheet naming a part that an earlier one read shows that one's cells.
    const Worksheet *m_sameCells = nullptr;
    const StringPool *m_strings = nullptr;
    int m_firstCol = -1;
    int m_lastCol = -1;
    int m_firstRow = -1;
    int m_lastRow = -1;
};

// What reading a workbook may take over all its worksheets together; past any of these the read
// fails with an error that says which. The defaults keep the reader's peak under 2 GB.
struct ReadLimits {
    qint64 inflatedBytes = qint64(1) << 30;  // the .xlsx worksheet and shared string parts, inflated
    qint64 cells = qint64(32) << 20;         // 16 bytes each, twice that while a sheet is sorted
    qint64 textBytes = qint64(512) << 20;    // 2 bytes a character and 8 a text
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
    // Reads a workbook held in memory, as read() does a file.
    bool readData(const QByteArray &bytes);
    // Drops the cells and texts and gives their memory back.
    void clear();
    // For the next reads.
    void setLimits(const ReadLimits &limits) { m_limits = limits; }
    QString errorText() const { return m_error; }

    int sheetCount() const { return int(m_sheets.size()); }
    const Worksheet &sheet(int index) const { return *m_sheets.at(size_t(index)); }

private:
    friend class WorkbookBuilder;
    friend class CellSink;
    bool readFrom(const QString &fileName, const QByteArray &bytes);
    // Worksheets stay where they are while more are added: each keeps a pointer to the pool.
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    StringPool m_strings;
    QString m_error;
    ReadLimits m_limits;
};

// A serial day number (days since 1899-12-30, fractions are the time of day) as a date and time.
QDateTime serialToDateTime(double serial);
// A number as text without exponent for whole numbers below 2^53.
QString numberText(double v);

// An .xlsx workbook of text cells for one file, finished by save().
class WorkbookWriter {
public:
    // Rows of a worksheet, the title row included.
    static constexpr int kMaxRows = 1048576;

    enum class Order {
        // Cells in any order; the workbook is held in memory until save() (small workbooks).
        Any,
        // Within a worksheet the rows go in order (a row before the last one written is
        // refused); each row goes to a temporary file beside the target once the next begins,
        // so memory stays flat however many rows there are (the exports).
        RowsInOrder,
    };

    explicit WorkbookWriter(const QString &fileName, Order order = Order::Any);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    // Adds a worksheet and returns its index. The name keeps at most its first 31 characters; a
    // name that is empty, taken (without regard to case) or not allowed gives "Sheet" + the number
    // of worksheets, counted up until free.
    int addWorksheet(const QString &name = QString());
    int sheetCount() const;
    // Writes a text cell; a text that looks like a formula stays text. False with errorText()
    // when the cell lies outside a worksheet or the text is too long for a cell.
    bool writeText(int sheet, int col, int row, const QString &text);
    // The same from UTF-8 bytes (NUL-terminated after `bytes`), written as they are when they are
    // valid UTF-8 short enough for a cell; anything else goes through writeText.
    bool writeUtf8(int sheet, int col, int row, const char *utf8, int bytes);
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
