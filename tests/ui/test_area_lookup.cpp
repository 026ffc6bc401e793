// The number area lookup against a loopback stand-in: good answers, answers without "data" or
// with a member missing, bodies that are not JSON, other statuses, and services that are slow,
// silent or not there, which end as a failed lookup while the program goes on.
#include "MainWindowFixture.h"
#include "PeakMemory.h"

#include "ui_DlgQueryMobileCode.h"

#include "ui/lookup/uDialogQueryMobileCode.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QTcpServer>
#include <QToolTip>

namespace {

using Sim = GatewaySimulator;

// Fixture that shows a real TDlgQueryMobileCode aimed at the simulator's phone-area path, so each
// test can script how that one path answers.
class AreaLookup : public UiWithGateway {
protected:
    void SetUp() override
    {
        // The base goes first, since the simulator it starts supplies the base URL read two lines
        // below.
        UiWithGateway::SetUp();
        dlg = std::make_unique<TDlgQueryMobileCode>();
        dlg->LookupUrl = sim.baseUrl() + Sim::kPhoneArea;
        dlg->show();
    }

    // The tests read the results right after this returns, so the click must see the lookup
    // through to its end, answer or failure.
    void lookUp(const QString &number)
    {
        dlg->ui()->edtMobileNumber->setText(number);
        QTest::mouseClick(dlg->ui()->suiButton1, Qt::LeftButton);
    }

    // Always in the order province, city, carrier, matching the expected lists in every test.
    QStringList results() const
    {
        return {dlg->ui()->edtProvince->text(), dlg->ui()->edtCity->text(), dlg->ui()->edtSp->text()};
    }

    std::unique_ptr<TDlgQueryMobileCode> dlg;
};

TEST_F(AreaLookup, AGoodAnswerFillsTheThreeResultsWhichStayUntilTheNextLookup)
{
    lookUp("13800138000");
    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts(msgs).join(';').toStdString();
    EXPECT_EQ(results(), (QStringList{"广东", "广州", "中国移动"}));
    const auto request = sim.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.rawQuery, "number=13800138000");

    QTest::keyClicks(dlg->ui()->edtMobileNumber, "9");  // refused: eleven digits already
    // Setting the text alone starts no lookup: the old results stay until the button is clicked.
    dlg->ui()->edtMobileNumber->setText("18600001111");
    EXPECT_EQ(results(), (QStringList{"广东", "广州", "中国移动"}));
    QTest::mouseClick(dlg->ui()->suiButton1, Qt::LeftButton);
    EXPECT_EQ(results(), (QStringList{"上海", "上海", "中国联通"}));
}

TEST_F(AreaLookup, TheEnterHintShowsUnderTheMouseAndTheFieldStaysBlank)
{
    auto *edit = dlg->ui()->edtMobileNumber;
    edit->clear();
    EXPECT_EQ(edit->placeholderText(), "");
    EXPECT_EQ(edit->toolTip(), "按回车键加入");
    // A synthetic tooltip event at the field's centre; the tooltip appears asynchronously, hence
    // the retry of up to 5000 ms.
    QHelpEvent hover(QEvent::ToolTip, edit->rect().center(), edit->mapToGlobal(edit->rect().center()));
    QApplication::sendEvent(edit, &hover);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("按回车键加入"), 5000);
    QToolTip::hideText();
}

TEST_F(AreaLookup, AnInvalidNumberIsRefusedBeforeAnyRequest)
{
    lookUp("13800138000");
    // A ten-digit number, one not starting with 1, and an empty field. Each is refused with the
    // message, leaves the earlier results in place and sends nothing, so the count stays at the
    // one valid lookup.
    for (const char *number : {"1380013800", "23800138000", ""}) {
        msgs.shown.clear();
        lookUp(number);
        EXPECT_EQ(shownTexts(msgs), QStringList{"无效的手机号码！"}) << number;
        EXPECT_EQ(results(), (QStringList{"广东", "广州", "中国移动"}));
    }
    EXPECT_EQ(sim.requestCount(Sim::kPhoneArea), 1);
}

// One scripted reply: name becomes the test's suffix, message is the full list of texts shown
// (empty for none), results are the three fields afterwards.
struct ReplyCase {
    const char *name;
    Sim::Fault fault;
    QStringList message;
    QStringList results;
};

class AreaLookupReplies : public AreaLookup, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(AreaLookupReplies, EachKindOfReplyHasItsOutcome)
{
    lookUp("13900000000");  // something on screen that the lookup empties first
    msgs.shown.clear();
    // Scripted only after the first lookup, so that one still gets the good answer that fills the
    // fields.
    sim.script(Sim::kPhoneArea, GetParam().fault);
    lookUp("13800138000");
    EXPECT_EQ(shownTexts(msgs), GetParam().message);
    EXPECT_EQ(results(), GetParam().results);
}

const QByteArray kJson = "application/json";

// CityMissing keeps the province it did find; NumbersAsText shows 10086 as text with no message;
// bodies that are not a JSON object blank the fields silently; 202 has its own message; PastTheCap
// sends 65537 bytes, one past 64 KB.
INSTANTIATE_TEST_SUITE_P(
    Cases, AreaLookupReplies,
    ::testing::Values(
        ReplyCase{"WithoutData", Sim::Fault::withRaw(R"({"code":1,"msg":"x"})", kJson), {"查询失败！"}, {"", "", ""}},
        ReplyCase{"DataNotAnObject", Sim::Fault::withRaw(R"({"data":"none"})", kJson), {"查询失败！"}, {"", "", ""}},
        ReplyCase{"CityMissing",
                  Sim::Fault::withRaw(R"({"data":{"province":"广东","sp":"中国移动"}})", kJson),
                  {"查询失败！"},
                  {"广东", "", ""}},
        ReplyCase{"NumbersAsText",
                  Sim::Fault::withRaw(R"({"data":{"province":"广东","city":"广州","sp":10086}})", kJson),
                  {},
                  {"广东", "广州", "10086"}},
        ReplyCase{"NotJson", Sim::Fault::withRaw("<html>busy</html>", "text/html"), {}, {"", "", ""}},
        ReplyCase{"JsonButNoObject", Sim::Fault::withRaw("[1,2]", kJson), {}, {"", "", ""}},
        ReplyCase{"AcceptedWithoutAnswer", Sim::Fault::withHttpStatus(202), {"未查询到结果！"}, {"", "", ""}},
        ReplyCase{"ServerError", Sim::Fault::withHttpStatus(500), {"查询失败！"}, {"", "", ""}},
        ReplyCase{"NotFound", Sim::Fault::withHttpStatus(404), {"查询失败！"}, {"", "", ""}},
        ReplyCase{"Dropped", Sim::Fault::dropped(), {"查询失败！"}, {"", "", ""}},
        ReplyCase{"PastTheCap",
                  Sim::Fault::withRaw(QByteArray(64 * 1024 + 1, ' '), kJson),
                  {"查询失败！>>服务器应答超过64KB，已中止接收"},
                  {"", "", ""}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AreaLookup, ASlowServiceTimesOutWhileTheWindowKeepsRunning)
{
    // 300 ms against a 3000 ms delay: finishing under 2500 ms shows the timeout ended it, and more
    // than three 20 ms ticks show events were handled meanwhile.
    dlg->ReplyTimeoutMs = 300;
    sim.script(Sim::kPhoneArea, Sim::Fault::withDelay(3000));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    QElapsedTimer t;
    t.start();
    lookUp("13800138000");
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_GT(ticks, 3);  // the event loop ran during the wait
    EXPECT_EQ(shownTexts(msgs), QStringList{"查询失败！"});
    EXPECT_EQ(results(), (QStringList{"", "", ""}));

    // Usable afterwards.
    msgs.shown.clear();
    // This lookup gets the good answer, so the delay applied only to the earlier request.
    lookUp("13800138000");
    EXPECT_EQ(results(), (QStringList{"广东", "广州", "中国移动"}));
}

TEST_F(AreaLookup, AServiceThatNeverAnswersOrIsNotThereIsAFailedLookup)
{
    // Takes the connection and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    dlg->LookupUrl = QStringLiteral("http://127.0.0.1:%1/phonearea.php").arg(silent.serverPort());
    dlg->ReplyTimeoutMs = 300;
    lookUp("13800138000");
    EXPECT_EQ(shownTexts(msgs), QStringList{"查询失败！"});

    msgs.shown.clear();
    dlg->LookupUrl = sim.baseUrl() + Sim::kPhoneArea;
    // With the simulator stopped, the connection itself fails, which gives the same failure
    // message.
    sim.stop();
    lookUp("13800138000");
    EXPECT_EQ(shownTexts(msgs), QStringList{"查询失败！"});
}

TEST_F(AreaLookup, AnEndlessAnswerEndsAtTheCap)
{
    // The body never ends: the lookup must stop at the 64 KB cap, within 2500 ms, rather than keep
    // reading.
    sim.script(Sim::kPhoneArea, Sim::Fault::endless());
    const peakmem::Measure peak;
    QElapsedTimer t;
    t.start();
    lookUp("13800138000");
    EXPECT_LT(t.elapsed(), 2500);
    // The memory check runs only where a peak can be measured.
    if (peak.ok()) {
        EXPECT_LT(peak.growthMb(), 50.0);
    }
    EXPECT_EQ(shownTexts(msgs), QStringList{"查询失败！>>服务器应答超过64KB，已中止接收"});
    EXPECT_EQ(results(), (QStringList{"", "", ""}));
}

TEST(AreaLookupDefaults, TenSecondsForTheConnectionAndForTheAnswer)
{
    // Built without the fixture, so these are the values before any test changes them.
    TDlgQueryMobileCode dlg;
    EXPECT_EQ(dlg.ConnectTimeoutMs, 10000);
    EXPECT_EQ(dlg.ReplyTimeoutMs, 10000);
    EXPECT_TRUE(dlg.LookupUrl.endsWith("phonearea.php"));
}

}  // namespace
