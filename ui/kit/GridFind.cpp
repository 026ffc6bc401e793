/*
 * Implements searching a grid. installGridFind adds a Ctrl+F action that creates one TFindDialog
 * per grid on first use, and the dialog's buttons call findInGrid. findInGrid builds a
 * TFindRequest from the text, the chosen field or every model column, the direction, the row count
 * and the current row, and asks a paged query built from the model reader's spec for a matching
 * row. runFind runs that query on the window's connection under the wait cursor, or on a worker
 * with its own connection. The row found is mapped back to a view index and made current.
 */
#include "ui/kit/GridFind.h"

#include "store/Common.h"
#include "store/PagedQuery.h"
#include "store/uDataModule.h"
#include "ui/kit/GridView.h"
#include "ui/kit/Guard.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "ui/kit/Work.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {

namespace {

// Each path builds a new TPagedQuery from the spec; the model's reader only supplies that spec.
store::TFindResult runFind(const store::TPagedSpec &spec, const store::TFindRequest &request, QWidget *window,
                           bool onWindowConnection)
{
    if (onWindowConnection) {
        WaitCursor wait;
        store::TPagedQuery reader(DataModule1->UniConnection1, spec);
        return reader.findRow(request);
    }
    WorkOptions options(window, QStringLiteral("正在查找，请稍候..."));
    return runWork(
        [&] {
            db::Connection connection;
            DataModule1->OpenOwnConnection(connection);
            store::TPagedQuery reader(connection, spec);
            return reader.findRow(request);
        },
        options);
}

}  // namespace

bool findInGrid(QTableView *view, TQueryTableModel *model, const QString &text, const QString &field, bool backward,
                bool onWindowConnection)
{
    store::TFindRequest request;
    request.Text = text;
    if (field.isEmpty()) {
        for (int c = 0; c < model->columnCount(); ++c)
            request.Fields << model->columnField(c);
    } else {
        request.Fields << field;
    }
    request.Backward = backward;
    // Total and From give the query the range and the starting point; From is the current view
    // index passed through gridSourceRow.
    request.Total = model->rowCount();
    request.From = gridSourceRow(view, view->currentIndex());
    store::TFindResult found;
    // With no reader, empty text or no rows, no search runs and found keeps its default value.
    if (model->reader() && !text.isEmpty() && model->rowCount() > 0) {
        try {
            found = runFind(model->reader()->spec(), request, view->window(), onWindowConnection);
        } catch (const db::DbError &e) {
            MsgErr(QStringLiteral("查找失败>>") + DbErrorText(e));
            return false;
        }
    }
    // A row past the end: the list lost rows since it was read.
    const int column = qMax(0, view->currentIndex().column());
    const QModelIndex index =
        found.Row >= 0 && found.Row < model->rowCount() ? gridViewIndex(view, int(found.Row), column) : QModelIndex();
    if (!index.isValid()) {
        MsgInfo(QStringLiteral("未找到"));
        return false;
    }
    view->setCurrentIndex(index);
    // Selects the whole row, replacing any earlier selection, then centres it in the view.
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

QAction *installGridFind(QTableView *view, TQueryTableModel *model, OnWindowConnection onWindowConnection)
{
    auto *action = new QAction(QStringLiteral("查找..."), view);
    action->setObjectName(QStringLiteral("mnuGridFind"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view->addAction(action);
    // Only a view still on the default menu policy is switched to show its actions as the context
    // menu.
    if (view->contextMenuPolicy() == Qt::DefaultContextMenu)
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The QPointer, captured by the mutable lambda, keeps the one dialog between triggers. It
    // turns null when the dialog is destroyed, so the next trigger makes a new dialog.
    QPointer<TFindDialog> dialog;
    QObject::connect(action, &QAction::triggered, view, [view, model, onWindowConnection, dialog]() mutable {
        if (!dialog)
            dialog = new TFindDialog(view, model, onWindowConnection, view->window());
        // Columns are listed again on every opening, since they may have been hidden or moved
        // since the last one.
        dialog->loadColumns();
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
        dialog->edtFindText->setFocus();
        dialog->edtFindText->selectAll();
    });
    return action;
}

}  // namespace ui

TFindDialog::TFindDialog(QTableView *view, TQueryTableModel *model, ui::OnWindowConnection onWindowConnection,
                         QWidget *parent)
    : QDialog(parent), edtFindText(new QLineEdit(this)), cmbFindColumn(new QComboBox(this)),
      btnFindNext(new QPushButton(QStringLiteral("查找下一个"), this)),
      btnFindPrevious(new QPushButton(QStringLiteral("查找上一个"), this)),
      btnClose(new QPushButton(QStringLiteral("关闭"), this)), m_view(view), m_model(model),
      m_onWindowConnection(std::move(onWindowConnection))
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    edtFindText->setObjectName(QStringLiteral("edtFindText"));
    cmbFindColumn->setObjectName(QStringLiteral("cmbFindColumn"));
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindPrevious->setObjectName(QStringLiteral("btnFindPrevious"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter in the text runs the forward search; the other two buttons are not auto-default, so
    // focusing them does not make them take Enter.
    btnFindNext->setDefault(true);
    btnFindPrevious->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("查找内容："), this), 0, 0);
    fields->addWidget(edtFindText, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("查找范围："), this), 1, 0);
    fields->addWidget(cmbFindColumn, 1, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnFindPrevious);
    buttons->addWidget(btnClose);
    buttons->addStretch();
    auto *all = new QHBoxLayout(this);
    all->addLayout(fields, 1);
    all->addLayout(buttons);
    edtFindText->setMinimumWidth(200);

    connect(btnFindNext, &QPushButton::clicked, this, ui::guarded([this] { find(false); }));
    connect(btnFindPrevious, &QPushButton::clicked, this, ui::guarded([this] { find(true); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TFindDialog::loadColumns()
{
    // Remembers the choice by field name, not by position, because the columns may have moved.
    const QString chosen = cmbFindColumn->currentData().toString();
    cmbFindColumn->clear();
    // The first entry carries an empty field, which findInGrid takes as every column.
    cmbFindColumn->addItem(QStringLiteral("所有显示列"), QString());
    if (!m_view)
        return;
    // In the order the columns stand.
    const QHeaderView *header = m_view->horizontalHeader();
    // Walks visual positions and maps each to its logical column, so the list follows the header's
    // order. Hidden columns and sections past the model's columns are left out.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (header->isSectionHidden(c) || c >= m_model->columnCount())
            continue;
        // The title is read from the view's own model; when it is empty, the field name serves as
        // the label.
        const QString title = m_view->model()->headerData(c, Qt::Horizontal).toString();
        cmbFindColumn->addItem(title.isEmpty() ? m_model->columnField(c) : title, m_model->columnField(c));
    }
    const int again = cmbFindColumn->findData(chosen);
    // A choice that is no longer listed falls back to all columns.
    cmbFindColumn->setCurrentIndex(again >= 0 ? again : 0);
}

void TFindDialog::find(bool backward)
{
    if (!m_view || edtFindText->text().isEmpty())
        return;
    // The callback is asked at every search; an empty callback means the worker path.
    ui::findInGrid(m_view, m_model, edtFindText->text(), cmbFindColumn->currentData().toString(), backward,
                   m_onWindowConnection && m_onWindowConnection());
}
