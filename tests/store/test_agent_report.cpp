// The sub-account statistics table: refilled whole or not at all, read back in reply order.
#include "DataModuleFixture.h"

#include "store/AgentReportQueries.h"

#include <gtest/gtest.h>

namespace {

class AgentReportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.open()) << module.dm->OpenError().toStdString(); }

    db::Connection &conn() { return module.dm->UniConnection1; }
    QStringList table()
    {
        return rows(conn(), "select SumDate,SubAccount,TotalCount,SendCount,FailCount,UnknownCount "
                            "from tmpQueryAgentReport order by ID");
    }

    ModuleInDir module;
};

TEST_F(AgentReportTest, RefillReplacesTheRowsInTheirOrderAndTotalsSumThem)
{
    db::Query q(&conn());
    // The first refill exists only to be replaced: the second call must clear it and store its two
    // rows in the order given, which the ID ordering of table() reads back.
    TAgentReportQueries::Refill(q, {{"2024-01-05", "a", 1, 1, 0, 0}});
    TAgentReportQueries::Refill(q, {{"2024-01-03", "a", 10, 8, 1, 1}, {"2024-01-02", "a", 5, 4, 1, 0}});
    EXPECT_EQ(table(), (QStringList{"2024-01-03|a|10|8|1|1", "2024-01-02|a|5|4|1|0"}));
    // Totals sum the columns over the rows now stored: 10+5, 8+4 and 1+1 for the two rows above.
    const TAgentReportTotals t = TAgentReportQueries::Totals(q);
    EXPECT_EQ(t.TotalCount, 15);
    EXPECT_EQ(t.SendCount, 12);
    EXPECT_EQ(t.FailCount, 2);

    // An empty refill clears the table, and the totals of an empty table come back as zero rather
    // than failing.
    TAgentReportQueries::Refill(q, {});
    EXPECT_TRUE(table().isEmpty());
    EXPECT_EQ(TAgentReportQueries::Totals(q).TotalCount, 0);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(AgentReportTest, AFailedInsertKeepsTheRowsOfBeforeAndIsRaised)
{
    db::Query q(&conn());
    TAgentReportQueries::Refill(q, {{"2024-01-01", "a", 3, 3, 0, 0}});
    // A temporary trigger aborts any insert whose SubAccount is 'bad', so the second row of the
    // next refill fails after the first row has already gone in.
    conn().execSql("create temp trigger refuseBad before insert on tmpQueryAgentReport when new.SubAccount='bad' "
                   "begin select raise(abort,'refused'); end");
    EXPECT_THROW(TAgentReportQueries::Refill(q, {{"2024-01-02", "a", 1, 1, 0, 0}, {"2024-01-03", "bad", 1, 1, 0, 0}}),
                 db::DbError);
    // Only the earlier fill remains: the row inserted before the abort is rolled back along with
    // the deletion of the old rows, so the table is replaced whole or not at all.
    EXPECT_EQ(table(), QStringList{"2024-01-01|a|3|3|0|0"});
    // Neither a successful nor a failed refill may leave a transaction open on the module's main
    // connection.
    EXPECT_FALSE(conn().inTransaction());
}

}  // namespace
