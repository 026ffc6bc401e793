// One table of replies with awkward data lines, for every request that reads data lines: which
// lines count, which are passed over, what is trimmed and what is kept as written.
#include "GatewayFixture.h"
#include "QtPrinters.h"

#include <functional>

namespace {

// One date range is shared by every dated request in the table.
const QDate kFrom(2024, 1, 1);
const QDate kTo(2024, 1, 31);

// Rows are joined with ';' and placed straight after the error text, so one string shows both the
// error and any rows left behind.
QString joined(const QStringList &rows)
{
    return rows.join(QLatin1Char(';'));
}

// Renders each product as ID|Balance|Name exactly as stored, with no trimming, after the query's
// error text.
QString balance(TSmsInterface &c)
{
    const QString e = c.QueryBalance();
    QStringList out;
    for (const auto &p : c.Products())
        out.append(p.ID + QLatin1Char('|') + p.Balance + QLatin1Char('|') + p.Name);
    return e + joined(out);
}

QString report(TSmsInterface &c)
{
    QVector<TReportRow> rows;
    const QString e = c.FetchReport(kFrom, kTo, rows);
    return e + joined(rowTexts(rows));
}

QString replies(TSmsInterface &c)
{
    QVector<TReplyRow> rows;
    const QString e = c.FetchReply(kFrom, kTo, rows);
    return e + joined(rowTexts(rows));
}

// Returns a closure that captures the sub-account by value, so each case can ask for a different
// one.
std::function<QString(TSmsInterface &)> agentReport(const QString &sub)
{
    return [sub](TSmsInterface &c) {
        QVector<TAgentReportRow> rows;
        const QString e = c.FetchAgentReport(sub, kFrom, kTo, rows);
        return e + joined(rowTexts(rows));
    };
}

// The caller's list starts with one entry "keep", to show whether the request replaced it.
QString subAccounts(TSmsInterface &c)
{
    // One entry, "keep", with empty fields renders as "keep|||" if the request leaves the list
    // alone.
    QList<TSubAccountInfo> list{{QStringLiteral("keep"), {}, {}, {}}};
    const QString e = c.GetSubAccount(&list);
    QStringList out;
    for (const auto &s : list)
        out.append(QStringList{s.subAccount, s.trueName, s.extno, s.signature}.join(QLatin1Char('|')));
    return e + joined(out);
}

QString quotasOfS(TSmsInterface &c)
{
    // Same starting entry as for sub-accounts. The request always asks for sub-account "s".
    QList<TSubAccountProductInfo> list{{QStringLiteral("keep"), {}, {}, {}}};
    const QString e = c.AgentProductList(QStringLiteral("s"), &list);
    QStringList out;
    for (const auto &q : list)
        out.append(QStringList{q.subAccount, q.productId, q.sendNum, q.productName}.join(QLatin1Char('|')));
    return e + joined(out);
}

}  // namespace

// One table row: name becomes the test's name, path picks the request whose reply is scripted, and
// reply is sent back byte for byte. outcome runs the request and renders what it gives.
struct DataLineCase {
    const char *name;
    const char *path;
    const char *reply;
    std::function<QString(TSmsInterface &)> outcome;
    const char *expected;  // error text (empty on success) followed by the rows joined by ";"
};

using testsupport::operator<<;

// Combines the gateway fixture with the table of cases as its parameter.
class DataLineTest : public GatewayFixture, public ::testing::WithParamInterface<DataLineCase> {};

TEST_P(DataLineTest, ReadsTheLinesThatCount)
{
    const DataLineCase &c = GetParam();
    // Signing in comes before scripting, so the login's own balance request gets the normal reply.
    // Only the request under test sees the raw reply.
    signIn();
    sim.script(QString::fromLatin1(c.path), GatewaySimulator::Fault::withRaw(QByteArray(c.reply)));
    // The expected strings hold Chinese text, so they are read as UTF-8.
    EXPECT_EQ(c.outcome(client), QString::fromUtf8(c.expected));
}

// The rules these cases pin down are as follows. Balance lines need three fields and keep them
// untrimmed. Report lines need an eight-digit date and five fields; empty counts read as 0. A
// count that is not a number fails the whole reply with errno -1. Reply fields are trimmed, and a
// time that is not exactly fourteen characters becomes empty. The agent report keeps only
// untrimmed, exact-case matches. Quota lines are trimmed before matching. A status-only or refused
// reply leaves the caller's list alone.
INSTANTIATE_TEST_SUITE_P(
    Replies, DataLineTest,
    ::testing::Values(
        DataLineCase{"BalanceShortEmptyAndLongLines", GatewaySimulator::kQueryBalance,
                     "x,0\r\nP1,5,a\r\nP2,7\r\n\r\nP3,9,c,d,e\r\n", balance, "P1|5|a;P3|9|c"},
        DataLineCase{"BalanceFieldsAsReceived", GatewaySimulator::kQueryBalance, "x,0\n P1 , 5 ,a \n", balance,
                     " P1 | 5 |a "},
        DataLineCase{
            "ReportLines", GatewaySimulator::kQueryReport,
            "x,0\n20240102,1,2,3,4,extra\n2024-01-03,1,2,3,4\n20240104,1,2,3\n20240105,,,,\n\n20240106, 7,8,9,10\n",
            report, "2024-01-02|1|2|3|4;2024-01-05|0|0|0|0;2024-01-06|7|8|9|10"},
        DataLineCase{"ReportCountNotANumber", GatewaySimulator::kQueryReport,
                     "x,0\n20240102,1,2,3,4\n20240103,1,abc,0,0\n", report, "未知错误(errno: -1)"},
        DataLineCase{"ReportStatusOnly", GatewaySimulator::kQueryReport, "x,0", report, ""},
        DataLineCase{"RepliesTrimmed", GatewaySimulator::kQueryReply,
                     "x,0\n 13800138000 ,\t1069 ,20240103120000, hi,there \n1,2,3\n", replies,
                     "13800138000|1069|2024-01-03 12:00:00|hi,there"},
        // The text is everything after the third comma, its own commas, empty parts and a final
        // comma included.
        DataLineCase{"ReplyTextsKeepTheirCommas", GatewaySimulator::kQueryReply,
                     "x,0\n1,2,20240103120000,收到,谢谢\n1,2,20240103120000,a,,b,\n1,2,20240103120000,\n"
                     "1,2,20240103120000,,\n1,2,20240103120000,好，的\n",
                     replies,
                     "1|2|2024-01-03 12:00:00|收到,谢谢;1|2|2024-01-03 12:00:00|a,,b,;1|2|2024-01-03 12:00:00|;"
                     "1|2|2024-01-03 12:00:00|,;1|2|2024-01-03 12:00:00|好，的"},
        DataLineCase{"ReplyQuoteAndShortTime", GatewaySimulator::kQueryReply,
                     "x,0\n1,2,202401031200,it's\n1,2, 20240103120000,x\n", replies, "1|2||it's;1|2||x"},
        DataLineCase{"AgentReportOfTheAskedSubAccount", GatewaySimulator::kQueryAgentReport,
                     "x,0\n20240102,a,1,2,3,4\n20240102,b,5,6,7,8\n20240102,a ,1,1,1,1\n20240103,a,1,1,1\n"
                     "2024010,a,1,1,1,1\n20240104,a,,2,,\n",
                     agentReport(QStringLiteral("a")), "2024-01-02|a|1|2|3|4;2024-01-04|a|0|2|0|0"},
        // A count that is no number spoils the whole reply, whichever line holds it.
        DataLineCase{"AgentReportCountNotANumber", GatewaySimulator::kQueryAgentReport,
                     "x,0\n20240102,a,1,2,3,4\n20240103,a,1,x,0,0\n", agentReport(QStringLiteral("a")),
                     "未知错误(errno: -1)"},
        DataLineCase{"AgentReportOtherLetterCase", GatewaySimulator::kQueryAgentReport, "x,0\n20240102,a,1,2,3,4\n",
                     agentReport(QStringLiteral("A")), ""},
        DataLineCase{"SubAccountsTrimmed", GatewaySimulator::kAgentUserManage,
                     "x,0\n s1 ,\tname\t, 01 ,sig \nshort,a,b\ns2,n,e,s,extra\n", subAccounts,
                     "s1|name|01|sig;s2|n|e|s"},
        DataLineCase{"SubAccountsStatusOnlyKeepsList", GatewaySimulator::kAgentUserManage, "x,0\r\n", subAccounts,
                     "keep|||"},
        DataLineCase{"SubAccountsRefusedKeepsList", GatewaySimulator::kAgentUserManage, "x,109\ns1,a,b,c", subAccounts,
                     "未知错误(errno: 109)keep|||"},
        DataLineCase{"QuotasOfTheAskedSubAccount", GatewaySimulator::kAgentRecharge,
                     "x,0\ns,A1,10,甲\nt,A1,20,甲\ns ,A2, 30 ,乙\nS,A1,1,x\ns,A3,5\n", quotasOfS,
                     "s|A1|10|甲;s|A2|30|乙"},
        DataLineCase{"QuotasStatusOnlyKeepsList", GatewaySimulator::kAgentRecharge, "x,0", quotasOfS, "keep|||"}),
    [](const auto &info) { return std::string(info.param.name); });
