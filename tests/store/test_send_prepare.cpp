// Send preparation on a real encrypted file: cost, batches, placeholder filling and the stored
// history of a send.
#include "DataModuleFixture.h"

#include "store/SendRecords.h"
#include "store/SmsVarQueries.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The fixture's FixedClock reports this time. Record SendTime values stored during a test
// therefore equal kNow.
const QString kNow = QStringLiteral("2026-03-04 05:06:07");

class SendPrepare : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assert in SetUp ends the test before its body runs.
        ASSERT_TRUE(module.open()) << module.dm->OpenError().toStdString();
        dm = module.dm.get();
        // Every saved record carries this account, which is the 7 in the stored record row checked
        // later.
        dm->UserId = 7;
    }

    QStringList rows(const QString &sql) { return ::rows(dm->UniConnection1, sql); }
    QString scalar(const QString &sql) { return ::scalar(dm->UniConnection1, sql); }
    QString columns(const QString &table)
    {
        db::Query q(&dm->UniConnection1);
        // With "limit 0" no rows come back, but the field names are still available.
        q.setSql(QStringLiteral("select * from %1 limit 0").arg(table));
        q.open();
        return q.fieldNames().join(QLatin1Char(','));
    }

    // A variable table named by the send page's list, filled with the given rows (a null QString is stored as NULL).
    void fillVarTable(const QString &table, const QStringList &names, const QList<QStringList> &data)
    {
        // The variable table's columns are named field1 to fieldN whatever names are given. Rows
        // are therefore inserted by position without a column list, and the returned names must
        // equal the ones asked for.
        ASSERT_EQ(dm->CreateSmsVarTempTable(table, names), names);
        db::Query ins(&dm->UniConnection1);
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        ins.prepare(QStringLiteral("insert into %1 values(%2)").arg(table, marks.join(QLatin1Char(','))));
        for (const QStringList &row : data) {
            for (int i = 0; i < names.size(); ++i) {
                // A null QString is stored as SQL NULL, while "" is stored as empty text. The
                // variable-plan test needs both.
                if (row[i].isNull())
                    ins.bindNull(i + 1);
                else
                    ins.bindText(i + 1, row[i]);
            }
            // The prepared statement is reused for every row, with each bind position rewritten
            // before exec.
            ins.exec();
        }
    }

    // The plan of a variable send over a variable table, read as the send page reads it.
    TSendPlan planVar(const QString &tpl, const QString &table, const QStringList &vars)
    {
        // Reads exactly as many columns as there are variable names, then plans from those rows.
        return dm->PlanVarSend(tpl, dm->ReadSmsVarRows(table, int(vars.size())), vars);
    }

    // The record and detail rows of a send, stored on a connection of their own as the send does.
    sendrec::SavedSend saveSend(const QString &type, const QString &note, const TSendPlan &plan,
                                const QString &timer = QString(), const QString &invest = QString())
    {
        // Stores the record on the fixture's own connection rather than UniConnection1. The
        // argument order is account, type, note, timer, invest.
        return sendrec::saveRecord(ownConn(), {dm->UserId, type, note, timer, invest}, plan);
    }
    db::Connection &ownConn()
    {
        // The connection is opened once and reused, so saves and marks share it. The TEMP triggers
        // a test creates on it are seen only by this connection.
        if (!m_own) {
            m_own = std::make_unique<db::Connection>();
            dm->OpenOwnConnection(*m_own);
        }
        return *m_own;
    }

    // The format must match kNow's layout, or the clock is built from an invalid time.
    FixedClock clock{QDateTime::fromString(kNow, QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    ModuleInDir module;
    TDataModule1 *dm = nullptr;
    // Declared last, so it is destroyed first and this connection closes before the module does.
    std::unique_ptr<db::Connection> m_own;
};

// The number column comes first, followed by two named values. Templates refer to these names in
// braces.
const QStringList kCustomerVars = {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("称呼")};

QStringList numbers(int n)
{
    QStringList l;
    // Builds "138" followed by i padded to eight digits, so numbers(2) gives 13800000001 and
    // 13800000002.
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
    return l;
}

}  // namespace

TEST_F(SendPrepare, CostCountsUtf16UnitsAgainstTheLimits)
{
    // Length is counted in UTF-16 code units, so one emoji counts as 2.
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
        // Starting at -1 shows that the length is written even for empty text.
        int len = -1;
        EXPECT_EQ(dm->CalSmsCostCount(c.text, len), c.units) << c.len;
        EXPECT_EQ(len, c.len);
    }

    // A stored divisor of 0 or less falls back to 67 instead of dividing by nothing.
    for (int bad : {0, -5}) {
        // The second argument is the multi-part divisor. With the fallback, 135 units still costs
        // 3.
        dm->setSmsWordCounts(70, bad);
        int len = 0;
        EXPECT_EQ(dm->CalSmsCostCount(QString(135, QLatin1Char('a')), len), 3);
    }
}

// ---------------------------------------------------------------- plans and stored sends

namespace {

QString batchText(const TSendBatch &b)
{
    // Formats a batch as "First-Last:Units:Text". First and Last are 1-based recipient positions.
    return QStringLiteral("%1-%2:%3:%4").arg(b.First).arg(b.Last).arg(b.Units).arg(b.Text);
}

QStringList batchTexts(const TSendPlan &plan)
{
    QStringList out;
    for (const TSendBatch &b : plan.Batches)
        out << batchText(b);
    return out;
}

}  // namespace

TEST_F(SendPrepare, NormalPlanCutsBatchesOfTheSetSize)
{
    dm->setSmsSendNumberCountNormal(2);
    const QStringList nums = numbers(5);
    // 100 characters cost 2 units per number. Five numbers give Cost 10, and batches of two carry
    // 4, 4 and 2 units.
    const TSendPlan plan = dm->PlanNormalSend(QString(100, QLatin1Char('x')), nums);
    EXPECT_EQ(plan.Cost, 10);
    EXPECT_EQ(plan.Numbers, nums);
    EXPECT_EQ(plan.Units, QVector<int>(5, 2));
    EXPECT_EQ(batchTexts(plan), (QStringList{"1-2:4:" + nums[0] + ',' + nums[1], "3-4:4:" + nums[2] + ',' + nums[3],
                                             "5-5:2:" + nums[4]}));

    // Exactly one batch's worth: one batch, nothing left over.
    dm->setSmsSendNumberCountNormal(4);
    // "hi" costs 1 unit per number, so four numbers fit one batch of 4 units.
    EXPECT_EQ(batchTexts(dm->PlanNormalSend(QStringLiteral("hi"), numbers(4))),
              QStringList({"1-4:4:" + numbers(4).join(',')}));
}

TEST_F(SendPrepare, VariablePlanKeepsEmptyValuesInPlace)
{
    fillVarTable("tmpCustomerInfo", kCustomerVars,
                 {{"13800000001", "A", "B"}, {"13800000002", "", "C"}, {"13800000003", QString(), "D"}});
    const QString tpl = QStringLiteral("您好{姓名}，{称呼}");
    const TSendPlan plan = planVar(tpl, "tmpCustomerInfo", kCustomerVars);
    EXPECT_EQ(plan.Cost, 3);
    // Entries are joined with ';'. Each entry holds the number, then the values of the
    // placeholders the template uses, in template order. The number column is not repeated because
    // the template does not name it.
    EXPECT_EQ(batchTexts(plan), QStringList({"1-3:3:13800000001,A,B;13800000002,,C;13800000003,,D"}));
    EXPECT_EQ(plan.Numbers, QStringList({"13800000001", "13800000002", "13800000003"}));
    EXPECT_EQ(plan.Notes, QStringList({"您好A，B", "您好，C", "您好，D"}));
    // Each known placeholder becomes {$var}, leaving the gateway to fill it from an entry's values
    // in order.
    EXPECT_EQ(plan.GatewayNote, "您好{$var}，{$var}");
    EXPECT_EQ(dm->MakeVarSmsSendNote(tpl, kCustomerVars), "您好{$var}，{$var}");
}

TEST_F(SendPrepare, PlaceholdersMatchNamesLiterallyWithoutCase)
{
    const QStringList vars = {"Mobile", "Name", "金额(元)", "a.b*"};
    fillVarTable("tmpCustomerExcel", vars,
                 {{"13800000001", "Ann", "$1", "\\1"}, {"13800000002", "{Name}", "$0{a.b*}", "(x)"}});
    // Unknown and differently cased placeholders, regex-special names, values that look like
    // back-references and a value holding a placeholder, which is not searched again.
    const QString tpl = QStringLiteral("{xyz}{NAME}/{name}:{金额(元)}{A.B*}{aXb*}{{Name}");
    const TSendPlan plan = planVar(tpl, "tmpCustomerExcel", vars);
    EXPECT_EQ(plan.Notes,
              QStringList({"{xyz}Ann/Ann:$1\\1{aXb*}{{Name}", "{xyz}{Name}/{Name}:$0{a.b*}(x){aXb*}{{Name}"}));
    ASSERT_EQ(plan.Batches.size(), 1);
    // Each placeholder occurrence adds one field, so a name used twice appears twice in an entry.
    EXPECT_EQ(plan.Batches[0].Text, "13800000001,Ann,Ann,$1,\\1;13800000002,{Name},{Name},$0{a.b*},(x)");
    EXPECT_EQ(dm->MakeVarSmsSendNote(tpl, vars), "{xyz}{$var}/{$var}:{$var}{$var}{aXb*}{{Name}");

    // A template without a known placeholder: the entry is the number and a comma.
    EXPECT_EQ(planVar("no vars {xyz}", "tmpCustomerExcel", vars).Batches[0].Text, "13800000001,;13800000002,");
}

TEST_F(SendPrepare, SeparatorsInValuesBecomeFullWidthOnlyTowardTheGateway)
{
    fillVarTable("tmpCustomerInfo", kCustomerVars, {{"13800000001", "张,三;13900000000", "x"}});
    const TSendPlan plan = planVar("{姓名}{称呼}", "tmpCustomerInfo", kCustomerVars);
    ASSERT_EQ(plan.Batches.size(), 1);
    // A ',' or ';' inside a value would split the entry, so in the batch text they become the
    // full-width '，' and '；'.
    EXPECT_EQ(plan.Batches[0].Text, "13800000001,张，三；13900000000,x");
    // The note keeps the original characters.
    EXPECT_EQ(plan.Notes, QStringList({"张,三;13900000000x"}));
}

TEST_F(SendPrepare, LargeVariablePlanCarriesUnitsPerBatch)
{
    QList<QStringList> data;
    int expected[3] = {0, 0, 0};
    int total = 0;
    for (int i = 1; i <= 2500; ++i) {
        // Every third recipient's text runs past one unit.
        const QString name = i % 3 == 0 ? QString(80, QLatin1Char('n')) : QStringLiteral("n%1").arg(i);
        data << QStringList({QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), name, "c"});
        const int units = i % 3 == 0 ? 2 : 1;
        total += units;
        // Batches hold the variable seed size of 1000 entries, so recipient i falls in batch (i -
        // 1) / 1000.
        expected[(i - 1) / 1000] += units;
    }
    fillVarTable("tmpCustomerInfo", kCustomerVars, data);
    const TSendPlan plan = planVar("Hi {姓名}", "tmpCustomerInfo", kCustomerVars);
    EXPECT_EQ(plan.Cost, total);
    EXPECT_EQ(plan.count(), 2500);
    ASSERT_EQ(plan.Batches.size(), 3);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(plan.Batches[b].Units, expected[b]) << b;
    // 1000 entries are joined by 999 separators. The last batch holds 500 entries, joined by 499.
    EXPECT_EQ(plan.Batches[0].Text.count(';'), 999);
    EXPECT_EQ(plan.Batches[2].Text.count(';'), 499);
    EXPECT_EQ(plan.Batches[2].First, 2001);
    EXPECT_EQ(plan.Batches[2].Last, 2500);
    // Recipient 1001 starts the second batch. Since 1001 % 3 is 2, its name is a short one.
    EXPECT_TRUE(plan.Batches[1].Text.startsWith("13800001001,n1001;"));
}

TEST_F(SendPrepare, PreviewShowsTheTextThatIsSent)
{
    // Values holding placeholders and back-reference look-alikes: a fill that searched its own output
    // or treated values as patterns would show something else than what goes out.
    fillVarTable("tmpCustomerInfo", kCustomerVars,
                 {{"13800000001", "{称呼}", "$1"}, {"13800000002", "\\0", "{姓名}"}, {"13800000003", "", ""}});
    const QString tpl = QStringLiteral("{姓名}-{称呼}-{手机}-{X}");
    const QStringList sent = planVar(tpl, "tmpCustomerInfo", kCustomerVars).Notes;
    ASSERT_EQ(sent.size(), 3);

    db::Query q(&dm->UniConnection1);
    q.setSql("select * from tmpCustomerInfo");
    q.open();
    // Each row is previewed in table order and must match the plan's note for the same position.
    for (int i = 0; i < 3; ++i, q.next())
        EXPECT_EQ(dm->MakeVarSmsNote(tpl, kCustomerVars, q), sent[i]);
    // {姓名} takes the value "{称呼}", which is not filled again. {称呼} becomes "$1" as written, {手机}
    // becomes the number, and the unknown {X} stays.
    EXPECT_EQ(sent[0], "{称呼}-$1-13800000001-{X}");
    EXPECT_EQ(sent[1], "\\0-{姓名}-13800000002-{X}");
}

TEST_F(SendPrepare, OnlyTheMarkedBatchesCountAsSent)
{
    dm->setSmsSendNumberCountNormal(2);
    // 150 units divided by 67, rounded up, is 3 per number, so Cost is 5 × 3 = 15.
    const QString text = QString(150, QLatin1Char('t'));  // 3 units
    const TSendPlan plan = dm->PlanNormalSend(text, numbers(5));
    ASSERT_EQ(plan.Cost, 15);
    // The second batch failed: only the units of the first were sent.
    const sendrec::SavedSend saved = saveSend("1", text, plan);
    // Batch 1 is marked sent, batch 2 not sent, and batch 3 is never marked. SendCount is 6, the
    // units of the first two numbers alone.
    sendrec::markBatch(ownConn(), saved, plan.Batches[0], sendrec::Sent, kNow);
    sendrec::markBatch(ownConn(), saved, plan.Batches[1], sendrec::NotSent, kNow);
    const int id = saved.RecordId;
    EXPECT_EQ(scalar(QStringLiteral("select TotalCount||'/'||SendCount from SmsRecords where ID=%1").arg(id)), "15/6");
    // All five detail rows are stored when the send is saved, with Success 0. Marking a batch sent
    // sets its rows to 1.
    EXPECT_EQ(rows("select RecordId,Success,MobileNumber from SmsRecordDetails order by ID"),
              QStringList({QStringLiteral("%1|1|%2").arg(id).arg(numbers(5)[0]),
                           QStringLiteral("%1|1|%2").arg(id).arg(numbers(5)[1]),
                           QStringLiteral("%1|0|%2").arg(id).arg(numbers(5)[2]),
                           QStringLiteral("%1|0|%2").arg(id).arg(numbers(5)[3]),
                           QStringLiteral("%1|0|%2").arg(id).arg(numbers(5)[4])}));

    // Every batch accepted, and none accepted.
    for (const bool all : {true, false}) {
        // Each pass saves a new record, so its counts start from 0.
        const sendrec::SavedSend s = saveSend("1", text, plan);
        if (all) {
            for (const TSendBatch &b : plan.Batches)
                sendrec::markBatch(ownConn(), s, b, sendrec::Sent, kNow);
        }
        EXPECT_EQ(scalar(QStringLiteral("select sum(Success) || '/' || count(*) from SmsRecordDetails "
                                        "where RecordId=%1")
                             .arg(s.RecordId)),
                  all ? "5/5" : "0/5");
        EXPECT_EQ(scalar(QStringLiteral("select SendCount from SmsRecords where ID=%1").arg(s.RecordId)),
                  all ? "15" : "0");
    }
}

TEST_F(SendPrepare, SavedDetailsKeepTheRecipientsOrderAfterEarlierSends)
{
    // Numbers out of order, saved after an earlier send: the details' IDs go on after the largest
    // one and follow the recipients, and the accepted batch marks the first recipients.
    dm->setSmsSendNumberCountNormal(2);
    const TSendPlan first = dm->PlanNormalSend("a", {"13800000009"});
    // The earlier send takes detail ID 1, so the next send's details start at 2.
    sendrec::markBatch(ownConn(), saveSend("1", "a", first), first.Batches[0], sendrec::Sent, kNow);
    const TSendPlan plan = dm->PlanNormalSend("b", {"13900000005", "13700000001", "13900000003", "13600000002"});
    ASSERT_EQ(plan.Cost, 4);
    const sendrec::SavedSend saved = sendrec::saveRecord(ownConn(), {dm->UserId, "1", "b", {}, {}}, plan);
    sendrec::markBatch(ownConn(), saved, plan.Batches[0], sendrec::Sent, kNow);
    EXPECT_EQ(saved.FirstDetailId, 2);
    // IDs relative to FirstDetailId show the details stored in recipient order, not sorted by
    // number. The accepted first batch covers positions 1 and 2.
    EXPECT_EQ(rows(QStringLiteral("select ID-%1,Success,MobileNumber from SmsRecordDetails where RecordId=%2 "
                                  "order by ID")
                       .arg(saved.FirstDetailId)
                       .arg(saved.RecordId)),
              QStringList({"0|1|13900000005", "1|1|13700000001", "2|0|13900000003", "3|0|13600000002"}));
}

TEST_F(SendPrepare, RecordAndStampsKeepTextsUnchanged)
{
    // With batches of two, the three recipients split into batches 1-2 and 3.
    dm->setSmsSendNumberCountVar(2);
    fillVarTable("tmpCustomerInfo", kCustomerVars,
                 {{"138'1", "O'Brien", "Mr"}, {"13800000002", "b", "c"}, {"13800000003", "d", "e"}});
    const QString tpl = QStringLiteral("It's {姓名}");
    const TSendPlan plan = planVar(tpl, "tmpCustomerInfo", kCustomerVars);
    const sendrec::SavedSend saved = saveSend("2", tpl, plan, "2026-03-05 10:00:00", "a'b");
    const int id = saved.RecordId;
    ASSERT_GT(id, 0);
    // The record keeps the unfilled template and the quoted texts unchanged. SendTime is the
    // clock's kNow, TotalCount is 3 and SendCount starts at 0.
    EXPECT_EQ(rows(QStringLiteral("select * from SmsRecords where ID=%1").arg(id)),
              QStringList({QStringLiteral("%1|7|2|2026-03-05 10:00:00|%2|3|0|It's {姓名}|a'b").arg(id).arg(kNow)}));

    // The second batch is handed over later: only its rows get the new time.
    const QString later = QStringLiteral("2026-03-04 05:09:00");
    sendrec::markBatch(ownConn(), saved, plan.Batches[0], sendrec::Sent, kNow);
    // Each mark stamps only its own batch's rows with the time it is given.
    sendrec::markBatch(ownConn(), saved, plan.Batches[1], sendrec::Sent, later);
    EXPECT_EQ(rows("select SendTime,Success,MobileNumber,SmsNote from SmsRecordDetails order by ID"),
              QStringList(
                  {kNow + "|1|138'1|It's O'Brien", kNow + "|1|13800000002|It's b", later + "|1|13800000003|It's d"}));
    // SendCount 3 is the sum of both sent batches' units at 1 unit each.
    EXPECT_EQ(scalar(QStringLiteral("select SendCount from SmsRecords where ID=%1").arg(id)), "3");
}

TEST_F(SendPrepare, DatabaseFailuresStoreNothing)
{
    // A failing detail insert (the third row) rolls back the record and every row.
    dm->setSmsSendNumberCountNormal(2);
    const TSendPlan plan = dm->PlanNormalSend("hi", numbers(5));
    // The fresh table's detail IDs start at 1, so ID 3 is the third row.
    ownConn().execSql("CREATE TEMP TRIGGER failing BEFORE INSERT ON SmsRecordDetails WHEN NEW.ID=3 "
                      "BEGIN SELECT RAISE(ABORT,'disk is full'); END");
    try {
        saveSend("1", "hi", plan);
        // Reached only if saveSend returned without throwing.
        ADD_FAILURE() << "the failed insert was not reported";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().contains("disk is full")) << e.message().toStdString();
    }
    EXPECT_EQ(scalar("select count(*) from SmsRecords"), "0");
    EXPECT_EQ(scalar("select count(*) from SmsRecordDetails"), "0");
    // The record and its earlier rows are gone, and the transaction is closed.
    EXPECT_FALSE(ownConn().inTransaction());

    // A failing mark changes neither the rows nor the record's count.
    ownConn().execSql("DROP TRIGGER failing");
    const sendrec::SavedSend saved = saveSend("1", "hi", plan);
    // The trigger makes markBatch's update of the record's count fail.
    ownConn().execSql("CREATE TEMP TRIGGER failmark BEFORE UPDATE ON SmsRecords "
                      "BEGIN SELECT RAISE(ABORT,'no room'); END");
    EXPECT_THROW(sendrec::markBatch(ownConn(), saved, plan.Batches[0], sendrec::Sent, kNow), db::DbError);
    EXPECT_EQ(scalar("select SendCount from SmsRecords"), "0");
    // The detail rows that markBatch updates in the same call are rolled back too.
    EXPECT_EQ(scalar("select sum(Success) from SmsRecordDetails"), "0");
    EXPECT_FALSE(ownConn().inTransaction());

    // A missing variable table.
    EXPECT_THROW(dm->ReadSmsVarRows("tmpNoSuchTable", 3), db::DbError);
}

TEST_F(SendPrepare, TemporaryTablesAreCreatedOnceAndEmptiedAfter)
{
    EXPECT_EQ(dm->CreateSmsVarTempTable("tmpCustomerExcel", {"a", "b", "c"}), QStringList({"a", "b", "c"}));
    // Columns are named by position, not by the names passed in.
    EXPECT_EQ(columns("tmpCustomerExcel"), "field1,field2,field3");
    dm->UniConnection1.execSql("insert into tmpCustomerExcel values('1','2','3')");

    const QStringList five = {"a", "b", "c", "d", "e"};
    // A longer list replaces the table with one of five columns, and the old row is gone.
    EXPECT_EQ(dm->CreateSmsVarTempTable("tmpCustomerExcel", five), five);
    EXPECT_EQ(scalar("select count(*) from tmpCustomerExcel"), "0");
    EXPECT_EQ(columns("tmpCustomerExcel"), "field1,field2,field3,field4,field5");
    dm->UniConnection1.execSql("insert into tmpCustomerExcel values('1','2','3','4','5')");

    // A shorter list keeps the five-column table and only empties it. The two names are still
    // returned.
    EXPECT_EQ(dm->CreateSmsVarTempTable("tmpCustomerExcel", {"x", "y"}), QStringList({"x", "y"}));
    EXPECT_EQ(scalar("select count(*) from tmpCustomerExcel"), "0");
    EXPECT_EQ(columns("tmpCustomerExcel").count(','), 4);

    // An empty list empties an existing table and shows no columns; a missing one is not made.
    dm->UniConnection1.execSql("insert into tmpCustomerExcel (field1) values('1')");
    // An empty list empties an existing table and returns no names.
    EXPECT_TRUE(dm->CreateSmsVarTempTable("tmpCustomerExcel", {}).isEmpty());
    EXPECT_EQ(scalar("select count(*) from tmpCustomerExcel"), "0");
    EXPECT_TRUE(dm->CreateSmsVarTempTable("tmpCustomerInfo", {}).isEmpty());
    // An empty list for a missing table creates nothing in the temp schema.
    EXPECT_EQ(scalar("select count(*) from sqlite_temp_master where name='tmpCustomerInfo'"), "0");
    EXPECT_FALSE(dm->UniQuery1.active());
}

// Ranges and units come from the entries themselves, never from the commas in the request text.
TEST_F(SendPrepare, PlansCutBatchesByTheirEntries)
{
    dm->setSmsSendNumberCountNormal(2);
    const TSendPlan normal =
        dm->PlanNormalSend(QString(100, QLatin1Char('x')), {"13800000001", "13800000002,13800000003", "13800000004"});
    EXPECT_EQ(batchTexts(normal), (QStringList{"1-2:4:13800000001,13800000002,13800000003", "3-3:2:13800000004"}));
    EXPECT_EQ(normal.Cost, 6);

    dm->setSmsSendNumberCountVar(2);
    const TSendPlan var =
        dm->PlanVarSend("{姓名}", {{"13900000001", "甲"}, {"13900000002", ""}, {"13900000003", "丙"}}, kCustomerVars);
    EXPECT_EQ(batchTexts(var), (QStringList{"1-2:1:13900000001,甲;13900000002,", "3-3:1:13900000003,丙"}));
    EXPECT_EQ(var.Notes, (QStringList{"甲", "", "丙"}));
    // An empty note costs 0 units, so the first batch carries 1 + 0 = 1.
    EXPECT_EQ(var.Units, (QVector<int>{1, 0, 1}));
    EXPECT_EQ(var.GatewayNote, "{$var}");
}

TEST_F(SendPrepare, ASavedSendTakesOneIdRangeAfterTheHistoryAndMarksBatchByBatch)
{
    // The existing details have a gap, so the next ID comes from the largest one, 9 + 1 = 10, not
    // from the row count.
    dm->UniConnection1.execSql("insert into SmsRecordDetails (ID,RecordId,Success) values(5,1,1),(9,1,1)");
    dm->setSmsSendNumberCountNormal(2);
    const TSendPlan plan = dm->PlanNormalSend("hi", numbers(5));
    db::Connection own;
    sendrec::openOwnConnection(own, dm->DatabaseFile());
    // TotalCount is 5 numbers × 1 unit. SendCount stays 0 until a batch is marked sent.
    const sendrec::SavedSend saved = sendrec::saveRecord(own, {7, "1", "hi", "", ""}, plan);
    EXPECT_EQ(saved.FirstDetailId, 10);
    EXPECT_EQ(scalar(
                  QStringLiteral("select TotalCount||'/'||SendCount from SmsRecords where ID=%1").arg(saved.RecordId)),
              "5/0");
    sendrec::markBatch(own, saved, plan.Batches[1], sendrec::Sent, "2026-01-02 03:04:05");
    // Batch 2 (IDs 12 and 13) gets Success 1 and batch 3 (ID 14) gets Success 2, each with its own
    // time. Unmarked rows keep 0 and the record's SendTime.
    sendrec::markBatch(own, saved, plan.Batches[2], sendrec::Unanswered, "2026-01-02 03:04:06");
    EXPECT_EQ(rows("select ID,Success,SendTime from SmsRecordDetails where ID>=10 order by ID").join(";"),
              QStringLiteral("10|0|%1;11|0|%1;12|1|2026-01-02 03:04:05;13|1|2026-01-02 03:04:05;"
                             "14|2|2026-01-02 03:04:06")
                  .arg(scalar("select SendTime from SmsRecords")));
    // Only the Sent batch's 2 units are counted. The Unanswered batch adds nothing.
    EXPECT_EQ(scalar("select SendCount from SmsRecords"), "2");
}

TEST_F(SendPrepare, VariableTableRoutinesRefuseOtherTables)
{
    // These routines throw for any table that is not a variable table.
    EXPECT_THROW(store::ClearSmsVarRows(dm->UniConnection1, "CustomerInfo"), db::DbError);
    EXPECT_THROW(store::DeleteSmsVarNumbers(dm->UniConnection1, "SmsRecords", {"1"}), db::DbError);
    // CustomerInfo is still there after the refused call.
    EXPECT_EQ(scalar("select count(*) from sqlite_master where name='CustomerInfo'"), "1");
}
