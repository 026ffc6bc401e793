#include "ui/shell/uDialogLogin.h"

#include "ui_DlgLogin.h"

#include "platform/Clock.h"
#include "store/Common.h"
#include "store/SystemParams.h"
#include "store/uDataModule.h"
#include "ui/kit/Guard.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"
#include "ui/shell/RunningProgram.h"

#include <QCompleter>
#include <QProgressDialog>

TDlgLogin *DlgLogin = nullptr;

TSmsInterface::RequestPaths RequestPathsOf(const TDataModule1 &dm)
{
    return {dm.Func_BatchSendSMSNormal(), dm.Func_BatchSendSMSVar(), dm.Func_QueryBalance(),
            dm.Func_ChangePswd(),         dm.Func_QueryReport(),     dm.Func_QueryReply(),
            dm.Func_AgentUserManage(),    dm.Func_AgentRecharge(),   dm.Func_QueryAgentReport()};
}

TDlgLogin::TDlgLogin(QWidget *parent)
    : TLongLivedDialog(DlgLogin, parent), SetAutoRunFn(SetAutoRun), m_ui(std::make_unique<Ui::DlgLogin>()),
      UniQuery1(&DataModule1->UniConnection1)
{
    registerInstance(this);
    m_ui->setupUi(this);
    // Completing a typed name must never change its letter case: that would be another account.
    if (m_ui->cmbAccount->completer())
        m_ui->cmbAccount->completer()->setCaseSensitivity(Qt::CaseSensitive);
    connect(m_ui->cmbAccount, &QComboBox::editTextChanged, this, ::ui::guarded(this, &TDlgLogin::cmbAccountChange));
    connect(m_ui->Image1, &TLinkLabel::clicked, this, ::ui::guarded(this, &TDlgLogin::Image1Click));
    connect(m_ui->chkRunOnWindowStart, &QCheckBox::clicked, this,
            ::ui::guarded(this, &TDlgLogin::chkRunOnWindowStartClick));
    FormCreate();
}

TDlgLogin::~TDlgLogin() = default;

void TDlgLogin::FormCreate()
{
    try {
        FListUsers = TAccountQueries::LoadAccounts(UniQuery1);
    } catch (const db::DbError &e) {
        // An unreadable list only means no account is offered.
        ::ui::reportIfDamaged(e);
    }
    {
        const QSignalBlocker block(m_ui->cmbAccount);
        for (const TStoredAccount &a : std::as_const(FListUsers))
            m_ui->cmbAccount->addItem(a.UserName);
    }
    if (!FListUsers.isEmpty()) {
        {
            const QSignalBlocker block(m_ui->cmbAccount);
            m_ui->cmbAccount->setCurrentIndex(0);
        }
        cmbAccountChange(m_ui->cmbAccount->currentText());
    } else {
        m_ui->cmbAccount->setCurrentIndex(-1);
        m_ui->cmbAccount->clearEditText();
    }
    try {
        m_ui->edtServerIp->setText(DataModule1->GetServerIp());
    } catch (const db::DbError &) {
        // Read again at the sign-in, which says what stops it.
        FServerIpUnread = true;
    }
}

int TDlgLogin::FindAccount(const QString &text) const
{
    // The list's own lookup ignores letter case, as the combo box's always did.
    return m_ui->cmbAccount->findText(text, Qt::MatchFixedString);
}

void TDlgLogin::cmbAccountChange(const QString &text)
{
    const int i = FindAccount(text);
    if (i < 0 || i >= FListUsers.size()) {
        m_ui->edtPswd->clear();
        return;
    }
    if (FListUsers.at(i).SavePass == 1) {
        m_ui->edtPswd->setText(DecryptString(FListUsers.at(i).UserPass));
        m_ui->chkSavePass->setChecked(true);
    } else {
        m_ui->edtPswd->clear();
        m_ui->chkSavePass->setChecked(false);
    }
}

void TDlgLogin::Image1Click()
{
    const QString text = m_ui->cmbAccount->currentText();
    if (text.isEmpty())
        return;
    try {
        TAccountQueries::DeleteAccount(UniQuery1, text);
        const int i = FindAccount(text);
        if (i >= 0 && i < FListUsers.size()) {
            const QSignalBlocker block(m_ui->cmbAccount);
            m_ui->cmbAccount->removeItem(i);
            FListUsers.removeAt(i);
        }
        const QSignalBlocker block(m_ui->cmbAccount);
        m_ui->cmbAccount->setCurrentIndex(-1);
        m_ui->cmbAccount->clearEditText();
        m_ui->edtPswd->clear();
    } catch (const std::exception &) {
        // Deleting a remembered account is a convenience; a failure leaves the list as it was.
    }
}

void TDlgLogin::chkRunOnWindowStartClick(bool checked)
{
    // The session entry first: a box that stays ticked, or a stored 1, without an entry would
    // promise a start that never comes. Whatever fails, the box and the stored value go back.
    QString reason;
    if (SetAutoRunFn && !SetAutoRunFn(checked, &reason)) {
        m_ui->chkRunOnWindowStart->setChecked(!checked);
        MsgErr(QStringLiteral("无法设置开机运行！>>") + reason);
        return;
    }
    try {
        sysparam::RunOnWindowStart.write(*DataModule1, checked);
    } catch (const db::DbError &e) {
        if (SetAutoRunFn)
            SetAutoRunFn(!checked, nullptr);
        m_ui->chkRunOnWindowStart->setChecked(!checked);
        MsgErr(QStringLiteral("操作数据库出错>>") + DbErrorText(e));
    }
}

QString TDlgLogin::SignInAtGateway(const QString &account, const QString &pswd, const QString &urlPath)
{
    SmsInterface->setRequestPaths(RequestPathsOf(*DataModule1));
    return ::ui::runWork([&] { return SmsInterface->Login(account, pswd, urlPath); }, this);
}

bool TDlgLogin::FormCloseQuery()
{
    const QString account = m_ui->cmbAccount->currentText();
    const QString pswd = m_ui->edtPswd->text();
    if (TrimText(account).isEmpty()) {
        MsgWarn(QStringLiteral("请输入帐号！"));
        m_ui->cmbAccount->setFocus();
        return false;
    }
    if (TrimText(pswd).isEmpty()) {
        MsgWarn(QStringLiteral("请输入密码！"));
        m_ui->edtPswd->setFocus();
        return false;
    }
    FBackupRestored = false;
    QString urlPath;
    try {
        if (FServerIpUnread) {
            m_ui->edtServerIp->setText(DataModule1->GetServerIp());
            FServerIpUnread = false;
        }
        if (TrimText(m_ui->edtServerIp->text()).isEmpty()) {
            MsgWarn(QStringLiteral("请输入服务器地址！"));
            return false;
        }
        DataModule1->SetServerIp(m_ui->edtServerIp->text());
        urlPath = DataModule1->GetUrlPath();
    } catch (const db::DbError &) {
        DatabaseStopsSignIn(std::current_exception());
        return false;
    }

    // The gateway client and the data module must speak for the same account: whatever fails below
    // puts the client back on the account signed in before, so Cancel continues with it.
    const TSmsInterface::SignInState previous = SmsInterface->CurrentSignIn();
    const QString error = SignInAtGateway(account, pswd, urlPath);
    if (!error.isEmpty()) {
        SmsInterface->RestoreSignIn(previous);
        MsgWarn(error);
        return false;
    }

    const int userId = DataModule1->UserId;
    const bool userChanged = DataModule1->UserChanged;
    const QString userName = DataModule1->UserName;
    try {
        SaveAccount(account, pswd);
    } catch (const std::exception &e) {
        UniQuery1.close();
        DataModule1->UserId = userId;
        DataModule1->UserChanged = userChanged;
        DataModule1->UserName = userName;
        SmsInterface->RestoreSignIn(previous);
        DatabaseStopsSignIn(std::current_exception());
        return false;
    }
    return true;
}

void TDlgLogin::DatabaseStopsSignIn(std::exception_ptr error)
{
    const QString text = QStringLiteral("操作数据库出错>>") + ::ui::exceptionText(error);
    bool damaged = false;
    try {
        std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        damaged = IsDatabaseDamaged(e);
    } catch (...) {
    }
    if (!damaged) {
        MsgErr(text);
        return;
    }
    // The window with "恢复数据库" is out of reach: the backup is put back from here.
    if (OfferRestoreAfterDamage(this, text)) {
        FBackupRestored = true;
        QDialog::done(QDialog::Rejected);
    }
}

void TDlgLogin::SaveAccount(const QString &account, const QString &pswd)
{
    const int id = TAccountQueries::FindAccountId(UniQuery1, account);
    const QString pass = EncryptString(pswd);
    const QString savePass = m_ui->chkSavePass->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    const QString now = sysclock::nowText();
    if (id != 0) {
        TAccountQueries::UpdateAccount(UniQuery1, account, pass, savePass, now);
        DataModule1->UserChanged = id != DataModule1->UserId;
        DataModule1->UserId = id;
    } else {
        DataModule1->UserId = TAccountQueries::InsertAccount(UniQuery1, account, pass, savePass, now);
        DataModule1->UserChanged = true;
        DataModule1->CreateCustomFields();
    }
    ClearHistoryWithProgress();
    DataModule1->UserName = account;
}

void TDlgLogin::ClearHistoryWithProgress()
{
    // The clean-up runs in short steps on this thread; between them the progress is shown and the
    // windows paint. Nothing is shown for a history without old records (the dialog waits 500 ms).
    QString error;
    bool cleaned = false;
    {
        QProgressDialog progress(QStringLiteral("正在清理历史记录，请稍候..."), QString(), 0, 100, this);
        progress.setWindowTitle(QStringLiteral("清理历史记录"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setAutoClose(false);
        // A clean-up the file cannot give costs only the clean-up: the sign-in goes on.
        try {
            cleaned = DataModule1->ClearHistoryRecords(
                [&progress](qint64 done, qint64 total) {
                    progress.setValue(total > 0 ? int(done * 100 / total) : 100);
                    QCoreApplication::processEvents();
                },
                &error);
        } catch (const db::DbError &e) {
            error = DbErrorText(e);
        }
    }
    // The records stay as they were and the sign-in goes on, but the user is told.
    if (!cleaned)
        MsgErr(QStringLiteral("清理历史记录失败>>") + error);
}
