#include "ui/prompt/uFramePrompt.h"

#include "ui_FrmPrompt.h"

#include "store/Common.h"
#include "store/DateSql.h"
#include "store/PromptQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/Guard.h"
#include "ui/prompt/IPromptHost.h"
#include "ui/prompt/uFrameCustomPrompt.h"

#include <QVBoxLayout>

namespace {

QVector<TFrmCustomPrompt *> framesIn(QWidget *panel)
{
    QVector<TFrmCustomPrompt *> frames;
    QLayout *layout = panel->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto *frame = qobject_cast<TFrmCustomPrompt *>(layout->itemAt(i)->widget()))
            frames.append(frame);
    return frames;
}

}  // namespace

TFrmPrompt::TFrmPrompt(IPromptHost *host, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmPrompt>()), m_host(host), UniQuery1(&DataModule1->UniConnection1)
{
    m_ui->setupUi(this);
    connect(m_ui->lblTodaySms, &TLinkLabel::clicked, this, ::ui::guarded([this] {
                if (m_host)
                    m_host->ShowTodayRecords();
            }));
    connect(m_ui->suiURLLabel1, &TLinkLabel::clicked, this, ::ui::guarded([this] {
                if (m_host)
                    m_host->ShowFieldDefines();
            }));
}

TFrmPrompt::~TFrmPrompt() = default;

TLinkLabel *TFrmPrompt::lblTodaySms() const
{
    return m_ui->lblTodaySms;
}
TLinkLabel *TFrmPrompt::suiURLLabel1() const
{
    return m_ui->suiURLLabel1;
}
QGroupBox *TFrmPrompt::grpCustomPrompts() const
{
    return m_ui->grpCustomPrompts;
}

QVector<TFrmCustomPrompt *> TFrmPrompt::Prompts() const
{
    return framesIn(m_ui->pnlBirthday) + framesIn(m_ui->pnlCustomPrompts);
}

void TFrmPrompt::InitDatas()
{
    // A count that cannot be read (a damaged file) costs only itself: the reminders are built, then
    // the error goes on.
    std::exception_ptr error;
    try {
        m_ui->lblTodaySms->setText(
            QStringLiteral("今日已发短信[%1]条，点击查看").arg(DataModule1->GetTodaySendSmsCount()));
    } catch (const db::DbError &) {
        error = std::current_exception();
    }
    CreateCustomPrompts();
    if (error)
        std::rethrow_exception(error);
}

void TFrmPrompt::CreateCustomPrompts()
{
    // A rebuild reads the fields in descending order and puts each on top, so the screen order
    // stays ascending either way.
    const bool rebuild = !framesIn(m_ui->pnlCustomPrompts).isEmpty();
    // Deleted later: the rebuild may come from inside one of the frames' own handlers.
    for (TFrmCustomPrompt *frame : Prompts()) {
        frame->hide();
        frame->setParent(nullptr);
        frame->deleteLater();
    }

    int customHeight = 0;
    // A damaged file is said once, after the frames that could be built.
    std::exception_ptr damaged;
    try {
        const QVector<TPromptField> fields = TPromptQueries::LoadPromptFields(UniQuery1, DataModule1->UserId, rebuild);
        for (const TPromptField &field : fields) {
            const bool birthday = sqldate::customerDateColumn(field.FieldName) == QLatin1String("Birthday");
            QWidget *panel = birthday ? m_ui->pnlBirthday : m_ui->pnlCustomPrompts;
            auto *frame = new TFrmCustomPrompt(m_host, panel);
            frame->setObjectName(QStringLiteral("FrmCustomPrompt") + field.FieldName);
            auto *layout = static_cast<QVBoxLayout *>(panel->layout());
            if (rebuild && !birthday)
                layout->insertWidget(0, frame);
            else
                layout->addWidget(frame);
            try {
                frame->SetID(field.ID);
            } catch (const db::DbError &) {
                if (!damaged)
                    damaged = std::current_exception();
            }
            if (!birthday)
                customHeight += frame->sizeHint().height();
            frame->show();
        }
    } catch (const db::DbError &e) {
        // The frames built so far stay.
        if (IsDatabaseDamaged(e) && !damaged)
            damaged = std::current_exception();
    }
    m_ui->pnlCustomPrompts->setFixedHeight(customHeight);
    m_ui->grpCustomPrompts->setFixedHeight(customHeight + 70);
    if (damaged)
        std::rethrow_exception(damaged);
}
