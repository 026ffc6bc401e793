// The routines of the exchange that need no server: URL splitting, form encoding, reply lines,
// reply times, code page bytes.
#include "gateway/uSmsInterface.h"

#include <gtest/gtest.h>
#include <ostream>

// A URL and the host, path and port it must split into.
struct SplitCase {
    const char *url;
    const char *host;
    const char *path;
    int port;
};

// Names each case by its URL in gtest's failure output.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.url;
}

class SplitHttpUrlTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitHttpUrlTest, GivesHostPathAndPort)
{
    const SplitCase &c = GetParam();
    // The outputs start with values the split must overwrite, so the test shows that each output
    // is set.
    QString host = QStringLiteral("x");
    QString path = QStringLiteral("x");
    int port = -1;
    SplitHttpUrl(QString::fromUtf8(c.url), host, path, port);
    EXPECT_EQ(host, QString::fromUtf8(c.host));
    EXPECT_EQ(path, QString::fromUtf8(c.path));
    EXPECT_EQ(port, c.port);
}

// The scheme is matched in any letter case. No path gives "/", and a port that is not a number
// falls back to 80. A query stays part of the path. An https URL is not taken apart, so "https"
// becomes the host.
INSTANTIATE_TEST_SUITE_P(Urls, SplitHttpUrlTest,
                         ::testing::Values(SplitCase{"HTTP://h:8089/msg/AgentRecharge", "h", "/msg/AgentRecharge",
                                                     8089},
                                           SplitCase{"h", "h", "/", 80}, SplitCase{"h:abc/x", "h", "/x", 80},
                                           SplitCase{"hTtP://127.0.0.1:9/a/b?c=d", "127.0.0.1", "/a/b?c=d", 9},
                                           // Only the plain scheme is known: a secure one leaves no usable host.
                                           SplitCase{"https://h:8089/x", "https", "//h:8089/x", 80}));

// Only whole integers count. Empty text, trailing letters, or a value beyond int give the default.
TEST(Exchange, StrToIntDefaultTakesOnlyWholeIntegers)
{
    EXPECT_EQ(StrToIntDefault(QStringLiteral("8089"), 80), 8089);
    EXPECT_EQ(StrToIntDefault(QStringLiteral("-12"), 80), -12);
    EXPECT_EQ(StrToIntDefault(QString(), 80), 80);
    EXPECT_EQ(StrToIntDefault(QStringLiteral("12a"), 80), 80);
    EXPECT_EQ(StrToIntDefault(QStringLiteral("99999999999"), 80), 80);
}

// Only the length is checked: fourteen letters are still cut into the date-time shape. Thirteen or
// fifteen characters give an empty string.
TEST(Exchange, FormatReplyTimeNeedsExactlyFourteenCharacters)
{
    EXPECT_EQ(FormatReplyTime(QStringLiteral("20240131235959")), QStringLiteral("2024-01-31 23:59:59"));
    EXPECT_EQ(FormatReplyTime(QStringLiteral("abcdefghijklmn")), QStringLiteral("abcd-ef-gh ij:kl:mn"));
    EXPECT_EQ(FormatReplyTime(QStringLiteral("202401312359")), QString());
    EXPECT_EQ(FormatReplyTime(QStringLiteral("202401312359590")), QString());
    EXPECT_EQ(FormatReplyTime(QString()), QString());
}

// Only -1 gets the generic text. Every other code, 0 included, gets the request-failure text.
TEST(Exchange, RequestErrorTextForms)
{
    EXPECT_EQ(RequestErrorText(-1), QStringLiteral("未知错误(errno: -1)"));
    EXPECT_EQ(RequestErrorText(0), QStringLiteral("请求服务器失败(errno: 0)"));
    EXPECT_EQ(RequestErrorText(404), QStringLiteral("请求服务器失败(errno: 404)"));
}

// Letters, digits and !$'()*-._@ pass through unchanged and a space becomes '+'. Every other byte
// becomes % followed by two uppercase hex digits.
TEST(Exchange, FormValueEncoding)
{
    EXPECT_EQ(EncodeFormValue(QStringLiteral("a b&c").toUtf8()), QByteArray("a+b%26c"));
    EXPECT_EQ(EncodeFormValue(QStringLiteral("短信").toUtf8()), QByteArray("%E7%9F%AD%E4%BF%A1"));
    EXPECT_EQ(EncodeFormValue("AZaz09!$'()*-._@"), QByteArray("AZaz09!$'()*-._@"));
    EXPECT_EQ(EncodeFormValue("=+%#,;{}\n"), QByteArray("%3D%2B%25%23%2C%3B%7B%7D%0A"));
}

// add returns the form itself, so calls chain. Values are encoded in UTF-8 unless the form is
// built with TFormText::Gbk. An empty value still writes its name and '='.
TEST(Exchange, FormTextEncodesEveryValueInItsCharset)
{
    TFormText utf8;
    utf8.add("account", QStringLiteral("a&b")).add("name", QStringLiteral("张"));
    EXPECT_EQ(utf8.bytes(), QByteArray("account=a%26b&name=%E5%BC%A0"));
    TFormText gbk(TFormText::Gbk);
    gbk.add("name", QStringLiteral("张")).add("empty", QString());
    EXPECT_EQ(gbk.bytes(), QByteArray("name=%D5%C5&empty="));
}

// \r\n, a lone \r and a lone \n each end a line, in any mix. A final line end adds no empty line,
// but empty lines in the middle are kept.
TEST(Exchange, ReplyLinesCutAtEveryKindOfLineEnd)
{
    const QStringList expected{QStringLiteral("a,0"), QStringLiteral("b"), QString(), QStringLiteral("c")};
    EXPECT_EQ(SplitReplyLines(QStringLiteral("a,0\r\nb\r\n\r\nc\r\n")), expected);
    EXPECT_EQ(SplitReplyLines(QStringLiteral("a,0\rb\r\rc\r")), expected);
    EXPECT_EQ(SplitReplyLines(QStringLiteral("a,0\nb\n\nc")), expected);
    EXPECT_EQ(SplitReplyLines(QStringLiteral("a,0\nb\r\rc\r\n")), expected);
    EXPECT_EQ(SplitReplyLines(QStringLiteral("\n")), QStringList{QString()});
    EXPECT_EQ(SplitReplyLines(QString()), QStringList());
}

TEST(Exchange, CodePageBytesReplaceWhatGbkLacks)
{
    QByteArray bytes;
    // Code page 936 is GBK. The bytes argument is overwritten, not appended to, as the second call
    // shows.
    WideToCodePageBytes(QStringLiteral("张a"), 936, bytes);
    EXPECT_EQ(bytes, QByteArray("\xD5\xC5"
                                "a"));
    // A character GBK cannot hold becomes one '?' in the output.
    WideToCodePageBytes(QString::fromUtf8("x\xF0\x9F\x98\x80y"), 936, bytes);
    EXPECT_EQ(bytes, QByteArray("x?y"));
}
