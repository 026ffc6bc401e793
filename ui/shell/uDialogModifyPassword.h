// Changes the signed-in account's password at the gateway; a fresh dialog for every change.
#pragma once

#include "ui/kit/DialogBase.h"

#include <memory>

namespace Ui {
class DlgModifyPassword;
}

class TDlgModifyPassword : public TDialogBase {
    Q_OBJECT
public:
    explicit TDlgModifyPassword(QWidget *parent = nullptr);
    ~TDlgModifyPassword() override;

    Ui::DlgModifyPassword *ui() const { return m_ui.get(); }

protected:
    // The checks and the change at the gateway; a refusal keeps the dialog open with the input.
    bool FormCloseQuery() override;

private:
    std::unique_ptr<Ui::DlgModifyPassword> m_ui;
};
