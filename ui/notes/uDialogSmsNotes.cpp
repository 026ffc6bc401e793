/*
 * Manages the template library in a tree and a grid. Top-level item 0 is the history node and item
 * 1 is the root, whose children are groups holding their ID in Qt::UserRole. Choosing a node opens
 * m_notes with the matching spec, and UniQuery1AfterOpen then sets the note buttons, so only a
 * group allows adding, editing, deleting or importing. Each change is stored through
 * TSmsNoteQueries on UniQuery2 before the tree or the grid is updated; reopenNotes updates the
 * grid. Texts are typed in the shared DlgSmsNote and group names in dlgInput; in choosing mode a
 * double-click or btnSelect returns the current row's text.
 */
#include "ui/notes/uDialogSmsNotes.h"

#include "ui_DlgSmsNotes.h"

#include "store/Common.h"
#include "store/SmsNoteQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/Guard.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/notes/uDialogImportSmsNote.h"
#include "ui/notes/uDialogSmsNote.h"

#include <QInputDialog>
#include <QMenu>
#include <QShowEvent>

TDlgSmsNotes *DlgSmsNotes = nullptr;

namespace {

const QString kFailed = QStringLiteral("操作失败！");
const QString kChooseGroup = QStringLiteral("请选择所属的分组！");

}  // namespace

// UniQuery2 is bound to DataModule1's connection here, so the data module must exist before this
// dialog is built.
TDlgSmsNotes::TDlgSmsNotes(QWidget *parent)
    : TLongLivedDialog(DlgSmsNotes, parent), m_ui(std::make_unique<Ui::DlgSmsNotes>()),
      UniQuery2(&DataModule1->UniConnection1)
{
    registerInstance(this);
    m_ui->setupUi(this);
    // Hidden until SetShowSelected(true) puts the dialog in choosing mode.
    m_ui->btnSelect->setVisible(false);
    m_ui->Splitter1->setStretchFactor(1, 1);
    m_ui->Splitter1->setSizes({200, 500});

    m_notes = new TQueryTableModel(this);
    m_notes->setColumns({{QStringLiteral("ID"), QString(), 40, false},
                         {QStringLiteral("TypeId"), QString(), 40, false},
                         {QStringLiteral("SmsNote"), QStringLiteral("短信内容"), 380, true}});
    bindGrid(m_ui->DBGridEh1, m_notes);
    m_ui->DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The memo shows the current row's text, and it is read again on a model reset, since the row
    // it showed may be gone.
    connect(m_ui->DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            ::ui::guarded([this] { showCurrentNote(); }));
    connect(m_notes, &QAbstractItemModel::modelReset, this, ::ui::guarded([this] { showCurrentNote(); }));
    connect(m_ui->DBGridEh1, &QAbstractItemView::doubleClicked, this,
            ::ui::guarded(this, &TDlgSmsNotes::DBGridEh1DblClick));

    dlgInput = new QInputDialog(this);
    dlgInput->setObjectName(QStringLiteral("dlgInput"));
    dlgInput->setWindowTitle(QStringLiteral("输入..."));
    ::ui::prepareInputDialog(*dlgInput);

    suiPopupMenu1 = new QMenu(this);
    suiPopupMenu1->setObjectName(QStringLiteral("suiPopupMenu1"));
    const struct {
        const char *name;
        const char *text;
        QPushButton *button;
        void (TDlgSmsNotes::*click)();
    } typeCommands[] = {
        {"mnuAddType", "增加分类", m_ui->btnAddType, &TDlgSmsNotes::btnAddTypeClick},
        {"mnuEditType", "修改分类", m_ui->btnEditType, &TDlgSmsNotes::btnEditTypeClick},
        {"mnuDeleteType", "删除分类", m_ui->btnDeleteType, &TDlgSmsNotes::btnDeleteTypeClick},
    };
    for (const auto &c : typeCommands) {
        QAction *action = suiPopupMenu1->addAction(QString::fromUtf8(c.text));
        action->setObjectName(QLatin1String(c.name));
        connect(action, &QAction::triggered, this, ::ui::guarded(this, c.click));
        connect(c.button, &QPushButton::clicked, this, ::ui::guarded(this, c.click));
    }
    // The request position is in viewport coordinates, so it is mapped from the viewport to place
    // the menu under the cursor.
    connect(m_ui->treeSmsTypes, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { suiPopupMenu1->popup(m_ui->treeSmsTypes->viewport()->mapToGlobal(pos)); });
    connect(m_ui->treeSmsTypes, &QTreeWidget::currentItemChanged, this,
            ::ui::guarded(this, &TDlgSmsNotes::treeSmsTypesChange));
    // Double-clicking a tree item renames it; editType ignores the click when the item is not the
    // current one or is a fixed node.
    connect(m_ui->treeSmsTypes, &QTreeWidget::itemDoubleClicked, this,
            ::ui::guarded([this](QTreeWidgetItem *item) { editType(item, true); }));

    const struct {
        QPushButton *button;
        void (TDlgSmsNotes::*click)();
    } noteCommands[] = {
        {m_ui->btnSelect, &TDlgSmsNotes::btnSelectClick},     {m_ui->btnAddNote, &TDlgSmsNotes::btnAddNoteClick},
        {m_ui->btnEditNote, &TDlgSmsNotes::btnEditNoteClick}, {m_ui->btnDeleteNote, &TDlgSmsNotes::btnDeleteNoteClick},
        {m_ui->btnImport, &TDlgSmsNotes::btnImportClick},
    };
    for (const auto &c : noteCommands)
        connect(c.button, &QPushButton::clicked, this, ::ui::guarded(this, c.click));
}

TDlgSmsNotes::~TDlgSmsNotes() = default;

void TDlgSmsNotes::SetShowSelected(bool value)
{
    m_ui->btnSelect->setVisible(value);
    // Also decides whether a double-click in the grid chooses the row or edits it.
    FShowSelected = value;
}

void TDlgSmsNotes::showEvent(QShowEvent *event)
{
    // The tree is rebuilt on each show the program makes, so every opening starts with no node
    // chosen; restoring a minimized window keeps the current state.
    if (!event->spontaneous())
        ::ui::runGuarded([this] { LoadSmsTypes(); });
    TDialogBase::showEvent(event);
}

// ---- the tree

void TDlgSmsNotes::LoadSmsTypes()
{
    QTreeWidget *tree = m_ui->treeSmsTypes;
    {
        // Blocked so that clearing does not run treeSmsTypesChange on a half-emptied tree; it runs
        // once at the end instead.
        const QSignalBlocker block(tree);
        tree->clear();
    }
    // Created in this order so that topLevelItem(0) is the history node and topLevelItem(1) is the
    // root, as isFixedNode and treeSmsTypesChange expect.
    auto *history = new QTreeWidgetItem(tree);
    auto *root = new QTreeWidgetItem(tree, {QStringLiteral("用语分组")});
    try {
        for (const TSmsType &type : TSmsNoteQueries::LoadTypes(UniQuery2)) {
            // The type row with ID 0 only names the history node; every other row becomes a group
            // under the root.
            if (type.ID == 0) {
                history->setText(0, type.Name);
                continue;
            }
            auto *node = new QTreeWidgetItem(root, {type.Name});
            node->setData(0, Qt::UserRole, type.ID);
        }
    } catch (const db::DbError &e) {
        // The tree shows what was read.
        ::ui::reportIfDamaged(e);
    }
    root->setExpanded(true);
    // No node is chosen yet: the grid is empty and only the groups can be worked on.
    treeSmsTypesChange();
}

bool TDlgSmsNotes::isFixedNode(const QTreeWidgetItem *node) const
{
    QTreeWidget *tree = m_ui->treeSmsTypes;
    // Fixed nodes are known by their position only, never by their text or a stored ID.
    return node == tree->topLevelItem(0) || node == tree->topLevelItem(1);
}

QTreeWidgetItem *TDlgSmsNotes::selectedGroup() const
{
    QTreeWidgetItem *node = m_ui->treeSmsTypes->currentItem();
    return node && !isFixedNode(node) ? node : nullptr;
}

void TDlgSmsNotes::treeSmsTypesChange()
{
    // All are switched off first; UniQuery1AfterOpen turns the note buttons back on for a group,
    // and only a group enables import.
    for (QPushButton *b : {m_ui->btnAddNote, m_ui->btnEditNote, m_ui->btnDeleteNote, m_ui->btnImport})
        b->setEnabled(false);
    QTreeWidget *tree = m_ui->treeSmsTypes;
    QTreeWidgetItem *node = tree->currentItem();
    if (!node) {
        m_notes->close();
        return;
    }
    store::TPagedSpec spec;
    // Example: the history node opens HistorySpec, the root opens NotesSpec(0) for the texts
    // without a group, and a group with ID 7 opens NotesSpec(7).
    if (node == tree->topLevelItem(0)) {
        spec = TSmsNoteQueries::HistorySpec();
    } else if (node == tree->topLevelItem(1)) {
        spec = TSmsNoteQueries::NotesSpec(0);
    } else {
        spec = TSmsNoteQueries::NotesSpec(node->data(0, Qt::UserRole).toInt());
        m_ui->btnImport->setEnabled(true);
    }
    node->setExpanded(true);
    m_notes->open(DataModule1->UniConnection1, spec);
    UniQuery1AfterOpen();
}

void TDlgSmsNotes::UniQuery1AfterOpen()
{
    // The history and the texts without a group can be looked at and chosen, not changed.
    const bool group = selectedGroup() != nullptr;
    const bool rows = m_notes->rowCount() > 0;
    m_ui->btnAddNote->setEnabled(group);
    m_ui->btnEditNote->setEnabled(group && rows);
    m_ui->btnDeleteNote->setEnabled(group && rows);
    // Without this, a freshly opened grid would have no current row and the memo would stay empty.
    if (rows && currentRow() < 0)
        m_ui->DBGridEh1->setCurrentIndex(m_notes->index(0, 0));
}

// ---- the grid

int TDlgSmsNotes::currentRow() const
{
    const QModelIndex index = m_ui->DBGridEh1->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TDlgSmsNotes::showCurrentNote()
{
    const int row = currentRow();
    m_ui->suiDBMemo1->setPlainText(row >= 0 ? m_notes->text(row, QStringLiteral("SmsNote")) : QString());
}

void TDlgSmsNotes::reopenNotes(int row)
{
    m_notes->refresh();
    UniQuery1AfterOpen();
    const int count = m_notes->rowCount();
    if (count == 0)
        return;
    // Example: deleting row 4 of five leaves a count of 4, so target becomes 3; a row of -1 after
    // an add always lands on the last row.
    const int target = row < 0 || row >= count ? count - 1 : row;
    m_ui->DBGridEh1->setCurrentIndex(m_notes->index(target, 0));
}

void TDlgSmsNotes::reportFailure(const db::DbError &e)
{
    // A damaged file is named with the way out; any other failure keeps the dialog's own text.
    MsgErr(IsDatabaseDamaged(e) ? DbErrorText(e) : kFailed);
}

void TDlgSmsNotes::btnAddNoteClick()
{
    QTreeWidgetItem *group = selectedGroup();
    if (!group) {
        MsgWarn(kChooseGroup);
        return;
    }
    // DlgSmsNote is the one shared editor; it is cleared so that an earlier edit's text does not
    // show up in a new note.
    DlgSmsNote->edtNote()->clear();
    if (DlgSmsNote->exec() != QDialog::Accepted)
        return;
    try {
        TSmsNoteQueries::AddNote(UniQuery2, group->data(0, Qt::UserRole).toInt(), DlgSmsNote->edtNote()->toPlainText());
        reopenNotes(-1);
    } catch (const db::DbError &e) {
        reportFailure(e);
    }
}

void TDlgSmsNotes::btnEditNoteClick()
{
    const int row = currentRow();
    // The enabled check matters for a double-click in the grid, which calls this directly even on
    // the history or ungrouped nodes, where editing is off.
    if (!m_ui->btnEditNote->isEnabled() || row < 0)
        return;
    DlgSmsNote->edtNote()->setPlainText(m_notes->text(row, QStringLiteral("SmsNote")));
    if (DlgSmsNote->exec() != QDialog::Accepted)
        return;
    try {
        TSmsNoteQueries::UpdateNote(UniQuery2, m_notes->value(row, QStringLiteral("ID")).toInt(),
                                    DlgSmsNote->edtNote()->toPlainText());
        reopenNotes(row);
    } catch (const db::DbError &e) {
        reportFailure(e);
    }
}

void TDlgSmsNotes::btnDeleteNoteClick()
{
    const int row = currentRow();
    // Nothing is deleted outside a group or without a current row, and the user must confirm
    // first.
    if (row < 0 || !selectedGroup() || !MsgConf(QStringLiteral("确认要删除当前短信用语吗？")))
        return;
    try {
        TSmsNoteQueries::DeleteNote(UniQuery2, m_notes->value(row, QStringLiteral("ID")).toInt());
        // Staying on the same row puts the cursor on the row that moved up; when the last row was
        // deleted, reopenNotes clamps to the new last row.
        reopenNotes(row);
    } catch (const db::DbError &e) {
        reportFailure(e);
    }
}

// ---- groups

bool TDlgSmsNotes::askName(const QString &prompt, QString &name)
{
    dlgInput->setLabelText(prompt);
    // The field is prefilled: empty when adding, the current name when renaming; name changes only
    // on OK.
    dlgInput->setTextValue(name);
    if (dlgInput->exec() != QDialog::Accepted)
        return false;
    name = dlgInput->textValue();
    return true;
}

void TDlgSmsNotes::btnAddTypeClick()
{
    QString name;
    if (!askName(QStringLiteral("请输入分组名称："), name))
        return;
    try {
        // The new node goes under the root and becomes current, which opens its still empty grid
        // through treeSmsTypesChange.
        const int id = TSmsNoteQueries::AddType(UniQuery2, name);
        auto *node = new QTreeWidgetItem(m_ui->treeSmsTypes->topLevelItem(1), {name});
        node->setData(0, Qt::UserRole, id);
        m_ui->treeSmsTypes->topLevelItem(1)->setExpanded(true);
        m_ui->treeSmsTypes->setCurrentItem(node);
    } catch (const db::DbError &e) {
        reportFailure(e);
    }
}

void TDlgSmsNotes::btnEditTypeClick()
{
    editType(nullptr, false);
}

void TDlgSmsNotes::editType(QTreeWidgetItem *clicked, bool byDoubleClick)
{
    QTreeWidgetItem *node = m_ui->treeSmsTypes->currentItem();
    // A double-click away from the selected node renames nothing.
    if (byDoubleClick && node && clicked != node)
        return;
    // A fixed node returns silently when double-clicked; only the button's path warns.
    if (!node || isFixedNode(node)) {
        if (!byDoubleClick)
            MsgWarn(QStringLiteral("请选择要修改的分组！"));
        return;
    }
    QString name = node->text(0);
    if (!askName(QStringLiteral("请输入新分组名称："), name))
        return;
    try {
        TSmsNoteQueries::RenameType(UniQuery2, node->data(0, Qt::UserRole).toInt(), name);
        node->setText(0, name);
    } catch (const db::DbError &e) {
        reportFailure(e);
    }
}

void TDlgSmsNotes::btnDeleteTypeClick()
{
    QTreeWidgetItem *node = selectedGroup();
    if (!node) {
        MsgWarn(QStringLiteral("请选择要删除的分组！"));
        return;
    }
    if (!MsgConf(QStringLiteral("确认要删除分组'") + node->text(0) +
                 QStringLiteral("'并清除该分类下的所有短信短语吗？")))
        return;
    try {
        TSmsNoteQueries::DeleteType(UniQuery2, node->data(0, Qt::UserRole).toInt());
    } catch (const db::DbError &e) {
        reportFailure(e);
        return;
    }
    // The node is removed from the tree only after the store succeeded; treeSmsTypesChange then
    // sets the grid and the buttons for whichever node is current now.
    delete node;
    m_ui->treeSmsTypes->topLevelItem(1)->setExpanded(true);
    treeSmsTypesChange();
}

// ---- import and choosing

void TDlgSmsNotes::btnImportClick()
{
    QTreeWidgetItem *group = selectedGroup();
    if (!group) {
        MsgWarn(kChooseGroup);
        return;
    }
    // Local: the dialog and the texts it read live only until this handler returns.
    TDlgImportSmsNote import(this);
    if (import.exec() != QDialog::Accepted)
        return;
    bool stored = true;
    try {
        TSmsNoteQueries::ImportNotes(UniQuery2, group->data(0, Qt::UserRole).toInt(), import.ListSmsNote());
    } catch (const db::DbError &e) {
        // Rolled back: nothing of the file is in the group.
        reportFailure(e);
        stored = false;
    }
    // The grid is reopened even after a failure, standing on the last row.
    reopenNotes(-1);
    // A text cut short is stored so: the user must know to look at it.
    if (stored && import.LinesCut() > 0)
        MsgInfo(QStringLiteral("导入成功！%1条短信用语被导入，%2行过长，已截断")
                    .arg(import.ListSmsNote().size())
                    .arg(import.LinesCut()));
}

void TDlgSmsNotes::btnSelectClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    FSelectedNote = m_notes->text(row, QStringLiteral("SmsNote"));
    accept();
}

void TDlgSmsNotes::DBGridEh1DblClick()
{
    // In choosing mode a double-click picks the row; otherwise it edits, subject to
    // btnEditNoteClick's enabled check.
    if (FShowSelected)
        btnSelectClick();
    else
        btnEditNoteClick();
}
