// The sub-account dialogs driven offscreen against the simulator's agent account: the lists, add,
// delete, recharge, reduce, unsubscribe, the statistics page, and every gateway failure with the
// lists as it leaves them.
#include "MainWindowFixture.h"
#include "ReadmePictures.h"

#include "ui_DlgAddSubAccount.h"
#include "ui_DlgSubAccount.h"
#include "ui_DlgSubscribeSubProduct.h"

#include "ui/agent/ISubAccountHost.h"
#include "ui/agent/uDialogAddSubAccount.h"
#include "ui/agent/uDialogSubAccount.h"
#include "ui/agent/uDialogSubscribeSubProduct.h"
#include "ui/kit/GridFooter.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/Skin.h"
#include "ui/shell/uFormMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

namespace {

using Sim = GatewaySimulator;

// Counts the balance refreshes and keeps whether the last one was silent. It still queries the
// gateway for real, so the client's balances are current for the dialog's rows.
struct FakeHost : ISubAccountHost {
    void QueryBalence(bool bsilence) override
    {
        ++calls;
        silent = bsilence;
        SmsInterface->QueryBalance();
    }
    int calls = 0;
    bool silent = false;
};

// Each top-level row as its columns joined by "|", e.g. "sub01|张三|01".
QStringList listRows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cols;
        for (int c = 0; c < list->columnCount(); ++c)
            cols << list->topLevelItem(i)->text(c);
        out << cols.join('|');
    }
    return out;
}

// The column titles of the header, in column order.
QStringList headers(const QTreeWidget *list)
{
    QStringList out;
    for (int c = 0; c < list->columnCount(); ++c)
        out << list->headerItem()->text(c);
    return out;
}

// Signs the gateway client in as the simulator's agent account and builds the dialog on FakeHost.
// The dialog stays hidden until open().
class AgentDialogs : public UiWithGateway {
protected:
    void SetUp() override
    {
        UiWithGateway::SetUp();
        ASSERT_EQ(gatewayLogin("agent", "agent123"), QString());
        // Matches the data module's user to the gateway sign-in.
        dm->UserName = "agent";
        dlg = std::make_unique<TDlgSubAccount>(&host);
        u = dlg->ui();
    }

    void TearDown() override
    {
        // The dialog is destroyed before the base restores the global gateway pointer.
        dlg.reset();
        UiWithGateway::TearDown();
    }

    // Shows the dialog and waits for its loads from the gateway.
    void open()
    {
        dlg->show();
        // The tests assert the lists right after this, so the loads finish within this single
        // pass.
        QApplication::processEvents();
    }

    // The next small dialog is filled by fill and left open for the test to see; it is closed
    // afterwards when still open.
    template <class D>
    void answerSmallDialog(std::function<void(D *)> fill, bool *stayedOpen = nullptr)
    {
        // BeforeShowModal runs just before a small dialog's modal loop, so the zero-delay timer
        // fires inside that loop with the dialog up. fill then acts as the user, and stayedOpen
        // records whether a check or a refusal kept the dialog open. The reject ends any loop
        // still running, so the click that opened it returns.
        dlg->BeforeShowModal = [fill, stayedOpen](QDialog *d) {
            QTimer::singleShot(0, d, [d, fill, stayedOpen] {
                fill(static_cast<D *>(d));
                if (stayedOpen)
                    *stayedOpen = d->isVisible();
                if (d->isVisible())
                    d->reject();
            });
        };
    }

    void selectSub(int row) { u->lstSubAccount->setCurrentItem(u->lstSubAccount->topLevelItem(row)); }

    // These are the paths the dialog's list and quota loads go through; opening costs two of these
    // requests in all.
    int agentRequests() const
    {
        return sim.requestCount(Sim::kAgentUserManage) + sim.requestCount(Sim::kAgentRecharge);
    }

    FakeHost host;
    std::unique_ptr<TDlgSubAccount> dlg;
    Ui::DlgSubAccount *u = nullptr;
};

TEST_F(AgentDialogs, OpeningShowsTheAgentsProductsTheSubAccountsAndTheFirstOnesQuotas)
{
    // Counts start from zero so that only the opening's requests are seen.
    sim.clearRequests();
    open();
    EXPECT_EQ(dlg->windowTitle(), "子账号管理");
    EXPECT_EQ(u->suiPageControl1->currentIndex(), 1);  // the statistics page at the first opening
    EXPECT_EQ(headers(u->lstAccount), (QStringList{"管理账号", "产品1", "余额", "产品2", "余额"}));
    EXPECT_EQ(listRows(u->lstAccount), QStringList{"agent|代理行业短信|49000|代理营销短信|20000"});
    EXPECT_EQ(listRows(u->lstSubAccount), (QStringList{"sub01|张三|01", "sub02|李四|02"}));
    EXPECT_EQ(listRows(u->lstSubProduct), QStringList{"代理行业短信|1000"});
    EXPECT_EQ(u->cmbSubAccount->count(), 2);
    EXPECT_EQ(u->cmbSubAccount->currentText(), "sub01");
    EXPECT_EQ(agentRequests(), 2);
    EXPECT_EQ(sim.requestCount(Sim::kQueryBalance), 0);  // the products come from the client's list
    EXPECT_TRUE(msgs.shown.isEmpty());

    // Another sub-account's quotas; deselecting leaves them on screen.
    selectSub(1);
    // sub02 has no quotas in the simulator's data, so its list is empty.
    EXPECT_TRUE(listRows(u->lstSubProduct).isEmpty());
    selectSub(0);
    u->lstSubAccount->clearSelection();
    EXPECT_EQ(listRows(u->lstSubProduct), QStringList{"代理行业短信|1000"});

    // A chosen statistics account survives the next opening.
    u->cmbSubAccount->setCurrentIndex(1);
    dlg->hide();
    open();
    EXPECT_EQ(u->cmbSubAccount->currentText(), "sub02");
}

TEST_F(AgentDialogs, FailedLoadsEmptyTheListsTheyFill)
{
    open();
    // Status 109 on the list path: the box joins the dialog's text and the gateway's with ">>",
    // and it is critical.
    sim.script(Sim::kAgentUserManage, Sim::Fault::withStatus("109"));
    dlg->LoadSubAccounts();
    EXPECT_EQ(shownTexts(msgs), QStringList{"无法获取子账号>>未知错误(errno: 109)"});
    EXPECT_EQ(msgs.shown.last().icon, QMessageBox::Critical);
    // All three controls filled from the sub-account load are emptied, not left stale.
    EXPECT_TRUE(listRows(u->lstSubAccount).isEmpty());
    EXPECT_TRUE(listRows(u->lstSubProduct).isEmpty());
    EXPECT_EQ(u->cmbSubAccount->count(), 0);

    msgs.shown.clear();
    // An HTTP 500 on the quota path: the sub-accounts stay and only the quotas are emptied.
    sim.script(Sim::kAgentRecharge, Sim::Fault::withHttpStatus(500));
    dlg->LoadSubAccounts();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("无法获取子账号产品列表>>")) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(listRows(u->lstSubAccount).size(), 2);
    EXPECT_TRUE(listRows(u->lstSubProduct).isEmpty());
}

struct ExtnoCase {
    const char *name;
    QStringList extnos;
    QString proposed;
};

class ProposedExtno : public AgentDialogs, public ::testing::WithParamInterface<ExtnoCase> {};

TEST_P(ProposedExtno, IsOneAboveTheHighestAndWrapsAfter99)
{
    // Rows are built by hand, with the extension in column 2.
    u->lstSubAccount->clear();
    for (const QString &e : GetParam().extnos)
        new QTreeWidgetItem(u->lstSubAccount, {"s", "n", e});
    EXPECT_EQ(dlg->ProposedExtno(), GetParam().proposed);
}

// 03, 7 and 12 give 13, the highest plus one in two digits. 1099 counts by its last two
// characters, 99, and wraps to 00. Text that is not a number is skipped, so ab and 04 give 05.
INSTANTIATE_TEST_SUITE_P(Cases, ProposedExtno,
                         ::testing::Values(ExtnoCase{"Highest", {"03", "7", "12"}, "13"},
                                           ExtnoCase{"LastTwoCharactersWrap", {"1099", "05"}, "00"},
                                           ExtnoCase{"None", {}, "00"}, ExtnoCase{"OnlyZero", {"00"}, "00"},
                                           ExtnoCase{"NotANumberSkipped", {"ab", "04"}, "05"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AgentDialogs, AddSendsEveryValueUnchangedAndTheExtensionAsTwoDigits)
{
    open();
    answerSmallDialog<TDlgAddSubAccount>([](TDlgAddSubAccount *d) {
        // The highest extension listed is 02, so 03 is proposed.
        EXPECT_EQ(d->ui()->edtextno->text(), "03");
        // The account, password and name carry & = + % # and a blank, to prove the gateway gets
        // them as typed.
        QTest::keyClicks(d->ui()->edtsubAccount, "shop&3");
        QTest::keyClicks(d->ui()->edtsubPassword, "Pw&=+%#1 x");
        d->ui()->edttrueName->setText("丙&店=+%#");
        d->ui()->edtextno->clear();
        // A single digit is sent padded to two, as 05.
        QTest::keyClicks(d->ui()->edtextno, "5");
        QTest::mouseClick(d->ui()->suiButton1, Qt::LeftButton);
    });
    QTest::mouseClick(u->btnAddSubAccount, Qt::LeftButton);

    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts(msgs).join(';').toStdString();
    EXPECT_EQ(sim.password("shop&3"), "Pw&=+%#1 x");
    // The add is third from the end because the dialog reloads the list and the first
    // sub-account's quotas after it.
    const auto add = sim.requests().at(sim.requests().size() - 3);  // add, list, quotas of the first
    EXPECT_EQ(add.field("action"), "0");
    EXPECT_EQ(add.field("trueName"), "丙&店=+%#");
    EXPECT_EQ(add.field("extno"), "05");
    // No contact mobile was typed, so the field is sent empty.
    EXPECT_EQ(add.field("contactMobile"), "");
    EXPECT_EQ(listRows(u->lstSubAccount), (QStringList{"sub01|张三|01", "sub02|李四|02", "shop&3|丙&店=+%#|05"}));
}

TEST_F(AgentDialogs, AddChecksEachFieldAndARefusalKeepsTheInput)
{
    open();
    // A blank-only account or password counts as empty. Each case expects its own box, the dialog
    // kept open and the focus on the bad field.
    const struct {
        const char *account, *password, *name, *extno, *message, *focus;
    } cases[] = {
        {" ", "p", "n", "01", "账号不能为空！", "edtsubAccount"},
        {"a", "  ", "n", "01", "密码不能为空！", "edtsubPassword"},
        {"a", "p", "", "01", "企业名称不能为空！", "edttrueName"},
        {"a", "p", "n", "", "扩展码不能为空！", "edtextno"},
    };
    for (const auto &c : cases) {
        msgs.shown.clear();
        bool stayedOpen = false;
        QString focus;
        answerSmallDialog<TDlgAddSubAccount>(
            [&c, &focus](TDlgAddSubAccount *d) {
                d->ui()->edtsubAccount->setText(c.account);
                d->ui()->edtsubPassword->setText(c.password);
                d->ui()->edttrueName->setText(c.name);
                d->ui()->edtextno->setText(c.extno);
                QTest::mouseClick(d->ui()->suiButton1, Qt::LeftButton);
                focus = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            },
            &stayedOpen);
        QTest::mouseClick(u->btnAddSubAccount, Qt::LeftButton);
        EXPECT_EQ(shownTexts(msgs), QStringList{c.message});
        EXPECT_TRUE(stayedOpen) << c.message;
        EXPECT_EQ(focus, c.focus) << c.message;
    }
    // None of the cases reached the gateway.
    EXPECT_EQ(sim.subAccounts("agent").size(), 2);

    // The gateway refuses a name that exists: a warning, the dialog open with what was typed.
    msgs.shown.clear();
    bool stayedOpen = false;
    QString kept;
    answerSmallDialog<TDlgAddSubAccount>(
        [&kept](TDlgAddSubAccount *d) {
            // sub01 already exists; the extension is left as proposed.
            d->ui()->edtsubAccount->setText("sub01");
            d->ui()->edtsubPassword->setText("Secret12!");
            d->ui()->edttrueName->setText("n");
            QTest::mouseClick(d->ui()->suiButton1, Qt::LeftButton);
            kept = d->ui()->edtsubAccount->text();
        },
        &stayedOpen);
    QTest::mouseClick(u->btnAddSubAccount, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), QStringList{"添加子账号失败>>未知错误(errno: 110)"});
    EXPECT_EQ(msgs.shown.last().icon, QMessageBox::Warning);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(kept, "sub01");
    EXPECT_EQ(listRows(u->lstSubAccount).size(), 2);
}

TEST_F(AgentDialogs, DeleteAsksThenDeletesAndReloads)
{
    open();
    // Nothing selected: a word when there are rows.
    u->lstSubAccount->clearSelection();
    QTest::mouseClick(u->btnDeleteSubAccount, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), QStringList{"请选择要删除的账号！"});

    // Declined, then refused by the gateway, then done.
    msgs.shown.clear();
    selectSub(1);
    // The first box, the confirmation, is answered with Cancel.
    msgs.answer(ui::mrCancel);
    QTest::mouseClick(u->btnDeleteSubAccount, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), QStringList{"确认要删除子账号“sub02”吗？"});
    EXPECT_EQ(sim.subAccounts("agent").size(), 2);

    msgs.shown.clear();
    // The confirmation gets the default OK this time, then the gateway refuses with status 111.
    sim.script(Sim::kAgentUserManage, Sim::Fault::withStatus("111"));
    QTest::mouseClick(u->btnDeleteSubAccount, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), (QStringList{"确认要删除子账号“sub02”吗？", "删除子账号失败>>未知错误(errno: 111)"}));
    EXPECT_EQ(listRows(u->lstSubAccount).size(), 2);

    msgs.shown.clear();
    // No fault is scripted now, so the delete goes through and the list reloads.
    QTest::mouseClick(u->btnDeleteSubAccount, Qt::LeftButton);
    EXPECT_EQ(sim.subAccounts("agent"), QStringList{"sub01"});
    EXPECT_EQ(listRows(u->lstSubAccount), QStringList{"sub01|张三|01"});

    // An empty list: not a word.
    sim.script(Sim::kAgentUserManage, Sim::Fault::withStatus("0"));
    dlg->LoadSubAccounts();
    // Whatever the empty reload showed is cleared, so only the button's boxes are counted.
    msgs.shown.clear();
    QTest::mouseClick(u->btnDeleteSubAccount, Qt::LeftButton);
    EXPECT_TRUE(msgs.shown.isEmpty());
}

TEST_F(AgentDialogs, RechargeAndReduceChangeTheQuotaAndTheBalances)
{
    open();
    // A selected quota row preselects its product in the small dialog.
    u->lstSubProduct->setCurrentItem(u->lstSubProduct->topLevelItem(0));
    answerSmallDialog<TDlgSubscribeSubProduct>([](TDlgSubscribeSubProduct *d) {
        EXPECT_EQ(d->SubAccount, "sub01");
        EXPECT_EQ(d->ui()->cmbProduct->count(), 2);
        EXPECT_EQ(d->ui()->cmbProduct->currentText(), "代理行业短信");
        // The second product is chosen instead of the preselected one.
        d->ui()->cmbProduct->setCurrentIndex(1);
        QTest::keyClicks(d->ui()->edtSendNum, "500");
        QTest::mouseClick(d->ui()->suiButton1, Qt::LeftButton);
    });
    QTest::mouseClick(u->btnSubscribe, Qt::LeftButton);
    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts(msgs).join(';').toStdString();
    EXPECT_EQ(sim.balance("sub01", "2002"), 500);
    // The host refreshed once, silently, after the recharge.
    EXPECT_EQ(host.calls, 1);
    EXPECT_TRUE(host.silent);
    // The agent's second balance falls by the 500 moved to sub01: 20000 - 500 = 19500.
    EXPECT_EQ(listRows(u->lstAccount), QStringList{"agent|代理行业短信|49000|代理营销短信|19500"});
    EXPECT_EQ(listRows(u->lstSubProduct), (QStringList{"代理行业短信|1000", "代理营销短信|500"}));

    // "0050" with 减少 sends -50; the second row's product is preselected.
    u->lstSubProduct->setCurrentItem(u->lstSubProduct->topLevelItem(1));
    answerSmallDialog<TDlgSubscribeSubProduct>([](TDlgSubscribeSubProduct *d) {
        EXPECT_EQ(d->ui()->cmbProduct->currentText(), "代理营销短信");
        QTest::keyClicks(d->ui()->edtSendNum, "0050");
        d->ui()->chkDown->setChecked(true);
        QTest::mouseClick(d->ui()->suiButton1, Qt::LeftButton);
    });
    QTest::mouseClick(u->btnSubscribe, Qt::LeftButton);
    // Leading zeros are dropped and the sign is set for a decrease, so 0050 becomes -50. The
    // request is third from the end again because of the two reloads.
    EXPECT_EQ(sim.requests().at(sim.requests().size() - 3).field("sendNum"), "-50");
    // 500 - 50 leaves 450.
    EXPECT_EQ(sim.balance("sub01", "2002"), 450);
    EXPECT_EQ(listRows(u->lstSubProduct), (QStringList{"代理行业短信|1000", "代理营销短信|450"}));
}

TEST_F(AgentDialogs, RechargeRefusalsKeepTheDialogOpen)
{
    open();
    // Empty and all-zero amounts fail the dialog's own check, and eleven digits are past the int
    // range. 60000 passes those checks, but the gateway refuses it.
    const struct {
        const char *amount;
        const char *message;
    } cases[] = {
        {"", "请输入额度！"},
        {"000", "请输入额度！"},
        {"99999999999", "“99999999999”不是有效的整数！"},
        {"60000", "充值失败>>未知错误(errno: 107)"},  // more than the agent holds
    };
    for (const auto &c : cases) {
        msgs.shown.clear();
        bool stayedOpen = false;
        answerSmallDialog<TDlgSubscribeSubProduct>(
            [&c](TDlgSubscribeSubProduct *d) {
                d->ui()->edtSendNum->setText(c.amount);
                QTest::mouseClick(d->ui()->suiButton1, Qt::LeftButton);
            },
            &stayedOpen);
        QTest::mouseClick(u->btnSubscribe, Qt::LeftButton);
        EXPECT_EQ(shownTexts(msgs), QStringList{c.message});
        EXPECT_TRUE(stayedOpen) << c.message;
    }
    // No case led to a refresh, and sub01's quota is unchanged.
    EXPECT_EQ(host.calls, 0);
    EXPECT_EQ(sim.balance("sub01", "2001"), 1000);

    // Without products in the client there is nothing to choose.
    SmsInterface->RestoreSignIn({"agent", "agent123", SmsInterface->CurrentSignIn().urlPath, {}, true});
    msgs.shown.clear();
    answerSmallDialog<TDlgSubscribeSubProduct>([](TDlgSubscribeSubProduct *d) {
        // The product list is empty, so the product check is the one that fails.
        EXPECT_EQ(d->ui()->cmbProduct->count(), 0);
        d->ui()->edtSendNum->setText("5");
        QTest::mouseClick(d->ui()->suiButton1, Qt::LeftButton);
    });
    QTest::mouseClick(u->btnSubscribe, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), QStringList{"请选择产品！"});
}

TEST_F(AgentDialogs, UnsubscribeAsksThenGivesTheQuotaBack)
{
    open();
    u->lstSubProduct->clearSelection();
    QTest::mouseClick(u->btnUnsubscribe, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), QStringList{"请选择要退订的产品！"});

    // A product row but no sub-account selected: nothing.
    msgs.shown.clear();
    u->lstSubProduct->setCurrentItem(u->lstSubProduct->topLevelItem(0));
    u->lstSubAccount->clearSelection();
    // With no sub-account selected, the click shows no box at all.
    QTest::mouseClick(u->btnUnsubscribe, Qt::LeftButton);
    EXPECT_TRUE(msgs.shown.isEmpty());

    selectSub(0);
    u->lstSubProduct->setCurrentItem(u->lstSubProduct->topLevelItem(0));
    // Status 106 on the recharge path refuses the unsubscribe after its confirmation.
    sim.script(Sim::kAgentRecharge, Sim::Fault::withStatus("106"));
    QTest::mouseClick(u->btnUnsubscribe, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs),
              (QStringList{"确认要退订产品“代理行业短信”吗？", "产品退订失败>>未知错误(errno: 106)"}));
    EXPECT_EQ(listRows(u->lstSubProduct), QStringList{"代理行业短信|1000"});
    EXPECT_EQ(host.calls, 0);

    msgs.shown.clear();
    QTest::mouseClick(u->btnUnsubscribe, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), QStringList{"确认要退订产品“代理行业短信”吗？"});
    // The 1000 given back raises the agent's balance from 49000 to 50000.
    EXPECT_EQ(sim.balance("agent", "2001"), 50000);
    EXPECT_EQ(host.calls, 1);
    EXPECT_EQ(listRows(u->lstAccount), QStringList{"agent|代理行业短信|50000|代理营销短信|20000"});
    EXPECT_TRUE(listRows(u->lstSubProduct).isEmpty());

    // An empty product list: not a word.
    QTest::mouseClick(u->btnUnsubscribe, Qt::LeftButton);
    // msgs was not cleared, so the one box is the earlier confirmation; the click on an empty list
    // added none.
    EXPECT_EQ(msgs.shown.size(), 1);
}

TEST_F(AgentDialogs, StatisticsShowTheChosenSubAccountsDaysWithTheirSum)
{
    // sub02's 77 must not appear, since only the chosen sub-account, sub01, is summed.
    sim.addStats("sub01", QDate(2026, 6, 3), {10, 9, 1, 0});
    sim.addStats("sub02", QDate(2026, 6, 3), {77, 77, 0, 0});
    open();
    EXPECT_EQ(u->dtStart->dateTime(), QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    // The end is the fixed clock's now, so the dialog reads the time through sysclock.
    EXPECT_EQ(u->dtEnd->dateTime(), fixedNow());

    u->suiPageControl1->setCurrentIndex(1);
    QTest::mouseClick(u->btnSum, Qt::LeftButton);
    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts(msgs).join(';').toStdString();
    auto *m = qobject_cast<TQueryTableModel *>(u->DBGridEh1->model());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->text(0, "SumDate"), "2026-06-03");
    EXPECT_EQ(m->text(1, "SumDate"), "2026-06-11");
    // This day's 40 is already in the simulator's data, so the footer's 50 is this test's 10 plus
    // 40.
    EXPECT_EQ(m->text(1, "TotalCount"), "40");
    EXPECT_EQ(m->columnCount(), 2);  // 成功数 and 失败数 stay hidden
    EXPECT_EQ(u->grdFooter->cellText("SumDate"), "总计：");
    EXPECT_EQ(u->grdFooter->cellText("TotalCount"), "50");
    // The footer's cells stand under their columns, after the row numbers.
    QHeaderView *header = u->DBGridEh1->horizontalHeader();
    // The days stay in their order: the headers offer no sort.
    EXPECT_FALSE(header->sectionsClickable());
    EXPECT_FALSE(header->isSortIndicatorShown());
    for (const char *field : {"SumDate", "TotalCount"}) {
        const int c = m->columnOf(field);
        // Section positions are in the header viewport's coordinates. Mapping both points to
        // global coordinates makes them comparable despite the row-number column.
        const QPoint column = header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(c), 0));
        const QRect cell = u->grdFooter->cellRect(field);
        EXPECT_EQ(u->grdFooter->mapToGlobal(cell.topLeft()).x(), column.x()) << field;
        EXPECT_EQ(cell.width(), header->sectionSize(c)) << field;
    }

    // Start and end on one day are accepted; a start after the end is refused.
    u->dtEnd->setDateTime(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    QTest::mouseClick(u->btnSum, Qt::LeftButton);
    EXPECT_TRUE(msgs.shown.isEmpty());
    EXPECT_EQ(m->rowCount(), 0);
    u->dtStart->setDateTime(QDateTime(QDate(2026, 6, 2), QTime(0, 0)));
    QTest::mouseClick(u->btnSum, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), QStringList{"结束日期应大于等于起始日期！"});

    // A failed query leaves the grid empty.
    u->dtStart->setDateTime(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    u->dtEnd->setDateTime(fixedNow());
    QTest::mouseClick(u->btnSum, Qt::LeftButton);
    ASSERT_EQ(m->rowCount(), 2);
    msgs.shown.clear();
    // The connection is dropped for the report request, so no answer arrives.
    sim.script(Sim::kQueryAgentReport, Sim::Fault::dropped());
    QTest::mouseClick(u->btnSum, Qt::LeftButton);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("查询失败>>请求服务器失败")) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(m->rowCount(), 0);
    // The footer sum is cleared along with the rows.
    EXPECT_EQ(u->grdFooter->cellText("TotalCount"), "");

    // So does a refill the database refuses; it is never taken for an empty range.
    msgs.shown.clear();
    // A temp trigger aborts every insert into the report's table, so the refill fails after the
    // gateway has answered.
    dm->UniConnection1.execSql("create temp trigger refuseRows before insert on tmpQueryAgentReport "
                               "begin select raise(abort,'disk says no'); end");
    QTest::mouseClick(u->btnSum, Qt::LeftButton);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("查询失败>>数据库错误>>")) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(m->rowCount(), 0);
}

TEST_F(AgentDialogs, TheMainWindowRefreshesTheBalanceSilentlyBeforeOpeningIt)
{
    auto form = std::make_unique<TFormMain>();
    TFormMain *f = form.get();
    QTimer::singleShot(0, f, [f] { signIn(f->LoginDialog(), "agent", "agent123"); });
    ASSERT_TRUE(form->FormCreate());
    dlg = std::make_unique<TDlgSubAccount>(f);
    sim.clearRequests();
    // The dialog is looked at once it runs modally with its lists loaded.
    bool shown = false;
    QTimer poll;
    // The dialog runs modally, so trigger() returns only after this poll rejects it. The poll
    // waits until both sub-accounts are listed, that is, until the loads are done.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!DlgSubAccount->isVisible() || DlgSubAccount->ui()->lstSubAccount->topLevelItemCount() != 2)
            return;
        poll.stop();
        shown = true;
        DlgSubAccount->reject();
    });
    poll.start(10);
    ctl<QAction>(form, "actSubAccountManager")->trigger();
    EXPECT_TRUE(shown);
    // The first request after clearing is the balance query, so the refresh comes before the
    // dialog's own loads.
    EXPECT_EQ(sim.requests().first().path, Sim::kQueryBalance);
    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts(msgs).join(';').toStdString();
}

// The main window as the host: after each change of a quota the agent's own row shows the balance
// the gateway holds now, as the status bar does; a refresh that fails is reported and the lists are
// reloaded all the same.
TEST_F(AgentDialogs, AfterAChangeTheAgentsRowShowsTheBalanceTheGatewayHoldsNow)
{
    auto form = std::make_unique<TFormMain>();
    TFormMain *f = form.get();
    QTimer::singleShot(0, f, [f] { signIn(f->LoginDialog(), "agent", "agent123"); });
    ASSERT_TRUE(form->FormCreate());
    form->show();
    dlg = std::make_unique<TDlgSubAccount>(f);
    u = dlg->ui();
    open();
    ASSERT_EQ(listRows(u->lstAccount), QStringList{"agent|代理行业短信|49000|代理营销短信|20000"});

    const auto quota = [this](int product, const char *amount, bool down) {
        // Clearing the quota selection leaves the product to the index passed in.
        u->lstSubProduct->clearSelection();
        answerSmallDialog<TDlgSubscribeSubProduct>([=](TDlgSubscribeSubProduct *d) {
            d->ui()->cmbProduct->setCurrentIndex(product);
            QTest::keyClicks(d->ui()->edtSendNum, amount);
            d->ui()->chkDown->setChecked(down);
            QTest::mouseClick(d->ui()->suiButton1, Qt::LeftButton);
        });
        QTest::mouseClick(u->btnSubscribe, Qt::LeftButton);
    };
    const auto unsubscribe = [this] {
        u->lstSubProduct->setCurrentItem(u->lstSubProduct->topLevelItem(0));
        QTest::mouseClick(u->btnUnsubscribe, Qt::LeftButton);
    };
    const struct {
        const char *step;
        std::function<void()> run;
        int agentBalance;
        QStringList quotas;
    } steps[] = {
        {"产品充值", [&] { quota(0, "500", false); }, 48500, {"代理行业短信|1500"}},
        {"减少", [&] { quota(0, "200", true); }, 48700, {"代理行业短信|1300"}},
        {"产品退订", unsubscribe, 50000, {}},
    };
    for (const auto &s : steps) {
        msgs.shown.clear();
        s.run();
        ASSERT_EQ(sim.balance("agent", "2001"), s.agentBalance) << s.step;
        const QString balance = QString::number(s.agentBalance);
        EXPECT_EQ(listRows(u->lstAccount), QStringList{"agent|代理行业短信|" + balance + "|代理营销短信|20000"})
            << s.step;
        EXPECT_EQ(listRows(u->lstSubProduct), s.quotas) << s.step;
        // The status bar's third panel must show the same balance as the agent's row.
        EXPECT_TRUE(f->StatusPanelText(2).contains("代理行业短信，余量" + balance + "条"))
            << s.step << " " << f->StatusPanelText(2).toStdString();
        // The only boxes allowed are the unsubscribe's confirmations.
        for (const ShownMessage &m : std::as_const(msgs.shown))
            EXPECT_TRUE(m.text.startsWith("确认要退订产品")) << s.step << " " << m.text.toStdString();
    }

    // The refresh after a recharge fails: the main window's error, and the quotas reloaded.
    msgs.shown.clear();
    // The refresh after the next recharge fails with HTTP 500, yet the recharge itself is done at
    // the gateway.
    sim.script(Sim::kQueryBalance, Sim::Fault::withHttpStatus(500));
    quota(1, "300", false);
    EXPECT_EQ(sim.balance("sub01", "2002"), 300);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("更新余量失败>>")) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    // sub01 lost the first product to the unsubscribe, so only the new 300 of the second product
    // is listed.
    EXPECT_EQ(listRows(u->lstSubProduct), QStringList{"代理营销短信|300"});
    // The status bar keeps the older balance and marks it as not the latest.
    EXPECT_TRUE(f->StatusPanelText(2).endsWith("（余额查询失败，非最新）")) << f->StatusPanelText(2).toStdString();
}

}  // namespace

namespace {

// The README's picture of the dialog (scripts/screenshots).
TEST_F(AgentDialogs, ReadmePicture)
{
    // Skips unless the README_PICTURES folder is set.
    SKIP_UNLESS_DRAWING_README_PICTURES();
    ApplySkin(*qApp);
    open();
    u->suiPageControl1->setCurrentIndex(0);
    u->lstSubProduct->setCurrentItem(u->lstSubProduct->topLevelItem(0));
    dlg->resize(760, 460);
    // Lets layout and painting settle before the widget is grabbed.
    QApplication::processEvents();
    saveReadmePicture(dlg.get(), "sub-accounts.png");
}

}  // namespace
