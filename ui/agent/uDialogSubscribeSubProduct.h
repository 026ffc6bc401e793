// One recharge or reduction of one product quota of one sub-account, sent to the gateway on OK.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class DlgSubscribeSubProduct;
}

class TDlgSubscribeSubProduct : public QDialog {
    Q_OBJECT
public:
    explicit TDlgSubscribeSubProduct(QWidget *parent = nullptr);
    ~TDlgSubscribeSubProduct() override;

    // The sub-account being recharged; set by the caller.
    QString SubAccount;

    Ui::DlgSubscribeSubProduct *ui() const { return m_ui.get(); }

private:
    // Checks the choice and the amount and sends them; only a success closes the dialog with OK.
    void suiButton1Click();

    std::unique_ptr<Ui::DlgSubscribeSubProduct> m_ui;
};
