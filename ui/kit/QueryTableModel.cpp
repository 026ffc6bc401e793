/*
 * Presents a paged query as a read-only table. open builds a TPagedQuery reader and reads its
 * first page, install swaps both in within one model reset, and rowAt reads later pages on demand
 * into a small most-recently-used cache. Column definitions in m_columns map to result fields by
 * name, ignoring case, through m_fieldOfDef; only visible ones appear, through m_shown. Sorting is
 * handed to the reader, which reads again from the first page. bindGrid connects a QTableView to
 * the model, keeps the user's column widths and order across resets, and shows read failures as a
 * queued message.
 */
#include "ui/kit/QueryTableModel.h"

#include "platform/Database.h"
#include "store/Common.h"
#include "ui/kit/UiServices.h"

#include <QHeaderView>
#include <QTableView>

#include <climits>
#include <memory>

TQueryTableModel::TQueryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

TQueryTableModel::~TQueryTableModel() = default;

void TQueryTableModel::setPageSize(int rows)
{
    // A page size of at least one keeps the row / m_pageSize division in rowAt defined.
    m_pageSize = qMax(1, rows);
}

void TQueryTableModel::setColumns(const QVector<TGridColumn> &columns)
{
    beginResetModel();
    // The generation tells bindGrid that the columns are new, so it drops the widths and order it
    // saved.
    ++m_columnsGeneration;
    // An empty list means one column per result field, rebuilt by mapColumns on every read.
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
    // A hidden column has no header section to update; the new title shows once it is made
    // visible.
    const int shown = m_shown.indexOf(c);
    if (shown >= 0)
        emit headerDataChanged(Qt::Horizontal, shown, shown);
}

void TQueryTableModel::setDisplayText(const QString &field, std::function<QString(const QVariant &)> text)
{
    // Keys are lowercased so that the lookup in displayText ignores the field name's case.
    m_textOfField.insert(field.toLower(), std::move(text));
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

QString TQueryTableModel::columnField(int column) const
{
    // column is a position among the visible columns; a position out of range gives an empty
    // field.
    return column >= 0 && column < m_shown.size() ? m_columns[m_shown[column]].field : QString();
}

int TQueryTableModel::columnOf(const QString &field) const
{
    const int c = findColumn(field);
    // Gives -1 both for an unknown field and for a hidden one.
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
    // Automatic columns are rebuilt from the current field names, each 100 wide with no title, so
    // they follow whatever the last read returned.
    if (m_autoColumns) {
        m_columns.clear();
        for (const QString &name : std::as_const(m_fieldNames))
            m_columns.append(TGridColumn{name, QString(), 100, true});
    }
    m_shown.clear();
    m_fieldOfDef.clear();
    for (int i = 0; i < m_columns.size(); ++i) {
        // -1 marks a column whose field the result lacks; data() then shows that column empty.
        m_fieldOfDef.append(fieldIndex(m_columns[i].field));
        if (m_columns[i].visible)
            m_shown.append(i);
    }
}

void TQueryTableModel::open(db::Connection &connection, const store::TPagedSpec &spec)
{
    // Read before the views hear of it, so they reset once; a spec that fails leaves no rows of the last one.
    std::unique_ptr<store::TPagedQuery> reader;
    TFirstRead first;
    try {
        reader = std::make_unique<store::TPagedQuery>(connection, spec);
        first = readFirst(*reader, m_pageSize);
    } catch (...) {
        close();
        throw;
    }
    install(std::move(first), std::move(reader));
}

// Takes a first page read elsewhere with the static readFirst, so only the reader is built here;
// later pages come from this reader, so the rows must come from the same spec.
void TQueryTableModel::open(db::Connection &connection, const store::TPagedSpec &spec, TFirstRead first)
{
    std::unique_ptr<store::TPagedQuery> reader;
    try {
        reader = std::make_unique<store::TPagedQuery>(connection, spec);
    } catch (...) {
        close();
        throw;
    }
    install(std::move(first), std::move(reader));
}

TQueryTableModel::TFirstRead TQueryTableModel::readFirst(store::TPagedQuery &reader, int pageSize)
{
    TFirstRead first;
    // readFirstPage also fills the total count, the key of the page's last row and the groups
    // through the pointers.
    first.rows = reader.readFirstPage(pageSize, &first.count, &first.lastKey, &first.groups);
    first.fieldNames = reader.fieldNames();
    return first;
}

TQueryTableModel::TFirstRead TQueryTableModel::readFirst(db::Connection &connection, const store::TPagedSpec &spec,
                                                         int pageSize)
{
    store::TPagedQuery reader(connection, spec);
    return readFirst(reader, pageSize);
}

void TQueryTableModel::install(TFirstRead first, std::unique_ptr<store::TPagedQuery> reader)
{
    beginResetModel();
    // Called without a reader, as reload does, the current reader stays.
    if (reader)
        m_reader = std::move(reader);
    m_count = first.count;
    m_groups = std::move(first.groups);
    m_fieldNames = std::move(first.fieldNames);
    m_pages.clear();
    // The cache restarts with page 0 alone; its last key can let page 1 be read after it.
    m_pages.push_front(Page{0, std::move(first.rows), std::move(first.lastKey)});
    mapColumns();
    endResetModel();
}

void TQueryTableModel::reload()
{
    // Dereferences m_reader; both callers, refresh and sortByField, check that a reader is open
    // first.
    install(readFirst(*m_reader, m_pageSize));
}

void TQueryTableModel::refresh()
{
    if (!m_reader)
        return;
    try {
        // A failed refresh closes the model, whereas a failed sort keeps the old rows.
        reload();
    } catch (...) {
        close();
        throw;
    }
}

void TQueryTableModel::close()
{
    if (!m_reader && m_count == 0 && m_pages.empty() && m_fieldNames.isEmpty())
        return;  // nothing to empty: the views need not reset
    beginResetModel();
    m_reader.reset();
    m_count = 0;
    m_groups.clear();
    m_pages.clear();
    m_fieldNames.clear();
    mapColumns();
    endResetModel();
}

TExportGrid TQueryTableModel::exportGrid() const
{
    TExportGrid grid;
    // The grid borrows the reader, which stays owned by the model and is destroyed by close or by
    // the next open.
    grid.Reader = m_reader.get();
    // Only visible columns are exported, in model order rather than the order the user dragged
    // them to.
    for (int c = 0; c < columnCount(); ++c) {
        grid.Fields << columnField(c);
        grid.Titles << headerData(c, Qt::Horizontal).toString();
    }
    return grid;
}

bool TQueryTableModel::sortByField(const QString &field, Qt::SortOrder order)
{
    if (!m_reader || !m_reader->canSortBy(field))
        return false;
    const QString oldField = m_reader->sortField();
    const bool oldDesc = m_reader->sortDescending();
    // The new order is set before reading, because reload reads with the reader's current sort.
    m_reader->setSort(field, order == Qt::DescendingOrder);
    try {
        reload();
    } catch (const db::DbError &e) {
        // The old order still reads; the failure is shown like a failed page.
        m_reader->setSort(oldField, oldDesc);
        emit fetchFailed(DbErrorText(e));
        return false;
    }
    return true;
}

void TQueryTableModel::sort(int column, Qt::SortOrder order)
{
    sortByField(columnField(column), order);
}

bool TQueryTableModel::sortable() const
{
    return m_reader && m_reader->sortable();
}

int TQueryTableModel::sortColumn() const
{
    // Gives -1 when the sort field is not a visible column, which leaves the header with no
    // indicator.
    return m_reader && !m_reader->sortField().isEmpty() ? columnOf(m_reader->sortField()) : -1;
}

Qt::SortOrder TQueryTableModel::sortOrder() const
{
    return m_reader && m_reader->sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder;
}

TQueryTableModel::Page TQueryTableModel::readPage(qint64 number) const
{
    Page page{number, {}, {}};
    // The page before, still cached, tells where this one starts: no rows skipped.
    QVariant after;
    // Key-based reading is used only when page number-1 is cached and full. With 100-row pages,
    // page 3 follows page 2's last key if page 2 is cached with 100 rows; otherwise it is read
    // from offset 300.
    if (number > 0 && m_reader->canReadAfterKey())
        for (const Page &p : m_pages)
            if (p.number == number - 1 && p.rows.size() == m_pageSize)
                after = p.lastKey;
    try {
        page.rows = after.isValid() ? m_reader->readPageAfter(after, m_pageSize, &page.lastKey)
                                    : m_reader->readPage(number * m_pageSize, m_pageSize, m_count, &page.lastKey);
    } catch (const db::DbError &e) {
        // A failed read still returns an empty page, which rowAt caches, so those rows show empty
        // until the page leaves the cache or the model resets.
        emit const_cast<TQueryTableModel *>(this)->fetchFailed(DbErrorText(e));
    }
    return page;
}

const TQueryTableModel::Row *TQueryTableModel::rowAt(int row) const
{
    if (!m_reader || row < 0 || row >= m_count)
        return nullptr;
    // With 50-row pages, row 120 lies on page 2, at position 20 within it.
    const qint64 number = row / m_pageSize;
    auto it = m_pages.begin();
    while (it != m_pages.end() && it->number != number)
        ++it;
    if (it != m_pages.end()) {
        // A cached page moves to the front, so the list runs from most to least recently used, and
        // pop_back drops the oldest page.
        m_pages.splice(m_pages.begin(), m_pages, it);
    } else {
        m_pages.push_front(readPage(number));
        if (m_pages.size() > size_t(kCachedPages))
            m_pages.pop_back();
    }
    const QVector<Row> &rows = m_pages.front().rows;
    const qint64 at = row - number * m_pageSize;
    // A page shorter than expected, at the end of the data or after a failed read, gives null for
    // the missing rows.
    return at < rows.size() ? &rows[at] : nullptr;
}

QVariant TQueryTableModel::value(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    const Row *r = f < 0 ? nullptr : rowAt(row);
    return r && f < r->size() ? r->at(f) : QVariant();
}

QString TQueryTableModel::displayText(const QString &field, const QVariant &v) const
{
    // A formatter set through setDisplayText wins, also for invalid values.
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

int TQueryTableModel::rowCount(const QModelIndex &parent) const
{
    // Views take int counts, so a count above INT_MAX is capped.
    return parent.isValid() ? 0 : int(qMin<qint64>(m_count, INT_MAX));
}

int TQueryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant TQueryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_shown.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int c = m_shown[index.column()];
    const int f = m_fieldOfDef[c];
    // A column whose field is not in the result shows empty without reading a page.
    const Row *r = f >= 0 ? rowAt(index.row()) : nullptr;
    return displayText(m_columns[c].field, r && f < r->size() ? r->at(f) : QVariant());
}

QVariant TQueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section < 0 || section >= m_shown.size())
            return {};
        const TGridColumn &c = m_columns[m_shown[section]];
        return c.title.isEmpty() ? c.field : c.title;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TQueryTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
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
    // The widths and the order of the columns as the user left them, by field, for the columns
    // of one setColumns: a refresh keeps them, new columns start from their own widths.
    struct Layout {
        int generation = -1;
        QHash<QString, int> widths;
        QStringList order;
    };
    // The layout is shared by the lambdas and lives as long as the connections that hold them.
    auto layout = std::make_shared<Layout>();
    auto keepLayout = [view, model, layout] {
        QHeaderView *header = view->horizontalHeader();
        // A save is skipped while the header and the model disagree on the number of columns.
        if (header->count() != model->columnCount())
            return;
        layout->generation = model->columnsGeneration();
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c))
                layout->widths.insert(model->columnField(c).toLower(), header->sectionSize(c));
        layout->order.clear();
        for (int v = 0; v < header->count(); ++v)
            layout->order << model->columnField(header->logicalIndex(v)).toLower();
    };
    auto applyWidths = [view, model, layout] {
        QHeaderView *header = view->horizontalHeader();
        // The same generation means the same setColumns, so the saved widths and order apply;
        // otherwise they are discarded.
        const bool same = layout->generation == model->columnsGeneration();
        if (!same) {
            // New columns stand in their own order.
            layout->widths.clear();
            layout->order.clear();
            for (int c = 0; c < header->count(); ++c)
                header->moveSection(header->visualIndex(c), c);
        }
        for (int c = 0; c < model->columnCount(); ++c)
            view->setColumnWidth(c, layout->widths.value(model->columnField(c).toLower(), model->columnAt(c).width));
        int place = 0;
        for (const QString &field : std::as_const(layout->order)) {
            const int c = model->columnOf(field);
            if (c < 0 || c >= header->count())
                continue;
            // Saved fields are placed left to right in saved order; fields no longer shown are
            // skipped, and new ones end up after them.
            header->moveSection(header->visualIndex(c), place++);
        }
    };
    applyWidths();
    // Not the view's own sorting: enabling it would sort at once by the first column. A grid its
    // user may not sort shows no indicator and headers that do not look clickable.
    QHeaderView *header = view->horizontalHeader();
    auto showOrder = [header, model] {
        // Blocking the header keeps setSortIndicator from raising sortIndicatorChanged, which
        // would call sort again.
        const QSignalBlocker block(header);
        header->setSectionsClickable(model->sortable());
        header->setSortIndicatorShown(model->sortable());
        header->setSortIndicator(model->sortColumn(), model->sortOrder());
    };
    showOrder();
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, model,
                     [model, showOrder](int column, Qt::SortOrder order) {
                         model->sort(column, order);
                         showOrder();  // a refused field keeps the old indicator
                     });
    // After every reset, including a sort's own reload, clickability and the indicator follow the
    // reader again.
    QObject::connect(model, &QAbstractItemModel::modelReset, header, showOrder);
    // The layout is captured while the header still has the old columns, then restored once the
    // new ones exist.
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, view, keepLayout);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, applyWidths);
    // Queued, so the message box opens once control is back in the event loop, not in the middle
    // of the data() call or sort that failed.
    QObject::connect(
        model, &TQueryTableModel::fetchFailed, view, [](const QString &message) { MsgErr(message); },
        Qt::QueuedConnection);
}
