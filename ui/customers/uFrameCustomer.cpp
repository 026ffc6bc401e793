/*
 * Lists the account's customers in a grid beside a tree of customer types, and drives the add,
 * edit, delete, import, search and export commands for them. Every listing passes through
 * ShowListingOf, which keeps the TCustomerListing in m_listing so that RefreshCustomers can run
 * the same statement again after a dialog or a delete has changed rows. UniQuery2 serves reads on
 * the window's thread, while searches open a connection of their own on a worker. Selecting a type
 * in the tree calls treeCustomerTypeChange, which replaces the listing. Commands that change types
 * or the set of customers end by emitting OnCustomerChanged.
 */
#include "ui/customers/uFrameCustomer.h"

#include "ui_FrmCustomer.h"

#include "platform/Clock.h"
#include "store/Common.h"
#include "store/SystemParams.h"
#include "store/uCustomerType.h"
#include "store/uDataExport.h"
#include "store/uDataModule.h"
#include "ui/customers/uDialogAdSearch.h"
#include "ui/customers/uDialogCustomerFieldDefines.h"
#include "ui/customers/uDialogCustomerInfo.h"
#include "ui/customers/uDialogImportCustomer.h"
#include "ui/kit/ExportReport.h"
#include "ui/kit/GridFind.h"
#include "ui/kit/Guard.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/TypeTree.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "ui/kit/Work.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTableView>
#include <QTreeWidget>

#include <functional>

namespace {

// One fixed grid column: the model field it shows and its initial width in pixels.
struct ColumnSpec {
    const char *field;
    int width;
};

// The grid's columns in their order; titles and visibility come from the field definitions.
const ColumnSpec kColumns[] = {
    {"ID", 60},  {"TypeId", 60},    {"Name", 80},     {"Appellation", 100}, {"MobileNumber", 100},
    {"Sex", 60}, {"Birthday", 100}, {"Fax", 120},     {"Telephone", 120},   {"Email", 100},
    {"QQ", 80},  {"Company", 160},  {"PostCode", 60}, {"Address", 160},     {"Memo", 200},
};

// Builds 35 columns: the 15 fixed ones in table order, then CustomField1 to CustomField20 at 120
// pixels each. Every title is left empty for ApplyFieldDefines to fill in.
QVector<TGridColumn> gridColumns()
{
    QVector<TGridColumn> columns;
    for (const ColumnSpec &c : kColumns)
        columns.append({QString::fromLatin1(c.field), QString(), c.width, false});
    for (int i = 1; i <= 20; ++i)
        columns.append({QStringLiteral("CustomField%1").arg(i), QString(), 120, false});
    return columns;
}

// The node of the type id in nodes, or null.
const TCustomerTypeNode *findNode(const QVector<TCustomerTypeNode> &nodes, int id)
{
    // Depth first, with each node tested before its children, so the first match in tree order
    // wins. The pointer it returns points into nodes and stays valid only while that vector is
    // unchanged.
    for (const TCustomerTypeNode &n : nodes) {
        if (n.ID == id)
            return &n;
        if (const TCustomerTypeNode *found = findNode(n.Children, id))
            return found;
    }
    // An empty vector, or an id found nowhere in it, gives null.
    return nullptr;
}

}  // namespace

TFrmCustomer::TFrmCustomer(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmCustomer>()), m_customers(new TQueryTableModel(this)),
      UniQuery2(std::make_unique<db::Query>(&DataModule1->UniConnection1))
{
    // The generated widgets must exist before any line below touches m_ui.
    m_ui->setupUi(this);
    // Columns are set before the display texts and the grid binding, both of which refer to them
    // by field name.
    m_customers->setColumns(gridColumns());
    // A Sex value of "1" or "2" shows one of two captions. Any other value, null included, shows
    // as blank.
    m_customers->setDisplayText(QStringLiteral("Sex"), [](const QVariant &v) {
        const QString s = v.toString();
        return s == QLatin1String("1")   ? QStringLiteral("男")
               : s == QLatin1String("2") ? QStringLiteral("女")
                                         : QString();
    });
    // A Birthday whose text starts with 1899-12-30 shows blank. Every other value is shown exactly
    // as read.
    m_customers->setDisplayText(QStringLiteral("Birthday"), [](const QVariant &v) {
        const QString s = v.toString();
        return s.startsWith(QLatin1String("1899-12-30")) ? QString() : s;
    });
    bindGrid(m_ui->DBGridEh1, m_customers);
    m_ui->DBGridEh1->horizontalHeader()->setSectionsMovable(true);
    // Only the grid side grows when the splitter is resized. The sizes set next are just the
    // starting split.
    m_ui->Splitter1->setStretchFactor(1, 1);
    m_ui->Splitter1->setSizes({180, 580});

    // The two menus must exist before the context-menu lambdas below can fire, because those
    // lambdas pop them up.
    BuildMenus();

    ::ui::connectClicks(this, {
                                  {m_ui->btnAdd, &TFrmCustomer::btnAddClick},
                                  {m_ui->btnModify, &TFrmCustomer::btnModifyClick},
                                  {m_ui->btnDelete, &TFrmCustomer::btnDeleteClick},
                                  {m_ui->btnFieldDefines, &TFrmCustomer::btnFieldDefinesClick},
                                  {m_ui->btnImport, &TFrmCustomer::btnImportClick},
                                  {m_ui->btnSearch, &TFrmCustomer::btnSearchClick},
                                  {m_ui->btnClearSearch, &TFrmCustomer::btnClearSearchClick},
                                  {m_ui->btnSearchMore, &TFrmCustomer::btnSearchMoreClick},
                              });
    // Pressing Enter in the search box runs the same search as the button.
    connect(m_ui->edtSearch, &QLineEdit::returnPressed, this, ::ui::guarded(this, &TFrmCustomer::btnSearchClick));
    connect(m_ui->treeCustomerType, &QTreeWidget::currentItemChanged, this,
            ::ui::guarded(this, &TFrmCustomer::treeCustomerTypeChange));
    connect(m_ui->DBGridEh1, &QTableView::doubleClicked, this, ::ui::guarded(this, &TFrmCustomer::btnModifyClick));
    // A right click first makes the item under the cursor current, so the type commands act on it.
    // A click on empty space keeps the current item.
    connect(m_ui->treeCustomerType, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QTreeWidgetItem *item = m_ui->treeCustomerType->itemAt(pos))
            m_ui->treeCustomerType->setCurrentItem(item);
        popMenuCustomerType->popup(m_ui->treeCustomerType->viewport()->mapToGlobal(pos));
    });
    connect(m_ui->DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(m_ui->DBGridEh1->viewport()->mapToGlobal(pos)); });
    // Starts from the default listing, the same one treeCustomerTypeChange uses when no type is
    // selected.
    ShowListing(TCustomerListing());
}

// Defined here, where Ui::FrmCustomer is a complete type, so that the unique_ptr can destroy it.
TFrmCustomer::~TFrmCustomer() = default;

QTreeWidget *TFrmCustomer::TypeTree() const
{
    return m_ui->treeCustomerType;
}

QTableView *TFrmCustomer::Grid() const
{
    return m_ui->DBGridEh1;
}

QPushButton *TFrmCustomer::AddToSendButton() const
{
    return m_ui->btnAddToSend;
}

QPushButton *TFrmCustomer::FieldDefinesButton() const
{
    return m_ui->btnFieldDefines;
}

QLabel *TFrmCustomer::RecordCountLabel() const
{
    return m_ui->lblRecordCount;
}

void TFrmCustomer::BuildMenus()
{
    // Adds an action with an object name. When slot is null, the caller connects the action
    // itself, as Excel1, N17 and N19 need because their handlers take arguments.
    auto action = [this](QMenu *menu, const char *name, const QString &text, void (TFrmCustomer::*slot)()) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (slot)
            connect(a, &QAction::triggered, this, ::ui::guarded(this, slot));
        return a;
    };
    // Parented to this page, so Qt deletes the menu together with the page.
    popMenuCustomerType = new QMenu(this);
    popMenuCustomerType->setObjectName(QStringLiteral("popMenuCustomerType"));
    QMenu *m = popMenuCustomerType;
    mnuAdd = action(m, "mnuAdd", QStringLiteral("增加客户"), &TFrmCustomer::btnAddClick);
    m->addSeparator();
    mnuAddRootType = action(m, "mnuAddRootType", QStringLiteral("新建根分组"), &TFrmCustomer::mnuAddRootTypeClick);
    mnuAddSubType = action(m, "mnuAddSubType", QStringLiteral("新建子分组"), &TFrmCustomer::mnuAddSubTypeClick);
    m->addSeparator();
    mnuModifyCurrentType =
        action(m, "mnuModifyCurrentType", QStringLiteral("修改当前分组"), &TFrmCustomer::mnuModifyCurrentTypeClick);
    mnuDeleteCurrentType =
        action(m, "mnuDeleteCurrentType", QStringLiteral("删除当前分组"), &TFrmCustomer::mnuDeleteCurrentTypeClick);
    m->addSeparator();
    mnuClearCurrentType =
        action(m, "mnuClearCurrentType", QStringLiteral("清空当前分组"), &TFrmCustomer::mnuClearCurrentTypeClick);
    mnuClearAllType = action(m, "mnuClearAllType", QStringLiteral("清空所有分组"), &TFrmCustomer::mnuClearAllTypeClick);
    m->addSeparator();

    // The export menus: the grid's shown columns or the standard layout, one type or all.
    auto exportMenu = [&](const QString &title, bool all, QAction **excel, QAction **text, QAction **stdExcel,
                          QAction **stdText, const char *prefix) {
        QMenu *sub = m->addMenu(title);
        const struct {
            QAction **slot;
            const char *suffix;
            const char *caption;
            bool stdfile, btext;
        } entries[] = {
            {excel, "ToExcel", "到Excel(所有显示字段)", false, false},
            {text, "ToText", "到文本文件(所有显示字段)", false, true},
            {stdExcel, "ToStdExcel", "到标准Excel", true, false},
            {stdText, "ToStdText", "到标准文本文件", true, true},
        };
        for (const auto &e : entries) {
            // Of the four entries, only the standard Excel one (stdfile true, btext false) gets a
            // separator before it. This splits the shown-column exports from the standard ones.
            if (e.stdfile && !e.btext)
                sub->addSeparator();
            QAction *a = sub->addAction(QString::fromUtf8(e.caption));
            // For example, prefix "mnuExportCurrentType" with suffix "ToExcel" gives the name of
            // the member it is stored in.
            a->setObjectName(QLatin1String(prefix) + QLatin1String(e.suffix));
            // Copied to plain bools so the lambda captures values; entries is a local array that
            // is gone once exportMenu returns.
            const bool stdfile = e.stdfile, btext = e.btext;
            connect(a, &QAction::triggered, this,
                    ::ui::guarded([this, all, stdfile, btext] { ExportTypes(all, stdfile, btext); }));
            *e.slot = a;
        }
    };
    // all is false here: the export covers the selected type only.
    exportMenu(QStringLiteral("导出当前分组"), false, &mnuExportCurrentTypeToExcel, &mnuExportCurrentTypeToText,
               &mnuExportCurrentTypeToStdExcel, &mnuExportCurrentTypeToStdText, "mnuExportCurrentType");
    // all is true here: the export covers every type.
    exportMenu(QStringLiteral("导出所有分组"), true, &mnuExportAllTypeToExcel, &mnuExportAllTypeToText,
               &mnuExportAllTypeToStdExcel, &mnuExportAllTypeToStdText, "mnuExportAllType");

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QMenu *g = PopupMenu1;
    action(g, "mnuGridAdd", QStringLiteral("增加"), &TFrmCustomer::btnAddClick);
    action(g, "mnuGridModify", QStringLiteral("修改"), &TFrmCustomer::btnModifyClick);
    action(g, "mnuGridDelete", QStringLiteral("删除"), &TFrmCustomer::btnDeleteClick);
    g->addSeparator();
    action(g, "mnuGridFieldDefines", QStringLiteral("字段定义"), &TFrmCustomer::btnFieldDefinesClick);
    g->addSeparator();
    action(g, "mnuGridImport", QStringLiteral("导入"), &TFrmCustomer::btnImportClick);
    QMenu *exports = g->addMenu(QStringLiteral("导出"));
    Excel1 = action(exports, "Excel1", QStringLiteral("到Excel文件"), nullptr);
    N17 = action(exports, "N17", QStringLiteral("到文本文件"), nullptr);
    connect(Excel1, &QAction::triggered, this, ::ui::guarded([this] { ExportGrid(false); }));
    connect(N17, &QAction::triggered, this, ::ui::guarded([this] { ExportGrid(true); }));
    g->addSeparator();
    N19 = action(g, "N19", QStringLiteral("添加到发送"), nullptr);
    // Forwards to a click on the add-to-send button, so whatever handles that button handles this
    // menu entry too.
    connect(N19, &QAction::triggered, m_ui->btnAddToSend, &QPushButton::click);
    g->addSeparator();
    // Adds the find action that installGridFind sets up for this grid and model.
    g->addAction(::ui::installGridFind(m_ui->DBGridEh1, m_customers));
}

// ---- listing

void TFrmCustomer::InitDatas()
{
    // Applied before the listing, so the first rows already appear with the account's column
    // titles and visibility.
    ApplyFieldDefines();
    LoadTypesToTree(*UniQuery2, m_ui->treeCustomerType, QString());
    // Making the first type current emits currentItemChanged whenever the current item actually
    // changes.
    if (m_ui->treeCustomerType->topLevelItemCount() > 0)
        m_ui->treeCustomerType->setCurrentItem(m_ui->treeCustomerType->topLevelItem(0));
    // No type to select: nothing is listed, never what an earlier account or type showed.
    treeCustomerTypeChange();
}

// On a database error the error goes to reportIfDamaged and the columns keep their earlier titles
// and visibility. Columns missing from the loaded fields are never touched.
void TFrmCustomer::ApplyFieldDefines()
{
    QVector<TCustomerField> fields;
    try {
        fields = TCustomerQueries::LoadFields(*UniQuery2, DataModule1->UserId);
    } catch (const db::DbError &e) {
        ::ui::reportIfDamaged(e);
        return;
    }
    for (const TCustomerField &f : std::as_const(fields)) {
        m_customers->setColumnVisible(f.FieldName, f.shown());
        m_customers->setColumnTitle(f.FieldName, f.Title);
    }
}

// Warns through MsgWarn only when the tree has no current item.
QTreeWidgetItem *TFrmCustomer::SelectedNode(const QString &warning) const
{
    QTreeWidgetItem *node = m_ui->treeCustomerType->currentItem();
    if (!node)
        MsgWarn(warning);
    return node;
}

// Callers treat a result of 0 or less as meaning no type.
int TFrmCustomer::SelectedTypeId() const
{
    return TypeIdOf(m_ui->treeCustomerType->currentItem());
}

// A positive id lists that type; anything else falls back to the default listing.
void TFrmCustomer::treeCustomerTypeChange()
{
    const int typeId = SelectedTypeId();
    ShowListing(typeId > 0 ? TCustomerQueries::OfType(DataModule1->UserId, typeId) : TCustomerListing());
}

// The listing is captured by reference, which works because ShowListingOf has finished with it
// before returning.
void TFrmCustomer::ShowListing(const TCustomerListing &listing, bool onWorker)
{
    ShowListingOf([&listing](db::Query &) { return listing; }, onWorker);
}

// Whether it succeeds or fails, m_listing ends up holding the listing this call built, so a
// refresh always reruns it.
void TFrmCustomer::ShowListingOf(const std::function<TCustomerListing(db::Query &)> &makeListing, bool onWorker)
{
    // A listing that fails is still the one a refresh runs again, never the one before it.
    TCustomerListing listing;
    try {
        // The worker opens a connection of its own, and makeListing gets a query on that
        // connection. The page size is read on this thread before the work starts.
        if (onWorker) {
            const int pageSize = m_customers->pageSize();
            TQueryTableModel::TFirstRead first = ::ui::runWork(
                [&] {
                    db::Connection connection;
                    DataModule1->OpenOwnConnection(connection);
                    db::Query query(&connection);
                    listing = makeListing(query);
                    // The count and first page are read on the worker, then handed to open
                    // together with the spec.
                    return TQueryTableModel::readFirst(connection, listing.spec(), pageSize);
                },
                window());
            // Set only after the worker's read succeeded.
            m_listing = listing;
            m_customers->open(DataModule1->UniConnection1, listing.spec(), std::move(first));
        } else {
            listing = makeListing(*UniQuery2);
            m_listing = listing;
            m_customers->open(DataModule1->UniConnection1, listing.spec());
        }
    } catch (...) {
        // If makeListing itself threw, listing is still default-constructed, so a refresh lists
        // what the default listing gives.
        m_listing = listing;
        // No rows of the listing before stay under the new one's count.
        m_customers->close();
        UpdateRecordCount();
        // Rethrown so the caller can report the error; btnSearchClick, for one, catches the
        // DbError.
        throw;
    }
    UpdateRecordCount();
}

void TFrmCustomer::UpdateRecordCount()
{
    // The grid's own count: one COUNT statement per listing.
    m_ui->lblRecordCount->setText(QStringLiteral("共%1条记录").arg(m_customers->rowCount()));
    // Modify and Delete stay enabled only while there is at least one row.
    const bool rows = m_customers->rowCount() > 0;
    m_ui->btnModify->setEnabled(rows);
    m_ui->btnDelete->setEnabled(rows);
}

void TFrmCustomer::RefreshCustomers(int returnTo)
{
    // Field definitions are reapplied only when the customer dialog has flagged them. The flag is
    // then reset, so later refreshes skip this step.
    if (DlgCustomerInfo && DlgCustomerInfo->FieldsChanged) {
        ApplyFieldDefines();
        DlgCustomerInfo->FieldsChanged = false;
    }
    // Taken before the refresh, because ReturnToCustomer needs the old row and column.
    const QModelIndex current = m_ui->DBGridEh1->currentIndex();
    // An inactive model, for example after a failed listing was closed, is reopened from m_listing
    // instead of refreshed.
    if (m_customers->isActive()) {
        // The same statement read again, in the order the user chose; the count follows, also a
        // failed read's.
        const auto count = qScopeGuard([this] { UpdateRecordCount(); });
        m_customers->refresh();
    } else {
        ShowListing(m_listing);
    }
    // Callers pass 0 after an add, a delete, a clear or an import, which leaves the selection as
    // the refresh left it.
    if (returnTo > 0)
        ReturnToCustomer(returnTo, current);
}

// The quick path keeps the old row when it still holds the same ID. Otherwise RowOf looks the row
// up under the reader's current sort field and direction.
void TFrmCustomer::ReturnToCustomer(int id, const QModelIndex &before)
{
    // A changed value of the sorted column moves the customer: its row is looked up by its ID.
    qint64 row = -1;
    const int rowsNow = m_customers->rowCount();
    if (before.isValid() && before.row() < rowsNow &&
        m_customers->value(before.row(), QStringLiteral("ID")).toInt() == id)
        row = before.row();
    else if (const store::TPagedQuery *reader = m_customers->reader()) {
        try {
            // On a database error row stays -1, so the selection is cleared below.
            row = TCustomerQueries::RowOf(*UniQuery2, m_listing, reader->sortField(), reader->sortDescending(), id);
        } catch (const db::DbError &e) {
            ::ui::reportIfDamaged(e);
        }
    }
    if (row < 0 || row >= rowsNow) {
        // No longer listed: nothing stays chosen, so no later command acts on another customer.
        m_ui->DBGridEh1->clearSelection();
        m_ui->DBGridEh1->selectionModel()->clearCurrentIndex();
        return;
    }
    // The columns may have changed with the field definitions.
    const QModelIndex index = m_customers->index(int(row), qBound(0, before.column(), m_customers->columnCount() - 1));
    m_ui->DBGridEh1->setCurrentIndex(index);
    m_ui->DBGridEh1->scrollTo(index);
}

void TFrmCustomer::ShowBirthdayCustomers()
{
    // Passing false lists the whole current month, not just today.
    ShowDateCustomers(QStringLiteral("Birthday"), false);
}

void TFrmCustomer::ShowCustomPrompts(const QString &fieldname)
{
    ShowDateCustomers(fieldname, false);
}

void TFrmCustomer::ShowDateCustomers(const QString &fieldname, bool today)
{
    {
        // The grid no longer follows a type.
        const QSignalBlocker block(m_ui->treeCustomerType);
        m_ui->treeCustomerType->setCurrentItem(nullptr);
        m_ui->treeCustomerType->clearSelection();
    }
    const QDate now = sysclock::today();
    const int user = DataModule1->UserId;
    // With today, the query matches the current month and day; otherwise it matches the current
    // month only.
    ShowListing(today ? TCustomerQueries::OnMonthDay(user, fieldname, now.month(), now.day())
                      : TCustomerQueries::InMonth(user, fieldname, now.month()));
}

// ---- searches

void TFrmCustomer::btnSearchClick()
{
    // The user, type and text are read here on the window's thread; the worker only sees these
    // copies.
    const int user = DataModule1->UserId;
    const int typeId = SelectedTypeId();
    const QString text = m_ui->edtSearch->text();
    try {
        // The shown columns are read afresh: the definitions may have changed where this page did
        // not hear of it (inside the customer dialog, which was then cancelled).
        ShowListingOf(
            [&](db::Query &query) {
                // The fields are loaded on the worker's own query and handed to QuickSearch along
                // with the user, the type and the text.
                return TCustomerQueries::QuickSearch(TCustomerQueries::LoadFields(query, user), user, typeId, text);
            },
            true);
    } catch (const db::DbError &e) {
        // The grid is left empty; without a word that would read as "no such customer".
        MsgErr(QStringLiteral("查找失败>>") + DbErrorText(e));
    }
}

void TFrmCustomer::btnClearSearchClick()
{
    // Only the text is cleared; the grid keeps its listing until the next listing replaces it.
    m_ui->edtSearch->clear();
}

void TFrmCustomer::btnSearchMoreClick()
{
    // The dialog is created once, with this page as parent, and reused on every later click.
    if (!DlgAdSearch)
        new TDlgAdSearch(this);
    DlgAdSearch->TypeId = SelectedTypeId();
    // An accepted filter is listed on a worker, the same way a quick search is.
    if (DlgAdSearch->exec() == QDialog::Accepted)
        ShowListing(DlgAdSearch->Filter(), true);
}

// ---- the type tree

void TFrmCustomer::AddType(QTreeWidgetItem *parent)
{
    // Cancelling the input dialog adds nothing.
    QString name;
    if (!::ui::inputDialogs().getText(this, QStringLiteral("输入..."), QStringLiteral("请输入分组名称："), name))
        return;
    const int id = TCustomerType::AddType(*UniQuery2, TypeIdOf(parent), name);
    // AddType reports failure as an id below 1. In that case no tree item is created.
    if (id < 1) {
        MsgErr(QStringLiteral("操作失败！"));
        return;
    }
    // The new id is stored under kTypeIdRole, where TypeIdOf reads it.
    auto *item = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(m_ui->treeCustomerType, {name});
    item->setData(0, kTypeIdRole, id);
    if (parent)
        parent->setExpanded(true);
    // Making the new type current fires currentItemChanged, so the grid lists the new, empty type.
    m_ui->treeCustomerType->setCurrentItem(item);
    emit OnCustomerChanged();
}

void TFrmCustomer::mnuAddRootTypeClick()
{
    AddType(nullptr);
}

void TFrmCustomer::mnuAddSubTypeClick()
{
    QTreeWidgetItem *node = SelectedNode(QStringLiteral("请选择上级分组！"));
    if (!node)
        return;
    AddType(node);
}

void TFrmCustomer::mnuModifyCurrentTypeClick()
{
    QTreeWidgetItem *node = SelectedNode(QStringLiteral("请选择要修改的分组！"));
    if (!node)
        return;
    // The input starts out with the current name.
    QString name = node->text(0);
    if (!::ui::inputDialogs().getText(this, QStringLiteral("输入..."), QStringLiteral("请输入新分类名称："), name))
        return;
    if (!TCustomerType::UpdateType(*UniQuery2, TypeIdOf(node), name)) {
        MsgErr(QStringLiteral("操作失败！"));
        return;
    }
    // The tree text is updated only after the database update has succeeded.
    node->setText(0, name);
    emit OnCustomerChanged();
}

void TFrmCustomer::mnuDeleteCurrentTypeClick()
{
    QTreeWidgetItem *node = SelectedNode(QStringLiteral("请选择要删除的分组！"));
    if (!node)
        return;
    if (!MsgConf(QStringLiteral("确认要删除分组'") + node->text(0) +
                 QStringLiteral("'并清除该分类下的所有客户资料吗？")))
        return;
    // As the confirmation says, deleting the type also clears the customers filed under it.
    if (!TCustomerType::DeleteType(*UniQuery2, TypeIdOf(node))) {
        MsgErr(QStringLiteral("操作失败！"));
        return;
    }
    // Deleting the item also removes it from the tree, together with any child items.
    delete node;
    // The tree moves its selection to a neighbour, or to nothing after the last type; either way
    // the grid follows it and never keeps the deleted type's rows.
    treeCustomerTypeChange();
    emit OnCustomerChanged();
}

void TFrmCustomer::mnuClearCurrentTypeClick()
{
    // Works from the type id, so a current item without a positive id gets the same warning as
    // having no item at all.
    const int typeId = SelectedTypeId();
    if (typeId <= 0) {
        MsgWarn(QStringLiteral("请选择要清除的分组！"));
        return;
    }
    if (!MsgConf(QStringLiteral("确认要清除当前分组下的所有客户资料吗？")))
        return;
    try {
        TCustomerQueries::ClearType(*UniQuery2, DataModule1->UserId, typeId);
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("清除失败>>") + DbErrorText(e));
        return;
    }
    // Reruns whatever listing is shown, whether it is a type, a search or a month list.
    RefreshCustomers(0);
    emit OnCustomerChanged();
}

void TFrmCustomer::mnuClearAllTypeClick()
{
    if (!MsgConf(QStringLiteral("确认要清除所有客户资料吗？")))
        return;
    try {
        TCustomerQueries::ClearAll(*UniQuery2, DataModule1->UserId);
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("清除失败>>") + DbErrorText(e));
        return;
    }
    RefreshCustomers(0);
    emit OnCustomerChanged();
}

// ---- customers

QVector<int> TFrmCustomer::SelectedIds() const
{
    QVector<int> ids;
    // selectedRows only returns rows whose columns are all selected, and returns them in selection
    // order.
    const QModelIndexList rows = m_ui->DBGridEh1->selectionModel()->selectedRows();
    for (const QModelIndex &r : rows)
        ids << m_customers->value(r.row(), QStringLiteral("ID")).toInt();
    return ids;
}

void TFrmCustomer::btnAddClick()
{
    const int typeId = SelectedTypeId();
    if (typeId <= 0) {
        MsgWarn(QStringLiteral("请选择所属的分组！"));
        return;
    }
    if (!DlgCustomerInfo)
        new TDlgCustomerInfo(this);
    // An added customer leaves the list where it was.
    DlgCustomerInfo->OnRecordChanged = [this](bool) { RefreshCustomers(0); };
    // An ID of -1 tells the dialog it is adding a new customer.
    DlgCustomerInfo->ID = -1;
    DlgCustomerInfo->TypeId = typeId;
    if (DlgCustomerInfo->exec() == QDialog::Accepted)
        emit OnCustomerChanged();
}

void TFrmCustomer::btnModifyClick()
{
    const QModelIndex current = m_ui->DBGridEh1->currentIndex();
    // With no rows or no current cell, a double-click or click does nothing.
    if (m_customers->rowCount() == 0 || !current.isValid())
        return;
    if (!DlgCustomerInfo)
        new TDlgCustomerInfo(this);
    const int id = m_customers->value(current.row(), QStringLiteral("ID")).toInt();
    // The edited customer is found again by its ID, even if the edit moved its row under the
    // current sort.
    DlgCustomerInfo->OnRecordChanged = [this, id](bool) { RefreshCustomers(id); };
    DlgCustomerInfo->ID = id;
    DlgCustomerInfo->TypeId = m_customers->value(current.row(), QStringLiteral("TypeId")).toInt();
    // No OnCustomerChanged is emitted here; only the callback refreshes the grid.
    DlgCustomerInfo->exec();
}

void TFrmCustomer::btnDeleteClick()
{
    const QVector<int> ids = SelectedIds();
    if (ids.isEmpty()) {
        MsgInfo(QStringLiteral("请选择要删除的行！"));
        return;
    }
    if (!MsgConf(QStringLiteral("确认要删除选中的客户资料吗？")))
        return;
    try {
        // Every selected ID is deleted in a single call.
        TCustomerQueries::DeleteCustomers(*UniQuery2, ids);
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("删除失败>>") + DbErrorText(e));
        return;
    }
    RefreshCustomers(0);
    emit OnCustomerChanged();
}

void TFrmCustomer::btnFieldDefinesClick()
{
    if (!DlgCustomerFieldDefines)
        new TDlgCustomerFieldDefines(this);
    // Columns are reapplied only when the dialog is accepted.
    if (DlgCustomerFieldDefines->exec() == QDialog::Accepted)
        ApplyFieldDefines();
}

void TFrmCustomer::btnImportClick()
{
    const int typeId = SelectedTypeId();
    if (typeId <= 0) {
        MsgWarn(QStringLiteral("请选择所属的分组！"));
        return;
    }
    if (!DlgImportCustomer)
        new TDlgImportCustomer(this);
    DlgImportCustomer->TypeId = typeId;
    const bool imported = DlgImportCustomer->exec() == QDialog::Accepted;
    // The grid is refreshed whatever the dialog returns; only an accepted import emits the signal.
    RefreshCustomers(0);
    if (imported)
        emit OnCustomerChanged();
}

void TFrmCustomer::GetSelectedNumbers(QStringList &list, QHash<QString, int> &dict)
{
    if (!m_ui->DBGridEh1->selectionModel()->hasSelection()) {
        MsgInfo(QStringLiteral("请选择要添加的客户！"));
        return;
    }
    // A selection of many thousands takes seconds on the window's thread.
    BusyWork wait;
    const QVector<int> ids = SelectedIds();
    // Remembers the list's starting size, so the error message counts only numbers this call
    // added.
    const qsizetype before = list.size();
    try {
        TCustomerQueries::MobileNumbers(*UniQuery2, ids, [&](const QString &number) {
            // Skips numbers already in dict, whether they came from earlier calls or from this
            // selection. For example, numbers A, B, A with B already present add only A.
            if (dict.contains(number))
                return;
            list.append(number);
            dict.insert(number, 1);
        });
    } catch (const db::DbError &e) {
        // The numbers read so far are handed over; the user must know the rest are missing.
        MsgErr(QStringLiteral("读取客户号码失败，只有%1个号码添加到发送>>").arg(list.size() - before) + DbErrorText(e));
    }
}

// ---- exports

QString TFrmCustomer::ExportFileName(const QString &fileName, bool text)
{
    ::ui::FileDialogRequest request;
    request.title = QStringLiteral("保存客户资料到文件...");
    request.fileName = fileName;
    // The filter and default suffix follow the chosen format.
    request.filter = text ? QStringLiteral("文本文件(*.txt)") : QStringLiteral("Excel文件(*.xlsx)");
    request.defaultSuffix = text ? QStringLiteral("txt") : QStringLiteral("xlsx");
    return ::ui::fileDialogs().getSaveFileName(this, request);
}

namespace {

// The caption of the export's progress box: the one box an export shows, gone before its message.
const QString kExporting = QStringLiteral("正在导出客户资料，请稍候...");

}  // namespace

void TFrmCustomer::ExportGrid(bool text)
{
    // An empty grid never opens the file dialog.
    if (m_customers->rowCount() == 0) {
        MsgWarn(QStringLiteral("无记录可导出！"));
        return;
    }
    // The default file name ends in .txt or .xlsx to match the chosen format.
    const QString path = ExportFileName(text ? QStringLiteral("客户资料.txt") : QStringLiteral("客户资料.xlsx"), text);
    if (path.isEmpty())
        return;
    ::ui::exportGridOnWorker(window(), kExporting, *m_customers, DataModule1->UserId, path, false, text);
}

void TFrmCustomer::ExportTypes(bool all, bool stdfile, bool text)
{
    QTreeWidgetItem *node = nullptr;
    // Exporting a single type needs a selected node; SelectedNode shows the warning when there is
    // none.
    if (!all && !(node = SelectedNode(QStringLiteral("请选择要导出的分组！"))))
        return;
    // An export of every type takes its file name from a system parameter; a single type uses the
    // node's text.
    const QString name = all ? sysparam::AllExportFileName.read(*DataModule1) : node->text(0);
    const int typeId = all ? 0 : TypeIdOf(node);
    const QString path = ExportFileName(name + (text ? QStringLiteral(".txt") : QStringLiteral(".xlsx")), text);
    if (path.isEmpty())
        return;
    // The columns and the tree (a few rows) are read here; the customers on the worker.
    QVector<TCustomerTypeNode> tree;
    // The tree is read fresh from the database, not from the widget, so the type's node carries
    // its children.
    const bool treeRead = TCustomerType::LoadTypesToTree(*UniQuery2, tree, QString());
    // selnode points into tree, which the export lambda captures by reference, so tree must not
    // change while the export runs.
    const TCustomerTypeNode *selnode = all || !treeRead ? nullptr : findNode(tree, typeId);
    // Fails when the tree could not be read, or when the selected type no longer exists in the
    // database.
    if (!treeRead || (!all && !selnode)) {
        MsgErr(QStringLiteral("保存文件失败！>>") +
               (treeRead ? QStringLiteral("分组不存在") : QStringLiteral("无法读取客户分组")));
        return;
    }
    const TExportGrid shown = m_customers->exportGrid();
    // Only Fields and Titles are taken from the grid's export description; the first member is set
    // to null.
    const TExportGrid columns{nullptr, shown.Fields, shown.Titles};
    const int user = DataModule1->UserId;
    ::ui::reportExportOnWorker(window(), kExporting,
                               [&](db::Query &query, const TExportProgress &progress, QString *error) {
                                   return TDataExport::ExportToFile(query, user, tree, selnode, columns, path, stdfile,
                                                                    text, error, progress);
                               });
}
