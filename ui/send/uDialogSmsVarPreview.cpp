#include "ui/send/uDialogSmsVarPreview.h"

#include "ui_DlgSmsVarPreview.h"

#include "store/Common.h"
#include "store/VarPreviewQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/GridView.h"
#include "ui/kit/Guard.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"

#include <QTimer>

TDlgSmsVarPreview *DlgSmsVarPreview = nullptr;

TDlgSmsVarPreview::TDlgSmsVarPreview(QWidget *parent)
    : TLongLivedDialog(DlgSmsVarPreview, parent), m_ui(std::make_unique<Ui::DlgSmsVarPreview>()),
      Timer1(new QTimer(this)), m_model(new TQueryTableModel(this))
{
    registerInstance(this);
    m_ui->setupUi(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, ::ui::guarded(this, &TDlgSmsVarPreview::Timer1Timer));
    m_model->setColumns({{QStringLiteral("field1"), QStringLiteral("手机号码"), 100, true},
                         {QStringLiteral("field2"), QStringLiteral("短信内容"), 360, true},
                         {QStringLiteral("field3"), QStringLiteral("分段条数"), 100, true}});
    bindGrid(m_ui->DBGridEh1, m_model);
    // Only the rows on screen are measured: measuring each of a hundred thousand recipients'
    // texts would hold the dialog up.
    fitRowsToText(m_ui->DBGridEh1);
}

TDlgSmsVarPreview::~TDlgSmsVarPreview() = default;

void TDlgSmsVarPreview::showEvent(QShowEvent *event)
{
    TLongLivedDialog::showEvent(event);
    m_built = false;
    Timer1->start();
}

void TDlgSmsVarPreview::Timer1Timer()
{
    m_model->close();
    // A build that fails must not leave the total of an earlier one beside an empty list.
    m_ui->lblCostCount->setText(QStringLiteral("共使用短信量：0"));
    WaitCursor wait;
    try {
        const TVarPreviewQueries::TResult r = TVarPreviewQueries::Build(*DataModule1, SmsNote, TableName, ListFields);
        m_model->open(DataModule1->UniConnection1, TVarPreviewQueries::Spec());
        m_ui->lblCostCount->setText(QStringLiteral("共使用短信量：") + QString::number(r.Total));
    } catch (const db::DbError &e) {
        // The list stays empty and the user is told why: an empty preview is no answer.
        m_model->close();
        MsgErr(QStringLiteral("生成预览失败>>") + DbErrorText(e));
    }
    m_built = true;
}

void TDlgSmsVarPreview::done(int r)
{
    Timer1->stop();
    m_model->close();
    TLongLivedDialog::done(r);
}
