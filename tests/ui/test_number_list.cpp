// Pasting into the send page's number list.
#include "QtPrinters.h"

#include "ui/send/uNumberListModel.h"

#include <gtest/gtest.h>

namespace {

const QString A = QStringLiteral("13800138000");
const QString B = QStringLiteral("13912345678");
const QString C = QStringLiteral("15011112222");

struct PasteCase {
    const char *name;
    QStringList present;
    QString text;
    QStringList expected;
};

using testsupport::operator<<;

class PasteNumbers : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteNumbers, MergesIntoPresentLines)
{
    const PasteCase &c = GetParam();
    EXPECT_EQ(MergePastedNumbers(c.present, c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteNumbers,
    ::testing::Values(
        PasteCase{"MixedLines", {}, A + "\r\n  " + A + "  \r\n12345\r\n电话:" + B + "," + C, {A, B, C}},
        PasteCase{"TwelveDigitsYieldTheFirstEleven", {}, A + "5", {A}},
        PasteCase{"ElevenCharactersRejected", {}, "23800138000\n1380013800x\n" + B, {B}},
        PasteCase{"LoneCrAndLfBreakLines", {}, A + "\r" + B + "\n" + C, {A, B, C}},
        PasteCase{"PresentLinesKeptRepeatsIncluded", {A, A}, A + "\n" + B, {A, A, B}},
        PasteCase{"LongLineWithSeveralNumbers", {B}, "x" + A + "y" + B + "z" + C, {B, A, C}},
        PasteCase{"TrailingBlankLines", {}, A + "\n\n   \n", {A}},
        PasteCase{"FullWidthDigitsAreNoNumber", {}, QStringLiteral("１３８００１３８０００\n1380013800１"), {}},
        PasteCase{"NumbersDoNotSpanLines", {}, "13800\n138000\r\n1380013800\r" + A, {A}}),
    [](const ::testing::TestParamInfo<PasteCase> &info) { return std::string(info.param.name); });

TEST(NumberListModel, ReplacesRemovesAndReportsChanges)
{
    TNumberListModel m;
    int changes = 0;
    QObject::connect(&m, &TNumberListModel::linesChanged, [&] { ++changes; });
    m.setLines({A, B, C});
    m.appendLine(A);
    m.removeLine(1);
    m.removeLine(7);  // out of range: nothing
    EXPECT_EQ(m.lines(), (QStringList{A, C, A}));
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.data(m.index(1)).toString(), C);
    EXPECT_EQ(m.text("\r\n"), A + "\r\n" + C + "\r\n" + A);
    EXPECT_EQ(changes, 3);
}

}  // namespace
