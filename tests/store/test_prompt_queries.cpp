// Reminder counts and reminder recipients over a real database: customers without a date (empty,
// NULL, the old 1899-12-30) are never due, on a leap day and on 30 December alike.
#include "DataModuleFixture.h"

#include "store/DateSql.h"
#include "store/PromptQueries.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh database with eight customers. Seven belong to account 1, including
// number 13800000001 twice, and one belongs to account 2, so the checks can see both duplicates
// and other accounts' rows.
class PromptQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // UserId is set before each CreateCustomFields call, so field definitions exist for both
        // accounts, and fieldId can look them up per account.
        ASSERT_TRUE(m.open());
        m.dm->UserId = 1;
        m.dm->CreateCustomFields();
        m.dm->UserId = 2;
        m.dm->CreateCustomFields();
        // Birthday and the first custom date column, one customer per row.
        const char *customers[][4] = {
            {"1", "13800000001", "2000-02-29", "1990-12-30"}, {"1", "13800000002", "1988-02-29 00:00:00", ""},
            {"1", "13800000003", "1975-02-28", "1899-12-30"}, {"1", "13800000004", "", "1899-12-30 00:00:00"},
            {"1", "13800000005", "1899-12-30", "2001-12-30"}, {"1", "13800000006", nullptr, nullptr},
            {"1", "13800000001", "1970-02-29", nullptr},       // the same number twice
            {"2", "13900000001", "2000-02-29", "1990-12-30"},  // another account
        };
        db::Query q(&m.dm->UniConnection1);
        q.prepare("insert into CustomerInfo (UserId,MobileNumber,Name,Appellation,Birthday,CustomField11) "
                  "values(?,?,?,?,?,?)");
        for (const auto &c : customers) {
            q.bindInt(1, QString(c[0]).toInt());
            q.bindText(2, c[1]);
            // Name and Appellation carry the number behind a fixed prefix, such as 名13800000005,
            // so the recipient rows filled later can be matched to their customer.
            q.bindText(3, QStringLiteral("名") + c[1]);
            q.bindText(4, QStringLiteral("称") + c[1]);
            // Entries 2 and 3 of each row go to parameters 5 and 6 (Birthday, CustomField11). A
            // nullptr binds SQL NULL and "" binds empty text, so both kinds of missing date are in
            // the table.
            for (int i = 2; i < 4; ++i)
                c[i] ? q.bindText(i + 3, c[i]) : q.bindNull(i + 3);
            q.exec();
        }
        q.close();
    }
    int fieldId(const QString &name, int user = 1)
    {
        return scalar(
                   m.dm->UniConnection1,
                   QStringLiteral("select ID from FieldDefines where FieldName='%1' and UserId=%2").arg(name).arg(user))
            .toInt();
    }

    ModuleInDir m;
    // The module's shared query is what every TPromptQueries call gets here, so the test after
    // each call can check that it was left closed.
    db::Query &q() { return m.dm->UniQuery1; }
};

// One reminder day: the date column, the day, the expected count for its month, the expected count
// for the day itself, and the expected distinct numbers due.
struct DayCase {
    const char *field;
    QDate day;
    int month;
    int today;
    QStringList numbers;
};

class PromptCounts : public PromptQueries, public ::testing::WithParamInterface<DayCase> {};

// Worked case for Birthday on 2024-02-29. Four account-1 birthdays fall in February: 2000-02-29,
// 1988-02-29 00:00:00, 1975-02-28 and 1970-02-29. Three fall on the 29th. Only two numbers come
// back, because 13800000001 holds two of them. On 2023-02-28, a non-leap year, only 1975-02-28 is
// due that day.
TEST_P(PromptCounts, CountOnlyDatedCustomersOfTheAccount)
{
    const DayCase &c = GetParam();
    EXPECT_EQ(TPromptQueries::CountInMonth(q(), 1, c.field, c.day), c.month);
    EXPECT_EQ(TPromptQueries::CountOnDay(q(), 1, c.field, c.day), c.today);
    EXPECT_EQ(TPromptQueries::RemindNumbers(q(), 1, c.field, c.day), c.numbers);
    EXPECT_FALSE(q().active());
}

// The last three cases show the following. 1899-12-30 entries (customers 3, 4 and 5) never count.
// Only customers 1 and 5 are due for CustomField11 on 30 December. The account-2 row is never
// counted. A lower-cased column name is accepted. The month count holds on the 31st while the day
// count drops to 0.
INSTANTIATE_TEST_SUITE_P(
    Days, PromptCounts,
    ::testing::Values(DayCase{"Birthday", QDate(2024, 2, 29), 4, 3, {"13800000001", "13800000002"}},
                      DayCase{"Birthday", QDate(2023, 2, 28), 4, 1, {"13800000003"}},
                      DayCase{"Birthday", QDate(2024, 12, 30), 0, 0, {}},  // 1899-12-30 is no birthday
                      DayCase{"CustomField11", QDate(2026, 12, 30), 2, 2, {"13800000001", "13800000005"}},
                      DayCase{"customfield11", QDate(2026, 12, 31), 2, 0, {}},
                      DayCase{"CustomField11", QDate(2026, 2, 28), 0, 0, {}}),
    [](const auto &info) { return QString("Case%1").arg(info.index).toStdString(); });

// customerDateColumn accepts Birthday and CustomField11 to CustomField20 in any letter case, and
// gives empty text for anything else. The queries are expected to give 0 or an empty list for such
// a name rather than run it.
TEST_F(PromptQueries, OnlyDateColumnsReachTheStatement)
{
    EXPECT_EQ(sqldate::customerDateColumn("birthday"), "Birthday");
    EXPECT_EQ(sqldate::customerDateColumn("CUSTOMFIELD20"), "CustomField20");
    for (const char *bad : {"CustomField10", "CustomField21", "Name", "Birthday) or (1=1", ""})
        EXPECT_TRUE(sqldate::customerDateColumn(bad).isEmpty()) << bad;
    EXPECT_EQ(TPromptQueries::CountInMonth(q(), 1, "MobileNumber", QDate(2024, 2, 29)), 0);
    EXPECT_TRUE(TPromptQueries::RemindNumbers(q(), 1, "1) or (1=1", QDate(2024, 2, 29)).isEmpty());
}

TEST_F(PromptQueries, RecipientsOfAReminderSendReplaceTheTable)
{
    m.dm->UniConnection1.execSql("create temporary table tmpCustomerInfo (field1 text,field2 text,field3 text)");
    m.dm->UniConnection1.execSql("insert into tmpCustomerInfo (field1) values('13000000000')");
    // The row already in the table is expected to disappear, leaving exactly the two customers due
    // on that day, with their names and appellations.
    TPromptQueries::FillRemindRecipients(q(), 1, "CustomField11", QDate(2026, 12, 30));
    EXPECT_EQ(rows(m.dm->UniConnection1, "select field1,field2,field3 from tmpCustomerInfo order by field1"),
              QStringList({"13800000001|名13800000001|称13800000001", "13800000005|名13800000005|称13800000005"}));
}

TEST_F(PromptQueries, FieldsOfTheAccountAndTheirSettings)
{
    auto &c = m.dm->UniConnection1;
    // Only Birthday and CustomField12 come back, although CustomField3 is marked shown and used
    // too. Birthday comes first, and with the flag set the list starts at CustomField12.
    c.execSql("update FieldDefines set IsDisplay='1',IsUsed='1' where FieldName in ('CustomField12','CustomField3')");
    const int birthday = fieldId("Birthday"), custom = fieldId("CustomField12");
    QVector<TPromptField> fields = TPromptQueries::LoadPromptFields(q(), 1, false);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].ID, birthday);
    EXPECT_EQ(fields[1].FieldName, "CustomField12");
    EXPECT_EQ(TPromptQueries::LoadPromptFields(q(), 1, true).first().ID, custom);

    // The note holds a placeholder and quotes, so the round trip also checks that the text is
    // stored unaltered.
    const TAutoRemindSettings s{true, true, "{称呼}，祝'生日'快乐", 1};
    TPromptQueries::SaveAutoRemind(q(), birthday, s);
    const auto loaded = TPromptQueries::LoadAutoRemind(q(), birthday);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->IsAutoRemind && loaded->InsertAppellation);
    EXPECT_EQ(loaded->SmsNote, s.SmsNote);
    EXPECT_EQ(loaded->ProductIndex, 1);
    EXPECT_EQ(TPromptQueries::LoadRemindSend(q(), birthday)->SmsNote, s.SmsNote);
    EXPECT_EQ(TPromptQueries::LoadAutoRemind(q(), custom)->ProductIndex, -1);  // the column's default

    // The read date is stored as yyyy-MM-dd text. The state also reflects the auto-remind flag
    // saved above.
    TPromptQueries::MarkRead(q(), birthday, QDate(2024, 2, 29));
    const auto state = TPromptQueries::LoadFieldState(q(), birthday);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Title, "生日");
    EXPECT_TRUE(state->IsAutoRemind);
    EXPECT_EQ(state->AutoRemindReadDate, "2024-02-29");

    // An ID with no row gives an empty result instead of an error.
    EXPECT_FALSE(TPromptQueries::LoadFieldState(q(), 99999));
    EXPECT_FALSE(TPromptQueries::LoadAutoRemind(q(), 99999));
    // Saving onto a row that is gone is a failure, not a silent success.
    EXPECT_THROW(TPromptQueries::SaveAutoRemind(q(), 99999, s), db::DbError);
}

}  // namespace
