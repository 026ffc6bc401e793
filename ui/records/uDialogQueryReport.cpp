#include "ui/records/uDialogQueryReport.h"

#include "ui_DlgQueryReport.h"

#include "gateway/uSmsInterface.h"
#include "platform/Clock.h"
#include "store/RecordQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/Guard.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"

#include <QHeaderView>
#include <QScrollBar>

TDlgQueryReport *DlgQueryReport = nullptr;

namespace {

const QVector<TGridColumn> kColumns = {
    {QStringLiteral("SumDate"), QStringLiteral("统计日期"), 160, true},
    {QStringLiteral("TotalCount"), QStringLiteral("发送总量"), 160, true},
    {QStringLiteral("SendCount"), QStringLiteral("成功数"), 100, false},
    {QStringLiteral("FailCount"), QStringLiteral("失败数"), 100, false},
};

}  // namespace

TDlgQueryReport::TDlgQueryReport(QWidget *parent)
    : TLongLivedDialog(DlgQueryReport, parent), m_ui(std::make_unique<Ui::DlgQueryReport>()),
      m_model(new TQueryTableModel(this))
{
    registerInstance(this);
    m_ui->setupUi(this);
    m_model->setColumns(kColumns);
    bindGrid(m_ui->DBGridEh1, m_model);
    m_ui->DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);

    // The footer: one row under the shown columns, sums kept over all rows.
    QTableWidget *footer = m_ui->grdFooter;
    footer->horizontalHeader()->hide();
    footer->verticalHeader()->hide();
    footer->setRowCount(1);
    footer->setColumnCount(2);
    footer->setColumnWidth(0, 160);
    footer->setColumnWidth(1, 160);
    footer->setStyleSheet(QStringLiteral("QTableWidget { background: palette(tool-tip-base); }"));
    connect(m_ui->DBGridEh1->horizontalHeader(), &QHeaderView::sectionResized, footer,
            [footer](int column, int, int width) {
                if (column < footer->columnCount())
                    footer->setColumnWidth(column, width);
            });
    connect(m_ui->DBGridEh1->horizontalScrollBar(), &QScrollBar::valueChanged, footer->horizontalScrollBar(),
            &QScrollBar::setValue);
    updateFooter();

    connect(m_ui->btnSum, &QPushButton::clicked, this, ::ui::guarded(this, &TDlgQueryReport::btnSumClick));
    connect(m_ui->suiButton1, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TDlgQueryReport::~TDlgQueryReport() = default;

void TDlgQueryReport::FormCreate()
{
    const QDateTime now = sysclock::now();
    m_ui->dtStart->setDateTime(QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0)));
    m_ui->dtEnd->setDateTime(now);
}

void TDlgQueryReport::btnSumClick()
{
    const QDate start = m_ui->dtStart->date();
    const QDate end = m_ui->dtEnd->date();
    if (start > end) {
        MsgInfo(QStringLiteral("结束日期应大于等于起始日期！"));
        return;
    }
    m_model->close();
    updateFooter();
    QVector<TReportRow> rows;
    db::Query query(&DataModule1->UniConnection1);
    const QString error = ::ui::fetchAndRefill([&] { return SmsInterface->FetchReport(start, end, rows); },
                                               [&] { TRecordQueries::RefillReport(query, rows); }, this);
    if (!error.isEmpty()) {
        MsgErr(QStringLiteral("查询失败>>") + error);
        return;
    }
    m_model->open(DataModule1->UniConnection1, TRecordQueries::Report());
    updateFooter();
}

void TDlgQueryReport::updateFooter()
{
    // The sum over every row, shown or not yet read.
    qint64 total = 0;
    if (m_model->isActive()) {
        db::Query query(&DataModule1->UniConnection1);
        total = TRecordQueries::ReportTotal(query);
    }
    QTableWidget *footer = m_ui->grdFooter;
    auto *label = new QTableWidgetItem(QStringLiteral("总计："));
    label->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBackground(palette().button());
    footer->setItem(0, 0, label);
    auto *sum = new QTableWidgetItem(QString::number(total));
    sum->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    footer->setItem(0, 1, sum);
}
