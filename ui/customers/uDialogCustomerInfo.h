// Adds a customer to a type or modifies one customer of the account. Its inputs stand for the
// columns of CustomerInfo by name (a three-letter prefix and the column); the account's custom
// fields that are switched on and shown appear as rows on the second tab.
#pragma once

#include "ui/kit/DialogBase.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class DlgCustomerInfo;
}
namespace db {
class Query;
}
class TFrmCustomField;

class TDlgCustomerInfo : public TLongLivedDialog<TDlgCustomerInfo> {
    Q_OBJECT
public:
    explicit TDlgCustomerInfo(QWidget *parent = nullptr);
    ~TDlgCustomerInfo() override;

    int ID = -1;  // ≤ 0: a new customer
    int TypeId = 0;
    bool FieldsChanged = false;
    // Called after each successful save; modified is false after an insert.
    std::function<void(bool modified)> OnRecordChanged;

    // The columns the dialog writes, in the order of its inputs and then of its custom rows.
    QStringList GetFieldNames() const;
    QList<TFrmCustomField *> CustomFields() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    void FormShow();
    void ClearInputs();
    void CreateCustomFields();
    bool SaveCustomer();
    void btnFieldDefinesClick();
    QList<QWidget *> BaseInputs() const;
    QString InputValue(QWidget *w) const;

    std::unique_ptr<Ui::DlgCustomerInfo> m_ui;
    std::unique_ptr<db::Query> UniQuery1;
};

extern TDlgCustomerInfo *DlgCustomerInfo;
