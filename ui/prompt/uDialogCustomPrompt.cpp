#include "ui/prompt/uDialogCustomPrompt.h"

#include "ui_DlgCustomPrompt.h"

#include "gateway/uSmsInterface.h"
#include "store/Common.h"
#include "store/PromptQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"

#include <QShowEvent>
#include <QTextCursor>
#include <QTimer>

TDlgCustomPrompt *DlgCustomPrompt = nullptr;

namespace {

const QString kAppellation = QStringLiteral("{称呼}");

}  // namespace

TDlgCustomPrompt::TDlgCustomPrompt(QWidget *parent)
    : TLongLivedDialog(DlgCustomPrompt, parent), m_ui(std::make_unique<Ui::DlgCustomPrompt>())
{
    registerInstance(this);
    m_ui->setupUi(this);
    // Only a click of the user's changes the text; loading the settings sets the box quietly.
    connect(m_ui->chkAutoRemindInsertAppellation, &QCheckBox::clicked, this,
            ::ui::guarded(this, &TDlgCustomPrompt::chkAutoRemindInsertAppellationClick));
    LoadProducts();
}

TDlgCustomPrompt::~TDlgCustomPrompt() = default;

void TDlgCustomPrompt::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        ::ui::runGuarded([this] { FormShow(); });
    TDialogBase::showEvent(event);
}

void TDlgCustomPrompt::FormShow()
{
    // The products of the account signed in now: an earlier sign-in's list would store an index
    // into another account's products.
    LoadProducts();
    LoadAutoRemind();
    m_ui->edtAutoRemindSmsNote->setFocus();
}

void TDlgCustomPrompt::LoadProducts()
{
    QStringList products;
    if (SmsInterface)
        SmsInterface->LoadProducts(products);
    m_ui->cmbSmsProduct->clear();
    m_ui->cmbSmsProduct->addItems(products);
    m_ui->cmbSmsProduct->setCurrentIndex(products.isEmpty() ? -1 : 0);
}

void TDlgCustomPrompt::LoadAutoRemind()
{
    m_storedProduct = -1;
    std::optional<TAutoRemindSettings> s;
    try {
        s = TPromptQueries::LoadAutoRemind(DataModule1->UniQuery1, ID);
    } catch (const db::DbError &e) {
        // The inputs still hold an earlier showing's values; saved, they would replace this
        // reminder's. The dialog closes instead.
        MsgErr(QStringLiteral("读取提醒设置失败>>") + DbErrorText(e));
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    if (!s) {
        m_ui->chkAutoRemind->setChecked(false);
        m_ui->chkAutoRemindInsertAppellation->setChecked(false);
        m_ui->edtAutoRemindSmsNote->clear();
        return;
    }
    m_ui->chkAutoRemind->setChecked(s->IsAutoRemind);
    m_ui->chkAutoRemindInsertAppellation->setChecked(s->InsertAppellation);
    m_ui->edtAutoRemindSmsNote->setPlainText(s->SmsNote);
    m_storedProduct = s->ProductIndex;
    m_ui->cmbSmsProduct->setCurrentIndex(s->ProductIndex < m_ui->cmbSmsProduct->count() ? s->ProductIndex : -1);
}

void TDlgCustomPrompt::chkAutoRemindInsertAppellationClick()
{
    QPlainTextEdit *memo = m_ui->edtAutoRemindSmsNote;
    const auto placeAt = [memo](const QString &text, int caret) {
        memo->setPlainText(text);
        QTextCursor c = memo->textCursor();
        c.setPosition(caret);
        memo->setTextCursor(c);
    };
    if (m_ui->chkAutoRemindInsertAppellation->isChecked()) {
        if (TrimText(memo->toPlainText()).isEmpty()) {
            placeAt(kAppellation, int(kAppellation.size()));
        } else {
            QTextCursor c = memo->textCursor();
            const int p = c.selectionStart();
            c.removeSelectedText();
            const QString rest = TrimText(memo->toPlainText());
            if (rest.isEmpty()) {
                placeAt(kAppellation, int(kAppellation.size()));
            } else {
                const int at = qMin(p, int(rest.size()));
                placeAt(QString(rest).insert(at, kAppellation), at + int(kAppellation.size()));
            }
        }
        memo->setFocus();
    } else if (memo->toPlainText().contains(kAppellation)) {
        memo->setPlainText(TrimText(memo->toPlainText()).remove(kAppellation));
    }
}

bool TDlgCustomPrompt::FormCloseQuery()
{
    if (m_ui->chkAutoRemind->isChecked() && m_ui->edtAutoRemindSmsNote->toPlainText().isEmpty()) {
        MsgInfo(QStringLiteral("请设置短信内容！"));
        m_ui->edtAutoRemindSmsNote->setFocus();
        return false;
    }
    try {
        SaveAutoRemind();
    } catch (const db::DbError &e) {
        // Nothing typed is lost: the dialog stays open for another try.
        MsgErr(QStringLiteral("保存失败>>") + DbErrorText(e));
        return false;
    }
    return true;
}

void TDlgCustomPrompt::SaveAutoRemind()
{
    // No product shown is no choice of the user's: a list that could not show the stored product
    // (a failed balance query leaves it empty) keeps that product.
    const int chosen = m_ui->cmbSmsProduct->currentIndex();
    TPromptQueries::SaveAutoRemind(DataModule1->UniQuery1, ID,
                                   {m_ui->chkAutoRemind->isChecked(), m_ui->chkAutoRemindInsertAppellation->isChecked(),
                                    m_ui->edtAutoRemindSmsNote->toPlainText(), chosen >= 0 ? chosen : m_storedProduct});
}
