// Sending from the send page to the gateway simulator, through the real widgets.
#include "QtPrinters.h"
#include "SendPageFixture.h"

#include "gateway/uSmsInterface.h"
#include "store/SendRecords.h"
#include "tools/gateway-sim/GatewaySimulator.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/Work.h"
#include "ui/send/SendJob.h"
#include "ui/send/uDialogSmsVarPreview.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <csignal>

namespace {

const QString A = QStringLiteral("13800138000");
const QString B = QStringLiteral("13912345678");
const QString C = QStringLiteral("15011112222");
const QString D = QStringLiteral("18600001111");
const QString E = QStringLiteral("17700002222");

class SendFlowTest : public SendPageTest {
protected:
    void SetUp() override
    {
        SendPageTest::SetUp();
        ASSERT_TRUE(sim.start());
        sim.addAccount("demo", "demo123");
        sim.addProduct("demo", "1001", "行业短信", 10000);
        sim.addProduct("demo", "1002", "营销短信", 5000);
        gateway = std::make_unique<TSmsInterface>(dir.path());
        previous = SmsInterface;
        SmsInterface = gateway.get();
        SmsInterface->setRequestPaths(RequestPathsOf(*dm));
        ASSERT_EQ(SmsInterface->Login("demo", "demo123", sim.baseUrl()), QString());
        frm->InitUserDatas();
        sim.clearRequests();
    }
    void TearDown() override
    {
        SmsInterface = previous;
        SendPageTest::TearDown();
        sim.stop();
    }
    QList<GatewaySimulator::RecordedRequest> sends(const char *path) const
    {
        QList<GatewaySimulator::RecordedRequest> out;
        for (const auto &r : sim.requests())
            if (r.path == QLatin1String(path))
                out.append(r);
        return out;
    }
    QString one(const QString &sql) { return tableColumn(sql).value(0); }
    // The texts a variable request fills in at the gateway: each "{$var}" takes the next value.
    static QStringList filledTexts(const GatewaySimulator::RecordedRequest &r)
    {
        QStringList out;
        const QString msg = r.field("msg");
        for (const QString &entry : r.field("params").split(';')) {
            QStringList values = entry.split(',');
            QString text = values.takeFirst() + ":";
            QStringList pieces = msg.split("{$var}");
            for (int i = 0; i < pieces.size(); ++i)
                text += pieces[i] + (i + 1 < pieces.size() ? values.value(i) : QString());
            out.append(text);
        }
        return out;
    }

    GatewaySimulator sim;
    std::unique_ptr<TSmsInterface> gateway;
    TSmsInterface *previous = nullptr;
};

TEST_F(SendFlowTest, NormalSendInBatchesStoresTheOutcomeAndSumsUp)
{
    addType(10, "客户", 1, 2, 0);
    addCustomer(10, D, "丁", "丁总");
    addCustomer(10, E, "戊", "戊总");
    dm->setSmsSendNumberCountNormal(2);

    QTest::keyClicks(ctl<QLineEdit>(frm, "edtMobileNumberNormal"), A);
    QTest::keyClick(ctl<QLineEdit>(frm, "edtMobileNumberNormal"), Qt::Key_Return);
    QApplication::clipboard()->setText(B + "\n" + C + "\n" + A);
    ctl<QAction>(frm, "mnuPasteNumbers")->trigger();
    ctl<QPushButton>(frm, "btnAddCustomerNormal")->click();
    auto *tree = ctl<QTreeWidget>(frm, "treeCustomerType");
    tree->setCurrentItem(tree->topLevelItem(0));
    ctl<QAction>(frm, "mnuAddCurrentCustomerType")->trigger();
    ASSERT_EQ(numbers(), (QStringList{A, B, C, D, E}));
    const QString note = QString(100, u'短');  // two units
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->insertPlainText(note);
    EXPECT_EQ(ctl<QLabel>(frm, "lblProductRemainNormal")->text(), "短信余量10000条");

    // While a batch is out the page refuses changes and keeps painting and handling events.
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault::withDelay(300));
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Looked at once the first batch has reached the gateway, which holds it.
        if (seen || sends(GatewaySimulator::kSendNormal).isEmpty())
            return;
        poll.stop();
        seen = true;
        EXPECT_TRUE(frm->IsSending());
        EXPECT_TRUE(ctl<QLabel>(frm, "pnlSendProgress")->isVisible());
        EXPECT_FALSE(ctl<QPushButton>(frm, "btnSendSmsNormal")->isEnabled());
        EXPECT_FALSE(ctl<QPushButton>(frm, "btnClearNumbersNormal")->isEnabled());
        ctl<QComboBox>(frm, "cmbSmsProductNormal")->setCurrentIndex(1);  // the product chosen at the start still holds
        frm->btnClearNumbersNormalClick();
        frm->SendSms(C);
        EXPECT_EQ(numbers().size(), 5);
    });
    poll.start(5);
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"), true);
    EXPECT_TRUE(seen);

    const auto reqs = sends(GatewaySimulator::kSendNormal);
    ASSERT_EQ(reqs.size(), 3);
    EXPECT_EQ(reqs[0].field("mobile"), A + "," + B);
    EXPECT_EQ(reqs[1].field("mobile"), C + "," + D);
    EXPECT_EQ(reqs[2].field("mobile"), E);
    for (const auto &r : reqs) {
        EXPECT_EQ(r.field("product"), "1001");
        EXPECT_EQ(r.field("msg"), note);
        EXPECT_FALSE(r.keys().contains("sendTime"));
    }
    EXPECT_EQ(shownTexts(),
              (QStringList{"短信正在发送，请等待发送完成后再操作！", "发送完成！\r\n共提交10条，成功10条，失败0条。"}));
    EXPECT_EQ(sim.balance("demo", "1001"), 9990);
    EXPECT_EQ(one("select SendType||'/'||TotalCount||'/'||SendCount||'/'||SmsNote from SmsRecords"), "1/10/10/" + note);
    EXPECT_EQ(tableColumn("select MobileNumber||':'||Success||':'||SmsCount from SmsRecordDetails order by ID"),
              (QStringList{A + ":1:2", B + ":1:2", C + ":1:2", D + ":1:2", E + ":1:2"}));
    EXPECT_TRUE(numbers().isEmpty());
    EXPECT_FALSE(ctl<QLabel>(frm, "pnlSendProgress")->isVisible());
    EXPECT_TRUE(ctl<QPushButton>(frm, "btnSendSmsNormal")->isEnabled());
    EXPECT_EQ(host.runningFlags, (QList<bool>{true, false}));
    EXPECT_EQ(host.balanceRefreshes, 1);
}

TEST_F(SendFlowTest, ThousandsOfNumbersGoInOneRequestOfTheDefaultBatchSize)
{
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many.append(QString::number(13900000000LL + i));
    frm->NumberList()->setLines(many);
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));
    const auto reqs = sends(GatewaySimulator::kSendNormal);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].field("mobile"), many.join(','));
    EXPECT_EQ(shownTexts(), QStringList{"发送完成！\r\n共提交3000条，成功3000条，失败0条。"});
    EXPECT_EQ(one("select count(*) from SmsRecordDetails where Success=1"), "3000");
}

TEST_F(SendFlowTest, RefusedSecondBatchStoresWhatWasSent)
{
    dm->setSmsSendNumberCountNormal(2);
    frm->SendSms(QStringList{A, B, C, D, E}.join("\n"));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault());
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault::withStatus("107"));
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));

    EXPECT_EQ(sends(GatewaySimulator::kSendNormal).size(), 2);
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("发送短信失败>>")) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    EXPECT_EQ(msgs.shown[1].text, "发送完成！\r\n共提交5条，成功2条，失败2条，未发送1条。");
    EXPECT_EQ(one("select SendCount from SmsRecords"), "2");
    EXPECT_EQ(tableColumn("select Success from SmsRecordDetails order by ID"), (QStringList{"1", "1", "0", "0", "0"}));
    // The refused and the untried numbers stay for another try; the accepted ones leave.
    EXPECT_EQ(numbers(), (QStringList{C, D, E}));
}

// A send that stops at its second of four batches names what was never handed over, and the page
// keeps the numbers that were not sent: refused or untried, never those the gateway may have taken.
TEST_F(SendFlowTest, ASendStoppedAtItsSecondOfFourBatchesKeepsItsUnsentNumbers)
{
    const QStringList all{A, B, C, D, E, "13000000006", "13000000007", "13000000008"};
    const struct {
        const char *what;
        GatewaySimulator::Fault second;
        QString error;
        QString summary;
        QStringList kept;
        QStringList success;  // of the details, in the order of the numbers
    } cases[] = {
        {"unanswered",
         GatewaySimulator::Fault::servedThen(GatewaySimulator::Fault::withHttpStatus(502)),
         "发送短信失败>>请求已发出但未收到服务器应答，短信可能已提交，请勿重复发送(errno: 502)",
         "发送完成！\r\n共提交8条，成功2条，失败0条，状态未知2条，未发送4条。",
         all.mid(4),
         {"1", "1", "2", "2", "0", "0", "0", "0"}},
        {"refused",
         GatewaySimulator::Fault::withStatus("107"),
         "发送短信失败>>未知错误(errno: 107)",
         "发送完成！\r\n共提交8条，成功2条，失败2条，未发送4条。",
         all.mid(2),
         {"1", "1", "0", "0", "0", "0", "0", "0"}},
        // A 4xx status (here the answer of a wrong path) is the gateway turning the batch away.
        {"refused by HTTP 404",
         GatewaySimulator::Fault::withHttpStatus(404),
         "发送短信失败>>服务器拒绝了请求(HTTP 404)，短信未提交",
         "发送完成！\r\n共提交8条，成功2条，失败2条，未发送4条。",
         all.mid(2),
         {"1", "1", "0", "0", "0", "0", "0", "0"}},
    };
    dm->setSmsSendNumberCountNormal(2);
    for (const auto &c : cases) {
        msgs.shown.clear();
        sim.clearRequests();
        frm->NumberList()->setLines(all);
        ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
        sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault());
        sim.script(GatewaySimulator::kSendNormal, c.second);
        send(ctl<QPushButton>(frm, "btnSendSmsNormal"));
        EXPECT_EQ(sends(GatewaySimulator::kSendNormal).size(), 2) << c.what;
        EXPECT_EQ(shownTexts().value(0), c.error) << c.what;
        EXPECT_EQ(shownTexts().value(1), c.summary) << c.what;
        EXPECT_EQ(numbers(), c.kept) << c.what;
        EXPECT_EQ(tableColumn("select Success from SmsRecordDetails where RecordId=(select max(ID) from SmsRecords) "
                              "order by ID"),
                  c.success)
            << c.what;
    }
}

TEST_F(SendFlowTest, VariableSendFromCustomerTypes)
{
    addType(10, "客户", 1, 2, 0);
    addCustomer(10, A, "张三", "张总");
    addCustomer(10, B, "", "李工");
    addCustomer(10, C, "王,五", "王;哥");
    dm->setSmsSendNumberCountVar(2);
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->click();
    auto *tree = ctl<QTreeWidget>(frm, "treeCustomerType");
    tree->setCurrentItem(tree->topLevelItem(0));
    ctl<QAction>(frm, "mnuAddCurrentCustomerType")->trigger();
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共3个号码");
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText("{称呼}您好，{姓名}{xyz}");
    ctl<QComboBox>(frm, "cmbSmsProductVar")->setCurrentIndex(1);
    send(ctl<QPushButton>(frm, "btnSendSmsVar"));

    const auto reqs = sends(GatewaySimulator::kSendVar);
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].field("msg"), "{$var}您好，{$var}{xyz}");
    EXPECT_EQ(reqs[0].field("product"), "1002");
    EXPECT_EQ(filledTexts(reqs[0]) + filledTexts(reqs[1]),
              (QStringList{A + ":张总您好，张三{xyz}", B + ":李工您好，{xyz}", C + ":王；哥您好，王，五{xyz}"}));
    EXPECT_EQ(shownTexts(), QStringList{"发送完成！\r\n共提交3条，成功3条，失败0条。"});
    EXPECT_EQ(one("select SendType||'/'||TotalCount||'/'||SendCount from SmsRecords"), "2/3/3");
    EXPECT_EQ(one("select SmsNote from SmsRecordDetails where MobileNumber='" + A + "'"), "张总您好，张三{xyz}");
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");
}

TEST_F(SendFlowTest, VariableSendCountsTheUnitsOfAcceptedBatches)
{
    addType(10, "客户", 1, 2, 0);
    addCustomer(10, A, QString(80, u'长'), "");  // two units
    addCustomer(10, B, "乙", "");
    addCustomer(10, D, "", "");  // free: still unsent when its batch is refused
    addCustomer(10, C, "丙", "");
    dm->setSmsSendNumberCountVar(2);
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->click();
    ctl<QAction>(frm, "mnuAddAllCustomerType")->trigger();
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText("{姓名}");
    sim.script(GatewaySimulator::kSendVar, GatewaySimulator::Fault());
    sim.script(GatewaySimulator::kSendVar, GatewaySimulator::Fault::withStatus("107"));
    send(ctl<QPushButton>(frm, "btnSendSmsVar"));
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_EQ(msgs.shown[1].text, "发送完成！\r\n共提交4条，成功3条，失败1条。");
    EXPECT_EQ(tableColumn("select MobileNumber||':'||Success from SmsRecordDetails order by ID"),
              (QStringList{A + ":1", B + ":1", D + ":0", C + ":0"}));
    // The recipients that were not sent stay in the variable table, in their order.
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共2个号码");
    EXPECT_EQ(tableColumn("select field1 from tmpCustomerInfo order by rowid"), (QStringList{D, C}));
}

// Rows that went out but cannot leave the table would look unsent and go out twice: the page says so.
TEST_F(SendFlowTest, VariableRowsThatCannotLeaveTheTableAfterASendAreNamedAsSent)
{
    addType(10, "客户", 1, 2, 0);
    addCustomer(10, A, "甲", "");
    addCustomer(10, B, "乙", "");
    addCustomer(10, C, "丙", "");
    dm->setSmsSendNumberCountVar(2);
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->click();
    ctl<QAction>(frm, "mnuAddAllCustomerType")->trigger();
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText("{姓名}");
    dm->UniConnection1.execSql(
        "CREATE TEMP TRIGGER keep BEFORE DELETE ON tmpCustomerInfo BEGIN SELECT RAISE(ABORT,'disk full'); END");
    sim.script(GatewaySimulator::kSendVar, GatewaySimulator::Fault());
    sim.script(GatewaySimulator::kSendVar, GatewaySimulator::Fault::withStatus("107"));
    send(ctl<QPushButton>(frm, "btnSendSmsVar"));
    EXPECT_EQ(shownTexts().mid(1),
              (QStringList{"发送完成！\r\n共提交3条，成功2条，失败1条。",
                           "无法从列表中删除已发送的号码，列表中的前2个号码已发出，请勿重复发送>>disk full"}));
    EXPECT_EQ(msgs.shown.last().caption, "错误");
    EXPECT_EQ(tableColumn("select field1 from tmpCustomerInfo order by rowid"), (QStringList{A, B, C}));
}

TEST_F(SendFlowTest, VariableSendFromTheWorkbookFixture)
{
    files.choose(fixturePath("variable-recipients.xlsx"));
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    ctl<QPushButton>(frm, "btnSelectExcelFileVar")->click();
    ASSERT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共4个号码");
    ctl<QListWidget>(frm, "lstSmsVars")->setCurrentRow(1);
    ctl<TFrmSmsVar>(frm, "SmsVar")->lstSmsVarsDblClick();
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->insertPlainText("您好，金额{金额(元)}元，{到期日}到期");
    send(ctl<QPushButton>(frm, "btnSendSmsVar"));

    const auto reqs = sends(GatewaySimulator::kSendVar);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(filledTexts(reqs[0]),
              (QStringList{"13800138000:张三您好，金额120.5元，2026-12-31到期",
                           "13912345678:李四您好，金额1，000元，2027-01-15到期", "15011112222:您好，金额0元，到期",
                           "18600001111:王$1五\\1您好，金额99元，2027-02-01到期"}));
    EXPECT_EQ(shownTexts(), QStringList{"发送完成！\r\n共提交4条，成功4条，失败0条。"});
    EXPECT_TRUE(ctl<QLineEdit>(frm, "edtExcelFileVar")->text().isEmpty());
    EXPECT_EQ(ctl<QLabel>(frm, "lblNumberCountVar")->text(), "共0个号码");
    // The workbook went with its recipients: no variables, no columns, nothing to count.
    EXPECT_EQ(ctl<QListWidget>(frm, "lstSmsVars")->count(), 0);
    EXPECT_EQ(ctl<QTableView>(frm, "DBGridEhVar")->model()->columnCount(), 0);
    EXPECT_EQ(ctl<QLabel>(frm, "lblWordsVar")->text(), "当前短信共0字，按0条计费");
}

TEST_F(SendFlowTest, TimedSurveySend)
{
    sysclock::setClock([] { return QDateTime(QDate(2026, 7, 1), QTime(10, 0, 0, 500)); });
    frm->SendSms(A);
    // Characters outside the 8-bit code page travel as typed.
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("满意请回1 😀 €");
    ctl<QCheckBox>(frm, "chkTimerSendNormal")->click();
    ctl<QDateEdit>(frm, "dtTimerSendNormal")->setDate(QDate(2026, 7, 1));
    ctl<QTimeEdit>(frm, "tmTimerSendNormal")->setTime(QTime(10, 0, 1));
    ctl<QCheckBox>(frm, "chkSmsInvestNormal")->click();
    QTest::keyClicks(ctl<QLineEdit>(frm, "edtInvestReplysNormal"), "12");
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));

    const auto reqs = sends(GatewaySimulator::kSendNormal);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].field("sendTime"), "20260701100001");
    EXPECT_EQ(reqs[0].field("msg"), "满意请回1 😀 €");
    EXPECT_EQ(one("select SendType||'/'||TimerTime||'/'||InvestReplys from SmsRecords"), "3/2026-07-01 10:00:01/12");
    EXPECT_EQ(shownTexts(), QStringList{"发送完成！\r\n共提交1条，成功1条，失败0条。"});
}

// ---------------------------------------------------------------- failed checks

struct CheckCase {
    const char *name;
    std::function<void(SendFlowTest &, TFrmSendSms &)> setup;
    QString message;  // the text shown starts with it
    QString caption;
    const char *focus;  // object name, or nullptr when the focus is not moved
};

using testsupport::operator<<;

class SendChecks : public SendFlowTest, public ::testing::WithParamInterface<CheckCase> {
public:
    GatewaySimulator &simulator() { return sim; }
    TDataModule1 &module() { return *dm; }
};

TEST_P(SendChecks, StopBeforeAnythingIsStoredOrSent)
{
    const CheckCase &c = GetParam();
    sysclock::setClock([] { return QDateTime(QDate(2026, 7, 1), QTime(10, 0, 0, 500)); });
    frm->SendSms(A + "\n" + B);
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    ctl<QCheckBox>(frm, "chkTimerSendNormal")->click();
    ctl<QTimeEdit>(frm, "tmTimerSendNormal")->setTime(QTime(11, 0));
    ctl<QCheckBox>(frm, "chkTimerSendNormal")->click();
    c.setup(*this, *frm);
    ctl<QLineEdit>(frm, "edtMobileNumberNormal")->setFocus();
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));

    ASSERT_FALSE(msgs.shown.isEmpty());
    EXPECT_TRUE(msgs.shown[0].text.startsWith(c.message)) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(msgs.shown[0].caption, c.caption);
    if (c.focus) {
        EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), c.focus);
    }
    EXPECT_EQ(sends(GatewaySimulator::kSendNormal).size(), 0);
    EXPECT_EQ(one("select count(*) from SmsRecords"), "0");
    EXPECT_FALSE(frm->IsSending());
    EXPECT_FALSE(ctl<QLabel>(frm, "pnlSendProgress")->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendChecks,
    ::testing::Values(
        CheckCase{"NoNumbers", [](SendFlowTest &, TFrmSendSms &f) { f.SendSms(" \n"); }, "请设置接收短信的手机号码！",
                  "警告", "edtNumbersNormal"},
        CheckCase{"BlankText",
                  [](SendFlowTest &, TFrmSendSms &f) {
                      ctl<QPlainTextEdit>(&f, "edtSmsNoteNormal")->setPlainText(" \n ");
                  },
                  "请输入短信内容！", "警告", "edtSmsNoteNormal"},
        CheckCase{"NoProduct",
                  [](SendFlowTest &, TFrmSendSms &f) { ctl<QComboBox>(&f, "cmbSmsProductNormal")->setCurrentIndex(-1); },
                  "请选择产品！", "警告", "cmbSmsProductNormal"},
        CheckCase{"TimerWithinTheCurrentSecond",
                  [](SendFlowTest &, TFrmSendSms &f) {
                      ctl<QCheckBox>(&f, "chkTimerSendNormal")->setChecked(true);
                      ctl<QDateEdit>(&f, "dtTimerSendNormal")->setDate(QDate(2026, 7, 1));
                      ctl<QTimeEdit>(&f, "tmTimerSendNormal")->setTime(QTime(10, 0, 0));
                  },
                  "设置的定时发送时间无效！", "警告", "dtTimerSendNormal"},
        CheckCase{"SurveyWithoutKeywords",
                  [](SendFlowTest &, TFrmSendSms &f) { ctl<QCheckBox>(&f, "chkSmsInvestNormal")->click(); },
                  "请设置调查短信回复关键字！", "提示", "edtInvestReplysNormal"},
        CheckCase{"BalanceQueryFails",
                  [](SendFlowTest &t, TFrmSendSms &) {
                      static_cast<SendChecks &>(t).simulator().script(GatewaySimulator::kQueryBalance,
                                                                      GatewaySimulator::Fault::withHttpStatus(500));
                  },
                  "无法获取短信余量>>请求服务器失败", "警告", nullptr},
        CheckCase{"QuotaTooSmall",
                  [](SendFlowTest &, TFrmSendSms &f) {
                      QStringList many;
                      for (int i = 0; i < 200; ++i)
                          many.append(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
                      f.SendSms(many.join('\n'));
                      // 60 units each: 12000
                      ctl<QPlainTextEdit>(&f, "edtSmsNoteNormal")->setPlainText(QString(67 * 60, u'x'));
                  },
                  "短信余量不足！", "警告", "edtSmsNoteNormal"},
        CheckCase{"RecordNotStored",
                  [](SendFlowTest &t, TFrmSendSms &) {
                      // In the file: the record is written on a connection of its own.
                      static_cast<SendChecks &>(t).module().UniConnection1.execSql(
                          "create trigger norecord before insert on SmsRecordDetails "
                          "begin select raise(abort, 'disk is full'); end");
                  },
                  "保存短信记录失败！", "错误", nullptr}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

TEST_F(SendFlowTest, BalanceFailureMessageCarriesTheGatewayText)
{
    frm->SendSms(A);
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withStatus("102"));
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("无法获取短信余量>>")) << msgs.shown[0].text.toStdString();
    EXPECT_GT(msgs.shown[0].text.size(), QString("无法获取短信余量>>").size());
}

TEST_F(SendFlowTest, ADetailWriteFailingAfterABatchStopsTheSendAndSaysSo)
{
    dm->setSmsSendNumberCountNormal(1);
    frm->SendSms(QStringList{A, B, C, D, E}.join('\n'));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    // The third batch's marks cannot be written (in the file: the marks are written on the worker's
    // own connection).
    dm->UniConnection1.execSql(QStringLiteral("create trigger nomark before update on SmsRecordDetails "
                                              "when NEW.Success=1 and OLD.MobileNumber='%1' "
                                              "begin select raise(abort, 'disk is full'); end")
                                   .arg(C));
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));

    EXPECT_EQ(sends(GatewaySimulator::kSendNormal).size(), 3);
    EXPECT_EQ(
        shownTexts(),
        (QStringList{"保存短信详细记录失败！第3批短信已提交，但未能记入发送记录，其后的批次没有发送。>>disk is full",
                     "发送完成！\r\n共提交5条，成功3条，失败0条，未发送2条。"}));
    EXPECT_EQ(one("select SendCount from SmsRecords"), "2");
    // The batch the gateway took but the record could not mark stays unknown, never unsent.
    EXPECT_EQ(tableColumn("select MobileNumber||':'||Success from SmsRecordDetails order by ID"),
              (QStringList{A + ":1", B + ":1", C + ":2", D + ":0", E + ":0"}));
    EXPECT_EQ(numbers(), (QStringList{D, E}));
}

// A reader holding the file longer than the 2 s a connection waits by default (an export, a
// report on another connection) meets the mark after the first batch: the send waits for it and
// goes on, it does not stop with its record half told.
TEST_F(SendFlowTest, ASendWaitsForAReaderHoldingTheFileInsteadOfStopping)
{
    dm->setSmsSendNumberCountNormal(1);
    frm->SendSms(QStringList{A, B, C}.join('\n'));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    // The first batch stays out long enough for the reader to take the file while it is.
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault::withDelay(500));
    db::Connection reader;
    sendrec::openOwnConnection(reader, dm->DatabaseFile());
    bool held = false;
    bool released = false;
    QElapsedTimer heldFor;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (held || sends(GatewaySimulator::kSendNormal).isEmpty())
            return;
        held = true;
        reader.startTransaction();
        reader.execSql("select count(*) from SmsRecordDetails");  // the read lock stays until the commit
        heldFor.start();
        QTimer::singleShot(3000, Qt::PreciseTimer, [&] {
            reader.commit();
            released = true;
        });
    });
    poll.start(5);
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));
    QTRY_VERIFY_WITH_TIMEOUT(released, 10000);

    // Longer than the 2 s any other connection waits (a coarse timer may fire a little early).
    EXPECT_GE(heldFor.elapsed(), 2500);
    EXPECT_EQ(sends(GatewaySimulator::kSendNormal).size(), 3);
    EXPECT_EQ(shownTexts(), QStringList{"发送完成！\r\n共提交3条，成功3条，失败0条。"});
    EXPECT_EQ(tableColumn("select Success from SmsRecordDetails order by ID"), (QStringList{"1", "1", "1"}));
}

// The record must match what the gateway took at every moment: a program killed between batches
// leaves the accepted batches recorded, the one about to go out in doubt and the rest unsent, never
// a record of 0 without details.
TEST_F(SendFlowTest, KilledAfterTheSecondOfFiveBatchesTheRecordHoldsWhatTheGatewayTook)
{
    dm->setSmsSendNumberCountNormal(2);
    TSendRequest r;
    r.Note = QString(100, u'短');  // two units
    r.ProductIndex = 0;
    for (int i = 0; i < 10; ++i)
        r.Numbers.append(QString::number(13900000000LL + i));
    QStringList shown;
    bool ended = false;
    TSendJob::Callbacks cb;
    cb.message = [&](TSendJob::MsgKind, const QString &text) { shown.append(text); };
    cb.runWork = [](const QString &, const std::function<void(ui::WorkProgress &)> &work) {
        ui::WorkProgress p;
        work(p);
    };
    cb.finished = [&](TSendJob::End) { ended = true; };
    TSendJob job(dm.get(), cb);
    job.setAfterBatchHook([](int accepted) { return accepted < 2; });
    job.start(r);
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);

    EXPECT_EQ(sends(GatewaySimulator::kSendNormal).size(), 2);
    const qint64 taken = 10000 - sim.balance("demo", "1001");
    EXPECT_EQ(taken, 8);
    EXPECT_EQ(one("select TotalCount||'/'||SendCount from SmsRecords"), "20/" + QString::number(taken));
    EXPECT_EQ(one("select sum(SmsCount) from SmsRecordDetails where Success=1"), QString::number(taken));
    // The third batch was marked as going out in the commit that marked the second: in doubt.
    EXPECT_EQ(tableColumn("select Success from SmsRecordDetails order by ID"),
              (QStringList{"1", "1", "1", "1", "2", "2", "0", "0", "0", "0"}));
    EXPECT_TRUE(shown.isEmpty());
}

// The same with the program really killed: a child process runs the send and kills itself once the
// second of five batches is marked. What it left must match what the gateway took.
TEST_F(SendFlowTest, AProcessKilledAfterItsSecondOfFiveBatchesLeavesTheRecordRight)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SEND_CHILD_DIR", dir.path());
    env.insert("SEND_CHILD_URL", sim.baseUrl());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SendChild.SendsUntilKilled"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    EXPECT_EQ(sends(GatewaySimulator::kSendNormal).size(), 2);
    const qint64 taken = 10000 - sim.balance("demo", "1001");
    EXPECT_EQ(taken, 8);
    EXPECT_EQ(one("select TotalCount||'/'||SendCount from SmsRecords"), "20/" + QString::number(taken));
    EXPECT_EQ(one("select sum(SmsCount) from SmsRecordDetails where Success=1"), QString::number(taken));
    EXPECT_EQ(one("select count(*) from SmsRecordDetails"), "10");
}

// A program killed while a batch is in flight: that batch's rows say unknown (they are marked so
// before the request goes out), the accepted ones sent, the rest unsent.
TEST_F(SendFlowTest, AProcessKilledWithABatchInFlightLeavesThatBatchUnknown)
{
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault());
    sim.script(GatewaySimulator::kSendNormal,
               GatewaySimulator::Fault::servedThen(GatewaySimulator::Fault::withDelay(30000)));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SEND_CHILD_DIR", dir.path());
    env.insert("SEND_CHILD_URL", sim.baseUrl());
    env.insert("SEND_CHILD_WAIT_FOR_KILL", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SendChild.SendsUntilKilled"});
    QTRY_VERIFY_WITH_TIMEOUT(sends(GatewaySimulator::kSendNormal).size() == 2, 30000);
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    EXPECT_EQ(one("select TotalCount||'/'||SendCount from SmsRecords"), "20/4");
    EXPECT_EQ(tableColumn("select Success from SmsRecordDetails order by ID"),
              (QStringList{"1", "1", "2", "2", "0", "0", "0", "0", "0", "0"}));
}

// The child of the tests above; skipped when run on its own. It kills itself once the second of
// five batches is marked, or waits to be killed.
TEST(SendChild, SendsUntilKilled)
{
    const QString folder = qEnvironmentVariable("SEND_CHILD_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the killed-send tests";
    const bool selfKill = qEnvironmentVariable("SEND_CHILD_WAIT_FOR_KILL").isEmpty();
    TDataModule1 dm(folder);
    DataModule1 = &dm;
    ASSERT_TRUE(dm.DataModuleCreate()) << dm.OpenError().toStdString();
    dm.UserId = 1;
    dm.setSmsSendNumberCountNormal(2);
    TSmsInterface gateway(folder);
    TSmsInterface *previous = SmsInterface;
    SmsInterface = &gateway;
    gateway.setRequestPaths(RequestPathsOf(dm));
    ASSERT_EQ(gateway.Login("demo", "demo123", qEnvironmentVariable("SEND_CHILD_URL")), QString());
    TSendRequest r;
    r.Note = QString(100, u'短');  // two units
    r.ProductIndex = 0;
    for (int i = 0; i < 10; ++i)
        r.Numbers.append(QString::number(13900000000LL + i));
    TSendJob::Callbacks cb;
    cb.message = [](TSendJob::MsgKind, const QString &) {};
    cb.runWork = [](const QString &, const std::function<void(ui::WorkProgress &)> &work) {
        ui::WorkProgress p;
        work(p);
    };
    bool ended = false;
    cb.finished = [&](TSendJob::End) { ended = true; };
    TSendJob job(&dm, cb);
    job.setAfterBatchHook([selfKill](int accepted) {
        if (selfKill && accepted == 2)
            ::raise(SIGKILL);
        return true;
    });
    job.start(r);
    QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
    SmsInterface = previous;
    ADD_FAILURE() << "the send was not killed";
}

TEST_F(SendFlowTest, AMessageBoxOpenDuringASendDoesNotStopTheBatches)
{
    dm->setSmsSendNumberCountNormal(1);
    frm->SendSms(QStringList{A, B, C, D, E}.join('\n'));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    for (int i = 0; i < 5; ++i)
        sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault::withDelay(50));
    // Once the first batch is out, a modal box (such as the refusal of "退出") stays open until the
    // gateway has seen every batch, or 10 s.
    int seenWhileOpen = -1;
    QTimer poll;
    poll.setSingleShot(false);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sends(GatewaySimulator::kSendNormal).isEmpty())
            return;
        poll.stop();
        QMessageBox box(QMessageBox::Information, "提示", "短信正在发送", QMessageBox::Ok, frm.get());
        QElapsedTimer open;
        open.start();
        QTimer close;
        QObject::connect(&close, &QTimer::timeout, [&] {
            if (sends(GatewaySimulator::kSendNormal).size() == 5 || open.elapsed() > 10000)
                box.accept();
        });
        close.start(20);
        box.exec();
        seenWhileOpen = int(sends(GatewaySimulator::kSendNormal).size());
    });
    poll.start(5);
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));
    QTRY_VERIFY(seenWhileOpen >= 0);
    EXPECT_EQ(seenWhileOpen, 5);
    EXPECT_EQ(shownTexts(), QStringList{"发送完成！\r\n共提交5条，成功5条，失败0条。"});
    EXPECT_EQ(one("select SendCount from SmsRecords"), "5");
}

// Records where the progress panel stood whenever a message box came up.
class PanelWatchingSink : public FakeMessageSink {
public:
    explicit PanelWatchingSink(QWidget *panel) : m_panel(panel) {}
    int showMessage(const QString &text, const QString &caption, QMessageBox::Icon icon, int buttons) override
    {
        panelShown.append(m_panel->isVisible());
        return FakeMessageSink::showMessage(text, caption, icon, buttons);
    }
    QList<bool> panelShown;

private:
    QWidget *m_panel;
};

TEST_F(SendFlowTest, ABatchSentWithoutAnAnswerIsStoredAndReportedAsUnknown)
{
    PanelWatchingSink sink(ctl<QLabel>(frm, "pnlSendProgress"));
    dm->setSmsSendNumberCountNormal(1);
    frm->SendSms(QStringList{A, B, C}.join('\n'));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault());
    sim.script(GatewaySimulator::kSendNormal,
               GatewaySimulator::Fault::servedThen(GatewaySimulator::Fault::withHttpStatus(500)));
    QString panelDuringSecond;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (panelDuringSecond.isEmpty() && sends(GatewaySimulator::kSendNormal).size() == 2)
            panelDuringSecond = ctl<QLabel>(frm, "pnlSendProgress")->text();
    });
    poll.start(1);
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));

    EXPECT_EQ(sends(GatewaySimulator::kSendNormal).size(), 2);
    EXPECT_EQ(::shownTexts(sink),
              (QStringList{"发送短信失败>>请求已发出但未收到服务器应答，短信可能已提交，请勿重复发送"
                           "(errno: 500)",
                           "发送完成！\r\n共提交3条，成功1条，失败0条，状态未知1条，未发送1条。"}));
    // The panel counts the batches and never stands in front of a message.
    EXPECT_EQ(panelDuringSecond, "正在发送，请稍候...（1/3批）");
    EXPECT_EQ(sink.panelShown, (QList<bool>{false, false}));
    EXPECT_EQ(one("select SendCount from SmsRecords"), "1");
    EXPECT_EQ(tableColumn("select MobileNumber||':'||Success from SmsRecordDetails order by ID"),
              (QStringList{A + ":1", B + ":2", C + ":0"}));
    // The number in doubt leaves the list with the accepted one: sending it again may pay twice.
    EXPECT_EQ(numbers(), QStringList{C});
}

// A send shows one progress display from its start to its summary: the panel, which names the step
// while the send is prepared and counts the batches afterwards, and no progress box beside it.
TEST_F(SendFlowTest, ASendShowsOneProgressDisplay)
{
    frm->SendSms(QStringList{A, B}.join('\n'));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    // The preparation waits for the balance long enough for a progress box to come up.
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withDelay(1000));
    auto *panel = ctl<QLabel>(frm, "pnlSendProgress");
    int both = 0;
    QStringList panelTexts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        bool box = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            box = box || (qobject_cast<QProgressDialog *>(w) && w->isVisible());
        if (box && panel->isVisible())
            ++both;
        if (panel->isVisible() && !panelTexts.contains(panel->text()))
            panelTexts.append(panel->text());
    });
    poll.start(10);
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));
    EXPECT_EQ(both, 0);
    EXPECT_TRUE(panelTexts.contains("正在发送，请稍候...（正在准备发送）")) << panelTexts.join("|").toStdString();
    EXPECT_EQ(shownTexts(), QStringList{"发送完成！\r\n共提交2条，成功2条，失败0条。"});
}

// The batches are counted by their entries: a hand-over line holding a comma is one entry, so the
// recipient after it is not counted as sent when its batch is refused.
TEST_F(SendFlowTest, ALineWithACommaDoesNotShiftTheBatchCounts)
{
    dm->setSmsSendNumberCountNormal(1);
    frm->SendSms(QStringList{A, B + "," + C, D}.join('\n'));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault());
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault());
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault::withStatus("107"));
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));
    EXPECT_EQ(shownTexts().value(1), "发送完成！\r\n共提交3条，成功2条，失败1条。");
    EXPECT_EQ(one("select SendCount from SmsRecords"), "2");
    EXPECT_EQ(tableColumn("select Success from SmsRecordDetails order by ID"), (QStringList{"1", "1", "0"}));
}

TEST_F(SendFlowTest, TheWindowKeepsRunningTimersWhileALargeSendIsPreparedAndSaved)
{
    QStringList many;
    for (int i = 0; i < 300000; ++i)
        many.append(QString::number(13000000000LL + i));
    sim.addProduct("demo", "1003", "大量", 1000000);
    ASSERT_EQ(SmsInterface->QueryBalance(), QString());
    frm->InitUserDatas();
    frm->NumberList()->setLines(many);
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    ctl<QComboBox>(frm, "cmbSmsProductNormal")->setCurrentIndex(2);
    int ticksBeforeTheFirstBatch = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (frm->IsSending() && sim.requestCount(GatewaySimulator::kSendNormal) == 0)
            ++ticksBeforeTheFirstBatch;
    });
    tick.start(10);
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"), false);
    EXPECT_GE(ticksBeforeTheFirstBatch, 5);
    EXPECT_EQ(one("select count(*) from SmsRecordDetails where Success=1"), "300000");
}

// The batches follow the preparation on the send's own thread: a window slow to come back from
// waiting for the preparation holds up no batch.
TEST_F(SendFlowTest, TheFirstBatchGoesOutWhileTheWindowIsStillBusyAfterThePreparation)
{
    frm->SendSms(QStringList{A, B}.join('\n'));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    // The preparation waits for the balance long enough for the timer to fire while it runs.
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withDelay(300));
    bool batchWhileBlocked = false;
    QTimer::singleShot(0, [&] {
        // The window's thread stops here, inside its wait for the preparation.
        QElapsedTimer blocked;
        blocked.start();
        while (blocked.elapsed() < 15000 && !batchWhileBlocked) {
            batchWhileBlocked = sim.requestCount(GatewaySimulator::kSendNormal) > 0;
            QThread::msleep(5);
        }
    });
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));
    EXPECT_TRUE(batchWhileBlocked);
    EXPECT_EQ(shownTexts(), QStringList{"发送完成！\r\n共提交2条，成功2条，失败0条。"});
    EXPECT_TRUE(numbers().isEmpty());
}

// The page keeps the job until the next send: a finished send holds none of its recipients (a
// million of them are over 100 MB).
TEST_F(SendFlowTest, AFinishedSendHoldsNoneOfItsRecipients)
{
    dm->setSmsSendNumberCountNormal(1);
    frm->SendSms(QStringList{A, B}.join('\n'));
    ctl<QPlainTextEdit>(frm, "edtSmsNoteNormal")->setPlainText("通知");
    // A copy shares its text with every list that still holds the number.
    const QString sent = numbers().value(0);
    ASSERT_FALSE(sent.isDetached());
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault());
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault::withStatus("107"));
    send(ctl<QPushButton>(frm, "btnSendSmsNormal"));
    // The refused number stays on the page; the sent one is held by nothing.
    EXPECT_EQ(numbers(), QStringList{B});
    EXPECT_TRUE(sent.isDetached());
}

TEST_F(SendFlowTest, VariableSendWithoutRecipientsWarns)
{
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText("x");
    send(ctl<QPushButton>(frm, "btnSendSmsVar"));
    EXPECT_EQ(shownTexts(), QStringList{"请设置接收短信的手机号码！"});
    EXPECT_EQ(sends(GatewaySimulator::kSendVar).size(), 0);
}

// The preview of what the send page's preview button hands over: number|text|units per recipient,
// and the total shown.
struct PreviewShown {
    QStringList rows;
    QString total;
};

PreviewShown preview(TFrmSendSms &frm, FakeSendHost &host, TDlgSmsVarPreview &dlg)
{
    ctl<QPushButton>(&frm, "btnSmsPreview")->click();
    PreviewShown out;
    if (host.previews.isEmpty())
        return out;
    const QStringList handed = host.previews.takeLast().split('|');
    dlg.SmsNote = handed.value(0);
    dlg.TableName = handed.value(1);
    dlg.ListFields = handed.value(2).split(',');
    dlg.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.Built(); }, 5000));
    for (int r = 0; r < dlg.Preview()->rowCount(); ++r)
        out.rows << QStringList{dlg.Preview()->text(r, "field1"), dlg.Preview()->text(r, "field2"),
                                dlg.Preview()->text(r, "field3")}
                        .join('|');
    out.total = ctl<QLabel>(&dlg, "lblCostCount")->text();
    dlg.accept();
    return out;
}

TEST_F(SendFlowTest, PreviewShowsTheTextsAndUnitsTheSendThenPosts)
{
    TDlgSmsVarPreview dlg;
    struct Source {
        const char *name;
        std::function<void()> fill;
    } sources[] = {
        {"customers",
         [this] {
             addType(10, "客户", 1, 2, 0);
             addCustomer(10, A, "O''Neil", "张总");  // the helper writes the text as it stands
             addCustomer(10, B, QString(80, u'长'), "");
             addCustomer(10, C, "", "");
             ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->click();
             ctl<QAction>(frm, "mnuAddAllCustomerType")->trigger();
             ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText("{称呼}{姓名}");
         }},
        {"workbook",
         [this] {
             ctl<QRadioButton>(frm, "optFromExcelFileVar")->click();
             files.choose(fixturePath("variable-recipients.xlsx"));
             ctl<QPushButton>(frm, "btnSelectExcelFileVar")->click();
             ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText("{姓名}您好，金额{金额(元)}元，{到期日}到期");
         }},
    };
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    for (const Source &source : sources) {
        SCOPED_TRACE(source.name);
        dm->UniConnection1.execSql("delete from SmsRecordDetails");
        dm->UniConnection1.execSql("delete from SmsRecords");
        source.fill();
        const PreviewShown shown = preview(*frm, host, dlg);
        ASSERT_FALSE(shown.rows.isEmpty());
        send(ctl<QPushButton>(frm, "btnSendSmsVar"));
        EXPECT_EQ(shown.rows, tableColumn("select MobileNumber||'|'||SmsNote||'|'||SmsCount from SmsRecordDetails "
                                          "order by ID"));
        EXPECT_EQ(shown.total, "共使用短信量：" + one("select TotalCount from SmsRecords"));
        // The gateway fills in the same texts (values with commas travel in full width).
        QStringList posted;
        for (const auto &r : sends(GatewaySimulator::kSendVar))
            posted += filledTexts(r);
        QStringList expected;
        for (const QString &row : shown.rows)
            expected << row.section('|', 0, 0) + ":" + row.section('|', 1, 1).replace(',', u'，');
        EXPECT_EQ(posted, expected);
        sim.clearRequests();
        msgs.shown.clear();
    }
}

TEST_F(SendFlowTest, FailedPreviewShowsNoCostOfAnEarlierOne)
{
    TDlgSmsVarPreview dlg;
    addType(10, "客户", 1, 2, 0);
    addCustomer(10, A, "张三", "");
    ctl<QTabWidget>(frm, "pcSendSms")->setCurrentIndex(1);
    ctl<QRadioButton>(frm, "optFromCustomerInfoVar")->click();
    ctl<QAction>(frm, "mnuAddAllCustomerType")->trigger();
    ctl<QPlainTextEdit>(frm, "edtSmsNoteVar")->setPlainText("{姓名}");
    EXPECT_EQ(preview(*frm, host, dlg).total, "共使用短信量：1");
    dm->UniConnection1.execSql("create temp trigger nopreview before insert on tmpSmsVarPreview "
                               "begin select raise(abort, 'full'); end");
    const PreviewShown failed = preview(*frm, host, dlg);
    EXPECT_TRUE(failed.rows.isEmpty());
    EXPECT_EQ(failed.total, "共使用短信量：0");
    EXPECT_EQ(shownTexts(), QStringList{"生成预览失败>>full"});
}

// ---------------------------------------------------------------- in the main window

class SendInTheMainWindow : public UiWithGateway {};

// The send's progress panel stands over all the window's pages: a send stays in sight on whatever
// page the user goes to meanwhile, and the panel goes when the send ends.
TEST_F(SendInTheMainWindow, TheProgressPanelStaysInSightOnEveryPage)
{
    auto form = createMainWindow();
    ASSERT_NE(form, nullptr);
    form->resize(1100, 760);
    form->show();
    QTest::mouseClick(ctl<TLinkLabel>(form, "lblSendSms"), Qt::LeftButton);
    TFrmSendSms *page = form->FrmSendSms;
    page->SendSms(QStringList{A, B}.join('\n'));
    ctl<QPlainTextEdit>(page, "edtSmsNoteNormal")->setPlainText("通知");
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault::withDelay(4000));
    QTest::mouseClick(ctl<QPushButton>(page, "btnSendSmsNormal"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sim.requestCount(GatewaySimulator::kSendNormal) > 0, 20000);
    auto *panel = ctl<QLabel>(form, "pnlSendProgress");
    auto *pages = ctl<QStackedWidget>(form, "nbClient");
    for (const char *label : {"lblCustomer", "lblSmsRecords", "lblPrompt", "lblSendSms"}) {
        SCOPED_TRACE(label);
        QTest::mouseClick(ctl<TLinkLabel>(form, label), Qt::LeftButton);
        ASSERT_TRUE(page->IsSending());
        EXPECT_TRUE(panel->isVisible());
        // In front of the page, inside the pages' area.
        const QPoint centre = panel->mapTo(form.get(), panel->rect().center());
        EXPECT_EQ(form->childAt(centre), panel);
        EXPECT_TRUE(QRect(pages->mapTo(form.get(), QPoint(0, 0)), pages->size())
                        .contains(QRect(panel->mapTo(form.get(), QPoint(0, 0)), panel->size())));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!page->IsSending(), 20000);
    // The balance refresh after the send ends too: the program's command state outlives the window.
    QTRY_VERIFY_WITH_TIMEOUT(!ui::commandState().refreshing(), 20000);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(shownTexts(msgs), QStringList{"发送完成！\r\n共提交2条，成功2条，失败0条。"});
}

}  // namespace
