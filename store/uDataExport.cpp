/*
 * Writes customers chosen by type, or every row of a grid's paged reader, to a tab-separated UTF-8
 * text file or a workbook. Both public exports first pick a column set, either the account's
 * standard layout from FieldDefines or the grid's own columns. They then report a total, build a
 * sink and feed it records. Only the sink knows the file format, and it puts the file in place in
 * Finish. RunExport wraps each export, turning an ExportError or db::DbError into a false result
 * and a message.
 */
#include "store/uDataExport.h"

#include "platform/FileWrite.h"
#include "platform/Workbook.h"
#include "store/QueryHelpers.h"

#include <QRegularExpression>

#include <memory>
#include <stdexcept>

namespace {

const QString kSaveFailed = QStringLiteral("保存文件失败！");

// Raised inside an export; the reason follows ">>" in the message.
struct ExportError : std::runtime_error {
    // The runtime_error text is fixed; RunExport reads Reason, not what().
    explicit ExportError(const QString &reason) : std::runtime_error("export failed"), Reason(reason) {}
    QString Reason;
};

// A field name and its title share an index; GridColumns pads titles so the two lists have equal
// length.
struct ColumnSet {
    QStringList FieldNames;
    QStringList Titles;
};

// Where the records go: a text file or a workbook. Either writes to a temporary file and puts it
// in place only in Finish, so a failed export leaves any earlier file as it was.
class ExportSink {
public:
    virtual ~ExportSink() = default;
    // A new type (or the grid) begins.
    virtual void BeginBlock(const QString &title) = 0;
    virtual void Finish() = 0;

    // kReportEvery is a power of two, so the mask is zero exactly at the 1024th, 2048th and each
    // later multiple, and progress gets the running count there.
    void Record(const std::vector<QString> &values)
    {
        WriteRecord(values);
        if ((++m_written & (kReportEvery - 1)) == 0 && m_progress)
            m_progress(m_written);
    }
    // A record as the statement's texts, row `row` of the page.
    void Record(const store::TTextPage &page, int row)
    {
        WriteTexts(page, row);
        if ((++m_written & (kReportEvery - 1)) == 0 && m_progress)
            m_progress(m_written);
    }
    void SetProgress(const std::function<void(qint64)> &progress) { m_progress = progress; }

protected:
    virtual void WriteRecord(const std::vector<QString> &values) = 0;
    // Decodes each field's bytes as UTF-8 into one vector reused across rows, then writes it
    // through WriteRecord. WorkbookSink overrides this to hand the bytes on undecoded.
    virtual void WriteTexts(const store::TTextPage &page, int row)
    {
        m_texts.resize(size_t(page.fieldCount()));
        for (int k = 0; k < page.fieldCount(); ++k)
            m_texts[size_t(k)] = QString::fromUtf8(page.text(row, k), page.size(row, k));
        WriteRecord(m_texts);
    }

private:
    // Must stay a power of two for the mask in Record to work.
    static constexpr qint64 kReportEvery = 1024;
    std::function<void(qint64)> m_progress;
    qint64 m_written = 0;
    std::vector<QString> m_texts;
};

class TextSink : public ExportSink {
public:
    // A file that fails to open throws here, before any byte is buffered. The output starts with
    // the UTF-8 byte order mark and then the titles line.
    TextSink(const QString &filename, const QStringList &titles) : m_file(filename)
    {
        if (!m_file.open())
            throw ExportError(m_file.errorReason());
        // Room for a full buffer plus a record, so an append just under kFlushAt seldom
        // reallocates.
        m_buffer.reserve(kFlushAt + 4096);
        m_buffer.append("\xEF\xBB\xBF");
        AppendLine(titles);
    }
    void BeginBlock(const QString &) override {}
    void WriteRecord(const std::vector<QString> &values) override
    {
        for (size_t k = 0; k < values.size(); ++k) {
            if (k > 0)
                m_buffer.append('\t');
            AppendValue(values[k]);
        }
        m_buffer.append("\r\n");
        // Flushing at 64 KiB keeps memory bounded whatever the number of rows.
        if (m_buffer.size() >= kFlushAt)
            Flush();
    }
    void Finish() override
    {
        // The tail under 64 KiB is still buffered and must be written before commit.
        Flush();
        if (!m_file.commit())
            throw ExportError(m_file.errorReason());
    }

private:
    static constexpr qsizetype kFlushAt = 64 * 1024;

    void AppendLine(const QStringList &values)
    {
        for (qsizetype k = 0; k < values.size(); ++k) {
            if (k > 0)
                m_buffer.append('\t');
            AppendValue(values[k]);
        }
        m_buffer.append("\r\n");
    }
    // A TAB or line break inside a value would shift the columns or split the record: it is
    // written as a blank.
    void AppendValue(const QString &value)
    {
        const qsizetype start = m_buffer.size();
        m_buffer.append(value.toUtf8());
        // Scans only the bytes just appended. TAB, CR and LF are single bytes that never occur
        // inside a multi-byte UTF-8 sequence, so replacing them byte by byte keeps the encoding
        // whole.
        for (qsizetype i = start; i < m_buffer.size(); ++i) {
            const char c = m_buffer.at(i);
            if (c == '\t' || c == '\r' || c == '\n')
                m_buffer[i] = ' ';
        }
    }
    void Flush()
    {
        if (!m_buffer.isEmpty() && !m_file.write(m_buffer))
            throw ExportError(m_file.errorReason());
        m_buffer.clear();
    }

    fileio::AtomicFile m_file;
    QByteArray m_buffer;
};

class WorkbookSink : public ExportSink {
public:
    WorkbookSink(const QString &filename, const QStringList &titles, bool namedSheets)
        : m_book(filename, wb::WorkbookWriter::Order::RowsInOrder), m_titles(titles), m_namedSheets(namedSheets)
    {
        // A workbook that cannot be started fails the export before any sheet exists.
        if (!m_book.errorText().isEmpty())
            throw ExportError(m_book.errorText());
    }
    // Each block opens a new worksheet with the titles in row 0, so its first record goes in row
    // 1.
    void BeginBlock(const QString &title) override
    {
        m_sheet = m_book.addWorksheet(m_namedSheets ? title : QString());
        if (m_sheet < 0)
            throw ExportError(m_book.errorText());
        m_row = 0;
        for (qsizetype k = 0; k < m_titles.size(); ++k)
            Write(int(k), m_titles[k]);
    }
    void WriteRecord(const std::vector<QString> &values) override
    {
        // Rows beyond a worksheet's last go on in a further worksheet under the same titles.
        if (m_row + 1 >= wb::WorkbookWriter::kMaxRows)
            Continue();
        ++m_row;
        for (size_t k = 0; k < values.size(); ++k)
            Write(int(k), values[k]);
    }
    // Each cell from the statement's text as it is.
    void WriteTexts(const store::TTextPage &page, int row) override
    {
        if (m_row + 1 >= wb::WorkbookWriter::kMaxRows)
            Continue();
        ++m_row;
        for (int k = 0; k < page.fieldCount(); ++k)
            if (!m_book.writeUtf8(m_sheet, k, m_row, page.text(row, k), page.size(row, k)))
                throw ExportError(m_book.errorText());
    }
    void Finish() override
    {
        if (!m_book.save())
            throw ExportError(m_book.errorText());
    }

private:
    void Continue()
    {
        // The continuation sheet gets no name, even when namedSheets is set.
        m_sheet = m_book.addWorksheet();
        if (m_sheet < 0)
            throw ExportError(m_book.errorText());
        m_row = 0;
        for (qsizetype k = 0; k < m_titles.size(); ++k)
            Write(int(k), m_titles[k]);
    }
    void Write(int col, const QString &text)
    {
        if (!m_book.writeText(m_sheet, col, m_row, text))
            throw ExportError(m_book.errorText());
    }

    wb::WorkbookWriter m_book;
    QStringList m_titles;
    bool m_namedSheets;
    // Stays -1 until BeginBlock, which both export paths call before any record.
    int m_sheet = -1;
    int m_row = 0;
};

// Field names go into statements as they are, so only plain names are accepted.
void CheckFieldNames(const QStringList &names)
{
    // Anchored at both ends, so a name with a space, comma or quote fails as a whole.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const QString &name : names)
        if (!plain.match(name).hasMatch())
            throw ExportError(QStringLiteral("无效的字段名：%1").arg(name));
}

// Picks the account's CustomerInfo fields that have a non-empty position in the text or workbook
// layout, ordered by it. Result column 1 is the field name and column 0 its title. No rows give
// empty blocks.
ColumnSet StandardColumns(db::Query &UniQuery1, int UserId, bool btext)
{
    const QString L = btext ? QStringLiteral("StdTextColumn") : QStringLiteral("StdExcelColumn");
    ColumnSet set;
    UniQuery1.close();
    UniQuery1.setSql(QStringLiteral("select Title,FieldName,") + L +
                     QStringLiteral(",IsDate from FieldDefines where ") + L + QStringLiteral("<>'' and ") +
                     QStringLiteral("TableName='CustomerInfo' and UserId=") + QString::number(UserId) +
                     QStringLiteral(" order by ") + L);
    UniQuery1.open();
    while (!UniQuery1.eof()) {
        set.FieldNames << UniQuery1.asString(1);
        set.Titles << UniQuery1.asString(0);
        UniQuery1.next();
    }
    UniQuery1.close();
    CheckFieldNames(set.FieldNames);
    return set;
}

ColumnSet GridColumns(const TExportGrid &grid)
{
    if (grid.Fields.isEmpty())
        throw ExportError(QStringLiteral("没有数据表格"));
    ColumnSet set{grid.Fields, grid.Titles};
    // Missing trailing titles take their field names: fields a,b,c with titles X give X,b,c.
    while (set.Titles.size() < set.FieldNames.size())
        set.Titles << set.FieldNames.at(set.Titles.size());
    CheckFieldNames(set.FieldNames);
    return set;
}

std::unique_ptr<ExportSink> CreateSink(const QString &filename, const ColumnSet &columns, bool btext, bool namedSheets,
                                       const TExportProgress &progress)
{
    std::unique_ptr<ExportSink> sink;
    if (btext)
        sink = std::make_unique<TextSink>(filename, columns.Titles);
    else
        sink = std::make_unique<WorkbookSink>(filename, columns.Titles, namedSheets);
    sink->SetProgress(progress.Written);
    return sink;
}

void CollectTypeIds(const TCustomerTypeNode &node, QStringList &ids)
{
    // Pre-order walk, with the node listed before its children.
    ids << QString::number(node.ID);
    for (const TCustomerTypeNode &child : node.Children)
        CollectTypeIds(child, ids);
}

// The customers an export of types writes.
qint64 CountCustomers(db::Query &UniQuery1, int UserId, const QVector<TCustomerTypeNode> &tree,
                      const TCustomerTypeNode *selnode)
{
    QStringList ids;
    // With selnode, only that type's own customers are counted, matching ExportTypeNode, which
    // does not descend into children.
    if (selnode)
        ids << QString::number(selnode->ID);
    else
        for (const TCustomerTypeNode &node : tree)
            CollectTypeIds(node, ids);
    // The IDs are integers formatted by number, so they go into the IN list directly; UserId is
    // bound.
    return store::FirstInteger(UniQuery1,
                               QStringLiteral("select count(*) from CustomerInfo where UserId=? and TypeId in (") +
                                   ids.join(u',') + QStringLiteral(")"),
                               {UserId}, 0);
}

// The customers filed directly under one type.
void ExportTypeNode(db::Query &UniQuery1, int UserId, const TCustomerTypeNode &node, const ColumnSet &columns,
                    ExportSink &sink)
{
    // A node without a type (the tree's optional "all" root) holds no customers of its own.
    if (node.ID == 0)
        return;
    // Opened even for a type with no customers, so that type still gets its titles.
    sink.BeginBlock(node.Title);
    if (columns.FieldNames.isEmpty())
        return;
    UniQuery1.close();
    // Field names go into the statement unquoted; CheckFieldNames has already accepted each one.
    UniQuery1.setSql(QStringLiteral("select ") + columns.FieldNames.join(u',') +
                     QStringLiteral(" from CustomerInfo where UserId=") + QString::number(UserId) +
                     QStringLiteral(" and TypeId=") + QString::number(node.ID));
    UniQuery1.open();
    std::vector<QString> values(size_t(columns.FieldNames.size()));
    while (!UniQuery1.eof()) {
        for (size_t k = 0; k < values.size(); ++k)
            values[k] = UniQuery1.asString(int(k));
        sink.Record(values);
        UniQuery1.next();
    }
    UniQuery1.close();
}

void ExportTypeTree(db::Query &UniQuery1, int UserId, const TCustomerTypeNode &node, const ColumnSet &columns,
                    ExportSink &sink)
{
    // The parent's own customers come first, then each child's subtree in order.
    ExportTypeNode(UniQuery1, UserId, node, columns, sink);
    for (const TCustomerTypeNode &child : node.Children)
        ExportTypeTree(UniQuery1, UserId, child, columns, sink);
}

void ExportGridRows(const TExportGrid &grid, const ColumnSet &columns, ExportSink &sink)
{
    // ExportGridToFile has already rejected a null Reader.
    store::TPagedQuery &reader = *grid.Reader;
    // The position in the reader's rows of each field of the column set.
    const QStringList names = reader.fieldNames();
    std::vector<int> at;
    for (const QString &field : columns.FieldNames) {
        // Matched ignoring case, and the first match wins. A column with no match ends the export
        // and names that field.
        int found = -1;
        for (int f = 0; f < names.size() && found < 0; ++f)
            if (names[f].compare(field, Qt::CaseInsensitive) == 0)
                found = f;
        if (found < 0)
            throw ExportError(QStringLiteral("表格中没有字段：%1").arg(field));
        at.push_back(found);
    }
    sink.BeginBlock(QString());
    // Pages of 1024 rows carry only the positions in at, in column-set order, so a page's field k
    // is the file's column k.
    reader.forEachTextPage(1024, QVector<int>(at.begin(), at.end()), [&](const store::TTextPage &page) {
        for (int row = 0; row < page.rowCount(); ++row)
            sink.Record(page, row);
        return true;
    });
}

// Runs one export; any failure becomes "保存文件失败！>>" + its reason.
template <typename Body>
bool RunExport(db::Query &UniQuery1, QString *error, Body body)
{
    QString reason;
    try {
        body();
        return true;
    } catch (const ExportError &e) {
        reason = e.Reason;
    } catch (const db::DbError &e) {
        reason = e.message();
    }
    // The body may have thrown with a statement still open on this query.
    UniQuery1.close();
    // error may be null; the return value still tells the outcome.
    if (error)
        *error = kSaveFailed + QStringLiteral(">>") + reason;
    return false;
}

}  // namespace

bool TDataExport::ExportToFile(db::Query &UniQuery1, int UserId, const QVector<TCustomerTypeNode> &tree,
                               const TCustomerTypeNode *selnode, const TExportGrid &DBGridEh1, const QString &filename,
                               bool stdfile, bool btext, QString *error, const TExportProgress &progress)
{
    return RunExport(UniQuery1, error, [&]() {
        // Columns are built and checked before any file is opened, so a bad field name fails with
        // nothing written.
        const ColumnSet columns = stdfile ? StandardColumns(UniQuery1, UserId, btext) : GridColumns(DBGridEh1);
        if (progress.Total)
            progress.Total(CountCustomers(UniQuery1, UserId, tree, selnode));
        // Named sheets: each type's worksheet takes that type's title.
        const auto sink = CreateSink(filename, columns, btext, true, progress);
        if (selnode) {
            ExportTypeNode(UniQuery1, UserId, *selnode, columns, *sink);
        } else {
            for (const TCustomerTypeNode &node : tree)
                ExportTypeTree(UniQuery1, UserId, node, columns, *sink);
        }
        sink->Finish();
    });
}

bool TDataExport::ExportGridToFile(db::Query &UniQuery1, int UserId, const TExportGrid &DBGridEh1,
                                   const QString &filename, bool stdfile, bool btext, QString *error,
                                   const TExportProgress &progress)
{
    return RunExport(UniQuery1, error, [&]() {
        if (!DBGridEh1.Reader)
            throw ExportError(QStringLiteral("没有数据表格"));
        const ColumnSet columns = stdfile ? StandardColumns(UniQuery1, UserId, btext) : GridColumns(DBGridEh1);
        if (progress.Total)
            progress.Total(DBGridEh1.Reader->count());
        // The grid is a single block in an unnamed worksheet.
        const auto sink = CreateSink(filename, columns, btext, false, progress);
        ExportGridRows(DBGridEh1, columns, *sink);
        sink->Finish();
    });
}

void TDataExport::PrepareConnection(db::Connection &connection)
{
    // Held in memory, the sort of a million customers by name took 175 MB; through temporary
    // files it runs in pieces of about the page cache (the connection's own, as every connection's).
    connection.execSql(QStringLiteral("PRAGMA temp_store = FILE"));
}
