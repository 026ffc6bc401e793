/*
 * A settings dialog whose controls in one panel are loaded from and saved to the data module's
 * parameters through a binder. Each showing started by the program reloads the stored values, and
 * a failed load rejects the dialog. The days edit takes digits only and is normalized when it
 * loses focus. Closing checks those days only when auto-delete is ticked, then saves.
 */
#include "ui/settings/uDialogSetting.h"

#include "ui_DlgSetting.h"

#include "platform/Database.h"
#include "store/Common.h"
#include "store/uDataModule.h"
#include "ui/kit/DigitsOnly.h"
#include "ui/kit/Guard.h"
#include "ui/kit/ParamBinder.h"
#include "ui/kit/UiServices.h"

#include <QEvent>
#include <QShowEvent>
#include <QTimer>

TDlgSetting *DlgSetting = nullptr;

TDlgSetting::TDlgSetting(QWidget *parent)
    : TLongLivedDialog(DlgSetting, parent), m_ui(std::make_unique<Ui::DlgSetting>())
{
    registerInstance(this);
    m_ui->setupUi(this);
    ::ui::allowDigitsOnly(m_ui->edtRecordSaveDays);
    m_ui->edtRecordSaveDays->installEventFilter(this);
    m_binder = std::make_unique<TParamBinder>(QList<QWidget *>{m_ui->pnlBase});
}

TDlgSetting::~TDlgSetting() = default;

void TDlgSetting::showEvent(QShowEvent *event)
{
    TLongLivedDialog::showEvent(event);
    // Every showing starts from what is stored: edits that were cancelled are gone. Settings that
    // cannot be read are not offered: the inputs would hold an earlier showing's values, and "确定"
    // would store them.
    if (!event->spontaneous() && !::ui::runGuarded([this] { LoadSettings(); }))
        QTimer::singleShot(0, this, [this] { reject(); });
}

bool TDlgSetting::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->edtRecordSaveDays && event->type() == QEvent::FocusOut)
        NormalizeDays();
    return TLongLivedDialog::eventFilter(watched, event);
}

void TDlgSetting::NormalizeDays()
{
    const QString text = m_ui->edtRecordSaveDays->text();
    if (text.isEmpty()) {
        m_ui->edtRecordSaveDays->setText(QStringLiteral("0"));
        return;
    }
    // A text too large for an int, such as "99999999999", fails toInt and stays as typed.
    bool ok = false;
    const int days = text.toInt(&ok);
    if (ok)
        m_ui->edtRecordSaveDays->setText(QString::number(days));
}

void TDlgSetting::LoadSettings()
{
    m_binder->loadParams(*DataModule1);
}

bool TDlgSetting::SaveSettings()
{
    try {
        m_binder->saveParams(*DataModule1);
        return true;
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("保存设置失败>>") + DbErrorText(e));
        return false;
    }
}

bool TDlgSetting::FormCloseQuery()
{
    // With auto-delete off, the days are saved unchecked, whatever they hold.
    if (!m_ui->chkAutoDeleteRecords->isChecked())
        return SaveSettings();
    const QString text = m_ui->edtRecordSaveDays->text();
    int days = 0;
    try {
        days = StrToInt(text);
    } catch (...) {
        // Reported by the dialog's close as an error; the days are what to correct.
        m_ui->edtRecordSaveDays->setFocus();
        throw;
    }
    // With no "tag" property the least is 0, so the confirmation below never appears.
    const int least = m_ui->edtRecordSaveDays->property("tag").toInt();
    // An emptied edit normalizes to "0" and ends here.
    if (days <= 0) {
        MsgInfo(QStringLiteral("历史记录保存天数无效！"));
        m_ui->edtRecordSaveDays->setFocus();
        return false;
    }
    // With a least of 30, entering 7 asks for confirmation before saving.
    if (days < least && !MsgConf(QStringLiteral("确认历史记录只保留") + text + QStringLiteral("天？"))) {
        m_ui->edtRecordSaveDays->setFocus();
        return false;
    }
    return SaveSettings();
}
