// Sign-in, balance and products, sending: against the simulator's state.
#include "GatewayFixture.h"
#include "PeakMemory.h"

#include "platform/Clock.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

// After login the products appear in the order of the balance reply. The summary joins each
// product's name and balance with a full-width semicolon.
TEST_F(GatewayFixture, LoginFillsProductsInReplyOrder)
{
    ASSERT_EQ(login(), QString());
    EXPECT_TRUE(client.IsLogin());
    const auto products = client.Products();
    ASSERT_EQ(products.size(), 2);
    EXPECT_EQ(products.at(0).ID, QStringLiteral("P1"));
    EXPECT_EQ(products.at(0).Balance, QStringLiteral("100"));
    EXPECT_EQ(products.at(0).Name, QStringLiteral("行业"));
    EXPECT_EQ(products.at(1).ID, QStringLiteral("P2"));
    EXPECT_EQ(client.GetProducts(), QStringLiteral("行业，余量100条；营销，余量50条"));
    QStringList names{QStringLiteral("old")};
    // LoadProducts replaces the caller's list instead of appending to it, so the entry "old" is
    // gone.
    client.LoadProducts(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("行业"), QStringLiteral("营销")}));
    EXPECT_EQ(client.ProductIndex(QStringLiteral("P2")), 1);
    // IDs are matched exactly, letter case included, so "p2" finds nothing and gives -1.
    EXPECT_EQ(client.ProductIndex(QStringLiteral("p2")), -1);
}

// The paths passed to setRequestPaths apply from the next request on. A moved balance path makes
// the simulator answer 404, which comes back as the request-failure text. Handing back the
// simulator's paths restores success.
TEST_F(GatewayFixture, RequestsGoToThePathsHandedLast)
{
    signIn();
    TSmsInterface::RequestPaths moved = simulatorPaths();
    moved.Func_QueryBalance = QStringLiteral("msg/Moved");
    client.setRequestPaths(moved);
    EXPECT_EQ(client.QueryBalance(), QStringLiteral("请求服务器失败(errno: 404)"));
    EXPECT_EQ(sim.lastRequest().path, QStringLiteral("msg/Moved"));
    client.setRequestPaths(simulatorPaths());
    EXPECT_EQ(client.QueryBalance(), QString());
    EXPECT_EQ(sim.lastRequest().path, QStringLiteral("msg/QueryBalanceNew"));
}

TEST_F(GatewayFixture, FailedLoginForgetsAccountButKeepsUrl)
{
    ASSERT_EQ(login(), QString());
    // A wrong password is refused with errno 102. That refusal signs the client out and clears its
    // products, but it keeps the gateway address.
    EXPECT_EQ(login(QStringLiteral("u1"), QStringLiteral("wrong")), QStringLiteral("未知错误(errno: 102)"));
    EXPECT_FALSE(client.IsLogin());
    EXPECT_TRUE(client.Products().isEmpty());
    EXPECT_EQ(client.GetProducts(), QString());
    // The next request goes to the same gateway with empty credentials.
    client.QueryBalance();
    const auto req = sim.lastRequest();
    EXPECT_EQ(req.path, QStringLiteral("msg/QueryBalanceNew"));
    EXPECT_EQ(req.field(QStringLiteral("account")), QString());
    EXPECT_EQ(req.field(QStringLiteral("pswd")), QString());
}

// A batch sent while a balance query waits for its reply still carries its product.
TEST_F(GatewayFixture, ABalanceQueryKeepsTheProductListUntilItsReplyIsIn)
{
    ASSERT_EQ(login(), QString());
    // The scripted delay holds back the balance reply. Login already made one balance request, so
    // the loop waits, up to 200 polls of 5 ms, until the thread's query is the second.
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withDelay(600));
    std::thread query([this] { EXPECT_EQ(client.QueryBalance(), QString()); });
    for (int i = 0; i < 200 && sim.requestCount(GatewaySimulator::kQueryBalance) < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sim.requestCount(GatewaySimulator::kQueryBalance), 2);
    // While the reply is still pending the list keeps both products. A send with index 1 therefore
    // still carries P2 instead of omitting the product.
    EXPECT_EQ(client.Products().size(), 2);
    EXPECT_EQ(client.SendSmsNormal(1, QStringLiteral("13800138000"), QStringLiteral("hi"), QString(), false),
              QString());
    EXPECT_EQ(sim.lastRequest().field(QStringLiteral("product")), QStringLiteral("P2"));
    query.join();
    EXPECT_EQ(client.Products().size(), 2);
}

TEST_F(GatewayFixture, ProductHelpersAtTheEdges)
{
    // After the status line come five product lines whose balances are a number, empty, a word, a
    // number beyond int, and a negative number.
    sim.script(GatewaySimulator::kQueryBalance,
               GatewaySimulator::Fault::withRaw("x,0\nA,10,a\nB,,b\nC,abc,c\nD,99999999999,d\nE,-5,e\n"));
    ASSERT_EQ(login(), QString());
    // Indexes outside 0..4 give 0 instead of failing.
    EXPECT_EQ(client.GetSmsRemainCount(-1), 0);
    EXPECT_EQ(client.GetSmsRemainCount(5), 0);
    EXPECT_EQ(client.GetSmsRemainCount(0), 10);
    EXPECT_EQ(client.GetSmsRemainCount(1), 0);  // empty balance
    EXPECT_EQ(client.GetSmsRemainCount(2), 0);  // not a number: nothing to spend, no exception
    // A balance too large for an int is capped at INT_MAX. A negative balance is returned as it
    // is.
    EXPECT_EQ(client.GetSmsRemainCount(3), INT_MAX);
    EXPECT_EQ(client.GetSmsRemainCount(4), -5);
}

// With a single product the summary is just that product's part, with no full-width semicolon
// after it.
TEST_F(GatewayFixture, OneProductSummaryHasNoSeparator)
{
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withRaw("x,0\nA,10,a"));
    ASSERT_EQ(login(), QString());
    EXPECT_EQ(client.GetProducts(), QStringLiteral("a，余量10条"));
}

TEST_F(GatewayFixture, SendsUseUpBalanceByMessageUnits)
{
    // The clock is fixed so the simulator files the sends under a known day. RestoreClock puts
    // back the default clock even if an ASSERT leaves the test early.
    sysclock::setClock([] { return QDateTime(QDate(2024, 5, 6), QTime(12, 0)); });
    struct RestoreClock {
        ~RestoreClock() { sysclock::setClock({}); }
    } restore;
    signIn();
    // 71 characters cost two units per number.
    const QString longText(71, QLatin1Char('x'));
    // Units are counted in 67-character parts: 71 characters take two, and two numbers take 2 × 2
    // = 4. P2 drops from 50 to 46.
    ASSERT_EQ(client.SendSmsNormal(1, QStringLiteral("13800138000,13900139000"), longText, QString(), false),
              QString());
    EXPECT_EQ(sim.balance(QStringLiteral("u1"), QStringLiteral("P2")), 46);
    // Variable send: each recipient costs the units of its own filled-in text.
    const QString params =
        QStringLiteral("13800138000,") + QString(70, QLatin1Char('y')) + QStringLiteral(";13900139000,z");
    // After filling in the template, the first recipient's text is 1 + 70 = 71 characters, which
    // is two units, and the second's is "az", which is one. P1 drops from 100 to 97.
    ASSERT_EQ(client.SendSmsVar(0, params, QStringLiteral("a{$var}"), QString(), false), QString());
    EXPECT_EQ(sim.balance(QStringLiteral("u1"), QStringLiteral("P1")), 97);
    const auto today = sim.stats(QStringLiteral("u1"), QDate(2024, 5, 6));
    // The day's totals count units, not messages: 4 + 3 = 7.
    EXPECT_EQ(today.total, 7);
    EXPECT_EQ(today.sent, 7);

    // A fresh balance query brings the simulator's counts into the client's product list.
    ASSERT_EQ(client.QueryBalance(), QString());
    EXPECT_EQ(client.GetSmsRemainCount(0), 97);
    EXPECT_EQ(client.GetSmsRemainCount(1), 46);
}

TEST_F(GatewayFixture, SendRefusalsAreWordedFromTheNormalSendSection)
{
    // The variable send's section is given a different text, yet both refusals below use the
    // normal send's text.
    writeErrMsgs("[Func_BatchSendSMNormal]\n107=余量不足\n[Func_BatchSendSMVar]\n107=错的节\n");
    signIn();
    const QString big(67 * 60, QLatin1Char('x'));  // 60 units, P2 holds 50
    EXPECT_EQ(client.SendSmsNormal(1, QStringLiteral("13800138000"), big, QString(), false),
              QStringLiteral("余量不足(errno: 107)"));
    EXPECT_EQ(client.SendSmsVar(1, QStringLiteral("13800138000,") + big, QStringLiteral("{$var}"), QString(), false),
              QStringLiteral("余量不足(errno: 107)"));
    // The refused sends took nothing from P2.
    EXPECT_EQ(sim.balance(QStringLiteral("u1"), QStringLiteral("P2")), 50);
}

TEST_F(GatewayFixture, ProductOutOfRangeIsLeftOut)
{
    signIn();
    // Index -1 and index 2, one past the last of two products, both send without a product field.
    // The rest of the fields keep the fixed order shown.
    for (int index : {-1, 2}) {
        ASSERT_EQ(client.SendSmsNormal(index, QStringLiteral("13800138000"), QStringLiteral("hi"), QString(), false),
                  QString());
        EXPECT_EQ(sim.lastRequest().keys(),
                  (QStringList{QStringLiteral("account"), QStringLiteral("pswd"), QStringLiteral("mobile"),
                               QStringLiteral("msg"), QStringLiteral("needstatus")}));
    }
    // After a failed balance query the list is empty and no product goes out either.
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withHttpStatus(500));
    // A balance reply with HTTP status 500 leaves the product list empty, so even index 0 has no
    // product to send.
    client.QueryBalance();
    ASSERT_EQ(client.SendSmsVar(0, QStringLiteral("13800138000,a"), QStringLiteral("{$var}"),
                                QStringLiteral("20991231120000"), true),
              QString());
    // With a send time given, sendTime is added as the last field.
    EXPECT_EQ(sim.lastRequest().keys(),
              (QStringList{QStringLiteral("account"), QStringLiteral("pswd"), QStringLiteral("params"),
                           QStringLiteral("msg"), QStringLiteral("needstatus"), QStringLiteral("sendTime")}));
}

TEST_F(GatewayFixture, SendOnWorkerThreadWhileBalanceQueriesRun)
{
    signIn();
    // The worker's sends read the product list while the main thread empties and refills it.
    std::atomic<bool> done{false};
    QStringList errors;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            const QString e =
                client.SendSmsNormal(1, QStringLiteral("13800138000"), QStringLiteral("hi"), QString(), false);
            if (!e.isEmpty())
                errors.append(e);
        }
        done = true;
    });
    // Balance queries keep emptying and refilling the product list for as long as the worker is
    // sending.
    while (!done)
        client.QueryBalance();
    worker.join();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // A send that found the list filled used P2; one that found it mid-refill left the product out.
    int withP1 = 0;
    // A send carrying P1 would mean index 1 was read from a list that did not hold the two
    // products in their usual order. Each send must either carry P2 or leave the product out.
    for (const auto &r : sim.requests())
        if (r.path == QLatin1String(GatewaySimulator::kSendNormal) &&
            r.field(QStringLiteral("product")) == QLatin1String("P1"))
            ++withP1;
    EXPECT_EQ(withP1, 0);
}

// The bundled demo account lets a new user try the million-number send the README describes.
TEST_F(GatewayFixture, TheDemoAccountHoldsEnoughForAMillionNumberSend)
{
    // The check is that at least one product holds a million units or more. most starts at 0, so
    // an empty product list fails it.
    sim.seedDemo();
    ASSERT_EQ(login(QStringLiteral("demo"), QStringLiteral("demo123")), QString());
    ASSERT_EQ(client.QueryBalance(), QString());
    int most = 0;
    for (int i = 0; i < client.Products().size(); ++i)
        most = std::max(most, client.GetSmsRemainCount(i));
    EXPECT_GE(most, 1000000) << client.GetProducts().toStdString();
}

// A reply that never ends is cut at its cap with a clear error, by each of the three transports,
// and the memory it takes stays near the cap.
TEST_F(GatewayFixture, AnEndlessReplyEndsAtItsCap)
{
    using Sim = GatewaySimulator;
    // Each case scripts an endless reply on its own path. The request must end with this exact
    // text within 4000 ms. Memory growth must stay under 100 MB whenever the measurement is
    // available.
    const QString tooLarge = QStringLiteral("请求服务器失败：服务器应答超过16MB，已中止接收(errno: 63)");
    const struct {
        const char *path;
        std::function<QString()> request;
    } cases[] = {
        {Sim::kQueryBalance, [this] { return login(); }},
        {Sim::kChangePswd, [this] { return client.ModifyPassword(QStringLiteral("pw1"), QStringLiteral("pw2")); }},
        {Sim::kAgentRecharge,
         [this] {
             QList<TSubAccountProductInfo> list;
             return client.AgentProductList(QStringLiteral("s1"), &list);
         }},
    };
    for (const auto &c : cases) {
        // Failures are labelled with the path of the case that produced them.
        SCOPED_TRACE(c.path);
        sim.script(c.path, Sim::Fault::endless());
        // The peak is measured from here. The growth check runs only when peak.ok() is true.
        const peakmem::Measure peak;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(c.request(), tooLarge);
        EXPECT_LT(timer.elapsed(), 4000);
        if (peak.ok()) {
            EXPECT_LT(peak.growthMb(), 100.0);
        }
    }
    // The endless reply to login left the client signed out, and neither later case signs it back
    // in.
    EXPECT_FALSE(client.IsLogin());
}
