// Brings customers into one type from a workbook (.xls, .xlsx) or a tab-separated text file, in
// the standard layouts or with a mapping of the account's fields to the columns of a worksheet.
// Shows the first three data rows, imports in one transaction off the window's thread, removes
// repeated numbers within the type and reports the counts.
#pragma once

#include "store/CustomerImport.h"
#include "store/CustomerQueries.h"
#include "ui/kit/DialogBase.h"

#include <QStringList>

#include <memory>

namespace Ui {
class DlgImportCustomer;
}
namespace wb {
class Workbook;
class Worksheet;
}  // namespace wb
class QComboBox;

class TDlgImportCustomer : public TLongLivedDialog<TDlgImportCustomer> {
    Q_OBJECT
public:
    explicit TDlgImportCustomer(QWidget *parent = nullptr);
    ~TDlgImportCustomer() override;

    int TypeId = 0;
    bool Importing() const { return m_importing; }

    // The mapping's letter chooser of a field (by title); tests and the user pick from it.
    QComboBox *MappingOf(const QString &title) const;
    void done(int r) override;

    // The elapsed time as the summary shows it ("1小时5秒", "300毫秒", "2秒").
    static QString ElapsedText(qint64 ms);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool FormCloseQuery() override;

private:
    void FormShow();
    void optExcelClick(bool text);
    void optCustomClick();
    void btnSelectFileClick();
    void chkFirstRowClick();
    void cmbWorkSheetsChange();
    void LoadExcelFile();
    void LoadFieldTitles();
    void ClearPreview();
    void ShowPreview();
    void ResetCustomColumns();
    void MappingChanged(int row);
    bool ImportCustomers(TImportCounts &counts);
    TImportLayout Layout() const;
    const wb::Worksheet *SelectedSheet() const;
    void NoData();

    std::unique_ptr<Ui::DlgImportCustomer> m_ui;
    std::unique_ptr<db::Query> UniQuery1;
    std::unique_ptr<wb::Workbook> XLS;
    QVector<TCustomerField> m_mapping;  // the rows of the mapping grid
    QStringList m_keys;                 // the letters of the selected worksheet's columns
    QStringList m_picks;                // their shown texts
    int FStartRow = 1;
    bool m_importing = false;
    bool m_closeRequested = false;
    bool m_filling = false;
};

extern TDlgImportCustomer *DlgImportCustomer;
