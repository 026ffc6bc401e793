// What the grids offer beyond bindGrid, each switched on by the window whose grid has it:
//   - rows grouped by a field (TGroupedRowsModel between the grid's model and the view, and
//     groupRowsInView): one group row per run of equal values, its title spanning the row;
//     a click on it folds or unfolds the group;
//   - row heights fitted to the word-wrapped text (fitRowsToText), for the rows on screen only,
//     so a grid of a million rows measures a screenful;
//   - the row of the grid's model behind a view's row and back (gridSourceRow, gridViewIndex),
//     through whatever proxies lie between; a row in a folded group is unfolded to be shown.
#pragma once

#include "store/PagedQuery.h"

#include <QAbstractProxyModel>
#include <QVector>

#include <functional>

class QTableView;
class TQueryTableModel;

class TGroupedRowsModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    // source shows the rows of rows (itself, or a proxy of it); the groups are rows' group runs,
    // read again after every reset, every group unfolded. Without runs the rows are shown as they are.
    TGroupedRowsModel(QAbstractItemModel *source, TQueryTableModel *rows, QObject *parent = nullptr);

    // The text of a group's row; by default the value and its count.
    std::function<QString(const QVariant &value, qint64 count)> groupTitle;

    int groupCount() const { return int(m_groups.size()); }
    bool isGroupRow(int row) const;
    // The group of a view row, -1 without groups.
    int groupOfRow(int row) const;
    int groupRow(int group) const { return m_groups.at(group).viewRow; }
    bool isExpanded(int group) const { return m_groups.at(group).expanded; }
    void setExpanded(int group, bool expanded);
    // Unfolds the group of a source row.
    void revealSourceRow(int sourceRow);

    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Group {
        QVariant value;
        qint64 count = 0;
        int firstSource = 0;
        int viewRow = 0;
        bool expanded = true;
    };
    void readGroups();
    void placeGroups();
    int groupOfSource(int sourceRow) const;

    TQueryTableModel *m_rows;
    QVector<Group> m_groups;
    int m_viewRows = 0;
};

// The view shows grouped's group rows across every column; a click on one folds or unfolds it.
void groupRowsInView(QTableView *view, TGroupedRowsModel *grouped);

// Fits the height of each row on screen to its word-wrapped text (never below the grid's row
// height), again whenever other rows come on screen or a column's width changes. Install after
// the view's last setModel.
void fitRowsToText(QTableView *view);

// The row of the grid's own model (the innermost one) behind a view index; -1 for none (a group row).
int gridSourceRow(const QTableView *view, const QModelIndex &index);
// The view index of a row of the grid's own model, its group unfolded; invalid when out of range.
QModelIndex gridViewIndex(const QTableView *view, int sourceRow, int column = 0);
