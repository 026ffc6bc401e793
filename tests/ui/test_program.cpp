// The program's start on a scratch folder: one running instance, a database that does not open,
// a cancelled and a successful login with the message loop running until the window closes.
#include "DamagedDatabase.h"
#include "MainWindowFixture.h"

#include "ui/send/uDialogImportMobileNumber.h"
#include "ui/shell/RunningProgram.h"
#include "ui/shell/uFormMain.h"
#include "ui/shell/uFormUpdate.h"
#include "ui/shell/uProgramMain.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class ProgramStart : public UiWithGateway {
protected:
    void SetUp() override
    {
        UiWithGateway::SetUp();
        dm.reset();  // the program creates its own
        options.exeDir = exeDir.path();
        options.lockDir = lockDir.path();
        // A run that waits for an answer nobody gives ends here instead of hanging the suite.
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            QCoreApplication::exit(99);
        });
        watchdog.start(30000);
    }

    // Runs fn once the message loop (a modal dialog's or the program's) is running.
    static void whenRunning(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

    // The program's own folder: it creates its data module there.
    TestDir exeDir;
    TestDir lockDir;
    TProgramOptions options;
    QTimer watchdog;
};

TEST_F(ProgramStart, SecondInstanceIsRefusedAndTouchesNothing)
{
    TSingleInstance first(lockDir.path());
    ASSERT_TRUE(first.Acquire());
    EXPECT_EQ(ProgramMain(options), 0);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, "系统已运行！");
    EXPECT_EQ(msgs.shown[0].caption, "提示");
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Information);
    EXPECT_TRUE(first.Acquire()) << "the first instance keeps its lock";
    EXPECT_FALSE(QFile::exists(exeDir.file("tavolin.db")));
}

TEST_F(ProgramStart, SecondInstanceOnTheSameDatabaseIsRefusedWhateverItsRuntimeFolder)
{
    TestDir otherRuntime;
    TSingleInstance first(otherRuntime.path(), exeDir.path());
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(QFile::exists(exeDir.file("tavolin.db.lock")));

    EXPECT_EQ(ProgramMain(options), 0);
    EXPECT_EQ(shownTexts(msgs), QStringList({"系统已运行！"}));
    EXPECT_FALSE(QFile::exists(exeDir.file("tavolin.db")));
    // The refused start let go of the runtime lock it had taken.
    TSingleInstance runtimeOnly(lockDir.path());
    EXPECT_TRUE(runtimeOnly.Acquire());
    runtimeOnly.Release();

    // Another process, with a runtime folder of its own, is refused the same way.
    const pid_t pid = ::fork();
    if (pid == 0) {
        TSingleInstance second(otherRuntime.file("child"), exeDir.path());
        ::_exit(second.Acquire() ? 1 : 0);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Once the first has ended, the database is free again.
    first.Release();
    TSingleInstance next(lockDir.path(), exeDir.path());
    EXPECT_TRUE(next.Acquire());
}

TEST_F(ProgramStart, DatabaseThatDoesNotOpenIsReportedWithItsPathAndLeftAloneWhenNoBackupIsWanted)
{
    // A file that is no database under the key (a wrong key looks the same).
    const QByteArray junk = QByteArray("not a database ").repeated(400);
    QFile::remove(exeDir.file("tavolin.db"));
    {
        QFile f(exeDir.file("tavolin.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    msgs.answer(ui::mrCancel);
    EXPECT_NE(ProgramMain(options), 0);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].caption, "确认");
    EXPECT_TRUE(msgs.shown[0].text.contains(exeDir.file("tavolin.db"))) << msgs.shown[0].text.toStdString();
    // What failed and the file, once, then the way out.
    EXPECT_EQ(msgs.shown[0].text.count(exeDir.file("tavolin.db")), 1) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(msgs.shown[0].text.count("无法打开数据库文件"), 1) << msgs.shown[0].text.toStdString();
    EXPECT_TRUE(msgs.shown[0].text.endsWith("\r\n\r\n是否现在选择一个备份恢复数据库？"))
        << msgs.shown[0].text.toStdString();
    EXPECT_TRUE(files.asked.isEmpty());
    EXPECT_TRUE(desktop.restarts.isEmpty());
    QFile f(exeDir.file("tavolin.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
    EXPECT_TRUE(QDir(exeDir.file("dbbacks")).entryList(QDir::Files).isEmpty());
    TSingleInstance next(lockDir.path());
    EXPECT_TRUE(next.Acquire());
}

TEST_F(ProgramStart, OlderPlainFileIsCopiedUnderTheUpdateWindow)
{
    {
        db::Connection plain;
        plain.setDatabase(exeDir.file("tavolin.db"));
        plain.open();
        plain.execSql("CREATE TABLE [SmsNotes] ([ID] integer PRIMARY KEY,[TypeId] integer,[SmsNote] ntext)");
        plain.execSql("with recursive r(i) as (select 1 union all select i+1 from r where i<2000) "
                      "insert into SmsNotes (TypeId,SmsNote) select 1,'模板'||i from r");
    }
    // The timer fires while the copy processes events, and again under the login dialog.
    QStringList seen;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (FormUpdate && FormUpdate->isVisible())
            seen << FormUpdate->windowTitle() + "|" + FormUpdate->Label1->text();
        else if (DlgLogin && DlgLogin->isVisible())
            DlgLogin->reject();
    });
    probe.start();
    EXPECT_EQ(ProgramMain(options), 0);
    probe.stop();

    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), "更新数据...|正在更新数据，请稍候...");
    EXPECT_EQ(FormUpdate, nullptr);
    EXPECT_TRUE(msgs.shown.isEmpty());
    EXPECT_TRUE(QFile::exists(exeDir.file("tavolin.db.old")));
    db::Connection c;
    openKeyed(c, exeDir.file("tavolin.db"));
    EXPECT_EQ(scalar(c, "select count(*) from SmsNotes"), "2000");
}

TEST_F(ProgramStart, CancelledLoginEndsTheProgramWithoutAWindow)
{
    bool mainShown = true;
    whenRunning([&] {
        mainShown = FormMain && FormMain->isVisible();
        DlgLogin->reject();
    });
    EXPECT_EQ(ProgramMain(options), 0);
    EXPECT_FALSE(mainShown);
    EXPECT_TRUE(msgs.shown.isEmpty());
    EXPECT_EQ(FormMain, nullptr);
    TSingleInstance next(lockDir.path());
    EXPECT_TRUE(next.Acquire());
}

TEST_F(ProgramStart, SuccessfulLoginRunsTheMainWindowUntilItCloses)
{
    {
        TDataModule1 setup(exeDir.path());
        ASSERT_TRUE(setup.DataModuleCreate());
        setup.SetServerIp(sim.serverIp());
        setup.SetSystemParam("AppTitle", "短信平台");
    }
    QString title, user, products;
    bool shown = false, dialogOwned = false;
    whenRunning([&] {
        signIn(DlgLogin, "demo", "demo123");
        whenRunning([&] {
            shown = FormMain->isVisible();
            title = FormMain->windowTitle();
            user = FormMain->StatusPanelText(0);
            dialogOwned = DlgImportMobileNumber && DlgImportMobileNumber->parent() == FormMain;
            products = FormMain->StatusPanelText(2);
            msgs.answer(ui::mrOk);
            FormMain->close();
        });
    });
    EXPECT_EQ(ProgramMain(options), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dialogOwned);
    EXPECT_EQ(DlgImportMobileNumber, nullptr);  // freed with the main window
    EXPECT_EQ(title, "短信平台");
    EXPECT_EQ(user, "当前用户：demo");
    EXPECT_EQ(products, SmsInterface->GetProducts());
    EXPECT_FALSE(products.isEmpty());
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要退出系统吗？"}));
    TSingleInstance next(lockDir.path());
    EXPECT_TRUE(next.Acquire());
}

// A file damaged inside opens; the sign-in that meets the damaged pages reaches the window with a
// message naming the damage and the way out, instead of ending the program before its event loop.
TEST_F(ProgramStart, DamagedFileStillReachesTheWindowWithAMessage)
{
    {
        TDataModule1 setup(exeDir.path());
        ASSERT_TRUE(setup.DataModuleCreate());
        setup.SetServerIp(sim.serverIp());
        setup.UniConnection1.execSql("insert into SmsRecords (UserId,SendTime,TotalCount,SendCount) "
                                     "values(1,'2026-06-12 09:00:00',5,5)");
    }
    const QString file = TDataModule1::DatabaseFileIn(exeDir.path());
    damage::flipBytesInPages(file, damage::rootPages(file, {"SmsRecords", "CustomerInfo"}));
    bool shown = false, restoreEnabled = false;
    whenRunning([&] {
        signIn(DlgLogin, "demo", "demo123");
        whenRunning([&] {
            shown = FormMain->isVisible();
            restoreEnabled = FormMain->findChild<QAction *>("mnuRestoreDatabase")->isEnabled();
            msgs.answer(ui::mrOk);
            FormMain->close();
        });
    });
    EXPECT_EQ(ProgramMain(options), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(restoreEnabled);
    const QStringList texts = shownTexts(msgs);
    ASSERT_GE(texts.size(), 2) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.first().startsWith("数据库文件已损坏，请使用“恢复数据库”恢复备份>>"))
        << texts.join("\n").toStdString();
    EXPECT_EQ(texts.last(), "确认要退出系统吗？");
}

TEST_F(ProgramStart, BoxClosedWhileTheWindowIsInTheTrayLeavesTheProgramRunning)
{
    {
        TDataModule1 setup(exeDir.path());
        ASSERT_TRUE(setup.DataModuleCreate());
        setup.SetServerIp(sim.serverIp());
    }
    bool stillRunning = false;
    QObject context;  // no step outlives the test
    whenRunning([&] {
        signIn(DlgLogin, "demo", "demo123");
        QTimer::singleShot(0, &context, [&] {
            FormMain->hide();  // as minimising to the tray does
            auto *box = new QMessageBox(QMessageBox::Information, "提示", "更新余量完成！");
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
            QTimer::singleShot(0, box, &QWidget::close);
            QTimer::singleShot(200, &context, [&] {
                stillRunning = true;
                msgs.answer(ui::mrOk);
                FormMain->close();
            });
        });
    });
    EXPECT_EQ(ProgramMain(options), 0);
    EXPECT_TRUE(stillRunning);
    // It ended through its own close path, which asks first.
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要退出系统吗？"}));
}

TEST_F(ProgramStart, RestoreEndsTheProgramAndStartsItAgainWithoutTheLock)
{
    // Whether the new instance would find the lock free at the moment it is started.
    struct LockCheckingDesktop : FakeDesktop {
        QString lockDir, exeDir;
        bool lockWasFree = false;
        bool startProgramAgain(const QStringList &arguments) override
        {
            TSingleInstance probe(lockDir, exeDir);
            lockWasFree = probe.Acquire();
            return FakeDesktop::startProgramAgain(arguments);
        }
    };
    LockCheckingDesktop restartWatch;
    restartWatch.lockDir = lockDir.path();
    restartWatch.exeDir = exeDir.path();
    {
        TDataModule1 setup(exeDir.path());
        ASSERT_TRUE(setup.DataModuleCreate());
        setup.SetServerIp(sim.serverIp());
        ASSERT_TRUE(setup.BackupDatabase(lockDir.file("saved.db")));
    }
    whenRunning([&] {
        signIn(DlgLogin, "demo", "demo123");
        whenRunning([&] {
            files.choose(lockDir.file("saved.db"));
            FormMain->findChild<QAction *>("mnuRestoreDatabase")->trigger();
        });
    });

    EXPECT_EQ(ProgramMain(options), 0);
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要恢复到数据库<saved.db>？", "数据库已恢复，请重新登录系统！"}));
    EXPECT_EQ(restartWatch.restarts.size(), 1);
    EXPECT_TRUE(restartWatch.lockWasFree);
}

// A user's file after some use, with good backups in dbbacks/ (20260611180000.db the newest), then
// damaged where the start or the sign-in reads it.
struct Damage {
    const char *name;
    void (*apply)(const QString &file);
    bool atSignIn;  // the file opens; the sign-in meets the damage
    const char *says;
};

void PrintTo(const Damage &d, std::ostream *os)
{
    *os << d.name;
}

class DamagedStart : public ProgramStart, public ::testing::WithParamInterface<Damage> {
protected:
    void SetUp() override
    {
        ProgramStart::SetUp();
        ASSERT_NO_FATAL_FAILURE(useDatabase());
    }

    void useDatabase()
    {
        TDataModule1 setup(exeDir.path());
        ASSERT_TRUE(setup.DataModuleCreate());
        setup.SetServerIp(sim.serverIp());
        DataModule1 = &setup;
        {
            auto form = createMainWindow();
            DataModule1 = nullptr;
            ASSERT_NE(form, nullptr);
        }
        DataModule1 = nullptr;
        setup.UniConnection1.execSql("insert into SmsRecords (UserId,SendTime,TotalCount,SendCount) "
                                     "values(1,'2026-06-01 09:00:00',5,5)");
        older = setup.DatabaseBackupDir() + "20260601090000.db";
        newest = setup.DatabaseBackupDir() + "20260611180000.db";
        ASSERT_TRUE(setup.BackupDatabase(newest));
        ASSERT_TRUE(setup.BackupDatabase(older));
        // The older one is older by its time too, though written last.
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 6, 1), QTime(9, 0)), QFileDevice::FileModificationTime));
        msgs.shown.clear();
    }

    QString file() const { return TDataModule1::DatabaseFileIn(exeDir.path()); }
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Whether path holds the damage the case put into the file. The sign-in's cases open the file,
    // whose pages the program writes before it meets the damage: what stays is the damaged table.
    bool holdsTheDamage(const QString &path, const QByteArray &damaged) const
    {
        if (!GetParam().atSignIn)
            return bytes(path) == damaged;
        db::Connection c;
        openKeyed(c, path);
        try {
            scalar(c, "select count(*) from SysUserInfo");
        } catch (const db::DbError &) {
            return true;
        }
        return false;
    }
    QStringList backupNames() const { return QDir(exeDir.file("dbbacks")).entryList(QDir::Files, QDir::Name); }

    // Signs in once the login is up, when it comes up at all.
    void signInWhenAsked()
    {
        if (GetParam().atSignIn)
            whenRunning([] { signIn(DlgLogin, "demo", "demo123"); });
    }

    QString older, newest;
};

TEST_P(DamagedStart, OffersTheNewestBackupThenStartsAgainAtTheLogin)
{
    GetParam().apply(file());
    const QByteArray damaged = bytes(file());
    // Yes to the offer, the backup proposed, yes to the restore.
    files.choose(newest);
    signInWhenAsked();
    EXPECT_EQ(ProgramMain(options), 0);

    const QStringList texts = shownTexts(msgs);
    ASSERT_GE(texts.size(), 3) << texts.join("\n").toStdString();
    const int offer = int(texts.size()) - 3;
    EXPECT_TRUE(texts[offer].contains(GetParam().says)) << texts[offer].toStdString();
    EXPECT_TRUE(texts[offer].endsWith("\r\n\r\n是否现在用备份恢复数据库？（最新的备份：20260611180000.db）"))
        << texts[offer].toStdString();
    EXPECT_EQ(msgs.shown[offer].caption, "确认");
    EXPECT_EQ(texts.mid(offer + 1),
              QStringList({"确认要恢复到数据库<20260611180000.db>？", "数据库已恢复，请重新登录系统！"}));
    ASSERT_EQ(files.asked.size(), 1);
    EXPECT_EQ(files.asked[0].request.title, "选择备份的数据库...");
    EXPECT_EQ(QDir(files.asked[0].request.directory), QDir(exeDir.file("dbbacks")));
    EXPECT_EQ(files.asked[0].request.fileName, "20260611180000.db");
    EXPECT_EQ(desktop.restarts.size(), 1);
    // The damaged file is kept aside, the backup is in its place, every backup is still there.
    EXPECT_EQ(bytes(file()), bytes(newest));
    EXPECT_EQ(backupNames(), QStringList({"20260601090000.db", "20260611180000.db", "20260612143005.db"}));
    EXPECT_TRUE(holdsTheDamage(exeDir.file("dbbacks/20260612143005.db"), damaged));
    TSingleInstance free(lockDir.path(), exeDir.path());
    EXPECT_TRUE(free.Acquire());
    free.Release();

    // The program started again begins with the login, and the window opens.
    msgs.shown.clear();
    QString user;
    whenRunning([&] {
        signIn(DlgLogin, "demo", "demo123");
        whenRunning([&] {
            user = FormMain->isVisible() ? FormMain->StatusPanelText(0) : QString();
            msgs.answer(ui::mrOk);
            FormMain->close();
        });
    });
    EXPECT_EQ(ProgramMain(options), 0);
    EXPECT_EQ(user, "当前用户：demo");
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要退出系统吗？"}));
}

TEST_P(DamagedStart, DeclinedEndsAsBeforeWithTheFileUntouched)
{
    GetParam().apply(file());
    const QByteArray damaged = bytes(file());
    bool loginBack = false;
    if (GetParam().atSignIn) {
        // The offer declined, the login is there for another try; cancelling it ends the program.
        whenRunning([&] {
            msgs.answer(ui::mrCancel);
            signIn(DlgLogin, "demo", "demo123");
            loginBack = DlgLogin->isVisible();
            DlgLogin->reject();
        });
    } else {
        msgs.answer(ui::mrCancel);
    }
    const int rc = ProgramMain(options);
    if (GetParam().atSignIn) {
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(loginBack);
    } else {
        EXPECT_NE(rc, 0);
    }
    const QStringList texts = shownTexts(msgs);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().contains(GetParam().says)) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.last().contains("是否现在用备份恢复数据库？")) << texts.last().toStdString();
    EXPECT_TRUE(files.asked.isEmpty());
    EXPECT_TRUE(desktop.restarts.isEmpty());
    EXPECT_TRUE(holdsTheDamage(file(), damaged));
    EXPECT_EQ(backupNames(), QStringList({"20260601090000.db", "20260611180000.db"}));
}

// The sign-in reads SmsRecords only to clean up old records: with its only page damaged the clean-up
// fails alone, and the known account reaches the window, where "恢复数据库" is.
class DamagedSignIn : public DamagedStart {};

TEST_F(DamagedSignIn, SmsRecordsCostsOnlyTheCleanUp)
{
    {
        TDataModule1 setup(exeDir.path());
        ASSERT_TRUE(setup.DataModuleCreate());
        setup.SetSystemParam("AutoDeleteRecords", "1");
    }
    damage::flipBytesInPages(file(), damage::rootPages(file(), {"SmsRecords"}));
    QString user;
    bool restoreEnabled = false;
    whenRunning([&] {
        signIn(DlgLogin, "demo", "demo123");
        whenRunning([&] {
            user = FormMain->isVisible() ? FormMain->StatusPanelText(0) : QString();
            restoreEnabled = FormMain->findChild<QAction *>("mnuRestoreDatabase")->isEnabled();
            msgs.answer(ui::mrOk);
            FormMain->close();
        });
    });
    EXPECT_EQ(ProgramMain(options), 0);
    EXPECT_EQ(user, "当前用户：demo");
    EXPECT_TRUE(restoreEnabled);
    const QStringList texts = shownTexts(msgs);
    EXPECT_TRUE(texts.contains("清理历史记录失败>>database disk image is malformed")) << texts.join("\n").toStdString();
    EXPECT_EQ(texts.filter("是否现在").size(), 0) << texts.join("\n").toStdString();
    EXPECT_EQ(texts.last(), "确认要退出系统吗？");
    EXPECT_TRUE(desktop.restarts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStart,
    ::testing::Values(
        Damage{"SysUserInfo",
               [](const QString &f) { damage::flipBytesInPages(f, damage::rootPages(f, {"SysUserInfo"})); }, true,
               "操作数据库出错>>数据库文件已损坏，请使用“恢复数据库”恢复备份>>database disk image is malformed"},
        Damage{"SystemParams",
               [](const QString &f) { damage::flipBytesInPages(f, damage::rootPages(f, {"SystemParams"})); }, false,
               "无法打开数据库文件"},
        Damage{"FirstPage", [](const QString &f) { damage::flipBytesAt(f, damage::kPageSize / 2); }, false,
               "无法打开数据库文件"},
        Damage{"Header", [](const QString &f) { damage::flipBytesAt(f, 0); }, false, "无法打开数据库文件"},
        Damage{"CutShort", [](const QString &f) { QFile::resize(f, 2 * damage::kPageSize); }, false,
               "无法打开数据库文件"},
        Damage{"NoDatabase",
               [](const QString &f) {
                   QFile out(f);
                   ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                   out.write(QByteArray("not a database ").repeated(400));
               },
               false, "无法打开数据库文件"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
