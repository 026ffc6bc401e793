#include "MainWindowFixture.h"

#include "ui_DlgLogin.h"

void signIn(TDlgLogin *dlg, const QString &account, const QString &pswd)
{
    QLineEdit *accountEdit = dlg->ui->cmbAccount->lineEdit();
    accountEdit->clear();
    QTest::keyClicks(accountEdit, account);
    dlg->ui->edtPswd->clear();
    QTest::keyClicks(dlg->ui->edtPswd, pswd);
    QTest::mouseClick(dlg->ui->suiButton1, Qt::LeftButton);
}
