// Backup, restore and the test-open of a chosen file.
#include "DataModuleFixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST(Backup, DefaultNameUsesTheTwentyFourHourClock)
{
    FixedClock clock(QDateTime(QDate(2016, 7, 21), QTime(14, 5, 9)));
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->UniConnection1.execSql("insert into SmsNotes (SmsNote) values('kept')");

    ASSERT_TRUE(m.dm->BackupDatabase("")) << m.dm->LastFileError().toStdString();
    const QString backup = m.dir.file("dbbacks/20160721140509.db");
    EXPECT_EQ(leftovers(m.dir.file("dbbacks")), QStringList({"20160721140509.db"}));
    EXPECT_EQ(fileBytes(backup), fileBytes(m.dbFile()));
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
    ASSERT_TRUE(QFile::link(m.dbFile(), m.dir.file("link.db")));
    for (const QString &self : {m.dbFile(), m.dir.path() + "/./tavolin.db", m.dir.file("link.db")}) {
        EXPECT_FALSE(m.dm->BackupDatabase(self)) << self.toStdString();
        EXPECT_FALSE(m.dm->LastFileError().isEmpty());
        EXPECT_EQ(fileBytes(m.dbFile()), before);
    }

    EXPECT_FALSE(m.dm->BackupDatabase(m.dir.file("no/such/folder/x.db")));
    EXPECT_TRUE(m.dm->LastFileError().contains("x.db")) << m.dm->LastFileError().toStdString();
}

TEST(Backup, RestoreReplacesTheDatabaseThroughATemporaryFile)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    const QString backup = m.dir.file("saved.db");
    ASSERT_TRUE(m.dm->BackupDatabase(backup));
    m.dm->UniConnection1.execSql("insert into SmsNotes (SmsNote) values('after the backup')");

    m.dm->DataModuleDestroy();
    ASSERT_TRUE(m.dm->RestoreDatabase(backup)) << m.dm->LastFileError().toStdString();
    EXPECT_EQ(fileBytes(m.dbFile()), fileBytes(backup));
    EXPECT_EQ(leftovers(m.dir.path()), QStringList({"saved.db", "tavolin.db"}));
    ASSERT_TRUE(m.open());
    EXPECT_EQ(scalar(m.dm->UniConnection1, "select count(*) from SmsNotes"), "0");
}

TEST(Backup, FailedRestoreLeavesTheDatabaseAsItWas)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->DataModuleDestroy();
    const QByteArray before = fileBytes(m.dbFile());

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
    EXPECT_FALSE(QFileInfo::exists(m.dir.file("missing.db")));

    {
        db::Connection plain;
        plain.setDatabase(m.dir.file("plain.db"));
        plain.open();
        plain.execSql("create table t (x)");
    }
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
    m.dm->UniQuery1.close();
    m.dm->UniConnection1.close();
    ASSERT_FALSE(m.dm->RestoreDatabase(m.dir.file("missing.db")));

    ASSERT_TRUE(m.dm->ReopenDatabase()) << m.dm->OpenError().toStdString();
    db::Connection &c = m.dm->UniConnection1;
    EXPECT_EQ(rows(c, "select name from sqlite_temp_master where type='table' order by name"),
              QStringList({"tmpQueryAgentReport", "tmpQueryReply", "tmpQueryReport"}));
    EXPECT_EQ(m.dm->GetSystemParam("Marker", ""), "kept");
}
