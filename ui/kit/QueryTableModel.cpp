#include "ui/kit/QueryTableModel.h"

#include "platform/Database.h"
#include "store/QueryHelpers.h"
#include "store/uDataExport.h"
#include "ui/kit/UiServices.h"

#include <QHeaderView>
#include <QTableView>

TQueryTableModel::TQueryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

TQueryTableModel::~TQueryTableModel() = default;

void TQueryTableModel::setPageSize(int rows)
{
    m_pageSize = qMax(1, rows);
}

void TQueryTableModel::setColumns(const QVector<TGridColumn> &columns)
{
    beginResetModel();
    m_autoColumns = columns.isEmpty();
    m_columns = columns;
    mapColumns();
    endResetModel();
}

void TQueryTableModel::setColumnVisible(const QString &field, bool visible)
{
    const int c = findColumn(field);
    if (c < 0 || m_columns[c].visible == visible)
        return;
    beginResetModel();
    m_columns[c].visible = visible;
    mapColumns();
    endResetModel();
}

void TQueryTableModel::setColumnTitle(const QString &field, const QString &title)
{
    const int c = findColumn(field);
    if (c < 0)
        return;
    m_columns[c].title = title;
    const int shown = m_shown.indexOf(c);
    if (shown >= 0)
        emit headerDataChanged(Qt::Horizontal, shown, shown);
}

void TQueryTableModel::setDisplayText(const QString &field, std::function<QString(const QVariant &)> text)
{
    m_textOfField.insert(field.toLower(), std::move(text));
    if (!m_rows.isEmpty() && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

QString TQueryTableModel::columnField(int column) const
{
    return column >= 0 && column < m_shown.size() ? m_columns[m_shown[column]].field : QString();
}

int TQueryTableModel::columnOf(const QString &field) const
{
    const int c = findColumn(field);
    return c < 0 ? -1 : int(m_shown.indexOf(c));
}

const TGridColumn &TQueryTableModel::columnAt(int column) const
{
    return m_columns[m_shown.at(column)];
}

int TQueryTableModel::fieldIndex(const QString &field) const
{
    for (int i = 0; i < m_fieldNames.size(); ++i)
        if (m_fieldNames[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TQueryTableModel::findColumn(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TQueryTableModel::mapColumns()
{
    if (m_autoColumns) {
        m_columns.clear();
        for (const QString &name : std::as_const(m_fieldNames))
            m_columns.append(TGridColumn{name, QString(), 100, true});
    }
    m_shown.clear();
    m_fieldOfDef.clear();
    for (int i = 0; i < m_columns.size(); ++i) {
        m_fieldOfDef.append(fieldIndex(m_columns[i].field));
        if (m_columns[i].visible)
            m_shown.append(i);
    }
}

void TQueryTableModel::readPage(QVector<Row> &into)
{
    const int fields = m_fieldNames.size();
    for (int n = 0; n < m_pageSize && !m_query->eof(); ++n) {
        Row row(fields);
        for (int f = 0; f < fields; ++f)
            row[f] = m_query->value(f);
        into.append(std::move(row));
        m_query->next();
    }
}

void TQueryTableModel::open(db::Connection &connection, const QString &sql, const QVariantList &values)
{
    auto query = std::make_unique<db::Query>(&connection);
    QVector<Row> rows;
    QStringList names;
    try {
        store::OpenBound(*query, sql, values);
        names = query->fieldNames();
        std::swap(m_query, query);
        m_fieldNames = names;
        readPage(rows);
    } catch (...) {
        close();
        throw;
    }
    beginResetModel();
    m_connection = &connection;
    m_sql = sql;
    m_values = values;
    m_rows = std::move(rows);
    m_lastError.clear();
    mapColumns();
    // A finished statement is released at once: an open one would keep tables locked.
    if (m_query->eof())
        m_query.reset();
    endResetModel();
}

void TQueryTableModel::refresh()
{
    if (m_connection)
        open(*m_connection, m_sql, m_values);
}

void TQueryTableModel::close()
{
    beginResetModel();
    m_query.reset();
    m_connection = nullptr;
    m_sql.clear();
    m_rows.clear();
    m_fieldNames.clear();
    mapColumns();
    endResetModel();
}

QVariant TQueryTableModel::value(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    if (row < 0 || row >= m_rows.size() || f < 0)
        return {};
    return m_rows[row][f];
}

QString TQueryTableModel::displayText(const QString &field, const QVariant &v) const
{
    const auto fn = m_textOfField.constFind(field.toLower());
    if (fn != m_textOfField.constEnd())
        return (*fn)(v);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QString TQueryTableModel::text(int row, const QString &field) const
{
    return displayText(field, value(row, field));
}

void TQueryTableModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

int TQueryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TQueryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant TQueryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_shown.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int c = m_shown[index.column()];
    const int f = m_fieldOfDef[c];
    const QVariant stored = f >= 0 ? m_rows[index.row()][f] : QVariant();
    // The edit role is the stored value: exports write "1", not "男".
    if (role == Qt::EditRole)
        return stored.isNull() ? QVariant(QString()) : stored;
    return displayText(m_columns[c].field, stored);
}

QVariant TQueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section < 0 || section >= m_shown.size())
            return {};
        const TGridColumn &c = m_columns[m_shown[section]];
        return c.title.isEmpty() ? c.field : c.title;
    }
    if (orientation == Qt::Horizontal && role == TDataExport::kFieldNameRole)
        return columnField(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TQueryTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

bool TQueryTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_query != nullptr;
}

void TQueryTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QVector<Row> page;
    QString error;
    try {
        readPage(page);
    } catch (const db::DbError &e) {
        error = e.message();
    }
    if (!error.isEmpty() || m_query->eof())
        m_query.reset();
    if (!page.isEmpty()) {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
        m_rows.append(std::move(page));
        endInsertRows();
    }
    if (!error.isEmpty()) {
        m_lastError = error;
        emit fetchFailed(error);
    }
}

void bindGrid(QTableView *view, TQueryTableModel *model)
{
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setWordWrap(false);
    view->verticalHeader()->setMinimumSectionSize(12);
    view->verticalHeader()->setDefaultSectionSize(18);
    auto applyWidths = [view, model] {
        for (int c = 0; c < model->columnCount(); ++c)
            view->setColumnWidth(c, model->columnAt(c).width);
    };
    applyWidths();
    QObject::connect(model, &QAbstractItemModel::modelReset, view, applyWidths);
    QObject::connect(model, &TQueryTableModel::fetchFailed, view, [](const QString &message) { MsgErr(message); },
                     Qt::QueuedConnection);
}
