/*
 * Runs the record, reply, report and preview queries against a data module seeded by
 * history::seed, whose returned ids let tests change or delete particular records. Most checks go
 * through list(), which reads a paged spec, picks named columns in the spec's row order and also
 * checks that the reader's count matches the rows read. Tests cover listing by date range and
 * account, search by number across accounts, and details whose record is missing. They also cover
 * per-day and per-month sums, year lists, all-or-nothing deletes and refills of the temporary
 * reply and report tables, and that the variable preview expands texts exactly as the send plan
 * does.
 */
#include "DataModuleFixture.h"
#include "SendHistory.h"

#include "store/QueryHelpers.h"
#include "store/RecordQueries.h"
#include "store/VarPreviewQueries.h"

#include <gtest/gtest.h>

namespace {

class RecordQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m.open());
        // ids holds the row IDs of the seeded normal, variable and timed records, used below to
        // target updates and deletes.
        ids = history::seed(*m.dm);
    }
    db::Connection &conn() { return m.dm->UniConnection1; }
    // The listed fields of every row of a list, in its order, joined by "|".
    QStringList list(const store::TPagedSpec &s, const QString &fields)
    {
        // The first page of up to 1000 rows covers all the seeded data, so one read returns the
        // whole list.
        store::TPagedQuery reader(conn(), s);
        const QStringList names = reader.fieldNames();
        QStringList out;
        for (const auto &row : reader.readPage(0, 1000)) {
            QStringList cells;
            for (const QString &f : fields.split(',')) {
                const QVariant v = row.value(int(names.indexOf(f)));
                // NULL is shown as <null>, so a missing joined value can be told apart from empty
                // text.
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            out << cells.join('|');
        }
        // The count and the rows come from the same spec, so a filter applied to one but not the
        // other shows up here.
        EXPECT_EQ(reader.count(), out.size());
        return out;
    }

    ModuleInDir m;
    history::Ids ids;
};

TEST_F(RecordQueriesTest, RangesListImmediateAndTimedRecordsOfTheAccount)
{
    const QDate from(2026, 5, 1), to(2026, 6, 12);
    // Rows come newest submission first: survey on June 12, variable on June 11, normal on June 3.
    EXPECT_EQ(list(TRecordQueries::ImmediateRecords(from, to, 1), "SendTypeA,SendType,SendCount,FailCount,SmsNote"),
              QStringList({"3|调查短信|0|1|请回复1或2", "2|变量短信|2|0|您好{姓名}", "1|普通短信|2|0|it's normal"}));
    EXPECT_EQ(list(TRecordQueries::TimedRecords(from, to, 1), "SendType,TimerTime,SendCount,SmsNote"),
              QStringList({"定时短信|2026-06-20 08:00:00|1|定时的短信"}));
    // The range is on whole days of the submission time; the end day is included.
    EXPECT_EQ(list(TRecordQueries::ImmediateRecords(QDate(2026, 6, 12), QDate(2026, 6, 12), 1), "SmsNote"),
              QStringList({"请回复1或2"}));
    // The timed record was submitted before June 11, so it drops out, even though its timer time
    // is later.
    EXPECT_TRUE(list(TRecordQueries::TimedRecords(QDate(2026, 6, 11), to, 1), "ID").isEmpty());
    // Account 2 sees only its own record.
    EXPECT_EQ(list(TRecordQueries::ImmediateRecords(from, to, 2), "SmsNote"), QStringList({"别的帐号"}));
}

TEST_F(RecordQueriesTest, OlderFilesZeroTimerDateCountsAsImmediate)
{
    // 1899-12-30 in TimerTime is treated as no timer. The normal record still lists as immediate
    // (three in June) and never as timed.
    conn().execSql(QStringLiteral("update SmsRecords set TimerTime='1899-12-30 00:00:00' where ID=%1").arg(ids.normal));
    const QDate from(2026, 6, 1), to(2026, 6, 30);
    EXPECT_EQ(list(TRecordQueries::ImmediateRecords(from, to, 1), "ID").size(), 3);
    EXPECT_EQ(list(TRecordQueries::TimedRecords(from, to, 1), "ID"), QStringList({QString::number(ids.timed)}));
    EXPECT_EQ(list(TRecordQueries::NumberSearch("13800000002"), "SendType"), QStringList({"普通短信"}));
}

TEST_F(RecordQueriesTest, NumberSearchCoversEveryAccountNewestFirst)
{
    // The first row is account 2's record, so the search ignores accounts. Rows are newest send
    // date first, and Success is shown as text.
    EXPECT_EQ(list(TRecordQueries::NumberSearch("13800000001"), "SendDate,SendType,Success,SmsNote"),
              QStringList({"2026-06-12|普通短信|发送成功|别的帐号", "2026-06-12|调查短信|发送失败|请回复1或2",
                           "2026-06-11|变量短信|发送成功|您好张三", "2026-06-03|普通短信|发送成功|it's normal"}));
    EXPECT_EQ(list(TRecordQueries::NumberSearch("13800000003"), "SendType"), QStringList({"定时短信"}));
    // A batch handed over without an answer is neither sent nor failed.
    conn().execSql(QStringLiteral("update SmsRecordDetails set Success=2 where RecordId=%1").arg(ids.timed));
    EXPECT_EQ(list(TRecordQueries::NumberSearch("13800000003"), "Success"), QStringList({"状态未知"}));
    EXPECT_EQ(list(TRecordQueries::Details(ids.timed, QString()), "SuccessA"), QStringList({"状态未知"}));
    // A detail whose record is gone is still listed, and counted as listed.
    conn().execSql(QStringLiteral("delete from SmsRecords where ID=%1").arg(ids.timed));
    EXPECT_EQ(list(TRecordQueries::NumberSearch("13800000003"), "SendType"), QStringList({"<null>"}));
    // So is one that names no record at all.
    conn().execSql(QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,"
                                  "SmsNote) values(NULL,'2026-05-01 09:00:00',1,1,'13800000003','无记录')"));
    // The detail with a NULL RecordId, the oldest by send date, comes last.
    EXPECT_EQ(list(TRecordQueries::NumberSearch("13800000003"), "SendDate,SmsNote").last(), "2026-05-01|无记录");
    // And those naming no record below the first or above the last.
    for (const char *record : {"-5", "0", "1000000", "'x'"})
        conn().execSql(QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,"
                                      "SmsNote) values(%1,'2026-04-01 09:00:00',1,1,'13800000003','无记录')")
                           .arg(QLatin1String(record)));
    // 6 rows = the orphaned timed detail, the NULL one, and the four inserted just above
    // (negative, zero, beyond the last ID, and text).
    EXPECT_EQ(list(TRecordQueries::NumberSearch("13800000003"), "SendType").size(), 6);
    // A typed quote is a value like any other.
    EXPECT_TRUE(list(TRecordQueries::NumberSearch("1' or '1'='1"), "ID").isEmpty());
}

// Whether any detail lies outside the records decides whether the search may leave out the look
// there: the narrow search finds what the full one finds as long as none does; the data module
// asks once per open file.
TEST_F(RecordQueriesTest, DetailsOutsideTheRecordsAreFoundWhereverTheyLie)
{
    db::Query q(&conn());
    // Freshly seeded data has no stray details, so the narrow and full searches must agree and the
    // data module must report the same.
    ASSERT_FALSE(TRecordQueries::DetailsOutsideRecords(q));
    EXPECT_EQ(list(TRecordQueries::NumberSearch("13800000001", false), "ID"),
              list(TRecordQueries::NumberSearch("13800000001", true), "ID"));
    EXPECT_FALSE(m.dm->DetailsOutsideRecords());
    // Both bounds default to 0 when the table is empty, which it is not here.
    const qint64 last = store::FirstInteger(q, "select max(ID) from SmsRecords", {}, 0);
    const qint64 first = store::FirstInteger(q, "select min(ID) from SmsRecords", {}, 0);
    // Each place alone: below the first record, above the last, in a gap, no record at all.
    for (const QString &record :
         {QString::number(first - 1), QString::number(last + 7), QString("NULL"), QString("gap")}) {
        SCOPED_TRACE(record.toStdString());
        // Each pass runs inside its own transaction, so that the four places are tested one at a
        // time.
        db::Transaction t(conn());
        QString id = record;
        // Deleting the variable record and its details leaves a hole between the first and last
        // IDs. The new detail then points into that hole.
        if (record == "gap") {
            // A record in the middle deleted without its details (as an older version could).
            id = QString::number(ids.variable);
            conn().execSql(QStringLiteral("delete from SmsRecords where ID=%1").arg(id));
            conn().execSql(
                QStringLiteral("delete from SmsRecordDetails where RecordId=%1 and MobileNumber<>'13900000009'")
                    .arg(id));
        }
        conn().execSql(QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,"
                                      "SmsNote) values(%1,'2026-04-01 09:00:00',1,1,'13900000009','外')")
                           .arg(id));
        EXPECT_TRUE(TRecordQueries::DetailsOutsideRecords(q));
        // The full search (true) finds the stray detail, while the narrow one (false) does not.
        // That difference is why the presence check decides which search may run.
        EXPECT_EQ(list(TRecordQueries::NumberSearch("13900000009", true), "SmsNote"), QStringList({"外"}));
        EXPECT_TRUE(list(TRecordQueries::NumberSearch("13900000009", false), "ID").isEmpty());
    }
}

TEST_F(RecordQueriesTest, DetailsOfOneRecordWithTextsNamesAndFilter)
{
    conn().execSql("insert into CustomerInfo (UserId,TypeId,MobileNumber,Name) values(2,1,'13800000002','王五')");
    // Names are joined from CustomerInfo by number. 13800000001 has no customer row, so its Name
    // is NULL.
    EXPECT_EQ(list(TRecordQueries::Details(ids.normal, QString()), "MobileNumber,Success,SuccessA,Name,Note"),
              QStringList({"13800000001|1|发送成功|<null>|it's normal", "13800000002|1|发送成功|王五|it's normal"}));
    EXPECT_EQ(list(TRecordQueries::Details(ids.variable, QString()), "MobileNumber,Note,SmsCount"),
              QStringList({"13800000001|您好张三|1", "13800000004|您好李四|1"}));
    // The filter is trimmed and matched against part of the number, so "  0002 " finds only
    // 13800000002.
    EXPECT_EQ(list(TRecordQueries::Details(ids.normal, "  0002 "), "MobileNumber"), QStringList({"13800000002"}));
    // A quote in the filter yields no rows instead of an error.
    EXPECT_TRUE(list(TRecordQueries::Details(ids.normal, "x'y"), "ID").isEmpty());
    EXPECT_EQ(list(TRecordQueries::Details(ids.timed, QString()), "TimerTime"), QStringList({"2026-06-20 08:00:00"}));
}

TEST_F(RecordQueriesTest, SumsPerDayOfAMonthAndPerMonthOfAYear)
{
    // Sums are per day of June for account 1, newest first. For example, June 11 has two sent and
    // none failed.
    EXPECT_EQ(list(TRecordQueries::DaySums("2026", 6, 1), "SendTime,TotalCount,SendCount,FailCount"),
              QStringList({"2026-06-12|1|0|1", "2026-06-11|2|2|0", "2026-06-10|1|1|0", "2026-06-03|2|2|0"}));
    // The month row adds up the day rows: total 1+2+1+2 = 6, sent 0+2+1+2 = 5, failed 1.
    EXPECT_EQ(list(TRecordQueries::MonthSums("2026", 1), "SendTime,TotalCount,SendCount,FailCount"),
              QStringList({"2026-06|6|5|1"}));
    EXPECT_EQ(list(TRecordQueries::MonthSums("2025", 1), "SendTime,TotalCount"), QStringList({"2025-12|1"}));
    EXPECT_TRUE(list(TRecordQueries::DaySums("2026", 5, 1), "SendTime").isEmpty());
    // An empty year list gives a text no record matches.
    EXPECT_TRUE(list(TRecordQueries::DaySums("", 6, 1), "SendTime").isEmpty());
    EXPECT_TRUE(list(TRecordQueries::MonthSums("", 1), "SendTime").isEmpty());
}

TEST_F(RecordQueriesTest, YearListRunsFromThisYearToTheEarliestRecord)
{
    // The list runs from the given year down to the earliest record's year. With no records it
    // holds just the given year, and with only later records it is empty.
    EXPECT_EQ(TRecordQueries::YearList(m.dm->UniQuery1, 2027), QStringList({"2027", "2026", "2025"}));
    conn().execSql("delete from SmsRecords");
    EXPECT_EQ(TRecordQueries::YearList(m.dm->UniQuery1, 2026), QStringList({"2026"}));
    conn().execSql("insert into SmsRecords (UserId,SendTime) values(1,'2030-01-01 00:00:00')");
    EXPECT_TRUE(TRecordQueries::YearList(m.dm->UniQuery1, 2026).isEmpty());
}

TEST_F(RecordQueriesTest, DeleteTakesTheRecordWithItsDetailsOrNothing)
{
    db::Query q(&conn());
    TRecordQueries::DeleteRecord(q, ids.normal);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from SmsRecords where ID=%1").arg(ids.normal)), "0");
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from SmsRecordDetails where RecordId=%1").arg(ids.normal)),
              "0");
    // Six details remain, so only the deleted record's details went.
    EXPECT_EQ(scalar(conn(), "select count(*) from SmsRecordDetails"), "6");

    // A failure of the second delete leaves the details of the first in place.
    conn().execSql(QStringLiteral("create trigger NoDelete before delete on SmsRecords begin "
                                  "select raise(abort,'locked'); end"));
    EXPECT_THROW(TRecordQueries::DeleteRecord(q, ids.variable), db::DbError);
    EXPECT_EQ(scalar(conn(),
                     QStringLiteral("select count(*) from SmsRecordDetails where RecordId=%1").arg(ids.variable)),
              "2");
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(RecordQueriesTest, TickedRepliesInListOrder)
{
    conn().execSql("insert into tmpQueryReply (FromNumber,ToNumber,ToTime,Note) values"
                   "('106','13800000001','2026-06-01 10:00:00','a'),('106','13800000002','2026-06-03 10:00:00','b'),"
                   "('106','13800000003','2026-06-02 10:00:00','c')");
    db::Query q(&conn());
    EXPECT_TRUE(TRecordQueries::CheckedReplyNumbers(q).isEmpty());
    TRecordQueries::SetAllRepliesChecked(q, true);
    // Checked numbers come in list order, newest ToTime first: June 3, June 2, June 1.
    EXPECT_EQ(TRecordQueries::CheckedReplyNumbers(q), QStringList({"13800000002", "13800000003", "13800000001"}));
    // ID 3 is the third inserted row, 13800000003.
    TRecordQueries::SetReplyChecked(q, 3, false);
    EXPECT_EQ(TRecordQueries::CheckedReplyNumbers(q), QStringList({"13800000002", "13800000001"}));
    EXPECT_EQ(list(TRecordQueries::Replies(), "MobileNumber,SendTime"),
              QStringList({"13800000002|2026-06-03 10:00:00", "13800000003|2026-06-02 10:00:00",
                           "13800000001|2026-06-01 10:00:00"}));
}

TEST_F(RecordQueriesTest, FetchedRepliesAndStatisticsReplaceTheRowsInTheirOrder)
{
    db::Query q(&conn());
    TRecordQueries::RefillReply(q, {{"1", "2", "", "old"}});
    // The second refill replaces the first. Checked starts at 0, an empty ToTime stays empty text,
    // and a quote is kept as typed.
    TRecordQueries::RefillReply(q, {{"13800000001", "1069", "2024-01-03 08:05:09", "it's"},
                                    {"13800000002", "1069", "", "好的"}});
    EXPECT_EQ(rows(conn(), "select Checked,FromNumber,ToNumber,ToTime,Note from tmpQueryReply order by ID"),
              QStringList({"0|13800000001|1069|2024-01-03 08:05:09|it's", "0|13800000002|1069||好的"}));
    TRecordQueries::RefillReport(q, {{"2024-01-05", 1, 1, 0, 0}});
    TRecordQueries::RefillReport(q, {{"2024-01-03", 10, 8, 1, 1}, {"2024-01-02", 5, 4, 1, 0}});
    EXPECT_EQ(rows(conn(),
                   "select SumDate,TotalCount,SendCount,FailCount,UnknownCount from tmpQueryReport order by ID"),
              QStringList({"2024-01-03|10|8|1|1", "2024-01-02|5|4|1|0"}));
    // 15 = TotalCount 10 + 5 of the two rows now in the report table.
    EXPECT_EQ(TRecordQueries::ReportTotal(q), 15);

    // A reply without data lines leaves no rows of an earlier range behind.
    TRecordQueries::RefillReply(q, {});
    TRecordQueries::RefillReport(q, {});
    EXPECT_EQ(scalar(conn(), "select count(*) from tmpQueryReply"), "0");
    EXPECT_EQ(scalar(conn(), "select count(*) from tmpQueryReport"), "0");
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(RecordQueriesTest, AFailedRefillKeepsTheRowsOfBeforeAndIsRaised)
{
    db::Query q(&conn());
    TRecordQueries::RefillReply(q, {{"1", "2", "", "first"}});
    TRecordQueries::RefillReport(q, {{"2024-01-01", 3, 3, 0, 0}});
    // Each trigger refuses only the second new row. Both refills raise, yet the earlier rows
    // remain, so the clear and the inserts are undone together.
    conn().execSql("create temp trigger refuseReply before insert on tmpQueryReply when new.Note='refused' "
                   "begin select raise(abort,'disk says no'); end");
    conn().execSql("create temp trigger refuseReport before insert on tmpQueryReport when new.TotalCount=0 "
                   "begin select raise(abort,'disk says no'); end");
    EXPECT_THROW(TRecordQueries::RefillReply(q, {{"1", "2", "", "ok"}, {"1", "2", "", "refused"}}), db::DbError);
    EXPECT_THROW(TRecordQueries::RefillReport(q, {{"2024-01-02", 1, 1, 0, 0}, {"2024-01-03", 0, 0, 0, 0}}),
                 db::DbError);
    EXPECT_EQ(rows(conn(), "select Note from tmpQueryReply"), QStringList({"first"}));
    EXPECT_EQ(rows(conn(), "select SumDate from tmpQueryReport"), QStringList({"2024-01-01"}));
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(RecordQueriesTest, PreviewFillsEveryRecipientAsTheSendDoesAndStartsEmptyEachTime)
{
    TDataModule1 &dm = *m.dm;
    dm.CreateSmsVarTempTable(QStringLiteral("tmpCustomerExcel"),
                             {QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("城市")});
    // O''Neil is SQL escaping for O'Neil. The second customer's empty fields expand to empty text.
    conn().execSql("insert into tmpCustomerExcel (field1,field2,field3) values('13800000001','O''Neil','北京'),"
                   "('13800000002','','')");
    const QString note = QStringLiteral("{姓名}{城市}");
    auto result = TVarPreviewQueries::Build(dm, note, QStringLiteral("tmpCustomerExcel"), {"手机号码", "姓名", "城市"});
    EXPECT_TRUE(result.Created);
    // Total 1 is the sum of units: 1 for O'Neil北京 and 0 for the empty text.
    EXPECT_EQ(result.Total, 1);
    // An empty text costs nothing.
    EXPECT_EQ(list(TVarPreviewQueries::Spec(), "field1,field2,field3"),
              QStringList({"13800000001|O'Neil北京|1", "13800000002||0"}));
    // The send's own expansion gives the same texts and units.
    const TSendPlan plan =
        dm.PlanVarSend(note, dm.ReadSmsVarRows(QStringLiteral("tmpCustomerExcel"), 3), {"手机号码", "姓名", "城市"});
    EXPECT_EQ(plan.Cost, 1);
    QStringList sent;
    for (int i = 0; i < plan.count(); ++i)
        sent << QStringLiteral("%1|%2|%3").arg(plan.Numbers[i], plan.Notes[i]).arg(plan.Units[i]);
    EXPECT_EQ(sent, list(TVarPreviewQueries::Spec(), "field1,field2,field3"));

    conn().execSql("delete from tmpCustomerExcel where field1='13800000002'");
    // Created is false because the preview table already exists. Yet only the one remaining
    // recipient is listed, so earlier rows are not kept.
    result = TVarPreviewQueries::Build(dm, note, QStringLiteral("tmpCustomerExcel"), {"手机号码", "姓名", "城市"});
    EXPECT_FALSE(result.Created);
    EXPECT_EQ(list(TVarPreviewQueries::Spec(), "field1,field2,field3"), QStringList({"13800000001|O'Neil北京|1"}));
    // Naming SysUserInfo as the source table is expected to raise DbError.
    EXPECT_THROW(TVarPreviewQueries::Build(dm, note, QStringLiteral("SysUserInfo"), {}), db::DbError);
}

}  // namespace
