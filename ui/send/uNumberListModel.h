// The send page's list of mobile numbers: one number per line, kept in a model so that a view can
// show a million lines without laying each one out.
#pragma once

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QStringList>

class TNumberListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TNumberListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QStringList &lines() const { return m_lines; }
    int count() const { return int(m_lines.size()); }
    // Replaces every line in one step.
    void setLines(QStringList lines);
    void appendLine(const QString &line);
    void removeLine(int row);
    void clear() { setLines({}); }
    // The lines joined for a text file or the clipboard.
    QString text(const QString &lineBreak) const;
    // Rows first to last, both included.
    struct Rows {
        int first;
        int last;
    };
    // The lines of the rows given, each once and in list order, joined in one text: the ranges may
    // come in any order and overlap, as a view's selection gives them.
    QString text(QList<Rows> rows, const QString &lineBreak) const;

signals:
    // Any change of the lines.
    void linesChanged();

private:
    QStringList m_lines;
};

// A list of lines of one height, a row per line of the model's first column. Where a row lies
// follows from its number, so a model of a million lines costs the view nothing per line: no
// layout, no table of positions, only the rows in sight are painted. The scroll bar counts rows.
class TNumberListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit TNumberListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    int rowHeight() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int rowCount() const;
    // The rows that fit the viewport whole, at least one.
    int pageRows() const;
    // The row at viewport height y, which may lie past the last row.
    int rowAtY(int y) const;
};

// Pasted text merged into present lines: each line of text, trimmed, is taken when it is a valid
// 11-character number, searched for numbers when longer, dropped when shorter; nothing already
// present or taken is added twice. Returns the present lines followed by the new ones.
QStringList MergePastedNumbers(const QStringList &present, const QString &text);
