// Opening tavolin.db: the one-time copy of an older plain file, and the files that must stop the
// start with a reason and stay untouched.
#include "DataModuleFixture.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Stands in for the upgrade window: it counts each begin, end and event pass and keeps every
// prompt, so a test can tell whether the window was shown and which steps it announced.
class RecordingProgress : public IUpgradeProgress {
public:
    void begin() override { ++begun; }
    void setPrompt(const QString &text) override { prompts << text; }
    void processEvents() override { ++events; }
    void end() override { ++ended; }

    // All counts start at zero, so a begun count of 0 after an open means no copy or rebuild ran.
    int begun = 0, ended = 0, events = 0;
    QStringList prompts;
};

// An older file as the previous version wrote it: plain SQLite, part of today's tables and columns.
void makePlainFile(const QString &file, int smsNotes = 3)
{
    db::Connection c;
    c.setDatabase(file);
    // No key is set, so the file is written as plain SQLite.
    c.open();
    c.execSql("CREATE TABLE [SystemParams] ([ParamName] VARCHAR(80) PRIMARY KEY,[ParamValue] ntext)");
    c.execSql("insert into SystemParams values('ServerIp','old.example.test:8089'),('HttpProtocol','http://'),"
              "('SmsMultiWordCount','0')");
    c.execSql("CREATE TABLE [MobileTypes] ([ID] integer PRIMARY KEY,[Name] NVARCHAR(40))");
    // The doubled quote is SQL escaping; the stored name is 乙's.
    c.execSql("insert into MobileTypes values(1,'甲'),(2,'乙''s')");
    c.execSql("CREATE TABLE [CustomerInfo] ([ID] integer PRIMARY KEY,[Name] NVARCHAR(20),[MobileNumber] VARCHAR(24),"
              "[Birthday] DateTime,[UserId] integer,[CustomField11] datetime)");
    // The values cover each date case the copy meets: the zero date, empty text, NULL, a date
    // without time, text that is no date, a month-first date and an impossible 2015-02-30.
    // Customer 2's number is stored as an integer.
    c.execSql("insert into CustomerInfo values(1,'张三','13800138000','1899-12-30',1,'2015-03-04 08:05:00'),"
              "(2,'李四',13800138001,'2015-03-04 08:05:00',1,''),(3,NULL,'13800138002',NULL,1,'1899-12-30 00:00:00'),"
              "(4,'王五','13800138003','2015-03-04',2,'not a date'),(5,'赵六','13800138004','03/04/2015 08:05:00',2,"
              "'2015-02-30')");
    c.execSql("CREATE TABLE [SmsNotes] ([ID] integer PRIMARY KEY,[TypeId] integer,[SmsNote] ntext)");
    // One transaction around the loop gives a single commit instead of one per note.
    c.execSql("begin");
    for (int i = 1; i <= smsNotes; ++i)
        c.execSql(QStringLiteral("insert into SmsNotes values(%1,1,'模板%1')").arg(i));
    c.execSql("commit");
}

// Writes an encrypted file with a single one-row table, readable only under the given key.
void makeEncryptedWithKey(const QString &file, const QString &key)
{
    db::Connection c;
    openKeyed(c, file, key);
    c.execSql("create table t (x)");
    c.execSql("insert into t values(1)");
}

QStringList filesIn(const TestDir &dir)
{
    // Only files are listed, sorted by name, so any leftover copy or side file appears as an extra
    // entry.
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

}  // namespace

TEST(LegacyCopy, PlainFileIsCopiedIntoANewEncryptedFile)
{
    ModuleInDir m;
    // With 300 notes the copy reports progress per row, which is why more than 300 event passes
    // are expected.
    makePlainFile(m.dbFile(), 300);
    const QByteArray original = fileBytes(m.dbFile());
    RecordingProgress progress;

    ASSERT_TRUE(m.open(&progress)) << m.dm->OpenError().toStdString();
    // The original is kept byte for byte as tavolin.db.old.
    EXPECT_EQ(fileBytes(m.dbFile() + ".old"), original);
    // The new file lacks the plain SQLite header, so it was written encrypted.
    EXPECT_FALSE(fileBytes(m.dbFile()).startsWith("SQLite format 3"));
    EXPECT_EQ(progress.begun, 1);
    EXPECT_EQ(progress.ended, 1);
    EXPECT_GT(progress.events, 300);
    ASSERT_FALSE(progress.prompts.isEmpty());
    // The bracket counts items within a step: 5/5 matches the five customers and 300/300 the 300
    // notes of the last table.
    EXPECT_EQ(progress.prompts.first(), "1/4(1/3)");
    EXPECT_TRUE(progress.prompts.contains("3/4(5/5)"));
    EXPECT_EQ(progress.prompts.last(), "4/4(300/300)");

    db::Connection &c = m.dm->UniConnection1;
    // Tables of the old file hold its rows only; the others keep the seeds of a new file.
    EXPECT_EQ(rows(c, "select ParamName, ParamValue from SystemParams order by ParamName"),
              QStringList({"HttpProtocol|http://", "ServerIp|old.example.test:8089", "SmsMultiWordCount|0"}));
    EXPECT_EQ(rows(c, "select ID, Name from MobileTypes"), QStringList({"1|甲", "2|乙's"}));
    // MobileNetCodes and SmsTypes are not in the old file, so they hold the rows a new file is
    // seeded with.
    EXPECT_EQ(scalar(c, "select count(*) from MobileNetCodes"), "35");
    EXPECT_EQ(scalar(c, "select Name from SmsTypes where ID=0"), "已发送");
    // max() compares the notes as text, so 模板99 sorts after 模板300 and is the maximum.
    EXPECT_EQ(scalar(c, "select count(*) || '/' || max(SmsNote) from SmsNotes"), "300/模板99");
    // Dates: the zero date and a missing value become "", a date alone gains its time.
    EXPECT_EQ(rows(c, "select ID, Name, MobileNumber, Birthday, CustomField11, UserId, TypeId from CustomerInfo "
                      "order by ID"),
              QStringList({"1|张三|13800138000||2015-03-04 08:05:00|1|<null>",
                           "2|李四|13800138001|2015-03-04 08:05:00||1|<null>", "3||13800138002|||1|<null>",
                           "4|王五|13800138003|2015-03-04 00:00:00|not a date|2|<null>",
                           "5|赵六|13800138004|2015-03-04 08:05:00|2015-02-30|2|<null>"}));
    EXPECT_EQ(m.dm->GetUrlPath(), "http://old.example.test:8089/");
    // The stored '0' is not returned as 0; the module reports 67.
    EXPECT_EQ(m.dm->SmsMultiWordCount(), 67);
    // The new file has the full set of 11 tables, not only the four the old file had.
    EXPECT_EQ(c.tableNames().size(), 11);

    // The next start opens the new file directly.
    const QByteArray copied = fileBytes(m.dbFile());
    RecordingProgress again;
    ASSERT_TRUE(m.open(&again));
    EXPECT_EQ(again.begun, 0);
    // A second open makes no further copy, so .old is still the only extra file.
    EXPECT_EQ(filesIn(m.dir), QStringList({"tavolin.db", "tavolin.db.old"}));
    EXPECT_EQ(scalar(m.dm->UniConnection1, "select count(*) from CustomerInfo"), "5");
    m.dm.reset();
    // Resetting the module closes its connections first; reopening then leaves the file exactly as
    // the first open wrote it.
    EXPECT_EQ(fileBytes(m.dbFile()), copied);
}

TEST(LegacyCopy, FirstStartCreatesTheFileWithoutACopy)
{
    ModuleInDir m;
    RecordingProgress progress;
    // An empty folder gets a new file directly, with no window and no .old copy.
    ASSERT_TRUE(m.open(&progress));
    EXPECT_EQ(progress.begun, 0);
    EXPECT_EQ(filesIn(m.dir), QStringList({"tavolin.db"}));
}

TEST(LegacyCopy, AnExistingOldFileIsNeverOverwritten)
{
    ModuleInDir m;
    writeBytes(m.dbFile() + ".old", "earlier data");
    writeBytes(m.dbFile() + ".old1", "more earlier data");
    makePlainFile(m.dbFile());
    const QByteArray original = fileBytes(m.dbFile());

    ASSERT_TRUE(m.open()) << m.dm->OpenError().toStdString();
    EXPECT_EQ(fileBytes(m.dbFile() + ".old"), "earlier data");
    EXPECT_EQ(fileBytes(m.dbFile() + ".old1"), "more earlier data");
    // .old and .old1 are taken, so the original goes to the next free suffix, .old2, and neither
    // earlier file changes.
    EXPECT_EQ(fileBytes(m.dbFile() + ".old2"), original);
    EXPECT_EQ(scalar(m.dm->UniConnection1, "select count(*) from CustomerInfo"), "5");
}

TEST(LegacyCopy, TablesTheProgramDoesNotKnowStayInTheOldFile)
{
    ModuleInDir m;
    makePlainFile(m.dbFile());
    {
        db::Connection c;
        c.setDatabase(m.dbFile());
        c.open();
        c.execSql("CREATE TABLE [Coupons] ([ID] integer PRIMARY KEY,[Code] text)");
        c.execSql("insert into Coupons values(1,'A1'),(2,'B2')");
    }
    const QByteArray original = fileBytes(m.dbFile());
    RecordingProgress progress;

    ASSERT_TRUE(m.open(&progress)) << m.dm->OpenError().toStdString();
    // The unknown table adds no step and no item; the last prompt still ends on the three notes.
    EXPECT_EQ(progress.prompts.last(), "4/4(3/3)");
    db::Connection &c = m.dm->UniConnection1;
    EXPECT_EQ(scalar(c, "select count(*) from CustomerInfo"), "5");
    EXPECT_FALSE(c.tableNames().contains("Coupons"));
    // Coupons is not copied, but it survives in .old because that file is the untouched original.
    EXPECT_EQ(fileBytes(m.dbFile() + ".old"), original);
}

TEST(LegacyCopy, EarlierDetailIndexesAreReplacedOnceWithTheWindowShown)
{
    // A file of an earlier version: its details indexed by record and by number apart.
    ModuleInDir m;
    // A first open creates the file with the current indexes. The next lines turn it back into the
    // earlier layout.
    ASSERT_TRUE(m.open());
    {
        db::Connection &c = m.dm->UniConnection1;
        c.execSql("DROP INDEX Idx_SmsRecordDetails_RecordId_MobileNumber");
        c.execSql("CREATE INDEX [Idx_SmsRecordDetails_MobileNumber] ON [SmsRecordDetails] ([MobileNumber])");
        // 50000 details, 1000 per record (i/1000+1), make the index rebuild long enough for the
        // window to process events.
        c.execSql("with recursive d(i) as (select 0 union all select i+1 from d where i<49999) insert into "
                  "SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote) select i/1000+1,"
                  "'2026-06-01 08:00:00',1,1,cast(13800000000+i as text),'' from d");
    }
    const QString detailIndexes =
        "select name from sqlite_master where type='index' and tbl_name='SmsRecordDetails' order by name";

    RecordingProgress progress;
    ASSERT_TRUE(m.open(&progress)) << m.dm->OpenError().toStdString();
    // The earlier MobileNumber index is gone, and the rebuild leaves exactly the two current
    // indexes with all rows kept.
    EXPECT_EQ(rows(m.dm->UniConnection1, detailIndexes),
              QStringList({"Idx_SmsRecordDetails_RecordId", "Idx_SmsRecordDetails_RecordId_MobileNumber"}));
    EXPECT_EQ(scalar(m.dm->UniConnection1, "select count(*) from SmsRecordDetails"), "50000");
    EXPECT_EQ(progress.begun, 1);
    EXPECT_EQ(progress.ended, 1);
    EXPECT_GT(progress.events, 0) << "the window is painted while the index is built";

    // Once in place, an open builds nothing.
    RecordingProgress again;
    ASSERT_TRUE(m.open(&again));
    EXPECT_EQ(again.begun, 0);
    EXPECT_EQ(rows(m.dm->UniConnection1, detailIndexes),
              QStringList({"Idx_SmsRecordDetails_RecordId", "Idx_SmsRecordDetails_RecordId_MobileNumber"}));
}

TEST(OpenFaults, DamagedPageIsADamagedFileNeverTheDefaults)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    db::Connection &c = m.dm->UniConnection1;
    // Later rows behind the parameters, so that their page lies inside the file.
    c.execSql("with recursive r(i) as (select 1 union all select i+1 from r where i<2000) "
              "insert into SmsNotes (SmsNote) select hex(randomblob(200)) from r");
    const qint64 page = scalar(c, "select rootpage from sqlite_master where name='SystemParams'").toLongLong();
    // The root page must sit in the first quarter of the file.
    ASSERT_LT(page * 4, scalar(c, "PRAGMA page_count").toLongLong());
    m.dm.reset();
    QByteArray bytes = fileBytes(m.dbFile());
    // Pages are numbered from 1 and assumed to be 4096 bytes. The loop overwrites page p from
    // (p-1)*4096+100 to p*4096-100 with a changing pattern, sparing 100 bytes at each edge.
    for (qint64 i = (page - 1) * 4096 + 100; i < page * 4096 - 100; ++i)
        bytes[i] = char(i * 31);
    writeBytes(m.dbFile(), bytes);

    // The open must fail with a damaged-file reason rather than start with default parameters.
    EXPECT_FALSE(m.open());
    const QString error = m.dm->OpenError();
    EXPECT_TRUE(error.startsWith("无法打开数据库文件：" + QDir::toNativeSeparators(m.dbFile()) + ">>数据库文件已损坏"))
        << error.toStdString();
    // After the failure nothing stays connected. The damaged bytes are not repaired or copied, and
    // no side file is left.
    EXPECT_FALSE(m.dm->UniConnection1.connected());
    EXPECT_EQ(fileBytes(m.dbFile()), bytes);
    EXPECT_EQ(filesIn(m.dir), QStringList({"tavolin.db"}));
}

TEST(LegacyCopy, FailedCopyPutsTheOriginalBack)
{
    ModuleInDir m;
    makePlainFile(m.dbFile());
    {
        db::Connection c;
        c.setDatabase(m.dbFile());
        c.open();
        // A column today's table does not have: its insert fails midway through the copy.
        c.execSql("CREATE TABLE [SmsTypes] ([ID] integer PRIMARY KEY,[Name] NVARCHAR(40),[Colour] text)");
        c.execSql("insert into SmsTypes values(1,'a','red')");
    }
    const QByteArray original = fileBytes(m.dbFile());
    RecordingProgress progress;

    EXPECT_FALSE(m.open(&progress));
    // The reason names both the file and the column that broke the copy.
    EXPECT_TRUE(m.dm->OpenError().contains(QDir::toNativeSeparators(m.dbFile()))) << m.dm->OpenError().toStdString();
    EXPECT_TRUE(m.dm->OpenError().contains("Colour")) << m.dm->OpenError().toStdString();
    // The original is restored byte for byte with no .old left behind, and the window is still
    // closed once.
    EXPECT_EQ(fileBytes(m.dbFile()), original);
    EXPECT_EQ(filesIn(m.dir), QStringList({"tavolin.db"}));
    EXPECT_EQ(progress.ended, 1);
    // Both connections are left closed after the failed copy.
    EXPECT_FALSE(m.dm->UniConnection1.connected());
    EXPECT_FALSE(m.dm->UniConnection2.connected());
}

TEST(OpenFaults, UnreadableFilesStopTheStartAndStayUntouched)
{
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
    };
    // A fixed byte pattern, 8192 bytes long, that is neither SQLite nor readable text.
    QByteArray garbage(8192, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    const Case cases[] = {
        {"wrong key", [](const QString &f) { makeEncryptedWithKey(f, "another key"); }},
        {"not a database", [&](const QString &f) { writeBytes(f, garbage); }},
        {"text file", [](const QString &f) { writeBytes(f, "name,number\n张三,13800138000\n"); }},
        {"corrupt plain file", [&](const QString &f) { writeBytes(f, QByteArray("SQLite format 3", 16) + garbage); }},
        {"truncated encrypted file",
         [](const QString &f) {
             // Builds a valid encrypted file in its own folder and keeps only its first 2000
             // bytes.
             ModuleInDir good;
             ASSERT_TRUE(good.open());
             good.dm.reset();
             writeBytes(f, fileBytes(good.dbFile()).left(2000));
         }},
    };
    for (const Case &k : cases) {
        ModuleInDir m;
        k.make(m.dbFile());
        const QByteArray before = fileBytes(m.dbFile());
        RecordingProgress progress;
        EXPECT_FALSE(m.open(&progress)) << k.what;
        // The prefix and the path once, then the reason.
        EXPECT_TRUE(m.dm->OpenError().startsWith("无法打开数据库文件：" + QDir::toNativeSeparators(m.dbFile()) + ">>"))
            << k.what << ": " << m.dm->OpenError().toStdString();
        // The path and the prefix each appear once, so no layer of the error wraps the message a
        // second time.
        EXPECT_EQ(m.dm->OpenError().count(QDir::toNativeSeparators(m.dbFile())), 1) << k.what;
        EXPECT_EQ(m.dm->OpenError().count("无法打开数据库文件"), 1) << k.what;
        EXPECT_EQ(fileBytes(m.dbFile()), before) << k.what;
        EXPECT_EQ(filesIn(m.dir), QStringList({"tavolin.db"})) << k.what;
        // A file that cannot be read never reaches the copy, so the window is never begun.
        EXPECT_EQ(progress.begun, 0) << k.what;
        EXPECT_FALSE(m.dm->UniConnection1.connected()) << k.what;
    }
}

TEST(OpenFaults, LockedFileStopsTheStart)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm.reset();
    const QByteArray before = fileBytes(m.dbFile());

    db::Connection holder;
    openKeyed(holder, m.dbFile());
    // An exclusive transaction on a second connection holds the file's lock while the module tries
    // to open it.
    holder.execSql("BEGIN EXCLUSIVE");

    EXPECT_FALSE(m.open());
    EXPECT_TRUE(m.dm->OpenError().contains(QDir::toNativeSeparators(m.dbFile()))) << m.dm->OpenError().toStdString();
    // The lock is reported by its own reason.
    EXPECT_TRUE(m.dm->OpenError().contains("locked")) << m.dm->OpenError().toStdString();
    // The lock is released before the bytes are compared. No .old copy exists, since the lock
    // stopped the open before any copy.
    holder.rollback();
    holder.close();
    EXPECT_EQ(fileBytes(m.dbFile()), before);
    EXPECT_FALSE(QFileInfo::exists(m.dbFile() + ".old"));
}
