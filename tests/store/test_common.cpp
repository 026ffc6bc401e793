// The shared routines, the delimited string list and the number filter.
#include "TestDb.h"
#include "TestDir.h"

#include "platform/Clock.h"
#include "platform/Database.h"
#include "store/Common.h"
#include "store/uMobileNoFilter.h"
#include "store/uNimoStringList.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A stored text with a correct check in front of the given (already complemented) digits.
QString withCheck(const QString &digits)
{
    // XOR of the low byte of every character. For "FFFEBE" the bytes 46,46,46,45,42,45 (hex) XOR
    // to 04, giving "04FFFEBE".
    int x = 0;
    for (QChar c : digits)
        x ^= c.unicode() & 0xFF;
    // The check is always two uppercase hex digits, padded on the left with a zero.
    return QString::number(x, 16).toUpper().rightJustified(2, '0') + digits;
}

}  // namespace

// ---------------------------------------------------------------- passwords

class PasswordRoundTrip : public ::testing::TestWithParam<QString> {};

TEST_P(PasswordRoundTrip, StoredFormHasItsLengthAndDecryptsBack)
{
    const QString plain = GetParam();
    const QString a = EncryptString(plain);
    const QString b = EncryptString(plain);
    // Two check digits, four length digits, and two digits per byte of a body padded to at least
    // 32 bytes: "abc" gives 6 + 64 = 70, and 40 characters give 86.
    EXPECT_EQ(a.size(), 6 + 2 * qMax(32, int(plain.size())));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]+$").match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(DecryptString(a), plain);
    EXPECT_EQ(DecryptString(b), plain);
    // At most 24 characters leave at least eight random filler letters, so two encryptions of the
    // same text differ.
    if (plain.size() <= 24) {  // eight or more random letters: equal texts are out of the question
        EXPECT_NE(a, b) << "the filler letters are random";
    }
}

INSTANTIATE_TEST_SUITE_P(Common, PasswordRoundTrip,
                         ::testing::Values(QString("a"), QString("abc"), QString("pa'ss\"wd&%1 x"), QString(31, 'q'),
                                           QString(32, 'Z'), QString(40, '7'), QString::fromUtf8("çé\xc3\xbf")));

TEST(Common, EncryptLaysOutLengthTextAndCapitalFiller)
{
    // An empty text encrypts to an empty text instead of a padded record.
    EXPECT_EQ(EncryptString(""), "");
    const QString s = EncryptString("abc");
    ASSERT_EQ(s.size(), 70);
    // After the two check digits, "FFFC" is the complemented length 3, and 9E 9D 9C are 255 minus
    // the codes of 'a', 'b' and 'c'.
    EXPECT_EQ(s.mid(2, 10), "FFFC9E9D9C");
    // The remaining 29 byte pairs, from index 12 up to 68, are filler, and each complements a
    // capital letter.
    for (int i = 12; i < 70; i += 2) {
        const int letter = 255 - s.mid(i, 2).toInt(nullptr, 16);
        EXPECT_TRUE(letter >= 'A' && letter <= 'Z') << i;
    }
}

TEST(Common, CharactersAboveLatin1KeepOnlyTheirLowByte)
{
    // U+5BC6 and U+7801 come back as U+00C6 and U+0001.
    EXPECT_EQ(DecryptString(EncryptString(QString::fromUtf8("密码x"))),
              QString(QChar(0xC6)) + QChar(0x01) + QChar('x'));
}

TEST(Common, EveryChangedDigitFailsTheCheck)
{
    const QString s = EncryptString("secret");
    for (int i = 0; i < s.size(); ++i) {
        QString t = s;
        // Any single changed character changes the XOR of the low bytes, so every position, check
        // digits included, must make decryption give the empty text.
        t[i] = t[i] == '0' ? QChar('1') : QChar('0');
        EXPECT_EQ(DecryptString(t), "") << i;
    }
}

class MalformedStoredText : public ::testing::TestWithParam<std::pair<QString, QString>> {};

TEST_P(MalformedStoredText, GivesTheEmptyOrTheReadableTextWithoutCrashing)
{
    EXPECT_EQ(DecryptString(GetParam().first), GetParam().second) << GetParam().first.toStdString();
}

// Length digits are complemented: "FFFE" is length 1, "0000" is 65535; body "BE" is "A".
INSTANTIATE_TEST_SUITE_P(
    Common, MalformedStoredText,
    ::testing::Values(std::pair<QString, QString>{"", ""}, std::pair<QString, QString>{"ABCDEF", ""},
                      std::pair<QString, QString>{"0FFFEBE", ""},                // check wrong
                      std::pair<QString, QString>{withCheck("FFFEBG"), ""},      // not hex
                      std::pair<QString, QString>{withCheck("FFFE BE"), ""},     // blank
                      std::pair<QString, QString>{withCheck("FFFEBE"), "A"},     // minimal
                      std::pair<QString, QString>{withCheck("ffFeBe"), "A"},     // lower case digits
                      std::pair<QString, QString>{withCheck("0000BEBD"), "AB"},  // length beyond the body
                      std::pair<QString, QString>{withCheck("FFFFBE"), ""},      // length 0
                      std::pair<QString, QString>{withCheck("FFFDBEB"), "A"},    // odd body: lone digit unread
                      std::pair<QString, QString>{withCheck("FFFEB"), QString(QChar(4))},  // lone digit is the body
                      std::pair<QString, QString>{withCheck("FFFEFF"), QString(QChar(0))}));

TEST(Common, HugeStoredTextStopsAtItsLength)
{
    // Length 65535 ("0000" complemented) over a body of 70000 characters "D" ("BB" complemented).
    const QString plain = DecryptString(withCheck("0000" + QString(140000, 'B')));
    // The body holds 70000 characters but the length field caps the output at 65535, each an A
    // complemented from "BB".
    EXPECT_EQ(plain.size(), 65535);
    EXPECT_EQ(plain.count('D'), 65535);
}

// ---------------------------------------------------------------- dates

struct DateCase {
    const char *text;
    const char *expected;  // "yyyy-MM-dd HH:mm:ss", or nullptr for no date
};

class DateTexts : public ::testing::TestWithParam<DateCase> {
protected:
    void SetUp() override
    {
        // A fixed clock gives the parse one known "now", the same for every case.
        sysclock::setClock([] { return QDateTime(QDate(2026, 5, 1), QTime(9, 0)); });
        // The layouts do not depend on the user's regional settings.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        sysclock::setClock({});
        QLocale::setDefault(m_locale);
    }

private:
    // Built with the fixture before SetUp runs, this holds the default locale in force before the
    // test, which TearDown restores.
    const QLocale m_locale;  // the program's, given back
};

TEST_P(DateTexts, ReadInOneOfTheFourLayouts)
{
    const QDateTime dt = StringToDateTime(QString::fromUtf8(GetParam().text));
    if (!GetParam().expected) {
        // A text that is not a date must give an invalid QDateTime; the message shows what it was
        // read as, if anything.
        EXPECT_FALSE(dt.isValid()) << GetParam().text << " read as " << dt.toString().toStdString();
        return;
    }
    ASSERT_TRUE(dt.isValid()) << GetParam().text;
    // Comparing the formatted text checks the parsed date and time, down to the second; a fraction
    // such as .5 is dropped.
    EXPECT_EQ(dt.toString("yyyy-MM-dd HH:mm:ss").toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Common, DateTexts,
    ::testing::Values(
        DateCase{"2016-07-21 08:05:00", "2016-07-21 08:05:00"}, DateCase{"2016-07-21", "2016-07-21 00:00:00"},
        DateCase{"2016-7-1", "2016-07-01 00:00:00"}, DateCase{"2016-07-21 8:05", "2016-07-21 08:05:00"},
        DateCase{" 2016-07-21 23:59:59.5 ", "2016-07-21 23:59:59"}, DateCase{"07/21/2016", "2016-07-21 00:00:00"},
        DateCase{"7/1/2016 13:45:10", "2016-07-01 13:45:10"}, DateCase{"07/21/16", "2016-07-21 00:00:00"},
        DateCase{"07/21/80", "2080-07-21 00:00:00"}, DateCase{"2016/07/21", "2016-07-21 00:00:00"},
        DateCase{"2016/7/21 08:05:00", "2016-07-21 08:05:00"}, DateCase{"2016-02-29", "2016-02-29 00:00:00"},
        DateCase{"21.07.2016", nullptr}, DateCase{"", nullptr}, DateCase{"2016-07", nullptr},
        DateCase{"2016-13-01", nullptr}, DateCase{"2015-02-29", nullptr}, DateCase{"21/07/2016", nullptr},
        DateCase{"2016-07-21x", nullptr}, DateCase{"2016-07-2108:05:00", nullptr},
        DateCase{"2016-07-21 24:00:00", nullptr}, DateCase{"2016-07-21 08:60", nullptr},
        DateCase{"2016-07/21", nullptr}, DateCase{"2016-07-21 08", nullptr}, DateCase{"２０１６-07-21", nullptr}));

// ---------------------------------------------------------------- version, numbering, keys, autostart

TEST(Common, FileVersionIsTheCompiledVersionForAnExistingFile)
{
    // The running test binary is used as an existing file; it must report four dot-separated
    // numbers.
    const QString v = GetFileVersionString(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(v).hasMatch()) << v.toStdString();
    TestDir dir;
    EXPECT_EQ(GetFileVersionString(dir.file("missing.exe")), "");
    EXPECT_EQ(GetFileVersionString(""), "");
}

TEST(Common, GetMaxIdIsOneMoreThanTheLargestWholeValue)
{
    TestDir dir;
    db::Connection c;
    openKeyed(c, dir.file("m.db"));
    c.execSql("CREATE TABLE [T] ([ID] integer PRIMARY KEY,[UserId] integer,[RightNode] integer,[Code] VARCHAR(10))");
    db::Query q(&c);

    // With no rows the next ID is 1.
    EXPECT_EQ(GetMaxId(q, "T", "RightNode", ""), 1);
    c.execSql("insert into T (UserId,RightNode,Code) values(1,1,'7'),(1,9,'12'),(1,2,'x'),(2,40,'3.5')");
    // The largest RightNode is 40, so 41; for UserId 1 the largest is 9, so 10; UserId 3 has no
    // rows, so 1.
    EXPECT_EQ(GetMaxId(q, "T", "RightNode", ""), 41);
    EXPECT_EQ(GetMaxId(q, "T", "RightNode", "UserId=1"), 10);
    EXPECT_EQ(GetMaxId(q, "T", "RightNode", "UserId=3"), 1);
    // For UserId 1 the Code texts '7', '12' and 'x' give 13, since '12' is taken as a number above
    // 7.
    EXPECT_EQ(GetMaxId(q, "T", "Code", "UserId=1"), 13) << "text compared as numbers";
    // The only Code for UserId 2 is '3.5', which is not a whole number, so the result is 0, not 1
    // or 4.
    EXPECT_EQ(GetMaxId(q, "T", "Code", "UserId=2"), 0) << "not a whole number";
    // A missing table gives 1 like an empty one, and the query is left closed either way.
    EXPECT_EQ(GetMaxId(q, "Missing", "RightNode", ""), 1);
    EXPECT_FALSE(q.active());
}

TEST(Common, NumberKeyFilterKeepsDigitsAndBackspaceOnly)
{
    // Character 8 is backspace; digits and backspace pass through unchanged.
    for (char16_t k : {u'0', u'5', u'9', char16_t(8)}) {
        QChar key(k);
        NumberKeyFilter(key);
        EXPECT_EQ(key, QChar(k));
    }
    // Character 13 (Enter), the fullwidth zero and an Arabic-Indic digit are cleared to character
    // 0 along with signs, letters and blanks, so only ASCII digits count.
    for (char16_t k : {u'-', u'.', u'a', u' ', u'+', char16_t(13), u'０', u'٣', u'/', u':'}) {
        QChar key(k);
        NumberKeyFilter(key);
        EXPECT_EQ(key, QChar(0)) << int(k);
    }
}

TEST(Common, AutoRunWritesAndRemovesTheAutostartEntry)
{
    TestDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // Pointing XDG_CONFIG_HOME at the scratch folder places the autostart entry there instead of
    // in the user's real settings.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const QString entry =
        dir.file("autostart/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + ".desktop");

    EXPECT_TRUE(SetAutoRun(true));
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("Type=Application\n"));
    EXPECT_TRUE(text.contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\"\n")) << text.toStdString();

    // Writing the entry again succeeds, and removing an entry that is absent also counts as
    // success.
    EXPECT_TRUE(SetAutoRun(true)) << "writing again replaces the entry";
    EXPECT_TRUE(SetAutoRun(false));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(SetAutoRun(false)) << "nothing to remove";

    // qgetenv gives a null array when the variable was unset, so the test unsets it again instead
    // of leaving it set to an empty value.
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

// ---------------------------------------------------------------- delimited string list

TEST(NimoStringList, CutsAtEveryDelimiterKeepingEmptyPieces)
{
    TNimoStringList l;
    EXPECT_EQ(l.Delimiter(), QChar(','));
    l.SetDelimitedText("");
    // A fresh list treats the empty text as the text it already holds, so it stays without items.
    EXPECT_TRUE(l.isEmpty()) << "equals the stored empty text";

    l.SetDelimitedText("a,,b,");
    EXPECT_EQ(l, QStringList({"a", "", "b", ""}));
    l[0] = "changed";
    // Setting the same text again is skipped, so the edited first item survives; only a different
    // text refills the list.
    l.SetDelimitedText("a,,b,");
    EXPECT_EQ(l[0], "changed") << "the same text again leaves the items";

    l.SetDelimitedText("");
    // After a non-empty text the empty text is new and gives one empty item.
    EXPECT_EQ(l, QStringList({""}));
    l.SetDelimitedText(" \"x, y\" ");
    EXPECT_EQ(l, QStringList({" \"x", " y\" "})) << "quotes and blanks are ordinary characters";
    l.SetDelimitedText("whole");
    EXPECT_EQ(l, QStringList({"whole"}));

    TNimoStringList t;
    t.setDelimiter('\t');
    t.SetDelimitedText("x,y\tz");
    EXPECT_EQ(t, QStringList({"x,y", "z"}));

    TNimoStringList z;
    // A zero delimiter is not kept: the list falls back to the comma.
    z.setDelimiter(QChar(0));
    z.SetDelimitedText("p,q");
    EXPECT_EQ(z.Delimiter(), QChar(','));
    EXPECT_EQ(z, QStringList({"p", "q"}));
}

// ---------------------------------------------------------------- number filter

struct FilterCase {
    const char *text;
    QStringList expected;
};

class NumberFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NumberFilter, FindsWhatTheNumberPatternFinds)
{
    // The list starts with "keep" to show that found numbers are appended, and the dictionary
    // already holds a number with the value 5, which must be neither appended nor reset.
    QStringList list{"keep"};
    QHash<QString, int> dict{{"13700000000", 5}};
    TMobileNoFilter::Filter(QString::fromUtf8(GetParam().text), list, dict);
    EXPECT_EQ(list, QStringList{"keep"} + GetParam().expected);
    EXPECT_EQ(dict.value("13700000000"), 5) << "a known number keeps its value";
    for (const QString &n : GetParam().expected)
        EXPECT_EQ(dict.value(n), 1);
    // Every new number gets the value 1, and the dictionary grows by exactly the numbers appended.
    EXPECT_EQ(dict.size(), 1 + GetParam().expected.size());
}

// Longer digit runs give their first eleven digits, a leading 2 is skipped, a run of 22 ones
// yields one number because the second equals the first, 24 digits give two numbers, and fullwidth
// or Arabic-Indic digits match nothing.
INSTANTIATE_TEST_SUITE_P(Common, NumberFilter,
                         ::testing::Values(FilterCase{"13800138000", {"13800138000"}}, FilterCase{"", {}},
                                           FilterCase{"1380013800012", {"13800138000"}}, FilterCase{"1380013800", {}},
                                           FilterCase{"2138001380001", {"13800138000"}},
                                           FilterCase{"tel:13800138000,13900139000;13800138000",
                                                      {"13800138000", "13900139000"}},
                                           FilterCase{"13700000000 x13800138000", {"13800138000"}},
                                           FilterCase{"1380013800 13900139000", {"13900139000"}},
                                           FilterCase{"1111111111111111111111", {"11111111111"}},
                                           FilterCase{"138001380001390013900012", {"13800138000", "13900139000"}},
                                           FilterCase{"1３８００１３８０００ 1٣8001380001", {}},
                                           FilterCase{"客户13800138000。", {"13800138000"}}));

TEST(NumberFilter, AgreesWithTheRegularExpressionOnRandomText)
{
    QRandomGenerator rng(42);
    // Extra 1s in the alphabet make eleven-digit runs starting with 1 likely in random text.
    const QString alphabet = QStringLiteral("0123456789111 a-");
    const QRegularExpression re("1\\d{10}");
    for (int round = 0; round < 500; ++round) {
        QString text;
        const int len = rng.bounded(80);
        for (int i = 0; i < len; ++i)
            text += alphabet[rng.bounded(alphabet.size())];
        QStringList expected;
        // Non-overlapping matches of the pattern, with repeats dropped and the first occurrence
        // kept, are the list the filter must produce.
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const QString m = it.next().captured(0);
            if (!expected.contains(m))
                expected << m;
        }
        QStringList list;
        QHash<QString, int> dict;
        TMobileNoFilter::Filter(text, list, dict);
        ASSERT_EQ(list, expected) << text.toStdString();
    }
}

// The paste's sorting filter finds what the dictionary's does, seeded with the present lines:
// few numbers and many, repeats, present numbers (twice), present lines that are no number.
TEST(NumberFilter, FilterAgainstThePresentLinesAgreesWithTheDictionary)
{
    for (int count : {3, 30000}) {
        QString text = QStringLiteral("1380013800x 23800138000 ");
        for (int i = 0; i < count; ++i)
            text += QString::number(13500000000LL + (i * 7919LL) % (count * 2 / 3 + 1)) + (i % 3 ? ", " : " 1380 ");
        const QStringList present{"keep", "13500000007", "13500000000", "13500000007", "1350000000٣"};
        QStringList expected = present;
        QHash<QString, int> dict;
        // The present lines are placed in the dictionary with the value 0, so Filter skips them as
        // FilterAgainst must.
        for (const QString &p : present)
            dict.insert(p, 0);
        TMobileNoFilter::Filter(text, expected, dict);
        QStringList list = present;
        TMobileNoFilter::FilterAgainst(text, present, list);
        EXPECT_EQ(list, expected) << count;
        // Each size must add new numbers, so the comparison covers more than the seeded lines.
        EXPECT_GT(list.size(), present.size()) << count;
    }
}

TEST(NumberFilter, ManyNumbersKeepTextOrderAndTheFirstOccurrence)
{
    // Enough numbers for the bulk path: repeats, numbers the dictionary holds, near misses.
    QString text;
    QStringList expected{"keep"};
    QHash<QString, int> dict{{"13500000007", 7}};
    // 7919 and 20000 have no common factor, so the first 20000 values of i cover every remainder
    // and the dictionary ends with 20000 entries, the preset one included.
    for (int i = 0; i < 30000; ++i) {
        const QString n = QString::number(13500000000LL + (i * 7919LL) % 20000);
        text += n + (i % 3 ? ", " : " 1380 ");
        if (n != "13500000007" && !expected.contains(n))
            expected << n;
    }
    QStringList list{"keep"};
    TMobileNoFilter::Filter(text, list, dict);
    EXPECT_EQ(list, expected);
    // The preset 13500000007 keeps its 7 and is not appended; every other number is new and gets
    // 1.
    EXPECT_EQ(dict.size(), 20000);
    EXPECT_EQ(dict.value("13500000007"), 7);
    EXPECT_EQ(dict.value(expected.last()), 1);

    QStringList again;
    // With every number already in the dictionary, a second pass over the same text appends
    // nothing.
    TMobileNoFilter::Filter(text, again, dict);
    EXPECT_TRUE(again.isEmpty());

    // The texts outlive the containers and change alone.
    QString first = list[1];
    QString last = list.last();
    // Changing a list item changes neither the dictionary's key nor the expected copy.
    list[1] += "x";
    EXPECT_EQ(list[1], expected[1] + "x");
    EXPECT_TRUE(dict.contains(expected[1]));
    EXPECT_FALSE(dict.contains(expected[1] + "x"));
    list.clear();
    dict.clear();
    EXPECT_EQ(first, expected[1]);
    last.append("!");
    EXPECT_EQ(last, expected.last() + "!");
    // Reading the raw buffer up to its first zero character must give the whole number, which
    // requires the terminating zero.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(first.utf16())), expected[1])
        << "each text ends with its terminating zero";
}

TEST(NumberFilter, FindStrIsACaseSensitiveSearch)
{
    // The anchored pattern accepts exactly eleven digits, and an unanchored pattern matches
    // anywhere in the text.
    EXPECT_TRUE(TMobileNoFilter::FindStr("^1\\d{10}$", "13800138000"));
    EXPECT_FALSE(TMobileNoFilter::FindStr("^1\\d{10}$", "138001380001"));
    EXPECT_TRUE(TMobileNoFilter::FindStr("b\\d", "ab1"));
    // Matching is case sensitive, and a pattern that does not compile throws RegexError instead of
    // giving false.
    EXPECT_FALSE(TMobileNoFilter::FindStr("ABC", "xabcx"));
    EXPECT_TRUE(TMobileNoFilter::FindStr("客户", "老客户"));
    EXPECT_THROW(TMobileNoFilter::FindStr("(", "x"), RegexError);
}

struct ReplaceCase {
    const char *str;
    const char *pattern;
    const char *rep;
    const char *expected;
};

class RegexReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplace, ReplacesEveryMatchIgnoringCase)
{
    const ReplaceCase &c = GetParam();
    EXPECT_EQ(TMobileNoFilter::Replace(QString::fromUtf8(c.str), QString::fromUtf8(c.pattern), QString::fromUtf8(c.rep))
                  .toStdString(),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Common, RegexReplace,
    ::testing::Values(ReplaceCase{"Hello {Name}", "\\{name\\}", "Bob", "Hello Bob"},
                      ReplaceCase{"{A}{a}", "\\{A\\}", "x", "xx"}, ReplaceCase{"a1b22", "(\\d)", "<$1>", "a<1>b<2><2>"},
                      ReplaceCase{"a1b", "(\\d)", "<\\1>", "a<1>b"}, ReplaceCase{"ab", "(a)(b)", "$2$1", "ba"},
                      ReplaceCase{"abc", "b", "[$&|$0|\\0]", "a[b|b|b]c"},
                      ReplaceCase{"price 5", "\\d", "$$", "price $"}, ReplaceCase{"x", "x", "\\\\", "\\"},
                      ReplaceCase{"x {v} y", "\\{v\\}", "{$var}", "x {$var} y"}, ReplaceCase{"q", "q", "$", "$"},
                      ReplaceCase{"q", "q", "a\\n$", "a\\n$"}, ReplaceCase{"ab", "(a)", "[$9]", "[]b"},
                      ReplaceCase{"abc", "z", "q", "abc"}, ReplaceCase{"abc", "x*", "-", "-a-b-c-"},
                      ReplaceCase{"您好{称呼}", "\\{称呼\\}", "王总", "您好王总"}));

TEST(NumberFilter, ReplaceRaisesAPatternThatDoesNotCompile)
{
    // A pattern that fails to compile throws RegexError and returns no text.
    EXPECT_THROW(TMobileNoFilter::Replace("x", "[", "y"), RegexError);
}
