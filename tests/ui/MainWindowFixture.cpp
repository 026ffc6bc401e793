#include "MainWindowFixture.h"

void signIn(TDlgLogin *dlg, const QString &account, const QString &pswd)
{
    QLineEdit *accountEdit = ctl<QComboBox>(dlg, "cmbAccount")->lineEdit();
    accountEdit->clear();
    QTest::keyClicks(accountEdit, account);
    ctl<QLineEdit>(dlg, "edtPswd")->clear();
    QTest::keyClicks(ctl<QLineEdit>(dlg, "edtPswd"), pswd);
    QTest::mouseClick(ctl<QPushButton>(dlg, "suiButton1"), Qt::LeftButton);
}
