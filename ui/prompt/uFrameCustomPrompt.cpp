/*
 * Shows one date field's reminder. SetID loads the field's state through TPromptQueries, fills in
 * the month and today counts, and may start a 300 ms timer that flashes the today panel between
 * yellow and the frame's window color. stopBlinking is the only path that stops the flash, and it
 * also restores that color. Clicks go to the host, except the settings link, which opens the
 * shared DlgCustomPrompt and reloads the frame after OK. Acting on today's link marks the day as
 * read, so the flash stays off for the rest of that day.
 */
#include "ui/prompt/uFrameCustomPrompt.h"

#include "ui_FrmCustomPrompt.h"

#include "platform/Clock.h"
#include "store/Common.h"
#include "store/DateSql.h"
#include "store/PromptQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/Guard.h"
#include "ui/prompt/IPromptHost.h"
#include "ui/prompt/uDialogCustomPrompt.h"

#include <QTimer>

TFrmCustomPrompt::TFrmCustomPrompt(IPromptHost *host, QWidget *parent)
    : QFrame(parent), m_ui(std::make_unique<Ui::FrmCustomPrompt>()), m_host(host),
      UniQuery1(&DataModule1->UniConnection1)
{
    m_ui->setupUi(this);
    TimerAutoRemind = new QTimer(this);
    TimerAutoRemind->setObjectName(QStringLiteral("TimerAutoRemind"));
    TimerAutoRemind->setInterval(300);
    connect(TimerAutoRemind, &QTimer::timeout, this, ::ui::guarded(this, &TFrmCustomPrompt::TimerAutoRemindTimer));
    connect(m_ui->lblFieldName, &TLinkLabel::clicked, this, ::ui::guarded(this, &TFrmCustomPrompt::lblFieldNameClick));
    connect(m_ui->lblFieldSetting, &TLinkLabel::clicked, this,
            ::ui::guarded(this, &TFrmCustomPrompt::lblFieldSettingClick));
    connect(m_ui->lblToday, &TLinkLabel::clicked, this, ::ui::guarded(this, &TFrmCustomPrompt::lblTodayClick));
}

TFrmCustomPrompt::~TFrmCustomPrompt() = default;

TLinkLabel *TFrmCustomPrompt::lblFieldName() const
{
    return m_ui->lblFieldName;
}
TLinkLabel *TFrmCustomPrompt::lblFieldSetting() const
{
    return m_ui->lblFieldSetting;
}
TLinkLabel *TFrmCustomPrompt::lblToday() const
{
    return m_ui->lblToday;
}
QFrame *TFrmCustomPrompt::pnlToday() const
{
    return m_ui->pnlToday;
}

bool TFrmCustomPrompt::Blinking() const
{
    return TimerAutoRemind->isActive();
}

QColor TFrmCustomPrompt::parentColor() const
{
    return palette().color(QPalette::Window);
}

void TFrmCustomPrompt::setTodayColor(const QColor &color)
{
    QPalette p = m_ui->pnlToday->palette();
    p.setColor(QPalette::Window, color);
    m_ui->pnlToday->setPalette(p);
}

void TFrmCustomPrompt::stopBlinking()
{
    TimerAutoRemind->stop();
    setTodayColor(parentColor());
}

void TFrmCustomPrompt::SetID(int id)
{
    // Stopped first so that a frame bound anew, or reloaded after a settings change, never keeps
    // blinking from an earlier state.
    stopBlinking();
    FID = id;
    // A database error ends the steps; the labels keep what they showed.
    try {
        db::Query &q = UniQuery1;
        const std::optional<TPromptFieldState> field = TPromptQueries::LoadFieldState(q, id);
        // Without a stored field, the frame keeps its old labels even though FID already holds the
        // new id.
        if (!field)
            return;
        FFieldName = field->FieldName;
        m_ui->lblFieldSetting->setText(field->IsAutoRemind ? QStringLiteral("已启用自动提醒，点击设置")
                                                           : QStringLiteral("尚未启用自动提醒，点击启动"));
        // Only the wording after the count depends on whether the field maps to the Birthday
        // column.
        const bool birthday = sqldate::customerDateColumn(FFieldName) == QLatin1String("Birthday");
        const QString tail = birthday ? QStringLiteral("]位客户生日") : QStringLiteral("]个到期");
        const QDate today = sysclock::today();
        const int userId = DataModule1->UserId;
        const int month = TPromptQueries::CountInMonth(q, userId, FFieldName, today);
        m_ui->lblFieldName->setText(field->Title + QStringLiteral("：本月共有[") + QString::number(month) + tail);
        FCount = TPromptQueries::CountOnDay(q, userId, FFieldName, today);
        QString todayText = QStringLiteral("今天有[") + QString::number(FCount) + tail;
        // The today link and its panel are shown only while auto-remind is on.
        m_ui->lblToday->setVisible(field->IsAutoRemind);
        m_ui->pnlToday->setVisible(field->IsAutoRemind);
        if (field->IsAutoRemind && FCount > 0) {
            todayText += QStringLiteral("，点击发送短信");
            // Blinks only when auto-remind is on, there is at least one match today, and the read
            // date differs from today's text; MarkRead writes that date.
            if (field->AutoRemindReadDate != sysclock::dateText(today))
                TimerAutoRemind->start();
        }
        m_ui->lblToday->setText(todayText);
    } catch (const db::DbError &e) {
        // The labels keep what they showed; a damaged file is the caller's to say.
        if (IsDatabaseDamaged(e))
            throw;
    }
}

void TFrmCustomPrompt::TimerAutoRemindTimer()
{
    const QColor current = m_ui->pnlToday->palette().color(QPalette::Window);
    // Each tick swaps the panel between yellow and the window color, so one full cycle takes two
    // ticks, 600 ms.
    setTodayColor(current == parentColor() ? QColor(255, 255, 0) : parentColor());
}

void TFrmCustomPrompt::lblFieldNameClick()
{
    if (m_host)
        m_host->ShowCustomersOfField(FFieldName);
}

void TFrmCustomPrompt::lblFieldSettingClick()
{
    if (!DlgCustomPrompt)
        return;
    DlgCustomPrompt->ID = FID;
    // The frame is reloaded only after OK, so the setting label and the blinking reflect what was
    // saved.
    if (DlgCustomPrompt->exec() == QDialog::Accepted)
        SetID(FID);
}

void TFrmCustomPrompt::lblTodayClick()
{
    // A reminder the send page refused stays unread: the link keeps blinking.
    if (!m_host || !m_host->SendAutoRemindSms(FID))
        return;
    // Read today: the link stays quiet for the rest of the day, also after a rebuild.
    try {
        // Reached only when the send page took the reminder.
        TPromptQueries::MarkRead(UniQuery1, FID, sysclock::today());
    } catch (const db::DbError &e) {
        ::ui::reportIfDamaged(e);
    }
    // A failed mark still stops the blinking for now; only a damaged file is reported.
    stopBlinking();
}
