// The lucky-draw page: the checks before a draw, the rolling display on the event loop, distinct
// winners, the result area after an import, saving the winners, and no rolling once the window
// has closed.
#include "MainWindowFixture.h"

#include "ui_FrmLuckDraw.h"

#include "platform/Gbk.h"
#include "ui/luckdraw/uFrameLuckDraw.h"
#include "ui/send/uDialogImportMobileNumber.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QSet>

namespace {

TEST(LuckDrawWinners, AreDistinctLinesInTheNumberAskedFor)
{
    // Six lines; five winners leave exactly one out each draw.
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("1380000000%1").arg(i);
    QSet<QString> everLeftOut;
    // Each of 200 seeds must give five distinct lines.
    for (quint64 seed = 1; seed <= 200; ++seed) {
        const QStringList winners = TFrmLuckDraw::DrawWinners(lines, 5, seed);
        ASSERT_EQ(winners.size(), 5);
        const QSet<QString> distinct(winners.begin(), winners.end());
        ASSERT_EQ(distinct.size(), 5) << seed;
        for (const QString &l : lines)
            if (!distinct.contains(l))
                everLeftOut.insert(l);
    }
    // Over many draws every line is left out at some time: no position is favoured for good.
    EXPECT_EQ(everLeftOut.size(), 6);
    // Asking for one winner gives a single line.
    EXPECT_EQ(TFrmLuckDraw::DrawWinners(lines, 1, 7).size(), 1);
}

// The window around the page: its number import is the import dialog.
class ImportHost : public ILuckDrawHost {
public:
    // The import dialog fills numbers and returns whether it was accepted.
    bool ImportMobileNumbers(QStringList &numbers) override { return dialog->Execute(numbers); }
    TDlgImportMobileNumber *dialog = nullptr;
};

class LuckDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        import = std::make_unique<TDlgImportMobileNumber>();
        host.dialog = import.get();
        window.resize(600, 400);
        // The page is a child of window, so closing or showing the window reaches it; u points at
        // its generated widgets.
        frame = new TFrmLuckDraw(&host, &window);
        u = frame->ui();
        window.show();
    }

    // A text file of count numbers, imported through the number import dialog (OK or cancelled).
    void importNumbers(int first, int count, bool ok = true)
    {
        QByteArray text;
        for (int i = first; i < first + count; ++i)
            text += QStringLiteral("139%1\r\n").arg(i, 8, 10, QLatin1Char('0')).toLatin1();
        const QString path = dir.file(QStringLiteral("n%1.txt").arg(first));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // The fake file dialog answers the import dialog's request with this path.
        files.choose(path);
        // The import dialog runs modally inside the click, so a 10 ms timer drives it from its own
        // event loop: once it is visible, it clicks suiButton3, then suiButton1 to accept or
        // rejects.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!import->isVisible())
                return;
            poll.stop();
            QTest::mouseClick(ctl<QPushButton>(import, "suiButton3"), Qt::LeftButton);
            if (ok)
                QTest::mouseClick(ctl<QPushButton>(import, "suiButton1"), Qt::LeftButton);
            else
                import->reject();
        });
        poll.start(10);
        // Returns only after the import dialog has closed.
        QTest::mouseClick(u->btnImportNumbers, Qt::LeftButton);
    }

    // One number per line; empty lines are dropped.
    QStringList numbers() const { return u->edtNumbers->toPlainText().split('\n', Qt::SkipEmptyParts); }
    QStringList winners() const { return u->edtResult->toPlainText().split(','); }
    void setCount(const QString &count) { u->edtCount->setText(count); }
    void start() { QTest::mouseClick(u->btnDo, Qt::LeftButton); }
    void stop() { QTest::mouseClick(u->btnStop, Qt::LeftButton); }

    // The texts the display showed while the event loop ran for ms.
    QSet<QString> shownFor(int ms)
    {
        // Records the display text after each 5 ms slice of events; a single text means the
        // display did not move.
        QSet<QString> seen;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            seen.insert(u->lblNumberShow->text());
        }
        return seen;
    }

    TestDir dir;
    FakeMessageSink msgs;
    FakeFileDialogs files;
    std::unique_ptr<TDlgImportMobileNumber> import;
    ImportHost host;
    QWidget window;
    TFrmLuckDraw *frame = nullptr;
    Ui::FrmLuckDraw *u = nullptr;
};

TEST_F(LuckDraw, ChecksBeforeADrawLeaveThePageAsItWas)
{
    EXPECT_FALSE(u->pnlDone->isVisible());
    start();
    // No numbers imported yet.
    EXPECT_EQ(shownTexts(msgs), QStringList{"请导入要抽奖的手机号码！"});

    importNumbers(1, 5);
    ASSERT_EQ(numbers().size(), 5);
    const struct {
        const char *count;
        const char *message;
    } cases[] = {
        {"0", "请设定中奖号码个数！"},
        {"", "请设定中奖号码个数！"},
        {"99999999999", "请设定中奖号码个数！"},
        {"5", "中奖号码个数必须小于导入的号码个数！"},
    };
    for (const auto &c : cases) {
        msgs.shown.clear();
        setCount(c.count);
        start();
        EXPECT_EQ(shownTexts(msgs), QStringList{c.message}) << c.count;
        EXPECT_FALSE(frame->Rolling());
        EXPECT_TRUE(u->btnDo->isVisible());
        EXPECT_FALSE(u->btnStop->isVisible());
        EXPECT_TRUE(u->edtCount->isEnabled());
        EXPECT_TRUE(u->btnImportNumbers->isEnabled());
        EXPECT_FALSE(u->pnlDone->isVisible());
        // Focus goes back to the count field.
        EXPECT_EQ(window.focusWidget(), u->edtCount) << c.count;
    }
}

TEST_F(LuckDraw, TheDisplayRollsOnTheEventLoopUntilStoppedThenDistinctWinnersAreDrawn)
{
    importNumbers(1, 5);
    setCount("4");
    start();
    // The click has returned: the display moves on from the event loop.
    EXPECT_TRUE(frame->Rolling());
    EXPECT_TRUE(u->pnlDone->isVisible());
    EXPECT_EQ(u->lblStatus->text(), "抽奖进行中...");
    EXPECT_EQ(u->lblNumberShow->font().pointSize(), 24);
    EXPECT_FALSE(u->btnDo->isVisible());
    EXPECT_TRUE(u->btnStop->isVisible());
    EXPECT_FALSE(u->edtCount->isEnabled());
    EXPECT_FALSE(u->btnImportNumbers->isEnabled());
    QSet<QString> rolled;
    // Waits up to 10 s until the display has shown two different texts; the comma expression
    // inserts the current text before each size check.
    QTRY_VERIFY_WITH_TIMEOUT((rolled.insert(u->lblNumberShow->text()), rolled.size() > 1), 10000);

    stop();
    EXPECT_FALSE(frame->Rolling());
    EXPECT_EQ(u->lblStatus->text(), "抽奖结束");
    const QStringList w = winners();
    // Four distinct winners, all from the imported list, with no trailing comma.
    EXPECT_EQ(w.size(), 4);
    EXPECT_EQ(QSet<QString>(w.begin(), w.end()).size(), 4);
    for (const QString &n : w)
        EXPECT_TRUE(numbers().contains(n)) << n.toStdString();
    EXPECT_FALSE(u->edtResult->toPlainText().endsWith(','));
    EXPECT_TRUE(u->btnDo->isVisible());
    EXPECT_TRUE(u->edtCount->isEnabled());
    EXPECT_EQ(shownFor(60).size(), 1);  // stopped for good

    // One winner is the number alone.
    setCount("1");
    start();
    stop();
    EXPECT_EQ(winners().size(), 1);
    // A single 11-digit number and no comma.
    EXPECT_EQ(u->edtResult->toPlainText().size(), 11);
}

TEST_F(LuckDraw, ImportingAddsOnlyNewNumbersAndHidesTheResultACancelKeepsEverything)
{
    importNumbers(1, 3);
    setCount("1");
    start();
    stop();
    ASSERT_TRUE(u->pnlDone->isVisible());

    // A cancelled import changes neither the numbers nor the result area.
    importNumbers(3, 3, false);
    EXPECT_EQ(numbers().size(), 3);
    EXPECT_TRUE(u->pnlDone->isVisible());

    importNumbers(3, 3);  // 3 is there already
    EXPECT_EQ(numbers(), (QStringList{"13900000001", "13900000002", "13900000003", "13900000004", "13900000005"}));
    // An import that completes hides the result area.
    EXPECT_FALSE(u->pnlDone->isVisible());
}

TEST_F(LuckDraw, WinnersAreSavedAsGbkLinesWithCrLfAndAFailedWriteIsReported)
{
    importNumbers(1, 3);
    setCount("2");
    start();
    stop();
    // The fake dialog returns this path; the page proposes the same file name and title.
    const QString file = dir.file("中奖号码.txt");
    files.choose(file);
    QTest::mouseClick(u->btnSave, Qt::LeftButton);
    ASSERT_EQ(files.asked.last().request.fileName, "中奖号码.txt");
    EXPECT_EQ(files.asked.last().request.title, "保存中奖号码到文件...");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The result text in GBK followed by one CRLF.
    EXPECT_EQ(f.readAll(), gbk::encode(u->edtResult->toPlainText()) + "\r\n");
    EXPECT_TRUE(msgs.shown.isEmpty());

    // A folder that does not exist, so the write fails and one message with the save-failure
    // prefix is shown.
    files.choose(dir.file("no-such-folder/x.txt"));
    QTest::mouseClick(u->btnSave, Qt::LeftButton);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("保存文件失败！>>"));
}

TEST_F(LuckDraw, ClosingTheWindowStopsTheDisplayAndDestroyingThePageEndsTheDraw)
{
    importNumbers(1, 5);
    setCount("2");
    start();
    ASSERT_TRUE(frame->DisplayMoving());
    // Closing the window stops the display; showing it again resumes.
    window.close();
    EXPECT_FALSE(frame->DisplayMoving());
    EXPECT_EQ(shownFor(60).size(), 1);
    window.show();
    EXPECT_TRUE(frame->DisplayMoving());

    // Another page of the window shown in front: the draw goes on.
    frame->hide();
    EXPECT_TRUE(frame->DisplayMoving());
    frame->show();

    // Deleting the page mid-draw, then running the loop for 60 ms, lets any timer still aimed at
    // the page fire.
    delete frame;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60)  // nothing fires into the page that is gone
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace
