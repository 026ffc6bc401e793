// The sign-in dialog: remembered accounts and passwords, the sign-in at the gateway, and the
// signed-in account's row and local data.
#pragma once

#include "platform/Database.h"

#include <QDialog>
#include <QString>
#include <QVector>

#include <functional>

namespace Ui {
class DlgLogin;
}

class TDlgLogin : public QDialog {
    Q_OBJECT
public:
    explicit TDlgLogin(QWidget *parent = nullptr);
    ~TDlgLogin() override;

    // Closing with OK first signs in; a failed step keeps the dialog open with the user's input.
    void done(int r) override;

    Ui::DlgLogin *ui;
    // Writes or removes the desktop session's start entry; tests replace it.
    std::function<bool(bool)> SetAutoRunFn;

private slots:
    void cmbAccountChange(const QString &text);
    void Image1Click();
    void chkRunOnWindowStartClick(bool checked);

private:
    struct TUserLine {
        QString UserName;
        QString UserPass;  // as stored, scrambled
        int SavePass = 0;
    };

    void FormCreate();
    bool FormCloseQuery();
    void SaveAccount(const QString &account, const QString &pswd);
    void ClearHistoryWithProgress();
    int FindAccount(const QString &text) const;

    QVector<TUserLine> FListUsers;  // line i belongs to entry i of cmbAccount
    // The account the gateway client was last signed in with through this dialog.
    QString FSignedAccount;
    QString FSignedPswd;
    QString FSignedUrlPath;
    db::Query UniQuery1;
};

extern TDlgLogin *DlgLogin;
