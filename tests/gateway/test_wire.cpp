// What reaches the gateway for each request: method, path, Content-Type, key order and encoding.
#include "GatewayFixture.h"
#include "QtPrinters.h"

#include <functional>

namespace {

const QString kAwkward = QStringLiteral("a&b=c+d%e#f g");  // breaks a form text unless encoded

}  // namespace

struct WireCase {
    const char *name;
    const char *method;
    const char *path;
    const char *contentType;  // "" when the request carries none
    const char *body;         // raw query for GET, body for POST
    // It issues one request on the signed-in client; only what reaches the simulator is checked,
    // not the returned text.
    std::function<QString(TSmsInterface &)> call;
};

using testsupport::operator<<;

class WireTest : public GatewayFixture, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireTest, RequestGoesOutInItsExactForm)
{
    const WireCase &c = GetParam();
    signIn();
    // The return value is ignored; the request as received is what is compared.
    c.call(client);
    const auto req = sim.lastRequest();
    EXPECT_EQ(req.method, QString::fromLatin1(c.method));
    EXPECT_EQ(req.path, QString::fromLatin1(c.path));
    EXPECT_EQ(req.header("Content-Type").toStdString(), std::string(c.contentType));
    // Compared as raw bytes, so key order, percent-encoding and '+' for a blank must all match
    // exactly.
    EXPECT_EQ((QByteArray(c.method) == "GET" ? req.rawQuery : req.body).toStdString(), std::string(c.body));
    if (QByteArray(c.method) == "GET") {
        EXPECT_TRUE(req.body.isEmpty());
    }
}

namespace {
// The content type every ordinary form post carries.
const char *kUtf8Form = "application/x-www-form-urlencoded; charset=UTF-8";
QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}
}  // namespace

// The cases pin down several encodings: a blank goes as '+', and ',', ';', '&', '=' and '{' are
// percent-encoded while '$' is left raw. Product index 0 sends P1, 1 sends P2, and -1 omits
// product. sendTime appears only when given. Sub-account posts always carry all their keys, even
// when empty.
INSTANTIATE_TEST_SUITE_P(
    Requests, WireTest,
    ::testing::Values(
        WireCase{"Balance", "GET", "msg/QueryBalanceNew", "", "account=u1&pswd=pw1",
                 [](TSmsInterface &c) { return c.QueryBalance(); }},
        WireCase{"SendNormalBare", "POST", "msg/HttpBatchSendSM", kUtf8Form,
                 "account=u1&pswd=pw1&mobile=13800138000%2C13900139000&msg=a+b%26c&needstatus=false",
                 [](TSmsInterface &c) {
                     // Index -1 and an empty send time leave out both product and sendTime.
                     return c.SendSmsNormal(-1, QStringLiteral("13800138000,13900139000"), QStringLiteral("a b&c"),
                                            QString(), false);
                 }},
        WireCase{"SendNormalFull", "POST", "msg/HttpBatchSendSM", kUtf8Form,
                 "account=u1&pswd=pw1&mobile=13800138000&msg=%E7%9F%AD%E4%BF%A1&needstatus=true&product=P2"
                 "&sendTime=20991231120000",
                 [](TSmsInterface &c) {
                     return c.SendSmsNormal(1, QStringLiteral("13800138000"), QStringLiteral("短信"),
                                            QStringLiteral("20991231120000"), true);
                 }},
        WireCase{"SendVar", "POST", "msg/HttpVarSM", kUtf8Form,
                 "account=u1&pswd=pw1&params=13800138000%2CA%2CB%3B13900139000%2C%2CC&msg=%7B$var%7D%7B$var%7D"
                 "&needstatus=false&product=P1&sendTime=20991231120000",
                 [](TSmsInterface &c) {
                     return c.SendSmsVar(0, QStringLiteral("13800138000,A,B;13900139000,,C"),
                                         QStringLiteral("{$var}{$var}"), QStringLiteral("20991231120000"), false);
                 }},
        WireCase{"Report", "GET", "msg/QueryReport", "", "account=u1&pswd=pw1&startDate=20240101&endDate=20240131",
                 [](TSmsInterface &c) {
                     QVector<TReportRow> rows;
                     return c.FetchReport(d(2024, 1, 1), d(2024, 1, 31), rows);
                 }},
        WireCase{"Reply", "GET", "msg/QueryMo", "", "account=u1&pswd=pw1&startDate=20231231&endDate=20240102",
                 [](TSmsInterface &c) {
                     QVector<TReplyRow> rows;
                     return c.FetchReply(d(2023, 12, 31), d(2024, 1, 2), rows);
                 }},
        WireCase{"AgentReport", "GET", "msg/QueryAgentReport", "",
                 "account=u1&pswd=pw1&startDate=20240101&endDate=20240101",
                 [](TSmsInterface &c) {
                     QVector<TAgentReportRow> rows;
                     return c.FetchAgentReport(QStringLiteral("s1"), d(2024, 1, 1), d(2024, 1, 1), rows);
                 }},
        WireCase{"ChangePassword", "POST", "msg/ChangePswd", kUtf8Form, "account=u1&pswd=old&newPswd=a%26b%3Dc",
                 [](TSmsInterface &c) { return c.ModifyPassword(QStringLiteral("old"), QStringLiteral("a&b=c")); }},
        WireCase{
            "AddSubAccount", "POST", "msg/AgentUserManage", kUtf8Form,
            "account=u1&pswd=pw1&action=0&subAccount=s1&subPassword=a%26b%23&trueName=%E5%BC%A0+%26%E5%85%AC%E5%8F%B8"
            "&contactMobile=13800138000&extno=01&signature=%E3%80%90x%E3%80%91",
            [](TSmsInterface &c) {
                // The password, name and signature each hold characters that must be encoded: '&',
                // '#', a blank and non-ASCII text.
                return c.AddSubAccount(QStringLiteral("s1"), QStringLiteral("a&b#"), QStringLiteral("张 &公司"),
                                       QStringLiteral("13800138000"), QStringLiteral("01"), QStringLiteral("【x】"));
            }},
        WireCase{"DeleteSubAccount", "POST", "msg/AgentUserManage", kUtf8Form,
                 "account=u1&pswd=pw1&action=1&subAccount=s1&subPassword=&trueName=&contactMobile=&extno=&signature=",
                 [](TSmsInterface &c) { return c.DeleteSubAccount(QStringLiteral("s1")); }},
        WireCase{"ListSubAccounts", "POST", "msg/AgentUserManage", kUtf8Form,
                 "account=u1&pswd=pw1&action=2&subAccount=&subPassword=&trueName=&contactMobile=&extno=&signature=",
                 [](TSmsInterface &c) {
                     QList<TSubAccountInfo> l;
                     return c.GetSubAccount(&l);
                 }},
        WireCase{"Subscribe", "POST", "msg/AgentRecharge", kUtf8Form,
                 "account=u1&pswd=pw1&type=1&subAccount=s1&productId=P1&sendNum=100",
                 [](TSmsInterface &c) {
                     return c.AgentProductSubscribe(QStringLiteral("s1"), QStringLiteral("P1"), QStringLiteral("100"));
                 }},
        WireCase{"Unsubscribe", "POST", "msg/AgentRecharge", kUtf8Form,
                 "account=u1&pswd=pw1&type=2&subAccount=s1&productId=P1&sendNum=",
                 [](TSmsInterface &c) { return c.AgentProductUnsubscribe(QStringLiteral("s1"), QStringLiteral("P1")); }},
        // The second form post: GBK bytes, no charset.
        WireCase{"ProductList", "POST", "msg/AgentRecharge", "application/x-www-form-urlencoded",
                 "account=u1&pswd=pw1&type=3&subAccount=%D5%C5%C8%FD&productId=&sendNum=",
                 [](TSmsInterface &c) {
                     QList<TSubAccountProductInfo> l;
                     return c.AgentProductList(QStringLiteral("张三"), &l);
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

// The password embeds "&pswd=x", so any unencoded form would show a second pswd key; the keys()
// check allows exactly account and pswd.
TEST_F(GatewayFixture, AwkwardCredentialsArriveUnchanged)
{
    sim.addAccount(kAwkward, kAwkward + QStringLiteral("&pswd=x"));
    sim.addProduct(kAwkward, QStringLiteral("P"), QStringLiteral("n"), 1);
    ASSERT_EQ(login(kAwkward, kAwkward + QStringLiteral("&pswd=x")), QString());
    const auto req = sim.lastRequest();
    EXPECT_EQ(req.keys(), (QStringList{QStringLiteral("account"), QStringLiteral("pswd")}));
    EXPECT_EQ(req.field(QStringLiteral("account")), kAwkward);
    // The new password holds '&', '=' and '%', and must be stored by the simulator exactly as
    // typed.
    EXPECT_EQ(client.ModifyPassword(kAwkward + QStringLiteral("&pswd=x"), QStringLiteral("新&密=码%")), QString());
    EXPECT_EQ(sim.password(kAwkward), QStringLiteral("新&密=码%"));
}

TEST_F(GatewayFixture, MessageTextTravelsAsTypedEvenBeyondGbk)
{
    signIn();
    // An emoji, a Thai letter and a Euro sign: the 8-bit code page would turn some of them into "?".
    const QString text = QString::fromUtf8("\xF0\x9F\x98\x80 \xE0\xB8\x81 \xE2\x82\xAC 100% & {$var}+;,");
    ASSERT_EQ(client.SendSmsNormal(0, QStringLiteral("13800138000"), text, QString(), false), QString());
    // The simulator's decoded field is compared to the original string, so nothing was replaced on
    // the way.
    EXPECT_EQ(sim.lastRequest().field(QStringLiteral("msg")), text);
    ASSERT_EQ(client.SendSmsVar(0, QString::fromUtf8("13800138000,\xF0\x9F\x98\x80&x"), QStringLiteral("{$var}"),
                                QString(), false),
              QString());
    EXPECT_EQ(sim.lastRequest().field(QStringLiteral("params")), QString::fromUtf8("13800138000,\xF0\x9F\x98\x80&x"));
}

// The same name goes through both form posts. The second encodes it as GBK bytes, percent-encoded
// with '&' as %26, marks itself uncached and sends no User-Agent; the ordinary post sends UTF-8
// without those headers.
TEST_F(GatewayFixture, SecondFormPostIsGbkAndUncached)
{
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("张三&"), QStringLiteral("p"));
    signIn();
    QList<TSubAccountProductInfo> list;
    ASSERT_EQ(client.AgentProductList(QStringLiteral("张三&"), &list), QString());
    const auto post2 = sim.lastRequest();
    EXPECT_EQ(post2.field(QStringLiteral("subAccount")), QStringLiteral("张三&"));
    EXPECT_TRUE(post2.body.contains("subAccount=%D5%C5%C8%FD%26"));
    EXPECT_EQ(post2.header("Cache-Control"), QByteArray("no-cache"));
    EXPECT_EQ(post2.header("Pragma"), QByteArray("no-cache"));
    EXPECT_FALSE(post2.hasHeader("User-Agent"));

    // The ordinary form post sends the same name as UTF-8 bytes and is not marked uncached.
    ASSERT_EQ(client.DeleteSubAccount(QStringLiteral("张三&")), QString());
    const auto post1 = sim.lastRequest();
    EXPECT_TRUE(post1.body.contains("subAccount=%E5%BC%A0%E4%B8%89%26"));
    EXPECT_FALSE(post1.hasHeader("Cache-Control"));
    // No Expect header either, so the body is sent without waiting for an interim reply.
    EXPECT_FALSE(post1.hasHeader("Expect"));
}
