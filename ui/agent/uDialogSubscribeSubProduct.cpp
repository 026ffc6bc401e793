/*
 * Sends one quota change for the sub-account the caller stored in SubAccount. The product and
 * amount are checked first, then turned into a signed amount and passed to AgentProductSubscribe.
 * The dialog is accepted only when the gateway reports no error.
 */
#include "ui/agent/uDialogSubscribeSubProduct.h"

#include "ui_DlgSubscribeSubProduct.h"

#include "gateway/uSmsInterface.h"
#include "store/Common.h"
#include "ui/kit/DigitsOnly.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"

TDlgSubscribeSubProduct::TDlgSubscribeSubProduct(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DlgSubscribeSubProduct>())
{
    m_ui->setupUi(this);
    ::ui::allowDigitsOnly(m_ui->edtSendNum);
    connect(m_ui->suiButton1, &QPushButton::clicked, this,
            ::ui::guarded(this, &TDlgSubscribeSubProduct::suiButton1Click));
}

TDlgSubscribeSubProduct::~TDlgSubscribeSubProduct() = default;

void TDlgSubscribeSubProduct::suiButton1Click()
{
    const int index = m_ui->cmbProduct->currentIndex();
    if (index < 0) {
        MsgInfo(QStringLiteral("请选择产品！"));
        m_ui->cmbProduct->setFocus();
        return;
    }
    const QString amount = TrimText(m_ui->edtSendNum->text());
    // Amounts such as "0" or "000" convert to 0 and are refused like an empty field.
    if (amount.isEmpty() || StrToInt(amount) == 0) {
        MsgInfo(QStringLiteral("请输入额度！"));
        m_ui->edtSendNum->setFocus();
        return;
    }
    // chkDown prefixes a minus sign, and the number is re-formatted. For example, "050" with
    // chkDown checked is sent as "-50".
    const QString sendNum =
        (m_ui->chkDown->isChecked() ? QStringLiteral("-") : QString()) + QString::number(StrToInt(amount));
    // The id comes from the hidden id combo at the same index as the chosen name; the caller fills
    // both combos in the same order.
    const QString productId = m_ui->cmbProductId->itemText(index);
    const QString error =
        ::ui::runWork([&] { return SmsInterface->AgentProductSubscribe(SubAccount, productId, sendNum); }, this);
    if (!error.isEmpty()) {
        MsgWarn(QStringLiteral("充值失败>>") + error);
        return;
    }
    accept();
}
