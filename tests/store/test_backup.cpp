// Backup, restore and the test-open of a chosen file.
#include "DataModuleFixture.h"
#include "FileSizeLimit.h"

#include <QDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

QStringList leftovers(const QString &folder)
{
    // Hidden files are listed too, and names are sorted, so a leftover temporary file of any name
    // shows up in the comparisons.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The copy in a child whose files cannot grow past limit; its text is LastFileError.
ChildResult onDiskFullAt(rlim_t limit, TDataModule1 &dm, const std::function<bool()> &copy)
{
    // The copy's own result becomes ok, and LastFileError is read right after it so that the
    // message travels back in the result's text.
    return ::onDiskFullAt(limit, [&](QString &text) {
        const bool ok = copy();
        text = dm.LastFileError();
        return ok;
    });
}

// A database with some history, so its file spans many pages.
void fillSomeHistory(TDataModule1 &dm)
{
    // Twenty thousand notes, each with sixteen random bytes in hex, make the file grow past one
    // MiB, which the disk-full tests assert before they use half its size as a limit.
    dm.UniConnection1.execSql(
        "with recursive r(i) as (select 1 union all select i+1 from r where i<20000) "
        "insert into SmsNotes (TypeId,SmsNote) select 1,'模板内容 '||i||hex(randomblob(16)) from r");
}

}  // namespace

TEST(Backup, DefaultNameUsesTheTwentyFourHourClock)
{
    // With the clock fixed at 14:05:09 the default name must read 140509; a twelve-hour clock
    // would give 020509.
    FixedClock clock(QDateTime(QDate(2016, 7, 21), QTime(14, 5, 9)));
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->UniConnection1.execSql("insert into SmsNotes (SmsNote) values('kept')");

    ASSERT_TRUE(m.dm->BackupDatabase("")) << m.dm->LastFileError().toStdString();
    const QString backup = m.dir.file("dbbacks/20160721140509.db");
    EXPECT_EQ(leftovers(m.dir.file("dbbacks")), QStringList({"20160721140509.db"}));
    EXPECT_EQ(fileBytes(backup), fileBytes(m.dbFile()));
    // A backup just written must pass the test-open, and that check leaves the second connection
    // closed while the main connection stays open.
    EXPECT_TRUE(m.dm->TryNewDatabase(backup)) << m.dm->LastFileError().toStdString();
    EXPECT_FALSE(m.dm->UniConnection2.connected());
    EXPECT_TRUE(m.dm->UniConnection1.connected());
}

TEST(Backup, ReplacesAnExistingFileAndRefusesToCopyOntoItself)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    const QString target = m.dir.file("copy.db");
    writeBytes(target, "old backup");
    ASSERT_TRUE(m.dm->BackupDatabase(target));
    EXPECT_EQ(fileBytes(target), fileBytes(m.dbFile()));
    EXPECT_TRUE(m.dm->LastFileError().isEmpty());

    const QByteArray before = fileBytes(m.dbFile());
    // QFile::link makes a symbolic link, so the third path in the loop reaches the live file under
    // another name.
    ASSERT_TRUE(QFile::link(m.dbFile(), m.dir.file("link.db")));
    // The live file named directly, through a "./" step, and through a link must all be refused,
    // with an error set and the file's bytes unchanged.
    for (const QString &self : {m.dbFile(), m.dir.path() + "/./tavolin.db", m.dir.file("link.db")}) {
        EXPECT_FALSE(m.dm->BackupDatabase(self)) << self.toStdString();
        EXPECT_FALSE(m.dm->LastFileError().isEmpty());
        EXPECT_EQ(fileBytes(m.dbFile()), before);
    }

    EXPECT_FALSE(m.dm->BackupDatabase(m.dir.file("no/such/folder/x.db")));
    // A target in a folder that does not exist fails, and the error names the file.
    EXPECT_TRUE(m.dm->LastFileError().contains("x.db")) << m.dm->LastFileError().toStdString();
}

TEST(Backup, RestoreReplacesTheDatabaseThroughATemporaryFile)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    const QString backup = m.dir.file("saved.db");
    ASSERT_TRUE(m.dm->BackupDatabase(backup));
    m.dm->UniConnection1.execSql("insert into SmsNotes (SmsNote) values('after the backup')");

    // The module is shut down before the restore, so the live file can be replaced while no
    // connection holds it.
    m.dm->DataModuleDestroy();
    ASSERT_TRUE(m.dm->RestoreDatabase(backup)) << m.dm->LastFileError().toStdString();
    EXPECT_EQ(fileBytes(m.dbFile()), fileBytes(backup));
    // Only the two databases remain in the folder: the restore's temporary file is gone once the
    // restore has finished.
    EXPECT_EQ(leftovers(m.dir.path()), QStringList({"saved.db", "tavolin.db"}));
    ASSERT_TRUE(m.open());
    // The note inserted after the backup is gone, which shows that the restored file is the one
    // now in use.
    EXPECT_EQ(scalar(m.dm->UniConnection1, "select count(*) from SmsNotes"), "0");
}

// A copy killed midway leaves "<target>.tmp" and 8 hex digits; the next copy onto the same target
// removes that, and nothing else of a folder the user chose.
TEST(Backup, NextCopyRemovesOnlyItsTargetsOwnLeftovers)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    const QString folder = m.dir.file("chosen");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each name differs from "saved.db.tmp" plus exactly eight lowercase hex digits in one way:
    // another base name, seven or nine digits, capital hex digits, non-hex characters, a prefix, a
    // trailing character, or another extension. Each must survive.
    const QStringList others = {"other.db.tmp0123abcd",  "saved.db.tmp0123abc",     "saved.db.tmp0123abcd0",
                                "saved.db.tmpABCDEF01",  "saved.db.tmpzzzzzzzz",    "xsaved.db.tmp0123abcd",
                                "saved.db.tmp0123abcd~", "saved.db.old.tmp01234567"};
    // Only the last two names follow the leftover pattern of the target saved.db, and only those
    // are expected to vanish.
    for (const QString &name : others + QStringList{"saved.db.tmp0123abcd", "saved.db.tmp9f9f9f9f"})
        writeBytes(QDir(folder).filePath(name), "left");

    ASSERT_TRUE(m.dm->BackupDatabase(QDir(folder).filePath("saved.db"))) << m.dm->LastFileError().toStdString();
    QStringList expected = others + QStringList{"saved.db"};
    expected.sort();
    EXPECT_EQ(leftovers(folder), expected);

    // A restore clears the database's own leftovers beside it, and those alone.
    writeBytes(m.dir.file("tavolin.db.tmp00000000"), "left");
    writeBytes(m.dir.file("backup.db.tmp00000000"), "left");
    m.dm->DataModuleDestroy();
    ASSERT_TRUE(m.dm->RestoreDatabase(QDir(folder).filePath("saved.db"))) << m.dm->LastFileError().toStdString();
    // The leftover named after tavolin.db is removed; the one named after another file stays.
    EXPECT_EQ(leftovers(m.dir.path()), QStringList({"backup.db.tmp00000000", "tavolin.db"}));
}

TEST(Backup, FailedRestoreLeavesTheDatabaseAsItWas)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->DataModuleDestroy();
    const QByteArray before = fileBytes(m.dbFile());

    // Restoring the live file onto itself, restoring from a missing file, and restoring from a
    // folder all fail, and none of them changes the database or leaves a temporary file behind.
    EXPECT_FALSE(m.dm->RestoreDatabase(m.dbFile()));
    EXPECT_FALSE(m.dm->LastFileError().isEmpty());
    EXPECT_FALSE(m.dm->RestoreDatabase(m.dir.file("missing.db")));
    EXPECT_TRUE(m.dm->LastFileError().contains("missing.db"));
    EXPECT_FALSE(m.dm->RestoreDatabase(m.dir.path()));  // a folder
    EXPECT_EQ(fileBytes(m.dbFile()), before);
    EXPECT_EQ(leftovers(m.dir.path()), QStringList({"tavolin.db"}));
}

TEST(Backup, TryNewDatabaseOpensOnlyAnExistingFileWithTheKey)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    TDataModule1 &dm = *m.dm;

    EXPECT_FALSE(dm.TryNewDatabase(m.dir.file("missing.db")));
    // A failed test-open of a missing path must not create the file.
    EXPECT_FALSE(QFileInfo::exists(m.dir.file("missing.db")));

    {
        db::Connection plain;
        plain.setDatabase(m.dir.file("plain.db"));
        plain.open();
        plain.execSql("create table t (x)");
    }
    // A database opened without the key is refused, as are plain text and the live database file.
    EXPECT_FALSE(dm.TryNewDatabase(m.dir.file("plain.db")));
    EXPECT_FALSE(dm.LastFileError().isEmpty());

    writeBytes(m.dir.file("text.db"), "not a database at all, just some text to fill a page");
    EXPECT_FALSE(dm.TryNewDatabase(m.dir.file("text.db")));

    // The database in use is no backup to restore from.
    EXPECT_FALSE(dm.TryNewDatabase(m.dbFile()));
    EXPECT_FALSE(dm.LastFileError().isEmpty());

    ASSERT_TRUE(dm.BackupDatabase(m.dir.file("good.db")));
    EXPECT_TRUE(dm.TryNewDatabase(m.dir.file("good.db")));
    EXPECT_TRUE(dm.LastFileError().isEmpty());
    // A good backup passes, clears the error left by the earlier failures, and leaves the second
    // connection closed.
    EXPECT_FALSE(dm.UniConnection2.connected());
}

TEST(Backup, TryNewDatabaseRefusesAnEmptyFileAndAKeyedFileWithoutTheProgramsTables)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    writeBytes(m.dir.file("empty.db"), "");
    {
        db::Connection c;
        openKeyed(c, m.dir.file("foreign.db"));
        c.execSql("create table Orders (x)");
    }
    for (const char *name : {"empty.db", "foreign.db"}) {
        // The bytes are taken before the attempt, so the check proves that the refused open wrote
        // nothing into the file.
        const QByteArray before = fileBytes(m.dir.file(name));
        EXPECT_FALSE(m.dm->TryNewDatabase(m.dir.file(name))) << name;
        EXPECT_TRUE(m.dm->LastFileError().contains(name)) << m.dm->LastFileError().toStdString();
        EXPECT_EQ(fileBytes(m.dir.file(name)), before) << name;
        EXPECT_FALSE(m.dm->UniConnection2.connected());
    }
}

TEST(Backup, ReopenAfterAFailedRestoreHasTheReportTablesAgain)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->SetSystemParam("Marker", "kept");
    // The query and the main connection are closed by hand, without a full shutdown, so the
    // restore can run; its failure must not stop the later reopen.
    m.dm->UniQuery1.close();
    m.dm->UniConnection1.close();
    ASSERT_FALSE(m.dm->RestoreDatabase(m.dir.file("missing.db")));

    ASSERT_TRUE(m.dm->ReopenDatabase()) << m.dm->OpenError().toStdString();
    db::Connection &c = m.dm->UniConnection1;
    // Reopening must create the three temporary report tables again, and the parameter written
    // before the failed restore must still be there.
    EXPECT_EQ(rows(c, "select name from sqlite_temp_master where type='table' order by name"),
              QStringList({"tmpQueryAgentReport", "tmpQueryReply", "tmpQueryReport"}));
    EXPECT_EQ(m.dm->GetSystemParam("Marker", ""), "kept");
}

TEST(Backup, BackupOnADiskThatFillsMidwayFailsAndLeavesNoCutFile)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    fillSomeHistory(*m.dm);
    const qint64 size = QFileInfo(m.dbFile()).size();
    ASSERT_GT(size, 1 << 20);
    const QString earlier = m.dir.file("earlier.db");
    writeBytes(earlier, "an earlier backup");

    // A new name, the default name in the backup folder, and a file that is replaced.
    for (const QString &target : {m.dir.file("new.db"), QString(), earlier}) {
        // The listing covers both the module's folder and the backup folder, because the default
        // name writes into dbbacks.
        const QStringList before = leftovers(m.dir.path()) + leftovers(m.dir.file("dbbacks"));
        // Half the database's size as the file limit makes the copy run out of room partway
        // through.
        const ChildResult r = onDiskFullAt(rlim_t(size / 2), *m.dm, [&] { return m.dm->BackupDatabase(target); });
        EXPECT_FALSE(r.ok) << target.toStdString();
        // The error must carry the program's disk-full message, which the test checks for by its
        // text.
        EXPECT_TRUE(r.text.contains("磁盘空间不足")) << r.text.toStdString();
        // The folders must hold the same files as before: no cut copy and no temporary file.
        EXPECT_EQ(leftovers(m.dir.path()) + leftovers(m.dir.file("dbbacks")), before) << target.toStdString();
    }
    // The earlier backup that was the third target keeps its old bytes, so a failed replacement
    // leaves the old file intact.
    EXPECT_EQ(fileBytes(earlier), "an earlier backup");

    // With room enough the same backup is whole.
    const ChildResult r = onDiskFullAt(rlim_t(size + 1), *m.dm, [&] { return m.dm->BackupDatabase(earlier); });
    EXPECT_TRUE(r.ok) << r.text.toStdString();
    EXPECT_EQ(fileBytes(earlier), fileBytes(m.dbFile()));
}

TEST(Backup, RestoreOnADiskThatFillsMidwayLeavesTheDatabaseByteForByte)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    fillSomeHistory(*m.dm);
    const QString backup = m.dir.file("saved.db");
    ASSERT_TRUE(m.dm->BackupDatabase(backup));
    // Written after the backup, this marker exists only in the live file, so finding it after
    // reopening proves that no restore got through.
    m.dm->SetSystemParam("Marker", "after the backup");
    m.dm->DataModuleDestroy();
    const QByteArray live = fileBytes(m.dbFile());
    const qint64 size = QFileInfo(backup).size();

    // A zero limit, one page, half the file and one byte short each fail at a different point of
    // the copy; ASSERT_EQ stops at the first limit that alters the live file.
    for (const rlim_t limit : {rlim_t(0), rlim_t(4096), rlim_t(size / 2), rlim_t(size - 1)}) {
        const ChildResult r = onDiskFullAt(limit, *m.dm, [&] { return m.dm->RestoreDatabase(backup); });
        EXPECT_FALSE(r.ok) << limit;
        EXPECT_TRUE(r.text.contains("磁盘空间不足")) << r.text.toStdString();
        ASSERT_EQ(fileBytes(m.dbFile()), live) << limit;
        EXPECT_EQ(leftovers(m.dir.path()), QStringList({"saved.db", "tavolin.db"})) << limit;
    }
    ASSERT_TRUE(m.open());
    EXPECT_EQ(m.dm->GetSystemParam("Marker", ""), "after the backup");
}

TEST(Backup, RestoreOfAFileThatDoesNotOpenWithTheKeyLeavesTheDatabase)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->DataModuleDestroy();
    const QByteArray live = fileBytes(m.dbFile());
    // A database cut after its first pages, and bytes that are no database at all.
    writeBytes(m.dir.file("cut.db"), live.left(live.size() / 2));
    writeBytes(m.dir.file("text.db"), QByteArray("not a database ").repeated(1000));

    for (const char *name : {"cut.db", "text.db"}) {
        EXPECT_FALSE(m.dm->RestoreDatabase(m.dir.file(name))) << name;
        EXPECT_FALSE(m.dm->LastFileError().isEmpty());
        EXPECT_EQ(fileBytes(m.dbFile()), live) << name;
    }
    EXPECT_EQ(leftovers(m.dir.path()), QStringList({"cut.db", "tavolin.db", "text.db"}));
}
