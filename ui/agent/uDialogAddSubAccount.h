// The fields of a new sub-account of the signed-in agent, added at the gateway on OK.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class DlgAddSubAccount;
}

class TDlgAddSubAccount : public QDialog {
    Q_OBJECT
public:
    explicit TDlgAddSubAccount(QWidget *parent = nullptr);
    ~TDlgAddSubAccount() override;

    Ui::DlgAddSubAccount *ui() const { return m_ui.get(); }

private:
    // Checks the fields and adds the sub-account; only a success closes the dialog with OK.
    void suiButton1Click();

    std::unique_ptr<Ui::DlgAddSubAccount> m_ui;
};
