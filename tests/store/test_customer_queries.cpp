// The customer book's listings and writes on a real encrypted database.
#include "DataModuleFixture.h"

#include "store/CustomerQueries.h"
#include "store/QueryHelpers.h"

#include <gtest/gtest.h>

namespace {

// Creates field definitions for accounts 1 and 2 so that scope checks have a second account, then
// leaves account 1 current.
class CustomerQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.open()) << module.dm->OpenError().toStdString();
        dm = module.dm.get();
        dm->UserId = 1;
        dm->CreateCustomFields();
        // CreateCustomFields reads dm->UserId, so the account is switched before each call and
        // restored afterwards.
        dm->UserId = 2;
        dm->CreateCustomFields();
        dm->UserId = 1;
    }

    db::Query &q() { return dm->UniQuery1; }

    // Returns the new customer's ID, which later tests use for loads, updates, deletes and RowOf.
    // An empty birthday or company is passed as an empty text.
    int add(int userId, int typeId, const QString &mobile, const QString &name, const QString &birthday = QString(),
            const QString &company = QString())
    {
        return TCustomerQueries::InsertCustomer(
            q(), userId, typeId,
            {{"MobileNumber", mobile}, {"Name", name}, {"Birthday", birthday}, {"Company", company}});
    }

    // Lists the names a listing selects, in ID order, by running its where clause with its bound
    // values on the shared query. It also checks that Count agrees, so every call tests Count too.
    QStringList names(const TCustomerListing &l)
    {
        QStringList out;
        store::OpenBound(q(), "select Name from CustomerInfo where " + l.where + " order by ID", l.values);
        for (; !q().eof(); q().next())
            out << q().asString("Name");
        // The query is shared with Count and the methods under test, so it is closed before reuse.
        q().close();
        EXPECT_EQ(TCustomerQueries::Count(q(), l), out.size());
        return out;
    }

    ModuleInDir module;
    TDataModule1 *dm = nullptr;
};

}  // namespace

TEST_F(CustomerQueriesTest, QuickSearchMatchesShownColumnsLiterallyWithinItsScope)
{
    // Account 2's "O'Brien" row checks that no search reaches outside account 1.
    add(1, 5, "13800000001", "O'Brien", "", "100% 公司");
    add(1, 5, "13800000002", "a_b", "", "普通");
    add(1, 6, "13800000003", "axb", "", "其他 O'Brien");
    add(2, 7, "13800000004", "O'Brien other account");
    const auto fields = TCustomerQueries::LoadFields(q(), 1);

    struct Case {
        int typeId;
        QString text;
        QStringList expected;
    } cases[] = {
        {5, "", {"O'Brien", "a_b"}},
        {0, "  ", {"O'Brien", "a_b", "axb"}},
        {0, "O'Brien", {"O'Brien", "axb"}},
        {5, "O'Brien", {"O'Brien"}},
        {0, "a_b", {"a_b"}},       // "_" is no wildcard
        {0, "100%", {"O'Brien"}},  // nor is "%"
        {0, "%", {"O'Brien"}},
        {0, "'; drop table CustomerInfo; --", {}},
        {0, "\\", {}},
    };
    // Type 0 covers every type of account 1, and blank text matches every row in scope. "_", "%",
    // a quote and a backslash are matched as literal characters, so "%" finds only the company
    // "100% 公司". The injected text finds nothing, and later cases still read the table.
    for (const Case &c : cases)
        EXPECT_EQ(names(TCustomerQueries::QuickSearch(fields, 1, c.typeId, c.text)), c.expected)
            << c.text.toStdString();
    EXPECT_EQ(TCustomerQueries::Count(q(), TCustomerQueries::OfType(1, 5)), 2);
}

// Flags are changed only in the local copy of the field list, so they affect just the listings
// built from it.
TEST_F(CustomerQueriesTest, QuickSearchLooksOnlyAtShownAndUsedColumns)
{
    add(1, 5, "13800000001", "张三", "", "星辰");
    auto fields = TCustomerQueries::LoadFields(q(), 1);
    EXPECT_EQ(names(TCustomerQueries::QuickSearch(fields, 1, 5, "星辰")), QStringList{"张三"});
    for (TCustomerField &f : fields)
        if (f.FieldName == "Company")
            f.IsUsed = false;
    // Once Company is not in use, its text is no longer searched, even though it is still
    // displayed.
    EXPECT_TRUE(names(TCustomerQueries::QuickSearch(fields, 1, 5, "星辰")).isEmpty());
    for (TCustomerField &f : fields)
        f.IsDisplay = false;
    // With no displayed column the listing is empty, and running it still yields no rows.
    const TCustomerListing none = TCustomerQueries::QuickSearch(fields, 1, 5, "张");
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(names(none).isEmpty());
}

TEST_F(CustomerQueriesTest, MonthAndDayListsSkipCustomersWithoutADate)
{
    add(1, 5, "13800000001", "june", "1990-06-12");
    add(1, 5, "13800000002", "june-other-day", "1985-06-03 00:00:00");
    add(1, 5, "13800000003", "empty", "");
    // The "zero" date, the empty text and the NULL row must all be left out of month and day
    // lists.
    add(1, 5, "13800000004", "zero", "1899-12-30");
    add(1, 5, "13800000005", "may", "1990-05-12");
    add(2, 9, "13800000006", "june-other-account", "1990-06-12");
    dm->UniConnection1.execSql("insert into CustomerInfo (UserId,TypeId,Name,MobileNumber) values(1,5,'null','1')");
    dm->UniConnection1.execSql("update CustomerInfo set CustomField12='2001-12-30' where Name='may'");

    EXPECT_EQ(names(TCustomerQueries::InMonth(1, "Birthday", 6)), (QStringList{"june", "june-other-day"}));
    // A lowercase column name is accepted. The empty result shows that 1899-12-30 does not count
    // as a December date.
    EXPECT_EQ(names(TCustomerQueries::InMonth(1, "birthday", 12)), QStringList{});
    EXPECT_EQ(names(TCustomerQueries::OnMonthDay(1, "Birthday", 6, 12)), QStringList{"june"});
    // Custom date fields can be listed too. Here it is the value set in CustomField12, not
    // Birthday, that decides.
    EXPECT_EQ(names(TCustomerQueries::InMonth(1, "CustomField12", 12)), QStringList{"may"});
    // Only date columns, and only known ones, reach the statement.
    EXPECT_THROW(TCustomerQueries::InMonth(1, "Name", 6), db::DbError);
    EXPECT_THROW(TCustomerQueries::InMonth(1, "Birthday) or (1=1", 6), db::DbError);
}

// The first flag joins conditions with and rather than or, and the second makes them partial
// rather than exact matches, as the cases below show.
TEST_F(CustomerQueriesTest, AdvancedSearchJoinsConditionsInsideTheScope)
{
    add(1, 5, "13800000001", "李雷", "", "甲");
    add(1, 5, "13900000002", "韩梅梅", "", "乙");
    add(1, 6, "13800000003", "李四", "", "丙'");
    add(2, 7, "13800000004", "李雷");
    const QVector<TSearchCondition> mobileAndName{{"MobileNumber", "138"}, {"Name", "李"}};

    EXPECT_EQ(names(TCustomerQueries::AdvancedSearch(mobileAndName, true, true, 1, 5)), QStringList{"李雷"});
    // Type 0 widens the search to every type of account 1, but account 2's "李雷" stays out.
    EXPECT_EQ(names(TCustomerQueries::AdvancedSearch(mobileAndName, true, true, 1, 0)), (QStringList{"李雷", "李四"}));
    EXPECT_EQ(names(TCustomerQueries::AdvancedSearch({{"MobileNumber", "139"}, {"Name", "李四"}}, false, true, 1, 5)),
              QStringList{"韩梅梅"})
        << "or stays inside the type";
    EXPECT_EQ(names(TCustomerQueries::AdvancedSearch({{"Name", "李"}}, true, false, 1, 0)), QStringList{})
        << "exact comparison";
    // An exact match on a text with a quote finds the row, so condition values are not spliced
    // into the statement as text.
    EXPECT_EQ(names(TCustomerQueries::AdvancedSearch({{"Company", "丙'"}}, true, false, 1, 0)), QStringList{"李四"});
    EXPECT_EQ(names(TCustomerQueries::AdvancedSearch({{"Name", " "}}, true, true, 1, 0)), QStringList{})
        << "blanks are a condition";
    // An empty value gives no condition, and an empty listing results.
    EXPECT_TRUE(TCustomerQueries::AdvancedSearch({{"Name", ""}}, true, true, 1, 0).isEmpty());
    EXPECT_THROW(TCustomerQueries::AdvancedSearch({{"1=1 or Name", "x"}}, true, true, 1, 0), db::DbError);
}

TEST_F(CustomerQueriesTest, CustomerLoadSaveAndDuplicateTest)
{
    const int id = add(1, 5, "13800000001", "O'Brien", "");
    QHash<QString, QString> v;
    // LoadCustomer fills v only with the named fields, and an empty birthday reads back as an
    // empty text.
    ASSERT_TRUE(TCustomerQueries::LoadCustomer(q(), id, {"Name", "Birthday", "CustomField11"}, v));
    EXPECT_EQ(v.value("Name"), "O'Brien");
    EXPECT_EQ(v.value("Birthday"), "");
    EXPECT_EQ(v.value("CustomField11"), "");
    EXPECT_FALSE(TCustomerQueries::LoadCustomer(q(), id + 100, {"Name"}, v));

    // The last argument is an ID to ignore, where -1 ignores none. The customer's own ID is not a
    // clash, and the same mobile in another type is free.
    EXPECT_TRUE(TCustomerQueries::MobileTaken(q(), 5, "13800000001", -1));
    EXPECT_FALSE(TCustomerQueries::MobileTaken(q(), 5, "13800000001", id));
    EXPECT_FALSE(TCustomerQueries::MobileTaken(q(), 6, "13800000001", -1));

    // Only the named fields change, so Birthday stays empty.
    TCustomerQueries::UpdateCustomer(q(), id, {{"Name", "新名"}, {"CustomField11", "2020-02-29"}});
    EXPECT_EQ(rows(dm->UniConnection1,
                   QString("select Name,CustomField11,Birthday from CustomerInfo where ID=%1").arg(id)),
              QStringList{"新名|2020-02-29|"});
    // Field names are checked before any statement runs, so the bad name throws instead of writing
    // to Memo.
    EXPECT_THROW(TCustomerQueries::UpdateCustomer(q(), id, {{"Name=Name,Memo", "x"}}), db::DbError);
}

TEST_F(CustomerQueriesTest, DeletionsAreAllOrNothingAndKeepToTheirScope)
{
    const int a = add(1, 5, "13800000001", "a");
    const int b = add(1, 5, "13800000002", "b");
    add(1, 6, "13800000003", "c");
    add(2, 7, "13800000004", "d");
    // A trigger makes the second delete fail: the first must come back.
    dm->UniConnection1.execSql("create temp trigger nodelete before delete on CustomerInfo when old.Name='b' "
                               "begin select raise(abort, 'refused'); end");
    // Both deletes run in one transaction, so the trigger's refusal of "b" undoes the delete of
    // "a".
    EXPECT_THROW(TCustomerQueries::DeleteCustomers(q(), {a, b}), db::DbError);
    EXPECT_EQ(names(TCustomerQueries::OfType(1, 5)), (QStringList{"a", "b"}));
    dm->UniConnection1.execSql("drop trigger nodelete");
    TCustomerQueries::DeleteCustomers(q(), {a, b});
    EXPECT_EQ(names(TCustomerQueries::OfType(1, 5)), QStringList{});

    add(1, 5, "13800000001", "e");
    // ClearType removes only type 5 of account 1, and ClearAll removes every row of account 1 but
    // keeps account 2's "d".
    TCustomerQueries::ClearType(q(), 1, 5);
    EXPECT_EQ(rows(dm->UniConnection1, "select Name from CustomerInfo order by ID"), (QStringList{"c", "d"}));
    TCustomerQueries::ClearAll(q(), 1);
    EXPECT_EQ(rows(dm->UniConnection1, "select Name from CustomerInfo order by ID"), QStringList{"d"});
}

TEST_F(CustomerQueriesTest, DuplicatesWithinATypeKeepTheOldestRow)
{
    add(1, 5, "13800000001", "old");
    add(1, 6, "13800000001", "other type");
    add(1, 5, "13800000002", "x");
    add(1, 5, "13800000001", "new");
    add(1, 5, "13800000002", "y");
    // Two rows go: "new" repeats "old" and "y" repeats "x" within type 5. The lowest ID is kept,
    // and the same mobile in type 6 is not a duplicate. A second call finds nothing.
    EXPECT_EQ(TCustomerQueries::RemoveDuplicates(q(), 1, 5), 2);
    EXPECT_EQ(names(TCustomerQueries::OfType(1, 5)), (QStringList{"old", "x"}));
    EXPECT_EQ(names(TCustomerQueries::OfType(1, 6)), QStringList{"other type"});
    EXPECT_EQ(TCustomerQueries::RemoveDuplicates(q(), 1, 5), 0);
}

TEST_F(CustomerQueriesTest, MappingLettersAndTitlesAreCheckedPerAccount)
{
    const auto fields = TCustomerQueries::LoadFields(q(), 1);
    // The list starts with the mobile and then the name field, which the next two lines rely on.
    ASSERT_EQ(fields.size(), 33);
    const int mobile = fields.at(0).ID;
    const int name = fields.at(1).ID;
    TCustomerQueries::SetExcelColumn(q(), mobile, "A");
    // The last argument is the field being edited. A letter is taken only if another field of the
    // same account uses it, so account 2 sees "A" as free.
    EXPECT_TRUE(TCustomerQueries::ExcelColumnTaken(q(), 1, "A", name));
    EXPECT_FALSE(TCustomerQueries::ExcelColumnTaken(q(), 1, "A", mobile));
    EXPECT_FALSE(TCustomerQueries::ExcelColumnTaken(q(), 2, "A", -1));
    TCustomerQueries::ResetExcelColumns(q(), 1);
    EXPECT_FALSE(TCustomerQueries::ExcelColumnTaken(q(), 1, "A", name));
}

// The row a modified customer is found at again is the row the grid's reader puts it in, in
// every order: ties, NULLs and empty texts included.
TEST_F(CustomerQueriesTest, RowOfFindsACustomerWhereTheGridsOrderPutsIt)
{
    // Ties in Name and Birthday, an empty name, and two rows set to NULL below make the order
    // depend on how the grid breaks ties.
    const QStringList names{"Li", "Wang", "Li", "", "Zhao", "Wang"};
    const QStringList birthdays{"1990-01-02", "", "1985-05-05", "1990-01-02", "", "2001-12-31"};
    QVector<int> ids;
    for (int i = 0; i < names.size(); ++i)
        ids << add(1, 5, QString("1380000000%1").arg(i), names[i], birthdays[i]);
    dm->UniConnection1.execSql(
        QString("update CustomerInfo set Name=null,Birthday=null where ID in (%1,%2)").arg(ids[1]).arg(ids[4]));
    // A customer of another type must give -1 in every order.
    const int elsewhere = add(1, 6, "13900000000", "Li");
    const TCustomerListing listing = TCustomerQueries::OfType(1, 5);

    // The lowercase "name" checks that the sort column is matched without regard to case.
    for (const QString order : {"", "ID", "Name", "Birthday", "name"}) {
        for (const bool descending : {false, true}) {
            // A fresh reader per pass takes the same spec as RowOf, so both order the rows alike.
            store::TPagedQuery reader(dm->UniConnection1, listing.spec());
            if (!order.isEmpty())
                reader.setSort(order, descending);
            const QVector<store::TPagedQuery::Row> rows = reader.readPage(0, 100);
            const int idField = int(reader.fieldNames().indexOf("ID"));
            ASSERT_EQ(rows.size(), ids.size());
            // Without a sort column the reader has no direction, so descending is only passed on
            // when an order is given.
            for (int r = 0; r < rows.size(); ++r)
                EXPECT_EQ(TCustomerQueries::RowOf(q(), listing, order, descending && !order.isEmpty(),
                                                  rows[r][idField].toInt()),
                          r)
                    << order.toStdString() << (descending ? " desc" : " asc");
            EXPECT_EQ(TCustomerQueries::RowOf(q(), listing, order, descending, elsewhere), -1);
        }
    }
    // The sort column is checked before use, so a name with extra SQL throws.
    EXPECT_THROW(TCustomerQueries::RowOf(q(), listing, "Name;drop", false, ids[0]), db::DbError);
}
