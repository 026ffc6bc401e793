#include "ui/shell/uFormMain.h"

#include "ui_FormMain.h"

#include "platform/Clock.h"
#include "store/Common.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/MyCoolTrayIcon.h"
#include "ui/kit/NimoImageButton.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"
#include "store/uDataModule.h"
#include "ui/send/uDialogImportMobileNumber.h"
#include "ui/shell/uDialogLogin.h"
#include "ui/shell/uProgramMain.h"
#include "gateway/uSmsInterface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStatusBar>
#include <QThread>
#include <QUrl>

TFormMain *FormMain = nullptr;

namespace {

const QString kDbFilter = QStringLiteral("数据库文件(*.db)");

::ui::FileDialogRequest databaseDialog(const QString &title, const QString &fileName)
{
    ::ui::FileDialogRequest r;
    r.title = title;
    r.directory = DataModule1->DatabaseBackupDir();
    r.fileName = fileName;
    r.filter = kDbFilter;
    r.defaultSuffix = QStringLiteral("db");
    return r;
}

// Ends the program's message loop; a window driven without one (in tests) is only closed.
void endApplication()
{
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}

}  // namespace

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent), ui(new Ui::FormMain)
{
    Q_INIT_RESOURCE(mainimages);
    ui->setupUi(this);
    FrmSendSms = new TFrmSendSms(this, ui->SendSms);
    ui->SendSms->layout()->addWidget(FrmSendSms);
    FormMain = this;
    setWindowIcon(QIcon(QStringLiteral(":/main/images/app.png")));

    const struct {
        TNimoImageButton *button;
        const char *picture;
    } pictures[] = {
        {ui->NimoImageButton1, "login"},          {ui->NimoImageButton3, "report"}, {ui->NimoImageButton4, "balance"},
        {ui->btnSubAccountManager, "subaccount"}, {ui->btnSmsNotes, "notes"},       {ui->btnSystemSetting, "setting"},
        {ui->NimoImageButton2, "exit"},
    };
    for (const auto &p : pictures)
        p.button->setPicture(QPixmap(QStringLiteral(":/main/images/%1.png").arg(QLatin1String(p.picture))));

    for (int i = 0; i < 3; ++i) {
        FStatusPanels[i] = new QLabel(this);
        FStatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        ui->suiStatusBar1->addWidget(FStatusPanels[i], i == 2 ? 1 : 0);
    }

    popupMenuTrayIcon = new QMenu(this);
    popupMenuTrayIcon->setObjectName(QStringLiteral("popupMenuTrayIcon"));
    popupMenuTrayIcon->addAction(ui->N7);
    popupMenuTrayIcon->addAction(ui->S1);
    popupMenuTrayIcon->addSeparator();
    popupMenuTrayIcon->addAction(ui->E1);
    MyCoolTrayIcon1 = new TMyCoolTrayIcon(this);
    MyCoolTrayIcon1->setIcon(windowIcon());
    MyCoolTrayIcon1->setContextMenu(popupMenuTrayIcon);
    connect(MyCoolTrayIcon1, &QSystemTrayIcon::activated, this,
            ::ui::guarded([this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick)
                    MyCoolTrayIcon1DblClick();
            }));

    connect(ui->lblPrompt, &TLinkLabel::clicked, this, ::ui::guarded(this, &TFormMain::lblPromptClick));
    connect(ui->lblSendSms, &TLinkLabel::clicked, this, ::ui::guarded(this, &TFormMain::lblSendSmsClick));
    connect(ui->lblCustomer, &TLinkLabel::clicked, this, ::ui::guarded(this, &TFormMain::lblCustomerClick));
    connect(ui->lblSmsRecords, &TLinkLabel::clicked, this, ::ui::guarded(this, &TFormMain::lblSmsRecordsClick));
    connect(ui->lblLuckDraw, &TLinkLabel::clicked, this, ::ui::guarded(this, &TFormMain::lblLuckDrawClick));

    connect(ui->NimoImageButton1, &TNimoImageButton::clicked, this, ::ui::guarded(this, &TFormMain::mnuLoginClick));
    connect(ui->mnuLogin, &QAction::triggered, this, ::ui::guarded(this, &TFormMain::mnuLoginClick));
    connect(ui->NimoImageButton4, &TNimoImageButton::clicked, this,
            ::ui::guarded(this, &TFormMain::mnuQueryBalanceClick));
    connect(ui->mnuQueryBalance, &QAction::triggered, this, ::ui::guarded(this, &TFormMain::mnuQueryBalanceClick));
    connect(ui->NimoImageButton2, &TNimoImageButton::clicked, this, ::ui::guarded(this, &TFormMain::mnuExitClick));
    connect(ui->mnuExit, &QAction::triggered, this, ::ui::guarded(this, &TFormMain::mnuExitClick));
    connect(ui->E1, &QAction::triggered, this, ::ui::guarded(this, &TFormMain::mnuExitClick));
    connect(ui->N7, &QAction::triggered, this, ::ui::guarded(this, &TFormMain::MyCoolTrayIcon1DblClick));
    connect(ui->mnuBackupDatabase, &QAction::triggered, this, ::ui::guarded(this, &TFormMain::mnuBackupDatabaseClick));
    connect(ui->mnuRestoreDatabase, &QAction::triggered, this,
            ::ui::guarded(this, &TFormMain::mnuRestoreDatabaseClick));
}

TFormMain::~TFormMain()
{
    if (FormMain == this)
        FormMain = nullptr;
    delete ui;
}

bool TFormMain::FormCreate()
{
    setWindowTitle(AppTitle());

    FDlgLogin = new TDlgLogin(this);
    if (FDlgLogin->exec() != QDialog::Accepted)
        return false;

    FLastLabel = nullptr;
    lblPromptClick();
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
    LoadNotice();
    BuildServiceQQButtons();
    UpdateSubAccountButton();
}

void TFormMain::LoadNotice()
{
    const QString address = DataModule1->GetSystemParamStr(QStringLiteral("NoticeWebSite"), QString());
    ui->brsNotice->clear();
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    if (!FNetwork)
        FNetwork = new QNetworkAccessManager(this);
    QNetworkReply *reply = FNetwork->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError)
            ui->brsNotice->setHtml(QString::fromUtf8(reply->readAll()));
    });
}

void TFormMain::BuildServiceQQButtons()
{
    QWidget *box = ui->pnlServiceQQsContents;
    // The buttons of an earlier showing go first, so showing again never doubles them.
    for (TNimoImageButton *old : box->findChildren<TNimoImageButton *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;

    const QStringList &lines = DataModule1->ServiceQQs();
    const QPixmap picture = ui->imgQQ->pixmap();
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
    ui->btnSubAccountManager->setVisible(SmsInterface->IsAgentUser());
}

// ---- the account's data

void TFormMain::InitUserDatas()
{
    UpdateStatusBar();
    FrmSendSms->InitUserDatas();
}

bool TFormMain::ImportMobileNumbers(QStringList &numbers)
{
    return DlgImportMobileNumber && DlgImportMobileNumber->Execute(numbers);
}

void TFormMain::CustomerTypesChanged()
{
    FrmSendSms->CustomerTypesChanged();
}

void TFormMain::UpdateStatusBar()
{
    FStatusPanels[0]->setText(QStringLiteral("当前用户：") + DataModule1->UserName);
    FStatusPanels[1]->setText(QStringLiteral("今日已发短信[%1]条").arg(DataModule1->GetTodaySendSmsCount()));
    FStatusPanels[2]->setText(SmsInterface->GetProducts());
}

QString TFormMain::StatusPanelText(int index) const
{
    return index >= 0 && index < 3 ? FStatusPanels[index]->text() : QString();
}

// ---- navigation

void TFormMain::ShowPage(int index)
{
    ui->nbClient->setCurrentIndex(index);
}

void TFormMain::Navigate(TLinkLabel *label, int page)
{
    if (label == FLastLabel)
        return;
    if (FLastLabel)
        FLastLabel->setBold(false);
    ShowPage(page);
    FLastLabel = label;
    label->setBold(true);
}

void TFormMain::lblPromptClick()
{
    Navigate(ui->lblPrompt, 0);
}

void TFormMain::lblSendSmsClick()
{
    Navigate(ui->lblSendSms, 1);
}

void TFormMain::lblCustomerClick()
{
    Navigate(ui->lblCustomer, 2);
}

void TFormMain::lblSmsRecordsClick()
{
    Navigate(ui->lblSmsRecords, 3);
}

void TFormMain::lblLuckDrawClick()
{
    Navigate(ui->lblLuckDraw, 4);
}

// ---- commands

void TFormMain::SetSendRunning(bool running)
{
    FSendRunning = running;
}

bool TFormMain::RefusedWhileSending()
{
    if (!FSendRunning)
        return false;
    MsgWarn(kSendRunningText);
    return true;
}

void TFormMain::mnuLoginClick()
{
    if (RefusedWhileSending())
        return;
    if (FDlgLogin->exec() == QDialog::Accepted && DataModule1->UserChanged)
        InitUserDatas();
    UpdateSubAccountButton();
}

void TFormMain::mnuQueryBalanceClick()
{
    QueryBalence(false);
}

void TFormMain::QueryBalence(bool bsilence)
{
    if (RefusedWhileSending())
        return;
    const QString error = SmsInterface->QueryBalance();
    if (!error.isEmpty()) {
        MsgErr(QStringLiteral("更新余量失败>>") + error);
        return;
    }
    UpdateStatusBar();
    if (!bsilence)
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
        ::ui::fileDialogs().getSaveFileName(this, databaseDialog(QStringLiteral("备份数据库到..."), proposed));
    if (file.isEmpty())
        return;
    if (DataModule1->BackupDatabase(file))
        MsgInfo(QStringLiteral("备份完成！"));
    else
        MsgErr(QStringLiteral("备份失败！"));
}

void TFormMain::mnuRestoreDatabaseClick()
{
    if (RefusedWhileSending())
        return;
    const QString file =
        ::ui::fileDialogs().getOpenFileName(this, databaseDialog(QStringLiteral("选择备份的数据库..."), QString()));
    if (file.isEmpty())
        return;
    if (SameFile(file, DataModule1->DatabaseFile())) {
        MsgInfo(QStringLiteral("选择的是当前正在使用的数据库，无需恢复！"));
        return;
    }
    if (!DataModule1->TryNewDatabase(file)) {
        MsgInfo(QStringLiteral("无法打开选择的数据库！"));
        return;
    }
    if (!MsgConf(QStringLiteral("确认要恢复到数据库<") + QFileInfo(file).fileName() + QStringLiteral(">？")))
        return;
    // Without a copy of the current database there is no way back: stop with nothing changed.
    if (!DataModule1->BackupDatabase(QString())) {
        MsgErr(QStringLiteral("无法备份当前数据库，恢复已取消！"));
        return;
    }
    DataModule1->UniQuery1.close();
    DataModule1->UniQuery2.close();
    DataModule1->UniConnection1.close();
    if (!DataModule1->RestoreDatabase(file)) {
        MsgInfo(QStringLiteral("无法替换当前数据库，恢复失败！"));
        // The file was not replaced: go on working with it.
        if (!DataModule1->ReopenDatabase())
            MsgErr(DataModule1->OpenError());
        return;
    }
    MsgInfo(QStringLiteral("数据库已恢复，请重新登录系统！"));
    EndAndRestart();
}

void TFormMain::EndAndRestart()
{
    FEnding = true;
    ReleaseSingleInstance();
    close();
    endApplication();
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    ::ui::desktop().startProgramAgain(args);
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
    if (DataModule1->GetSystemParamStr(QStringLiteral("MinTrayIcon"), QString()) != QLatin1String("1") ||
        !::ui::desktop().isSystemTrayAvailable())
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
    if (!FEnding && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    MyCoolTrayIcon1->hide();
    endApplication();
}

bool TFormMain::FormCloseQuery()
{
    if (RefusedWhileSending())
        return false;
    if (!MsgConf(QStringLiteral("确认要退出系统吗？")))
        return false;
    BackupDatabaseOnExit();
    return true;
}

void TFormMain::BackupDatabaseOnExit()
{
    if (DataModule1->GetSystemParamStr(QStringLiteral("BackupDatabaseExit"), QString()) == QLatin1String("1"))
        DataModule1->BackupDatabase(QString());
}
