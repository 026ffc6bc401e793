/*
 * Checks a fresh dialog's old, new and confirmed passwords in that order, focusing the first field
 * at fault, then has the gateway client change the password while the dialog waits. The dialog
 * closes only on success.
 */
#include "ui/shell/uDialogModifyPassword.h"

#include "ui_DlgModifyPassword.h"

#include "gateway/uSmsInterface.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"

TDlgModifyPassword::TDlgModifyPassword(QWidget *parent)
    : TDialogBase(parent), m_ui(std::make_unique<Ui::DlgModifyPassword>())
{
    m_ui->setupUi(this);
}

TDlgModifyPassword::~TDlgModifyPassword() = default;

bool TDlgModifyPassword::FormCloseQuery()
{
    // Passwords are taken exactly as typed: blanks count.
    const QString pswd = m_ui->edtPswd->text();
    const QString npswd = m_ui->edtNPswd->text();
    const QString cpswd = m_ui->edtCPswd->text();
    if (pswd.isEmpty()) {
        MsgWarn(QStringLiteral("请输入旧密码！"));
        m_ui->edtPswd->setFocus();
        return false;
    }
    if (npswd.isEmpty()) {
        MsgWarn(QStringLiteral("请输入新密码！"));
        m_ui->edtNPswd->setFocus();
        return false;
    }
    if (cpswd != npswd) {
        MsgWarn(QStringLiteral("确认密码不符！"));
        m_ui->edtCPswd->setFocus();
        return false;
    }
    // The confirmation equals the new password here, so either carries it. An empty returned text
    // means the gateway accepted the change.
    const QString error = ::ui::runWork([&] { return SmsInterface->ModifyPassword(pswd, cpswd); }, this);
    if (!error.isEmpty()) {
        MsgWarn(error);
        return false;
    }
    MsgInfo(QStringLiteral("密码修改成功！"));
    return true;
}
