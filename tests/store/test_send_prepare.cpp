// Send preparation on a real encrypted file: cost, batches, placeholder filling, pending rows and
// the stored outcome of a send.
#include "DataModuleFixture.h"
#include "store/SendRecords.h"
#include "store/SmsVarQueries.h"

#include <gtest/gtest.h>

namespace {

const QString kNow = QStringLiteral("2026-03-04 05:06:07");

class SendPrepare : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.open()) << module.dm->OpenError().toStdString();
        dm = module.dm.get();
        dm->UserId = 7;
    }

    QStringList rows(const QString &sql) { return ::rows(dm->UniConnection1, sql); }
    QString scalar(const QString &sql) { return ::scalar(dm->UniConnection1, sql); }
    QString columns(const QString &table)
    {
        db::Query q(&dm->UniConnection1);
        q.setSql(QStringLiteral("select * from %1 limit 0").arg(table));
        q.open();
        return q.fieldNames().join(QLatin1Char(','));
    }

    // A variable table named by the send page's list, filled with the given rows (a null QString is stored as NULL).
    void fillVarTable(const QString &table, const QStringList &names, const QList<QStringList> &data)
    {
        ASSERT_EQ(dm->CreateSmsVarTempTable(table, names), names);
        db::Query ins(&dm->UniConnection1);
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        ins.prepare(QStringLiteral("insert into %1 values(%2)").arg(table, marks.join(QLatin1Char(','))));
        for (const QStringList &row : data) {
            for (int i = 0; i < names.size(); ++i) {
                if (row[i].isNull())
                    ins.bindNull(i + 1);
                else
                    ins.bindText(i + 1, row[i]);
            }
            ins.exec();
        }
    }

    FixedClock clock{QDateTime::fromString(kNow, QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    ModuleInDir module;
    TDataModule1 *dm = nullptr;
};

const QStringList kCustomerVars = {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("称呼")};

QStringList numbers(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
    return l;
}

}  // namespace

TEST_F(SendPrepare, CostCountsUtf16UnitsAgainstTheLimits)
{
    const QString emoji = QString::fromUtf8("😀");  // outside the basic plane: two code units
    struct Case {
        QString text;
        int units;
        int len;
    } cases[] = {
        {QString(), 0, 0},
        {QString(70, QChar(0x4E2D)), 1, 70},
        {QString(71, QLatin1Char('a')), 2, 71},
        {QString(69, QLatin1Char('a')) + emoji, 2, 71},
        {QString(68, QLatin1Char('a')) + QStringLiteral("\r\n"), 1, 70},
        {QString(134, QLatin1Char('a')), 2, 134},
        {QString(135, QLatin1Char('a')), 3, 135},
    };
    for (const Case &c : cases) {
        int len = -1;
        EXPECT_EQ(dm->CalSmsCostCount(c.text, len), c.units) << c.len;
        EXPECT_EQ(len, c.len);
    }

    // A stored divisor of 0 or less falls back to 67 instead of dividing by nothing.
    for (int bad : {0, -5}) {
        dm->setSmsWordCounts(70, bad);
        int len = 0;
        EXPECT_EQ(dm->CalSmsCostCount(QString(135, QLatin1Char('a')), len), 3);
    }
}

TEST_F(SendPrepare, NormalSendCutsBatchesAndWritesPendingRows)
{
    dm->setSmsSendNumberCountNormal(2);
    const QStringList nums = numbers(5);
    QStringList batches;
    int tocount = 0;
    QString error;
    EXPECT_EQ(dm->CalNormalSmsCostCount(QString(100, QLatin1Char('x')), nums, batches, tocount, &error), 10);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(tocount, 5);
    EXPECT_EQ(batches, QStringList({nums[0] + ',' + nums[1], nums[2] + ',' + nums[3], nums[4]}));
    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected << QStringLiteral("%1|0|%2|0|2|%3|").arg(i + 1).arg(kNow, nums[i]);
    EXPECT_EQ(rows("select * from tmpSmsRecordDetails order by ID"), expected);

    // Exactly one batch's worth: one string, nothing left over; the previous rows are gone.
    dm->setSmsSendNumberCountNormal(4);
    batches.clear();
    EXPECT_EQ(dm->CalNormalSmsCostCount(QStringLiteral("hi"), numbers(4), batches, tocount), 4);
    EXPECT_EQ(batches, QStringList({numbers(4).join(',')}));
    EXPECT_EQ(scalar("select count(*) from tmpSmsRecordDetails"), "4");
}

TEST_F(SendPrepare, VariableSendKeepsEmptyValuesInPlace)
{
    fillVarTable("tmpCustomerInfo", kCustomerVars,
                 {{"13800000001", "A", "B"}, {"13800000002", "", "C"}, {"13800000003", QString(), "D"}});
    const QString tpl = QStringLiteral("您好{姓名}，{称呼}");
    QVector<TSmsBatch> batches;
    int tocount = 0;
    QString error;
    EXPECT_EQ(dm->CalVarSmsCostCount(tpl, "tmpCustomerInfo", kCustomerVars, batches, tocount, &error), 3);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(tocount, 3);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].Text, "13800000001,A,B;13800000002,,C;13800000003,,D");
    EXPECT_EQ(batches[0].Units, 0);  // a last, partial batch: units come from the total
    EXPECT_EQ(dm->MakeVarSmsSendNote(tpl, kCustomerVars), "您好{$var}，{$var}");
    EXPECT_EQ(rows("select ID,RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote from tmpSmsRecordDetails"),
              QStringList({"1|0|" + kNow + "|0|1|13800000001|您好A，B", "2|0|" + kNow + "|0|1|13800000002|您好，C",
                           "3|0|" + kNow + "|0|1|13800000003|您好，D"}));
}

TEST_F(SendPrepare, PlaceholdersMatchNamesLiterallyWithoutCase)
{
    const QStringList vars = {"Mobile", "Name", "金额(元)", "a.b*"};
    fillVarTable("tmpCustomerExcel", vars,
                 {{"13800000001", "Ann", "$1", "\\1"}, {"13800000002", "{Name}", "$0{a.b*}", "(x)"}});
    // Unknown and differently cased placeholders, regex-special names, values that look like
    // back-references and a value holding a placeholder, which is not searched again.
    const QString tpl = QStringLiteral("{xyz}{NAME}/{name}:{金额(元)}{A.B*}{aXb*}{{Name}");
    QVector<TSmsBatch> batches;
    int tocount = 0;
    dm->CalVarSmsCostCount(tpl, "tmpCustomerExcel", vars, batches, tocount);
    EXPECT_EQ(rows("select SmsNote from tmpSmsRecordDetails order by ID"),
              QStringList({"{xyz}Ann/Ann:$1\\1{aXb*}{{Name}", "{xyz}{Name}/{Name}:$0{a.b*}(x){aXb*}{{Name}"}));
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].Text, "13800000001,Ann,Ann,$1,\\1;13800000002,{Name},{Name},$0{a.b*},(x)");
    EXPECT_EQ(dm->MakeVarSmsSendNote(tpl, vars), "{xyz}{$var}/{$var}:{$var}{$var}{aXb*}{{Name}");

    // A template without a known placeholder: the entry is the number and a comma.
    batches.clear();
    dm->CalVarSmsCostCount("no vars {xyz}", "tmpCustomerExcel", vars, batches, tocount);
    EXPECT_EQ(batches[0].Text, "13800000001,;13800000002,");
}

TEST_F(SendPrepare, SeparatorsInValuesBecomeFullWidthOnlyTowardTheGateway)
{
    fillVarTable("tmpCustomerInfo", kCustomerVars, {{"13800000001", "张,三;13900000000", "x"}});
    QVector<TSmsBatch> batches;
    int tocount = 0;
    dm->CalVarSmsCostCount("{姓名}{称呼}", "tmpCustomerInfo", kCustomerVars, batches, tocount);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].Text, "13800000001,张，三；13900000000,x");
    EXPECT_EQ(scalar("select SmsNote from tmpSmsRecordDetails"), "张,三;13900000000x");
}

TEST_F(SendPrepare, LargeVariableSendCarriesUnitsPerFullBatch)
{
    QList<QStringList> data;
    int expectedFirst = 0;
    int expectedSecond = 0;
    int total = 0;
    for (int i = 1; i <= 2500; ++i) {
        // Every third recipient's text runs past one unit.
        const QString name = i % 3 == 0 ? QString(80, QLatin1Char('n')) : QStringLiteral("n%1").arg(i);
        data << QStringList({QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), name, "c"});
        const int units = i % 3 == 0 ? 2 : 1;
        total += units;
        if (i <= 1000)
            expectedFirst += units;
        else if (i <= 2000)
            expectedSecond += units;
    }
    fillVarTable("tmpCustomerInfo", kCustomerVars, data);
    QVector<TSmsBatch> batches;
    int tocount = 0;
    EXPECT_EQ(dm->CalVarSmsCostCount("Hi {姓名}", "tmpCustomerInfo", kCustomerVars, batches, tocount), total);
    EXPECT_EQ(tocount, 2500);
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].Units, expectedFirst);
    EXPECT_EQ(batches[1].Units, expectedSecond);
    EXPECT_EQ(batches[2].Units, 0);
    EXPECT_EQ(batches[0].Text.count(';'), 999);
    EXPECT_EQ(batches[2].Text.count(';'), 499);
    EXPECT_TRUE(batches[1].Text.startsWith("13800001001,n1001;"));
    EXPECT_EQ(scalar("select count(*) || '/' || sum(SmsCount) from tmpSmsRecordDetails"),
              QStringLiteral("2500/%1").arg(total));
}

TEST_F(SendPrepare, PreviewShowsTheTextThatIsSent)
{
    // Values holding placeholders and back-reference look-alikes: a fill that searched its own output
    // or treated values as patterns would show something else than what goes out.
    fillVarTable("tmpCustomerInfo", kCustomerVars,
                 {{"13800000001", "{称呼}", "$1"}, {"13800000002", "\\0", "{姓名}"}, {"13800000003", "", ""}});
    const QString tpl = QStringLiteral("{姓名}-{称呼}-{手机}-{X}");
    QVector<TSmsBatch> batches;
    int tocount = 0;
    dm->CalVarSmsCostCount(tpl, "tmpCustomerInfo", kCustomerVars, batches, tocount);
    const QStringList sent = rows("select SmsNote from tmpSmsRecordDetails order by ID");
    ASSERT_EQ(sent.size(), 3);

    db::Query q(&dm->UniConnection1);
    q.setSql("select * from tmpCustomerInfo");
    q.open();
    for (int i = 0; i < 3; ++i, q.next())
        EXPECT_EQ(dm->MakeVarSmsNote(tpl, kCustomerVars, q), sent[i]);
    EXPECT_EQ(sent[0], "{称呼}-$1-13800000001-{X}");
    EXPECT_EQ(sent[1], "\\0-{姓名}-13800000002-{X}");
}

TEST_F(SendPrepare, PartialFailureMarksOnlyAcceptedBatches)
{
    dm->setSmsSendNumberCountNormal(2);
    QStringList batches;
    int tocount = 0;
    const QString text = QString(150, QLatin1Char('t'));  // 3 units
    ASSERT_EQ(dm->CalNormalSmsCostCount(text, numbers(5), batches, tocount), 15);
    const int id = dm->SaveSmsRecord("1", text, "", "", 15);
    ASSERT_GT(id, 0);
    // The second batch failed: only the units of the first were sent.
    ASSERT_TRUE(dm->SaveSmsRecordDetails(id, 6));
    EXPECT_EQ(scalar(QStringLiteral("select SendCount from SmsRecords where ID=%1").arg(id)), "6");
    EXPECT_EQ(rows("select RecordId,Success,MobileNumber from SmsRecordDetails order by ID"),
              QStringList({QStringLiteral("%1|1|%2").arg(id).arg(numbers(5)[0]),
                           QStringLiteral("%1|1|%2").arg(id).arg(numbers(5)[1]),
                           QStringLiteral("%1|0|%2").arg(id).arg(numbers(5)[2]),
                           QStringLiteral("%1|0|%2").arg(id).arg(numbers(5)[3]),
                           QStringLiteral("%1|0|%2").arg(id).arg(numbers(5)[4])}));

    // Every batch accepted, and none accepted.
    for (int sendcount : {15, 0}) {
        ASSERT_EQ(dm->CalNormalSmsCostCount(text, numbers(5), batches, tocount), 15);
        const int rid = dm->SaveSmsRecord("1", text, "", "", 15);
        ASSERT_TRUE(dm->SaveSmsRecordDetails(rid, sendcount));
        EXPECT_EQ(scalar(QStringLiteral("select sum(Success) || '/' || count(*) from SmsRecordDetails "
                                        "where RecordId=%1")
                             .arg(rid)),
                  sendcount ? "5/5" : "0/5");
    }
}

TEST_F(SendPrepare, SavedDetailsKeepTheRecipientsOrderAfterEarlierSends)
{
    // Numbers out of order, saved after an earlier send, in row order (a small history) and in
    // number order (a large one): the details' IDs follow the recipients either way, and the
    // accepted batch marks the first recipients.
    dm->setSmsSendNumberCountNormal(2);
    QStringList batches;
    int tocount = 0;
    ASSERT_EQ(dm->CalNormalSmsCostCount("a", {"13800000009"}, batches, tocount), 1);
    ASSERT_TRUE(dm->SaveSmsRecordDetails(dm->SaveSmsRecord("1", "a", "", "", 1), 1));
    const QStringList order = {"13900000005", "13700000001", "13900000003", "13600000002"};
    for (const qint64 byNumberAbove : {qint64(1000), qint64(0)}) {
        dm->setSaveByNumberAbove(byNumberAbove);
        const qint64 base = scalar("select max(ID) from SmsRecordDetails").toLongLong();
        ASSERT_EQ(dm->CalNormalSmsCostCount("b", order, batches, tocount), 4);
        const int id = dm->SaveSmsRecord("1", "b", "", "", 4);
        ASSERT_TRUE(dm->SaveSmsRecordDetails(id, 2));
        EXPECT_EQ(rows(QStringLiteral("select ID-%1,Success,MobileNumber from SmsRecordDetails where RecordId=%2 "
                                      "order by ID")
                           .arg(base)
                           .arg(id)),
                  QStringList({"1|1|13900000005", "2|1|13700000001", "3|0|13900000003", "4|0|13600000002"}))
            << byNumberAbove;
    }
}

TEST_F(SendPrepare, RecordAndStampsKeepTextsUnchanged)
{
    dm->setSmsSendNumberCountVar(2);
    fillVarTable("tmpCustomerInfo", kCustomerVars,
                 {{"138'1", "O'Brien", "Mr"}, {"13800000002", "b", "c"}, {"13800000003", "d", "e"}});
    QVector<TSmsBatch> batches;
    int tocount = 0;
    const QString tpl = QStringLiteral("It's {姓名}");
    const int total = dm->CalVarSmsCostCount(tpl, "tmpCustomerInfo", kCustomerVars, batches, tocount);
    const int id = dm->SaveSmsRecord("2", tpl, "2026-03-05 10:00:00", "a'b", total);
    ASSERT_GT(id, 0);
    EXPECT_EQ(rows(QStringLiteral("select * from SmsRecords where ID=%1").arg(id)),
              QStringList({QStringLiteral("%1|7|2|2026-03-05 10:00:00|%2|3|0|It's {姓名}|a'b").arg(id).arg(kNow)}));

    // The second batch is handed over later: only its rows get the new time.
    const QString later = QStringLiteral("2026-03-04 05:09:00");
    sysclock::setClock([later] { return QDateTime::fromString(later, QStringLiteral("yyyy-MM-dd HH:mm:ss")); });
    dm->SetSmsRecordDetailSendTime(3, 3);
    ASSERT_TRUE(dm->SaveSmsRecordDetails(id, total));
    EXPECT_EQ(rows("select SendTime,Success,MobileNumber,SmsNote from SmsRecordDetails order by ID"),
              QStringList({kNow + "|1|138'1|It's O'Brien", kNow + "|1|13800000002|It's b",
                           later + "|1|13800000003|It's d"}));
}

TEST_F(SendPrepare, DatabaseFailuresAreReportedToTheCaller)
{
    // A failing detail insert (the third row) rolls back every row and says why.
    dm->setSmsSendNumberCountNormal(2);
    ASSERT_TRUE(dm->CreateTmpSmsRecordDetails());
    dm->UniConnection1.execSql("CREATE TEMP TRIGGER failing BEFORE INSERT ON tmpSmsRecordDetails WHEN NEW.ID=3 "
                               "BEGIN SELECT RAISE(ABORT,'disk is full'); END");
    QStringList batches;
    int tocount = 0;
    QString error;
    dm->CalNormalSmsCostCount("hi", numbers(5), batches, tocount, &error);
    EXPECT_TRUE(error.contains("disk is full")) << error.toStdString();
    EXPECT_EQ(batches.size(), 1);
    EXPECT_EQ(scalar("select count(*) from tmpSmsRecordDetails"), "0");
    EXPECT_FALSE(dm->UniConnection1.inTransaction());

    fillVarTable("tmpCustomerInfo", kCustomerVars, {{"1", "a", "b"}, {"2", "c", "d"}, {"3", "e", "f"}});
    QVector<TSmsBatch> varBatches;
    error.clear();
    EXPECT_EQ(dm->CalVarSmsCostCount("{姓名}", "tmpCustomerInfo", kCustomerVars, varBatches, tocount, &error), 3);
    EXPECT_EQ(tocount, 3);
    EXPECT_TRUE(error.contains("disk is full"));
    EXPECT_EQ(scalar("select count(*) from tmpSmsRecordDetails"), "0");

    // A missing variable table.
    error.clear();
    dm->CalVarSmsCostCount("{姓名}", "tmpNoSuchTable", kCustomerVars, varBatches, tocount, &error);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(tocount, 0);

    // The saving writes nothing when its copy fails.
    dm->UniConnection1.execSql("DROP TRIGGER failing");
    ASSERT_EQ(dm->CalNormalSmsCostCount("hi", numbers(3), batches, tocount), 3);
    const int id = dm->SaveSmsRecord("1", "hi", "", "", 3);
    dm->UniConnection1.execSql("CREATE TEMP TRIGGER failcopy BEFORE INSERT ON SmsRecordDetails "
                               "BEGIN SELECT RAISE(ABORT,'no room'); END");
    EXPECT_FALSE(dm->SaveSmsRecordDetails(id, 3));
    EXPECT_EQ(scalar(QStringLiteral("select SendCount from SmsRecords where ID=%1").arg(id)), "0");
    EXPECT_EQ(scalar("select count(*) from SmsRecordDetails"), "0");
    EXPECT_EQ(scalar("select sum(Success) from tmpSmsRecordDetails"), "0");

    // A failed record insert gives 0.
    dm->UniConnection1.execSql("DROP TABLE SmsRecords");
    EXPECT_EQ(dm->SaveSmsRecord("1", "hi", "", "", 3), 0);
}

TEST_F(SendPrepare, TemporaryTablesAreCreatedOnceAndEmptiedAfter)
{
    EXPECT_EQ(dm->CreateSmsVarTempTable("tmpCustomerExcel", {"a", "b", "c"}), QStringList({"a", "b", "c"}));
    EXPECT_EQ(columns("tmpCustomerExcel"), "field1,field2,field3");
    dm->UniConnection1.execSql("insert into tmpCustomerExcel values('1','2','3')");

    const QStringList five = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(dm->CreateSmsVarTempTable("tmpCustomerExcel", five), five);
    EXPECT_EQ(scalar("select count(*) from tmpCustomerExcel"), "0");
    EXPECT_EQ(columns("tmpCustomerExcel"), "field1,field2,field3,field4,field5");
    dm->UniConnection1.execSql("insert into tmpCustomerExcel values('1','2','3','4','5')");

    EXPECT_EQ(dm->CreateSmsVarTempTable("tmpCustomerExcel", {"x", "y"}), QStringList({"x", "y"}));
    EXPECT_EQ(scalar("select count(*) from tmpCustomerExcel"), "0");
    EXPECT_EQ(columns("tmpCustomerExcel").count(','), 4);

    // An empty list empties an existing table and shows no columns; a missing one is not made.
    dm->UniConnection1.execSql("insert into tmpCustomerExcel (field1) values('1')");
    EXPECT_TRUE(dm->CreateSmsVarTempTable("tmpCustomerExcel", {}).isEmpty());
    EXPECT_EQ(scalar("select count(*) from tmpCustomerExcel"), "0");
    EXPECT_TRUE(dm->CreateSmsVarTempTable("tmpCustomerInfo", {}).isEmpty());
    EXPECT_EQ(scalar("select count(*) from sqlite_temp_master where name='tmpCustomerInfo'"), "0");
    EXPECT_FALSE(dm->UniQuery1.active());

    // The pending-row table copies the detail columns and starts empty on every use.
    ASSERT_TRUE(dm->CreateTmpSmsRecordDetails());
    dm->UniConnection1.execSql("insert into tmpSmsRecordDetails (ID) values(1)");
    ASSERT_TRUE(dm->CreateTmpSmsRecordDetails());
    EXPECT_EQ(scalar("select count(*) from tmpSmsRecordDetails"), "0");
    EXPECT_EQ(columns("tmpSmsRecordDetails"), "ID,RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote");
}

// ---------------------------------------------------------------- plans and stored sends

namespace {

QString batchText(const TSendBatch &b)
{
    return QStringLiteral("%1-%2:%3:%4").arg(b.First).arg(b.Last).arg(b.Units).arg(b.Text);
}

}  // namespace

// Ranges and units come from the entries themselves, never from the commas in the request text.
TEST_F(SendPrepare, PlansCutBatchesByTheirEntries)
{
    dm->setSmsSendNumberCountNormal(2);
    const TSendPlan normal =
        dm->PlanNormalSend(QString(100, QLatin1Char('x')), {"13800000001", "13800000002,13800000003", "13800000004"});
    QStringList got;
    for (const TSendBatch &b : normal.Batches)
        got.append(batchText(b));
    EXPECT_EQ(got, (QStringList{"1-2:4:13800000001,13800000002,13800000003", "3-3:2:13800000004"}));
    EXPECT_EQ(normal.Cost, 6);

    dm->setSmsSendNumberCountVar(2);
    const TSendPlan var = dm->PlanVarSend("{姓名}", {{"13900000001", "甲"}, {"13900000002", ""}, {"13900000003", "丙"}},
                                          kCustomerVars);
    got.clear();
    for (const TSendBatch &b : var.Batches)
        got.append(batchText(b));
    EXPECT_EQ(got, (QStringList{"1-2:1:13900000001,甲;13900000002,", "3-3:1:13900000003,丙"}));
    EXPECT_EQ(var.Notes, (QStringList{"甲", "", "丙"}));
    EXPECT_EQ(var.Units, (QVector<int>{1, 0, 1}));
    EXPECT_EQ(var.GatewayNote, "{$var}");
}

TEST_F(SendPrepare, ASavedSendTakesOneIdRangeAfterTheHistoryAndMarksBatchByBatch)
{
    dm->UniConnection1.execSql("insert into SmsRecordDetails (ID,RecordId,Success) values(5,1,1),(9,1,1)");
    dm->setSmsSendNumberCountNormal(2);
    const TSendPlan plan = dm->PlanNormalSend("hi", numbers(5));
    db::Connection own;
    sendrec::openOwnConnection(own, dm->DatabaseFile());
    const sendrec::SavedSend saved = sendrec::saveRecord(own, {7, "1", "hi", "", ""}, plan);
    EXPECT_EQ(saved.FirstDetailId, 10);
    EXPECT_EQ(scalar(QStringLiteral("select TotalCount||'/'||SendCount from SmsRecords where ID=%1").arg(saved.RecordId)),
              "5/0");
    sendrec::markBatch(own, saved, plan.Batches[1], sendrec::Sent, "2026-01-02 03:04:05");
    sendrec::markBatch(own, saved, plan.Batches[2], sendrec::Unanswered, "2026-01-02 03:04:06");
    EXPECT_EQ(rows("select ID,Success,SendTime from SmsRecordDetails where ID>=10 order by ID").join(";"),
              QStringLiteral("10|0|%1;11|0|%1;12|1|2026-01-02 03:04:05;13|1|2026-01-02 03:04:05;"
                             "14|2|2026-01-02 03:04:06")
                  .arg(scalar("select SendTime from SmsRecords")));
    EXPECT_EQ(scalar("select SendCount from SmsRecords"), "2");
}

TEST_F(SendPrepare, VariableTableRoutinesRefuseOtherTables)
{
    EXPECT_THROW(store::ClearSmsVarRows(dm->UniConnection1, "CustomerInfo"), db::DbError);
    EXPECT_THROW(store::DeleteSmsVarNumbers(dm->UniConnection1, "SmsRecords", {"1"}), db::DbError);
    EXPECT_EQ(scalar("select count(*) from sqlite_master where name='CustomerInfo'"), "1");
}
