// The main window driven offscreen: its login before the first show, status bar, navigation,
// service contacts, backup and restore, the tray, closing, and the refusals while a send runs.
#include "MainWindowFixture.h"
#include "PeakMemory.h"
#include "QtPrinters.h"
#include "ReadmePictures.h"
#include "TestDb.h"

#include "ui_DlgSetting.h"

#include "store/uCustomerType.h"
#include "ui/customers/uFrameCustomer.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/MyCoolTrayIcon.h"
#include "ui/kit/NimoImageButton.h"
#include "ui/kit/Skin.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/send/uNumberListModel.h"
#include "ui/settings/uDialogSetting.h"
#include "ui/shell/uFormMain.h"
#include "ui/shell/uProgramMain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTreeWidget>

#include <csignal>
#include <functional>
#include <httplib.h>
#include <sys/resource.h>
#include <thread>

namespace {

class MainWindow : public UiWithGateway {
protected:
    // Creates the main window and answers its login dialog; nullptr when the login was cancelled.
    std::unique_ptr<TFormMain> create(const QString &account = "demo", const QString &pswd = "demo123",
                                      bool cancel = false)
    {
        return createMainWindow(account, pswd, cancel);
    }

    // Most tests want a visible window. Showing is skipped when the login was cancelled, so the
    // null result reaches the caller's ASSERT_NE instead of being dereferenced here.
    std::unique_ptr<TFormMain> createAndShow()
    {
        auto form = create();
        if (form)
            form->show();
        return form;
    }

    // Only direct children of the contents panel are counted, so widgets nested inside a button
    // never inflate the count. The list order is not the on-screen order, which is why callers
    // sort by Tag before checking positions.
    QList<TNimoImageButton *> contactButtons(TFormMain *form)
    {
        return ctl<QWidget>(form, "pnlServiceQQsContents")
            ->findChildren<TNimoImageButton *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The value of a system parameter as a fresh connection reads it from the file.
    QString storedParam(const QString &name)
    {
        // A separate connection, not dm's, so the value read is what actually reached tavolin.db
        // on disk. This matters after a restore has replaced the file under the data module.
        db::Connection c;
        openKeyed(c, dir.file("tavolin.db"));
        db::Query q(&c);
        // The name is placed into the SQL with arg(). Every caller in this file passes a fixed
        // literal such as "Marker" or "RecordSaveDays".
        q.setSql(QStringLiteral("select ParamValue from SystemParams where ParamName='%1'").arg(name));
        q.open();
        // A missing row gives an empty QString. A parameter that was never written therefore
        // compares equal to one stored as empty, which the restore test relies on.
        return q.eof() ? QString() : q.asString(0);
    }
};

TEST_F(MainWindow, CancelledLoginNeverShowsTheWindow)
{
    auto form = create("demo", "demo123", true);
    EXPECT_EQ(form, nullptr);
    // A zero balance count and a zero UserId together show that cancelling stops before any
    // gateway request or user switch happens.
    EXPECT_EQ(balanceRequests(), 0);
    EXPECT_EQ(dm->UserId, 0);
}

TEST_F(MainWindow, AfterLoginShowsTheFirstPageAndTheAccountInTheStatusBar)
{
    // A stored account added before the login makes demo's UserId 2. The SmsRecords rows below can
    // then be split between two users.
    addStoredAccount("someone", "x", "0", "2026-01-01 08:00:00");
    // Only demo's rows for the current day count toward the status bar. Of the three rows, only
    // the first qualifies, with SendCount 7. The row from the other day (5) and user 1's row (3)
    // are left out, giving "[7]".
    dm->UniConnection1.execSql("insert into SmsRecords (UserId,SendTime,TotalCount,SendCount) values "
                               "(2,'2026-06-12 09:00:00',9,7),(2,'2026-06-11 09:00:00',5,5),"
                               "(1,'2026-06-12 09:00:00',3,3)");
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(dm->UserId, 2);

    EXPECT_EQ(form->windowTitle(), "Kestrix");
    EXPECT_EQ(form->StatusPanelText(0), "当前用户：demo");
    EXPECT_EQ(form->StatusPanelText(1), "今日已发短信[7]条");
    // Panel 2 must equal the product summary the SMS interface builds, and that summary must carry
    // the remaining-balance part.
    EXPECT_EQ(form->StatusPanelText(2), SmsInterface->GetProducts());
    EXPECT_TRUE(form->StatusPanelText(2).contains("，余量"));
    // After login the stacked pages start on index 0, and the current navigation label is the
    // prompt label, shown in bold.
    EXPECT_EQ(ctl<QStackedWidget>(form, "nbClient")->currentIndex(), 0);
    EXPECT_EQ(form->CurrentLabel(), ctl<TLinkLabel>(form, "lblPrompt"));
    EXPECT_TRUE(ctl<TLinkLabel>(form, "lblPrompt")->font().bold());
    EXPECT_EQ(ctl<QTabWidget>(form->FrmSendSms, "pcSendSms")->currentIndex(), 0);
    EXPECT_EQ(ctl<QTabWidget>(form->FrmSendSms, "pcSendSms")->tabText(0), "普通短信");
    EXPECT_EQ(ctl<QTabWidget>(form->FrmSendSms, "pcSendSms")->tabText(1), "变量短信");
    EXPECT_FALSE(ctl<QLabel>(form, "pnlSendProgress")->isVisible());
    EXPECT_FALSE(ctl<TNimoImageButton>(form, "btnSubAccountManager")->isVisible());  // demo is no agent
    EXPECT_TRUE(msgs.shown.isEmpty());
}

TEST_F(MainWindow, AgentAccountSeesTheSubAccountButton)
{
    auto form = create("agent", "agent123");
    ASSERT_NE(form, nullptr);
    form->show();
    // QTRY_VERIFY keeps running the event loop while it polls. The button's visibility therefore
    // still counts if it is set by queued work after show().
    QTRY_VERIFY(ctl<TNimoImageButton>(form, "btnSubAccountManager")->isVisible());
    EXPECT_TRUE(ui::commandState().agent());
}

TEST_F(MainWindow, NavigationMovesTheBoldLabelAndASecondClickDoesNothing)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // Each navigation label paired with the nbClient page index it must select. The order visits
    // every page and ends back on the prompt, so every step has a different previous label to
    // check.
    const struct {
        TLinkLabel *label;
        int page;
    } steps[] = {{ctl<TLinkLabel>(form, "lblSmsRecords"), 3},
                 {ctl<TLinkLabel>(form, "lblSendSms"), 1},
                 {ctl<TLinkLabel>(form, "lblCustomer"), 2},
                 {ctl<TLinkLabel>(form, "lblLuckDraw"), 4},
                 {ctl<TLinkLabel>(form, "lblPrompt"), 0}};
    TLinkLabel *previous = ctl<TLinkLabel>(form, "lblPrompt");
    for (const auto &s : steps) {
        QTest::mouseClick(s.label, Qt::LeftButton);
        EXPECT_EQ(ctl<QStackedWidget>(form, "nbClient")->currentIndex(), s.page) << s.label->text().toStdString();
        EXPECT_TRUE(s.label->font().bold());
        // On the first step the previous label is lblPrompt, which is bold from login and must
        // lose its bold. The guard only matters if two consecutive steps used the same label.
        if (previous != s.label) {
            EXPECT_FALSE(previous->font().bold());
        }
        previous = s.label;
    }

    QTest::mouseClick(ctl<TLinkLabel>(form, "lblSmsRecords"), Qt::LeftButton);
    // The spy is connected after the first click, so it sees only the repeated click on the
    // already current label. That click must not emit currentChanged.
    QSignalSpy pageChanges(ctl<QStackedWidget>(form, "nbClient"), &QStackedWidget::currentChanged);
    QTest::mouseClick(ctl<TLinkLabel>(form, "lblSmsRecords"), Qt::LeftButton);
    EXPECT_EQ(pageChanges.count(), 0);
    EXPECT_EQ(form->CurrentLabel(), ctl<TLinkLabel>(form, "lblSmsRecords"));
    EXPECT_TRUE(ctl<TLinkLabel>(form, "lblSmsRecords")->font().bold());
}

TEST_F(MainWindow, ServiceContactsFillTwoColumnsAndAreRebuiltOnEveryShow)
{
    // Five name=number pairs separated by newlines. The name before '=' becomes the button text
    // and the number after it becomes the tool tip.
    dm->SetSystemParam("ServiceQQs", "客服一=10001\n客服二=10002\n客服三=10003\n客服四=10004\n客服五=10005");
    openModule();
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);

    QList<TNimoImageButton *> buttons = contactButtons(form.get());
    ASSERT_EQ(buttons.size(), 5);
    // Sorting by Tag puts the buttons in the order of the pairs, which the text and tool-tip
    // checks below assume.
    std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->Tag() < b->Tag(); });
    const int h = buttons[0]->height();
    EXPECT_EQ(h, 22 + buttons[0]->lineHeight() + 4);  // sized by the 77 x 22 template picture
    // Two columns, at x 0 and x 81 (77 wide plus a 4 pixel gap), with rows h+4 apart. Five buttons
    // fill two full rows, and the fifth starts a third row at y 2*(h+4).
    const QPoint expected[] = {{0, 0}, {81, 0}, {0, h + 4}, {81, h + 4}, {0, 2 * (h + 4)}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(buttons[k]->pos(), expected[k]) << k;
        EXPECT_EQ(buttons[k]->width(), 77);
        EXPECT_EQ(buttons[k]->Text(), QStringLiteral("客服") + QString("一二三四五").at(k));
        EXPECT_EQ(buttons[k]->toolTip(), QString::number(10001 + k));
        EXPECT_EQ(buttons[k]->font().pointSize(), 9);
    }

    // The third button carries number 10003. Clicking it must hand exactly one URL containing that
    // number to the desktop fake.
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    ASSERT_EQ(desktop.openedUrls.size(), 1);
    EXPECT_TRUE(desktop.openedUrls[0].toString().contains("10003")) << desktop.openedUrls[0].toString().toStdString();

    form->hide();
    form->show();
    // Hiding and showing again rebuilds the panel. A count of 5 rather than 10 shows the old
    // buttons are removed before the new ones are made.
    EXPECT_EQ(contactButtons(form.get()).size(), 5);
}

TEST_F(MainWindow, NoticePageIsLoadedFromItsAddressOnShowing)
{
    httplib::Server notices;
    notices.set_keep_alive_max_count(1);  // no idle connection for stop() to wait out
    notices.Get("/notice.html", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<p>今日公告：系统维护</p>", "text/html; charset=utf-8");
    });
    // Binding to any free port on loopback avoids clashes between test runs. A port of zero or
    // below means the bind failed.
    const int port = notices.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // listen_after_bind blocks, so the server runs on its own thread while the window fetches the
    // page on the GUI thread.
    std::thread server([&] { notices.listen_after_bind(); });
    dm->SetSystemParam("NoticeWebSite", QStringLiteral("http://127.0.0.1:%1/notice.html").arg(port));

    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // The fetch is asynchronous, so the event loop is polled for up to 10 seconds until the
    // browser holds any text.
    QTRY_VERIFY_WITH_TIMEOUT(!ctl<QTextBrowser>(form, "brsNotice")->toPlainText().isEmpty(), 10000);
    // stop() comes before join(), because join() would otherwise wait forever on the
    // still-listening server thread.
    notices.stop();
    server.join();
    // The browser renders the HTML, so only the paragraph's text remains in its plain-text form.
    EXPECT_EQ(ctl<QTextBrowser>(form, "brsNotice")->toPlainText(), "今日公告：系统维护");
}

TEST_F(MainWindow, AnEndlessNoticePageEndsAtItsCap)
{
    // The simulator streams the notice without ever ending it. Only a size cap in the fetching
    // code can end the transfer.
    sim.script("notice.html", GatewaySimulator::Fault::endless());
    dm->SetSystemParam("NoticeWebSite", sim.baseUrl() + "notice.html");
    // The measure starts before the window exists, so the reported growth covers the whole
    // download.
    const peakmem::Measure peak;
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!ctl<QTextBrowser>(form, "brsNotice")->toPlainText().isEmpty(), 5000);
    // The browser shows a message in place of the page, stating that the reply passed 1 MB and
    // receiving was stopped.
    EXPECT_EQ(ctl<QTextBrowser>(form, "brsNotice")->toPlainText(), "服务器应答超过1MB，已中止接收");
    // ok() is false where peak memory cannot be measured, and then only the message is checked.
    if (peak.ok()) {
        // A 100 MB bound is far above the 1 MB cap, so only buffering that grows without limit
        // fails it.
        EXPECT_LT(peak.growthMb(), 100.0);
    }
}

TEST_F(MainWindow, NoServiceContactsLeaveThePanelEmpty)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // The fixture sets no ServiceQQs parameter, so the panel must have no buttons at all.
    EXPECT_TRUE(contactButtons(form.get()).isEmpty());
}

TEST_F(MainWindow, BackupProposesATimeStampedNameAndReportsTheResult)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    const QString target = dir.file("copy.db");
    // choose() pre-answers the next file dialog with this path, so the backup runs without
    // interaction.
    files.choose(target);
    ctl<QAction>(form, "mnuBackupDatabase")->trigger();

    ASSERT_EQ(files.asked.size(), 1);
    const ui::FileDialogRequest &r = files.asked[0].request;
    EXPECT_EQ(r.title, "备份数据库到...");
    // The proposed name is a literal timestamp. The window builds it from the clock the fixture
    // controls.
    EXPECT_EQ(r.fileName, "20260612143005.db");
    // Both sides are made absolute, because the dialog's directory may be spelled differently from
    // DatabaseBackupDir() while naming the same folder.
    EXPECT_EQ(QDir(r.directory).absolutePath(), QDir(dm->DatabaseBackupDir()).absolutePath());
    EXPECT_EQ(r.filter, "数据库文件(*.db)");
    EXPECT_EQ(r.defaultSuffix, "db");
    EXPECT_EQ(shownTexts(msgs), QStringList({"备份完成！"}));
    EXPECT_TRUE(QFile::exists(target));

    // An empty choice stands for a cancelled dialog. The message count staying at 1 shows that a
    // cancelled backup reports nothing.
    files.choose(QString());  // cancelled
    ctl<QAction>(form, "mnuBackupDatabase")->trigger();
    EXPECT_EQ(msgs.shown.size(), 1);
}

TEST_F(MainWindow, BackupOntoTheDatabaseItselfFailsAndChangesNothing)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // Snapshot the database bytes first, so the refusal can be shown to have written nothing.
    const QByteArray before = [&] {
        QFile f(dir.file("tavolin.db"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The "/./" segment names the database by a different string. The refusal therefore cannot
    // rest on comparing the paths as written.
    files.choose(dir.path() + "/./tavolin.db");
    ctl<QAction>(form, "mnuBackupDatabase")->trigger();

    ASSERT_EQ(msgs.shown.size(), 1);
    // The failure and, after ">>", why.
    EXPECT_TRUE(msgs.shown[0].text.startsWith("备份失败！>>不能把文件复制到它自身"))
        << msgs.shown[0].text.toStdString();
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    QFile f(dir.file("tavolin.db"));
    f.open(QIODevice::ReadOnly);
    // The database file must be byte for byte what it was before the attempt.
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(MainWindow, RestoreOfAFileThatDoesNotOpenChangesNothing)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    const QString bad = dir.file("bad.db");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' form a file with content but no valid database header, so opening it as a
    // database fails.
    f.write(QByteArray(8192, 'x'));
    f.close();
    files.choose(bad);
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();

    EXPECT_EQ(shownTexts(msgs), QStringList({"无法打开选择的数据库！"}));
    EXPECT_EQ(msgs.shown[0].caption, "提示");
    // A refusal at this stage makes no safety backup, keeps the current connection and asks for no
    // restart.
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_TRUE(dm->UniConnection1.connected());
    EXPECT_TRUE(desktop.restarts.isEmpty());
}

TEST_F(MainWindow, RestoreOfAnEmptyOrForeignFileChangesNothing)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // Opening for writing and closing at once leaves a zero-length file.
    QFile(dir.file("empty.db")).open(QIODevice::WriteOnly);
    {
        db::Connection c;
        // The foreign file opens with the right key but holds only an unrelated table. The check
        // has to reject it by its contents.
        openKeyed(c, dir.file("foreign.db"));
        c.execSql("create table Orders (x)");
    }
    for (const char *name : {"empty.db", "foreign.db"}) {
        files.choose(dir.file(name));
        // An OK answer is queued each time, so a confirmation would be accepted if one were shown.
        // The expected texts show the refusal comes before any question.
        msgs.answer(ui::mrOk);
        form->findChild<QAction *>("mnuRestoreDatabase")->trigger();
    }
    EXPECT_EQ(shownTexts(msgs), QStringList({"无法打开选择的数据库！", "无法打开选择的数据库！"}));
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_TRUE(desktop.restarts.isEmpty());
    // The empty file is still zero bytes, so probing it did not turn it into a database.
    EXPECT_EQ(QFileInfo(dir.file("empty.db")).size(), 0);
}

TEST_F(MainWindow, RestoreReplacesTheDatabaseAfterASafetyBackupAndRestarts)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    const QString saved = dir.file("saved.db");
    // The backup is taken first and the marker is written after it. The marker is then in the live
    // database but not in saved.db.
    ASSERT_TRUE(dm->BackupDatabase(saved));
    dm->SetSystemParam("Marker", "changed after the backup");

    files.choose(saved);
    msgs.answer(ui::mrOk);
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();

    // The confirmation names the chosen file, and the success message tells the user to sign in
    // again.
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要恢复到数据库<saved.db>？", "数据库已恢复，请重新登录系统！"}));
    EXPECT_EQ(msgs.shown[0].caption, "确认");
    EXPECT_EQ(files.asked[0].request.title, "选择备份的数据库...");
    // Exactly one safety backup of the live database is made, named by the clock's timestamp.
    EXPECT_EQ(backups(), QStringList({"20260612143005.db"}));
    EXPECT_EQ(desktop.restarts.size(), 1);
    // A restart is requested through the desktop fake and the window hides itself.
    EXPECT_FALSE(form->isVisible());
    // The marker is gone from the file, so the live database now holds saved.db's state.
    EXPECT_EQ(storedParam("Marker"), "");
    // The safety backup holds the state from before the restore.
    db::Connection c;
    // Opening the safety backup shows it holds the marker, which proves it was taken before the
    // file was replaced.
    openKeyed(c, QDir(dm->DatabaseBackupDir()).filePath(backups().value(0)));
    db::Query q(&c);
    q.setSql("select ParamValue from SystemParams where ParamName='Marker'");
    q.open();
    EXPECT_EQ(q.asString(0), "changed after the backup");
}

TEST_F(MainWindow, RestoreDeclinedOrOfTheDatabaseItselfChangesNothing)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    const QString saved = dir.file("saved.db");
    ASSERT_TRUE(dm->BackupDatabase(saved));

    files.choose(saved);
    // The first attempt is declined at the confirmation, so it must change nothing.
    msgs.answer(ui::mrCancel);
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();
    // The second attempt picks the live database itself.
    files.choose(dir.file("tavolin.db"));
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();

    // Two messages in all: the declined confirmation and the note that the live database was
    // chosen. No confirmation is shown for the second attempt.
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_EQ(msgs.shown[1].text, "选择的是当前正在使用的数据库，无需恢复！");
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_TRUE(dm->UniConnection1.connected());
    EXPECT_TRUE(desktop.restarts.isEmpty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindow, RestoreWhoseSafetyBackupFailsStopsWithNothingChanged)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    const QString saved = dir.file("saved.db");
    ASSERT_TRUE(dm->BackupDatabase(saved));
    dm->SetSystemParam("Marker", "current");
    // The backup folder is taken by a plain file: no backup can be written there.
    QDir(dm->DatabaseBackupDir()).removeRecursively();
    // cleanPath drops any trailing separator, so the plain file takes exactly the folder's name.
    QFile blocker(QDir::cleanPath(dm->DatabaseBackupDir()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    files.choose(saved);
    msgs.answer(ui::mrOk);
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();

    // The confirmation comes first. The second message reports that the safety backup failed and
    // the restore was cancelled, with the write error after ">>".
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_TRUE(msgs.shown[1].text.startsWith("无法备份当前数据库，恢复已取消！>>无法写入文件"))
        << msgs.shown[1].text.toStdString();
    EXPECT_EQ(msgs.shown[1].caption, "错误");
    EXPECT_TRUE(dm->UniConnection1.connected());
    // The marker is still "current", so the live database was not touched.
    EXPECT_EQ(dm->GetSystemParam("Marker", ""), "current");
    EXPECT_TRUE(desktop.restarts.isEmpty());
}

TEST_F(MainWindow, RestoreWhoseCopyFailsReportsItAndGoesOnWithTheCurrentDatabase)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    const QString saved = dir.file("saved.db");
    ASSERT_TRUE(dm->BackupDatabase(saved));
    dm->SetSystemParam("Marker", "current");
    // The chosen file goes away while the question is on screen, so the copy cannot be made.
    struct VanishingFileSink : FakeMessageSink {
        QString file;
        int showMessage(const QString &text, const QString &caption, QMessageBox::Icon icon, int buttons) override
        {
            // Only the two-button box, the confirmation, triggers the removal. Single-button
            // reports pass through unchanged.
            if (buttons == 2)
                QFile::remove(file);
            return FakeMessageSink::showMessage(text, caption, icon, buttons);
        }
    } sink;
    sink.file = saved;
    files.choose(saved);
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();

    EXPECT_EQ(shownTexts(sink),
              QStringList({"确认要恢复到数据库<saved.db>？", "无法替换当前数据库，恢复失败！>>文件不存在：" + saved}));
    // The safety backup was written before the copy was attempted, so one exists even though the
    // restore failed.
    EXPECT_EQ(backups().size(), 1);
    EXPECT_TRUE(dm->UniConnection1.connected());
    // The reopened connection has its report tables again.
    EXPECT_EQ(scalar(dm->UniConnection1, "select count(*) from sqlite_temp_master where name like 'tmpQuery%'"), "3");
    EXPECT_EQ(dm->GetSystemParam("Marker", ""), "current");
    EXPECT_TRUE(desktop.restarts.isEmpty());
    EXPECT_TRUE(form->isVisible());
}

// Under a file-size limit (ulimit -f) a write past it fails as a full disk does, and is said: the
// program ignores SIGXFSZ from its start, which would otherwise end it without a word.
TEST_F(MainWindow, UnderAFileSizeLimitRestoreAndBackupSayTheDiskIsFull)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // A backup to restore that is larger than the limit; the current database stays below it.
    const QString big = dir.file("big.db");
    // The backup starts as a copy of the current database and is then made larger.
    ASSERT_TRUE(dm->BackupDatabase(big));
    {
        db::Connection c;
        openKeyed(c, big);
        // 1000 rows, each holding the hex of 1000 random bytes (2000 characters), add about 2 MB.
        // That pushes big.db more than 1 MB past the current file, as the next assertion requires.
        c.execSql("with recursive n(i) as (select 1 union all select i+1 from n where i<1000) "
                  "insert into SmsNotes (TypeId,SmsNote) select 1,hex(randomblob(1000)) from n");
    }
    const qint64 current = QFileInfo(dir.file("tavolin.db")).size();
    ASSERT_GT(QFileInfo(big).size(), current + 1024 * 1024);

    // The handler is first set back to the default and the old one kept. IgnoreFileSizeLimitSignal
    // is then what makes SIGXFSZ ignored, and the old handler is put back later.
    const auto previous = std::signal(SIGXFSZ, SIG_DFL);
    IgnoreFileSizeLimitSignal();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is changed and the hard limit is kept. The test can therefore raise the
    // limit back to its saved value without privilege.
    const auto limitFiles = [&](qint64 bytes) {
        rlimit limit = saved;
        limit.rlim_cur = rlim_t(bytes);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    };
    // A limit of the current size plus 256 KB lets the live database be written but not the
    // roughly 2 MB larger backup.
    limitFiles(current + 256 * 1024);

    files.choose(big);
    msgs.answer(ui::mrOk);
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();
    ASSERT_EQ(msgs.shown.size(), 2);
    // The write failure is reported as a full disk, with the database path in native separators.
    EXPECT_EQ(msgs.shown[1].text, "无法替换当前数据库，恢复失败！>>无法写入文件 " +
                                      QDir::toNativeSeparators(dir.file("tavolin.db")) + "：磁盘空间不足");
    EXPECT_TRUE(dm->UniConnection1.connected());
    EXPECT_TRUE(desktop.restarts.isEmpty());

    // The database grows past the limit: its backup is cut short and said so.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    // The live database grows by about 2 MB, past the limit set again below. Its own backup
    // therefore cannot be completed.
    dm->UniConnection1.execSql("with recursive n(i) as (select 1 union all select i+1 from n where i<1000) "
                               "insert into SmsNotes (TypeId,SmsNote) select 1,hex(randomblob(1000)) from n");
    limitFiles(current + 256 * 1024);
    const QString copy = dir.file("copy.db");
    files.choose(copy);
    ctl<QAction>(form, "mnuBackupDatabase")->trigger();
    // The limit is lifted before any assertion can return early, so later file writes in this
    // process are not cut short.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previous);

    ASSERT_EQ(msgs.shown.size(), 3);
    EXPECT_EQ(msgs.shown[2].text, "备份失败！>>无法写入文件 " + QDir::toNativeSeparators(copy) + "：磁盘空间不足");
    // The cut-short copy is removed rather than left in place as a truncated backup.
    EXPECT_FALSE(QFile::exists(copy));
    // Nothing cut is left under any name, and the database was never replaced.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp*"}, QDir::Files), QStringList());
    EXPECT_EQ(backups().size(), 1);
    // The 1000 rows added after the failed restore are still there, so the database kept its own
    // contents.
    EXPECT_EQ(scalar(dm->UniConnection1, "select count(*) from SmsNotes"), "1000");
    // The live file differs from big.db, so the failed restore never copied it over.
    EXPECT_NE(fileBytes(dir.file("tavolin.db")), fileBytes(big));
}

// A copy killed midway (a power cut, a kill) leaves its temporary file: the next backup or restore
// removes those of that exact pattern in its folder, and nothing else.
TEST_F(MainWindow, BackupAndRestoreRemoveWhatAKilledCopyLeftBehind)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    const QString saved = dir.file("saved.db");
    ASSERT_TRUE(dm->BackupDatabase(saved));
    const QDir backupDir(dm->DatabaseBackupDir());
    ASSERT_TRUE(backupDir.mkpath("."));
    const auto put = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cut");
    };
    // Only the target's own leftovers go: the folder may hold another copy's, still running.
    const QStringList leftoversInBackups = {"mine.db.tmpffffffff"};
    // Each of these differs from the target's pattern "mine.db.tmp" plus eight lowercase hex
    // digits. They have another base name, seven digits, upper case, an extra suffix, or no
    // temporary suffix at all. All of them must survive.
    const QStringList othersInBackups = {"notes.txt.tmp12345678",           "20260101080000.db.tmp0a1b2c3d",
                                         "20260101080000.db.tmp0a1b2c3",    "20260101080000.db.tmp0A1B2C3D",
                                         "20260101080000.db.tmp0a1b2c3d.x", "20260101080000.db"};
    for (const QString &name : leftoversInBackups + othersInBackups)
        put(backupDir.filePath(name));
    // Two leftovers beside the database: eight hex digits, which matches the pattern, and seven,
    // which does not.
    put(dir.file("tavolin.db.tmpdeadbeef"));
    put(dir.file("tavolin.db.tmpdeadbee"));

    files.choose(backupDir.filePath("mine.db"));
    ctl<QAction>(form, "mnuBackupDatabase")->trigger();
    EXPECT_EQ(shownTexts(msgs), QStringList({"备份完成！"}));
    QStringList expected = othersInBackups + QStringList{"mine.db"};
    expected.sort();
    // After the backup the folder holds the other names and the new mine.db. Only mine.db's own
    // leftover was removed.
    EXPECT_EQ(backupDir.entryList(QDir::Files, QDir::Name), expected);
    // A backup cleans only its own target's folder and name, so the database's leftover is still
    // there.
    EXPECT_TRUE(QFile::exists(dir.file("tavolin.db.tmpdeadbeef")));

    files.choose(saved);
    msgs.answer(ui::mrOk);
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();
    // Message 0 is the backup's, message 1 the restore confirmation and message 2 the restore's
    // success.
    EXPECT_EQ(msgs.shown.value(2).text, "数据库已恢复，请重新登录系统！");
    EXPECT_FALSE(QFile::exists(dir.file("tavolin.db.tmpdeadbeef")));
    // The seven-digit name does not match the pattern, so the restore leaves it.
    EXPECT_TRUE(QFile::exists(dir.file("tavolin.db.tmpdeadbee")));
}

// One exit scenario: the answer to the exit question, the BackupDatabaseExit value, and whether
// the window should close and how many safety backups should appear.
struct CloseCase {
    const char *name;
    int answer;
    // The value stored for BackupDatabaseExit. An empty string leaves the setting present but
    // empty.
    QString backupOnExit;
    bool closes;
    int backups;
};

using testsupport::operator<<;

class MainWindowClose : public MainWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowClose, AsksFirstAndBacksUpWhenSet)
{
    const CloseCase &c = GetParam();
    dm->SetSystemParam("BackupDatabaseExit", c.backupOnExit);
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    msgs.answer(c.answer);
    // The tool-bar exit button, the same one the ExitPath "ToolBar" case presses.
    QTest::mouseClick(ctl<TNimoImageButton>(form, "NimoImageButton2"), Qt::LeftButton);

    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要退出系统吗？"}));
    // The exit question offers two buttons, so it can be declined.
    EXPECT_EQ(msgs.shown[0].buttonCount, 2);
    EXPECT_EQ(form->isVisible(), !c.closes);
    EXPECT_EQ(backups().size(), c.backups);
}

// Only the value "1" makes a backup on exit. "0" and an empty value both close without one, and
// Cancel neither closes nor backs up.
INSTANTIATE_TEST_SUITE_P(Cases, MainWindowClose,
                         ::testing::Values(CloseCase{"Cancelled", ui::mrCancel, "1", false, 0},
                                           CloseCase{"WithBackup", ui::mrOk, "1", true, 1},
                                           CloseCase{"WithoutBackup", ui::mrOk, "0", true, 0},
                                           CloseCase{"BackupUnset", ui::mrOk, "", true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindow, BackupOnExitThatFailsIsSaidAndTheWindowStillCloses)
{
    dm->SetSystemParam("BackupDatabaseExit", "1");
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // The backup folder is taken by a plain file: no backup can be written there.
    QDir(dm->DatabaseBackupDir()).removeRecursively();
    QFile blocker(QDir::cleanPath(dm->DatabaseBackupDir()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    msgs.answer(ui::mrOk);
    // A direct close() takes the same route as the exit button: question first, then the backup.
    form->close();

    // The exit question, then the failed backup's error with the write error after ">>".
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_TRUE(msgs.shown[1].text.startsWith("备份失败！>>无法写入文件")) << msgs.shown[1].text.toStdString();
    EXPECT_EQ(msgs.shown[1].caption, "错误");
    // A failed backup on exit does not keep the window open.
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindow, TrayMenuExitAsksTheSameQuestion)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // Four entries: show the window, settings, a separator and exit, in that order.
    const QList<QAction *> items = form->TrayMenu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "显示主窗口(&M)");
    EXPECT_EQ(items[1]->text(), "系统设置(&S)");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "退出(&E)");
    msgs.answer(ui::mrCancel);
    // The tray's exit goes through the same question, and Cancel leaves the window shown.
    items[3]->trigger();
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要退出系统吗？"}));
    EXPECT_TRUE(form->isVisible());
}

// One minimise scenario: the MinTrayIcon value, whether the desktop fake reports a tray, and
// whether the window should end up in the tray.
struct TrayCase {
    const char *name;
    QString minTrayIcon;
    bool trayAvailable;
    bool toTray;
};

class MainWindowMinimise : public MainWindow, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(MainWindowMinimise, HidesToTheTrayOnlyWhenSetAndATrayExists)
{
    const TrayCase &c = GetParam();
    dm->SetSystemParam("MinTrayIcon", c.minTrayIcon);
    desktop.trayAvailable = c.trayAvailable;
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    form->showMinimized();
    // Processing events lets the window handle its state change before anything is checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(form->TrayIcon()->isVisible(), c.toTray);
    EXPECT_EQ(form->isVisible(), !c.toTray);
    if (!c.toTray)
        return;
    form->TrayMenu()->actions().at(0)->trigger();  // "显示主窗口(&M)"
    EXPECT_FALSE(form->TrayIcon()->isVisible());
    EXPECT_TRUE(form->isVisible());
    // Restoring from the tray also clears the minimised state, not just the visibility.
    EXPECT_FALSE(form->isMinimized());
}

// The window goes to the tray only when MinTrayIcon is "1" and a tray exists. "0", an empty value
// or a missing tray all leave it minimised and visible.
INSTANTIATE_TEST_SUITE_P(Cases, MainWindowMinimise,
                         ::testing::Values(TrayCase{"ToTray", "1", true, true},
                                           TrayCase{"NoTrayOnThisDesktop", "1", false, false},
                                           TrayCase{"SettingOff", "0", true, false},
                                           TrayCase{"SettingUnset", "", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A dialog open over the window goes to the tray with it and comes back with it, holding what was
// typed there; while the window is in the tray nothing modal stands in front of the icon.
TEST_F(MainWindow, AnOpenDialogGoesToTheTrayAndComesBackWithTheWindow)
{
    dm->SetSystemParam("MinTrayIcon", "1");
    desktop.trayAvailable = true;
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    new TDlgSetting(form.get());
    Ui::DlgSetting *u = DlgSetting->ui();

    // A snapshot of what is on screen at one moment: window, dialog and icon visibility, the
    // active modal widget and the typed days.
    struct Seen {
        bool formVisible = true, dialogVisible = true, trayVisible = false;
        QWidget *modal = nullptr;
        QString days;
    } inTray, back;
    int step = 0;
    QTimer poll;
    // The menu trigger below opens the dialog modally and returns only when it closes. Every step
    // therefore runs from this polling timer inside that modal loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        switch (step) {
        // Wait until the dialog is the active modal widget, then type into it and minimise the
        // window under it.
        case 0:
            if (QApplication::activeModalWidget() != DlgSetting)
                return;
            u->chkAutoDeleteRecords->setChecked(true);
            u->edtRecordSaveDays->setText("90");
            form->showMinimized();
            break;
        case 1:
            // Wait until the window has actually gone to the tray before taking the first snapshot
            // and double-clicking the icon.
            if (form->isVisible())
                return;
            inTray = {form->isVisible(), DlgSetting->isVisible(), form->TrayIcon()->isVisible(),
                      QApplication::activeModalWidget(), u->edtRecordSaveDays->text()};
            emit form->TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
            break;
        case 2:
            // The second snapshot comes after the return. Polling stops, and the OK button ends
            // the modal loop. The early return keeps step at 2.
            back = {form->isVisible(), DlgSetting->isVisible(), form->TrayIcon()->isVisible(),
                    QApplication::activeModalWidget(), u->edtRecordSaveDays->text()};
            poll.stop();
            QTest::mouseClick(u->suiButton1, Qt::LeftButton);
            return;
        }
        ++step;
    });
    poll.start(10);
    // A safety net: if the sequence stalls, the dialog is rejected after 10 seconds so trigger()
    // returns. A step below 2 then fails the assertion.
    QTimer::singleShot(10000, DlgSetting, [] { DlgSetting->reject(); });
    ctl<QAction>(form, "N9")->trigger();  // "系统设置", modal until closed

    ASSERT_EQ(step, 2);
    EXPECT_FALSE(inTray.formVisible);
    EXPECT_TRUE(inTray.trayVisible);
    EXPECT_FALSE(inTray.dialogVisible);
    EXPECT_EQ(inTray.modal, nullptr);
    EXPECT_TRUE(back.formVisible);
    EXPECT_FALSE(back.trayVisible);
    EXPECT_TRUE(back.dialogVisible);
    EXPECT_EQ(back.modal, DlgSetting);
    EXPECT_EQ(back.days, "90");
    // The dialog's OK after the return saved what was typed before the window went to the tray.
    EXPECT_FALSE(DlgSetting->isVisible());
    // The value typed before the window went to the tray reaches the stored parameters through the
    // dialog's OK.
    EXPECT_EQ(storedParam("RecordSaveDays"), "90");
}

TEST_F(MainWindow, SendsToAFewNumbersFromTheSendPage)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // The page is filled with two numbers by prepareNormalSend and must be on show, with the first
    // product selected.
    TFrmSendSms *page = prepareNormalSend(form.get(), {"13800138000", "13912345678"});
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(ctl<QComboBox>(page, "cmbSmsProductNormal")->currentIndex(), 0);
    // The simulator's count for the account today is read first, so the check below measures only
    // this send.
    const int sentBefore = int(sim.stats("demo", sysclock::today()).total);
    QTest::mouseClick(ctl<QPushButton>(page, "btnSendSmsNormal"), Qt::LeftButton);
    // Sending runs in the background. First wait for the send to end, then for the balance refresh
    // it starts.
    QTRY_VERIFY_WITH_TIMEOUT(!page->IsSending(), 20000);
    QTRY_VERIFY(!ui::commandState().refreshing());

    // One summary box: 2 submitted, 2 succeeded, 0 failed.
    EXPECT_EQ(shownTexts(msgs), QStringList{"发送完成！\r\n共提交2条，成功2条，失败0条。"});
    EXPECT_EQ(sim.stats("demo", sysclock::today()).total, sentBefore + 2);
    EXPECT_EQ(form->StatusPanelText(1), "今日已发短信[2]条");
    EXPECT_EQ(form->StatusPanelText(2), SmsInterface->GetProducts());
    // Both tabs show the balance the status bar shows, not the one from before the send.
    const QString remain = QStringLiteral("短信余量%1条").arg(sim.balance("demo", "1001"));
    EXPECT_EQ(ctl<QLabel>(page, "lblProductRemainNormal")->text(), remain);
    EXPECT_EQ(ctl<QLabel>(page, "lblProductRemainVar")->text(), remain);
    EXPECT_FALSE(form->SendRunning());
    // A completed send empties the number list.
    EXPECT_EQ(page->NumberList()->count(), 0);
}

TEST_F(MainWindow, WhileASendRunsTheCommandsThatChangeTheAccountAreDisabled)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    const int balanceBefore = balanceRequests();
    // The sending flag is set directly, with no real send, so only the command state drives what
    // follows.
    ui::commandState().setSending(true);

    // Clicks on disabled controls do nothing. No box, no login dialog, no file dialog and no
    // balance request may follow.
    QTest::mouseClick(ctl<TNimoImageButton>(form, "NimoImageButton1"), Qt::LeftButton);  // 用户登录
    QTest::mouseClick(ctl<TNimoImageButton>(form, "NimoImageButton4"), Qt::LeftButton);  // 更新余量
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();
    for (const char *name : {"mnuLogin", "mnuQueryBalance", "mnuRestoreDatabase", "mnuBackupDatabase"})
        EXPECT_FALSE(ctl<QAction>(form, name)->isEnabled()) << name;
    EXPECT_FALSE(ctl<TNimoImageButton>(form, "NimoImageButton4")->isEnabled());
    // Exit stays enabled, so a send can still be interrupted by leaving.
    EXPECT_TRUE(ctl<QAction>(form, "mnuExit")->isEnabled());
    EXPECT_TRUE(msgs.shown.isEmpty());
    EXPECT_FALSE(form->LoginDialog()->isVisible());
    EXPECT_TRUE(files.asked.isEmpty());
    EXPECT_EQ(balanceRequests(), balanceBefore);

    // A program call that arrives anyway is refused by the same state.
    form->QueryBalence(false);
    EXPECT_EQ(shownTexts(msgs), QStringList({"短信正在发送，请等待发送完成后再操作！"}));
    EXPECT_EQ(balanceRequests(), balanceBefore);

    ui::commandState().setSending(false);
    EXPECT_TRUE(ctl<TNimoImageButton>(form, "NimoImageButton4")->isEnabled());
    QTest::mouseClick(ctl<TNimoImageButton>(form, "NimoImageButton4"), Qt::LeftButton);
    QTRY_VERIFY(!ui::commandState().refreshing());
    EXPECT_EQ(msgs.shown.last().text, "更新余量完成！");
    // Once the flag is cleared the button works again, and exactly one balance request goes out.
    EXPECT_EQ(balanceRequests(), balanceBefore + 1);
}

// Leaving while a send runs, from the tool bar, the menu and the tray: one refusal, one place.
struct ExitPath {
    const char *name;
    // Performs one way of leaving the window, given the window.
    std::function<void(TFormMain *)> press;
};

class MainWindowExitWhileSending : public MainWindow, public ::testing::WithParamInterface<ExitPath> {};

TEST_P(MainWindowExitWhileSending, IsRefusedWithTheOneMessage)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    ui::commandState().setSending(true);
    // Each path must be refused with the same warning under the "警告" caption while the window
    // stays shown.
    GetParam().press(form.get());
    EXPECT_EQ(shownTexts(msgs), QStringList({"短信正在发送，请等待发送完成后再操作！"}));
    EXPECT_EQ(msgs.shown[0].caption, "警告");
    EXPECT_TRUE(form->isVisible());

    ui::commandState().setSending(false);
    msgs.answer(ui::mrCancel);
    // After the send ends, the same path reaches the exit question. Cancel keeps the window for
    // the fixture's teardown.
    GetParam().press(form.get());
    EXPECT_EQ(msgs.shown.last().text, "确认要退出系统吗？");
}

// Three paths to the exit: the tool-bar button, the menu action and the tray menu's last entry.
INSTANTIATE_TEST_SUITE_P(
    Paths, MainWindowExitWhileSending,
    ::testing::Values(ExitPath{"ToolBar",
                               [](TFormMain *f) {
                                   QTest::mouseClick(ctl<TNimoImageButton>(f, "NimoImageButton2"), Qt::LeftButton);
                               }},
                      ExitPath{"Menu", [](TFormMain *f) { ctl<QAction>(f, "mnuExit")->trigger(); }},
                      ExitPath{"Tray", [](TFormMain *f) { f->TrayMenu()->actions().last()->trigger(); }}),
    [](const auto &info) { return std::string(info.param.name); });

// A gateway that takes the request and never answers during the sign-in: the window's thread keeps
// running its timers, the commands wait, and the time-out ends the request with the usual message.
struct SilentCase {
    const char *name;
    std::function<void(TFormMain *)> start;
    // The start of the first message shown once the time-out ends the request.
    QString messagePrefix;
};

class MainWindowSilentGateway : public MainWindow, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(MainWindowSilentGateway, KeepsTheWindowRunningUntilTheTimeOut)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // The gateway's time-outs are shortened so that the 20 second delay below outlasts them.
    gateway->setTimeouts({1000, 1000, 300000});
    // The balance query is taken but answered only after 20 seconds.
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withDelay(20000));

    int ticks = 0;
    bool commandsWaited = false;
    QTimer timer;
    // Each tick proves the window's event loop is still running while start() waits. The flag
    // records whether the commands were disabled during the wait.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        commandsWaited = commandsWaited ||
                         (!ctl<QAction>(form, "mnuQueryBalance")->isEnabled() &&
                          !ctl<TNimoImageButton>(form, "NimoImageButton1")->isEnabled() && ui::commandState().busy());
    });
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    // start() returns only after the sign-in request has ended.
    GetParam().start(form.get());

    // Under 8 seconds, far below the 20 second delay, so the time-out ended the request and not
    // the delayed answer.
    EXPECT_LT(clock.elapsed(), 8000);
    // At least ten 50 ms ticks means the loop ran for at least half a second during the wait.
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(commandsWaited);
    ASSERT_FALSE(msgs.shown.isEmpty());
    EXPECT_TRUE(msgs.shown[0].text.startsWith(GetParam().messagePrefix)) << msgs.shown[0].text.toStdString();
    EXPECT_FALSE(ui::commandState().busy());
    // After the time-out the command state is idle and the balance command is usable again.
    EXPECT_TRUE(ctl<QAction>(form, "mnuQueryBalance")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Requests, MainWindowSilentGateway,
                         ::testing::Values(SilentCase{"SignIn",
                                                      [](TFormMain *f) {
                                                          // The zero-delay timer is queued, so it runs inside
                                                          // the login dialog's modal loop started by
                                                          // trigger(). It signs in and then rejects the dialog
                                                          // so trigger() returns.
                                                          QTimer::singleShot(0, f, [f] {
                                                              signIn(f->LoginDialog(), "demo", "demo123");
                                                              f->LoginDialog()->reject();
                                                          });
                                                          ctl<QAction>(f, "mnuLogin")->trigger();
                                                      },
                                                      "请求服务器失败"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A send whose batch went unanswered, followed by a balance query the gateway leaves unanswered too:
// the query runs in the background with the status bar saying so, the window's commands stay
// usable but for those that need the product list. The automatic refresh's failure adds no box to
// the send's own: the balances known before stay on show, marked as not current, with the reason in
// the tool tip. A refresh the user asks for says when it failed.
TEST_F(MainWindow, ABalanceRefreshWaitsInTheBackgroundAndSaysWhenItFailed)
{
    using Sim = GatewaySimulator;
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // The product summary from before any failure. It must stay on show when the refresh fails.
    const QString known = SmsInterface->GetProducts();
    ASSERT_FALSE(known.isEmpty());
    const int before = balanceRequests();
    // Time-outs shorter than the scripted delays below, so the delayed replies arrive too late.
    gateway->setTimeouts({1000, 1500, 1000});
    // The send's batch is taken but its reply is delayed 3 seconds, past the time-out, so the send
    // fails with no answer.
    sim.script(Sim::kSendNormal, Sim::Fault::servedThen(Sim::Fault::withDelay(3000)));
    sim.script(Sim::kQueryBalance, Sim::Fault());  // the send's own query is answered
    // The next balance query, the automatic refresh, is delayed 4 seconds, past its time-out.
    sim.script(Sim::kQueryBalance, Sim::Fault::withDelay(4000));

    TFrmSendSms *page = prepareNormalSend(form.get(), {"13800138000"});
    QTest::mouseClick(ctl<QPushButton>(page, "btnSendSmsNormal"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->IsSending(), 20000);
    // The send produces two boxes, the first saying the request was sent but no reply came. The
    // refresh must add none.
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("发送短信失败>>请求已发出但未收到服务器应答"));

    // The send is over and the refresh waits: nothing is busy, the window answers.
    ASSERT_TRUE(ui::commandState().refreshing());
    EXPECT_FALSE(ui::commandState().busy());
    // Panel 2 shows the known summary with a note that the balance is being queried.
    EXPECT_EQ(form->StatusPanelText(2), known + "（正在查询余额...）");
    for (const char *name : {"mnuBackupDatabase", "actSmsNotes", "mnuQueryMobileCode", "mnuAbout", "actQueryReport"})
        EXPECT_TRUE(ctl<QAction>(form, name)->isEnabled()) << name;
    // Only the commands that need the product list wait. The other menu actions and navigation
    // stay usable.
    for (const char *name : {"mnuQueryBalance", "mnuLogin"})
        EXPECT_FALSE(ctl<QAction>(form, name)->isEnabled()) << name;
    EXPECT_FALSE(ctl<QPushButton>(page, "btnSendSmsNormal")->isEnabled());
    QTest::mouseClick(ctl<TLinkLabel>(form, "lblCustomer"), Qt::LeftButton);
    EXPECT_EQ(ctl<QStackedWidget>(form, "nbClient")->currentIndex(), 2);
    // The send's query and the refresh's have reached the gateway; a second refresh while one
    // waits is not started.
    QTRY_COMPARE(balanceRequests(), before + 2);
    form->mnuQueryBalanceClick();
    // Neither the menu handler nor RefreshBalance starts a request while one waits. The count
    // afterwards stays at before+2.
    form->RefreshBalance();

    QTRY_VERIFY_WITH_TIMEOUT(!ui::commandState().refreshing(), 5000);
    EXPECT_EQ(balanceRequests(), before + 2);
    // The automatic refresh failed without a box of its own, so the count is still the send's two.
    EXPECT_EQ(msgs.shown.size(), 2) << shownTexts(msgs).join(';').toStdString();
    // The old summary stays, marked as failed and not current, and the failure's reason goes into
    // the panel's tool tip.
    EXPECT_EQ(form->StatusPanelText(2), known + "（余额查询失败，非最新）");
    EXPECT_EQ(ctl<QLabel>(form, "StatusPanel2")->toolTip(), "更新余量失败>>请求服务器失败(errno: 28)");
    EXPECT_TRUE(ctl<QAction>(form, "mnuQueryBalance")->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(page, "btnSendSmsNormal")->isEnabled());

    // A refresh the user asks for that fails says so in a box.
    sim.script(Sim::kQueryBalance, Sim::Fault::withHttpStatus(500));
    // A refresh the user asks for, answered with HTTP 500, must report in an error box.
    QTest::mouseClick(ctl<TNimoImageButton>(form, "NimoImageButton4"), Qt::LeftButton);
    QTRY_VERIFY(!ui::commandState().refreshing());
    ASSERT_EQ(msgs.shown.size(), 3);
    EXPECT_TRUE(msgs.shown[2].text.startsWith("更新余量失败>>")) << msgs.shown[2].text.toStdString();
    EXPECT_EQ(msgs.shown[2].caption, "错误");

    // The next refresh that is answered shows the balances as they are now.
    QTest::mouseClick(ctl<TNimoImageButton>(form, "NimoImageButton4"), Qt::LeftButton);
    QTRY_VERIFY(!ui::commandState().refreshing());
    EXPECT_EQ(msgs.shown.last().text, "更新余量完成！");
    // An answered refresh replaces the marked summary with the current one.
    EXPECT_EQ(form->StatusPanelText(2), SmsInterface->GetProducts());
}

TEST_F(MainWindow, FailedBalanceQueryIsAnError)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    form->QueryBalence(true);  // a silent success shows nothing
    QTRY_VERIFY(!ui::commandState().refreshing());
    EXPECT_TRUE(msgs.shown.isEmpty());
    // An HTTP 500 reply fails the query even on the silent path, and the failure is shown as an
    // error.
    sim.script(GatewaySimulator::kQueryBalance, GatewaySimulator::Fault::withHttpStatus(500));
    form->QueryBalence(true);
    QTRY_VERIFY(!ui::commandState().refreshing());
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("更新余量失败>>")) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(msgs.shown[0].caption, "错误");
}

TEST_F(MainWindow, LoginFromTheMenuReloadsOnlyForAnotherAccount)
{
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->StatusPanelText(0), "当前用户：demo");

    auto loginAs = [&](const QString &account, const QString &pswd) {
        // The answer is queued so it runs once the login dialog's modal loop starts. account and
        // pswd are captured by value because the lambda outlives the call's arguments only while
        // it waits.
        QTimer::singleShot(0, form.get(), [&form, account, pswd] { signIn(form->LoginDialog(), account, pswd); });
        ctl<QAction>(form, "mnuLogin")->trigger();
    };
    // A new product for demo would appear in panel 2 only if the window reloaded the account's
    // data.
    sim.addProduct("demo", "9", "新产品", 5);
    loginAs("demo", "demo123");  // same account: nothing reloads
    // Signing in again as the same account leaves UserChanged false and reloads nothing.
    EXPECT_FALSE(dm->UserChanged);
    EXPECT_FALSE(form->StatusPanelText(2).contains("新产品"));

    loginAs("agent", "agent123");
    // Switching to the agent account reloads: the status bar names it and the agent-only button
    // appears.
    EXPECT_TRUE(dm->UserChanged);
    EXPECT_EQ(form->StatusPanelText(0), "当前用户：agent");
    EXPECT_TRUE(ctl<TNimoImageButton>(form, "btnSubAccountManager")->isVisible());
}

// The README's pictures of the main window, the send page and the customer page, signed in as demo
// against the simulator's demo data (scripts/screenshots).
TEST_F(MainWindow, ReadmePictures)
{
    // The pictures are drawn only on request. Otherwise the test is skipped.
    SKIP_UNLESS_DRAWING_README_PICTURES();
    ApplySkin(*qApp);
    auto form = createAndShow();
    ASSERT_NE(form, nullptr);
    // A fixed size keeps the picture the same from run to run.
    form->resize(1000, 680);
    QApplication::processEvents();
    saveReadmePicture(form.get(), "main.png");

    QTest::mouseClick(ctl<TLinkLabel>(form, "lblSendSms"), Qt::LeftButton);
    TFrmSendSms *page = form->FrmSendSms;
    auto *number = ctl<QLineEdit>(page, "edtMobileNumberNormal");
    // Typing a number and pressing Return adds it to the page's number list.
    for (const char *no : {"13800138000", "13912345678", "15011112222"}) {
        QTest::keyClicks(number, no);
        QTest::keyClick(number, Qt::Key_Return);
    }
    ctl<QPlainTextEdit>(page, "edtSmsNoteNormal")
        ->setPlainText("【示例公司】尊敬的客户，本周六全场八折，欢迎光临！退订回T");
    form->resize(1180, 760);
    QApplication::processEvents();
    saveReadmePicture(form.get(), "send-page.png");

    // A small book: a type with two sub-types, two more types, eight customers in the first (Sex 1 is
    // "男", 2 "女").
    dm->UniConnection1.execSql(QStringLiteral("delete from CustomerTypeInfo where UserId=%1").arg(dm->UserId));
    // Demo's existing types are deleted first, so only the types added here appear in the tree.
    // AddType with parent 0 makes a top-level type and returns its id, which the sub-types and
    // customers use.
    const int vip = TCustomerType::AddType(dm->UniQuery1, 0, "重要客户");
    TCustomerType::AddType(dm->UniQuery1, vip, "北京");
    TCustomerType::AddType(dm->UniQuery1, vip, "上海");
    TCustomerType::AddType(dm->UniQuery1, 0, "普通客户");
    TCustomerType::AddType(dm->UniQuery1, 0, "供应商");
    const char *const people[][5] = {
        {"张伟", "张总", "13800138000", "1", "1985-03-04"},   {"李娜", "李女士", "13912345678", "2", "1990-12-30"},
        {"王强", "王经理", "15011112222", "1", ""},           {"刘洋", "刘先生", "18600001111", "1", "1979-07-21"},
        {"陈静", "陈老师", "17700009999", "2", "1992-06-15"}, {"杨帆", "杨总", "13688886666", "1", "1988-11-02"},
        {"赵敏", "赵女士", "13755554444", "2", ""},           {"黄磊", "黄先生", "15900001234", "1", "1983-02-28"},
    };
    // All eight customers go under the first top-level type, each with the same office number.
    for (const auto &c : people)
        dm->UniConnection1.execSql(
            QStringLiteral("insert into CustomerInfo (UserId,TypeId,Name,Appellation,MobileNumber,Sex,"
                           "Birthday,Telephone) values(%1,%2,'%3','%4','%5','%6','%7','010-88886666')")
                .arg(dm->UserId)
                .arg(vip)
                .arg(c[0], c[1], c[2], c[3], c[4]));
    form->lblCustomerClick();
    // The page is switched and then reloaded, so the rows inserted directly through SQL appear.
    form->FrmCustomer->InitDatas();
    form->FrmCustomer->TypeTree()->expandAll();
    // The type whose stored id equals the first type's id becomes the current item, so the grid
    // lists its eight customers.
    for (QTreeWidgetItemIterator it(form->FrmCustomer->TypeTree()); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == vip)
            form->FrmCustomer->TypeTree()->setCurrentItem(*it);
    // The second row is selected to show the selection in the picture.
    form->FrmCustomer->Grid()->selectRow(1);
    form->resize(1100, 680);
    QApplication::processEvents();
    saveReadmePicture(form.get(), "customer-page.png");
}

}  // namespace
