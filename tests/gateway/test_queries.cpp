// Statistics, replies and password change: the rows the queries fetch and the password they
// change.
#include "GatewayFixture.h"

#include "platform/Clock.h"

namespace {
// The range shared by every dated query in this file.
const QDate kFrom(2024, 1, 1);
const QDate kTo(2024, 1, 31);
}  // namespace

// Only statistics dated inside the range come back, in date order. Each row shows the four counts
// given to addStats.
TEST_F(GatewayFixture, ReportFromTheGatewaysStatistics)
{
    sim.addStats(QStringLiteral("u1"), QDate(2024, 1, 2), {10, 8, 1, 1});
    sim.addStats(QStringLiteral("u1"), QDate(2024, 1, 5), {3, 3, 0, 0});
    sim.addStats(QStringLiteral("u1"), QDate(2024, 2, 1), {99, 99, 0, 0});  // outside the range
    signIn();
    QVector<TReportRow> report;
    ASSERT_EQ(client.FetchReport(kFrom, kTo, report), QString());
    EXPECT_EQ(rowTexts(report),
              (QStringList{QStringLiteral("2024-01-02|10|8|1|1"), QStringLiteral("2024-01-05|3|3|0|0")}));
}

// A status number other than 0 gives the generic text with that number. An HTTP failure gives the
// request-failure text. Both leave the caller's vector empty, and so does a range with no
// statistics.
TEST_F(GatewayFixture, StatusOnlyReplyHasNoRowsAndAFailureGivesItsTextAndNoRows)
{
    sim.addStats(QStringLiteral("u1"), QDate(2024, 1, 2), {10, 8, 1, 1});
    signIn();
    QVector<TReportRow> report;
    ASSERT_EQ(client.FetchReport(kFrom, kTo, report), QString());
    ASSERT_EQ(report.size(), 1);
    sim.script(GatewaySimulator::kQueryReport, GatewaySimulator::Fault::withStatus(QStringLiteral("103")));
    EXPECT_EQ(client.FetchReport(kFrom, kTo, report), QStringLiteral("未知错误(errno: 103)"));
    EXPECT_TRUE(report.isEmpty());
    // A scripted fault covers one request only: the next call is answered normally again.
    ASSERT_EQ(client.FetchReport(kFrom, kTo, report), QString());
    sim.script(GatewaySimulator::kQueryReport, GatewaySimulator::Fault::withHttpStatus(500));
    EXPECT_EQ(client.FetchReport(kFrom, kTo, report), QStringLiteral("请求服务器失败(errno: 500)"));
    EXPECT_TRUE(report.isEmpty());
    ASSERT_EQ(client.FetchReport(kFrom, kTo, report), QString());
    ASSERT_EQ(client.FetchReport(QDate(2023, 1, 1), QDate(2023, 1, 2), report), QString());
    EXPECT_TRUE(report.isEmpty());
}

TEST_F(GatewayFixture, CountWithAZeroFractionIsThatNumberAnyOtherIsAReplyError)
{
    signIn();
    // Counts are trimmed and read as numbers. A zero fraction such as 1.0 or 3. is accepted, and
    // -0.0 comes out as 0.
    sim.script(GatewaySimulator::kQueryReport, GatewaySimulator::Fault::withRaw("x,0\n20240103,1.0,2.00, 3. ,-0.0\n"));
    QVector<TReportRow> report;
    ASSERT_EQ(client.FetchReport(kFrom, kTo, report), QString());
    EXPECT_EQ(rowTexts(report), QStringList{QStringLiteral("2024-01-03|1|2|3|0")});
    // A fraction that is not zero, or a word, is no count: the reply is malformed, not the database
    // at fault, and nothing of it is kept.
    for (const QByteArray &reply : {QByteArray("x,0\n20240103,1,1,0,0\n20240104,1.5,1,0,0\n"),
                                    QByteArray("x,0\n20240103,1,1,0,0\n20240104,1,abc,0,0\n")}) {
        sim.script(GatewaySimulator::kQueryReport, GatewaySimulator::Fault::withRaw(reply));
        // The reply is printed with any failure, to show which of the two broke.
        EXPECT_EQ(client.FetchReport(kFrom, kTo, report), QStringLiteral("未知错误(errno: -1)")) << reply.constData();
        EXPECT_TRUE(report.isEmpty());
    }
}

// The reply text stays as received, with its comma and apostrophe. The time is formatted, and a
// reply outside the range is left out.
TEST_F(GatewayFixture, RepliesInTheRangeAreTakenAsReceivedWithTheirCommas)
{
    sim.addReply(QStringLiteral("u1"), QStringLiteral("13800138000"), QStringLiteral("1069"),
                 QDateTime(QDate(2024, 1, 3), QTime(8, 5, 9)), QStringLiteral("好的,谢谢"));
    sim.addReply(QStringLiteral("u1"), QStringLiteral("13900139000"), QStringLiteral("1069"),
                 QDateTime(QDate(2024, 1, 4), QTime(0, 0)), QStringLiteral("it's me"));
    sim.addReply(QStringLiteral("u1"), QStringLiteral("13700137000"), QStringLiteral("1069"),
                 QDateTime(QDate(2024, 3, 1), QTime(0, 0)), QStringLiteral("later"));
    signIn();
    QVector<TReplyRow> replies;
    ASSERT_EQ(client.FetchReply(kFrom, kTo, replies), QString());
    EXPECT_EQ(rowTexts(replies), (QStringList{QStringLiteral("13800138000|1069|2024-01-03 08:05:09|好的,谢谢"),
                                              QStringLiteral("13900139000|1069|2024-01-04 00:00:00|it's me")}));
}

// The sub-account is matched exactly, so "A" finds no rows even though "a" has some.
TEST_F(GatewayFixture, AgentReportKeepsOnlyTheAskedSubAccount)
{
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("p"));
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("b"), QStringLiteral("p"));
    sim.addStats(QStringLiteral("a"), QDate(2024, 1, 2), {5, 4, 1, 0});
    sim.addStats(QStringLiteral("b"), QDate(2024, 1, 2), {7, 7, 0, 0});
    signIn();
    QVector<TAgentReportRow> report;
    ASSERT_EQ(client.FetchAgentReport(QStringLiteral("a"), kFrom, kTo, report), QString());
    EXPECT_EQ(rowTexts(report), QStringList{QStringLiteral("2024-01-02|a|5|4|1|0")});
    ASSERT_EQ(client.FetchAgentReport(QStringLiteral("A"), kFrom, kTo, report), QString());
    EXPECT_TRUE(report.isEmpty());
}

TEST_F(GatewayFixture, SubAccountSendsGrowTheAgentsReport)
{
    // The clock sits at the last second of the day, and the agent's report asks for exactly that
    // day.
    sysclock::setClock([] { return QDateTime(QDate(2024, 5, 6), QTime(23, 59, 59)); });
    struct RestoreClock {
        ~RestoreClock() { sysclock::setClock({}); }
    } restore;
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("pa"));
    signIn();
    // The agent gives sub-account a 10 units of P1 for it to send with.
    ASSERT_EQ(client.AgentProductSubscribe(QStringLiteral("a"), QStringLiteral("P1"), QStringLiteral("10")), QString());
    TSmsInterface subClient(dir.path());
    subClient.setRequestPaths(simulatorPaths());
    ASSERT_EQ(subClient.Login(QStringLiteral("a"), QStringLiteral("pa"), dm->GetUrlPath()), QString());
    // Two numbers with a two-character text cost one unit each. That leaves a with 10 - 2 = 8 and
    // a total of 2 in the agent's report.
    ASSERT_EQ(subClient.SendSmsNormal(0, QStringLiteral("13800138000,13900139000"), QStringLiteral("hi"), QString(),
                                      false),
              QString());
    QVector<TAgentReportRow> report;
    ASSERT_EQ(client.FetchAgentReport(QStringLiteral("a"), QDate(2024, 5, 6), QDate(2024, 5, 6), report), QString());
    ASSERT_EQ(report.size(), 1);
    EXPECT_EQ(report.at(0).SubAccount, QStringLiteral("a"));
    EXPECT_EQ(report.at(0).TotalCount, 2);
    EXPECT_EQ(sim.balance(QStringLiteral("a"), QStringLiteral("P1")), 8);
}

TEST_F(GatewayFixture, PasswordChangeTakesEffectOnlyWhenAccepted)
{
    signIn();
    // A wrong old password is refused with errno 102. The client keeps sending pw1 afterwards.
    EXPECT_EQ(client.ModifyPassword(QStringLiteral("typo"), QStringLiteral("new")),
              QStringLiteral("未知错误(errno: 102)"));
    EXPECT_EQ(client.QueryBalance(), QString());
    EXPECT_EQ(sim.lastRequest().field(QStringLiteral("pswd")), QStringLiteral("pw1"));

    // An accepted change makes the next request carry the new password, '&' included.
    ASSERT_EQ(client.ModifyPassword(QStringLiteral("pw1"), QStringLiteral("new&1")), QString());
    EXPECT_EQ(sim.password(QStringLiteral("u1")), QStringLiteral("new&1"));
    EXPECT_EQ(client.QueryBalance(), QString());
    EXPECT_EQ(sim.lastRequest().field(QStringLiteral("pswd")), QStringLiteral("new&1"));
}

// Report and reply queries leave the product list and its summary as login left them.
TEST_F(GatewayFixture, QueriesLeaveProductsAlone)
{
    signIn();
    const auto before = client.Products();
    QVector<TReportRow> report;
    QVector<TReplyRow> replies;
    ASSERT_EQ(client.FetchReport(kFrom, kTo, report), QString());
    ASSERT_EQ(client.FetchReply(kFrom, kTo, replies), QString());
    const auto after = client.Products();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(client.GetProducts(), QStringLiteral("行业，余量100条；营销，余量50条"));
}
