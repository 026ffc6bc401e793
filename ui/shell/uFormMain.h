// The main window: navigation between the five pages, status bar, tool bar, menus, tray menu,
// service-contact buttons, the notice page, backup and restore, minimising to the tray and closing.
// Every window of the program reports to the user through its four message boxes.
#pragma once

#include "ui/agent/ISubAccountHost.h"
#include "ui/luckdraw/ILuckDrawHost.h"
#include "ui/prompt/IPromptHost.h"
#include "ui/records/ISmsRecordsHost.h"
#include "ui/send/ISendSmsHost.h"

#include <QMainWindow>
#include <QString>
#include <QVector>

#include <memory>

namespace Ui {
class FormMain;
}
class QAction;
class QLabel;
class QMenu;
class TDlgLogin;
class TFrmCustomer;
class TFrmPrompt;
class TFrmLuckDraw;
class TFrmSendSms;
class TFrmSmsRecords;
class TLinkLabel;
class TMyCoolTrayIcon;
class TNimoImageButton;
class TNoticePage;

class TFormMain : public QMainWindow,
                  public ISendSmsHost,
                  public ISmsRecordsHost,
                  public IPromptHost,
                  public ISubAccountHost,
                  public ILuckDrawHost {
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
    // Refreshes the balance and the status bar and returns once the gateway has answered, so that the
    // caller reads the product list as it is now (the window is held meanwhile); reports a failure
    // always, a success unless silent. A failure keeps the balances known before on show, marked as
    // not current.
    void QueryBalence(bool bsilence) override;
    // The send page's refresh after a send: in the background, not refused while the send winds up,
    // and quiet: a failure only marks the balances in the status bar as not current.
    void RefreshBalance() override;
    void BackupDatabaseOnExit();

    // Sets every command's state (its actions in the menus, the tool bar and the tray) from the
    // program's state: signed in, agent, a send running, work waiting on a worker.
    void UpdateCommandState();

    void ShowSendPage() override { lblSendSmsClick(); }
    bool ImportMobileNumbers(QStringList &numbers) override;
    bool ChooseSmsNote(QString &note) override;
    TFrmSendSms *FrmSendSms = nullptr;
    void PreviewVarSms(const QString &note, const QString &table, const QStringList &fields) override;
    // The records page hands numbers to the send page.
    void ResendSms(int id) override;
    void SendSms(const QString &numbers) override;
    TFrmSmsRecords *FrmSmsRecords = nullptr;
    TFrmCustomer *FrmCustomer = nullptr;
    // The customer page's "添加到发送": its selected customers' numbers go to the send page.
    void FrmCustomerbtnAddToSendClick();

    // The reminder page's links.
    void ShowCustomersOfField(const QString &fieldName) override;
    bool SendAutoRemindSms(int id) override;
    void ShowTodayRecords() override;
    void ShowFieldDefines() override;
    TFrmPrompt *FrmPrompt = nullptr;
    TFrmLuckDraw *TFrmLuckDraw1 = nullptr;
    bool SendRunning() const;

    TDlgLogin *LoginDialog() const { return m_dlgLogin; }
    // Ending for a start again (a backup was put back): the program creates nothing more.
    bool Restarting() const { return m_ending; }
    QString StatusPanelText(int index) const;
    TLinkLabel *CurrentLabel() const { return FLastLabel; }
    TNoticePage *NoticePage() const { return m_notice; }
    TMyCoolTrayIcon *TrayIcon() const { return MyCoolTrayIcon1; }
    QMenu *TrayMenu() const { return popupMenuTrayIcon; }

public slots:
    void lblPromptClick();
    void lblSendSmsClick();
    void lblCustomerClick();
    void lblSmsRecordsClick();
    void lblLuckDrawClick();
    void mnuLoginClick();
    void mnuQueryBalanceClick();
    void btnSmsNotesClick();
    void btnSubAccountManagerClick();
    void actQueryReportClick();
    void mnuModifyPasswordClick();
    void mnuQueryMobileCodeClick();
    void mnuAboutClick();
    void btnSystemSettingClick();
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
    // When a command may run.
    enum class TCommandRule {
        Always,           // also while a send runs
        NotWhileSending,  // changes the account, the products or the pending rows
    };
    struct TCommand {
        QVector<QAction *> actions;  // the same command in the menu, the tray menu, the tool bar
        void (TFormMain::*run)() = nullptr;
        TCommandRule rule = TCommandRule::Always;
        bool needsSignIn = false;
        bool needsProducts = false;  // uses or changes the product list: waits for a balance refresh
    };
    void DefineCommands();
    void RunCommand(const TCommand &command);

    void FormShow();
    bool FormCloseQuery();
    // Shows the page of a navigation label; false when it was the page shown already.
    bool Navigate(TLinkLabel *label, int page);
    void BuildServiceQQButtons();
    void LoadNotice();
    // What a balance refresh tells beyond the status bar.
    enum class TBalanceReport {
        Everything,     // asked for by the user: the failure or "更新余量完成！"
        FailureOnly,    // silent: a failure only
        StatusBarOnly,  // automatic: nothing, the status bar marks a failure
    };
    // Refreshes the balance in the background (the status bar says so meanwhile).
    void StartBalanceRefresh(TBalanceReport report);
    void BalanceRefreshed(const QString &error, TBalanceReport report);
    QString BalanceText();
    // The status bar's panels; a count that cannot be read the first time is raised once they are
    // filled (UpdateStatusBar shows it).
    void FillStatusBar();
    void UpdateSubAccountButton();
    void EndAndRestart();

    std::unique_ptr<Ui::FormMain> m_ui;
    QVector<TCommand> m_commands;
    TLinkLabel *FLastLabel = nullptr;
    TDlgLogin *m_dlgLogin = nullptr;
    TMyCoolTrayIcon *MyCoolTrayIcon1 = nullptr;
    QMenu *popupMenuTrayIcon = nullptr;
    QLabel *m_statusPanels[3] = {};
    // What the browser "今日公告" shows.
    TNoticePage *m_notice = nullptr;
    QString m_lastProducts;  // the balances of the last refresh that succeeded
    QString m_balanceError;  // why the last refresh failed; empty once the balances are current
    QString m_countError;    // why today's count cannot be read; empty while it reads
    bool m_ending = false;   // closing without the confirmation (restart after a restore)
};

extern TFormMain *FormMain;
