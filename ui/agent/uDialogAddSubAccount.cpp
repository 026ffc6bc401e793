/*
 * Dialog that collects a new sub-account's name, password, company name and extension code and
 * passes them to the gateway interface to create it. The button's click runs guarded, so an
 * exception ends in an error box. The dialog closes with accept only after the request reports no
 * error; otherwise it stays open for another try.
 */
#include "ui/agent/uDialogAddSubAccount.h"

#include "ui_DlgAddSubAccount.h"

#include "gateway/uSmsInterface.h"
#include "store/Common.h"
#include "ui/kit/DigitsOnly.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"

TDlgAddSubAccount::TDlgAddSubAccount(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::DlgAddSubAccount>())
{
    m_ui->setupUi(this);
    // Account names and passwords take the characters below code 127 only.
    const auto ascii = [](QChar c) { return c.unicode() < 127; };
    ::ui::allowCharacters(m_ui->edtsubAccount, ascii);
    ::ui::allowCharacters(m_ui->edtsubPassword, ascii);
    ::ui::allowDigitsOnly(m_ui->edtextno);
    m_ui->edtsubAccount->setFocus();
    connect(m_ui->suiButton1, &QPushButton::clicked, this, ::ui::guarded(this, &TDlgAddSubAccount::suiButton1Click));
}

TDlgAddSubAccount::~TDlgAddSubAccount() = default;

void TDlgAddSubAccount::suiButton1Click()
{
    const struct {
        QLineEdit *edit;
        const char *empty;
    } required[] = {
        {m_ui->edtsubAccount, "账号不能为空！"},
        {m_ui->edtsubPassword, "密码不能为空！"},
        {m_ui->edttrueName, "企业名称不能为空！"},
        {m_ui->edtextno, "扩展码不能为空！"},
    };
    // Checks run in order and stop at the first blank field, which gets the focus, so only one
    // message shows at a time.
    for (const auto &r : required) {
        if (TrimText(r.edit->text()).isEmpty()) {
            MsgInfo(QString::fromUtf8(r.empty));
            r.edit->setFocus();
            return;
        }
    }
    // Pads the extension code to at least two digits: "7" becomes "07", while "123" stays "123".
    const QString extno = QString::asprintf("%.2d", StrToInt(TrimText(m_ui->edtextno->text())));
    const QString account = TrimText(m_ui->edtsubAccount->text());
    // The password is trimmed as well, so leading or trailing spaces are never sent.
    const QString password = TrimText(m_ui->edtsubPassword->text());
    const QString trueName = TrimText(m_ui->edttrueName->text());
    const QString error = ::ui::runWork(
        [&] { return SmsInterface->AddSubAccount(account, password, trueName, QString(), extno, QString()); }, this);
    // An empty error text counts as success; any other text is shown after the failure prefix.
    if (!error.isEmpty()) {
        MsgWarn(QStringLiteral("添加子账号失败>>") + error);
        return;
    }
    accept();
}
