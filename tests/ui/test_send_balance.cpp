// The send page's balances after the refresh that follows a send: what the status bar shows.
#include "MainWindowFixture.h"

#include "ui/kit/CommandState.h"
#include "ui/kit/LinkLabel.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/shell/uFormMain.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

class SendPageBalance : public UiWithGateway {};

}  // namespace

// The refresh after a send fails: both tabs keep the balance known for every product, marked as
// the status bar marks it, until a refresh is answered.
TEST_F(SendPageBalance, AFailedRefreshAfterASendKeepsTheKnownBalances)
{
    using Sim = GatewaySimulator;
    auto form = createMainWindow();
    ASSERT_NE(form, nullptr);
    form->show();
    const QString known = SmsInterface->GetProducts();
    ASSERT_EQ(known, "行业短信，余量2000000条；营销短信，余量5000条");
    sim.script(Sim::kQueryBalance, Sim::Fault());  // the send's own query is answered
    sim.script(Sim::kQueryBalance, Sim::Fault::withHttpStatus(500));

    TFrmSendSms *page = prepareNormalSend(form.get(), {"13800138000"});
    QTest::mouseClick(ctl<QPushButton>(page, "btnSendSmsNormal"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsSending(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui::commandState().refreshing(); }, 20000));
    ASSERT_EQ(form->StatusPanelText(2), known + "（余额查询失败，非最新）");

    const struct {
        const char *product;
        const char *label;
    } tabs[] = {{"cmbSmsProductNormal", "lblProductRemainNormal"}, {"cmbSmsProductVar", "lblProductRemainVar"}};
    for (const auto &t : tabs) {
        SCOPED_TRACE(t.product);
        auto *product = ctl<QComboBox>(page, t.product);
        ASSERT_EQ(product->count(), 2);
        product->setCurrentIndex(0);
        EXPECT_EQ(ctl<QLabel>(page, t.label)->text(), "短信余量2000000条（非最新）");
        product->setCurrentIndex(1);
        EXPECT_EQ(ctl<QLabel>(page, t.label)->text(), "短信余量5000条（非最新）");
        product->setCurrentIndex(0);
    }

    // A refresh that is answered shows the balances as they are now, unmarked.
    form->mnuQueryBalanceClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui::commandState().refreshing(); }, 20000));
    EXPECT_EQ(form->StatusPanelText(2), SmsInterface->GetProducts());
    const int now = sim.balance("demo", "1001");
    EXPECT_LT(now, 2000000);
    for (const auto &t : tabs)
        EXPECT_EQ(ctl<QLabel>(page, t.label)->text(), QStringLiteral("短信余量%1条").arg(now)) << t.label;
}
