#include "ui/send/uNumberListModel.h"

#include "store/uMobileNoFilter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

TNumberListModel::TNumberListModel(QObject *parent) : QAbstractListModel(parent) {}

int TNumberListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TNumberListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_lines.at(index.row());
    return {};
}

void TNumberListModel::setLines(QStringList lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
    emit linesChanged();
}

void TNumberListModel::appendLine(const QString &line)
{
    const int row = int(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(line);
    endInsertRows();
    emit linesChanged();
}

void TNumberListModel::removeLine(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_lines.removeAt(row);
    endRemoveRows();
    emit linesChanged();
}

QString TNumberListModel::text(const QString &lineBreak) const
{
    return m_lines.join(lineBreak);
}

QString TNumberListModel::text(QList<Rows> rows, const QString &lineBreak) const
{
    std::sort(rows.begin(), rows.end(), [](const Rows &a, const Rows &b) { return a.first < b.first; });
    QList<Rows> merged;
    for (Rows r : rows) {
        r.first = std::max(r.first, 0);
        r.last = std::min(r.last, count() - 1);
        if (r.first > r.last)
            continue;
        if (!merged.isEmpty() && r.first <= merged.last().last + 1)
            merged.last().last = std::max(merged.last().last, r.last);
        else
            merged.append(r);
    }
    // One allocation for the whole text: a million lines are a few tens of milliseconds then.
    qsizetype size = 0;
    for (const Rows &r : merged)
        for (int i = r.first; i <= r.last; ++i)
            size += m_lines.at(i).size() + lineBreak.size();
    QString out;
    out.reserve(size);
    bool first = true;
    for (const Rows &r : merged) {
        for (int i = r.first; i <= r.last; ++i) {
            if (!first)
                out += lineBreak;
            first = false;
            out += m_lines.at(i);
        }
    }
    return out;
}

TNumberListView::TNumberListView(QWidget *parent) : QAbstractItemView(parent)
{
    setSelectionBehavior(SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerItem);
}

int TNumberListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int TNumberListView::rowHeight() const
{
    // A line of text with the item's margins, as a list of one-line items shows it.
    return fontMetrics().height() + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, this) + 1);
}

int TNumberListView::pageRows() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

int TNumberListView::verticalOffset() const
{
    return verticalScrollBar()->value() * rowHeight();
}

int TNumberListView::rowAtY(int y) const
{
    const int h = rowHeight();
    return verticalScrollBar()->value() + (y >= 0 ? y / h : (y - h + 1) / h);
}

QRect TNumberListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    // Rows out of sight too: a selection by keys spans from a row that may lie far above.
    const qint64 y = qint64(index.row() - verticalScrollBar()->value()) * rowHeight();
    const qint64 limit = std::numeric_limits<int>::max() / 2;
    return QRect(0, int(std::clamp(y, -limit, limit)), viewport()->width(), rowHeight());
}

QModelIndex TNumberListView::indexAt(const QPoint &point) const
{
    const int row = rowAtY(point.y());
    if (!model() || row < 0 || row >= rowCount() || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return model()->index(row, 0, rootIndex());
}

void TNumberListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    // The scroll range follows the rows at once: the view's own layout after a change waits for
    // the event loop, and a key pressed before it would find the old range.
    updateGeometries();
    QScrollBar *bar = verticalScrollBar();
    const int row = index.row();
    const int page = pageRows();
    switch (hint) {
    case PositionAtTop:
        bar->setValue(row);
        break;
    case PositionAtBottom:
        bar->setValue(row - page + 1);
        break;
    case PositionAtCenter:
        bar->setValue(row - page / 2);
        break;
    case EnsureVisible:
        if (row < bar->value())
            bar->setValue(row);
        else if (row >= bar->value() + page)
            bar->setValue(row - page + 1);
        break;
    }
}

QModelIndex TNumberListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : 0;
    if (current.isValid()) {
        switch (cursorAction) {
        case MoveUp:
        case MovePrevious:
            --row;
            break;
        case MoveDown:
        case MoveNext:
            ++row;
            break;
        case MovePageUp:
            row -= pageRows();
            break;
        case MovePageDown:
            row += pageRows();
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = rows - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
        }
    }
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

void TNumberListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = rowCount();
    if (!selectionModel() || rows == 0)
        return;
    const QRect r = rect.normalized();
    const int top = std::clamp(rowAtY(r.top()), 0, rows - 1);
    const int bottom = std::clamp(rowAtY(r.bottom()), 0, rows - 1);
    selectionModel()->select(QItemSelection(model()->index(top, 0, rootIndex()),
                                            model()->index(bottom, 0, rootIndex())),
                             command);
}

QRegion TNumberListView::visualRegionForSelection(const QItemSelection &selection) const
{
    // Each range as one band, cut to the viewport: a range of a million rows is one rectangle.
    QRegion region;
    const int first = verticalScrollBar()->value();
    const int last = first + pageRows();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex() || range.left() > 0)
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region += QRect(0, (top - first) * rowHeight(), viewport()->width(), (bottom - top + 1) * rowHeight());
    }
    return region;
}

void TNumberListView::updateGeometries()
{
    QScrollBar *bar = verticalScrollBar();
    const int page = pageRows();
    bar->setSingleStep(1);
    bar->setPageStep(page);
    bar->setRange(0, std::max(0, rowCount() - page));
    QAbstractItemView::updateGeometries();
}

void TNumberListView::scrollContentsBy(int, int dy)
{
    // dy counts rows.
    scrollDirtyRegion(0, dy * rowHeight());
    viewport()->scroll(0, dy * rowHeight());
}

void TNumberListView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    const int rows = rowCount();
    const QRect area = event->rect();
    const int first = std::max(0, rowAtY(area.top()));
    const int last = std::min(rows - 1, rowAtY(area.bottom()));
    const QModelIndex current = currentIndex();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyleOptionViewItem base = option;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option = base;
        option.rect = visualRect(index);
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

QStringList MergePastedNumbers(const QStringList &present, const QString &text)
{
    // The rule per line: a trimmed line of 11 characters is taken when it is a mobile number, a
    // longer one is searched for numbers, a shorter one is dropped. Line breaks and blanks are no
    // digits, so no number spans two lines, a line shorter than 11 characters holds none, and an
    // 11-character line holds one exactly when it is a number; one search over the whole text
    // therefore finds the same numbers in the same order, without cutting the text into lines.
    QStringList result = present;
    TMobileNoFilter::FilterAgainst(text, present, result);
    return result;
}
