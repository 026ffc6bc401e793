// The signed-in agent's sub-accounts: its own products, the sub-accounts with their product quotas
// (add, delete, recharge, reduce, unsubscribe) and a sub-account's daily send counts.
#pragma once

#include "platform/Database.h"
#include "ui/kit/DialogBase.h"

#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class DlgSubAccount;
}
class ISubAccountHost;
class TDlgSubAccount;
class TQueryTableModel;

extern TDlgSubAccount *DlgSubAccount;

class TDlgSubAccount : public TLongLivedDialog<TDlgSubAccount> {
    Q_OBJECT
public:
    TDlgSubAccount(ISubAccountHost *host, QWidget *parent = nullptr);
    ~TDlgSubAccount() override;

    Ui::DlgSubAccount *ui() const { return m_ui.get(); }
    // The proposal for a new sub-account's extension: one above the highest listed, "00" after
    // "99" or when none is above 00.
    QString ProposedExtno() const;

    void LoadAccountProducts();
    void LoadSubAccounts();
    void LoadSubAccountProducts();

    void btnAddSubAccountClick();
    void btnDeleteSubAccountClick();
    void btnSubscribeClick();
    void btnUnsubscribeClick();
    void btnSumClick();

    // Creates and shows the small dialogs; tests answer them here before they run modally.
    std::function<void(QDialog *)> BeforeShowModal;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void lstSubAccountSelectItem();
    // The name of the selected sub-account row; empty when none is selected.
    QString SelectedSubAccount() const;
    bool HasSelectedSubAccount() const;
    void AfterProductChange();
    int ShowSmallDialog(QDialog *dialog);

    std::unique_ptr<Ui::DlgSubAccount> m_ui;
    ISubAccountHost *m_host;
    db::Query UniQuery1;
    TQueryTableModel *m_report = nullptr;
};
