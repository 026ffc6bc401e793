// A grid's footer row: one cell under each column that has one, lined up with the column as it
// stands (after the row numbers, following its width, its place and the horizontal scroll). A
// hidden column keeps its cell's text, shown again with the column.
#pragma once

#include <QBrush>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QTableView;
class TQueryTableModel;

class TGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TGridFooter(QWidget *parent = nullptr);

    // The grid it stands under: the same parent's layout, below it, as wide as it.
    void setGrid(QTableView *view, TQueryTableModel *model);
    // The cell under field's column.
    void setCell(const QString &field, const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                 const QBrush &background = QBrush());
    QString cellText(const QString &field) const;
    // Where the cell is drawn, in the footer's coordinates (empty while its column is hidden).
    QRect cellRect(const QString &field) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Cell {
        QString text;
        Qt::Alignment alignment;
        QBrush background;
    };
    // The viewport's left and right edges in the footer's coordinates.
    int viewportLeft() const;
    int viewportRight() const;

    QPointer<QTableView> m_view;
    TQueryTableModel *m_model = nullptr;
    QHash<QString, Cell> m_cells;  // by lower-case field
};
