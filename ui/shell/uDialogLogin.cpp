#include "ui/shell/uDialogLogin.h"

#include "ui_DlgLogin.h"

#include "platform/Clock.h"
#include "store/Common.h"
#include "ui/kit/Guard.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/UiServices.h"
#include "store/uDataModule.h"
#include "gateway/uSmsInterface.h"

#include <QCompleter>
#include <QProgressDialog>

TDlgLogin *DlgLogin = nullptr;

TDlgLogin::TDlgLogin(QWidget *parent)
    : QDialog(parent), ui(new Ui::DlgLogin), SetAutoRunFn(SetAutoRun), UniQuery1(&DataModule1->UniConnection1)
{
    ui->setupUi(this);
    DlgLogin = this;
    // Completing a typed name must never change its letter case: that would be another account.
    if (ui->cmbAccount->completer())
        ui->cmbAccount->completer()->setCaseSensitivity(Qt::CaseSensitive);
    connect(ui->cmbAccount, &QComboBox::editTextChanged, this, ::ui::guarded(this, &TDlgLogin::cmbAccountChange));
    connect(ui->Image1, &TLinkLabel::clicked, this, ::ui::guarded(this, &TDlgLogin::Image1Click));
    connect(ui->chkRunOnWindowStart, &QCheckBox::clicked, this,
            ::ui::guarded(this, &TDlgLogin::chkRunOnWindowStartClick));
    FormCreate();
}

TDlgLogin::~TDlgLogin()
{
    if (DlgLogin == this)
        DlgLogin = nullptr;
    delete ui;
}

void TDlgLogin::FormCreate()
{
    try {
        UniQuery1.close();
        UniQuery1.setSql(QStringLiteral("select * from SysUserInfo order by LoginTime DESC,ID"));
        UniQuery1.open();
        const QSignalBlocker block(ui->cmbAccount);
        while (!UniQuery1.eof()) {
            FListUsers.append({UniQuery1.asString("UserName"), UniQuery1.asString("UserPass"),
                               UniQuery1.asString("SavePass").toInt()});
            ui->cmbAccount->addItem(FListUsers.constLast().UserName);
            UniQuery1.next();
        }
    } catch (const std::exception &) {
        // An unreadable list only means no account is offered.
    }
    UniQuery1.close();
    if (!FListUsers.isEmpty()) {
        {
            const QSignalBlocker block(ui->cmbAccount);
            ui->cmbAccount->setCurrentIndex(0);
        }
        cmbAccountChange(ui->cmbAccount->currentText());
    } else {
        ui->cmbAccount->setCurrentIndex(-1);
        ui->cmbAccount->clearEditText();
    }
    ui->edtServerIp->setText(DataModule1->GetServerIp());
}

int TDlgLogin::FindAccount(const QString &text) const
{
    // The list's own lookup ignores letter case, as the combo box's always did.
    return ui->cmbAccount->findText(text, Qt::MatchFixedString);
}

void TDlgLogin::cmbAccountChange(const QString &text)
{
    const int i = FindAccount(text);
    if (i < 0 || i >= FListUsers.size()) {
        ui->edtPswd->clear();
        return;
    }
    if (FListUsers.at(i).SavePass == 1) {
        ui->edtPswd->setText(DecryptString(FListUsers.at(i).UserPass));
        ui->chkSavePass->setChecked(true);
    } else {
        ui->edtPswd->clear();
        ui->chkSavePass->setChecked(false);
    }
}

void TDlgLogin::Image1Click()
{
    const QString text = ui->cmbAccount->currentText();
    if (text.isEmpty())
        return;
    try {
        UniQuery1.close();
        UniQuery1.setSql(QStringLiteral("delete from SysUserInfo where UserName='") + EscapeSqlStr(text) +
                         QStringLiteral("'"));
        UniQuery1.execSql();
        const int i = FindAccount(text);
        if (i >= 0 && i < FListUsers.size()) {
            const QSignalBlocker block(ui->cmbAccount);
            ui->cmbAccount->removeItem(i);
            FListUsers.removeAt(i);
        }
        const QSignalBlocker block(ui->cmbAccount);
        ui->cmbAccount->setCurrentIndex(-1);
        ui->cmbAccount->clearEditText();
        ui->edtPswd->clear();
    } catch (const std::exception &) {
        // Deleting a remembered account is a convenience; a failure leaves the list as it was.
    }
    UniQuery1.close();
}

void TDlgLogin::chkRunOnWindowStartClick(bool checked)
{
    DataModule1->SetSystemParam(QStringLiteral("RunOnWindowStart"),
                                checked ? QStringLiteral("1") : QStringLiteral("0"));
    if (SetAutoRunFn && !SetAutoRunFn(checked))
        MsgErr(QStringLiteral("无法设置开机运行！"));
}

void TDlgLogin::done(int r)
{
    if (r == QDialog::Accepted) {
        bool canClose = false;
        ::ui::runGuarded([&] { canClose = FormCloseQuery(); });
        if (!canClose)
            return;
    }
    QDialog::done(r);
}

bool TDlgLogin::FormCloseQuery()
{
    const QString account = ui->cmbAccount->currentText();
    const QString pswd = ui->edtPswd->text();
    if (TrimText(account).isEmpty()) {
        MsgWarn(QStringLiteral("请输入帐号！"));
        ui->cmbAccount->setFocus();
        return false;
    }
    if (TrimText(pswd).isEmpty()) {
        MsgWarn(QStringLiteral("请输入密码！"));
        ui->edtPswd->setFocus();
        return false;
    }
    if (TrimText(ui->edtServerIp->text()).isEmpty()) {
        MsgWarn(QStringLiteral("请输入服务器地址！"));
        return false;
    }
    DataModule1->SetServerIp(ui->edtServerIp->text());

    const QString urlPath = DataModule1->GetUrlPath();
    const QString error = SmsInterface->Login(account, pswd, urlPath);
    if (!error.isEmpty()) {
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
        // The gateway and the data module must speak for the same account: both go back.
        DataModule1->UserId = userId;
        DataModule1->UserChanged = userChanged;
        DataModule1->UserName = userName;
        // The gateway client keeps no copy of its state: the account signed in before is signed in again.
        if (!FSignedAccount.isEmpty())
            SmsInterface->Login(FSignedAccount, FSignedPswd, FSignedUrlPath);
        const auto *dbe = dynamic_cast<const db::DbError *>(&e);
        MsgErr(QStringLiteral("操作数据库出错>>") + (dbe ? dbe->message() : QString::fromLocal8Bit(e.what())));
        return false;
    }
    FSignedAccount = account;
    FSignedPswd = pswd;
    FSignedUrlPath = urlPath;
    return true;
}

void TDlgLogin::SaveAccount(const QString &account, const QString &pswd)
{
    const QString name = EscapeSqlStr(account);
    UniQuery1.close();
    UniQuery1.setSql(QStringLiteral("select ID From SysUserInfo  where UserName='") + name + QStringLiteral("'"));
    UniQuery1.open();
    const bool known = !UniQuery1.eof();
    const int id = known ? int(UniQuery1.asInteger("ID")) : 0;
    UniQuery1.close();

    const QString pass = EscapeSqlStr(EncryptString(pswd));
    const QString savePass = ui->chkSavePass->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    const QString now = sysclock::nowText();
    if (!known) {
        UniQuery1.setSql(QStringLiteral("insert into SysUserInfo (UserName,UserPass,SavePass,LoginTime) values('") +
                         name + QStringLiteral("','") + pass + QStringLiteral("','") + savePass +
                         QStringLiteral("','") + now + QStringLiteral("')"));
    } else {
        UniQuery1.setSql(QStringLiteral("update SysUserInfo set UserPass='") + pass + QStringLiteral("',SavePass='") +
                         savePass + QStringLiteral("',LoginTime='") + now + QStringLiteral("' where UserName='") +
                         name + QStringLiteral("'"));
    }
    UniQuery1.execSql();

    if (known) {
        DataModule1->UserChanged = id != DataModule1->UserId;
        DataModule1->UserId = id;
    } else {
        DataModule1->UserChanged = true;
        DataModule1->UserId = DataModule1->GetLastInsertId(UniQuery1, QStringLiteral("SysUserInfo"));
        DataModule1->CreateCustomFields();
    }
    ClearHistoryWithProgress();
    DataModule1->UserName = account;
}

void TDlgLogin::ClearHistoryWithProgress()
{
    // The clean-up runs in short steps on this thread; between them the progress is shown and the
    // windows paint. Nothing is shown for a history without old records (the dialog waits 500 ms).
    QProgressDialog progress(QStringLiteral("正在清理历史记录，请稍候..."), QString(), 0, 100, this);
    progress.setWindowTitle(QStringLiteral("清理历史记录"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    DataModule1->ClearHistoryRecords([&progress](qint64 done, qint64 total) {
        progress.setValue(total > 0 ? int(done * 100 / total) : 100);
        QCoreApplication::processEvents();
    });
}
