/*
 * Shows the gateway's daily send statistics for a chosen date range in a grid with a totals
 * footer. The constructor binds the grid to a query model, builds the footer and wires the two
 * buttons. btnSumClick checks the range, fetches the rows from the gateway through SmsInterface,
 * refills a table on the data module's connection, then opens the model on
 * TRecordQueries::Report(). updateFooter reads the total by a separate query, so it is called
 * after every close and open of the model.
 */
#include "ui/records/uDialogQueryReport.h"

#include "ui_DlgQueryReport.h"

#include "gateway/uSmsInterface.h"
#include "platform/Clock.h"
#include "store/RecordQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/GridFind.h"
#include "ui/kit/GridFooter.h"
#include "ui/kit/GridView.h"
#include "ui/kit/Guard.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"

#include <QHeaderView>

// The dialog's global pointer, declared extern in the header and handed to the TLongLivedDialog
// base.
TDlgQueryReport *DlgQueryReport = nullptr;

namespace {

// The field names must match the columns of TRecordQueries::Report(); the footer addresses SumDate
// and TotalCount by these same names.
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

    m_ui->DBGridEh1->horizontalHeader()->setSectionsMovable(true);
    fitRowsToText(m_ui->DBGridEh1);
    // The statistics lie in a temporary table of the window's connection.
    ::ui::installGridFind(m_ui->DBGridEh1, m_model, [] { return true; });
    // The footer: one row under the shown columns, sums kept over all rows.
    m_ui->grdFooter->setGrid(m_ui->DBGridEh1, m_model);
    // No query has run yet, so the model is inactive and the footer shows a total of 0.
    updateFooter();

    connect(m_ui->btnSum, &QPushButton::clicked, this, ::ui::guarded(this, &TDlgQueryReport::btnSumClick));
    connect(m_ui->suiButton1, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TDlgQueryReport::~TDlgQueryReport() = default;

void TDlgQueryReport::FormCreate()
{
    const QDateTime now = sysclock::now();
    // Starts at midnight on the first of the current month: at midday on the 20th, start is the
    // 1st at 00:00 and end is now.
    m_ui->dtStart->setDateTime(QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0)));
    m_ui->dtEnd->setDateTime(now);
}

void TDlgQueryReport::btnSumClick()
{
    const QDate start = m_ui->dtStart->date();
    const QDate end = m_ui->dtEnd->date();
    // Only the dates are compared, so a range of a single day is accepted whatever the times.
    if (start > end) {
        MsgInfo(QStringLiteral("结束日期应大于等于起始日期！"));
        return;
    }
    // The old rows and total are cleared first, so a failed fetch leaves an empty grid and a total
    // of 0 rather than stale figures.
    m_model->close();
    updateFooter();
    QVector<TReportRow> rows;
    db::Query query(&DataModule1->UniConnection1);
    // fetchAndRefill returns the error text, which is empty on success; only then is the refilled
    // table read.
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
    // An inactive model means no table has been filled, so the total stays 0 rather than querying
    // the temporary table.
    if (m_model->isActive()) {
        db::Query query(&DataModule1->UniConnection1);
        total = TRecordQueries::ReportTotal(query);
    }
    // The title cell is aligned right so that it sits next to the total, and it is painted with
    // the button brush.
    m_ui->grdFooter->setCell(QStringLiteral("SumDate"), QStringLiteral("总计："), Qt::AlignRight | Qt::AlignVCenter,
                             palette().button());
    m_ui->grdFooter->setCell(QStringLiteral("TotalCount"), QString::number(total));
}
