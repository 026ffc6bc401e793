// Which customer columns the account shows, and the names and switches of its custom fields. The
// changes are kept in the dialog until "保存(&O)" writes them all in one transaction; "取消(&C)"
// or closing the window discards them.
#pragma once

#include "store/CustomerQueries.h"
#include "ui/kit/DialogBase.h"

#include <memory>

namespace Ui {
class DlgCustomerFieldDefines;
}
class QTableWidget;

class TDlgCustomerFieldDefines : public TLongLivedDialog<TDlgCustomerFieldDefines> {
    Q_OBJECT
public:
    explicit TDlgCustomerFieldDefines(QWidget *parent = nullptr);
    ~TDlgCustomerFieldDefines() override;

    QTableWidget *SystemGrid() const;
    QTableWidget *CustomGrid() const;

signals:
    // The definitions were saved (the reminders built from date fields follow them).
    void fieldsSaved();

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    void FormShow();
    void FillGrids();
    // Checks the custom row's pending changes; a failed rule is shown and the row goes back to
    // the values it had. False when refused.
    bool PostCustomRow(int row);
    TCustomerField RowValues(int row) const;
    void ShowCustomRow(int row, const TCustomerField &f);

    std::unique_ptr<Ui::DlgCustomerFieldDefines> m_ui;
    std::unique_ptr<db::Query> UniQuery1;
    QVector<TCustomerField> m_system;
    QVector<TCustomerField> m_custom;
    int m_pendingRow = -1;
    bool m_filling = false;
};

extern TDlgCustomerFieldDefines *DlgCustomerFieldDefines;
