// Statistics, replies and password change: the temporary tables they refill and the password
// they change.
#include "GatewayFixture.h"

#include "platform/Clock.h"

namespace {
const QDate kFrom(2024, 1, 1);
const QDate kTo(2024, 1, 31);
}  // namespace

TEST_F(GatewayFixture, ReportFromTheGatewaysStatistics)
{
    sim.addStats(QStringLiteral("u1"), QDate(2024, 1, 2), {10, 8, 1, 1});
    sim.addStats(QStringLiteral("u1"), QDate(2024, 1, 5), {3, 3, 0, 0});
    sim.addStats(QStringLiteral("u1"), QDate(2024, 2, 1), {99, 99, 0, 0});  // outside the range
    signIn();
    ASSERT_EQ(client.QueryReport(kFrom, kTo), QString());
    EXPECT_EQ(rows(QStringLiteral("select SumDate,TotalCount,SendCount,FailCount,UnknownCount from tmpQueryReport order by ID")),
              (QStringList{QStringLiteral("2024-01-02|10|8|1|1"), QStringLiteral("2024-01-05|3|3|0|0")}));
}

TEST_F(GatewayFixture, StatusOnlyReplyEmptiesTheTableAndFailureKeepsIt)
{
    sim.addStats(QStringLiteral("u1"), QDate(2024, 1, 2), {10, 8, 1, 1});
    signIn();
    ASSERT_EQ(client.QueryReport(kFrom, kTo), QString());
    ASSERT_EQ(count(QStringLiteral("tmpQueryReport")), 1);
    sim.script(GatewaySimulator::kQueryReport, GatewaySimulator::Fault::withStatus(QStringLiteral("103")));
    EXPECT_EQ(client.QueryReport(kFrom, kTo), QStringLiteral("未知错误(errno: 103)"));
    EXPECT_EQ(count(QStringLiteral("tmpQueryReport")), 1);
    sim.script(GatewaySimulator::kQueryReport, GatewaySimulator::Fault::withHttpStatus(500));
    EXPECT_EQ(client.QueryReport(kFrom, kTo), QStringLiteral("请求服务器失败(errno: 0)"));
    EXPECT_EQ(count(QStringLiteral("tmpQueryReport")), 1);
    ASSERT_EQ(client.QueryReport(QDate(2023, 1, 1), QDate(2023, 1, 2)), QString());
    EXPECT_EQ(count(QStringLiteral("tmpQueryReport")), 0);
}

TEST_F(GatewayFixture, CountWithAZeroFractionIsThatNumber)
{
    signIn();
    sim.script(GatewaySimulator::kQueryReport,
               GatewaySimulator::Fault::withRaw("x,0\n20240103,1.0,2.00, 3. ,-0.0\n"));
    ASSERT_EQ(client.QueryReport(kFrom, kTo), QString());
    EXPECT_EQ(rows(QStringLiteral("select SumDate,TotalCount,SendCount,FailCount,UnknownCount from tmpQueryReport")),
              QStringList{QStringLiteral("2024-01-03|1|2|3|0")});
    // A fraction that is not zero is still no count.
    sim.script(GatewaySimulator::kQueryReport, GatewaySimulator::Fault::withRaw("x,0\n20240104,1.5,1,0,0\n"));
    EXPECT_TRUE(client.QueryReport(kFrom, kTo).startsWith(QStringLiteral("数据库错误>>")));
    EXPECT_EQ(count(QStringLiteral("tmpQueryReport")), 1);
}

TEST_F(GatewayFixture, DatabaseErrorDuringRefillIsReportedAndUndone)
{
    sim.addStats(QStringLiteral("u1"), QDate(2024, 1, 2), {10, 8, 1, 1});
    signIn();
    ASSERT_EQ(client.QueryReport(kFrom, kTo), QString());
    // A count that is no number fails the refill after earlier lines went in.
    sim.script(GatewaySimulator::kQueryReport,
               GatewaySimulator::Fault::withRaw("x,0\n20240103,1,1,0,0\n20240104,1,abc,0,0\n"));
    const QString error = client.QueryReport(kFrom, kTo);
    EXPECT_TRUE(error.startsWith(QStringLiteral("数据库错误>>"))) << error.toStdString();
    EXPECT_EQ(rows(QStringLiteral("select SumDate from tmpQueryReport")), QStringList{QStringLiteral("2024-01-02")});

    // The database itself refuses the second insert: the emptied table comes back whole.
    sim.addReply(QStringLiteral("u1"), QStringLiteral("13800138000"), QStringLiteral("1"),
                 QDateTime(QDate(2024, 1, 3), QTime(1, 0)), QStringLiteral("first"));
    ASSERT_EQ(client.QueryReply(kFrom, kTo), QString());
    sim.script(GatewaySimulator::kQueryReply,
               GatewaySimulator::Fault::withRaw("x,0\n1,2,20240101000000,ok\n1,2,20240101000000,refused\n"));
    dm->UniConnection1.execSql(QStringLiteral(
        "create temp trigger refuseReply before insert on tmpQueryReply when new.Note = 'refused' "
        "begin select raise(abort, 'disk says no'); end"));
    const QString replyError = client.QueryReply(kFrom, kTo);
    dm->UniConnection1.execSql(QStringLiteral("drop trigger refuseReply"));
    EXPECT_EQ(replyError, QStringLiteral("数据库错误>>") + QStringLiteral("disk says no"));
    EXPECT_FALSE(dm->UniConnection1.inTransaction());
    EXPECT_EQ(rows(QStringLiteral("select Note from tmpQueryReply")), QStringList{QStringLiteral("first")});
}

TEST_F(GatewayFixture, RepliesInTheRangeAreStoredAsReceivedUpToTheFirstComma)
{
    sim.addReply(QStringLiteral("u1"), QStringLiteral("13800138000"), QStringLiteral("1069"),
                 QDateTime(QDate(2024, 1, 3), QTime(8, 5, 9)), QStringLiteral("好的,谢谢"));
    sim.addReply(QStringLiteral("u1"), QStringLiteral("13900139000"), QStringLiteral("1069"),
                 QDateTime(QDate(2024, 1, 4), QTime(0, 0)), QStringLiteral("it's me"));
    sim.addReply(QStringLiteral("u1"), QStringLiteral("13700137000"), QStringLiteral("1069"),
                 QDateTime(QDate(2024, 3, 1), QTime(0, 0)), QStringLiteral("later"));
    signIn();
    ASSERT_EQ(client.QueryReply(kFrom, kTo), QString());
    EXPECT_EQ(rows(QStringLiteral("select Checked,FromNumber,ToNumber,ToTime,Note from tmpQueryReply order by ID")),
              (QStringList{QStringLiteral("0|13800138000|1069|2024-01-03 08:05:09|好的"),
                           QStringLiteral("0|13900139000|1069|2024-01-04 00:00:00|it's me")}));
}

TEST_F(GatewayFixture, AgentReportKeepsOnlyTheAskedSubAccount)
{
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("p"));
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("b"), QStringLiteral("p"));
    sim.addStats(QStringLiteral("a"), QDate(2024, 1, 2), {5, 4, 1, 0});
    sim.addStats(QStringLiteral("b"), QDate(2024, 1, 2), {7, 7, 0, 0});
    signIn();
    ASSERT_EQ(client.QueryAgentReport(QStringLiteral("a"), kFrom, kTo), QString());
    EXPECT_EQ(rows(QStringLiteral("select SumDate,SubAccount,TotalCount,SendCount,FailCount,UnknownCount from tmpQueryAgentReport")),
              QStringList{QStringLiteral("2024-01-02|a|5|4|1|0")});
    ASSERT_EQ(client.QueryAgentReport(QStringLiteral("A"), kFrom, kTo), QString());
    EXPECT_EQ(count(QStringLiteral("tmpQueryAgentReport")), 0);
}

TEST_F(GatewayFixture, SubAccountSendsGrowTheAgentsReport)
{
    sysclock::setClock([] { return QDateTime(QDate(2024, 5, 6), QTime(23, 59, 59)); });
    struct RestoreClock {
        ~RestoreClock() { sysclock::setClock({}); }
    } restore;
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("pa"));
    signIn();
    ASSERT_EQ(client.AgentProductSubscribe(QStringLiteral("a"), QStringLiteral("P1"), QStringLiteral("10")), QString());
    TSmsInterface subClient(dir.path());
    ASSERT_EQ(subClient.Login(QStringLiteral("a"), QStringLiteral("pa"), dm->GetUrlPath()), QString());
    ASSERT_EQ(subClient.SendSmsNormal(0, QStringLiteral("13800138000,13900139000"), QStringLiteral("hi"), QString(), false),
              QString());
    ASSERT_EQ(client.QueryAgentReport(QStringLiteral("a"), QDate(2024, 5, 6), QDate(2024, 5, 6)), QString());
    EXPECT_EQ(rows(QStringLiteral("select SubAccount,TotalCount from tmpQueryAgentReport")),
              QStringList{QStringLiteral("a|2")});
    EXPECT_EQ(sim.balance(QStringLiteral("a"), QStringLiteral("P1")), 8);
}

TEST_F(GatewayFixture, PasswordChangeTakesEffectOnlyWhenAccepted)
{
    signIn();
    EXPECT_EQ(client.ModifyPassword(QStringLiteral("typo"), QStringLiteral("new")), QStringLiteral("未知错误(errno: 102)"));
    EXPECT_EQ(client.QueryBalance(), QString());
    EXPECT_EQ(sim.lastRequest().field(QStringLiteral("pswd")), QStringLiteral("pw1"));

    ASSERT_EQ(client.ModifyPassword(QStringLiteral("pw1"), QStringLiteral("new&1")), QString());
    EXPECT_EQ(sim.password(QStringLiteral("u1")), QStringLiteral("new&1"));
    EXPECT_EQ(client.QueryBalance(), QString());
    EXPECT_EQ(sim.lastRequest().field(QStringLiteral("pswd")), QStringLiteral("new&1"));
}

TEST_F(GatewayFixture, QueriesLeaveProductsAlone)
{
    signIn();
    const auto before = client.Products();
    ASSERT_EQ(client.QueryReport(kFrom, kTo), QString());
    ASSERT_EQ(client.QueryReply(kFrom, kTo), QString());
    const auto after = client.Products();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(client.GetProducts(), QStringLiteral("行业，余量100条；营销，余量50条"));
}
