#include "ui/shell/uFormMain.h"

#include "ui_FormMain.h"

#include "gateway/HttpTransport.h"
#include "gateway/uSmsInterface.h"
#include "platform/Clock.h"
#include "store/Common.h"
#include "store/uDataModule.h"
#include "ui/agent/uDialogSubAccount.h"
#include "ui/customers/uDialogCustomerFieldDefines.h"
#include "ui/customers/uFrameCustomer.h"
#include "ui/kit/CommandState.h"
#include "ui/kit/Guard.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/MyCoolTrayIcon.h"
#include "ui/kit/NimoImageButton.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"
#include "ui/lookup/uDialogQueryMobileCode.h"
#include "ui/luckdraw/uFrameLuckDraw.h"
#include "ui/notes/uDialogSmsNotes.h"
#include "ui/prompt/uFramePrompt.h"
#include "ui/records/uDialogQueryReport.h"
#include "ui/records/uFrameSmsRecords.h"
#include "ui/send/uDialogImportMobileNumber.h"
#include "ui/send/uDialogSmsVarPreview.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/settings/uDialogSetting.h"
#include "ui/shell/NoticePage.h"
#include "ui/shell/RunningProgram.h"
#include "ui/shell/uDialogAbout.h"
#include "ui/shell/uDialogLogin.h"
#include "ui/shell/uDialogModifyPassword.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QUrl>

TFormMain *FormMain = nullptr;

namespace {

// Ends the program's message loop; a window driven without one (in tests) is only closed.
void endApplication()
{
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}

}  // namespace

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::FormMain>())
{
    Q_INIT_RESOURCE(mainimages);
    m_ui->setupUi(this);
    m_notice = new TNoticePage(m_ui->brsNotice);
    FormMain = this;
    ::ui::commandState().reset();
    FrmSendSms = new TFrmSendSms(this, m_ui->SendSms);
    m_ui->SendSms->layout()->addWidget(FrmSendSms);
    FrmSendSms->placeSendProgressOver(m_ui->nbClient);
    FrmSmsRecords = new TFrmSmsRecords(this, m_ui->SmsRecords);
    m_ui->SmsRecords->layout()->addWidget(FrmSmsRecords);
    FrmCustomer = new TFrmCustomer(m_ui->Customer);
    m_ui->Customer->layout()->addWidget(FrmCustomer);
    connect(FrmCustomer, &TFrmCustomer::OnCustomerChanged, this, ::ui::guarded(this, &TFormMain::CustomerTypesChanged));
    connect(FrmCustomer->AddToSendButton(), &QPushButton::clicked, this,
            ::ui::guarded(this, &TFormMain::FrmCustomerbtnAddToSendClick));
    FrmPrompt = new TFrmPrompt(this, m_ui->Prompt);
    m_ui->Prompt->layout()->addWidget(FrmPrompt);
    TFrmLuckDraw1 = new TFrmLuckDraw(this, m_ui->LuckDraw);
    TFrmLuckDraw1->setObjectName(QStringLiteral("TFrmLuckDraw1"));
    m_ui->LuckDraw->layout()->addWidget(TFrmLuckDraw1);
    setWindowIcon(QIcon(QStringLiteral(":/main/images/app.png")));

    // The tool bar's buttons are faces of the menu's commands.
    const struct {
        TNimoImageButton *button;
        QAction *action;
        const char *picture;
    } buttons[] = {
        {m_ui->NimoImageButton1, m_ui->mnuLogin, "login"},
        {m_ui->NimoImageButton3, m_ui->actQueryReport, "report"},
        {m_ui->NimoImageButton4, m_ui->mnuQueryBalance, "balance"},
        {m_ui->btnSubAccountManager, m_ui->actSubAccountManager, "subaccount"},
        {m_ui->btnSmsNotes, m_ui->actSmsNotes, "notes"},
        {m_ui->btnSystemSetting, m_ui->N9, "setting"},
        {m_ui->NimoImageButton2, m_ui->mnuExit, "exit"},
    };
    for (const auto &b : buttons) {
        b.button->setPicture(QPixmap(QStringLiteral(":/main/images/%1.png").arg(QLatin1String(b.picture))));
        b.button->setAction(b.action);
    }

    for (int i = 0; i < 3; ++i) {
        m_statusPanels[i] = new QLabel(this);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_ui->suiStatusBar1->addWidget(m_statusPanels[i], i == 2 ? 1 : 0);
    }

    popupMenuTrayIcon = new QMenu(this);
    popupMenuTrayIcon->setObjectName(QStringLiteral("popupMenuTrayIcon"));
    popupMenuTrayIcon->addAction(m_ui->N7);
    popupMenuTrayIcon->addAction(m_ui->S1);
    popupMenuTrayIcon->addSeparator();
    popupMenuTrayIcon->addAction(m_ui->mnuExit);
    MyCoolTrayIcon1 = new TMyCoolTrayIcon(this);
    MyCoolTrayIcon1->setIcon(windowIcon());
    MyCoolTrayIcon1->setContextMenu(popupMenuTrayIcon);
    connect(MyCoolTrayIcon1, &QSystemTrayIcon::activated, this,
            ::ui::guarded([this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick)
                    MyCoolTrayIcon1DblClick();
            }));

    const struct {
        TLinkLabel *label;
        void (TFormMain::*click)();
    } labels[] = {
        {m_ui->lblPrompt, &TFormMain::lblPromptClick},     {m_ui->lblSendSms, &TFormMain::lblSendSmsClick},
        {m_ui->lblCustomer, &TFormMain::lblCustomerClick}, {m_ui->lblSmsRecords, &TFormMain::lblSmsRecordsClick},
        {m_ui->lblLuckDraw, &TFormMain::lblLuckDrawClick},
    };
    for (const auto &l : labels)
        connect(l.label, &TLinkLabel::clicked, this, ::ui::guarded(this, l.click));

    DefineCommands();
    connect(&::ui::commandState(), &TCommandState::changed, this, ::ui::guarded(this, &TFormMain::UpdateCommandState));
    UpdateCommandState();
}

TFormMain::~TFormMain()
{
    if (FormMain == this)
        FormMain = nullptr;
}

// ---- commands

void TFormMain::DefineCommands()
{
    using R = TCommandRule;
    const auto &u = *m_ui;
    m_commands = {
        {{u.mnuLogin}, &TFormMain::mnuLoginClick, R::NotWhileSending, false, true},
        {{u.actQueryReport}, &TFormMain::actQueryReportClick, R::Always, true},
        {{u.mnuQueryBalance}, &TFormMain::mnuQueryBalanceClick, R::NotWhileSending, true, true},
        {{u.actSubAccountManager}, &TFormMain::btnSubAccountManagerClick, R::NotWhileSending, true, true},
        {{u.actSmsNotes}, &TFormMain::btnSmsNotesClick, R::Always, false},
        {{u.N9, u.S1}, &TFormMain::btnSystemSettingClick, R::Always, false},
        {{u.mnuExit}, &TFormMain::mnuExitClick, R::Always, false},
        // A copy of the file while a send writes to it could be torn.
        {{u.mnuBackupDatabase}, &TFormMain::mnuBackupDatabaseClick, R::NotWhileSending, false},
        {{u.mnuRestoreDatabase}, &TFormMain::mnuRestoreDatabaseClick, R::NotWhileSending, false},
        {{u.mnuModifyPassword}, &TFormMain::mnuModifyPasswordClick, R::NotWhileSending, true},
        {{u.mnuQueryMobileCode}, &TFormMain::mnuQueryMobileCodeClick, R::Always, false},
        {{u.mnuAbout}, &TFormMain::mnuAboutClick, R::Always, false},
        {{u.N7}, &TFormMain::MyCoolTrayIcon1DblClick, R::Always, false},
    };
    for (int i = 0; i < m_commands.size(); ++i)
        for (QAction *action : std::as_const(m_commands[i].actions))
            connect(action, &QAction::triggered, this, ::ui::guarded([this, i] { RunCommand(m_commands[i]); }));
}

void TFormMain::RunCommand(const TCommand &command)
{
    // A disabled action never triggers; a command that arrives all the same is refused here.
    if (command.rule == TCommandRule::NotWhileSending && ::ui::commandState().refused())
        return;
    // The status bar says what it waits for.
    if (command.needsProducts && ::ui::commandState().refreshing())
        return;
    if (command.run)
        (this->*command.run)();
}

void TFormMain::UpdateCommandState()
{
    const TCommandState &state = ::ui::commandState();
    for (const TCommand &command : std::as_const(m_commands)) {
        bool enabled = !state.busy();
        if (command.rule == TCommandRule::NotWhileSending)
            enabled = enabled && !state.sending();
        if (command.needsSignIn)
            enabled = enabled && state.signedIn();
        if (command.needsProducts)
            enabled = enabled && !state.refreshing();
        for (QAction *action : command.actions)
            action->setEnabled(enabled);
    }
    // Bringing the window back from the tray is never held up.
    m_ui->N7->setEnabled(true);
    m_ui->actSubAccountManager->setVisible(state.agent());
}

bool TFormMain::SendRunning() const
{
    return ::ui::commandState().sending();
}

bool TFormMain::FormCreate()
{
    setWindowTitle(AppTitle());

    m_dlgLogin = new TDlgLogin(this);
    if (m_dlgLogin->exec() != QDialog::Accepted) {
        // A backup put back in place of a damaged file: the program starts again, at the login.
        if (m_dlgLogin->BackupRestored())
            EndAndRestart();
        return false;
    }
    ::ui::commandState().setSignedIn(true);

    FLastLabel = nullptr;
    // The reminder page is first; InitUserDatas fills it with the other pages.
    Navigate(m_ui->lblPrompt, 0);
    InitUserDatas();
    MyCoolTrayIcon1->setToolTip(AppTitle());
    return true;
}

// ---- message boxes

void TFormMain::MsgInfo(const QString &msg)
{
    ::MsgInfo(msg);
}

void TFormMain::MsgWarn(const QString &msg)
{
    ::MsgWarn(msg);
}

void TFormMain::MsgErr(const QString &msg)
{
    ::MsgErr(msg);
}

bool TFormMain::MsgConf(const QString &msg)
{
    return ::MsgConf(msg);
}

// ---- showing

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show is the window system restoring a minimised window, not a new showing.
    if (!event->spontaneous())
        FormShow();
}

void TFormMain::FormShow()
{
    ::ui::runEachGuarded({
        [this] { LoadNotice(); },
        [this] { BuildServiceQQButtons(); },
        [this] { FrmCustomer->InitDatas(); },
    });
    // Saved field definitions rebuild the date-field reminders (the dialog exists once the
    // program has created its long-lived dialogs, before the first showing).
    if (DlgCustomerFieldDefines)
        connect(DlgCustomerFieldDefines, &TDlgCustomerFieldDefines::fieldsSaved, FrmPrompt,
                &TFrmPrompt::CreateCustomPrompts, Qt::UniqueConnection);
    // The agent check is a gateway request: it runs once the window is on the screen, not in
    // the middle of showing it.
    QTimer::singleShot(0, this, ::ui::guarded(this, &TFormMain::UpdateSubAccountButton));
}

void TFormMain::LoadNotice()
{
    m_notice->Load(sysparam::NoticeWebSite.read(*DataModule1));
}

void TFormMain::BuildServiceQQButtons()
{
    QWidget *box = m_ui->pnlServiceQQsContents;
    // The buttons of an earlier showing go first, so showing again never doubles them.
    for (TNimoImageButton *old : box->findChildren<TNimoImageButton *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;

    const QStringList &lines = DataModule1->ServiceQQs();
    const QPixmap picture = m_ui->imgQQ->pixmap();
    int top = 0, bottom = 0;
    for (int k = 0; k < lines.size(); ++k) {
        const int column = k % 2;
        auto *button = new TNimoImageButton(box);
        button->setObjectName(QStringLiteral("ServiceQQ%1").arg(k));
        button->setText(lines.at(k).section(QLatin1Char('='), 0, 0));
        button->setPicture(picture);
        button->setTag(k);
        QFont f = button->font();
        f.setPointSize(9);
        button->setFont(f);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(lines.at(k).section(QLatin1Char('='), 1));
        button->setGeometry(column * 77 + column * 4, top, 77, button->height());
        connect(button, &TNimoImageButton::clicked, this,
                ::ui::guarded([this, button] { ServiceQQButtonClick(button); }));
        button->show();
        bottom = top + button->height();
        if (column == 1)
            top += button->height() + 4;
    }
    box->resize(2 * 77 + 4, bottom);
}

void TFormMain::ServiceQQButtonClick(TNimoImageButton *Sender)
{
    const QStringList &lines = DataModule1->ServiceQQs();
    const int k = Sender->Tag();
    if (k < 0 || k >= lines.size())
        return;
    const QString number = lines.at(k).section(QLatin1Char('='), 1);
    ::ui::desktop().openUrl(
        QUrl(QStringLiteral(SMS_CHAT_LINK).arg(QString::fromLatin1(QUrl::toPercentEncoding(number)))));
}

void TFormMain::UpdateSubAccountButton()
{
    ::ui::commandState().setAgent(::ui::runWork([] { return SmsInterface->IsAgentUser(); }, this));
}

// ---- the account's data

void TFormMain::InitUserDatas()
{
    // A page whose tables cannot be read (a damaged file) is left empty with a message; the others
    // load, and the window opens, where a backup can be put back.
    ::ui::runEachGuarded({
        [this] { FillStatusBar(); },
        [this] { FrmSendSms->InitUserDatas(); },
        [this] { FrmSmsRecords->Load(); },
        [this] { FrmCustomer->InitDatas(); },
        [this] { FrmPrompt->InitDatas(); },
    });
}

void TFormMain::FrmCustomerbtnAddToSendClick()
{
    QStringList numbers;
    QHash<QString, int> dict;
    FrmCustomer->GetSelectedNumbers(numbers, dict);
    FrmSendSms->FrmCustomerbtnAddToSendClick(numbers);
}

bool TFormMain::ImportMobileNumbers(QStringList &numbers)
{
    return DlgImportMobileNumber && DlgImportMobileNumber->Execute(numbers);
}

bool TFormMain::ChooseSmsNote(QString &note)
{
    if (!DlgSmsNotes)
        return false;
    DlgSmsNotes->SetShowSelected(true);
    if (DlgSmsNotes->exec() != QDialog::Accepted)
        return false;
    note = DlgSmsNotes->SelectedNote();
    return true;
}

void TFormMain::btnSmsNotesClick()
{
    if (!DlgSmsNotes)
        return;
    DlgSmsNotes->SetShowSelected(false);
    DlgSmsNotes->exec();
}

// ---- the reminder page's links

void TFormMain::ShowCustomersOfField(const QString &fieldName)
{
    lblCustomerClick();
    FrmCustomer->ShowCustomPrompts(fieldName);
}

bool TFormMain::SendAutoRemindSms(int id)
{
    return FrmSendSms->SendAutoRemindSms(id);
}

void TFormMain::ShowTodayRecords()
{
    Navigate(m_ui->lblSmsRecords, 3);
    FrmSmsRecords->QueryToday();
}

void TFormMain::ShowFieldDefines()
{
    // Saved definitions rebuild the date-field reminders through the dialog's fieldsSaved.
    FrmCustomer->FieldDefinesButton()->click();
}

void TFormMain::CustomerTypesChanged()
{
    FrmSendSms->CustomerTypesChanged();
}

void TFormMain::UpdateStatusBar()
{
    ::ui::runGuarded([this] { FillStatusBar(); });
}

void TFormMain::FillStatusBar()
{
    m_statusPanels[0]->setText(QStringLiteral("当前用户：") + DataModule1->UserName);
    m_statusPanels[2]->setText(BalanceText());
    m_statusPanels[2]->setToolTip(m_balanceError.isEmpty() ? QString()
                                                           : QStringLiteral("更新余量失败>>") + m_balanceError);
    // The send page shows the same balances.
    FrmSendSms->ProductsRefilled();
    // A count that a damaged file cannot give costs only the count: the panel says so, and the
    // damage is raised the first time only, not at every refresh after every send.
    try {
        const int count = DataModule1->GetTodaySendSmsCount();
        m_countError.clear();
        m_statusPanels[1]->setText(QStringLiteral("今日已发短信[%1]条").arg(count));
        m_statusPanels[1]->setToolTip(QString());
    } catch (const db::DbError &e) {
        const bool known = !m_countError.isEmpty();
        m_countError = DbErrorText(e);
        m_statusPanels[1]->setText(QStringLiteral("今日已发短信[无法读取]条"));
        m_statusPanels[1]->setToolTip(m_countError);
        if (!known)
            throw;
    }
}

QString TFormMain::BalanceText()
{
    // A failed refresh empties the gateway's list: the balances known before stay on show, marked.
    const QString products = SmsInterface->GetProducts();
    if (!products.isEmpty() || m_balanceError.isEmpty()) {
        m_lastProducts = products;
        m_balanceError.clear();
    }
    QString note;
    if (::ui::commandState().refreshing())
        note = QStringLiteral("正在查询余额...");
    else if (!m_balanceError.isEmpty())
        note = m_lastProducts.isEmpty() ? QStringLiteral("余额查询失败") : QStringLiteral("余额查询失败，非最新");
    if (note.isEmpty() || m_lastProducts.isEmpty())
        return m_lastProducts.isEmpty() ? note : m_lastProducts;
    return m_lastProducts + QStringLiteral("（") + note + QStringLiteral("）");
}

QString TFormMain::StatusPanelText(int index) const
{
    return index >= 0 && index < 3 ? m_statusPanels[index]->text() : QString();
}

// ---- navigation

void TFormMain::ShowPage(int index)
{
    m_ui->nbClient->setCurrentIndex(index);
    ::ui::commandState().setPage(index);
}

bool TFormMain::Navigate(TLinkLabel *label, int page)
{
    if (label == FLastLabel)
        return false;
    if (FLastLabel)
        FLastLabel->setBold(false);
    ShowPage(page);
    FLastLabel = label;
    label->setBold(true);
    return true;
}

void TFormMain::lblPromptClick()
{
    // The reminders count again on every visit (the day or the customers may have changed), but a
    // click on the page already shown leaves it as it is.
    if (Navigate(m_ui->lblPrompt, 0))
        FrmPrompt->InitDatas();
}

void TFormMain::lblSendSmsClick()
{
    Navigate(m_ui->lblSendSms, 1);
}

void TFormMain::lblCustomerClick()
{
    Navigate(m_ui->lblCustomer, 2);
}

void TFormMain::lblSmsRecordsClick()
{
    // A second click keeps the chosen record, its details and the filters.
    if (Navigate(m_ui->lblSmsRecords, 3))
        FrmSmsRecords->Load();
}

void TFormMain::ResendSms(int id)
{
    FrmSendSms->ResendSms(id);
}

void TFormMain::SendSms(const QString &numbers)
{
    FrmSendSms->SendSms(numbers);
}

void TFormMain::PreviewVarSms(const QString &note, const QString &table, const QStringList &fields)
{
    if (!DlgSmsVarPreview)
        return;
    DlgSmsVarPreview->SmsNote = note;
    DlgSmsVarPreview->TableName = table;
    DlgSmsVarPreview->ListFields = fields;
    DlgSmsVarPreview->exec();
}

void TFormMain::actQueryReportClick()
{
    if (DlgQueryReport)
        DlgQueryReport->exec();
}

void TFormMain::lblLuckDrawClick()
{
    Navigate(m_ui->lblLuckDraw, 4);
}

// ---- command handlers

void TFormMain::mnuLoginClick()
{
    const bool signedIn = m_dlgLogin->exec() == QDialog::Accepted;
    if (m_dlgLogin->BackupRestored()) {
        EndAndRestart();
        return;
    }
    if (signedIn && DataModule1->UserChanged)
        InitUserDatas();
    UpdateSubAccountButton();
}

void TFormMain::mnuQueryBalanceClick()
{
    // The window stays usable while the gateway answers; only the commands that need the products wait.
    if (::ui::commandState().refused() || ::ui::commandState().refreshing())
        return;
    StartBalanceRefresh(TBalanceReport::Everything);
}

void TFormMain::btnSubAccountManagerClick()
{
    // The sub-account dialog works with the products as the gateway has them now: it waits for them.
    QueryBalence(true);
    if (DlgSubAccount)
        DlgSubAccount->exec();
}

void TFormMain::mnuModifyPasswordClick()
{
    TDlgModifyPassword dialog(this);
    dialog.exec();
}

void TFormMain::mnuQueryMobileCodeClick()
{
    if (DlgQueryMobileCode)
        DlgQueryMobileCode->exec();
}

void TFormMain::mnuAboutClick()
{
    if (DlgAbout)
        DlgAbout->exec();
}

void TFormMain::btnSystemSettingClick()
{
    if (DlgSetting)
        DlgSetting->exec();
}

void TFormMain::QueryBalence(bool bsilence)
{
    if (::ui::commandState().refused())
        return;
    const QString error = ::ui::runWork([] { return SmsInterface->QueryBalance(); }, this);
    BalanceRefreshed(error, bsilence ? TBalanceReport::FailureOnly : TBalanceReport::Everything);
}

void TFormMain::RefreshBalance()
{
    if (!::ui::commandState().refreshing())
        StartBalanceRefresh(TBalanceReport::StatusBarOnly);
}

void TFormMain::StartBalanceRefresh(TBalanceReport report)
{
    // In the background: a gateway that does not answer holds up only what needs the product list.
    // Whatever the query does, its end clears the refresh.
    ::ui::runInBackground(
        this,
        [] {
            try {
                return SmsInterface->QueryBalance();
            } catch (...) {
                return ::ui::exceptionText(std::current_exception());
            }
        },
        [this, report](const QString &error) {
            ::ui::commandState().setRefreshing(false);
            BalanceRefreshed(error, report);
        });
    // Set once the query is on its way; the status bar says so (it reports, never raises).
    ::ui::commandState().setRefreshing(true);
    UpdateStatusBar();
}

void TFormMain::BalanceRefreshed(const QString &error, TBalanceReport report)
{
    m_balanceError = error;
    UpdateStatusBar();
    // The status bar marks a failure in every case; its tool tip gives the reason.
    if (report == TBalanceReport::StatusBarOnly)
        return;
    if (!error.isEmpty())
        MsgErr(QStringLiteral("更新余量失败>>") + error);
    else if (report == TBalanceReport::Everything)
        MsgInfo(QStringLiteral("更新余量完成！"));
}

void TFormMain::mnuExitClick()
{
    close();
}

void TFormMain::mnuBackupDatabaseClick()
{
    const QString proposed = DataModule1->DefaultBackupFileName();
    const QString file =
        ::ui::fileDialogs().getSaveFileName(this, DatabaseFileDialog(QStringLiteral("备份数据库到..."), proposed));
    if (file.isEmpty())
        return;
    if (DataModule1->BackupDatabase(file))
        MsgInfo(QStringLiteral("备份完成！"));
    else
        MsgErr(QStringLiteral("备份失败！>>") + DataModule1->LastFileError());
}

void TFormMain::mnuRestoreDatabaseClick()
{
    if (RestoreDatabaseFromBackup(this))
        EndAndRestart();
}

void TFormMain::EndAndRestart()
{
    m_ending = true;
    close();
    endApplication();
    StartProgramAgain();
}

// ---- tray

void TFormMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Handled once the state change is complete: a window hidden in the middle of it is shown again.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QMetaObject::invokeMethod(this, ::ui::guarded(this, &TFormMain::ApplicationEvents1Minimize),
                                  Qt::QueuedConnection);
}

void TFormMain::ApplicationEvents1Minimize()
{
    // Hiding the window only makes sense where a tray icon can bring it back.
    if (!sysparam::MinTrayIcon.read(*DataModule1) || !::ui::desktop().isSystemTrayAvailable())
        return;
    MyCoolTrayIcon1->show();
    MyCoolTrayIcon1->HideMainForm();
}

void TFormMain::MyCoolTrayIcon1DblClick()
{
    MyCoolTrayIcon1->hide();
    MyCoolTrayIcon1->ShowMainForm();
}

// ---- closing

void TFormMain::closeEvent(QCloseEvent *event)
{
    if (!m_ending && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    MyCoolTrayIcon1->hide();
    endApplication();
}

bool TFormMain::FormCloseQuery()
{
    if (::ui::commandState().refused())
        return false;
    if (!MsgConf(QStringLiteral("确认要退出系统吗？")))
        return false;
    BackupDatabaseOnExit();
    return true;
}

void TFormMain::BackupDatabaseOnExit()
{
    // A backup the user counts on that was not made is said, though the program still ends. A
    // setting that cannot be read makes no backup: a copy of a damaged file must not become the
    // newest backup, the one offered when the damage is put right.
    bool backup = false;
    try {
        backup = sysparam::BackupDatabaseExit.read(*DataModule1);
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("备份失败！>>") + DbErrorText(e));
        return;
    }
    if (backup && !DataModule1->BackupDatabase(QString()))
        MsgErr(QStringLiteral("备份失败！>>") + DataModule1->LastFileError());
}
