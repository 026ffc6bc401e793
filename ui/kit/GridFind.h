// The find dialog of a grid, opened by Ctrl+F on the grid or by the action in its menu: a text,
// one shown column or all of them, the next or the previous row, round past the end; the row
// found becomes the current one, selected and scrolled to, "未找到" when no row has the text.
// The database looks, through the grid's paged query in the grid's order: on a worker, on a
// connection of the worker's own, under the progress box; no row is read into the view for it.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TQueryTableModel;

namespace ui {

// A grid whose rows lie in a temporary table of the window's connection (which no other
// connection sees) is searched there, on the window's thread: such tables are small.
using OnWindowConnection = std::function<bool()>;

// Gives the grid its find: Ctrl+F on it, and the returned action "查找..." for its menu (a grid
// without a menu of its own gets one holding the action).
QAction *installGridFind(QTableView *view, TQueryTableModel *model, OnWindowConnection onWindowConnection = {});

// One search from the grid's current row (from the first row without one): field empty searches
// every shown column. Selects the row found and answers true; "未找到" and false when none.
bool findInGrid(QTableView *view, TQueryTableModel *model, const QString &text, const QString &field, bool backward,
                bool onWindowConnection = false);

}  // namespace ui

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    TFindDialog(QTableView *view, TQueryTableModel *model, ui::OnWindowConnection onWindowConnection, QWidget *parent);

    QLineEdit *edtFindText;
    QComboBox *cmbFindColumn;
    QPushButton *btnFindNext;
    QPushButton *btnFindPrevious;
    QPushButton *btnClose;

    // Lists the grid's shown columns again, keeping the choice where it is still shown.
    void loadColumns();

private:
    void find(bool backward);

    QPointer<QTableView> m_view;
    TQueryTableModel *m_model;
    ui::OnWindowConnection m_onWindowConnection;
};
