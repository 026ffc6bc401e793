/*
 * Builds the records page over five tabs, one statement each from TRecordQueries. The list model
 * m_records sits under TRecordGridModel, which handles ticks, and TGroupedRowsModel, which the
 * view shows; m_details holds the detail rows of the current record. A tab change sets the panels
 * and columns, Load opens statement() and selects the first row, and MemTableEh1AfterScroll then
 * loads details and the note. m_loading makes the selection and reset handlers stand aside during
 * a load, so that Load itself refreshes the details once. Replies are fetched from the gateway
 * into a table through m_query; their ticks are stored there and read back by reloading, and
 * resends go to the ISmsRecordsHost.
 */
#include "ui/records/uFrameSmsRecords.h"

#include "ui_FrmSmsRecords.h"

#include "gateway/uSmsInterface.h"
#include "platform/Clock.h"
#include "store/Common.h"
#include "store/RecordQueries.h"
#include "store/uDataExport.h"
#include "store/uDataModule.h"
#include "ui/kit/CommandState.h"
#include "ui/kit/ExportReport.h"
#include "ui/kit/GridFind.h"
#include "ui/kit/GridView.h"
#include "ui/kit/Guard.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "ui/kit/Work.h"
#include "ui/records/ISmsRecordsHost.h"
#include "ui/records/uRecordGridModel.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QMenu>

namespace {

// The row numbers at a grid's left. The view sizes this header from sections sampled at both
// ends after every new result, each measured through the style; numbers of as many digits take
// the same room, so one of each length is measured and the others share its size.
class RowNumberHeader : public QHeaderView {
public:
    explicit RowNumberHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        // As the view's own row header behaves.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    // Row index 9 shows "10", two digits, so the rows shown as 10 to 99 all reuse the size
    // measured for the first of them.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        const qsizetype digits = QString::number(logicalIndex + 1).size();
        const auto known = m_sizeOfDigits.constFind(digits);
        if (known != m_sizeOfDigits.cend())
            return *known;
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        m_sizeOfDigits.insert(digits, size);
        return size;
    }
    void changeEvent(QEvent *e) override
    {
        // Cached sizes are stale after a font or style change; clearing them makes the next
        // request measure again.
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            m_sizeOfDigits.clear();
        QHeaderView::changeEvent(e);
    }

private:
    // Keyed by digit count and mutable because it is filled from the const override.
    mutable QHash<qsizetype, QSize> m_sizeOfDigits;
};

// The columns of the list, per view.
const QVector<TGridColumn> kListColumns[5] = {
    {{"SendType", "发送类型", 60, true},
     {"SendTime", "发送时间", 130, true},
     {"SendCount", "已发送", 60, true},
     {"FailCount", "发送失败", 60, true},
     {"UnknownCount", "状态未知", 60, true},
     {"SmsNote", "短信内容", 300, true}},
    {{"SendType", "发送类型", 60, true},
     {"SendTime", "提交时间", 130, true},
     {"TimerTime", "定时时间", 130, true},
     {"SendCount", "已提交", 60, true},
     {"FailCount", "提交失败", 60, true},
     {"UnknownCount", "状态未知", 60, true},
     {"SmsNote", "短信内容", 300, true}},
    {{"ID", "编号", 60, true},
     {"SendType", "发送类型", 60, true},
     {"SendDate", "发送日期", 60, false},
     {"SendTime", "发送时间", 130, true},
     {"MobileNumber", "手机号码", 80, true},
     {"Success", "发送状态", 60, true},
     {"SmsNote", "短信内容", 300, true}},
    {{"Checked", "", 60, true},
     {"MobileNumber", "手机号码", 120, true},
     {"FromNumber", "接入号", 130, true},
     {"SendTime", "接收时间", 160, true},
     {"SmsNote", "接收内容", 200, true}},
    {{"SendTime", "发送时间", 130, true},
     {"TotalCount", "发送总数", 60, true},
     {"SendCount", "成功合计", 60, true},
     {"FailCount", "失败合计", 60, true},
     {"UnknownCount", "未知合计", 60, true}},
};

// SendTime's title and the visibility of TimerTime are switched per tab in suiTabControl1Change.
const QVector<TGridColumn> kDetailColumns = {
    {"SuccessA", "发送状态", 60, true}, {"SendTime", "发送时间", 130, true}, {"TimerTime", "定时时间", 130, true},
    {"SmsCount", "拆分条数", 60, true}, {"Name", "姓名", 60, true},          {"MobileNumber", "手机号码", 100, true},
    {"Note", "短信内容", 300, true},
};

// The order must follow the tab enum: tab() indexes both kListColumns and the cases of
// statement().
const char *const kTabCaptions[5] = {"发送记录", "定时记录", "记录查询", "回复记录", "记录统计"};

// A view's columns with the number and time columns wide enough for a whole mobile number and a
// whole time on one line, in the font the grid has.
QVector<TGridColumn> withWholeNumbersAndTimes(QVector<TGridColumn> columns, const QWidget *grid)
{
    const QFontMetrics metrics = grid->fontMetrics();
    // Eleven digits plus a 12 pixel margin: if a digit is 7 pixels wide this gives 89, which
    // widens the records view's 80 but leaves the details view's 100.
    const int number = metrics.horizontalAdvance(QStringLiteral("00000000000")) + 12;
    const int time = metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 12;
    for (TGridColumn &c : columns) {
        // The comparison ignores case, and qMax only ever widens a column, never narrows it.
        if (c.field.compare(QLatin1String("MobileNumber"), Qt::CaseInsensitive) == 0)
            c.width = qMax(c.width, number);
        else if (c.field.compare(QLatin1String("SendTime"), Qt::CaseInsensitive) == 0 ||
                 c.field.compare(QLatin1String("TimerTime"), Qt::CaseInsensitive) == 0)
            c.width = qMax(c.width, time);
    }
    return columns;
}

}  // namespace

// m_query gets no connection when there is no data module. The models are chained in declaration
// order, each wrapping the one before it.
TFrmSmsRecords::TFrmSmsRecords(ISmsRecordsHost *host, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmSmsRecords>()), m_host(host),
      m_query(DataModule1 ? &DataModule1->UniConnection1 : nullptr), m_records(new TQueryTableModel(this)),
      m_recordsGrid(new TRecordGridModel(m_records, this)),
      m_recordsGroups(new TGroupedRowsModel(m_recordsGrid, m_records, this)), m_details(new TQueryTableModel(this)),
      m_detailsGrid(new TRecordGridModel(m_details, this)), m_popup1(new QMenu(this)), m_popup2(new QMenu(this))
{
    m_ui->setupUi(this);
    // Tabs are added in caption order, so their indices are the enum values.
    for (const char *caption : kTabCaptions)
        m_ui->suiTabControl1->addTab(QString::fromUtf8(caption));

    // A list shows a screen or two at a time; its first page reads no more than that.
    m_records->setPageSize(64);
    m_ui->DBGridEh1->setVerticalHeader(new RowNumberHeader(m_ui->DBGridEh1));
    m_ui->DBGridEhDetail->setVerticalHeader(new RowNumberHeader(m_ui->DBGridEhDetail));
    bindGrid(m_ui->DBGridEh1, m_records);
    // The view ends up on the grouping model; view indexes are mapped back to m_records rows
    // through gridSourceRow and gridViewIndex.
    m_ui->DBGridEh1->setModel(m_recordsGroups);
    m_ui->DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    m_ui->DBGridEh1->horizontalHeader()->setSectionsMovable(true);
    // A day with 12 records gets a title showing that day and 12.
    m_recordsGroups->groupTitle = [](const QVariant &day, qint64 count) {
        return QStringLiteral("发送日期：%1（共%2条）").arg(day.toString()).arg(count);
    };
    groupRowsInView(m_ui->DBGridEh1, m_recordsGroups);
    fitRowsToText(m_ui->DBGridEh1);
    // Ticking a reply's box writes the tick and reloads through replyToggled.
    m_recordsGrid->onToggle = [this](int row, bool checked) { ::ui::runGuarded([&] { replyToggled(row, checked); }); };

    // Widened for the details grid's own font, which may differ from the list's.
    m_details->setColumns(withWholeNumbersAndTimes(kDetailColumns, m_ui->DBGridEhDetail));
    bindGrid(m_ui->DBGridEhDetail, m_details);
    m_ui->DBGridEhDetail->setModel(m_detailsGrid);
    m_ui->DBGridEhDetail->horizontalHeader()->setStretchLastSection(true);
    fitRowsToText(m_ui->DBGridEhDetail);

    // The replies lie in a temporary table of the window's connection.
    QAction *findRecords = ::ui::installGridFind(m_ui->DBGridEh1, m_records, [this] { return tab() == tabReplies; });
    QAction *findDetails = ::ui::installGridFind(m_ui->DBGridEhDetail, m_details);
    m_popup1->setObjectName(QStringLiteral("PopupMenu1"));
    m_popup1->addActions({m_ui->mnuCopySmsNote, m_ui->mnuResendSms, m_ui->mnuDeleteRecord, m_ui->mnuExportRecords});
    m_popup1->addSeparator();
    m_popup1->addAction(findRecords);
    m_popup2->setObjectName(QStringLiteral("PopupMenu2"));
    m_popup2->addActions({m_ui->mnuExportDetails, findDetails});

    // "全选" stands over the title of the tick column.
    m_ui->layQuery->removeWidget(m_ui->chkCheckAll);
    // Taken out of the query layout and parented to the grid so that it can be placed over the
    // header; placeCheckAll repositions it on resize, show and header geometry changes.
    m_ui->chkCheckAll->setParent(m_ui->DBGridEh1);
    m_ui->DBGridEh1->installEventFilter(this);
    connect(m_ui->DBGridEh1->horizontalHeader(), &QHeaderView::geometriesChanged, this, &TFrmSmsRecords::placeCheckAll);

    using ::ui::guarded;
    connect(m_ui->suiButton1, &QPushButton::clicked, this, guarded(this, &TFrmSmsRecords::btnSumClick));
    connect(m_ui->btnQueryNumber, &QPushButton::clicked, this, guarded(this, &TFrmSmsRecords::btnSumClick));
    connect(m_ui->edtSearchNumber, &QLineEdit::returnPressed, this, guarded(this, &TFrmSmsRecords::btnSumClick));
    connect(m_ui->btnQueryDetail, &QPushButton::clicked, this, guarded(this, &TFrmSmsRecords::btnQueryDetailClick));
    // Every click, also on the option already chosen: a new year or month takes effect then (or
    // at the next choice of the tab), the lists having no handler of their own.
    for (QRadioButton *option : {m_ui->optMonth, m_ui->optYear})
        connect(option, &QRadioButton::clicked, this, guarded(this, &TFrmSmsRecords::optMonthClick));
    // toggled also fires when btnSumClick unticks the box, which then clears every stored tick and
    // reloads before the fetch.
    connect(m_ui->chkCheckAll, &QCheckBox::toggled, this, guarded(this, &TFrmSmsRecords::chkCheckAllClick));
    connect(m_ui->lblShowDetail, &TLinkLabel::clicked, this, guarded(this, &TFrmSmsRecords::lblShowDetailClick));
    connect(m_ui->DBGridEh1, &QTableView::doubleClicked, this, guarded([this] {
                // Only opens the panel; lblShowDetailClick ignores tabs without details.
                if (!!m_ui->pnlDetail->isHidden())
                    lblShowDetailClick();
            }));
    connect(m_ui->DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, guarded([this] {
                // During Load the row moves as the list refills; Load calls MemTableEh1AfterScroll
                // once at its end instead.
                if (!m_loading)
                    MemTableEh1AfterScroll();
            }));
    // A reset outside a load (another tab's columns, a list closed) starts again at its first record.
    connect(m_records, &QAbstractItemModel::modelReset, this, guarded([this] {
                if (m_loading)
                    return;
                // The first record is selected, or nothing when the list is empty, and then
                // details and the note follow that choice.
                if (m_records->rowCount() > 0)
                    m_ui->DBGridEh1->setCurrentIndex(gridViewIndex(m_ui->DBGridEh1, 0));
                MemTableEh1AfterScroll();
            }));
    connect(m_ui->DBGridEh1, &QWidget::customContextMenuRequested, this, guarded([this](const QPoint &pos) {
                // Items are enabled, shown and renamed for the current tab before the menu opens.
                PopupMenu1Popup();
                m_popup1->popup(m_ui->DBGridEh1->viewport()->mapToGlobal(pos));
            }));
    connect(m_ui->DBGridEhDetail, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup2->popup(m_ui->DBGridEhDetail->viewport()->mapToGlobal(pos)); });
    connect(m_ui->mnuCopySmsNote, &QAction::triggered, this, guarded(this, &TFrmSmsRecords::mnuCopySmsNoteClick));
    connect(m_ui->mnuResendSms, &QAction::triggered, this, guarded(this, &TFrmSmsRecords::mnuResendSmsClick));
    connect(m_ui->mnuDeleteRecord, &QAction::triggered, this, guarded(this, &TFrmSmsRecords::mnuDeleteRecordClick));
    connect(m_ui->mnuExportRecords, &QAction::triggered, this, guarded(this, &TFrmSmsRecords::mnuExportRecordsClick));
    connect(m_ui->mnuExportDetails, &QAction::triggered, this, guarded(this, &TFrmSmsRecords::mnuExportDetailsClick));

    FormCreate();
    // Connected after FormCreate, because adding the first tab and FormCreate's own
    // setCurrentIndex would otherwise start extra loads; FormCreate runs the change handler once
    // itself.
    connect(m_ui->suiTabControl1, &QTabBar::currentChanged, this, guarded(this, &TFrmSmsRecords::suiTabControl1Change));
}

TFrmSmsRecords::~TFrmSmsRecords() = default;

int TFrmSmsRecords::tab() const
{
    return m_ui->suiTabControl1->currentIndex();
}

void TFrmSmsRecords::FormCreate()
{
    const QDate today = sysclock::now().date();
    // The first day of the previous month: on the 20th, addMonths(-1) gives the 20th of last month
    // and adding -19 days gives its 1st; a day clamped at month end still ends on the 1st.
    m_ui->dtStart->setDate(today.addMonths(-1).addDays(1 - today.addMonths(-1).day()));
    m_ui->dtEnd->setDate(today);
    m_loading = true;
    try {
        if (DataModule1)
            m_ui->cmbYear->addItems(TRecordQueries::YearList(m_query, today.year()));
    } catch (const db::DbError &e) {
        // Without a year list the sums list nothing.
        ::ui::reportIfDamaged(e);
    }
    // The query is released once the year list has been read.
    m_query.close();
    // The first year listed is chosen, or none when the list is empty, in which case the sums tab
    // has no year to query.
    m_ui->cmbYear->setCurrentIndex(m_ui->cmbYear->count() > 0 ? 0 : -1);
    // The combo is zero based: the third month is index 2, and statement() adds 1 back.
    m_ui->cmbMonth->setCurrentIndex(today.month() - 1);
    m_loading = false;
    m_ui->suiTabControl1->setCurrentIndex(tabRecords);
    ::ui::runGuarded([this] { suiTabControl1Change(); });
}

// ---- views

void TFrmSmsRecords::suiTabControl1Change()
{
    const int t = tab();
    // The details and the records are closed before the columns change, so no rows are ever shown
    // under the wrong view's columns.
    m_details->close();
    m_ui->pnlQueryNumber->setVisible(t == tabNumber);
    m_ui->pnlQueryNormal->setVisible(t == tabRecords || t == tabTimed || t == tabReplies);
    m_ui->pnlQuerySum->setVisible(t == tabSums);
    // The month list follows the option even while the sums panel is hidden, so it is right when
    // that tab is shown.
    m_ui->cmbMonth->setVisible(m_ui->optMonth->isChecked());
    m_ui->chkCheckAll->setVisible(t == tabReplies);
    m_ui->pnlShowDetail->setVisible(t == tabRecords || t == tabTimed);
    setDetailVisible(false);
    m_details->setColumnTitle(QStringLiteral("SendTime"),
                              t == tabTimed ? QStringLiteral("提交时间") : QStringLiteral("发送时间"));
    m_details->setColumnVisible(QStringLiteral("TimerTime"), t == tabTimed);
    m_records->close();
    // Set on the closed model; Load then opens the statement that yields these fields.
    m_records->setColumns(withWholeNumbersAndTimes(kListColumns[t], m_ui->DBGridEh1));
    placeCheckAll();
    Load();
}

store::TPagedSpec TFrmSmsRecords::statement() const
{
    const int user = DataModule1->UserId;
    const QDate from = m_ui->dtStart->date();
    const QDate to = m_ui->dtEnd->date();
    switch (tab()) {
    case tabTimed:
        return TRecordQueries::TimedRecords(from, to, user);
    case tabNumber: {
        // Searching by number uses neither the date range nor the user id.
        store::TPagedSpec spec =
            TRecordQueries::NumberSearch(m_ui->edtSearchNumber->text(), DataModule1->DetailsOutsideRecords());
        // One group per day.
        spec.GroupField = QStringLiteral("SendDate");
        return spec;
    }
    case tabReplies:
        // Reads the table that btnSumClick last filled from the gateway.
        return TRecordQueries::Replies();
    case tabSums:
        if (m_ui->optMonth->isChecked())
            return TRecordQueries::DaySums(m_ui->cmbYear->currentText(), m_ui->cmbMonth->currentIndex() + 1, user);
        return TRecordQueries::MonthSums(m_ui->cmbYear->currentText(), user);
    default:
        // Also taken for tabRecords and any index outside the enum.
        return TRecordQueries::ImmediateRecords(from, to, user);
    }
}

void TFrmSmsRecords::Load()
{
    WaitCursor wait;
    m_loading = true;
    // The old details and number filter are cleared before the list is refilled.
    m_details->close();
    m_ui->edtMobileNumberDetail->clear();
    try {
        m_records->open(DataModule1->UniConnection1, statement());
    } catch (...) {
        m_loading = false;
        MemTableEh1AfterScroll();
        throw;
    }
    // The first record is selected while m_loading still holds, so the selection handler stays
    // quiet and the call below loads the details once.
    if (m_records->rowCount() > 0)
        m_ui->DBGridEh1->setCurrentIndex(gridViewIndex(m_ui->DBGridEh1, 0));
    m_loading = false;
    MemTableEh1AfterScroll();
}

void TFrmSmsRecords::QueryToday()
{
    const QDate today = sysclock::now().date();
    m_ui->dtStart->setDate(today);
    m_ui->dtEnd->setDate(today);
    if (tab() != tabRecords)
        m_ui->suiTabControl1->setCurrentIndex(tabRecords);  // the change reloads
    else
        Load();
}

// ---- details

int TFrmSmsRecords::currentRow() const
{
    // Any index that maps outside the records, including no selection, gives -1.
    const int row = gridSourceRow(m_ui->DBGridEh1, m_ui->DBGridEh1->currentIndex());
    return row >= 0 && row < m_records->rowCount() ? row : -1;
}

QVariant TFrmSmsRecords::current(const QString &field) const
{
    const int row = currentRow();
    // With no current record this returns an invalid QVariant, which reads as an empty text or as
    // 0.
    return row >= 0 ? m_records->value(row, field) : QVariant();
}

void TFrmSmsRecords::MemTableEh1AfterScroll()
{
    const int t = tab();
    // Only the two send-record views have details; every other view, and an empty list, clears
    // them.
    if ((t == tabRecords || t == tabTimed) && currentRow() >= 0) {
        // A new record's details start unfiltered.
        m_ui->edtMobileNumberDetail->clear();
        LoadDetails();
        m_ui->memSmsNote->setPlainText(current(QStringLiteral("SmsNote")).toString());
    } else {
        m_details->close();
        m_ui->memSmsNote->clear();
    }
}

void TFrmSmsRecords::LoadDetails()
{
    WaitCursor wait;
    // The details are filtered by the number typed in edtMobileNumberDetail, if any.
    m_details->open(DataModule1->UniConnection1,
                    TRecordQueries::Details(int(current(QStringLiteral("ID")).toLongLong()),
                                            m_ui->edtMobileNumberDetail->text()));
}

void TFrmSmsRecords::btnQueryDetailClick()
{
    // Needs a non-blank number, an open list and a current record.
    if (!m_ui->edtMobileNumberDetail->text().trimmed().isEmpty() && m_records->isActive() && currentRow() >= 0)
        LoadDetails();
}

// ---- commands

void TFrmSmsRecords::btnSumClick()
{
    // Shared by the two query buttons and Enter in the number field.
    if (m_ui->dtStart->date() > m_ui->dtEnd->date()) {
        MsgInfo(QStringLiteral("结束日期应大于等于起始日期！"));
        return;
    }
    // Only the replies view fetches from the gateway; the other views just rerun their statement.
    if (tab() != tabReplies) {
        Load();
        return;
    }
    // Ticks from an earlier fetch are cleared before new replies arrive.
    m_ui->chkCheckAll->setChecked(false);
    const QDate from = m_ui->dtStart->date();
    const QDate to = m_ui->dtEnd->date();
    QVector<TReplyRow> rows;
    // The fetched rows are written into the replies table through m_query, and Load then reads
    // that table.
    const QString error = ::ui::fetchAndRefill([&] { return SmsInterface->FetchReply(from, to, rows); },
                                               [&] { TRecordQueries::RefillReply(m_query, rows); }, window());
    if (!error.isEmpty()) {
        // The replies of another range are no answer to this one.
        m_records->close();
        MemTableEh1AfterScroll();
        MsgInfo(QStringLiteral("获取回复短信失败>>") + error);
        return;
    }
    Load();
}

void TFrmSmsRecords::optMonthClick()
{
    // The month list matters only for day sums.
    m_ui->cmbMonth->setVisible(m_ui->optMonth->isChecked());
    Load();
}

void TFrmSmsRecords::chkCheckAllClick()
{
    if (tab() != tabReplies)
        return;
    // Writes the tick to every reply row, then reloads so the grid shows the stored state.
    TRecordQueries::SetAllRepliesChecked(m_query, m_ui->chkCheckAll->isChecked());
    Load();
}

void TFrmSmsRecords::replyToggled(int row, bool checked)
{
    TRecordQueries::SetReplyChecked(m_query, int(m_records->value(row, QStringLiteral("ID")).toLongLong()), checked);
    // Load moves the selection to the first row, so the column is kept to restore the same cell.
    const int column = m_ui->DBGridEh1->currentIndex().column();
    Load();
    // The row is restored only if it still exists after the reload.
    if (row < m_records->rowCount())
        m_ui->DBGridEh1->setCurrentIndex(gridViewIndex(m_ui->DBGridEh1, row, qMax(column, 0)));
}

void TFrmSmsRecords::PopupMenu1Popup()
{
    const int t = tab();
    const bool recordView = t == tabRecords || t == tabTimed;
    // On the replies view the item sends to the ticked numbers; on the record views it is enabled
    // only for a current record whose SendTypeA is "1".
    m_ui->mnuResendSms->setEnabled(t == tabReplies ||
                                   (recordView && m_records->rowCount() > 0 &&
                                    current(QStringLiteral("SendTypeA")).toString() == QLatin1String("1")));
    m_ui->mnuCopySmsNote->setVisible(recordView);
    m_ui->mnuDeleteRecord->setVisible(recordView);
    m_ui->mnuResendSms->setVisible(recordView || t == tabReplies);
    m_ui->mnuResendSms->setText(t == tabReplies ? QStringLiteral("发送短信") : QStringLiteral("短信重发"));
    // Export applies to every view's list.
    m_ui->mnuExportRecords->setVisible(true);
}

void TFrmSmsRecords::mnuCopySmsNoteClick()
{
    // Copies the note shown in the memo, which MemTableEh1AfterScroll fills from the current
    // record.
    QGuiApplication::clipboard()->setText(m_ui->memSmsNote->toPlainText());
}

void TFrmSmsRecords::mnuResendSmsClick()
{
    if (m_records->rowCount() == 0)
        return;
    if (tab() == tabReplies) {
        // The numbers come from the stored ticks, not from the selection, and are joined with CR
        // LF for the host.
        const QStringList numbers = TRecordQueries::CheckedReplyNumbers(m_query);
        if (numbers.isEmpty()) {
            MsgWarn(QStringLiteral("请选择要发送短信的记录！"));
            return;
        }
        m_host->SendSms(numbers.join(QStringLiteral("\r\n")));
        return;
    }
    // The host is given the record's ID and fills the send page from it.
    if (currentRow() >= 0)
        m_host->ResendSms(int(current(QStringLiteral("ID")).toLongLong()));
}

void TFrmSmsRecords::mnuDeleteRecordClick()
{
    const int t = tab();
    // Deleting needs a record view, a current record and at least one loaded detail row.
    if ((t != tabRecords && t != tabTimed) || currentRow() < 0 || m_details->rowCount() == 0)
        return;
    // A running send writes its record's details.
    if (::ui::commandState().refused())
        return;
    if (!MsgConf(QStringLiteral("确认要删除当前记录吗？")))
        return;
    try {
        // On success the list reloads; on a database error the message shows the error text and
        // the list is left as it was.
        TRecordQueries::DeleteRecord(m_query, int(current(QStringLiteral("ID")).toLongLong()));
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("删除失败>>") + DbErrorText(e));
        return;
    }
    Load();
}

void TFrmSmsRecords::mnuExportRecordsClick()
{
    exportGrid(*m_records, QStringLiteral("短信记录.xlsx"));
}

void TFrmSmsRecords::mnuExportDetailsClick()
{
    exportGrid(*m_details, QStringLiteral("短信详细记录.xlsx"));
}

void TFrmSmsRecords::exportGrid(const TQueryTableModel &grid, const QString &fileName)
{
    // An empty list or detail grid gives a warning instead of a save dialog.
    if (grid.rowCount() == 0) {
        MsgWarn(QStringLiteral("无记录可导出！"));
        return;
    }
    ::ui::FileDialogRequest request;
    request.title = QStringLiteral("保存客户资料到文件...");
    request.fileName = fileName;
    request.filter = QStringLiteral("Excel文件(*.xlsx)");
    request.defaultSuffix = QStringLiteral("xlsx");
    const QString file = ::ui::fileDialogs().getSaveFileName(this, request);
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    if (tab() == tabReplies && &grid == m_records) {
        // The replies live in a temporary table of the window's connection; they are few.
        ::ui::exportGridReported(grid, m_query, DataModule1->UserId, file, false, false);
    } else {
        // A record's details can be a million rows: they are written on a worker, which reads
        // them on a connection of its own, while the window keeps painting.
        // Its progress box is the one box an export shows, gone before the message that ends it.
        ::ui::exportGridOnWorker(window(), QStringLiteral("正在导出记录，请稍候..."), grid, DataModule1->UserId, file,
                                 false, false);
    }
}

// ---- layout

void TFrmSmsRecords::placeCheckAll()
{
    // 24 pixels from the grid's left edge, in the middle of the title row.
    QCheckBox *box = m_ui->chkCheckAll;
    const QHeaderView *header = m_ui->DBGridEh1->horizontalHeader();
    const QSize size = box->sizeHint();
    // Vertically centred in the header: with a 30 pixel header and a 16 pixel box, the box's top
    // is 7 pixels below the header's top.
    box->setGeometry(24, header->geometry().top() + (header->height() - size.height()) / 2, size.width(),
                     size.height());
    // Raised so that the grid's own children do not paint over it.
    box->raise();
}

bool TFrmSmsRecords::eventFilter(QObject *watched, QEvent *event)
{
    // The event still passes on after the box has been placed.
    if (watched == m_ui->DBGridEh1 && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeCheckAll();
    return QWidget::eventFilter(watched, event);
}

void TFrmSmsRecords::setDetailVisible(bool visible)
{
    m_ui->pnlDetail->setVisible(visible);
    m_ui->lblShowDetail->setText(visible ? QStringLiteral(">") : QStringLiteral("<"));
    m_ui->lblShowDetail->setToolTip(visible ? QStringLiteral("隐藏详细记录") : QStringLiteral("显示详细记录"));
    if (visible) {
        // The split is even, with any odd pixel going to the list: a width of 801 gives 401 and
        // 400.
        const int half = width() / 2;
        m_ui->Splitter1->setSizes({width() - half, half});
    }
}

void TFrmSmsRecords::lblShowDetailClick()
{
    const int t = tab();
    if (t != tabRecords && t != tabTimed)
        return;
    // Shows the panel when it is hidden and hides it when it is shown.
    setDetailVisible(!!m_ui->pnlDetail->isHidden());
}
