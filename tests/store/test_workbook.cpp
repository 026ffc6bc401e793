// Workbooks: the shared fixtures written by other programs, hand-made packages for the cases they
// miss, files written by our writer read back by our reader and by openpyxl, and broken files.
#include "BiffFile.h"
#include "Openpyxl.h"
#include "PeakMemory.h"
#include "TestDir.h"

#include "platform/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Zero-based column and row bounds of a sheet's used area; a sheet with no cells has all four at
// -1.
struct Bounds {
    int firstCol, lastCol, firstRow, lastRow;
};

// Each bound is its own expectation carrying the sheet's name, so one failing run reports every
// bound that differs and on which sheet.
void expectBounds(const wb::Worksheet &s, Bounds b)
{
    EXPECT_EQ(s.firstCol(), b.firstCol) << s.name().toStdString();
    EXPECT_EQ(s.lastCol(), b.lastCol) << s.name().toStdString();
    EXPECT_EQ(s.firstRow(), b.firstRow) << s.name().toStdString();
    EXPECT_EQ(s.lastRow(), b.lastRow) << s.name().toStdString();
}

// A std::string lets gtest print both sides of a failed comparison and compare directly with UTF-8
// literals.
std::string text(const wb::Worksheet &s, int col, int row)
{
    return s.cellText(col, row).toStdString();
}

// One workbook fixture per format: sheets are the expected sheet names in order and second is the
// used area of the second sheet.
struct CustomerFixture {
    const char *file;
    QStringList sheets;
    Bounds second;
    const char *g8;  // the date cell with a time of day; .xls keeps only the date of it
};

class CustomerWorkbook : public ::testing::TestWithParam<CustomerFixture> {};

TEST_P(CustomerWorkbook, ReadsNamesUsedAreasAndCells)
{
    const CustomerFixture &f = GetParam();
    wb::Workbook book;
    ASSERT_TRUE(book.read(fixturePath(f.file))) << book.errorText().toStdString();
    QStringList names;
    for (int i = 0; i < book.sheetCount(); ++i)
        names << book.sheet(i).name();
    EXPECT_EQ(names, f.sheets);

    // The first sheet's used area is the same in every fixture: columns A to I, rows 1 to 8.
    const wb::Worksheet &s = book.sheet(0);
    expectBounds(s, {0, 8, 0, 7});
    EXPECT_EQ(text(s, 0, 0), "手机号码");
    EXPECT_EQ(text(s, 8, 0), "备注");
    // Numbers never come back with an exponent; numbers stored as text stay as written.
    EXPECT_EQ(text(s, 0, 1), "13800138000");
    EXPECT_EQ(text(s, 5, 1), "10001");
    EXPECT_EQ(text(s, 0, 2), "13912345678");
    // Blanks around a text cell are kept, not trimmed.
    EXPECT_EQ(text(s, 0, 6), " 18600001111 ");
    // A ten-digit value stays as written, without padding to eleven digits.
    EXPECT_EQ(text(s, 0, 4), "1501111222");
    // Dates by their format, and a date typed as text.
    EXPECT_EQ(text(s, 6, 1), "1985-03-04");
    EXPECT_EQ(text(s, 6, 2), "1990-12-30");
    EXPECT_EQ(text(s, 6, 6), "1979-07-21");
    EXPECT_EQ(text(s, 6, 7), f.g8);
    EXPECT_EQ(text(s, 6, 3), "");  // missing cell
    EXPECT_EQ(text(s, 8, 2), "备注里有'单引号'");
    EXPECT_EQ(text(s, 3, 7), "A&B Co.");
    EXPECT_EQ(text(s, 1, 7), "O'Brien");
    EXPECT_EQ(text(s, 8, 7), "含逗号,和分号;");

    EXPECT_EQ(s.cellNumber(0, 1), 13800138000.0);
    EXPECT_EQ(s.cellNumber(0, 2), 13912345678.0);  // text read as a number
    // 31110 is the serial day of 1985-03-04 in the 1900 system, the number behind the date text
    // above.
    EXPECT_EQ(s.cellNumber(6, 1), 31110.0);        // 1985-03-04 as a serial day
    EXPECT_EQ(s.cellNumber(1, 1), std::nullopt);   // text that is no number
    EXPECT_EQ(s.cellNumber(6, 3), std::nullopt);   // missing
    // A cell beyond the used area, or at a negative column, gives no number and an empty text
    // rather than an error.
    EXPECT_EQ(s.cellNumber(100, 100), std::nullopt);
    EXPECT_EQ(s.cellText(-1, 0), QString());

    const wb::Worksheet &second = book.sheet(1);
    expectBounds(second, f.second);
    EXPECT_EQ(text(second, 2, 2), "从C3开始");
    // Only the first fixture's second sheet reaches row 4 (lastRow 3), where D4 holds a number.
    if (f.second.lastRow == 3) {
        EXPECT_EQ(text(second, 3, 3), "13600000001");
    }
    // Only the first fixture has a third sheet, and it holds no cell, so all its bounds are -1.
    if (book.sheetCount() > 2)
        expectBounds(book.sheet(2), {-1, -1, -1, -1});
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CustomerWorkbook,
    ::testing::Values(
        CustomerFixture{"customers-openpyxl.xlsx", {"客户名单", "第二页", "空表"}, {2, 3, 2, 3}, "2000-02-29 08:05:00"},
        CustomerFixture{"customers-excel-like.xlsx", {"客户名单", "第二页"}, {2, 2, 2, 2}, "2000-02-29 08:05:00"},
        CustomerFixture{"customers.xls", {"客户名单", "第二页"}, {2, 2, 2, 2}, "2000-02-29"}));

TEST(Workbook, ReadsVariableRecipients)
{
    wb::Workbook book;
    ASSERT_TRUE(book.read(fixturePath("variable-recipients.xlsx")));
    ASSERT_EQ(book.sheetCount(), 1);
    const wb::Worksheet &s = book.sheet(0);
    EXPECT_EQ(s.name(), "变量短信");
    expectBounds(s, {0, 3, 0, 5});
    EXPECT_EQ(text(s, 2, 0), "金额(元)");
    EXPECT_EQ(text(s, 2, 1), "120.5");
    EXPECT_EQ(text(s, 2, 2), "1,000");
    EXPECT_EQ(text(s, 2, 3), "0");
    EXPECT_EQ(text(s, 0, 4), "12345");
    // Text that looks like "$1" or "\1" references stays literal.
    EXPECT_EQ(text(s, 1, 5), "王$1五\\1");
    EXPECT_EQ(text(s, 3, 5), "2027-02-01");
}

TEST(Workbook, NumberText)
{
    EXPECT_EQ(wb::numberText(13800138000.0), "13800138000");
    EXPECT_EQ(wb::numberText(-5), "-5");
    // Negative zero prints as "0", not "-0".
    EXPECT_EQ(wb::numberText(-0.0), "0");
    EXPECT_EQ(wb::numberText(120.5), "120.5");
    // 0.1 + 0.2 is 0.30000000000000004 as a double; it prints "0.3", so the text is rounded short
    // of the last digits.
    EXPECT_EQ(wb::numberText(0.1 + 0.2), "0.3");
    // Whole numbers print in full up to 9007199254740991; 12345678901234567 in kCells below comes
    // back as 1.23456789012346e+16, with 15 significant digits and an exponent.
    EXPECT_EQ(wb::numberText(9007199254740991.0), "9007199254740991");
    EXPECT_EQ(wb::numberText(1e20), "1e+20");
}

// --- hand-made packages ------------------------------------------------------------------------

// Writes an .xlsx whose worksheets all name one part, xl/s.xml, with Python's standard library:
// the first sheet is "s", the others "s2", "s3" … through relationships of their own, every second
// one by an absolute target. The package parts are here; body writes the worksheet through the
// open zip z (m is the sheet namespace).
void writeSheetPackage(const QString &file, const char *body, int timeoutMs, int sheets = 1)
{
    // arg replaces only %1, the sheet count n; the Python %s and %d markers hold no digit and pass
    // through untouched, and body is appended after arg so its own percent signs are never
    // touched. With n = 4 the ids are a, a2, a3, a4 and the targets alternate s.xml, /xl/s.xml,
    // s.xml, /xl/s.xml.
    const QString script =
        QStringLiteral("import sys, zipfile\n"
                       "m = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'\n"
                       "r = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'\n"
                       "p = 'http://schemas.openxmlformats.org/package/2006/relationships'\n"
                       "n = %1\n"
                       "ids = ['a'] + ['a%d' % (i + 1) for i in range(1, n)]\n"
                       "names = ['s'] + ['s%d' % (i + 1) for i in range(1, n)]\n"
                       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                       "z.writestr('_rels/.rels', '<Relationships xmlns=\"%s\"><Relationship Id=\"a\" "
                       "Type=\"%s/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>' % (p, r))\n"
                       "z.writestr('xl/workbook.xml', '<workbook xmlns=\"%s\" xmlns:r=\"%s\"><sheets>%s</sheets>"
                       "</workbook>' % (m, r, ''.join('<sheet name=\"%s\" sheetId=\"%d\" r:id=\"%s\"/>' "
                       "% (names[i], i + 1, ids[i]) for i in range(n))))\n"
                       "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns=\"%s\">%s</Relationships>' "
                       "% (p, ''.join('<Relationship Id=\"%s\" Type=\"%s/worksheet\" Target=\"%s\"/>' "
                       "% (ids[i], r, '/xl/s.xml' if i % 2 else 's.xml') for i in range(n))))\n")
            .arg(sheets) +
        QString::fromUtf8(body) + QStringLiteral("z.close()\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    // An ASSERT in a void helper only returns from the helper, so callers check HasFatalFailure
    // after it before going on.
    ASSERT_TRUE(p.waitForFinished(timeoutMs));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Builds a zip from (path, content) pairs with Python's standard library.
void makeZip(const QString &file, const QList<QPair<QString, QString>> &entries)
{
    // The entries reach the script as JSON on standard input, so their text is never spliced into
    // Python source.
    QString script = QStringLiteral("import sys, zipfile, json\n"
                                    "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                    "for name, data in json.load(sys.stdin): z.writestr(name, data)\n"
                                    "z.close()\n");
    QString json = QStringLiteral("[");
    for (const auto &e : entries) {
        auto quote = [](QString s) {
            // Backslashes are doubled first; done after the quotes, the backslashes just added
            // before each quote would be doubled too.
            s.replace(u'\\', QLatin1String("\\\\"))
                .replace(u'"', QLatin1String("\\\""))
                .replace(u'\n', QLatin1String("\\n"));
            return u'"' + s + u'"';
        };
        // json starts as "[", so a size above one means a pair is already written and needs a
        // comma before the next.
        if (json.size() > 1)
            json += u',';
        json += u'[' + quote(e.first) + u',' + quote(e.second) + u']';
    }
    json += u']';
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    p.write(json.toUtf8());
    // Closing the write channel gives the script end of input; without it json.load would wait
    // until the timeout.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

QList<QPair<QString, QString>> package(const QString &workbookPr, const QString &sheet1, const QString &sheet2)
{
    const QString pr = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
    return {
        {"_rels/.rels", QStringLiteral("<Relationships xmlns=\"%1\"><Relationship Id=\"r1\" Type=\"%2/officeDocument\" "
                                       "Target=\"book/wb.xml\"/></Relationships>")
                            .arg(pr, kRel)},
        {"book/wb.xml", QStringLiteral("<x:workbook xmlns:x=\"%1\" xmlns:r=\"%2\">%3<x:sheets>"
                                       "<x:sheet name=\"一\" sheetId=\"1\" r:id=\"a\"/>"
                                       "<x:sheet name=\"Two\" sheetId=\"2\" r:id=\"b\"/></x:sheets></x:workbook>")
                            .arg(kMain, kRel, workbookPr)},
        // One absolute and one relative target with "..", and parts outside the usual folder.
        {"book/_rels/wb.xml.rels",
         QStringLiteral("<Relationships xmlns=\"%1\">"
                        "<Relationship Id=\"a\" Type=\"%2/worksheet\" Target=\"/book/sheets/s1.xml\"/>"
                        "<Relationship Id=\"b\" Type=\"%2/worksheet\" Target=\"./sheets/../sheets/s2.xml\"/>"
                        "<Relationship Id=\"c\" Type=\"%2/sharedStrings\" Target=\"strings.xml\"/>"
                        "<Relationship Id=\"d\" Type=\"%2/styles\" Target=\"../book/st.xml\"/>"
                        "<Relationship Id=\"e\" Type=\"%2/hyperlink\" Target=\"http://x\" TargetMode=\"External\"/>"
                        "</Relationships>")
             .arg(pr, kRel)},
        {"book/strings.xml",
         QStringLiteral("<sst xmlns=\"%1\"><si><t>plain</t></si>"
                        "<si><r><rPr><b/></rPr><t xml:space=\"preserve\">rich </t></r><r><t>text</t></r>"
                        "<rPh sb=\"0\" eb=\"1\"><t>phonetic</t></rPh></si></sst>")
             .arg(kMain)},
        {"book/st.xml",
         QStringLiteral("<styleSheet xmlns=\"%1\"><numFmts count=\"3\">"
                        "<numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
                        "<numFmt numFmtId=\"165\" formatCode=\"0.00_);[Red]\\(0.00\\)\"/>"
                        "<numFmt numFmtId=\"166\" formatCode=\"&quot;day&quot; 0\"/></numFmts>"
                        "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
                        "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"46\"/></cellXfs></styleSheet>")
             .arg(kMain)},
        {"book/sheets/s1.xml",
         QStringLiteral("<worksheet xmlns=\"%1\"><sheetData>%2</sheetData></worksheet>").arg(kMain, sheet1)},
        {"book/sheets/s2.xml",
         QStringLiteral("<worksheet xmlns=\"%1\"><sheetData>%2</sheetData></worksheet>").arg(kMain, sheet2)},
    };
}

// Row 2 fills B to L; the next row has no number, so it becomes row 3 (index 2), and its three
// cells without references land in A, B and C. I2 takes item 1 of the strings part, whose runs
// join to "rich text" with the phonetic text left out.
const QString kCells =
    QStringLiteral("<row r=\"2\">"
                   "<c r=\"B2\" t=\"b\"><v>1</v></c>"
                   "<c r=\"C2\"><f>1+1</f><v>2</v></c>"
                   "<c r=\"D2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
                   "<c r=\"E2\" s=\"1\"><v>0</v></c>"
                   "<c r=\"F2\" s=\"2\"><v>1</v></c>"
                   "<c r=\"G2\" s=\"3\"><v>1.5</v></c>"
                   "<c r=\"H2\" s=\"4\"><v>7</v></c>"
                   "<c r=\"I2\" t=\"s\"><v>1</v></c>"
                   "<c r=\"J2\" t=\"e\"><v>#DIV/0!</v></c>"
                   "<c r=\"K2\" t=\"inlineStr\"><is><t>inline</t></is></c>"
                   "<c r=\"L2\" s=\"3\"/>"
                   "</row>"
                   "<row><c><v>12345678901234567</v></c><c t=\"s\"><v>0</v></c><c s=\"5\"><v>0.25</v></c></row>");

TEST(Workbook, ReadsCellKindsDateSystemsAndRelationshipTargets)
{
    // Each date system gets its own package, so the same cell values are read under both.
    for (const bool date1904 : {false, true}) {
        SCOPED_TRACE(date1904 ? "1904" : "1900");
        TestDir dir;
        const QString file = dir.file("made.xlsx");
        makeZip(file, package(date1904 ? QStringLiteral("<x:workbookPr date1904=\"1\"/>") : QString(), kCells,
                              QStringLiteral("<row r=\"5\"><c r=\"AA5\"><v>-3</v></c></row>")));
        wb::Workbook book;
        ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
        ASSERT_EQ(book.sheetCount(), 2);
        EXPECT_EQ(book.sheet(0).name(), "一");
        const wb::Worksheet &s = book.sheet(0);
        expectBounds(s, {0, 10, 1, 2});  // L2 is formatted only
        EXPECT_EQ(text(s, 1, 1), "TRUE");
        EXPECT_EQ(s.cellNumber(1, 1), std::nullopt);
        EXPECT_EQ(text(s, 2, 1), "2");  // formula by its cached value
        EXPECT_EQ(text(s, 3, 1), "ab");
        // Serial 0 of the 1904 system is 1904-01-01, which is 1462 days after 1899-12-30, the day
        // serial 0 shows in the 1900 system.
        EXPECT_EQ(text(s, 4, 1), date1904 ? "1904-01-01" : "1899-12-30");
        EXPECT_EQ(s.cellNumber(4, 1), date1904 ? 1462.0 : 0.0);  // serials always in the 1900 system
        EXPECT_EQ(text(s, 5, 1), date1904 ? "1904-01-02" : "1899-12-31");
        EXPECT_EQ(text(s, 6, 1), "1.5");  // "[Red]" and escapes do not make a date
        EXPECT_EQ(text(s, 7, 1), "7");    // quoted "day" does not either
        EXPECT_EQ(text(s, 8, 1), "rich text");
        EXPECT_EQ(text(s, 9, 1), "#DIV/0!");
        EXPECT_EQ(text(s, 10, 1), "inline");
        EXPECT_EQ(s.cellKind(11, 1), wb::CellKind::Empty);  // formatted, no content
        // A row and cells without references follow their predecessors.
        EXPECT_EQ(text(s, 0, 2), "1.23456789012346e+16");
        EXPECT_EQ(text(s, 1, 2), "plain");
        // Style 5 names format 46, and 0.25 of a day shows as 06:00:00.
        EXPECT_EQ(text(s, 2, 2), "06:00:00");
        const wb::Worksheet &two = book.sheet(1);
        expectBounds(two, {26, 26, 4, 4});
        EXPECT_EQ(text(two, 26, 4), "-3");
    }
}

// Line breaks after the last element of a part, as many writers leave them: the reader asks for
// more data at the end of the part and must not look at the data it held before (a crash once).
TEST(Workbook, LineBreaksAfterTheLastElementOfAPart)
{
    TestDir dir;
    // The same package as above, but each part gets trailing line breaks and blanks after its last
    // element.
    auto parts = package(QString(), kCells, QStringLiteral("<row r=\"5\"><c r=\"AA5\"><v>-3</v></c></row>"));
    for (auto &part : parts)
        part.second += QStringLiteral("\n  \n");
    const QString file = dir.file("breaks.xlsx");
    makeZip(file, parts);
    wb::Workbook book;
    ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
    ASSERT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(text(book.sheet(0), 8, 1), "rich text");
    EXPECT_EQ(text(book.sheet(1), 26, 4), "-3");
}

// Tags written every way XML allows them: single quotes, blanks around "=" and before ">" or "/>",
// a ">" inside a value, prefixed names, end tags with a blank. Enough rows that tags straddle the
// pieces the reader takes from the archive.
TEST(Workbook, TagsInEveryFormXmlAllows)
{
    TestDir dir;
    QString rows;
    // 20,000 rows make the part large enough that tags fall across the pieces the reader takes
    // from the archive.
    constexpr int kRows = 20000;
    for (int r = 1; r <= kRows; ++r)
        rows +=
            QStringLiteral("<x:row r = '%1' x:spans=\"1:3\" >"
                           "<x:c r='A%1' t = \"s\" ><x:v >1</x:v ></x:c\n>"
                           "<x:c r=\"B%1\" s='0' x:note='a>b' ><x:v>%1</x:v></x:c>"
                           "<x:c r='C%1' t='inlineStr'><x:is><x:t xml:space = 'preserve'>&lt;%1&gt;</x:t></x:is></x:c>"
                           "<x:c r='D%1' s=\"1\" /></x:row>")
                .arg(r);
    // The package's sheet wrapper uses the default namespace, so part 5, the first sheet, is
    // replaced whole by one that uses the prefix x.
    auto parts = package(QString(), QString(), QString());
    parts[5].second =
        QStringLiteral("<x:worksheet xmlns:x=\"%1\"><x:sheetData>%2</x:sheetData></x:worksheet>").arg(kMain, rows);
    const QString file = dir.file("forms.xlsx");
    makeZip(file, parts);
    wb::Workbook book;
    ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
    const wb::Worksheet &s = book.sheet(0);
    // Column D is only formatted and adds nothing to the used area, so it ends at column C.
    expectBounds(s, {0, 2, 0, kRows - 1});
    // The first two rows, one in the middle and the last two are checked.
    for (const int r : {1, 2, kRows / 2, kRows - 1, kRows}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(text(s, 0, r - 1), "rich text");
        EXPECT_EQ(text(s, 1, r - 1), std::to_string(r));
        EXPECT_EQ(text(s, 2, r - 1), "<" + std::to_string(r) + ">");
    }
}

// Cells and string items in the form most writers use are taken whole; the forms beside it
// (a repeated attribute, a blank inside the cell, an item of several texts, references) and the
// chunk boundaries of a large part read as token by token.
TEST(Workbook, CommonCellsAndItemsReadLikeEveryOtherForm)
{
    TestDir dir;
    QString rows;
    constexpr int kRows = 20000;
    // The value r % 3 picks a shared item: at r = 4, A4 takes item 1, "xy". The cell with two r
    // attributes is expected in column A, where its first attribute and its position both put it;
    // the cell without a reference follows C into D, and E stays empty.
    for (int r = 1; r <= kRows; ++r)
        rows += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" r=\"Z9\" t=\"s\"><v>%2</v></c>"
                               "<c r=\"B%1\" s=\"0\" ><v>%1</v></c><c r=\"C%1\" t=\"s\"><v>1</v> </c>"
                               "<c t=\"s\"><v>2</v></c><c r=\"F%1\" t=\"str\"><v>&lt;%1&gt;</v></c></row>")
                    .arg(r)
                    .arg(r % 3);
    auto parts = package(QString(), rows, QString());
    // Part 3 is replaced: the first item holds an entity, the second joins two texts into "xy",
    // the third is Chinese.
    parts[3].second = QStringLiteral("<sst xmlns=\"%1\"><si><t>a&amp;b</t></si><si><t>x</t><t>y</t></si>"
                                     "<si><t>客户</t></si></sst>")
                          .arg(kMain);
    const QString file = dir.file("common.xlsx");
    makeZip(file, parts);
    wb::Workbook book;
    ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
    const wb::Worksheet &s = book.sheet(0);
    expectBounds(s, {0, 5, 0, kRows - 1});
    const std::string items[] = {"a&b", "xy", "客户"};
    for (int r = 1; r <= kRows; ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(text(s, 0, r - 1), items[r % 3]);
        ASSERT_EQ(text(s, 1, r - 1), std::to_string(r));
        ASSERT_EQ(text(s, 2, r - 1), "xy");
        ASSERT_EQ(text(s, 3, r - 1), "客户");
        ASSERT_EQ(s.cellKind(4, r - 1), wb::CellKind::Empty);
        ASSERT_EQ(text(s, 5, r - 1), "<" + std::to_string(r) + ">");
    }
}

// An empty text first in the pool (an empty shared string at the head of the table) takes no room
// and reads back empty, as do the texts around it.
TEST(Workbook, StringPoolHoldsEmptyTextsBeforeAnyOther)
{
    wb::StringPool pool;
    // Indices come out in the order texts are added, empty ones included, and clear starts them
    // again at 0.
    EXPECT_EQ(pool.add(u""), 0u);
    EXPECT_EQ(pool.add(u"文本"), 1u);
    EXPECT_EQ(pool.add(QStringView()), 2u);
    EXPECT_EQ(pool.at(0), QString());
    EXPECT_EQ(pool.at(1), QStringLiteral("文本"));
    EXPECT_EQ(pool.at(2), QString());
    pool.clear();
    EXPECT_EQ(pool.add(QStringView()), 0u);
    EXPECT_EQ(pool.at(0), QString());
}

// Inputs the fuzzers found crashing the readers (tests/data/broken/fuzz-*): each read ends with
// cells or with an error text.
TEST(Workbook, InputsThatOnceCrashedAReaderGiveCellsOrAnError)
{
    // Every file named fuzz-* in the broken folder is read; ASSERT_FALSE guards against a missing
    // folder passing with nothing read.
    const QStringList files = QDir(fixturePath("broken")).entryList({QStringLiteral("fuzz-*")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        wb::Workbook book;
        if (book.read(fixturePath("broken/" + name))) {
            for (int i = 0; i < book.sheetCount(); ++i)
                EXPECT_GE(book.sheet(i).lastRow(), book.sheet(i).firstRow());
        } else {
            EXPECT_FALSE(book.errorText().isEmpty());
        }
    }
}

// Every cell of a large sheet lands in its place, also when rows carry no numbers of their own.
TEST(Workbook, LargeSheetsAndRowsWithoutNumbers)
{
    TestDir dir;
    const int rows = 60000;
    const QString written = dir.file("large.xlsx");
    {
        wb::WorkbookWriter w(written);
        const int a = w.addWorksheet("大");
        for (int r = 0; r < rows; ++r) {
            // 13800000000 is beyond 32-bit int, hence the long long literal; column 2 is left
            // unwritten and must read as empty.
            ASSERT_TRUE(w.writeText(a, 0, r, QString::number(13800000000LL + r)));
            ASSERT_TRUE(w.writeText(a, 1, r, QStringLiteral("客户%1").arg(r)));
            ASSERT_TRUE(w.writeText(a, 3, r, QStringLiteral("北京市海淀区某某路%1号").arg(r % 97)));
        }
        ASSERT_TRUE(w.save());
    }
    const QString implicit = dir.file("implicit.xlsx");
    {
        // Rows and cells without references, and a row that skips ahead.
        writeSheetPackage(
            implicit,
            "rows = ''.join('<row><c><v>%d</v></c><c t=\"inlineStr\"><is><t>n%d</t></is></c></row>' % (i, i)"
            " for i in range(100000))\n"
            "rows += '<row r=\"100005\"><c r=\"B100005\"><v>7</v></c></row>'\n"
            "z.writestr('xl/s.xml', '<worksheet xmlns=\"%s\"><sheetData>%s</sheetData></worksheet>' % (m, rows))\n",
            60000);
        // The helper's ASSERTs only leave the helper; this stops the test when the package could
        // not be written.
        ASSERT_FALSE(HasFatalFailure());
    }

    wb::Workbook book;
    ASSERT_TRUE(book.read(written)) << book.errorText().toStdString();
    const wb::Worksheet &s = book.sheet(0);
    expectBounds(s, {0, 3, 0, rows - 1});
    // Mismatches are counted rather than asserted per cell, so a broken reader gives one failure
    // instead of 240,000.
    int wrong = 0;
    for (int r = 0; r < rows; ++r) {
        wrong += s.cellText(0, r) != QString::number(13800000000LL + r);
        wrong += s.cellText(1, r) != QStringLiteral("客户%1").arg(r);
        wrong += s.cellKind(2, r) != wb::CellKind::Empty;
        wrong += s.cellText(3, r) != QStringLiteral("北京市海淀区某某路%1号").arg(r % 97);
    }
    EXPECT_EQ(wrong, 0);

    // The same book is read again; the sheet checked afterwards must hold the second file's
    // bounds.
    ASSERT_TRUE(book.read(implicit)) << book.errorText().toStdString();
    const wb::Worksheet &t = book.sheet(0);
    expectBounds(t, {0, 1, 0, 100004});
    wrong = 0;
    for (int r = 0; r < 100000; ++r)
        wrong += t.cellText(0, r) != QString::number(r) || t.cellText(1, r) != QStringLiteral("n%1").arg(r);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(t.cellText(1, 100004), "7");
}

// Rows are counted past 32 bits: a row number that would wrap round to the first row, or any row
// or column past a worksheet's last (row 1,048,576, column XFD), is a damaged file. The last ones
// themselves read.
TEST(Workbook, RowsAndColumnsPastTheWorksheetsLastAreDamage)
{
    TestDir dir;
    const struct {
        const char *name;
        const char *sheet;
        bool damaged;
    } cases[] = {
        {"wraps-to-a1", "<row r=\"1\"><c><v>5</v></c></row><row r=\"4294967295\"/><row/><row><c><v>9</v></c></row>",
         true},
        {"row-4294967295-then-more", "<row r=\"4294967295\"/><row><c t=\"inlineStr\"><is><t>x</t></is></c></row>",
         true},
        {"row-past-the-last", "<row r=\"1048577\"/>", true},
        {"counted-past-the-last", "<row r=\"1048576\"/><row/>", true},
        {"cell-row-past-the-last", "<row r=\"1\"><c r=\"A4294967295\"/></row>", true},
        {"cell-past-xfd", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", true},
        {"counted-past-xfd", "<row r=\"1\"><c r=\"XFD1\"/><c/></row>", true},
        {"last-row-and-column",
         "<row r=\"1\"><c><v>5</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c></row>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QString::fromLatin1(c.name) + QStringLiteral(".xlsx"));
        // The sheet under test is the package's first sheet; the second stays empty.
        makeZip(file, package(QString(), QString::fromLatin1(c.sheet), QString()));
        // makeZip ASSERTs only inside itself, so a failed zip stops here.
        ASSERT_FALSE(HasFatalFailure());
        wb::Workbook book;
        if (c.damaged) {
            // A case is damaged when a row counted on from 4294967295 reaches 4294967296, which in
            // 32 bits would wrap to row 1, or when a row passes 1048576 or a column passes XFD;
            // for instance "<row r="1048576"/><row/>" counts on to row 1048577.
            EXPECT_FALSE(book.read(file));
            EXPECT_EQ(book.errorText(), "Excel文件已损坏");
            EXPECT_EQ(book.sheetCount(), 0);
            continue;
        }
        ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
        const wb::Worksheet &s = book.sheet(0);
        EXPECT_EQ(s.cellText(0, 0), "5");
        // XFD1048576 is column index 16383, row index 1048575, the worksheet's last cell.
        EXPECT_EQ(s.cellText(16383, 1048575), "7");
        expectBounds(s, {0, 16383, 0, 1048575});
    }
}

TEST(Workbook, BrokenFilesGiveAnErrorText)
{
    TestDir dir;
    QByteArray good;
    {
        QFile f(fixturePath("customers-excel-like.xlsx"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    QByteArray xls;
    {
        QFile f(fixturePath("customers.xls"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        xls = f.readAll();
    }
    QByteArray random(4096, Qt::Uninitialized);
    // A fixed seed gives the same 4096 bytes on every run, so a failure repeats.
    QRandomGenerator gen(42);
    for (auto &b : random)
        b = char(gen.bounded(256));
    QByteArray badCrc = good;
    // One byte 200 bytes past the first place the name sheet1.xml appears in the archive has all
    // its bits flipped.
    badCrc[good.indexOf("sheet1.xml") + 200] = char(~badCrc[good.indexOf("sheet1.xml") + 200]);

    const QList<QPair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"random", random},
        {"truncated", good.left(good.size() / 2)},
        {"zip-header-only", good.left(4)},
        {"damaged", badCrc},
        {"xls-truncated", xls.left(xls.size() / 2)},
        {"xls-header-garbage", xls.left(8) + random},
        {"text", QByteArray("手机号码\t姓名\r\n13800138000\t张三\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // Every case gets an .xlsx name, whatever its bytes.
        const QString file = dir.file(QString::fromLatin1(c.first) + QStringLiteral(".xlsx"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.second);
        f.close();
        wb::Workbook book;
        EXPECT_FALSE(book.read(file));
        EXPECT_FALSE(book.errorText().isEmpty());
        // A failed read leaves no sheets behind.
        EXPECT_EQ(book.sheetCount(), 0);
    }

    // A zip that holds no workbook, a workbook whose sheet is missing, and one whose sheet is not XML.
    const QList<QPair<const char *, QList<QPair<QString, QString>>>> packages = {
        {"no-workbook", {{"readme.txt", "hello"}}},
        {"missing-sheet", package(QString(), kCells, QString()).mid(0, 5)},
        {"bad-xml", package(QString(), QStringLiteral("<row><c><v>1</v></row>"), QString())},
    };
    for (const auto &p : packages) {
        SCOPED_TRACE(p.first);
        const QString file = dir.file(QString::fromLatin1(p.first) + QStringLiteral(".xlsx"));
        makeZip(file, p.second);
        wb::Workbook book;
        EXPECT_FALSE(book.read(file));
        EXPECT_FALSE(book.errorText().isEmpty());
        EXPECT_EQ(book.sheetCount(), 0);
    }

    wb::Workbook book;
    EXPECT_FALSE(book.read(dir.file("missing.xlsx")));
    EXPECT_FALSE(book.errorText().isEmpty());
    // A folder is no workbook either.
    EXPECT_FALSE(book.read(dir.path()));  // a folder
}

// A cell holds at most 32,767 characters; a longer one, shared or inline, is refused with a
// message that says so.
TEST(Workbook, CellsAreCappedAt32767Characters)
{
    TestDir dir;
    for (const int length : {32767, 32768}) {
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(testing::Message() << length << (shared ? " shared" : " inline"));
            // 32767 characters is the largest cell read back; 32768 must be refused.
            const QString longText(length, QChar(u'长'));
            auto parts =
                package(QString(),
                        shared ? QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>")
                               : QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>%1</t></is></c></row>")
                                     .arg(longText),
                        QString());
            // The long item is added in both cases, so an inline case also carries it in its
            // strings part.
            parts[3].second.replace(QStringLiteral("</sst>"), QStringLiteral("<si><t>%1</t></si></sst>").arg(longText));
            const QString file = dir.file(QStringLiteral("long%1%2.xlsx").arg(length).arg(shared));
            makeZip(file, parts);
            wb::Workbook book;
            if (length == 32767) {
                ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
                EXPECT_EQ(book.sheet(0).cellText(0, 0), longText);
            } else {
                EXPECT_FALSE(book.read(file));
                // The error text names the limit, 32767.
                EXPECT_TRUE(book.errorText().contains(QStringLiteral("32767"))) << book.errorText().toStdString();
            }
        }
    }
}

// A small package whose one cell inflates to 300 million characters: the read ends with an error
// long before it could hold them.
TEST(Workbook, AHugeCellIsRefusedWithinLittleMemory)
{
    TestDir dir;
    const QString file = dir.file("huge.xlsx");
    // 300 writes of 1 MiB of x inflate to 314,572,800 characters of one cell, yet deflate to a
    // file under 1 MiB; the script gets 120 seconds.
    writeSheetPackage(
        file,
        "with z.open('xl/s.xml', 'w', force_zip64=True) as f:\n"
        "    f.write(('<worksheet xmlns=\"%s\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>' % m).encode())\n"
        "    chunk = b'x' * (1 << 20)\n"
        "    for i in range(300): f.write(chunk)\n"
        "    f.write(b'</t></is></c></row></sheetData></worksheet>')\n",
        120000);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LT(QFileInfo(file).size(), 1024 * 1024);

    peakmem::Measure measure;
    wb::Workbook book;
    EXPECT_FALSE(book.read(file));
    EXPECT_TRUE(book.errorText().contains(QStringLiteral("32767"))) << book.errorText().toStdString();
    // The memory check runs only where the measurement works on the platform.
    if (measure.ok()) {
        EXPECT_LT(measure.growthMb(), 200);
    }
}

// A workbook whose sheets all name one large part: the part is read once and every sheet shows
// its cells; the limits over the whole workbook end a read that passes them with an error that
// names the limit, within little memory.
TEST(Workbook, SheetsNamingOnePartReadItOnceWithinTheWorkbooksLimits)
{
    TestDir dir;
    const QString file = dir.file("one-part.xlsx");
    // 400,000 rows of two cells: about 25 MB inflated, 800,000 cells.
    writeSheetPackage(file,
                      "with z.open('xl/s.xml', 'w') as f:\n"
                      "    f.write(('<worksheet xmlns=\"%s\"><sheetData>' % m).encode())\n"
                      "    for k in range(400):\n"
                      "        f.write(''.join('<row><c><v>%d</v></c><c t=\"inlineStr\"><is><t>n</t></is></c></row>'"
                      " % (k * 1000 + i) for i in range(1000)).encode())\n"
                      "    f.write(b'</sheetData></worksheet>')\n",
                      120000, 4);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LT(QFileInfo(file).size(), 2 * 1024 * 1024);
    qint64 part = 100;  // the part's inflated size: the rows and a little more
    // Each row of the script is 63 characters plus its number's digits: row 12345 takes 68.
    for (int i = 0; i < 400000; ++i)
        part += 63 + QString::number(i).size();

    {
        // Within limits that one read of the part fits and four would not.
        wb::Workbook book;
        // The limits are, in order, inflated bytes, cells and text bytes, as the error cases below
        // show. 800,000 cells pass the limit of 1,000,000 because the shared part is read once;
        // counted for four sheets they would be 3,200,000.
        book.setLimits({part * 3 / 2, 1000000, 64 << 20});
        const peakmem::Measure measure;
        ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
        ASSERT_EQ(book.sheetCount(), 4);
        for (int i = 0; i < 4; ++i) {
            const wb::Worksheet &s = book.sheet(i);
            EXPECT_EQ(s.name(), i == 0 ? QString("s") : QString("s%1").arg(i + 1));
            expectBounds(s, {0, 1, 0, 399999});
            EXPECT_EQ(s.cellText(0, 399999), "399999");
            EXPECT_EQ(s.cellText(1, 123456), "n");
        }
        if (measure.ok()) {
            EXPECT_LT(measure.growthMb(), 40);  // one sheet's cells, not four
        }
    }

    const struct {
        wb::ReadLimits limits;
        const char *error;
    } cases[] = {
        {{10 << 20, 1000000, 64 << 20}, "Excel文件解压后超过10MB"},
        {{qint64(1) << 30, 500000, 64 << 20}, "Excel文件的单元格超过500000个"},
        {{qint64(1) << 30, 1000000, 2 << 20}, "Excel文件中的文字超过2MB"},
    };
    for (const auto &c : cases) {
        wb::Workbook book;
        book.setLimits(c.limits);
        EXPECT_FALSE(book.read(file));
        EXPECT_EQ(book.errorText(), QString::fromUtf8(c.error));
        // A read ended by a limit leaves no sheets.
        EXPECT_EQ(book.sheetCount(), 0);
    }
}

// --- .xls -------------------------------------------------------------------------------------

QByteArray xfRecord(uint16_t format)
{
    // A style record with the given format index, the second 16-bit value; handMadeXls adds three
    // in order, styles 0, 1 and 2.
    QByteArray d;
    biff::put16(d, 0);
    biff::put16(d, format);
    d.append(QByteArray(16, '\0'));
    return biff::record(0x00E0, d);
}

// The low two bits of value select its form, as the cells below show: with 2 the rest is the
// number itself (12345 << 2 | 2 reads 12345), with 3 it is divided by 100 (123456 << 2 | 3 reads
// 1234.56).
QByteArray rk(uint16_t row, uint16_t col, uint32_t value)
{
    QByteArray d;
    biff::put32(d, value);
    return biff::cell(0x027E, row, col, 0, d);
}

// A cell holding an index into the shared strings, with style xf.
QByteArray labelSst(uint16_t row, uint16_t col, uint32_t index, uint16_t xf = 0)
{
    QByteArray d;
    biff::put32(d, index);
    return biff::cell(0x00FD, row, col, xf, d);
}

// The shared strings: a plain one, one whose characters go on in a CONTINUE record (16 bits wide
// before it, 8 after), one after it, a rich one and one with phonetic data.
QByteArray sharedStrings(uint32_t unique = 5)
{
    // Five strings in all; unique is written as given so a case can claim far more than the table
    // holds.
    QByteArray first;
    biff::put32(first, 5);
    biff::put32(first, unique);
    first += biff::string(QStringLiteral("共享文本"));
    // 1000 characters are announced, but only 400 wide ones fit before the record ends.
    biff::put16(first, 1000);
    first.append('\1');
    first += biff::chars(QString(400, QChar(u'号')), true);
    // The next record starts with its own flag byte, 0 here, so the remaining 600 characters are
    // one byte each: 400 + 600 = 1000.
    QByteArray rest("\0", 1);
    rest += QByteArray(600, 'a');
    rest += biff::string(QStringLiteral("after"));
    biff::put16(rest, 4);
    rest.append('\x08');
    // One run, whose four bytes follow the characters.
    biff::put16(rest, 1);
    rest += "rich" + QByteArray(4, '\x01');
    biff::put16(rest, 3);
    rest.append('\x04');
    // Six bytes of extra data follow "ext" and must be skipped to reach the string's end.
    biff::put32(rest, 6);
    rest += "ext" + QByteArray(6, '\x02');
    return biff::record(0x00FC, first) + biff::record(0x003C, rest);
}

QByteArray handMadeXls(const QByteArray &extraGlobals = {}, const QByteArray &sst = sharedStrings(),
                       const QByteArray &extraCells = {})
{
    QByteArray format;
    biff::put16(format, 164);
    // Format 164 shows date and time; style 2 uses it, style 1 uses format 14, which the
    // expectations show as a date only.
    format += biff::string(QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    const QByteArray globals =
        extraGlobals + biff::record(0x041E, format) + xfRecord(0) + xfRecord(14) + xfRecord(164) + sst;
    // One record of several numbers: row 2, first column 3, then (style, value) pairs for columns
    // 3 and 4, then the last column, 4; they read 7 and -8.
    QByteArray mulrk;
    biff::put16(mulrk, 2);
    biff::put16(mulrk, 3);
    biff::put16(mulrk, 0);
    biff::put32(mulrk, 7u << 2 | 2);
    biff::put16(mulrk, 0);
    biff::put32(mulrk, uint32_t(-8) << 2 | 2);
    biff::put16(mulrk, 4);
    // Row 1 holds formula results: a number, a text that follows in its own record, TRUE, #DIV/0!,
    // an empty result and a date; 31110.75 in styles 1 and 2 shows 1985-03-04 and, with 0.75 of a
    // day, 18:00:00.
    const QByteArray cells =
        labelSst(0, 0, 0) + biff::cell(0x0204, 0, 1, 0, biff::string(QStringLiteral("标签"))) +
        biff::formulaNumber(1, 0, 42.5) + biff::formulaSpecial(1, 1, 0, 0) +
        biff::record(0x0207, biff::string(QStringLiteral("公式文本"))) + biff::formulaSpecial(1, 2, 1, 1) +
        biff::formulaSpecial(1, 3, 2, 0x07) + biff::formulaSpecial(1, 4, 3, 0) + biff::formulaNumber(1, 5, 31110, 1) +
        biff::number(2, 0, 13800138000.0) + rk(2, 1, 12345u << 2 | 2) + rk(2, 2, 123456u << 2 | 3) +
        biff::record(0x00BD, mulrk) + biff::cell(0x0205, 2, 5, 0, QByteArray("\0\0", 2)) +
        biff::cell(0x0205, 2, 6, 0, QByteArray("\x2A\x01", 2)) + biff::number(3, 0, 31110.75, 1) +
        biff::number(3, 1, 31110.75, 2) + labelSst(3, 2, 1) + labelSst(3, 3, 2) + labelSst(3, 4, 3) +
        labelSst(3, 5, 4) + extraCells;
    return biff::compoundFile(biff::workbookStream(
        globals, {{QStringLiteral("公式"), cells}, {QStringLiteral("图表"), {}, 2}, {QStringLiteral("空"), {}}}));
}

void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(Workbook, XlsCellsAndFormulasByTheirCachedValues)
{
    TestDir dir;
    const QString file = dir.file("made.xls");
    writeFile(file, handMadeXls());
    wb::Workbook book;
    ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
    ASSERT_EQ(book.sheetCount(), 2);  // the chart sheet is no worksheet
    EXPECT_EQ(book.sheet(1).name(), "空");
    expectBounds(book.sheet(1), {-1, -1, -1, -1});
    const wb::Worksheet &s = book.sheet(0);
    EXPECT_EQ(s.name(), "公式");
    // Columns A to G, rows 1 to 4.
    expectBounds(s, {0, 6, 0, 3});
    const struct {
        int col, row;
        std::string text;
        wb::CellKind kind;
    } cases[] = {
        {0, 0, "共享文本", wb::CellKind::Text},
        {1, 0, "标签", wb::CellKind::Text},
        {0, 1, "42.5", wb::CellKind::Number},
        {1, 1, "公式文本", wb::CellKind::Text},
        {2, 1, "TRUE", wb::CellKind::Boolean},
        {3, 1, "#DIV/0!", wb::CellKind::Error},
        {4, 1, "", wb::CellKind::Empty},
        {5, 1, "1985-03-04", wb::CellKind::Date},
        {0, 2, "13800138000", wb::CellKind::Number},
        {1, 2, "12345", wb::CellKind::Number},
        {2, 2, "1234.56", wb::CellKind::Number},
        {3, 2, "7", wb::CellKind::Number},
        {4, 2, "-8", wb::CellKind::Number},
        {5, 2, "FALSE", wb::CellKind::Boolean},
        {6, 2, "#N/A", wb::CellKind::Error},
        {0, 3, "1985-03-04", wb::CellKind::Date},  // a date format without time shows the day
        {1, 3, "1985-03-04 18:00:00", wb::CellKind::Date},
        {2, 3, (QString(400, QChar(u'号')) + QString(600, QChar(u'a'))).toStdString(), wb::CellKind::Text},
        {3, 3, "after", wb::CellKind::Text},
        {4, 3, "rich", wb::CellKind::Text},
        {5, 3, "ext", wb::CellKind::Text},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
        EXPECT_EQ(text(s, c.col, c.row), c.text);
        EXPECT_EQ(s.cellKind(c.col, c.row), c.kind);
    }
    EXPECT_EQ(s.cellNumber(0, 1), 42.5);
    EXPECT_EQ(s.cellNumber(1, 3), 31110.75);
}

TEST(Workbook, DamagedXlsGivesAnErrorTextNeverACrash)
{
    TestDir dir;
    QByteArray filePass;
    biff::put16(filePass, 1);
    const QByteArray good = handMadeXls();
    QByteArray fatLoop = good;
    fatLoop[512 + 4 * 3] = 3;  // the stream's second sector points at itself
    fatLoop[512 + 4 * 3 + 1] = fatLoop[512 + 4 * 3 + 2] = fatLoop[512 + 4 * 3 + 3] = 0;
    QByteArray recordPastEnd;
    // A record whose stated length of 0xFFFF bytes runs past the data that follows it.
    biff::put16(recordPastEnd, 0x0204);
    biff::put16(recordPastEnd, 0xFFFF);
    const QList<QPair<const char *, QByteArray>> handMade = {
        {"sst-count-huge", handMadeXls({}, sharedStrings(0x7FFFFFFF))},
        {"fat-loop", fatLoop},
        {"encrypted", handMadeXls(biff::record(0x002F, filePass))},
        {"record-past-end", handMadeXls({}, sharedStrings(), recordPastEnd)},
        {"label-past-record",
         handMadeXls({}, sharedStrings(), biff::cell(0x0204, 9, 0, 0, QByteArray("\xFF\x00\x01", 3)))},
        {"sst-index-past-table", handMadeXls({}, sharedStrings(), labelSst(9, 0, 99))},
        {"row-past-limit", handMadeXls({}, sharedStrings(), biff::number(0xFFFF, 0xFFFF, 1))},
    };
    // The error text is returned so the encrypted case can check its wording.
    const auto expectError = [&](const QString &file) {
        wb::Workbook book;
        EXPECT_FALSE(book.read(file));
        EXPECT_FALSE(book.errorText().isEmpty());
        EXPECT_EQ(book.sheetCount(), 0);
        return book.errorText();
    };
    for (const char *crash : {"broken/crash-1.xls", "broken/crash-2.xls"}) {
        SCOPED_TRACE(crash);
        expectError(fixturePath(crash));
    }
    for (const auto &c : handMade) {
        SCOPED_TRACE(c.first);
        const QString file = dir.file(QString::fromLatin1(c.first) + QStringLiteral(".xls"));
        writeFile(file, c.second);
        const QString error = expectError(file);
        if (QByteArray(c.first) == "encrypted") {
            // The encrypted file's message must mention 密码.
            EXPECT_TRUE(error.contains(QStringLiteral("密码"))) << error.toStdString();
        }
    }

    // Every byte of a real file overwritten in turn: each read ends with cells or with an error.
    QFile f(fixturePath("customers.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xls = f.readAll();
    int failed = 0;
    for (qsizetype i = 0; i < xls.size(); ++i) {
        QByteArray bytes = xls;
        // Each byte in turn has its bits flipped, and the copy is read from memory; the ASSERT
        // message carries the byte's offset.
        bytes[i] = char(~bytes[i]);
        wb::Workbook book;
        if (!book.readData(bytes)) {
            ++failed;
            ASSERT_FALSE(book.errorText().isEmpty()) << i;
        }
    }
    // At least one damaged copy must fail, so the loop cannot pass with every error going
    // unnoticed.
    EXPECT_GT(failed, 0);
}

// --- writing -----------------------------------------------------------------------------------

TEST(WorkbookWriter, NamesWorksheetsLikeTheWorkbookComponent)
{
    TestDir dir;
    wb::WorkbookWriter w(dir.file("names.xlsx"));
    // 32 characters, one above the 31 a name may hold.
    const QString long32 = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二");
    const struct {
        QString asked;
        // An unusable name falls back to "Sheet" plus the sheet's position, counted up while
        // taken: the third sheet asks "客户", already used by the first, and gets Sheet3; "SHEET2"
        // collides with Sheet2 whatever the case.
        QString got;
    } cases[] = {
        {"客户", "客户"},          {"", "Sheet2"}, {"客户", "Sheet3"},  // taken
        {"SHEET2", "Sheet4"},                                           // taken, whatever the case
        {"a/b", "Sheet5"},                                              // not allowed
        {"'quoted'", "Sheet6"},                                         // may not start or end with an apostrophe
        {long32, long32.left(31)},                                      // cut to 31 characters
        {"Sheet8", "Sheet8"},      {"", "Sheet9"}, {"Sheet10", "Sheet10"}, {"", "Sheet11"},
    };
    for (const auto &c : cases)
        w.addWorksheet(c.asked);
    // "Sheet" + count is counted up while taken.
    wb::WorkbookWriter w2(dir.file("names2.xlsx"));
    w2.addWorksheet("Sheet2");
    // The default for the second sheet would be Sheet2, already taken, so it becomes Sheet3.
    w2.addWorksheet();
    ASSERT_TRUE(w.save());
    ASSERT_TRUE(w2.save());

    // The names as the saved workbooks carry them.
    const auto names = [](const QString &file) {
        wb::Workbook book;
        EXPECT_TRUE(book.read(file)) << book.errorText().toStdString();
        QStringList out;
        for (int i = 0; i < book.sheetCount(); ++i)
            out << book.sheet(i).name();
        return out;
    };
    QStringList expected;
    for (const auto &c : cases)
        expected << c.got;
    EXPECT_EQ(names(dir.file("names.xlsx")), expected);
    EXPECT_EQ(names(dir.file("names2.xlsx")), QStringList({"Sheet2", "Sheet3"}));
}

TEST(WorkbookWriter, WritesTextCellsThatReadBack)
{
    TestDir dir;
    const QString file = dir.file("out.xlsx");
    // Texts that look like a number, a formula, a date, leading zeros or a tab must all stay text;
    // row 0 above them gets headers A to H from u'A' + c.
    const QStringList row = {"13800138000", "=1+1", "张三", "O'Brien & <Co>", " spaced ", "1985-03-04", "0012", "\t"};
    {
        wb::WorkbookWriter w(file);
        const int a = w.addWorksheet("客户名单");
        const int b = w.addWorksheet("第二页");
        for (int c = 0; c < row.size(); ++c) {
            ASSERT_TRUE(w.writeText(a, c, 0, QString(QChar(u'A' + c))));
            ASSERT_TRUE(w.writeText(a, c, 1, row[c]));
        }
        ASSERT_TRUE(w.writeText(b, 2, 4, "x"));
        // Row index 1048576 is one past the worksheet's last row, and the refusal sets an error
        // text.
        EXPECT_FALSE(w.writeText(b, 0, 1048576, "too far"));
        EXPECT_FALSE(w.errorText().isEmpty());
        // Index 5 names no sheet of this writer.
        EXPECT_FALSE(w.writeText(5, 0, 0, "no sheet"));
        ASSERT_TRUE(w.save()) << w.errorText().toStdString();
    }
    wb::Workbook book;
    ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
    ASSERT_EQ(book.sheetCount(), 2);
    const wb::Worksheet &s = book.sheet(0);
    expectBounds(s, {0, int(row.size()) - 1, 0, 1});
    for (int c = 0; c < row.size(); ++c) {
        EXPECT_EQ(s.cellText(c, 1), row[c]);
        EXPECT_EQ(s.cellKind(c, 1), wb::CellKind::Text);
    }
    expectBounds(book.sheet(1), {2, 2, 4, 4});
    // Only the saved file remains in the folder, hidden files included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xlsx"});

    const auto out =
        runOpenpyxl(QStringLiteral("wb = openpyxl.load_workbook(sys.argv[1])\n"
                                   "print('|'.join(wb.sheetnames))\n"
                                   "for c in wb.worksheets[0][2]: print(c.data_type + ':' + repr(c.value))\n"),
                    file);
    // runOpenpyxl gives no result where openpyxl cannot run, and then the cross-check is skipped.
    if (!out)
        GTEST_SKIP() << "openpyxl not installed";
    const QStringList lines = out->split(u'\n', Qt::SkipEmptyParts);
    // One line for the sheet names, then one per cell of openpyxl's row 2, which is row index 1
    // here.
    ASSERT_EQ(lines.size(), row.size() + 1);
    EXPECT_EQ(lines[0], "客户名单|第二页");
    EXPECT_EQ(lines[1], "s:'13800138000'");
    // A leading "=" is stored as text, so openpyxl sees no formula.
    EXPECT_EQ(lines[2], "s:'=1+1'");  // text, not a formula
    EXPECT_EQ(lines[3], "s:'张三'");
    EXPECT_EQ(lines[4], "s:\"O'Brien & <Co>\"");
    EXPECT_EQ(lines[5], "s:' spaced '");
}

// Cells written from UTF-8 bytes read back as writeText would have written them: valid texts as
// they are, broken bytes as QString reads them (never as a broken part of the file), a text too
// long for a cell refused.
TEST(WorkbookWriter, CellsFromUtf8BytesAreThoseOfTheirText)
{
    TestDir dir;
    const QString file = dir.file("utf8.xlsx");
    // Valid texts and broken byte sequences; each is expected back as QString::fromUtf8 gives it,
    // and the last is empty.
    const QByteArray cells[] = {"13800138000",  "张三 & <Co>", "\xF0\x9F\x98\x80", "a\xFFz", "\xC0\xAF",
                                "\xED\xA0\x80", "\xE5\xBC",    "\xF4\x90\x80\x80", ""};
    {
        wb::WorkbookWriter w(file);
        const int sheet = w.addWorksheet();
        for (int c = 0; c < int(std::size(cells)); ++c)
            ASSERT_TRUE(w.writeUtf8(sheet, c, 0, cells[c].constData(), int(cells[c].size())));
        // 32768 one-byte characters, one above the cap.
        const QByteArray tooLong(32768, 'x');
        EXPECT_FALSE(w.writeUtf8(sheet, 0, 1, tooLong.constData(), int(tooLong.size())));
        // Both refusals leave the writer able to save what it already holds.
        EXPECT_FALSE(w.writeUtf8(sheet, 0, 1048576, "x", 1));
        ASSERT_TRUE(w.save()) << w.errorText().toStdString();
    }
    wb::Workbook book;
    ASSERT_TRUE(book.read(file)) << book.errorText().toStdString();
    const wb::Worksheet &s = book.sheet(0);
    for (int c = 0; c < int(std::size(cells)); ++c)
        EXPECT_EQ(s.cellText(c, 0), QString::fromUtf8(cells[c])) << c;
    EXPECT_EQ(s.lastRow(), 0);
    EXPECT_EQ(s.lastCol(), int(std::size(cells)) - 2);  // the empty one stays empty
}

TEST(WorkbookWriter, AFailedSaveKeepsTheOldFileAndLeavesNoTrace)
{
    TestDir dir;
    const QString file = dir.file("keep.xlsx");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    {
        // Abandoned without saving.
        wb::WorkbookWriter w(file);
        // The writer goes out of scope unsaved.
        w.writeText(w.addWorksheet("a"), 0, 0, "x");
    }
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "old content");
    }
    // No temporary file is left beside the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.xlsx"});

    // A folder that does not exist.
    wb::WorkbookWriter missing(dir.file("no/such/folder/x.xlsx"));
    missing.addWorksheet("a");
    // A folder that does not exist makes save fail with an error text.
    EXPECT_FALSE(missing.save());
    EXPECT_FALSE(missing.errorText().isEmpty());

    // A successful save replaces the old file.
    wb::WorkbookWriter w(file);
    w.writeText(w.addWorksheet("新"), 0, 0, "new");
    ASSERT_TRUE(w.save());
    wb::Workbook book;
    ASSERT_TRUE(book.read(file));
    EXPECT_EQ(book.sheet(0).cellText(0, 0), "new");
    // The replacement leaves only the one file in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.xlsx"});
}

}  // namespace
