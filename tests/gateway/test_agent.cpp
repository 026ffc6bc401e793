// The agent's sub-accounts and their product quotas.
#include "GatewayFixture.h"

class AgentTest : public GatewayFixture {
protected:
    // The agent account is added with the flag set to true and holds product A1 with 500 units.
    // The quota test moves units of A1 to a sub-account and back. Every test starts signed in as
    // this agent.
    void SetUp() override
    {
        GatewayFixture::SetUp();
        sim.addAccount(QStringLiteral("ag"), QStringLiteral("agpw"), true);
        sim.addProduct(QStringLiteral("ag"), QStringLiteral("A1"), QStringLiteral("代理短信"), 500);
        signIn(QStringLiteral("ag"), QStringLiteral("agpw"));
    }
};

// Runs one sub-account through adding, a refused duplicate, listing, its own sign-in and deletion.
// The simulator's own record is checked at the end.
TEST_F(AgentTest, SubAccountLifecycle)
{
    EXPECT_TRUE(client.IsAgentUser());
    // An empty returned string means success. The password contains '&', so the later sign-in only
    // works if form encoding carries that character through.
    ASSERT_EQ(client.AddSubAccount(QStringLiteral("s1"), QStringLiteral("p&1"), QStringLiteral("张三"),
                                   QStringLiteral("13800138000"), QStringLiteral("01"), QStringLiteral("【店】")),
              QString());
    // A name that already exists is refused with errno 110. No error-message file is written here,
    // so the text is the generic one followed by that number.
    EXPECT_EQ(client.AddSubAccount(QStringLiteral("s1"), QStringLiteral("x"), QString(), QString(), QString(),
                                   QString()),
              QStringLiteral("未知错误(errno: 110)"));
    ASSERT_EQ(client.AddSubAccount(QStringLiteral("s2"), QStringLiteral("x"), QString(), QString(), QString(),
                                   QString()),
              QString());

    QList<TSubAccountInfo> subs;
    // The list comes back in the order the sub-accounts were added: s1 first, with all four fields
    // it was created with.
    ASSERT_EQ(client.GetSubAccount(&subs), QString());
    ASSERT_EQ(subs.size(), 2);
    EXPECT_EQ(subs.at(0).subAccount, QStringLiteral("s1"));
    EXPECT_EQ(subs.at(0).trueName, QStringLiteral("张三"));
    EXPECT_EQ(subs.at(0).extno, QStringLiteral("01"));
    EXPECT_EQ(subs.at(0).signature, QStringLiteral("【店】"));

    // The new sub-account signs in with the password as typed.
    TSmsInterface subClient(dir.path());
    // A second client sharing the fixture's directory still needs the simulator's request paths.
    // Without them its login would not reach the simulator's handlers.
    subClient.setRequestPaths(simulatorPaths());
    EXPECT_EQ(subClient.Login(QStringLiteral("s1"), QStringLiteral("p&1"), dm->GetUrlPath()), QString());

    ASSERT_EQ(client.DeleteSubAccount(QStringLiteral("s1")), QString());
    // Deleting a sub-account that is already gone is refused with errno 111 rather than treated as
    // done.
    EXPECT_EQ(client.DeleteSubAccount(QStringLiteral("s1")), QStringLiteral("未知错误(errno: 111)"));
    EXPECT_EQ(sim.subAccounts(QStringLiteral("ag")), QStringList{QStringLiteral("s2")});
}

// Signing in as a non-agent turns the answer to false. With the simulator stopped it stays false,
// so an unreachable gateway never reads as an agent.
TEST_F(AgentTest, IsAgentUserOnlyForAnAcceptedList)
{
    EXPECT_TRUE(client.IsAgentUser());
    signIn();  // u1 is no agent
    EXPECT_FALSE(client.IsAgentUser());
    sim.stop();
    EXPECT_FALSE(client.IsAgentUser());
}

// Subscribing 120 units of A1 leaves the agent 500 - 120 = 380 and gives s1 120. Unsubscribing
// returns all of it: the agent is back to 500, and s1 no longer holds A1, which sim.balance shows
// as -1.
TEST_F(AgentTest, QuotasMoveBetweenAgentAndSubAccount)
{
    sim.addSubAccount(QStringLiteral("ag"), QStringLiteral("s1"), QStringLiteral("p"));
    ASSERT_EQ(client.AgentProductSubscribe(QStringLiteral("s1"), QStringLiteral("A1"), QStringLiteral("120")),
              QString());
    EXPECT_EQ(sim.balance(QStringLiteral("ag"), QStringLiteral("A1")), 380);
    EXPECT_EQ(sim.balance(QStringLiteral("s1"), QStringLiteral("A1")), 120);
    // A request for 1000 units is more than the 380 left, so it is refused with errno 107 and
    // nothing moves. An unknown product gets errno 106.
    EXPECT_EQ(client.AgentProductSubscribe(QStringLiteral("s1"), QStringLiteral("A1"), QStringLiteral("1000")),
              QStringLiteral("未知错误(errno: 107)"));
    EXPECT_EQ(client.AgentProductSubscribe(QStringLiteral("s1"), QStringLiteral("ZZ"), QStringLiteral("1")),
              QStringLiteral("未知错误(errno: 106)"));

    QList<TSubAccountProductInfo> quotas;
    // The quota count comes back as the text "120". The product name is the one the agent's
    // product was created with.
    ASSERT_EQ(client.AgentProductList(QStringLiteral("s1"), &quotas), QString());
    ASSERT_EQ(quotas.size(), 1);
    EXPECT_EQ(quotas.at(0).subAccount, QStringLiteral("s1"));
    EXPECT_EQ(quotas.at(0).productId, QStringLiteral("A1"));
    EXPECT_EQ(quotas.at(0).sendNum, QStringLiteral("120"));
    EXPECT_EQ(quotas.at(0).productName, QStringLiteral("代理短信"));

    ASSERT_EQ(client.AgentProductUnsubscribe(QStringLiteral("s1"), QStringLiteral("A1")), QString());
    EXPECT_EQ(sim.balance(QStringLiteral("ag"), QStringLiteral("A1")), 500);
    EXPECT_EQ(sim.balance(QStringLiteral("s1"), QStringLiteral("A1")), -1);
}

// Each agent request words its refusal from a section of the error-message file. Deleting uses
// Func_AgentUserManage. Unsubscribing and the product list both use Func_AgentRecharge, so the
// list has no section of its own. The agent report uses Func_QueryAgentReport.
TEST_F(AgentTest, NonAgentIsRefusedWithItsSectionsText)
{
    writeErrMsgs("[Func_AgentUserManage]\n109=管理:非代理\n[Func_AgentRecharge]\n109=充值:非代理\n"
                 "[Func_QueryAgentReport]\n109=统计:非代理\n");
    // signIn() with no arguments signs in as u1, which is not an agent, so every request below is
    // refused with errno 109.
    signIn();
    EXPECT_EQ(client.DeleteSubAccount(QStringLiteral("x")), QStringLiteral("管理:非代理(errno: 109)"));
    EXPECT_EQ(client.AgentProductUnsubscribe(QStringLiteral("x"), QStringLiteral("P1")),
              QStringLiteral("充值:非代理(errno: 109)"));
    QList<TSubAccountProductInfo> quotas;
    EXPECT_EQ(client.AgentProductList(QStringLiteral("x"), &quotas), QStringLiteral("充值:非代理(errno: 109)"));
    QVector<TAgentReportRow> rows;
    EXPECT_EQ(client.FetchAgentReport(QStringLiteral("x"), QDate(2024, 1, 1), QDate(2024, 1, 2), rows),
              QStringLiteral("统计:非代理(errno: 109)"));
}
