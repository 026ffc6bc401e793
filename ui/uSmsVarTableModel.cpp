/*
 * Shows the rows of one database table in a grid without loading them all. open counts the rows
 * and columns, and cells are then read on demand, 256 rows at a time. fieldValue maps a cell to
 * its page and row within it, and page runs a limit/offset query and keeps the rows in a hash.
 * open and close empty that hash inside a model reset.
 */
#include "uSmsVarTableModel.h"

#include "uDataModule.h"

TSmsVarTableModel::TSmsVarTableModel(QObject *parent) : QAbstractTableModel(parent) {}

int TSmsVarTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : recordCount();
}

int TSmsVarTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant TSmsVarTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // The tooltip shows the same text as the cell.
    return fieldValue(index.row(), index.column());
}

QVariant TSmsVarTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_titles.size() ? QVariant(m_titles.at(section)) : QVariant();
    // Row headers are numbered from 1.
    return section + 1;
}

void TSmsVarTableModel::setTitles(const QStringList &titles)
{
    beginResetModel();
    m_titles = titles;
    endResetModel();
}

void TSmsVarTableModel::open(const QString &table)
{
    beginResetModel();
    m_pages.clear();
    m_active = false;
    m_table = table;
    m_count = 0;
    m_columns = 0;
    try {
        db::Query q(&DataModule1->UniConnection1);
        q.setSql(QStringLiteral("select count(*) from ") + table);
        q.open();
        m_count = int(q.asInteger(0));
        q.close();
        // With limit 0 the query returns no rows and is used only to learn the column count.
        q.setSql(QStringLiteral("select * from ") + table + QStringLiteral(" limit 0"));
        q.open();
        m_columns = q.fieldCount();
        m_active = true;
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
    emit opened();
}

void TSmsVarTableModel::close()
{
    beginResetModel();
    m_pages.clear();
    m_active = false;
    m_count = 0;
    endResetModel();
}

const QVector<QStringList> &TSmsVarTableModel::page(int pageIndex) const
{
    auto it = m_pages.find(pageIndex);
    if (it != m_pages.end())
        return *it;
    // Caps the cache: once it holds more than 64 pages it is emptied, so at most 65 pages of 256
    // rows are kept. The returned reference is valid only until the next call.
    if (m_pages.size() > 64)
        m_pages.clear();
    QVector<QStringList> rows;
    try {
        db::Query q(&DataModule1->UniConnection1);
        q.setSql(QStringLiteral("select * from %1 limit %2 offset %3")
                     .arg(m_table)
                     .arg(kPageRows)
                     .arg(qint64(pageIndex) * kPageRows));
        for (q.open(); !q.eof(); q.next()) {
            QStringList row;
            for (int c = 0; c < q.fieldCount(); ++c)
                row.append(q.asString(c));
            rows.append(row);
        }
    } catch (const db::DbError &) {
        // A table emptied under the grid shows empty cells until it is opened again.
    }
    // Rows read before an error are cached as well, so a failed page is not queried again until
    // open or close empties the cache.
    return *m_pages.insert(pageIndex, rows);
}

QString TSmsVarTableModel::fieldValue(int row, int column) const
{
    if (!m_active || row < 0 || row >= m_count || column < 0 || column >= m_columns)
        return {};
    const QVector<QStringList> &rows = page(row / kPageRows);
    // Row 600 lies on page 2, at position 88 within it.
    const int r = row % kPageRows;
    return r < rows.size() && column < rows.at(r).size() ? rows.at(r).at(column) : QString();
}
