/*
 * Inserts group title rows between a grid's rows, fits row heights to wrapped text, and maps rows
 * through a view's chain of proxies. TGroupedRowsModel reads the group runs from the
 * TQueryTableModel after each source reset and lays them out as view rows (placeGroups). It then
 * translates indexes both ways by binary search over that layout, while groupRowsInView keeps the
 * view's spans and click-to-fold in step with it. RowFitter waits for a zero-length timer after
 * any change, then sizes only the rows in the viewport. gridSourceRow and gridViewIndex walk the
 * proxies from the view's model inward, unfolding a group when one of its rows must be shown.
 */
#include "ui/kit/GridView.h"

#include "ui/kit/QueryTableModel.h"

#include <QBrush>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <algorithm>

TGroupedRowsModel::TGroupedRowsModel(QAbstractItemModel *source, TQueryTableModel *rows, QObject *parent)
    : QAbstractProxyModel(parent), m_rows(rows)
{
    // The default title puts the group's value and then its count into the pattern, e.g. value "A"
    // with count 12.
    groupTitle = [](const QVariant &value, qint64 count) {
        return QStringLiteral("%1（共%2条）").arg(value.toString()).arg(count);
    };
    QAbstractProxyModel::setSourceModel(source);
    // The reset is forwarded in two halves so that the groups are read again from the new rows
    // between them, before the view asks for any row.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        readGroups();
        endResetModel();
    });
    // A change is widened to every view row of the changed columns, so no source row needs
    // mapping, even for rows in folded groups; the guard keeps index() from being asked for row -1
    // on an empty model.
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                if (rowCount() > 0 && columnCount() > 0)
                    emit dataChanged(index(0, from.column()), index(rowCount() - 1, to.column()), roles);
            });
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // Reads the groups for the rows already in the source; after this they are read again only on
    // the source's resets.
    readGroups();
}

void TGroupedRowsModel::readGroups()
{
    m_groups.clear();
    const QVector<store::TGroupRun> &runs = m_rows->groupRuns();
    qint64 rows = 0;
    // Example: runs of 3 and 5 rows must match a source of exactly 8 rows; any other count leaves
    // m_groups empty and the rows shown ungrouped.
    for (const store::TGroupRun &run : runs)
        rows += run.Count;
    // Runs that are not the rows shown (a failed read) are no groups.
    if (!runs.isEmpty() && rows == sourceModel()->rowCount()) {
        // firstSource is the running total of the earlier counts, so runs of 3 and 5 start at
        // source rows 0 and 3; every group starts unfolded, and its viewRow is set by placeGroups.
        int first = 0;
        for (const store::TGroupRun &run : runs) {
            m_groups.append(Group{run.Value, run.Count, first, 0, true});
            first += int(run.Count);
        }
    }
    placeGroups();
}

void TGroupedRowsModel::placeGroups()
{
    // Each group takes its title row, plus its rows when unfolded: counts 2 and 3 with the first
    // folded give viewRows 0 and 1 and 5 rows in all. Without groups the view has the source's
    // rows one to one.
    int row = 0;
    for (Group &g : m_groups) {
        g.viewRow = row;
        row += 1 + (g.expanded ? int(g.count) : 0);
    }
    m_viewRows = m_groups.isEmpty() ? sourceModel()->rowCount() : row;
}

int TGroupedRowsModel::groupOfRow(int row) const
{
    if (m_groups.isEmpty())
        return -1;
    // m_groups is in viewRow order as placeGroups assigns it, so upper_bound finds the first group
    // starting after row, and the one before it holds row: with viewRows 0 and 3, row 2 is in
    // group 0 and row 3 in group 1.
    auto it =
        std::upper_bound(m_groups.cbegin(), m_groups.cend(), row, [](int r, const Group &g) { return r < g.viewRow; });
    return int(it - m_groups.cbegin()) - 1;
}

int TGroupedRowsModel::groupOfSource(int sourceRow) const
{
    // The same search over firstSource; on an empty m_groups it returns -1.
    auto it = std::upper_bound(m_groups.cbegin(), m_groups.cend(), sourceRow,
                               [](int r, const Group &g) { return r < g.firstSource; });
    return int(it - m_groups.cbegin()) - 1;
}

bool TGroupedRowsModel::isGroupRow(int row) const
{
    const int g = groupOfRow(row);
    // A row is a title row exactly when it is the row where its group starts.
    return g >= 0 && m_groups[g].viewRow == row;
}

void TGroupedRowsModel::setExpanded(int group, bool expanded)
{
    Group &g = m_groups[group];
    // There is nothing to insert or remove for an empty group or an unchanged state, so no signal
    // is sent.
    if (g.expanded == expanded || g.count == 0)
        return;
    // The group's rows sit just below its title: viewRow 4 with 3 rows means view rows 5 to 7 come
    // or go.
    const int first = g.viewRow + 1;
    const int last = g.viewRow + int(g.count);
    if (expanded)
        beginInsertRows({}, first, last);
    else
        beginRemoveRows({}, first, last);
    // The layout is placed again between begin and end, so the row count and the later groups'
    // viewRows are already new when the insertion or removal ends.
    g.expanded = expanded;
    placeGroups();
    if (expanded)
        endInsertRows();
    else
        endRemoveRows();
    // The title's arrow shows the state, so its cell is repainted.
    const QModelIndex title = index(g.viewRow, 0);
    emit dataChanged(title, title, {Qt::DisplayRole});
}

void TGroupedRowsModel::revealSourceRow(int sourceRow)
{
    // This only ever unfolds; a source row with no group leaves the model as it is.
    const int g = m_groups.isEmpty() ? -1 : groupOfSource(sourceRow);
    if (g >= 0)
        setExpanded(g, true);
}

QModelIndex TGroupedRowsModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid())
        return {};
    // Without groups the proxy passes rows straight through.
    if (m_groups.isEmpty())
        return sourceModel()->index(proxyIndex.row(), proxyIndex.column());
    const int g = groupOfRow(proxyIndex.row());
    // Title rows have no source row, so they map to an invalid index.
    if (g < 0 || proxyIndex.row() == m_groups[g].viewRow)
        return {};
    // The offset is counted below the title: a group at viewRow 4 with firstSource 10 maps view
    // row 6 to source row 11.
    return sourceModel()->index(m_groups[g].firstSource + proxyIndex.row() - m_groups[g].viewRow - 1,
                                proxyIndex.column());
}

QModelIndex TGroupedRowsModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    if (m_groups.isEmpty())
        return index(sourceIndex.row(), sourceIndex.column());
    const int g = groupOfSource(sourceIndex.row());
    // Rows in a folded group are not in the view, so they map to nothing; gridViewIndex unfolds
    // the group first.
    if (g < 0 || !m_groups[g].expanded)
        return {};
    return index(m_groups[g].viewRow + 1 + sourceIndex.row() - m_groups[g].firstSource, sourceIndex.column());
}

QModelIndex TGroupedRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    // The table is flat: only top-level indexes within the current row and column counts are made.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TGroupedRowsModel::parent(const QModelIndex &) const
{
    return {};
}

int TGroupedRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_viewRows;
}

int TGroupedRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : sourceModel()->columnCount();
}

QVariant TGroupedRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Rows other than titles read from the source through mapToSource; a title row gets its own
    // text, a bold font and the button-coloured background.
    if (!isGroupRow(index.row()))
        return sourceModel()->data(mapToSource(index), role);
    const Group &g = m_groups[groupOfRow(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // Only the first column carries the title, with an arrow for the state; the span set by
        // groupRowsInView lets it run across the row.
        return index.column() == 0
                   ? (g.expanded ? QStringLiteral("▼ ") : QStringLiteral("▶ ")) + groupTitle(g.value, g.count)
                   : QVariant();
    case Qt::FontRole: {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    case Qt::BackgroundRole:
        return QPalette().button();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool TGroupedRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QModelIndex source = mapToSource(index);
    // Edits on title rows fail, since they map to no source index.
    return source.isValid() && sourceModel()->setData(source, value, role);
}

QVariant TGroupedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // With groups, the row header numbers the source rows (source row + 1), so the numbers stay
    // those of the data while groups fold; title rows get no number and other roles get nothing.
    if (orientation == Qt::Vertical && !m_groups.isEmpty()) {
        if (role != Qt::DisplayRole)
            return {};
        const QModelIndex source = mapToSource(index(section, 0));
        return source.isValid() ? QVariant(source.row() + 1) : QVariant();
    }
    return sourceModel()->headerData(section, orientation, role);
}

Qt::ItemFlags TGroupedRowsModel::flags(const QModelIndex &index) const
{
    // Title rows can be clicked but not selected or edited.
    if (index.isValid() && isGroupRow(index.row()))
        return Qt::ItemIsEnabled;
    return sourceModel()->flags(mapToSource(index));
}

void groupRowsInView(QTableView *view, TGroupedRowsModel *grouped)
{
    // Spans are rebuilt from scratch, because every insertion or removal moves the title rows
    // below it.
    auto span = [view, grouped] {
        view->clearSpans();
        const int columns = grouped->columnCount();
        // With a single column there is nothing to span.
        if (columns > 1)
            for (int g = 0; g < grouped->groupCount(); ++g)
                view->setSpan(grouped->groupRow(g), 0, 1, columns);
    };
    QObject::connect(grouped, &QAbstractItemModel::modelReset, view, span);
    QObject::connect(grouped, &QAbstractItemModel::rowsInserted, view, span);
    QObject::connect(grouped, &QAbstractItemModel::rowsRemoved, view, span);
    // A click on any cell of a title row toggles that group.
    QObject::connect(view, &QAbstractItemView::clicked, grouped, [grouped](const QModelIndex &index) {
        if (index.isValid() && grouped->isGroupRow(index.row())) {
            const int g = grouped->groupOfRow(index.row());
            grouped->setExpanded(g, !grouped->isExpanded(g));
        }
    });
    // Sets spans for the groups already present.
    span();
}

namespace {

// Measures the rows on screen after whatever may have changed them, once the events have run.
class RowFitter : public QObject {
public:
    // Parented to the view, so it is deleted with it; m_view is a QPointer because fit runs later
    // from the timer.
    explicit RowFitter(QTableView *view) : QObject(view), m_view(view)
    {
        // A single-shot zero-interval timer collapses any burst of signals into one fit after the
        // pending events have run.
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { fit(); });
        auto later = [this] { m_timer.start(); };
        // What changes the rows' texts or the columns they wrap in measures them anew; a
        // scroll measures only the rows not measured yet.
        auto again = [this] {
            m_fitted.clear();
            m_timer.start();
        };
        QAbstractItemModel *model = view->model();
        connect(model, &QAbstractItemModel::modelReset, this, again);
        connect(model, &QAbstractItemModel::rowsInserted, this, again);
        connect(model, &QAbstractItemModel::rowsRemoved, this, again);
        connect(model, &QAbstractItemModel::dataChanged, this, again);
        connect(model, &QAbstractItemModel::layoutChanged, this, again);
        // Vertical scrolling keeps the fitted set, so rows already measured are skipped. A
        // horizontal scroll changes which columns are in sight, which fitsOneLine depends on, so
        // it measures all rows again.
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, again);
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, again);
        connect(view->horizontalHeader(), &QHeaderView::sectionMoved, this, again);
        // Resizing or showing the viewport also measures all rows again, since its width decides
        // which columns are seen and its height how many rows.
        view->viewport()->installEventFilter(this);
        later();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            m_fitted.clear();
            m_timer.start();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        QTableView *view = m_view;
        if (!view || !view->isVisible() || !view->model())
            return;
        QHeaderView *rows = view->verticalHeader();
        const int count = view->model()->rowCount();
        // Starts at the row at the viewport's top edge; none means no rows are in sight.
        int row = view->rowAt(0);
        if (row < 0)
            return;
        const int minimum = rows->defaultSectionSize();
        const int height = view->viewport()->height();
        // y is negative when the top row is partly scrolled away; the loop stops once y reaches
        // the viewport's bottom.
        int y = rows->sectionViewportPosition(row);
        // A resize with the header's updates on places every section again at once: on a
        // million rows that is a million sums for each row fitted.
        const bool updates = rows->updatesEnabled();
        rows->setUpdatesEnabled(false);
        bool changed = false;
        int oneLine = -1;
        for (; row < count && y < height; ++row) {
            if (rows->isSectionHidden(row))
                continue;
            // Rows already fitted are only stepped over, adding their current height to y.
            if (m_fitted.contains(row)) {
                y += rows->sectionSize(row);
                continue;
            }
            // The row is marked before it is measured, so it is measured once until the set is
            // cleared.
            m_fitted.insert(row);
            // Rows of one line each are as high as the first of them measured. (sizeHintForRow is
            // public on the item view, protected on the table view.)
            int want;
            if (fitsOneLine(view, row)) {
                // The one-line height is measured once per fit; later one-line rows in the same
                // fit reuse it without laying out text. Example: with a default of 24 and a first
                // hint of 30, 30 becomes the default and each one-line row then wants 30.
                if (oneLine < 0) {
                    oneLine = qMax(minimum, static_cast<QAbstractItemView *>(view)->sizeHintForRow(row));
                    // A line taller than the default becomes the default, once: sizing rows one by
                    // one makes the header place every row again (a million on a large grid).
                    if (oneLine > rows->defaultSectionSize()) {
                        rows->setDefaultSectionSize(oneLine);
                        changed = true;
                    }
                }
                want = oneLine;
            } else {
                want = qMax(minimum, static_cast<QAbstractItemView *>(view)->sizeHintForRow(row));
            }
            // A row is sized only on a real difference, so rows that are already right cause no
            // header work.
            if (rows->sectionSize(row) != want) {
                rows->resizeSection(row, want);
                changed = true;
            }
            y += want;
        }
        // The header's own updates state is put back, whatever it was.
        rows->setUpdatesEnabled(updates);
        if (changed)
            view->viewport()->update();
    }

    // Whether every cell of the row in sight holds one line that its column shows whole: such a row
    // is as high as any other of one line, without laying out its texts (most of a fit's cost).
    static bool fitsOneLine(const QTableView *view, int row)
    {
        const QHeaderView *columns = view->horizontalHeader();
        const QAbstractItemModel *model = view->model();
        // The columns in sight run from the one at x 0 to the one at the viewport's right edge.
        // When the columns end before that edge, the last column is taken; qMax keeps a first of
        // -1 from starting the loop below 0.
        const int first = columns->visualIndexAt(0);
        int last = columns->visualIndexAt(view->viewport()->width() - 1);
        if (last < 0)
            last = columns->count() - 1;
        // The item delegate's text margin on each side, as the style gives it.
        const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        const QFontMetrics viewMetrics(view->font());
        for (int visual = qMax(first, 0); visual <= last; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column))
                continue;
            const QModelIndex index = model->index(row, column);
            const QString text = index.data(Qt::DisplayRole).toString();
            // Empty cells need no room.
            if (text.isEmpty())
                continue;
            // A line break, or a font of the cell's own that the view's metrics cannot measure,
            // needs a real layout.
            if (text.contains(QLatin1Char('\n')) || index.data(Qt::FontRole).isValid())
                return false;
            // Example: a text 90 pixels wide with a margin of 6 fits a column of 96 pixels or
            // more.
            if (viewMetrics.horizontalAdvance(text) + margin > columns->sectionSize(column))
                return false;
        }
        return true;
    }

    QPointer<QTableView> m_view;
    QTimer m_timer;
    QSet<int> m_fitted;  // rows measured since the texts or the columns last changed
};

QVector<QAbstractProxyModel *> proxiesOf(const QTableView *view)
{
    // Ordered outermost first: the view's model, then each proxy's source, until a model that is
    // no proxy; the last entry's source is the grid's own model.
    QVector<QAbstractProxyModel *> chain;
    QAbstractItemModel *m = view->model();
    while (auto *p = qobject_cast<QAbstractProxyModel *>(m)) {
        chain.append(p);
        m = p->sourceModel();
    }
    return chain;
}

}  // namespace

void fitRowsToText(QTableView *view)
{
    // Word wrap makes sizeHintForRow measure wrapped text; the fitter is a child of the view,
    // which deletes it.
    view->setWordWrap(true);
    new RowFitter(view);
}

int gridSourceRow(const QTableView *view, const QModelIndex &index)
{
    QModelIndex i = index;
    // Maps from the outermost proxy inward; a title row maps to an invalid index at
    // TGroupedRowsModel, giving -1.
    for (const QAbstractProxyModel *p : proxiesOf(view))
        i = p->mapToSource(i);
    return i.isValid() ? i.row() : -1;
}

QModelIndex gridViewIndex(const QTableView *view, int sourceRow, int column)
{
    const QVector<QAbstractProxyModel *> chain = proxiesOf(view);
    // The index is built in the innermost model, or in the view's model when there are no proxies;
    // if that model gives an invalid index, the loop does not run and the invalid index is
    // returned.
    const QAbstractItemModel *inner = chain.isEmpty() ? view->model() : chain.last()->sourceModel();
    QModelIndex i = inner ? inner->index(sourceRow, column) : QModelIndex();
    // Walks outward; each TGroupedRowsModel on the way unfolds the row's group first, since its
    // mapFromSource returns nothing for a row in a folded group.
    for (auto it = chain.crbegin(); it != chain.crend() && i.isValid(); ++it) {
        if (auto *grouped = qobject_cast<TGroupedRowsModel *>(*it))
            grouped->revealSourceRow(i.row());
        i = (*it)->mapFromSource(i);
    }
    return i;
}
