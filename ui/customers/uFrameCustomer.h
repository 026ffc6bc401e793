// The customer page: the account's type tree on the left and, in a grid on the right, the
// customers of the chosen type, of a search or of a month list, with the columns the account's
// field definitions switch on and name.
#pragma once

#include "store/CustomerQueries.h"
#include "store/uDataExport.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class FrmCustomer;
}
class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TQueryTableModel;

class TFrmCustomer : public QWidget {
    Q_OBJECT
public:
    explicit TFrmCustomer(QWidget *parent = nullptr);
    ~TFrmCustomer() override;

    // Reloads the field definitions and the type tree, then lists the first type.
    void InitDatas();
    // The account's customers whose birthday falls in the current month, of every type.
    void ShowBirthdayCustomers();
    // The same for a date column (Birthday or CustomField11..CustomField20).
    void ShowCustomPrompts(const QString &fieldname);
    // The account's customers, of every type, whose date column falls in the current month or,
    // with today, on today's month and day. The tree selection is dropped first.
    void ShowDateCustomers(const QString &fieldname, bool today);
    // Appends the numbers of the selected rows to list, skipping keys of dict (and adding to it).
    void GetSelectedNumbers(QStringList &list, QHash<QString, int> &dict);

    TQueryTableModel *Customers() const { return m_customers; }
    QTreeWidget *TypeTree() const;
    QTableView *Grid() const;
    QPushButton *AddToSendButton() const;
    QPushButton *FieldDefinesButton() const;
    QLabel *RecordCountLabel() const;

    QMenu *popMenuCustomerType = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *mnuAdd = nullptr;
    QAction *mnuAddRootType = nullptr;
    QAction *mnuAddSubType = nullptr;
    QAction *mnuModifyCurrentType = nullptr;
    QAction *mnuDeleteCurrentType = nullptr;
    QAction *mnuClearCurrentType = nullptr;
    QAction *mnuClearAllType = nullptr;
    QAction *mnuExportCurrentTypeToExcel = nullptr;
    QAction *mnuExportCurrentTypeToText = nullptr;
    QAction *mnuExportCurrentTypeToStdExcel = nullptr;
    QAction *mnuExportCurrentTypeToStdText = nullptr;
    QAction *mnuExportAllTypeToExcel = nullptr;
    QAction *mnuExportAllTypeToText = nullptr;
    QAction *mnuExportAllTypeToStdExcel = nullptr;
    QAction *mnuExportAllTypeToStdText = nullptr;
    QAction *Excel1 = nullptr;  // grid menu 导出 → 到Excel文件
    QAction *N17 = nullptr;     // grid menu 导出 → 到文本文件
    QAction *N19 = nullptr;     // grid menu 添加到发送

signals:
    // The types or the set of customers changed on this page.
    void OnCustomerChanged();

public slots:
    void treeCustomerTypeChange();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnFieldDefinesClick();
    void btnImportClick();
    void btnSearchClick();
    void btnClearSearchClick();
    void btnSearchMoreClick();
    void mnuAddRootTypeClick();
    void mnuAddSubTypeClick();
    void mnuModifyCurrentTypeClick();
    void mnuDeleteCurrentTypeClick();
    void mnuClearCurrentTypeClick();
    void mnuClearAllTypeClick();

protected:
private:
    void BuildMenus();
    void ApplyFieldDefines();
    // Lists the customers of listing and shows their count.
    // onWorker: counted and its first page read on a worker (a search reads the whole account).
    void ShowListing(const TCustomerListing &listing, bool onWorker = false);
    // The same for a listing that makeListing builds with a query on the connection it is read on.
    void ShowListingOf(const std::function<TCustomerListing(db::Query &)> &makeListing, bool onWorker);
    // Runs the last listing again in the grid's order; with returnTo (a modified customer's ID)
    // that customer becomes the current row again.
    void RefreshCustomers(int returnTo);
    void ReturnToCustomer(int id, const QModelIndex &before);
    void UpdateRecordCount();
    int SelectedTypeId() const;
    // The selected type's node; without one, warning is shown and null returned.
    QTreeWidgetItem *SelectedNode(const QString &warning) const;
    QVector<int> SelectedIds() const;
    void AddType(QTreeWidgetItem *parent);
    void ExportGrid(bool text);
    void ExportTypes(bool all, bool stdfile, bool text);
    QString ExportFileName(const QString &fileName, bool text);

    std::unique_ptr<Ui::FrmCustomer> m_ui;
    TQueryTableModel *m_customers;
    std::unique_ptr<db::Query> UniQuery2;  // field definitions, counts, the type tree
    TCustomerListing m_listing;
};
