/*
 * Manages the signed-in agent's sub-accounts through SmsInterface. Each application-side showing
 * queues a load of the agent's own products with their balances, followed by the sub-account list.
 * Selecting a sub-account loads that sub-account's product quotas. Add, subscribe, delete and
 * unsubscribe open a small modal dialog or a confirmation, call the gateway, then reload whatever
 * changed; product changes also ask the host to refresh its balance. The report fetches rows from
 * the gateway and writes them into a local table through UniQuery1, then opens the grid model on
 * that table and puts the total in the footer.
 */
#include "ui/agent/uDialogSubAccount.h"

#include "ui_DlgAddSubAccount.h"
#include "ui_DlgSubAccount.h"
#include "ui_DlgSubscribeSubProduct.h"

#include "gateway/uSmsInterface.h"
#include "platform/Clock.h"
#include "store/AgentReportQueries.h"
#include "store/Common.h"
#include "store/uDataModule.h"
#include "ui/agent/ISubAccountHost.h"
#include "ui/agent/uDialogAddSubAccount.h"
#include "ui/agent/uDialogSubscribeSubProduct.h"
#include "ui/kit/GridFooter.h"
#include "ui/kit/Guard.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "ui/kit/Work.h"

#include <QHeaderView>
#include <QShowEvent>

// Starts null; the constructor passes it to the TLongLivedDialog base and calls registerInstance.
TDlgSubAccount *DlgSubAccount = nullptr;

namespace {

QTreeWidgetItem *addRow(QTreeWidget *list, const QStringList &values)
{
    return new QTreeWidgetItem(list, values);
}

}  // namespace

TDlgSubAccount::TDlgSubAccount(ISubAccountHost *host, QWidget *parent)
    : TLongLivedDialog(DlgSubAccount, parent), m_ui(std::make_unique<Ui::DlgSubAccount>()), m_host(host),
      UniQuery1(&DataModule1->UniConnection1)
{
    registerInstance(this);
    m_ui->setupUi(this);
    m_ui->lstSubAccount->setColumnWidth(0, 100);
    m_ui->lstSubAccount->setColumnWidth(1, 180);
    m_ui->lstSubProduct->setColumnWidth(0, 160);

    m_report = new TQueryTableModel(this);
    m_report->setColumns({{QStringLiteral("SumDate"), QStringLiteral("统计日期"), 160, true},
                          {QStringLiteral("TotalCount"), QStringLiteral("发送总量"), 160, true},
                          {QStringLiteral("SendCount"), QStringLiteral("成功数"), 100, false},
                          {QStringLiteral("FailCount"), QStringLiteral("失败数"), 100, false}});
    bindGrid(m_ui->DBGridEh1, m_report);
    m_ui->DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->grdFooter->setGrid(m_ui->DBGridEh1, m_report);
    // The footer shows "总计：" right-aligned under the date column. The TotalCount cell stays blank
    // until a report succeeds.
    m_ui->grdFooter->setCell(QStringLiteral("SumDate"), QStringLiteral("总计："), Qt::AlignRight | Qt::AlignVCenter);
    m_ui->grdFooter->setCell(QStringLiteral("TotalCount"), QString());

    connect(m_ui->lstSubAccount->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            ::ui::guarded([this](const QItemSelection &selected) {
                // selectionChanged also fires when the selection is emptied, for example by
                // clear() in LoadSubAccounts. Only a non-empty new selection loads products, so no
                // lookup runs without an account.
                if (!selected.isEmpty())
                    lstSubAccountSelectItem();
            }));
    ::ui::connectClicks(this, {
                                  {m_ui->btnAddSubAccount, &TDlgSubAccount::btnAddSubAccountClick},
                                  {m_ui->btnDeleteSubAccount, &TDlgSubAccount::btnDeleteSubAccountClick},
                                  {m_ui->btnSubscribe, &TDlgSubAccount::btnSubscribeClick},
                                  {m_ui->btnUnsubscribe, &TDlgSubAccount::btnUnsubscribeClick},
                                  {m_ui->btnSum, &TDlgSubAccount::btnSumClick},
                              });
    FormCreate();
}

TDlgSubAccount::~TDlgSubAccount() = default;

void TDlgSubAccount::FormCreate()
{
    const QDate today = sysclock::today();
    // The start defaults to midnight on the first day of the current month. For example, month 3
    // formats as "-03-01 00:00:00" after the four-digit year.
    m_ui->dtStart->setDateTime(
        StringToDateTime(QString::asprintf("%04d-%02d-01 00:00:00", today.year(), today.month())));
    m_ui->dtEnd->setDateTime(sysclock::now());
}

void TDlgSubAccount::showEvent(QShowEvent *event)
{
    TLongLivedDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored.
    // Only application-side showings reload from the gateway.
    if (event->spontaneous())
        return;
    // Once the dialog is on the screen: the sub-accounts come from the gateway.
    QMetaObject::invokeMethod(this, ::ui::guarded([this] {
                                  LoadAccountProducts();
                                  LoadSubAccounts();
                              }),
                              Qt::QueuedConnection);
}

void TDlgSubAccount::LoadAccountProducts()
{
    QTreeWidget *list = m_ui->lstAccount;
    list->clear();
    const QList<TSmsProductInfo> products = SmsInterface->Products();
    QStringList titles{QStringLiteral("管理账号")};
    QStringList row{DataModule1->UserName};
    // One account column is followed by a name/balance pair for each product. For example, two
    // products give five columns: 管理账号, 产品1, 余额, 产品2, 余额.
    for (int i = 0; i < products.size(); ++i) {
        titles << QStringLiteral("产品%1").arg(i + 1) << QStringLiteral("余额");
        row << products.at(i).Name << products.at(i).Balance;
    }
    list->setColumnCount(int(titles.size()));
    list->setHeaderLabels(titles);
    list->setColumnWidth(0, 120);
    for (int c = 1; c < titles.size(); ++c)
        list->setColumnWidth(c, c % 2 ? 160 : 100);
    addRow(list, row);
}

void TDlgSubAccount::LoadSubAccounts()
{
    m_ui->lstSubAccount->clear();
    m_ui->lstSubProduct->clear();
    // The report's chosen sub-account is read before the combo is cleared, so it survives a reload
    // if that account still exists.
    const QString remembered = m_ui->cmbSubAccount->currentText();
    m_ui->cmbSubAccount->clear();
    QList<TSubAccountInfo> accounts;
    // The result is empty on success. On failure the lists and the combo stay cleared.
    const QString error = ::ui::runWork([&] { return SmsInterface->GetSubAccount(&accounts); }, this);
    if (!error.isEmpty()) {
        MsgErr(QStringLiteral("无法获取子账号>>") + error);
        return;
    }
    for (const TSubAccountInfo &a : std::as_const(accounts)) {
        addRow(m_ui->lstSubAccount, {a.subAccount, a.trueName, a.extno});
        m_ui->cmbSubAccount->addItem(a.subAccount);
    }
    // Making the first row current also selects it, which fires selectionChanged and loads that
    // row's products.
    if (m_ui->lstSubAccount->topLevelItemCount() > 0)
        m_ui->lstSubAccount->setCurrentItem(m_ui->lstSubAccount->topLevelItem(0));
    // findText gives -1 when the remembered account is gone, and the next check then falls back to
    // the first entry.
    if (!remembered.isEmpty())
        m_ui->cmbSubAccount->setCurrentIndex(m_ui->cmbSubAccount->findText(remembered, Qt::MatchExactly));
    if (m_ui->cmbSubAccount->currentIndex() < 0 && m_ui->cmbSubAccount->count() > 0)
        m_ui->cmbSubAccount->setCurrentIndex(0);
}

bool TDlgSubAccount::HasSelectedSubAccount() const
{
    return !m_ui->lstSubAccount->selectedItems().isEmpty();
}

QString TDlgSubAccount::SelectedSubAccount() const
{
    const QList<QTreeWidgetItem *> items = m_ui->lstSubAccount->selectedItems();
    // Column 0 holds the sub-account name. Only the first selected row counts.
    return items.isEmpty() ? QString() : items.first()->text(0);
}

void TDlgSubAccount::LoadSubAccountProducts()
{
    m_ui->lstSubProduct->clear();
    if (!HasSelectedSubAccount())
        return;
    const QString account = SelectedSubAccount();
    QList<TSubAccountProductInfo> products;
    QString error;
    {
        // The wait cursor is scoped to the call, so it is restored before any error box appears.
        WaitCursor wait;
        error = ::ui::runWork([&] { return SmsInterface->AgentProductList(account, &products); }, this);
    }
    if (!error.isEmpty()) {
        MsgErr(QStringLiteral("无法获取子账号产品列表>>") + error);
        return;
    }
    for (const TSubAccountProductInfo &p : std::as_const(products))
        addRow(m_ui->lstSubProduct, {p.productName, p.sendNum})->setData(0, Qt::UserRole, p.productId);
}

void TDlgSubAccount::lstSubAccountSelectItem()
{
    LoadSubAccountProducts();
}

QString TDlgSubAccount::ProposedExtno() const
{
    int value = 0;
    // Only the last two characters of each extension are parsed; shorter ones are parsed whole.
    // For example, "1203" and "07" give 3 and 7, so the proposal is "08". Values that do not parse
    // are ignored.
    for (int i = 0; i < m_ui->lstSubAccount->topLevelItemCount(); ++i) {
        QString extno = m_ui->lstSubAccount->topLevelItem(i)->text(2);
        if (extno.size() > 2)
            extno = extno.right(2);
        bool ok = false;
        const int n = extno.trimmed().toInt(&ok);
        if (ok && n > value)
            value = n;
    }
    if (value > 0)
        value = value >= 99 ? 0 : value + 1;
    // Pads to two digits, so 8 becomes "08" and 0 becomes "00".
    return QString::asprintf("%.2d", value);
}

int TDlgSubAccount::ShowSmallDialog(QDialog *dialog)
{
    // The hook runs before exec, so a test can set up or answer the dialog first.
    if (BeforeShowModal)
        BeforeShowModal(dialog);
    return dialog->exec();
}

void TDlgSubAccount::btnAddSubAccountClick()
{
    // The unique_ptr deletes the dialog when this method returns, even though it is parented to
    // this dialog.
    const auto dialog = std::make_unique<TDlgAddSubAccount>(this);
    dialog->ui()->edtextno->setText(ProposedExtno());
    if (ShowSmallDialog(dialog.get()) == QDialog::Accepted)
        LoadSubAccounts();
}

void TDlgSubAccount::btnDeleteSubAccountClick()
{
    if (!HasSelectedSubAccount()) {
        // The message is shown only when there are rows to pick from. An empty list is ignored
        // silently.
        if (m_ui->lstSubAccount->topLevelItemCount() > 0)
            MsgInfo(QStringLiteral("请选择要删除的账号！"));
        return;
    }
    const QString account = SelectedSubAccount();
    if (!MsgConf(QStringLiteral("确认要删除子账号“") + account + QStringLiteral("”吗？")))
        return;
    const QString error = ::ui::runWork([&] { return SmsInterface->DeleteSubAccount(account); }, this);
    if (!error.isEmpty()) {
        MsgWarn(QStringLiteral("删除子账号失败>>") + error);
        return;
    }
    LoadSubAccounts();
}

void TDlgSubAccount::AfterProductChange()
{
    // m_host may be null; then only this dialog's own lists reload.
    if (m_host)
        m_host->QueryBalence(true);
    LoadAccountProducts();
    LoadSubAccountProducts();
}

void TDlgSubAccount::btnSubscribeClick()
{
    if (!HasSelectedSubAccount())
        return;
    const auto dialog = std::make_unique<TDlgSubscribeSubProduct>(this);
    dialog->SubAccount = SelectedSubAccount();
    auto *ui = dialog->ui();
    // Both combos are filled in the same order, so item i of cmbProductId is the id of the product
    // named by item i of cmbProduct. The subscribe dialog relies on that pairing.
    for (const TSmsProductInfo &p : SmsInterface->Products()) {
        ui->cmbProduct->addItem(p.Name);
        ui->cmbProductId->addItem(p.ID);
    }
    const QList<QTreeWidgetItem *> product = m_ui->lstSubProduct->selectedItems();
    int index = 0;
    // The product selected in the quota list is preselected by matching its id. If it is not
    // found, findText gives -1 and the first product is used.
    if (!product.isEmpty())
        index = ui->cmbProductId->findText(product.first()->data(0, Qt::UserRole).toString(), Qt::MatchExactly);
    if (index < 0)
        index = 0;
    // With no products the index is -1, so the subscribe dialog's own check asks the user to
    // choose a product.
    ui->cmbProduct->setCurrentIndex(ui->cmbProduct->count() > 0 ? index : -1);
    if (ShowSmallDialog(dialog.get()) == QDialog::Accepted)
        AfterProductChange();
}

void TDlgSubAccount::btnUnsubscribeClick()
{
    const QList<QTreeWidgetItem *> product = m_ui->lstSubProduct->selectedItems();
    if (product.isEmpty()) {
        if (m_ui->lstSubProduct->topLevelItemCount() > 0)
            MsgInfo(QStringLiteral("请选择要退订的产品！"));
        return;
    }
    if (!HasSelectedSubAccount())
        return;
    const QString account = SelectedSubAccount();
    const QString productId = product.first()->data(0, Qt::UserRole).toString();
    if (!MsgConf(QStringLiteral("确认要退订产品“") + product.first()->text(0) + QStringLiteral("”吗？")))
        return;
    const QString error =
        ::ui::runWork([&] { return SmsInterface->AgentProductUnsubscribe(account, productId); }, this);
    if (!error.isEmpty()) {
        MsgWarn(QStringLiteral("产品退订失败>>") + error);
        return;
    }
    AfterProductChange();
}

void TDlgSubAccount::btnSumClick()
{
    // Nothing happens while the combo has no sub-account.
    if (m_ui->cmbSubAccount->currentIndex() < 0)
        return;
    // Full date-times are compared here, although only the dates are sent to the gateway.
    if (m_ui->dtStart->dateTime() > m_ui->dtEnd->dateTime()) {
        MsgInfo(QStringLiteral("结束日期应大于等于起始日期！"));
        return;
    }
    // The grid is closed and the total blanked first, so a failed query leaves an empty report
    // rather than numbers from an earlier account or range.
    m_report->close();
    m_ui->grdFooter->setCell(QStringLiteral("TotalCount"), QString());
    const QString account = m_ui->cmbSubAccount->currentText();
    const QDate start = m_ui->dtStart->date();
    const QDate end = m_ui->dtEnd->date();
    QVector<TAgentReportRow> rows;
    const QString error =
        ::ui::fetchAndRefill([&] { return SmsInterface->FetchAgentReport(account, start, end, rows); },
                             [&] { TAgentReportQueries::Refill(UniQuery1, rows); }, this);
    if (!error.isEmpty()) {
        MsgErr(QStringLiteral("查询失败>>") + error);
        return;
    }
    // The grid and the footer total both read the refilled local table.
    m_report->open(DataModule1->UniConnection1, TAgentReportQueries::GridSpec());
    m_ui->grdFooter->setCell(QStringLiteral("TotalCount"),
                             QString::number(TAgentReportQueries::Totals(UniQuery1).TotalCount));
}
