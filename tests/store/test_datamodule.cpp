// System parameters, the loaded fields, the mobile-number test and the per-account helpers.
#include "DataModuleFixture.h"

#include "store/uDataExport.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <gtest/gtest.h>

// A second module (a set-up, a copy of the file) neither takes the program's place nor, when it
// goes, leaves the program without its module; the program's own module clears it when it goes.
TEST(DataModule, OnlyTheProgramsModuleIsTheGlobalOne)
{
    // Each module gets its own directory, so the second one opens a separate file.
    TestDir dir, other;
    {
        TDataModule1 program(dir.path());
        // The global is pointed at the program's module by hand. The checks that follow show that
        // creating the second module does not take the global over, and destroying it does not
        // clear it.
        DataModule1 = &program;
        {
            TDataModule1 second(other.path());
            ASSERT_TRUE(second.DataModuleCreate()) << second.OpenError().toStdString();
            EXPECT_EQ(DataModule1, &program);
        }
        EXPECT_EQ(DataModule1, &program);
    }
    // Only the destructor of the module the global points to resets it to null.
    EXPECT_EQ(DataModule1, nullptr);
}

// Every connection the program makes has the same page cache: the window's, a worker's or a
// send's own, an export's.
TEST(DataModule, EveryConnectionHasTheProgramsPageCache)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    // SQLite reports a cache size set in KiB as a negative number, so the value is negated before
    // it is compared.
    auto cacheKiB = [](db::Connection &c) {
        db::Query q(&c);
        q.setSql(QStringLiteral("PRAGMA cache_size"));
        q.open();
        return -q.asInteger(0);
    };
    EXPECT_EQ(cacheKiB(m.dm->UniConnection1), db::kPageCacheKiB);
    db::Connection own;
    m.dm->OpenOwnConnection(own);
    EXPECT_EQ(cacheKiB(own), db::kPageCacheKiB);
    db::Connection exporting;
    m.dm->OpenOwnConnection(exporting);
    // Preparing a connection for export must keep the page cache that OpenOwnConnection set.
    TDataExport::PrepareConnection(exporting);
    EXPECT_EQ(cacheKiB(exporting), db::kPageCacheKiB);
}

TEST(DataModule, SystemParamsReadAndWrite)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    TDataModule1 &dm = *m.dm;
    db::Connection &c = dm.UniConnection1;

    // Single quotes in both the name and the value show that parameters are stored intact.
    dm.SetSystemParam("Note", "O'Brien's");
    dm.SetSystemParam("It's", "x");
    EXPECT_EQ(scalar(c, "select ParamValue from SystemParams where ParamName='Note'"), "O'Brien's");
    EXPECT_EQ(dm.GetSystemParam("It's", "d"), "x");
    dm.SetSystemParam("Note", "second");
    // count(*) joined with the value yields "1second", so a second write updates the one row
    // instead of adding another.
    EXPECT_EQ(scalar(c, "select count(*) || ParamValue from SystemParams where ParamName='Note'"), "1second");
    EXPECT_EQ(dm.GetSystemParam("Note", "d"), "second");
    EXPECT_EQ(dm.GetSystemParam("note", "d"), "d");  // keys are case-sensitive

    dm.SetSystemParam("Empty", "");
    EXPECT_EQ(dm.GetSystemParam("Empty", "d"), "");
    EXPECT_EQ(dm.GetSystemParam("Missing", "d"), "d");

    struct IntCase {
        const char *value;  // nullptr: no row
        int expected;
    };
    // Only whole integers are accepted. Text, an empty value, a missing row and a decimal all give
    // the default -9, while "0" is kept as 0.
    const IntCase cases[] = {{"abc", -9}, {"", -9}, {nullptr, -9}, {"0", 0}, {"42", 42}, {"-3", -3}, {"4.5", -9}};
    for (const IntCase &k : cases) {
        // Each case deletes the row first, so the nullptr case really has no row.
        c.execSql("delete from SystemParams where ParamName='N'");
        if (k.value)
            dm.SetSystemParam("N", k.value);
        EXPECT_EQ(dm.GetSystemParamInt("N", -9), k.expected) << (k.value ? k.value : "<missing>");
    }

    // A scratch query left open by a caller does not survive a call.
    dm.UniQuery1.setSql("select * from MobileTypes");
    dm.UniQuery1.open();
    dm.GetSystemParam("Note", "");
    EXPECT_FALSE(dm.UniQuery1.active());

    // Without a connection every read falls back to its default; a write that did not happen says so.
    dm.DataModuleDestroy();
    EXPECT_EQ(dm.GetSystemParam("Note", "d"), "d");
    EXPECT_EQ(dm.GetSystemParamInt("SmsOneWordCount", 5), 5);
    EXPECT_THROW(dm.SetSystemParam("Note", "x"), db::DbError);
}

TEST(DataModule, FailedSystemParamWriteReachesTheCaller)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    TDataModule1 &dm = *m.dm;
    dm.SetSystemParam("Kept", "before");
    // The two triggers abort every insert and every update, so both a new name and an existing one
    // fail when written.
    dm.UniConnection1.execSql(
        "CREATE TRIGGER full1 BEFORE INSERT ON SystemParams BEGIN SELECT RAISE(ABORT,'disk full'); END");
    dm.UniConnection1.execSql(
        "CREATE TRIGGER full2 BEFORE UPDATE ON SystemParams BEGIN SELECT RAISE(ABORT,'disk full'); END");

    // A new name and an existing one.
    for (const char *name : {"New", "Kept"}) {
        // The DbError must reach the caller with the trigger's message. UniQuery1 must be closed
        // after the failure, and neither stored value may change.
        try {
            dm.SetSystemParam(name, "after");
            ADD_FAILURE() << name << ": no error";
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.message().contains("disk full")) << e.message().toStdString();
        }
        EXPECT_FALSE(dm.UniQuery1.active());
    }
    EXPECT_EQ(dm.GetSystemParam("New", "none"), "none");
    EXPECT_EQ(dm.GetSystemParam("Kept", ""), "before");
}

TEST(DataModule, ServerAddressAndUrlPath)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->SetServerIp("sms.example.test:8089");
    EXPECT_EQ(m.dm->GetServerIp(), "sms.example.test:8089");
    EXPECT_EQ(m.dm->GetUrlPath(), "http://sms.example.test:8089/");
    m.dm->UniConnection1.execSql("delete from SystemParams where ParamName in ('HttpProtocol','ServerIp')");
    EXPECT_EQ(m.dm->GetUrlPath(), "/");
}

// One case per run: the parameter name, the stored text, the getter that returns the loaded value
// and the value expected from it.
struct LoadCase {
    const char *param;
    const char *value;
    int (TDataModule1::*getter)() const;
    int expected;
};

// Lets gtest print a failing case as name=value.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.param << "=" << c.value;
}

class LoadedCounts : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadedCounts, NonPositiveOrInvalidValuesFallBackToTheDefaults)
{
    const LoadCase &k = GetParam();
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->SetSystemParam(k.param, k.value);
    // The second open reloads the parameters, so the getter returns what was read at open time,
    // not a value cached before the write.
    ASSERT_TRUE(m.open());
    EXPECT_EQ(((*m.dm).*k.getter)(), k.expected) << k.param << "=" << k.value;
}

INSTANTIATE_TEST_SUITE_P(
    DataModule, LoadedCounts,
    ::testing::Values(LoadCase{"SmsMultiWordCount", "0", &TDataModule1::SmsMultiWordCount, 67},
                      LoadCase{"SmsMultiWordCount", "-4", &TDataModule1::SmsMultiWordCount, 67},
                      LoadCase{"SmsMultiWordCount", "60", &TDataModule1::SmsMultiWordCount, 60},
                      LoadCase{"SmsOneWordCount", "0", &TDataModule1::SmsOneWordCount, 70},
                      LoadCase{"SmsOneWordCount", "abc", &TDataModule1::SmsOneWordCount, 70},
                      LoadCase{"SmsSendNumberCountNormal", "0", &TDataModule1::SmsSendNumberCountNormal, 50000},
                      LoadCase{"SmsSendNumberCountNormal", "200", &TDataModule1::SmsSendNumberCountNormal, 200},
                      LoadCase{"SmsSendNumberCountVar", "-1", &TDataModule1::SmsSendNumberCountVar, 1000},
                      LoadCase{"SmsSendNumberCountVar", "", &TDataModule1::SmsSendNumberCountVar, 1000}));

TEST(DataModule, TextFieldsAndServiceContactsAreLoaded)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    // The contacts are split on CR LF, and the empty piece after the trailing CR LF is dropped.
    m.dm->SetSystemParam("ServiceQQs", "小王=10001\r\n小李=10002\r\n");
    m.dm->SetSystemParam("CompanyPhone", "010-1234");
    m.dm->UniConnection1.execSql("delete from SystemParams where ParamName in ('Func_QueryReply','Func_QueryBalance')");
    ASSERT_TRUE(m.open());
    EXPECT_EQ(m.dm->ServiceQQs(), QStringList({"小王=10001", "小李=10002"}));
    EXPECT_EQ(m.dm->CompanyPhone(), "010-1234");
    // With their rows deleted, Func_QueryReply falls back to a non-empty path and
    // Func_QueryBalance to an empty string.
    EXPECT_EQ(m.dm->Func_QueryReply(), "msg/QueryMo");
    EXPECT_EQ(m.dm->Func_QueryBalance(), "");
}

class MobileNumbers : public ::testing::TestWithParam<std::pair<const char *, bool>> {};

TEST_P(MobileNumbers, Test)
{
    EXPECT_EQ(TDataModule1::IsMobileNo(QString::fromUtf8(GetParam().first)), GetParam().second) << GetParam().first;
}

// A match needs exactly 11 ASCII digits starting with 1. Surrounding spaces, tabs and line breaks
// are trimmed. An inner space, a full-width digit or an Arabic-Indic digit fails, as do 10 or 12
// digits.
INSTANTIATE_TEST_SUITE_P(DataModule, MobileNumbers,
                         ::testing::Values(std::pair{"13800138000", true}, std::pair{"  13800138000 \t", true},
                                           std::pair{"\r\n13800138000\n", true}, std::pair{"1380013800", false},
                                           std::pair{"23800138000", false}, std::pair{"138001380001", false},
                                           std::pair{"1380013800a", false}, std::pair{"", false},
                                           std::pair{"   ", false}, std::pair{"1380013 8000", false},
                                           std::pair{"１3800138000", false}, std::pair{"1380013800٣", false}));

namespace {

// Two accounts' records: (id, user, send time, total, sent), each with one detail row.
void addRecords(db::Connection &c)
{
    // Records 1 and 2 sit on either side of midnight starting 2016-06-21. Records 5 and 6 belong
    // to account 2.
    const char *records[] = {
        "1,1,'2016-06-20 23:59:59',5,4", "2,1,'2016-06-21 00:00:00',3,3", "3,1,'2016-07-21 08:00:00',10,7",
        "4,1,'2016-07-21 22:00:00',2,2", "5,2,'2016-01-01 00:00:00',1,1", "6,2,'2016-07-21 09:00:00',6,6",
        "7,1,'2016-07-20 12:00:00',8,8",
    };
    for (const char *r : records) {
        c.execSql(QStringLiteral("insert into SmsRecords (ID,UserId,SendTime,TotalCount,SendCount) values(%1)")
                      .arg(QString::fromLatin1(r)));
        c.execSql(QStringLiteral("insert into SmsRecordDetails (RecordId,MobileNumber) values(%1,'13800138000')")
                      .arg(QString::fromLatin1(r).section(',', 0, 0)));
    }
}

QStringList remaining(db::Connection &c)
{
    // Returns two strings: the record IDs left, and the RecordId of each detail left. Both are
    // sorted, so the cases compare plain lists.
    return rows(c, "select group_concat(ID) from (select ID from SmsRecords order by ID)") +
           rows(c, "select group_concat(RecordId) from (select RecordId from SmsRecordDetails order by RecordId)");
}

}  // namespace

TEST(DataModule, ClearHistoryRecordsKeepsTheLastDaysOfTheCurrentAccount)
{
    FixedClock clock(QDateTime(QDate(2016, 7, 21), QTime(15, 0)));
    struct Case {
        const char *autoDelete;  // nullptr: no row
        const char *days;
        const char *left;
    };
    // The clock reads 2016-07-21 15:00. With no flag row or "0", nothing is deleted. With 30 days,
    // the cutoff is the start of 2016-06-21: record 1 at 23:59:59 the day before goes, record 2 at
    // midnight stays. With days missing, zero or negative, only today's records 3 and 4 stay for
    // account 1. Account 2's records 5 and 6 are always kept.
    const Case cases[] = {
        {nullptr, "30", "1,2,3,4,5,6,7"}, {"0", "30", "1,2,3,4,5,6,7"}, {"1", "30", "2,3,4,5,6,7"},
        {"1", nullptr, "3,4,5,6"},        {"1", "0", "3,4,5,6"},        {"1", "-5", "3,4,5,6"},
    };
    for (const Case &k : cases) {
        ModuleInDir m;
        ASSERT_TRUE(m.open());
        db::Connection &c = m.dm->UniConnection1;
        addRecords(c);
        if (k.autoDelete)
            m.dm->SetSystemParam("AutoDeleteRecords", k.autoDelete);
        if (k.days)
            m.dm->SetSystemParam("RecordSaveDays", k.days);
        m.dm->UserId = 1;
        m.dm->ClearHistoryRecords();
        EXPECT_EQ(remaining(c), QStringList({k.left, k.left}))
            << (k.autoDelete ? k.autoDelete : "-") << " " << (k.days ? k.days : "-");
        // Each run must end outside any transaction.
        EXPECT_FALSE(c.inTransaction());
    }
}

namespace {

// Old records 1..n of account 1 (2016-05-01), each with `details` detail rows, one recent record
// n+1 and one old record n+2 of account 2, each with one detail row.
void addHistory(db::Connection &c, int n, int details)
{
    // Detail i belongs to record i/details+1. With n=40 and details=500, i runs from 0 to 19999,
    // which gives records 1 to 40 with 500 rows each and detail IDs 1 to 20000. The two extra
    // records get details 20001 and 20002.
    c.execSql(QStringLiteral("with recursive r(i) as (select 1 union all select i+1 from r where i<%1) "
                             "insert into SmsRecords (ID,UserId,SendTime,TotalCount,SendCount) "
                             "select i,1,'2016-05-01 10:00:00',1,1 from r")
                  .arg(n));
    c.execSql(QStringLiteral("with recursive d(i) as (select 0 union all select i+1 from d where i<%1) "
                             "insert into SmsRecordDetails (RecordId,MobileNumber) "
                             "select i/%2+1,'138'||(10000000+i) from d")
                  .arg(n * details - 1)
                  .arg(details));
    c.execSql(QStringLiteral("insert into SmsRecords (ID,UserId,SendTime) values(%1,1,'2016-07-20 10:00:00'),"
                             "(%2,2,'2016-05-01 10:00:00')")
                  .arg(n + 1)
                  .arg(n + 2));
    c.execSql(QStringLiteral("insert into SmsRecordDetails (RecordId,MobileNumber) values(%1,'13800000001'),"
                             "(%2,'13800000002')")
                  .arg(n + 1)
                  .arg(n + 2));
}

}  // namespace

TEST(DataModule, ClearHistoryRecordsRunsInStepsWhileTheThreadKeepsItsTimers)
{
    FixedClock clock(QDateTime(QDate(2016, 7, 21), QTime(15, 0)));
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    db::Connection &c = m.dm->UniConnection1;
    addHistory(c, 40, 500);
    m.dm->SetSystemParam("AutoDeleteRecords", "1");
    m.dm->SetSystemParam("RecordSaveDays", "30");
    m.dm->UserId = 1;
    // A step of 0 ms reports progress after every chunk.
    m.dm->setClearStepMs(0);  // progress after every chunk of rows
    // A kept row amid the old ones (as an older version's IDs could fall) stays.
    c.execSql("update SmsRecordDetails set RecordId=41 where ID=5000");
    const qint64 pagesBefore = scalar(c, "PRAGMA page_count").toLongLong();

    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    // The zero-interval timer counts event-loop turns. At least 20 ticks show that the clearing
    // hands control back between chunks through the progress callback.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QVector<qint64> done;
    ASSERT_TRUE(m.dm->ClearHistoryRecords([&](qint64 d, qint64 total) {
        // The total is the 19,999 detail rows to delete: 20,000 old rows minus the one moved to
        // record 41.
        EXPECT_EQ(total, 19999);
        done << d;
        QCoreApplication::processEvents();
    }));

    EXPECT_GE(ticks, 20);
    ASSERT_GE(done.size(), 21);
    EXPECT_EQ(done.first(), 0);
    EXPECT_EQ(done.last(), 19999);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    // Records 41 and 42 stay. Details left are 5000 and 20001 for record 41 and 20002 for account
    // 2's record 42.
    EXPECT_EQ(remaining(c), QStringList({"41,42", "41,41,42"}));
    EXPECT_EQ(scalar(c, "select group_concat(ID) from (select ID from SmsRecordDetails where RecordId=41 order by ID)"),
              "5000,20001");
    // A new file gives the freed pages back.
    EXPECT_EQ(scalar(c, "PRAGMA auto_vacuum"), "2");
    EXPECT_EQ(scalar(c, "PRAGMA freelist_count"), "0");
    EXPECT_LT(scalar(c, "PRAGMA page_count").toLongLong(), pagesBefore / 2);
}

TEST(DataModule, ClearHistoryRecordsOnAnOlderFileKeepsItsPages)
{
    FixedClock clock(QDateTime(QDate(2016, 7, 21), QTime(15, 0)));
    ModuleInDir m;
    {
        // A file written before new files gave pages back: it has tables, so it keeps its mode.
        db::Connection c;
        openKeyed(c, m.dbFile());
        // The table exists before the module opens the file. The module therefore keeps
        // auto_vacuum at 0 and does not rewrite the file.
        c.execSql("CREATE TABLE [SmsRecords] ([ID] integer PRIMARY KEY,[UserId] integer,[SendType] varchar(1),"
                  "[TimerTime] datetime,[SendTime] datetime,[TotalCount] integer,[SendCount] integer,[SmsNote] ntext,"
                  "[InvestReplys] ntext)");
    }
    ASSERT_TRUE(m.open()) << m.dm->OpenError().toStdString();
    db::Connection &c = m.dm->UniConnection1;
    addHistory(c, 10, 300);
    m.dm->SetSystemParam("AutoDeleteRecords", "1");
    m.dm->SetSystemParam("RecordSaveDays", "30");
    m.dm->UserId = 1;
    const QString pages = scalar(c, "PRAGMA page_count");

    EXPECT_TRUE(m.dm->ClearHistoryRecords());
    EXPECT_EQ(remaining(c), QStringList({"11,12", "11,12"}));
    // The old mode frees pages onto the free list without shrinking the file, so the page count
    // stays the same.
    EXPECT_EQ(scalar(c, "PRAGMA auto_vacuum"), "0");
    EXPECT_EQ(scalar(c, "PRAGMA page_count"), pages);
    EXPECT_GT(scalar(c, "PRAGMA freelist_count").toInt(), 0);
}

TEST(DataModule, ClearHistoryRecordsThatFailsLeavesEveryRecord)
{
    FixedClock clock(QDateTime(QDate(2016, 7, 21), QTime(15, 0)));
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    db::Connection &c = m.dm->UniConnection1;
    addHistory(c, 6, 1500);
    // The trigger aborts only the deletion of record 4, partway through the old records.
    c.execSql("CREATE TRIGGER stop BEFORE DELETE ON SmsRecords WHEN old.ID=4 BEGIN SELECT RAISE(ABORT,'no'); END");
    m.dm->SetSystemParam("AutoDeleteRecords", "1");
    m.dm->UserId = 1;
    m.dm->setClearStepMs(0);

    QString error;
    EXPECT_FALSE(m.dm->ClearHistoryRecords({}, &error));
    EXPECT_TRUE(error.contains("no")) << error.toStdString();
    EXPECT_FALSE(c.inTransaction());
    // Every record and all 9,002 details, 6 times 1500 plus 2, remain. The clearing is all or
    // nothing, even in small steps.
    EXPECT_EQ(scalar(c, "select group_concat(ID) from SmsRecords"), "1,2,3,4,5,6,7,8");
    EXPECT_EQ(scalar(c, "select count(*) from SmsRecordDetails"), "9002");
}

TEST(DataModule, TodaysSendCountOfTheCurrentAccount)
{
    // At 23:30 on 2016-07-21, account 1 sent 7 in record 3 and 2 in record 4, which gives 9.
    // Account 2 has record 6 with 6. An account with no records, or an empty table, gives 0.
    FixedClock clock(QDateTime(QDate(2016, 7, 21), QTime(23, 30)));
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->UserId = 1;
    EXPECT_EQ(m.dm->GetTodaySendSmsCount(), 0);
    addRecords(m.dm->UniConnection1);
    EXPECT_EQ(m.dm->GetTodaySendSmsCount(), 9);
    m.dm->UserId = 2;
    EXPECT_EQ(m.dm->GetTodaySendSmsCount(), 6);
    m.dm->UserId = 3;
    EXPECT_EQ(m.dm->GetTodaySendSmsCount(), 0);
}

TEST(DataModule, CustomerNumbersOfATypeSkipThoseAlreadyListed)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    db::Connection &c = m.dm->UniConnection1;
    // Only type 4 rows of account 1 qualify. They include a duplicate number and "abc", which is
    // not checked as a mobile number.
    c.execSql("insert into CustomerInfo (TypeId,UserId,MobileNumber) values(4,1,'13800000001'),(4,1,'13800000002'),"
              "(4,1,'13800000001'),(4,2,'13800000003'),(5,1,'13800000004'),(4,1,'abc')");
    m.dm->UserId = 1;
    QStringList list = {"first"};
    QHash<QString, int> dict = {{"13800000002", 7}};
    // A number already in dict is skipped and keeps its value 7. Each new number is appended to
    // list once and entered in dict with 1, leaving three keys.
    m.dm->GetCustomerMobileNumbers(4, list, dict);
    EXPECT_EQ(list, QStringList({"first", "13800000001", "abc"}));
    EXPECT_EQ(dict.value("13800000001"), 1);
    EXPECT_EQ(dict.value("13800000002"), 7);
    EXPECT_EQ(dict.size(), 3);
}

TEST(DataModule, LastInsertIdThroughTheGivenQuery)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    db::Query q(&m.dm->UniConnection1);
    // An empty table and a missing table both give 1. After IDs 41 and 42, the result is 42, and
    // the query passed in is left closed.
    EXPECT_EQ(m.dm->GetLastInsertId(q, "SmsNotes"), 1);  // empty table
    m.dm->UniConnection1.execSql("insert into SmsNotes (ID,SmsNote) values(41,'a')");
    m.dm->UniConnection1.execSql("insert into SmsNotes (SmsNote) values('b')");
    EXPECT_EQ(m.dm->GetLastInsertId(q, "SmsNotes"), 42);
    EXPECT_FALSE(q.active());
    EXPECT_EQ(m.dm->GetLastInsertId(q, "NoSuchTable"), 1);
}
