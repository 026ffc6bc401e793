/*
 * Drives the main window's startup the way a user would. createMainWindow queues a zero-delay
 * callback before FormCreate, so the callback runs inside the loop of the login dialog that
 * FormCreate shows. There signIn types the account and password and clicks the button.
 * prepareNormalSend then clicks the send link of a signed-in window and fills the numbers and the
 * text.
 */
#include "MainWindowFixture.h"

#include "ui/kit/LinkLabel.h"
#include "ui/send/uFrameSendSms.h"

void signIn(TDlgLogin *dlg, const QString &account, const QString &pswd)
{
    QLineEdit *accountEdit = ctl<QComboBox>(dlg, "cmbAccount")->lineEdit();
    accountEdit->clear();
    QTest::keyClicks(accountEdit, account);
    ctl<QLineEdit>(dlg, "edtPswd")->clear();
    QTest::keyClicks(ctl<QLineEdit>(dlg, "edtPswd"), pswd);
    QTest::mouseClick(ctl<QPushButton>(dlg, "suiButton1"), Qt::LeftButton);
}

std::unique_ptr<TFormMain> createMainWindow(const QString &account, const QString &pswd, bool cancel)
{
    auto form = std::make_unique<TFormMain>();
    TFormMain *f = form.get();
    // The timer fires only once an event loop runs, here the login dialog's loop inside
    // FormCreate. Queuing it after FormCreate would come too late, because FormCreate returns only
    // once that dialog has closed.
    QTimer::singleShot(0, f, [f, account, pswd, cancel] {
        TDlgLogin *dlg = f->LoginDialog();
        if (!cancel)
            signIn(dlg, account, pswd);
        // A dialog still up after a refused sign-in, or after a cancel, is rejected so that
        // FormCreate returns and createMainWindow can hand back nullptr.
        if (dlg->isVisible())
            dlg->reject();
    });
    if (!form->FormCreate())
        return nullptr;
    return form;
}

TFrmSendSms *prepareNormalSend(TFormMain *form, const QStringList &numbers, const QString &text)
{
    QTest::mouseClick(ctl<TLinkLabel>(form, "lblSendSms"), Qt::LeftButton);
    TFrmSendSms *page = form->FrmSendSms;
    auto *number = ctl<QLineEdit>(page, "edtMobileNumberNormal");
    for (const QString &no : numbers) {
        QTest::keyClicks(number, no);
        // Enter commits each number to the list before the next one is typed.
        QTest::keyClick(number, Qt::Key_Return);
    }
    ctl<QPlainTextEdit>(page, "edtSmsNoteNormal")->setPlainText(text);
    return page;
}
