// Pasting into the send page's number list, and copying out of it.
#include "QtPrinters.h"
#include "SendPageFixture.h"

#include "ui/send/uNumberListModel.h"

#include <QAbstractItemView>
#include <QClipboard>

#include <gtest/gtest.h>

namespace {

// These are three distinct 11-digit numbers starting with 1, and the cases combine them with
// noise.
const QString A = QStringLiteral("13800138000");
const QString B = QStringLiteral("13912345678");
const QString C = QStringLiteral("15011112222");

// present is the list before the paste, text is the pasted text, and expected is the whole list
// after the merge.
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

// A number is 11 ASCII digits starting with 1, found anywhere inside a line, and a number already
// in the list is not added again. In MixedLines the padded repeat of A and the too-short "12345"
// add nothing, while "电话:"+B+","+C yields both B and C. In TwelveDigits the 12 digits yield A. In
// ElevenCharactersRejected, "23800138000" fails because it starts with 2, and "1380013800x" has
// only ten digits. In NumbersDoNotSpanLines, digits split across line breaks are never joined into
// one number.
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
    // Only changes are counted: setLines, appendLine and removeLine(1) make 3. The out-of-range
    // removeLine(7) emits nothing. The list goes from {A,B,C} to {A,B,C,A}, then to {A,C,A}.
    QObject::connect(&m, &TNumberListModel::linesChanged, [&] { ++changes; });
    m.setLines({A, B, C});
    m.appendLine(A);
    m.removeLine(1);
    m.removeLine(7);  // out of range: nothing
    EXPECT_EQ(m.lines(), (QStringList{A, C, A}));
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.data(m.index(1)).toString(), C);
    // The lines are joined by the separator, with none after the last one.
    EXPECT_EQ(m.text("\r\n"), A + "\r\n" + C + "\r\n" + A);
    EXPECT_EQ(changes, 3);
}

TEST(NumberListModel, TextOfRowsTakesEachRowOnceInListOrder)
{
    TNumberListModel m;
    // The list holds A, B and C at rows 0–2, an empty row 3 and "x" at row 4.
    m.setLines({A, B, C, "", "x"});
    const QString br = QStringLiteral("\n");
    // Ranges are inclusive pairs of rows. Rows are taken once each in list order, whatever the
    // order of the ranges. {1,3} and {0,2} cover rows 0–3, so the empty row 3 leaves a trailing
    // separator. {4,9} and {-2,0} are clipped to rows 4 and 0.
    EXPECT_EQ(m.text({{2, 2}, {0, 0}}, br), A + br + C);
    EXPECT_EQ(m.text({{1, 3}, {0, 2}}, br), A + br + B + br + C + br);
    EXPECT_EQ(m.text({{3, 4}}, br), br + "x");
    EXPECT_EQ(m.text({{4, 9}, {-2, 0}}, br), A + br + "x");
    EXPECT_EQ(m.text({}, br), "");
}

// The list as a read-only text: Ctrl+A and Ctrl+C copy every line selected, not the current one.
class NumberListWindow : public SendPageTest {
protected:
    QAbstractItemView *view() const { return ctl<QAbstractItemView>(frm, "edtNumbersNormal"); }
    // This is the centre of the row's rectangle in viewport coordinates, where the mouse clicks
    // land.
    QPoint rowPoint(int row) const { return view()->visualRect(frm->NumberList()->index(row)).center(); }
};

TEST_F(NumberListWindow, CtrlACtrlCCopiesTheWholeList)
{
    frm->SendSms(A + "\n" + B + "\n" + C);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), A + "\n" + B + "\n" + C);

    // The menu's copy takes the same.
    QApplication::clipboard()->clear();
    ctl<QAction>(frm, "mnuCopyNumbers")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), A + "\n" + B + "\n" + C);
}

TEST_F(NumberListWindow, RangeSelectedByMouseOrShiftCopiesTheRange)
{
    const QString D = QStringLiteral("18600001111");
    frm->SendSms(QStringList{A, B, C, D}.join("\n"));
    // A plain click on row 1, then a shift-click on row 2, selects B and C.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowPoint(1));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(2));
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), B + "\n" + C);

    // Shift with the arrow keys extends the range; Ctrl+click adds a line apart, copied in list order.
    QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), B + "\n" + C + "\n" + D);
    // A plain click on row 3 resets the selection to D alone. The ctrl-click then adds row 0, and
    // the copy gives A before D, in list order, not click order.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowPoint(3));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(0));
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), A + "\n" + D);
}

TEST_F(NumberListWindow, CopyOfAHundredThousandNumbersIsOneBlock)
{
    QStringList lines;
    // This gives 13000000000 through 13000099999, all of them 11 digits.
    for (int i = 0; i < 100000; ++i)
        lines.append(QString::number(13000000000LL + i));
    frm->NumberList()->setLines(lines);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), lines.join("\n"));

    // The keys move through the whole list and keep the current line in sight.
    QTest::keyClick(view(), Qt::Key_End, Qt::ControlModifier);
    const QModelIndex last = frm->NumberList()->index(lines.size() - 1);
    EXPECT_EQ(view()->currentIndex(), last);
    // The last row must lie inside the viewport, and hit-testing its centre must return it. This
    // checks that the view scrolled to it and that its geometry holds at 100000 rows.
    EXPECT_TRUE(view()->viewport()->rect().contains(view()->visualRect(last)));
    EXPECT_EQ(view()->indexAt(view()->visualRect(last).center()), last);
    QTest::keyClick(view(), Qt::Key_PageUp);
    QTest::keyClick(view(), Qt::Key_Up);
    const int row = view()->currentIndex().row();
    // PageUp and then Up must leave the current row above the last two. The row must still
    // hit-test to itself, so it stays in sight.
    EXPECT_LT(row, lines.size() - 2);
    EXPECT_EQ(view()->indexAt(view()->visualRect(view()->currentIndex()).center()).row(), row);
}

}  // namespace
