// The sign-in dialog: remembered accounts and passwords, the sign-in at the gateway, and the
// signed-in account's row and local data.
#pragma once

#include "gateway/uSmsInterface.h"
#include "platform/Database.h"
#include "store/AccountQueries.h"
#include "ui/kit/DialogBase.h"

#include <QString>
#include <QVector>

#include <exception>
#include <functional>
#include <memory>

namespace Ui {
class DlgLogin;
}
class TDlgLogin;
class TDataModule1;

extern TDlgLogin *DlgLogin;

// The request paths the data module loaded from its system parameters, for the gateway client:
// handed over when the program starts and again with every sign-in.
TSmsInterface::RequestPaths RequestPathsOf(const TDataModule1 &dm);

class TDlgLogin : public TLongLivedDialog<TDlgLogin> {
    Q_OBJECT
public:
    explicit TDlgLogin(QWidget *parent = nullptr);
    ~TDlgLogin() override;

    // Whether the last showing ended with a backup put back in place of a damaged file: the program
    // must then start again, at the login.
    bool BackupRestored() const { return FBackupRestored; }

    // Writes or removes the desktop session's start entry; tests replace it.
    std::function<bool(bool, QString *)> SetAutoRunFn;

protected:
    // Signs in; a failed step keeps the dialog open with the user's input.
    bool FormCloseQuery() override;

private slots:
    void cmbAccountChange(const QString &text);
    void Image1Click();
    void chkRunOnWindowStartClick(bool checked);

private:
    void FormCreate();
    void SaveAccount(const QString &account, const QString &pswd);
    void ClearHistoryWithProgress();
    int FindAccount(const QString &text) const;
    // The gateway sign-in, on a worker while the dialog waits.
    QString SignInAtGateway(const QString &account, const QString &pswd, const QString &urlPath);
    // A database error that stops the sign-in; a damaged file comes with the offer to put a backup
    // back, after which the dialog closes.
    void DatabaseStopsSignIn(std::exception_ptr error);

    std::unique_ptr<Ui::DlgLogin> m_ui;
    QVector<TStoredAccount> FListUsers;  // line i belongs to entry i of cmbAccount
    db::Query UniQuery1;
    bool FServerIpUnread = false;  // the address could not be read when the dialog was made
    bool FBackupRestored = false;
};
