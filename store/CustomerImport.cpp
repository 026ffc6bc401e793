/*
 * Imports customer rows from a worksheet or a tab-separated text file into one type. An Importer
 * opens a transaction and prepares one insert when it is built. Each source row then goes to
 * Importer::row through a lambda that reads field i's cell, and finish() removes repeated mobile
 * numbers, adjusts the counts and commits. The Importer must exist before any row and finish()
 * must come last; if anything throws first, its destructor rolls the transaction back. LoadFields
 * maps the account's field definitions to 0-based source columns for a layout, while SheetDate and
 * TextDate turn date cells into yyyy-MM-dd text and flag cells no date could be read from.
 */
#include "store/CustomerImport.h"

#include "platform/Workbook.h"
#include "platform/uNimoTextReader.h"
#include "store/Common.h"
#include "store/CustomerQueries.h"
#include "store/QueryHelpers.h"
#include "store/uDataModule.h"
#include "store/uNimoStringList.h"

#include <QStringList>

namespace {

// Picks the FieldDefines column that holds each field's letter for the layout; Custom, and any
// value outside the switch, falls through to ExcelColumn.
QString layoutColumn(TImportLayout layout)
{
    switch (layout) {
    case TImportLayout::StdExcel:
        return QStringLiteral("StdExcelColumn");
    case TImportLayout::StdText:
        return QStringLiteral("StdTextColumn");
    case TImportLayout::Custom:
        break;
    }
    return QStringLiteral("ExcelColumn");
}

// One import: the transaction, the prepared insert and the counts.
class Importer {
public:
    // Caches for each field whether it is Sex or MobileNumber, so row() need not compare names per
    // cell; flag i matches fields[i] and the insert's parameter i + 3.
    Importer(db::Connection &connection, int userId, int typeId, const QVector<TImportField> &fields)
        : m_conn(connection), m_insert(&connection), m_userId(userId), m_typeId(typeId), m_fields(fields)
    {
        QStringList columns;
        for (const TImportField &f : fields) {
            columns << f.FieldName;
            m_isSex << (f.FieldName == QLatin1String("Sex"));
            m_isMobile << (f.FieldName == QLatin1String("MobileNumber"));
        }
        m_conn.startTransaction();
        // The prepare runs inside the transaction, and a constructor that throws never runs the
        // destructor, so the rollback is done here before rethrowing.
        try {
            m_insert.prepare(TCustomerQueries::InsertSql(columns));
        } catch (...) {
            m_conn.rollback();
            throw;
        }
    }

    // Rolls back whenever finish() was not reached, for example after an exception from row() or
    // from the duplicate pass, so rows inserted before the failure are undone.
    ~Importer()
    {
        m_insert.close();
        if (!m_done && m_conn.inTransaction())
            m_conn.rollback();
    }

    // value(i, unreadable) gives field i's cell, unreadable set for a date that could not be read.
    template <class Value>
    void row(const Value &value)
    {
        // Every row counts in total, including rows later rejected; parameters 1 and 2 are the
        // account and the type, and the fields follow from 3.
        ++m_counts.total;
        m_insert.bindInt(1, m_userId);
        m_insert.bindInt(2, m_typeId);
        int unreadable = 0;
        for (int i = 0; i < m_fields.size(); ++i) {
            // bad is fresh for each field, so unreadable counts this row's date cells that held
            // unreadable text; two bad date columns give 2.
            bool bad = false;
            QString v = value(i, bad);
            unreadable += bad ? 1 : 0;
            // The two sex words become the stored codes "1" or "2"; any other text, blank
            // included, is stored empty instead of rejecting the row.
            if (m_isSex[i])
                v = v == QStringLiteral("男")   ? QStringLiteral("1")
                    : v == QStringLiteral("女") ? QStringLiteral("2")
                                                : QString();
            else if (m_isMobile[i] && !TDataModule1::IsMobileNo(v)) {
                // A mobile value that IsMobileNo rejects drops the whole row: it counts as
                // invalid, exec is skipped, and its unreadable dates are not recorded.
                ++m_counts.invalid;
                return;
            }
            m_insert.bindText(i + 3, v);
        }
        // A layout without the mobile column cannot name a customer.
        if (m_mobileMissing) {
            ++m_counts.invalid;
            return;
        }
        m_insert.exec();
        ++m_counts.imported;
        // The row id is taken right after exec, so it names this insert, and only rows with at
        // least one unreadable date are kept for finish().
        if (unreadable > 0)
            m_unreadable.append({m_conn.lastInsertRowId(), unreadable});
    }

    // Duplicates are removed only when something was imported, and the removed count comes off
    // imported: 100 inserted with 7 repeats gives imported 93 and duplicates 7.
    TImportCounts finish()
    {
        m_insert.close();
        if (m_counts.imported > 0) {
            db::Query q(&m_conn);
            m_counts.duplicates = TCustomerQueries::RemoveDuplicates(q, m_userId, m_typeId);
            m_counts.imported -= m_counts.duplicates;
            // Only the customers that stayed count: a repeat that went took its dates with it.
            for (const auto &[id, n] : std::as_const(m_unreadable))
                if (m_counts.duplicates == 0 || TCustomerQueries::Exists(q, id))
                    m_counts.unreadableDates += n;
        }
        // The commit comes last, so a failure in the duplicate pass still ends in the destructor's
        // rollback; m_done then keeps the destructor from rolling back a committed import.
        m_conn.commit();
        m_done = true;
        return m_counts;
    }

    void setMobileMissing(bool missing) { m_mobileMissing = missing; }

private:
    db::Connection &m_conn;
    db::Query m_insert;
    int m_userId;
    int m_typeId;
    // Held by reference, so the caller's field list must outlive the Importer.
    const QVector<TImportField> &m_fields;
    QVector<bool> m_isSex;
    QVector<bool> m_isMobile;
    TImportCounts m_counts;
    bool m_done = false;
    bool m_mobileMissing = false;
    QVector<QPair<qint64, int>> m_unreadable;  // the rows inserted with unreadable dates, and how many
};

}  // namespace

// Reads the name, the layout's letter and the date flag of each definition whose letter is set;
// names that KnownColumn rejects and empty letters are dropped.
QVector<TImportField> TCustomerImport::LoadFields(db::Query &query, int userId, TImportLayout layout)
{
    const QString column = layoutColumn(layout);
    QVector<TImportField> fields;
    try {
        store::OpenBound(query,
                         QStringLiteral("select FieldName,%1,IsDate from FieldDefines where %1<>'' and "
                                        "TableName='CustomerInfo' and UserId=? order by ID")
                             .arg(column),
                         {userId});
        for (; !query.eof(); query.next()) {
            const QString name = TCustomerQueries::KnownColumn(query.asString(0));
            const QString letter = query.asString(1);
            if (name.isEmpty() || letter.isEmpty())
                continue;
            // The column is the first letter's code minus 65, so "A" gives 0 and "C" gives 2;
            // IsDate holds only for a trimmed value of 1.
            fields.append({name, int(letter.at(0).unicode()) - 65, query.asString(2).trimmed().toInt() == 1});
        }
    } catch (...) {
        // The query is closed on both paths, so the caller can reuse it after an error.
        query.close();
        throw;
    }
    query.close();
    return fields;
}

bool TCustomerImport::HasMobileNumber(const QVector<TImportField> &fields)
{
    for (const TImportField &f : fields)
        if (f.FieldName == QLatin1String("MobileNumber"))
            return true;
    return false;
}

// On failure unreadable is set false for text that is blank after TrimText and true otherwise; on
// success it keeps whatever the caller had.
QString TCustomerImport::TextDate(const QString &text, bool *unreadable)
{
    QDate date;
    QTime time;
    if (!StringToDateAndTime(text, date, time) || !date.isValid()) {
        if (unreadable)
            *unreadable = !TrimText(text).isEmpty();
        return QString();
    }
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// An empty cell returns empty without touching unreadable; numeric and date cells are read as
// serial day numbers, and any other kind goes through TextDate.
QString TCustomerImport::SheetDate(const wb::Worksheet &sheet, int col, int row, bool *unreadable)
{
    const QString text = sheet.cellText(col, row).trimmed();
    if (text.isEmpty())
        return QString();
    if (sheet.cellKind(col, row) == wb::CellKind::Number || sheet.cellKind(col, row) == wb::CellKind::Date) {
        const std::optional<double> serial = sheet.cellNumber(col, row);
        // Day 0 is the stand-in of "no date" and never a birthday.
        if (serial && *serial >= 1)
            return wb::serialToDateTime(*serial).date().toString(QStringLiteral("yyyy-MM-dd"));
        // Serial 0 is no date and not unreadable; a missing number, or one below 1 other than 0
        // such as 0.5 or -3, marks the cell unreadable.
        if (unreadable)
            *unreadable = !serial || *serial != 0;
        return QString();
    }
    return TextDate(text, unreadable);
}

TImportCounts TCustomerImport::ImportSheet(db::Connection &connection, int userId, int typeId,
                                           const QVector<TImportField> &fields, const wb::Worksheet &sheet,
                                           int startRow, const Progress &progress)
{
    // Built before the loop so that one transaction and one insert cover every row; a layout
    // without a mobile column still walks every row, each counted invalid.
    Importer importer(connection, userId, typeId, fields);
    importer.setMobileMissing(!HasMobileNumber(fields));
    // The number of rows to import, never negative: lastRow 10 and startRow 2 give 9, and a
    // startRow past lastRow gives 0.
    const qint64 total = qMax<qint64>(0, qint64(sheet.lastRow()) - startRow + 1);
    for (int r = startRow; r <= sheet.lastRow(); ++r) {
        // The lambda reads r by reference and is called only inside row(), while r still names the
        // current row.
        importer.row([&](int i, bool &unreadable) {
            const TImportField &f = fields.at(i);
            return f.IsDate ? SheetDate(sheet, f.Column, r, &unreadable) : TrimText(sheet.cellText(f.Column, r));
        });
        // Progress is reported at the first row and every 1024th after it (rows 2, 1026, 2050 for
        // startRow 2), then once at total when done.
        if (progress && ((r - startRow) & 1023) == 0)
            progress(r - startRow, total);
    }
    TImportCounts counts = importer.finish();
    if (progress)
        progress(total, total);
    return counts;
}

TImportCounts TCustomerImport::ImportText(db::Connection &connection, int userId, int typeId,
                                          const QVector<TImportField> &fields, const QString &fileName, int startRow,
                                          const Progress &progress)
{
    TNimoTextReader reader(fileName);
    // The file is opened before the Importer exists, so a file that cannot be opened starts no
    // transaction.
    if (!reader.Open())
        throw db::DbError(QStringLiteral("打开文件失败！"));
    Importer importer(connection, userId, typeId, fields);
    importer.setMobileMissing(!HasMobileNumber(fields));
    bool isend = false;
    // Skips the first startRow lines and stops early if the file ends.
    for (int skipped = 0; skipped < startRow && !isend; ++skipped)
        reader.ReadLine(isend);
    TNimoStringList parts;
    parts.setDelimiter(QLatin1Char('\t'));
    qint64 lines = 0;
    while (!isend) {
        const QString line = TrimText(reader.ReadLine(isend));
        // Blank lines never reach row(), so they are not in total.
        if (line.isEmpty())
            continue;
        parts.SetDelimitedText(line);
        importer.row([&](int i, bool &unreadable) {
            const TImportField &f = fields.at(i);
            // A field mapped past the end of a short line, or below column 0, is stored empty.
            if (f.Column < 0 || f.Column >= parts.size())
                return QString();
            return f.IsDate ? TextDate(parts.at(f.Column), &unreadable) : TrimText(parts.at(f.Column));
        });
        // The total is given as 0 because the line count is unknown in advance; the report fires
        // every 1024 non-blank lines.
        if (progress && (++lines & 1023) == 0)
            progress(lines, 0);
    }
    TImportCounts counts = importer.finish();
    counts.linesCut = reader.LinesCut();
    return counts;
}
