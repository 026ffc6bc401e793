// The main window: navigation between the five pages, status bar, tool bar, menus, tray menu,
// service-contact buttons, the notice page, backup and restore, minimising to the tray and closing.
// Every window of the program reports to the user through its four message boxes.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QString>

#include "ui/send/uFrameSendSms.h"

namespace Ui {
class FormMain;
}
class QLabel;
class QMenu;
class QNetworkAccessManager;
class TDlgLogin;
class TLinkLabel;
class TMyCoolTrayIcon;
class TNimoImageButton;

class TFormMain : public QMainWindow, public ISendSmsHost {
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // The rest of the window's creation, starting with the modal login. False when the login was
    // not confirmed: the window is then never shown and the program ends.
    bool FormCreate();

    void MsgInfo(const QString &msg);
    void MsgWarn(const QString &msg);
    void MsgErr(const QString &msg);
    bool MsgConf(const QString &msg);

    void UpdateStatusBar() override;
    void InitUserDatas();
    void ShowPage(int index);
    // Refreshes the balance and the status bar; reports a failure always, a success unless silent.
    void QueryBalence(bool bsilence);
    void BackupDatabaseOnExit();

    // Set while a send is in progress: closing, switching accounts, restoring a backup and the
    // balance commands are refused with a message until it is cleared.
    void SetSendRunning(bool running) override;
    void ShowSendPage() override { lblSendSmsClick(); }
    bool ImportMobileNumbers(QStringList &numbers) override;
    TFrmSendSms *FrmSendSms = nullptr;
    bool SendRunning() const { return FSendRunning; }

    TDlgLogin *LoginDialog() const { return FDlgLogin; }
    QString StatusPanelText(int index) const;
    TLinkLabel *CurrentLabel() const { return FLastLabel; }
    TMyCoolTrayIcon *TrayIcon() const { return MyCoolTrayIcon1; }
    QMenu *TrayMenu() const { return popupMenuTrayIcon; }

    Ui::FormMain *ui;

public slots:
    void lblPromptClick();
    void lblSendSmsClick();
    void lblCustomerClick();
    void lblSmsRecordsClick();
    void lblLuckDrawClick();
    void mnuLoginClick();
    void mnuQueryBalanceClick();
    void mnuExitClick();
    void mnuBackupDatabaseClick();
    void mnuRestoreDatabaseClick();
    void ApplicationEvents1Minimize();
    void MyCoolTrayIcon1DblClick();
    void CustomerTypesChanged();
    void ServiceQQButtonClick(TNimoImageButton *Sender);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormShow();
    bool FormCloseQuery();
    void Navigate(TLinkLabel *label, int page);
    void BuildServiceQQButtons();
    void LoadNotice();
    void UpdateSubAccountButton();
    bool RefusedWhileSending();
    void EndAndRestart();

    TLinkLabel *FLastLabel = nullptr;
    TDlgLogin *FDlgLogin = nullptr;
    TMyCoolTrayIcon *MyCoolTrayIcon1 = nullptr;
    QMenu *popupMenuTrayIcon = nullptr;
    QLabel *FStatusPanels[3] = {};
    QNetworkAccessManager *FNetwork = nullptr;
    bool FSendRunning = false;
    bool FEnding = false;  // closing without the confirmation (restart after a restore)
};

extern TFormMain *FormMain;
