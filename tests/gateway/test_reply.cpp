// The reply check and the failed exchanges, seen through real requests to the simulator.
#include "GatewayFixture.h"
#include "QtPrinters.h"

#include <QElapsedTimer>

#include <functional>

// ---------------------------------------------------------------- malformed and error replies

struct ReplyCase {
    const char *name;
    const char *reply;
    const char *error;  // expected error text, "" for success
    int products;       // products read on success
};

using testsupport::operator<<;

class ReplyCheckTest : public GatewayFixture, public ::testing::WithParamInterface<ReplyCase> {};

// The section written here gives code 17 a text, so StatusWithText shows it; every other status in
// the cases has no key and falls back to the unknown-error text with the status appended.
TEST_P(ReplyCheckTest, GivesTheErrorTextOfTheReply)
{
    writeErrMsgs("[Func_QueryBalance]\n17=余额查询失败\n");
    const ReplyCase &c = GetParam();
    // The raw bytes replace the simulator's answer to the balance query, which is the request
    // login() sends, so the reply check runs on exactly these bytes.
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withRaw(QByteArray(c.reply)));
    EXPECT_EQ(login(), QString::fromUtf8(c.error));
    // A failed check leaves no products; LoneCarriageReturns shows that a bare carriage return
    // also ends a line, so its two product lines are both read.
    EXPECT_EQ(client.Products().size(), c.products);
}

// The status is the text after the first comma of the first line, compared as text: "x,0,extra"
// succeeds, but "x, 0", "x,00" and "x," fail and show their status verbatim, e.g. "(errno:  0)"
// with the blank kept. A first line with no comma, or an empty first line, gives errno -1 even
// when a good status line follows.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyCheckTest,
                         ::testing::Values(ReplyCase{"StatusOnly", "x,0", "", 0},
                                           ReplyCase{"ThirdFieldOnStatusLine", "x,0,extra\n", "", 0},
                                           ReplyCase{"StatusLineWithoutComma", "0\nP1,1,a\n", "未知错误(errno: -1)", 0},
                                           ReplyCase{"EmptyFirstLine", "\nx,0\nP1,1,a\n", "未知错误(errno: -1)", 0},
                                           ReplyCase{"OnlyLineBreaks", "\r\n\r\n", "未知错误(errno: -1)", 0},
                                           ReplyCase{"UnknownStatus", "x,18", "未知错误(errno: 18)", 0},
                                           ReplyCase{"StatusWithText", "x,17\nP1,1,a", "余额查询失败(errno: 17)", 0},
                                           ReplyCase{"BlankBeforeZero", "x, 0\nP1,1,a", "未知错误(errno:  0)", 0},
                                           ReplyCase{"TwoZeros", "x,00", "未知错误(errno: 00)", 0},
                                           ReplyCase{"EmptyStatus", "x,", "未知错误(errno: )", 0},
                                           ReplyCase{"LoneCarriageReturns", "x,0\rP1,5,a\rP2,6,b\r", "", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// The text is looked up in the section named for the request that failed, so code 102 from the
// balance query never takes the send section's text for the same code.
TEST_F(GatewayFixture, ErrorTextComesFromTheRequestsOwnSection)
{
    writeErrMsgs("[Func_QueryBalance]\n102=余额:密码错误\n[Func_BatchSendSMNormal]\n102=发送:密码错误\n");
    // The simulator answers a wrong password with status 102.
    EXPECT_EQ(login(QStringLiteral("u1"), QStringLiteral("bad")), QStringLiteral("余额:密码错误(errno: 102)"));
    // A file edited between two errors counts at the next one.
    writeErrMsgs("[Func_QueryBalance]\n102=已改\n");
    EXPECT_EQ(login(QStringLiteral("u1"), QStringLiteral("bad")), QStringLiteral("已改(errno: 102)"));
}

// Each of the three lookups has no usable text: no file yet in this test, the key present only in
// another section or under another code, and an empty value. Each falls back to the unknown-error
// text, still carrying the code.
TEST_F(GatewayFixture, ErrorTextsWithoutFileOrKeyOrValue)
{
    EXPECT_EQ(login(QStringLiteral("u1"), QStringLiteral("bad")), QStringLiteral("未知错误(errno: 102)"));
    writeErrMsgs("[Other]\n102=x\n[Func_QueryBalance]\n101=y\n");
    EXPECT_EQ(login(QStringLiteral("u1"), QStringLiteral("bad")), QStringLiteral("未知错误(errno: 102)"));
    // An empty value counts as no value; it does not yield a bare "(errno: 102)".
    writeErrMsgs("[Func_QueryBalance]\n102=\n");
    EXPECT_EQ(login(QStringLiteral("u1"), QStringLiteral("bad")), QStringLiteral("未知错误(errno: 102)"));
    // A file saved in GBK is read too.
    writeErrMsgs(QByteArray("[Func_QueryBalance]\n102=") + QByteArray("\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3") + "\n");
    EXPECT_EQ(login(QStringLiteral("u1"), QStringLiteral("bad")), QStringLiteral("密码错误(errno: 102)"));
}

// The message file is read as the Windows profile reader it was written for reads it.
struct ErrMsgsCase {
    const char *name;
    const char *file;   // UTF-8
    const char *shown;  // the message before "(errno: 107)"
};

class ErrMsgsFileTest : public GatewayFixture, public ::testing::WithParamInterface<ErrMsgsCase> {};

// Whatever the file holds, the balance query is answered with status 107, so only the parsing of
// the key 107 in the file decides the text shown.
TEST_P(ErrMsgsFileTest, ValueIsReadAsTheProfileReaderReadsIt)
{
    writeErrMsgs(QByteArray(GetParam().file));
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withRaw("x,107"));
    EXPECT_EQ(login(), QString::fromUtf8(GetParam().shown) + QStringLiteral("(errno: 107)"));
}

// A value far longer than a typical line, checked to come back whole rather than clipped.
#define LONG_TEXT                                                                                                      \
    "您的账户余额不足，本次发送已被网关拒绝，请尽快登录平台充值后再试；如有疑问请联系您的客户经理或拨打客服热线咨询，我们将竭诚为您服务，感谢您的支持与理解。"

// The rules these cases pin down are as follows. Quotes are stripped only when both ends carry the
// same quote, and blanks inside them stay. Unquoted values and keys are trimmed. A ';' counts as a
// comment only at the start of a line. A UTF-8 BOM, CRLF line ends, other letter case and blanks
// inside the brackets are accepted. The first of two equal keys wins. A key with no '=' is absent,
// and a new section header ends the earlier section even if it has no keys.
INSTANTIATE_TEST_SUITE_P(
    Lines, ErrMsgsFileTest,
    ::testing::Values(
        ErrMsgsCase{"LongValueWhole", "[Func_QueryBalance]\n107=" LONG_TEXT "\n", LONG_TEXT},
        ErrMsgsCase{"SemicolonInsideTheValue", "[Func_QueryBalance]\n107=余额不足 ;请充值\n", "余额不足 ;请充值"},
        ErrMsgsCase{"DoubleQuotesRemoved", "[Func_QueryBalance]\n107=\" 余额不足 \"\n", " 余额不足 "},
        ErrMsgsCase{"SingleQuotesRemoved", "[Func_QueryBalance]\n107='余额不足'\n", "余额不足"},
        ErrMsgsCase{"UnmatchedQuotesStay", "[Func_QueryBalance]\n107=\"余额不足'\n", "\"余额不足'"},
        ErrMsgsCase{"IndentedKeyAndBlanksAroundEquals", "[Func_QueryBalance]\n\t  107  =  余额不足  \n", "余额不足"},
        ErrMsgsCase{"CommentLineSkipped", "[Func_QueryBalance]\n;107=注释\n  ; 107=注释\n107=余额不足\n", "余额不足"},
        ErrMsgsCase{"EqualsInsideTheValue", "[Func_QueryBalance]\n107=a=b\n", "a=b"},
        ErrMsgsCase{"SectionAndKeyInOtherCaseAndCrLf", "\xEF\xBB\xBF[ func_querybalance ]\r\n107=余额不足\r\n",
                    "余额不足"},
        ErrMsgsCase{"FirstOfTwoKeys", "[Func_QueryBalance]\n107=第一\n107=第二\n", "第一"},
        ErrMsgsCase{"KeyWithoutEquals", "[Func_QueryBalance]\n107\n", "未知错误"},
        ErrMsgsCase{"KeyOfAnotherSection", "[Func_QueryBalance]\n[Func_QueryReport]\n107=x\n", "未知错误"}),
    [](const auto &info) { return std::string(info.param.name); });

// The file from the source tree must give the texts for the codes the simulator produces: 101 for
// an unknown account, 105 for empty message content and 109 for a non-agent account.
TEST_F(GatewayFixture, ShippedErrorTextsCoverTheSimulatorsCodes)
{
    QFile shipped(QStringLiteral(SOURCE_DIR "/gateway/errmsgs.ini"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    writeErrMsgs(shipped.readAll());
    EXPECT_EQ(login(QStringLiteral("nobody"), QStringLiteral("x")), QStringLiteral("账号不存在(errno: 101)"));
    // The send and the sub-account query need a signed-in client; the failed login above left
    // none.
    signIn();
    EXPECT_EQ(client.SendSmsNormal(0, QStringLiteral("13800138000"), QString(), QString(), false),
              QStringLiteral("短信内容为空(errno: 105)"));
    EXPECT_EQ(client.GetSubAccount(), QStringLiteral("非代理账号(errno: 109)"));
}

// ---------------------------------------------------------------- reply text decoding

struct CharsetCase {
    const char *name;
    QByteArray body;
    QByteArray contentType;
};

class ReplyCharsetTest : public GatewayFixture, public ::testing::WithParamInterface<CharsetCase> {};

// Each body carries the same product name, as UTF-8 or as GBK bytes, with or without a declared
// charset, so decoding must follow the header when there is one and tell the two apart from the
// bytes when there is not.
TEST_P(ReplyCharsetTest, ProductNameArrivesIntact)
{
    sim.script(GatewaySimulator::kQueryBalance,
               GatewaySimulator::Fault::withRaw(GetParam().body, GetParam().contentType));
    ASSERT_EQ(login(), QString());
    ASSERT_EQ(client.Products().size(), 1);
    EXPECT_EQ(client.Products().at(0).Name, QStringLiteral("短信"));
}

// DeclaredGbk also puts the charset name in quotes and in lower case, and it must still be
// honoured.
INSTANTIATE_TEST_SUITE_P(
    Charsets, ReplyCharsetTest,
    ::testing::Values(CharsetCase{"DeclaredUtf8", "x,0\nP,1,\xE7\x9F\xAD\xE4\xBF\xA1", "text/plain; charset=UTF-8"},
                      CharsetCase{"DeclaredGbk", "x,0\nP,1,\xB6\xCC\xD0\xC5", "text/html; charset=\"gbk\""},
                      CharsetCase{"UndeclaredUtf8", "x,0\nP,1,\xE7\x9F\xAD\xE4\xBF\xA1", "text/plain"},
                      CharsetCase{"UndeclaredGbk", "x,0\nP,1,\xB6\xCC\xD0\xC5", "text/plain"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- failed exchanges

TEST_F(GatewayFixture, HttpErrorStatusIsAFailedExchange)
{
    // An HTTP error status puts that status in place of a gateway code.
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withHttpStatus(404));
    EXPECT_EQ(login(), QStringLiteral("请求服务器失败(errno: 404)"));
    // Signing in again is needed because the failed login left the client without an account.
    signIn();
    // The second form post reports the HTTP status itself.
    sim.script(GatewaySimulator::kAgentRecharge, GatewaySimulator::Fault::withHttpStatus(404));
    QList<TSubAccountProductInfo> list;
    EXPECT_EQ(client.AgentProductList(QStringLiteral("s"), &list), QStringLiteral("请求服务器失败(errno: 404)"));
}

// With the simulator stopped, nothing accepts the connection, and each kind of request shown here
// ends with libcurl's code 7: a GET query, a variable send, a password post and the second form
// post.
TEST_F(GatewayFixture, RefusedConnectionIsAFailedExchange)
{
    signIn();
    sim.stop();
    // Every transport gives the error code of the failure: libcurl's "could not connect".
    EXPECT_EQ(client.QueryBalance(), QStringLiteral("请求服务器失败(errno: 7)"));
    EXPECT_EQ(client.SendSmsVar(0, QStringLiteral("13800138000,a"), QStringLiteral("{$var}"), QString(), false),
              QStringLiteral("请求服务器失败(errno: 7)"));
    EXPECT_EQ(client.ModifyPassword(QStringLiteral("pw1"), QStringLiteral("n")),
              QStringLiteral("请求服务器失败(errno: 7)"));
    QList<TSubAccountProductInfo> list;
    EXPECT_EQ(client.AgentProductList(QStringLiteral("s"), &list), QStringLiteral("请求服务器失败(errno: 7)"));
    // The failed sub-account request leaves the client not counted as an agent.
    EXPECT_FALSE(client.IsAgentUser());
}

TEST_F(GatewayFixture, DroppedConnectionIsAFailedExchange)
{
    signIn();
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::dropped());
    // A connection closed before the full answer is libcurl's partial-transfer code 18, and the
    // balance query then clears the product list.
    EXPECT_EQ(client.QueryBalance(), QStringLiteral("请求服务器失败(errno: 18)"));
    EXPECT_TRUE(client.Products().isEmpty());
    sim.script(GatewaySimulator::kAgentRecharge, GatewaySimulator::Fault::dropped());
    QList<TSubAccountProductInfo> list;
    // Only the prefix is checked for the second form post, since its code is not fixed by this
    // test.
    EXPECT_TRUE(
        client.AgentProductList(QStringLiteral("s"), &list).startsWith(QStringLiteral("请求服务器失败(errno: ")));
}

// Every request that fails in its exchange names the failure: the HTTP status, or libcurl's code for
// what ended it. A code of 0 would tell the user nothing.
struct ExchangeFailureCase {
    const char *name;
    GatewaySimulator::Fault fault;  // ignored when refused
    bool refused;                   // nothing listens on the gateway's port
    // The number expected after "errno: ": the HTTP status for status faults, otherwise libcurl's
    // code.
    int code;
};

class ExchangeFailureTest : public GatewayFixture, public ::testing::WithParamInterface<ExchangeFailureCase> {};

// Every request in the table is sent with the same fault and must give the same text, so no
// request path can lose the status or report code 0.
TEST_P(ExchangeFailureTest, NamesTheStatusOrTransportCode)
{
    using Sim = GatewaySimulator;
    const ExchangeFailureCase &c = GetParam();
    signIn();
    // Short limits keep NoAnswerInTime's 1500 ms delay from slowing the suite; that delay has to
    // end as libcurl's time-out, code 28.
    client.setTimeouts({2000, 500, 500});
    const QDate from(2024, 1, 1), to(2024, 1, 31);
    QVector<TReportRow> report;
    QVector<TReplyRow> replies;
    QVector<TAgentReportRow> agentRows;
    QList<TSubAccountInfo> subAccounts;
    QList<TSubAccountProductInfo> products;
    // Each entry pairs the path to script with the call that hits it; login() and QueryBalance
    // share the balance path.
    const QList<QPair<const char *, std::function<QString()>>> requests = {
        {Sim::kQueryBalance, [&] { return login(); }},
        {Sim::kQueryBalance, [&] { return client.QueryBalance(); }},
        {Sim::kQueryReport, [&] { return client.FetchReport(from, to, report); }},
        {Sim::kQueryReply, [&] { return client.FetchReply(from, to, replies); }},
        {Sim::kQueryAgentReport, [&] { return client.FetchAgentReport(QStringLiteral("s"), from, to, agentRows); }},
        {Sim::kChangePswd, [&] { return client.ModifyPassword(QStringLiteral("pw1"), QStringLiteral("n")); }},
        {Sim::kAgentUserManage, [&] { return client.GetSubAccount(&subAccounts); }},
        {Sim::kAgentRecharge, [&] { return client.AgentProductList(QStringLiteral("s"), &products); }},
    };
    // The simulator is stopped once for the refused case, and no fault is scripted for it, since
    // nothing is listening.
    if (c.refused)
        sim.stop();
    const QString expected = QStringLiteral("请求服务器失败(errno: %1)").arg(c.code);
    for (const auto &[path, request] : requests) {
        if (!c.refused)
            sim.script(QString::fromLatin1(path), c.fault);
        // Streaming the path names the failing request in the gtest message.
        EXPECT_EQ(request(), expected) << path;
    }
}

// The codes map as follows: shortBody(0) and dropped() both give 18, the partial transfer;
// resetAfter(0) gives 56, a receive error; a delay past the limit gives 28; refused gives 7.
INSTANTIATE_TEST_SUITE_P(
    Failures, ExchangeFailureTest,
    ::testing::Values(ExchangeFailureCase{"Http500", GatewaySimulator::Fault::withHttpStatus(500), false, 500},
                      ExchangeFailureCase{"Http503", GatewaySimulator::Fault::withHttpStatus(503), false, 503},
                      ExchangeFailureCase{"ShorterThanDeclared", GatewaySimulator::Fault::shortBody(0), false, 18},
                      ExchangeFailureCase{"ResetInTheBody", GatewaySimulator::Fault::resetAfter(0), false, 56},
                      ExchangeFailureCase{"DroppedMidAnswer", GatewaySimulator::Fault::dropped(), false, 18},
                      ExchangeFailureCase{"NoAnswerInTime", GatewaySimulator::Fault::withDelay(1500), false, 28},
                      ExchangeFailureCase{"Refused", {}, true, 7}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- a reply cut short

using Fault = GatewaySimulator::Fault;

struct CutReplyCase {
    const char *name;
    const char *path;
    Fault fault;
    const char *expected;  // error text followed by what the caller holds afterwards
};

namespace {

// The caller's lists start with one entry "keep", to show whether the request replaced them.
QString productList(TSmsInterface &c)
{
    // The marker sits in subAccount with an empty productId, so an untouched list prints as
    // "keep|".
    QList<TSubAccountProductInfo> list{{QStringLiteral("keep"), {}, {}, {}}};
    const QString e = c.AgentProductList(QStringLiteral("s"), &list);
    QStringList out;
    for (const auto &q : list)
        out.append(q.subAccount + QLatin1Char('|') + q.productId);
    // The error text, a space, then "sub|product" entries joined by ';'. A full success reads "
    // s|Q1;s|Q2;s|Q3" because the error text is empty.
    return e + QLatin1Char(' ') + out.join(QLatin1Char(';'));
}

QString subAccountList(TSmsInterface &c)
{
    QList<TSubAccountInfo> list{{QStringLiteral("keep"), {}, {}, {}}};
    const QString e = c.GetSubAccount(&list);
    QStringList out;
    for (const auto &s : list)
        out.append(s.subAccount);
    return e + QLatin1Char(' ') + out.join(QLatin1Char(';'));
}

// QueryBalance fills the client's own product list rather than a caller's, so the count shows
// whether a failure cleared it.
QString balanceProducts(TSmsInterface &c)
{
    const QString e = c.QueryBalance();
    return e + QLatin1Char(' ') + QString::number(c.Products().size());
}

QString replyRows(TSmsInterface &c)
{
    // One seeded row gives a count of 1 if the call leaves the vector alone, 0 if it empties it,
    // and 3 for the full answer.
    QVector<TReplyRow> rows{TReplyRow{QStringLiteral("keep"), {}, {}, {}}};
    const QString e = c.FetchReply(QDate(2024, 1, 1), QDate(2024, 1, 31), rows);
    return e + QLatin1Char(' ') + QString::number(rows.size());
}

// Anything other than the three named paths is read as the reply query, the only other path the
// cases use.
QString outcomeOf(const char *path, TSmsInterface &c)
{
    const QString p = QString::fromLatin1(path);
    if (p == QLatin1String(GatewaySimulator::kAgentRecharge))
        return productList(c);
    if (p == QLatin1String(GatewaySimulator::kAgentUserManage))
        return subAccountList(c);
    if (p == QLatin1String(GatewaySimulator::kQueryBalance))
        return balanceProducts(c);
    return replyRows(c);
}

}  // namespace

class CutReplyTest : public GatewayFixture, public ::testing::WithParamInterface<CutReplyCase> {};

// The simulator serves the real answer (three data lines each) and cuts it: whatever arrived is never
// taken for a shorter answer, on either form post.
TEST_P(CutReplyTest, IsTheRequestsErrorWithNothingRefilled)
{
    const CutReplyCase &c = GetParam();
    // The data here gives each scripted path three lines in its whole answer, so a cut after one
    // or two lines is visible.
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("s"), QStringLiteral("sp"));
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("t"), QStringLiteral("tp"));
    sim.addSubAccount(QStringLiteral("u1"), QStringLiteral("v"), QStringLiteral("vp"));
    sim.addProduct(QStringLiteral("s"), QStringLiteral("Q1"), QStringLiteral("甲"), 1);
    sim.addProduct(QStringLiteral("s"), QStringLiteral("Q2"), QStringLiteral("乙"), 2);
    sim.addProduct(QStringLiteral("s"), QStringLiteral("Q3"), QStringLiteral("丙"), 3);
    sim.addProduct(QStringLiteral("u1"), QStringLiteral("P3"), QStringLiteral("其他"), 5);
    // Days 2 to 4 lie inside the 1 to 31 January range that replyRows asks for.
    for (int day = 2; day <= 4; ++day)
        sim.addReply(QStringLiteral("u1"), QStringLiteral("1069"), QStringLiteral("13800138000"),
                     QDateTime(QDate(2024, 1, day), QTime(8, 0)), QStringLiteral("好"));
    signIn();
    // Whole, the same request reads all three.
    const QString p = QString::fromLatin1(c.path);
    // Each expected string starts with a space, because a success contributes an empty error text
    // before it.
    const QString whole = p == QLatin1String(GatewaySimulator::kAgentRecharge)     ? QStringLiteral(" s|Q1;s|Q2;s|Q3")
                          : p == QLatin1String(GatewaySimulator::kAgentUserManage) ? QStringLiteral(" s;t;v")
                                                                                   : QStringLiteral(" 3");
    // The whole answer is read first, so a cut result below cannot come from data that was never
    // there.
    ASSERT_EQ(outcomeOf(c.path, client), whole);

    // The limits are changed only after the whole read, which therefore ran on the defaults.
    client.setTimeouts({2000, 1000, 1000});
    sim.script(QString::fromLatin1(c.path), c.fault);
    EXPECT_EQ(outcomeOf(c.path, client), QString::fromUtf8(c.expected));
}

// After a cut, the two agent lists still hold the caller's "keep" entry, being neither replaced
// nor partly filled. The balance query and the reply query empty their results instead, so "0"
// replaces the 3 and the seeded 1 respectively.
INSTANTIATE_TEST_SUITE_P(Cases, CutReplyTest,
                         ::testing::Values(
                             // The second form post (the sub-account's products): libcurl's code names the cut.
                             CutReplyCase{"ProductListTimedOutMidBody", GatewaySimulator::kAgentRecharge,
                                          Fault::stallAfter(1), "请求服务器失败(errno: 28) keep|"},
                             CutReplyCase{"ProductListResetAfterOneOfThree", GatewaySimulator::kAgentRecharge,
                                          Fault::resetAfter(2), "请求服务器失败(errno: 56) keep|"},
                             CutReplyCase{"ProductListShorterThanDeclared", GatewaySimulator::kAgentRecharge,
                                          Fault::shortBody(3), "请求服务器失败(errno: 18) keep|"},
                             CutReplyCase{"SubAccountsTimedOutMidBody", GatewaySimulator::kAgentUserManage,
                                          Fault::stallAfter(1), "请求服务器失败(errno: 28) keep"},
                             CutReplyCase{"SubAccountsResetAfterOneOfThree", GatewaySimulator::kAgentUserManage,
                                          Fault::resetAfter(2), "请求服务器失败(errno: 56) keep"},
                             CutReplyCase{"SubAccountsShorterThanDeclared", GatewaySimulator::kAgentUserManage,
                                          Fault::shortBody(3), "请求服务器失败(errno: 18) keep"},
                             // A failed balance query empties the product list, as there is no balance to show then.
                             CutReplyCase{"BalanceResetAfterOneOfThree", GatewaySimulator::kQueryBalance,
                                          Fault::resetAfter(2), "请求服务器失败(errno: 56) 0"},
                             CutReplyCase{"BalanceShorterThanDeclared", GatewaySimulator::kQueryBalance,
                                          Fault::shortBody(4), "请求服务器失败(errno: 18) 0"},
                             CutReplyCase{"RepliesTimedOutMidBody", GatewaySimulator::kQueryReply, Fault::stallAfter(2),
                                          "请求服务器失败(errno: 28) 0"},
                             CutReplyCase{"RepliesShorterThanDeclared", GatewaySimulator::kQueryReply,
                                          Fault::shortBody(3), "请求服务器失败(errno: 18) 0"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The exchange must end at the time-out, well before the 1500 ms delay runs out, and the request
// count of 1 shows it is not resent.
TEST_F(GatewayFixture, TimeOutEndsTheExchangeOnceWithoutResend)
{
    signIn();
    // The test relies on the second limit bounding queries and the third bounding sends: 1500 ms
    // exceeds 500, while the send's 1000 ms delay stays under 3000.
    client.setTimeouts({2000, 500, 3000});
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withDelay(1500));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(client.QueryBalance(), QStringLiteral("请求服务器失败(errno: 28)"));
    // Under 1400 ms proves the client gave up at its limit rather than waiting for the delayed
    // answer.
    EXPECT_LT(t.elapsed(), 1400);
    EXPECT_EQ(sim.requestCount(GatewaySimulator::kQueryBalance), 1);

    // A send has its own, longer time-out: the same delay does not fail it, and it is sent once.
    sim.script(GatewaySimulator::kSendNormal, GatewaySimulator::Fault::withDelay(1000));
    EXPECT_EQ(client.SendSmsNormal(0, QStringLiteral("13800138000"), QStringLiteral("hi"), QString(), false),
              QString());
    EXPECT_EQ(sim.requestCount(GatewaySimulator::kSendNormal), 1);

    // The second form post times out under the same query limit.
    sim.script(GatewaySimulator::kAgentRecharge, GatewaySimulator::Fault::withDelay(1500));
    QList<TSubAccountProductInfo> list;
    EXPECT_EQ(client.AgentProductList(QStringLiteral("s"), &list), QStringLiteral("请求服务器失败(errno: 28)"));
}

TEST(GatewayTimeouts, DefaultsAreTenSixtyAndThreeHundredSeconds)
{
    // A default-constructed interface, with no fixture and no simulator, shows the built-in
    // limits.
    const TSmsInterface::Timeouts t = TSmsInterface().timeouts();
    EXPECT_EQ(t.connectMs, 10000);
    EXPECT_EQ(t.queryMs, 60000);
    EXPECT_EQ(t.sendMs, 300000);
}

// ---------------------------------------------------------------- a batch without an answer

struct UnansweredCase {
    const char *name;
    GatewaySimulator::Fault fault;
    // When true, one unit is taken from P1, so its balance drops from 100 to 99.
    bool served;       // the simulator took the units before the fault
    QString expected;  // the error text starts so
    // The value the out flag must hold after the send.
    bool unanswered;
};

// The prefix that tells the user a batch may have gone through.
const QString kUnanswered = QStringLiteral("请求已发出但未收到服务器应答，短信可能已提交，请勿重复发送");

class SendWithoutAnswer : public GatewayFixture, public ::testing::WithParamInterface<UnansweredCase> {};

// A batch that went out and got no readable answer may have been taken: it must never read like one
// that never reached the gateway, or the user resends it.
TEST_P(SendWithoutAnswer, IsToldApartFromOneThatNeverArrived)
{
    const UnansweredCase &c = GetParam();
    signIn();
    client.setTimeouts({2000, 500, 800});
    sim.script(GatewaySimulator::kSendNormal, c.fault);
    // The flag starts opposite to the expected value, so the check below sees the call set it in
    // either direction.
    bool unanswered = !c.unanswered;
    const QString text =
        client.SendSmsNormal(0, QStringLiteral("13800138000"), QStringLiteral("hi"), QString(), false, &unanswered);
    EXPECT_TRUE(text.startsWith(c.expected)) << text.toStdString();
    // This means the text starts with the no-answer prefix exactly when the batch is unanswered.
    EXPECT_NE(text.startsWith(kUnanswered), !c.unanswered) << text.toStdString();
    // The Refused case expects an empty prefix, which every text starts with, so this check still
    // demands an error.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(unanswered, c.unanswered);
    // The balance shows whether the simulator really took the batch, independently of what the
    // client says.
    EXPECT_EQ(sim.balance(QStringLiteral("u1"), QStringLiteral("P1")), c.served ? 99 : 100);
}

// Only a numeric status is a gateway answer, so the results split as follows. "00" is a refusal
// with the unknown-error text and may be resent, while " 0", "OK,accepted", HTML and empty bodies
// are unanswered with errno -1. A 5xx status is unanswered even when nothing was taken, and status
// 107 is a plain refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendWithoutAnswer,
    ::testing::Values(
        UnansweredCase{"TakenThenSilent", Fault::servedThen(Fault::withDelay(1500)), true,
                       kUnanswered + QStringLiteral("(errno: 28)"), true},
        UnansweredCase{"TakenThenHttp500", Fault::servedThen(Fault::withHttpStatus(500)), true,
                       kUnanswered + QStringLiteral("(errno: 500)"), true},
        UnansweredCase{"Http500", Fault::withHttpStatus(500), false, kUnanswered + QStringLiteral("(errno: 500)"),
                       true},
        UnansweredCase{"GarbledReply", Fault::withRaw("<html>busy</html>"), false,
                       kUnanswered + QStringLiteral("(errno: -1)"), true},
        // A comma does not make a status line: only a numeric status is the gateway's answer.
        UnansweredCase{"HtmlWithComma",
                       Fault::servedThen(Fault::withRaw("<html><body>Service error, please retry</body></html>",
                                                        "text/html")),
                       true, kUnanswered + QStringLiteral("(errno: -1)"), true},
        UnansweredCase{"OkAccepted", Fault::servedThen(Fault::withRaw("OK,accepted")), true,
                       kUnanswered + QStringLiteral("(errno: -1)"), true},
        UnansweredCase{"RandomBytes",
                       Fault::withRaw(QByteArray("\x89\xfe,\x01\xff\x00,7\r\n\x13", 11), "application/octet-stream"),
                       false, kUnanswered + QStringLiteral("(errno: -1)"), true},
        UnansweredCase{"EmptyBody", Fault::servedThen(Fault::withRaw("")), true,
                       kUnanswered + QStringLiteral("(errno: -1)"), true},
        UnansweredCase{"BlankBeforeZero", Fault::servedThen(Fault::withStatus(QStringLiteral(" 0"))), true,
                       kUnanswered + QStringLiteral("(errno: -1)"), true},
        UnansweredCase{"RefusedDoubleZero", Fault::withStatus(QStringLiteral("00")), false,
                       QStringLiteral("未知错误(errno: 00)"), false},
        UnansweredCase{"ConnectionDropped", Fault::servedThen(Fault::dropped()), true, kUnanswered, true},
        // Taken, and its status line cut short: a time-out, a reset or fewer bytes than declared.
        UnansweredCase{"TakenThenTimedOutMidBody", Fault::stallAfter(0), true,
                       kUnanswered + QStringLiteral("(errno: 28)"), true},
        UnansweredCase{"TakenThenReset", Fault::resetAfter(0), true, kUnanswered + QStringLiteral("(errno: 56)"), true},
        UnansweredCase{"TakenThenShorterThanDeclared", Fault::shortBody(1), true,
                       kUnanswered + QStringLiteral("(errno: 18)"), true},
        UnansweredCase{"Refused", Fault::withStatus(QStringLiteral("107")), false, QString(), false}),
    [](const auto &info) { return std::string(info.param.name); });

class SendHttpStatus : public GatewayFixture, public ::testing::WithParamInterface<int> {};

// A 4xx status turns the batch away (a wrong path, a rejected form): a refusal naming the status, so
// the numbers may go again. A 5xx leaves it unknown whether the gateway took it.
TEST_P(SendHttpStatus, IsARefusalFor4xxAndUnknownFor5xx)
{
    const int status = GetParam();
    signIn();
    sim.script(GatewaySimulator::kSendNormal, Fault::withHttpStatus(status));
    // The flag starts opposite to what each status should give, as in the test above.
    bool unanswered = status < 500;
    const QString text =
        client.SendSmsNormal(0, QStringLiteral("13800138000"), QStringLiteral("hi"), QString(), false, &unanswered);
    if (status < 500) {
        EXPECT_EQ(text, QStringLiteral("服务器拒绝了请求(HTTP %1)，短信未提交").arg(status));
        EXPECT_FALSE(unanswered);
    } else {
        EXPECT_EQ(text, kUnanswered + QStringLiteral("(errno: %1)").arg(status));
        EXPECT_TRUE(unanswered);
    }
    // Exactly one request: a failed send is never retried by the client.
    EXPECT_EQ(sim.requestCount(GatewaySimulator::kSendNormal), 1);
    // The status fault comes without servedThen, so nothing was taken whatever the text says.
    EXPECT_EQ(sim.balance(QStringLiteral("u1"), QStringLiteral("P1")), 100);
}

INSTANTIATE_TEST_SUITE_P(Statuses, SendHttpStatus,
                         ::testing::Values(400, 401, 403, 404, 408, 413, 429, 500, 502, 503, 504),
                         [](const auto &info) { return "Http" + std::to_string(info.param); });

// A refused connection means the batch never left, so it is reported as a plain failure with code
// 7 and is not flagged unanswered, and the user may send it again.
TEST_F(GatewayFixture, SendThatNeverReachedTheGatewaySaysSo)
{
    signIn();
    sim.stop();
    bool unanswered = true;
    EXPECT_EQ(client.SendSmsNormal(0, QStringLiteral("13800138000"), QStringLiteral("hi"), QString(), false,
                                   &unanswered),
              QStringLiteral("请求服务器失败(errno: 7)"));
    EXPECT_FALSE(unanswered);
}
