/*
 * Draws a one-line footer under a table view, with text cells keyed by lower-cased field name and
 * placed under the matching columns. setGrid makes header resizes and moves, horizontal scrolling,
 * model resets, header data changes and moves or resizes of the view and its viewport all trigger
 * a repaint. Each paint works out every cell's rectangle from the header's current section
 * positions, so no geometry is stored between paints.
 */
#include "ui/kit/GridFooter.h"

#include "ui/kit/QueryTableModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

TGridFooter::TGridFooter(QWidget *parent) : QWidget(parent)
{
    // The height is fixed to sizeHint, and the background uses the tooltip colour role.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
}

void TGridFooter::setGrid(QTableView *view, TQueryTableModel *model)
{
    m_view = view;
    m_model = model;
    auto repaint = [this] { update(); };
    QHeaderView *header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(model, &QAbstractItemModel::modelReset, this, repaint);
    connect(model, &QAbstractItemModel::headerDataChanged, this, repaint);
    // The row numbers' width moves the viewport (it grows with the numbers shown).
    view->viewport()->installEventFilter(this);
    // The view itself is watched as well, because a move or resize of it can shift the viewport
    // without the viewport resizing.
    view->installEventFilter(this);
    update();
}

void TGridFooter::setCell(const QString &field, const QString &text, Qt::Alignment alignment, const QBrush &background)
{
    // Field names are lower-cased here and in every lookup, so "Amount" and "amount" name one
    // cell; setting a field again replaces its cell.
    m_cells.insert(field.toLower(), Cell{text, alignment, background});
    update();
}

QString TGridFooter::cellText(const QString &field) const
{
    return m_cells.value(field.toLower()).text;
}

int TGridFooter::viewportLeft() const
{
    // The viewport's left edge in footer coordinates, found through global coordinates so it holds
    // wherever the footer sits relative to the view.
    return mapFromGlobal(m_view->viewport()->mapToGlobal(QPoint(0, 0))).x();
}

int TGridFooter::viewportRight() const
{
    return viewportLeft() + m_view->viewport()->width();
}

QRect TGridFooter::cellRect(const QString &field) const
{
    if (!m_view || !m_model)
        return {};
    // A field the model lacks, a column past the header's or a hidden column gives an empty
    // rectangle, which paintEvent skips.
    const int column = m_model->columnOf(field);
    const QHeaderView *header = m_view->horizontalHeader();
    if (column < 0 || column >= header->count() || header->isSectionHidden(column))
        return {};
    const int left = viewportLeft();
    // sectionViewportPosition already subtracts the horizontal scroll. For example, a column at
    // 300 with the view scrolled by 120 and a viewport starting at 40 begins at 40 + 180 = 220.
    const QRect cell(left + header->sectionViewportPosition(column), 0, header->sectionSize(column), height());
    // Clipped to the viewport's span, so a column partly scrolled out only shows its visible part.
    return cell.intersected(QRect(left, 0, viewportRight() - left, height()));
}

QSize TGridFooter::sizeHint() const
{
    // One text line plus 6 pixels for the frame and margins.
    return {100, fontMetrics().height() + 6};
}

void TGridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // The frame is drawn even before a grid is set.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_view || !m_model)
        return;
    // Clipping to the viewport keeps text out of the area left of it and past its right edge.
    painter.setClipRect(QRect(viewportLeft(), 0, viewportRight() - viewportLeft(), height()));
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const QRect cell = cellRect(it.key());
        if (cell.isEmpty())
            continue;
        // A NoBrush background leaves the footer colour showing, and the 1-pixel inset at top and
        // bottom keeps the frame lines visible.
        if (it->background.style() != Qt::NoBrush)
            painter.fillRect(cell.adjusted(0, 1, 0, -1), it->background);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(cell.topRight(), cell.bottomRight());
        painter.setPen(palette().color(QPalette::ToolTipText));
        // 3 pixels of padding on each side of the text.
        painter.drawText(cell.adjusted(3, 0, -3, 0), int(it->alignment), it->text);
    }
}

bool TGridFooter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        update();
    // Only watches: the base filter returns false, so the view still receives every event.
    return QWidget::eventFilter(watched, event);
}
