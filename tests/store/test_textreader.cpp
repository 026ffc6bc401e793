// The text reader: encodings by byte-order mark, UTF-8 or GBK without one, line ends and the
// two ways of reporting the end.
#include "PeakMemory.h"
#include "TestDir.h"

#include "platform/Gbk.h"
#include "platform/uNimoTextReader.h"
#include "store/Common.h"
#include "store/uDataModule.h"
#include "store/uMobileNoFilter.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::pair<QString, bool>>;

// Every call up to and including the one that reports the end.
Lines readAll(const QString &file, qsizetype partBytes = TNimoTextReader::kPartBytes)
{
    TNimoTextReader reader(file);
    reader.SetPartBytes(partBytes);
    EXPECT_TRUE(reader.Open());
    Lines out;
    bool isend = false;
    while (!isend && out.size() < 100000) {  // a bound in case the end never comes
        const QString line = reader.ReadLine(isend);
        out.emplace_back(line, isend);
    }
    return out;
}

// What the imports see: non-empty lines, stopping after the call that set isend.
QStringList importedLines(const QString &file)
{
    QStringList out;
    for (const auto &[line, end] : readAll(file))
        if (!line.isEmpty())
            out << line;
    return out;
}

QString writeBytes(const TestDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

const QStringList kNumbers = {"客户号码清单", "13800138000", "电话：13912345678，备用15011112222",
                              "1501111222",   "18600001111", "13800138000"};

TEST(TextReader, EveryEncodingOfTheNumbersFixtureReadsAlike)
{
    for (const char *name :
         {"numbers-gbk.txt", "numbers-utf16le-bom.txt", "numbers-utf8-bom.txt", "numbers-utf8.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(importedLines(fixturePath(name)), kNumbers);
    }
    // With a mark the last line carries the end; without one a further empty call does.
    const Lines bom = readAll(fixturePath("numbers-utf8-bom.txt"));
    ASSERT_EQ(bom.size(), 6u);
    EXPECT_EQ(bom.back(), std::make_pair(QString("13800138000"), true));
    const Lines plain = readAll(fixturePath("numbers-gbk.txt"));
    ASSERT_EQ(plain.size(), 7u);
    EXPECT_EQ(plain[5], std::make_pair(QString("13800138000"), false));
    EXPECT_EQ(plain[6], std::make_pair(QString(), true));
}

TEST(TextReader, CustomerFixturesKeepTheirTabs)
{
    const QStringList expected = {
        "手机号码\t姓名\t称呼\t工作单位\t固定电话\tQQ\t生日\t地址\t备注",
        "13800138000\t张三\t张先生\t北京某某科技\t010-88886666\t10001\t1985-03-04\t北京市\t老客户",
        "13912345678\t李四\t李女士\t\t\t\t1990/12/30\t上海市\t",
        "12345\t无效\t\t\t\t\t\t\t",
    };
    EXPECT_EQ(importedLines(fixturePath("customers-gbk.txt")), expected);
    EXPECT_EQ(importedLines(fixturePath("customers-utf8-bom.txt")), expected);
}

TEST(TextReader, LineEndsAndTheEnd)
{
    TestDir dir;
    const QByteArray bom = "\xEF\xBB\xBF";
    const struct {
        const char *name;
        QByteArray bytes;
        Lines expected;
    } cases[] = {
        {"plain-no-final-end", "a\nb", {{"a", false}, {"b", false}, {"", true}}},
        {"bom-no-final-end", bom + "a\r\nb", {{"a", false}, {"b", true}}},
        {"plain-mixed-ends",
         "a\r\nb\rc\n\nd\r\n",
         {{"a", false}, {"b", false}, {"c", false}, {"", false}, {"d", false}, {"", true}}},
        {"bom-trailing-empty-line", bom + "a\r\n\r\n", {{"a", false}, {"", true}}},
        {"bom-only", bom, {{"", true}}},
        {"two-bytes", "ab", {{"ab", false}, {"", true}}},
        {"utf16be", QByteArray("\xFE\xFF\x4E\x2D\x00\x0D\x00\x0A\x00\x31", 10), {{"中", false}, {"1", true}}},
        {"utf16le", QByteArray("\xFF\xFE\x2D\x4E\x0A\x00\x31\x00", 8), {{"中", false}, {"1", true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(writeBytes(dir, c.name, c.bytes)), c.expected);
    }
}

TEST(TextReader, WithoutAMarkValidUtf8IsUtf8AndAnythingElseGbk)
{
    TestDir dir;
    const QString text = QStringLiteral("张三,13800138000");
    EXPECT_EQ(importedLines(writeBytes(dir, "utf8", text.toUtf8())), QStringList{text});
    EXPECT_EQ(importedLines(writeBytes(dir, "gbk", gbk::encode(text))), QStringList{text});
    // UTF-8 throughout but for one GBK line at the end: the whole file is GBK.
    const QByteArray mixed = QByteArray("13800138000\n").repeated(1000) + gbk::encode(text);
    const QStringList lines = importedLines(writeBytes(dir, "mixed", mixed));
    ASSERT_EQ(lines.size(), 1001);
    EXPECT_EQ(lines.back(), text);
}

TEST(TextReader, OpenFailsForMissingEmptyAndOneByteFiles)
{
    TestDir dir;
    for (const QString &path :
         {dir.file("missing.txt"), writeBytes(dir, "empty.txt", ""), writeBytes(dir, "one.txt", "1"), dir.path()}) {
        TNimoTextReader reader(path);
        EXPECT_FALSE(reader.Open()) << path.toStdString();
        bool isend = true;
        EXPECT_EQ(reader.ReadLine(isend), QString());
        EXPECT_FALSE(isend);  // not open: no end reported
    }
}

TEST(TextReader, ReopensFromTheStart)
{
    TNimoTextReader reader(fixturePath("numbers-utf8.txt"));
    ASSERT_TRUE(reader.Open());
    EXPECT_TRUE(reader.Open());  // already open
    bool isend = false;
    EXPECT_EQ(reader.ReadLine(isend), kNumbers[0]);
    EXPECT_EQ(reader.ReadLine(isend), kNumbers[1]);
    reader.Close();
    EXPECT_EQ(reader.ReadLine(isend), QString());
    EXPECT_FALSE(isend);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.ReadLine(isend), kNumbers[0]);
}

TEST(Gbk, Utf8Validation)
{
    const struct {
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii text that is longer than eight bytes", true},
        {"\xE4\xB8\xAD\xE6\x96\x87", true},  // 中文
        {"\xF0\x9F\x98\x80", true},          // outside the BMP
        {"\xC0\x80", false},                 // overlong
        {"\xE0\x80\xAF", false},             // overlong
        {"\xED\xA0\x80", false},             // surrogate
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {"abcdefgh\xE4\xB8", false},         // cut short
        {"\xD5\xC5\xC8\xFD", false},         // 张三 in GBK
        {"\x80", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gbk::isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().toStdString();
}

// ---- the number import's byte scan of an 8-bit file against the rule over its decoded lines

// The rule line by line over the decoded text: a trimmed line of exactly eleven characters is
// taken when it is a mobile number, a longer one is searched, a shorter one dropped.
QStringList numbersByDecodedLines(const QString &file)
{
    TNimoTextReader reader(file);
    EXPECT_TRUE(reader.Open());
    QStringList list;
    QHash<QString, int> dict;
    bool isend = false;
    while (!isend) {
        const QString line = TrimText(reader.ReadLine(isend));
        if (line.size() == 11) {
            if (TDataModule1::IsMobileNo(line) && !dict.contains(line)) {
                dict.insert(line, 1);
                list.append(line);
            }
        } else if (line.size() > 11) {
            TMobileNoFilter::Filter(line, list, dict);
        }
    }
    return list;
}

// The lines of the whole file decoded at once, as the number filter counts them (line feeds and
// a last line without one).
int decodedLineCount(const QString &file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString text =
        bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : gbk::decodeUtf8OrGbk(bytes);
    QStringList unused;
    QHash<QString, int> dict;
    int lines = 0;
    TMobileNoFilter::FilterLines(text, unused, dict, [&lines] { ++lines; });
    return lines;
}

struct ByteScanCase {
    const char *name;
    QByteArray bytes;
    QStringList expected;
};

void PrintTo(const ByteScanCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<ByteScanCase> byteScanCases()
{
    // Each text in GBK and in UTF-8: a line's length in characters differs from its length in
    // bytes wherever it holds Chinese text.
    const std::vector<std::pair<const char *, std::pair<QString, QStringList>>> texts = {
        {"ChineseAroundNumbers",
         {QStringLiteral("张三13800138000李四\r\n电话：13912345678，备用15011112222\r\n"),
          {"13800138000", "13912345678", "15011112222"}}},
        {"ElevenCharactersWithChinese", {QStringLiteral("号1380013800\r\n号码138001380\r\n"), {}}},
        {"ElevenDigitsAfterChineseLine", {QStringLiteral("号\n13800138000\n号13800138000\n"), {"13800138000"}}},
        {"TwelveDigits", {QStringLiteral("138001380001\r\n张138001380012\r\n"), {"13800138000", "13800138001"}}},
        {"ChineseInsideDigits", {QStringLiteral("1号3800138000\r\n1380013号8000\r\n"), {}}},
        {"FullWidthDigits", {QStringLiteral("１３８００１３８０００\r\n"), {}}},
        {"BlanksAndTabsAround",
         {QStringLiteral("  13600000000\t\r\n\t 张 13600000001 \r\n"), {"13600000000", "13600000001"}}},
        {"RepeatsAcrossLines",
         {QStringLiteral("13800138000\n客户13800138000\n13900139000,13800138000"), {"13800138000", "13900139000"}}},
        {"CarriageReturnsOnly",
         {QStringLiteral("13800138000\r张13900139000\r1380013800"), {"13800138000", "13900139000"}}},
        {"NotStartingWithOne", {QStringLiteral("23800138000\r\n013800138000\r\n"), {"13800138000"}}},
    };
    std::vector<ByteScanCase> cases;
    for (const auto &[name, c] : texts) {
        cases.push_back({name, gbk::encode(c.first), c.second});
        cases.push_back({name, c.first.toUtf8(), c.second});
        cases.push_back({name, "\xEF\xBB\xBF" + c.first.toUtf8(), c.second});
    }
    // Bytes that are no character: a GBK lead byte before digits, a lone byte above 0x7F, a
    // four-byte GB18030 form whose second and fourth bytes are digits, a cut UTF-8 sequence
    // after a mark.
    cases.push_back({"LeadByteBeforeDigits",
                     QByteArray("\x81"
                                "13800138000\r\n\xFE"
                                "1"
                                "3900139000\r\n"),
                     {"13800138000", "13900139000"}});
    cases.push_back({"LoneHighBytes",
                     QByteArray("\x80\xFF"
                                "13800138000\xFF\r\n"),
                     {"13800138000"}});
    cases.push_back({"FourByteForm",
                     QByteArray("\x81\x30\x81\x30"
                                "13800138000\r\n1\x81\x30\x81\x30"
                                "3800138000"),
                     {"13800138000"}});
    cases.push_back({"CutUtf8AfterMark",
                     QByteArray("\xEF\xBB\xBF\xE5\xBC"
                                "13800138000\n\xC3"
                                "13900139000"),
                     {"13800138000", "13900139000"}});
    return cases;
}

class NumberImportByteScan : public ::testing::TestWithParam<ByteScanCase> {};

TEST_P(NumberImportByteScan, FindsWhatTheDecodedLinesGive)
{
    const ByteScanCase &c = GetParam();
    TestDir dir;
    const QString file = writeBytes(dir, "numbers.txt", c.bytes);
    const QStringList decoded = numbersByDecodedLines(file);
    EXPECT_EQ(decoded, c.expected);

    // The progress counts the lines as the decoded text has them.
    const int lines = decodedLineCount(file);
    // Whole, and in parts whose ends fall inside numbers, characters and line ends.
    for (const qsizetype part : {TNimoTextReader::kPartBytes, qsizetype(1), qsizetype(2), qsizetype(5)}) {
        SCOPED_TRACE(part);
        TNimoTextReader reader(file);
        reader.SetPartBytes(part);
        ASSERT_TRUE(reader.OpenBytes());
        ASSERT_FALSE(reader.Decoded());
        QStringList scanned;
        int steps = 0;
        ASSERT_TRUE(TMobileNoFilter::FilterFile(reader, QStringList(), scanned, [&steps] { ++steps; }));
        EXPECT_EQ(scanned, decoded);
        EXPECT_EQ(steps, lines);
        EXPECT_EQ(readAll(file, part), readAll(file));
    }
}

// The texts come in threes (GBK, UTF-8, UTF-8 with its mark), the raw bytes after them.
std::string byteScanName(const ::testing::TestParamInfo<ByteScanCase> &info)
{
    static const char *const kinds[] = {"Gbk", "Utf8", "Utf8Bom"};
    return std::string(info.param.name) + (info.index < 30 ? kinds[info.index % 3] : "Bytes");
}

INSTANTIATE_TEST_SUITE_P(Files, NumberImportByteScan, ::testing::ValuesIn(byteScanCases()), byteScanName);

TEST(TextReader, OpenBytesDecodesUtf16AndKeepsEightBitFilesAsBytes)
{
    TestDir dir;
    const QString text = QStringLiteral("张三13800138000");
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    for (const qsizetype part : {TNimoTextReader::kPartBytes, qsizetype(1), qsizetype(3)}) {
        SCOPED_TRACE(part);
        TNimoTextReader wide(writeBytes(dir, "wide", utf16));
        wide.SetPartBytes(part);
        ASSERT_TRUE(wide.OpenBytes());
        EXPECT_TRUE(wide.Decoded());
        QString got;
        for (QStringView piece; wide.NextText(piece);)
            got += piece;
        EXPECT_EQ(got, text);

        TNimoTextReader marked(writeBytes(dir, "marked", "\xEF\xBB\xBF" + text.toUtf8()));
        marked.SetPartBytes(part);
        ASSERT_TRUE(marked.OpenBytes());
        EXPECT_FALSE(marked.Decoded());
        QByteArray bytes;
        for (QByteArrayView piece; marked.NextBytes(piece);)
            bytes += piece;
        EXPECT_EQ(bytes, text.toUtf8());  // after its mark
    }
    EXPECT_FALSE(TNimoTextReader(dir.file("missing")).OpenBytes());
}

// Read in parts of any size, a file gives the lines it gives whole: the parts' ends fall inside
// characters, line ends and, at the file's end, half a UTF-16 unit (found by the fuzzer).
TEST(TextReader, PartsOfAnySizeGiveTheSameLines)
{
    for (const char *name :
         {"text-utf16-odd-end.txt", "text-gbk-cr-at-end.txt", "numbers-gbk.txt", "numbers-utf16le-bom.txt",
          "numbers-utf8-bom.txt", "numbers-utf8.txt", "numbers-gbk-odd-bytes.txt"}) {
        SCOPED_TRACE(name);
        const Lines whole = readAll(fixturePath(name));
        for (const qsizetype part : {1, 2, 3, 7, 64})
            EXPECT_EQ(readAll(fixturePath(name), part), whole) << part;
    }
    const Lines cr = readAll(fixturePath("text-gbk-cr-at-end.txt"));
    ASSERT_GE(cr.size(), 2u);
    EXPECT_EQ(cr[cr.size() - 2].first, "13800138000");
    // Half a unit and nothing else is no text at all.
    for (const qsizetype part : {1, 2, 64})
        EXPECT_EQ(readAll(fixturePath("text-utf16-half-unit-only.txt"), part), (Lines{{QString(), true}})) << part;
    const Lines odd = readAll(fixturePath("text-utf16-odd-end.txt"));
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_TRUE(odd.back().first.endsWith(QChar::ReplacementCharacter));
    EXPECT_TRUE(odd.back().second);
}

// A file of one huge line: the reader holds a part of the file and the line's first
// kMaxLineChars characters, the number scan only the numbers, never the whole file. The line is
// cut there and counted; the lines after it read as usual.
TEST(TextReader, MemoryFollowsWhatIsKeptNotTheFilesSize)
{
    TestDir dir;
    const QString file = dir.file("one-line.txt");
    const qint64 lineBytes = qint64(48) << 20;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block = QByteArray("name 13800138000 road 12, ").repeated(4096);
        for (qint64 written = 0; written < lineBytes; written += block.size())
            ASSERT_EQ(f.write(block), block.size());
        ASSERT_GT(f.write("\r\n13900139000\r\n"), 0);
    }
    {
        peakmem::Measure peak;
        TNimoTextReader reader(file);
        ASSERT_TRUE(reader.Open());
        bool isend = false;
        const QString first = reader.ReadLine(isend);
        EXPECT_EQ(first.size(), TNimoTextReader::kMaxLineChars);
        EXPECT_TRUE(first.startsWith("name 13800138000 road 12, name"));
        EXPECT_EQ(reader.LinesCut(), 1);
        EXPECT_EQ(reader.ReadLine(isend), "13900139000");
        EXPECT_EQ(reader.ReadLine(isend), QString());
        EXPECT_TRUE(isend);
        if (peak.ok()) {
            EXPECT_LT(peak.growthMb(), 40.0);  // the whole file decoded would take 96 MB and more
        }
    }
    {
        peakmem::Measure peak;
        TNimoTextReader reader(file);
        ASSERT_TRUE(reader.OpenBytes());
        QStringList list{"13900139000"};
        int lines = 0;
        ASSERT_TRUE(TMobileNoFilter::FilterFile(reader, list, list, [&lines] { ++lines; }));
        EXPECT_EQ(list, (QStringList{"13900139000", "13800138000"}));
        EXPECT_EQ(lines, 2);
        if (peak.ok()) {
            EXPECT_LT(peak.growthMb(), 16.0);  // the file is 48 MB
        }
    }
}

// Bytes the fuzzer found: GBK and UTF-8 mixed, lone lead bytes before digits and line ends, NULs,
// a UTF-8 mark inside, 0xFF, and a lead byte cut off by the end of the file.
TEST(TextReader, ByteScanOfOddGbkBytesFindsTheDecodedNumbers)
{
    const QString file = fixturePath("numbers-gbk-odd-bytes.txt");
    TNimoTextReader reader(file);
    ASSERT_TRUE(reader.OpenBytes());
    ASSERT_FALSE(reader.Decoded());
    QStringList scanned;
    int steps = 0;
    ASSERT_TRUE(TMobileNoFilter::FilterFile(reader, QStringList(), scanned, [&steps] { ++steps; }));
    EXPECT_EQ(scanned, QStringList{"13800137999"});
    EXPECT_EQ(scanned, numbersByDecodedLines(file));
    // The cut lead byte after the last line feed decodes to nothing; to the byte scan it is one
    // more line of the progress.
    EXPECT_EQ(steps, decodedLineCount(file) + 1);
}

}  // namespace
