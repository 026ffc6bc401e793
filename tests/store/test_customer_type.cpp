// The customer-type tree as nested sets, on a real encrypted database.
#include "DataModuleFixture.h"

#include "store/uCustomerType.h"

#include <gtest/gtest.h>
#include <tuple>

namespace {

using Bounds = std::tuple<int, int, int>;  // LeftNode, RightNode, Level

// Each test opens a fresh module for account 1 with no types, so bounds start at 1.
class CustomerTypeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.open()) << module.dm->OpenError().toStdString();
        dm = module.dm.get();
        dm->UserId = 1;
    }

    db::Query &q() { return dm->UniQuery1; }

    // Fails the test for any title that does not get a positive ID, but still returns the ID.
    int add(int parent, const QString &title)
    {
        const int id = TCustomerType::AddType(q(), parent, title);
        EXPECT_GT(id, 0) << title.toStdString();
        return id;
    }

    // Reads the stored bounds and level as a tuple so that whole nodes compare in one expectation.
    Bounds bounds(int id)
    {
        TCustomerTypeInfo info;
        EXPECT_TRUE(TCustomerType::GetTypeInfo(q(), id, info)) << id;
        return {info.LeftNode, info.RightNode, info.Level};
    }

    // The name is spliced into the statement, so the tests only pass names without quotes.
    void addCustomer(int typeId, int userId, const QString &name)
    {
        dm->UniConnection1.execSql(QString("insert into CustomerInfo (TypeId,Name,MobileNumber,UserId) "
                                           "values(%1,'%2','13800138000',%3)")
                                       .arg(typeId)
                                       .arg(name)
                                       .arg(userId));
    }

    // Lists customer names of every account in ID order, to check which rows a delete kept.
    QStringList customers()
    {
        QStringList names;
        db::Query r(&dm->UniConnection1);
        r.setSql("select Name from CustomerInfo order by ID");
        for (r.open(); !r.eof(); r.next())
            names << r.asString(0);
        return names;
    }

    // Counts types of every account.
    int typeCount()
    {
        db::Query r(&dm->UniConnection1);
        r.setSql("select count(*) from CustomerTypeInfo");
        r.open();
        return int(r.asInteger(0));
    }

    ModuleInDir module;
    TDataModule1 *dm = nullptr;
};

}  // namespace

TEST_F(CustomerTypeTest, TopLevelTypesTakeTheNextBounds)
{
    const int first = add(0, "客户");
    EXPECT_EQ(bounds(first), Bounds(1, 2, 0));
    TCustomerTypeInfo info;
    ASSERT_TRUE(TCustomerType::GetTypeInfo(q(), first, info));
    EXPECT_EQ(info.ID, first);
    EXPECT_EQ(info.Title, "客户");
    EXPECT_EQ(info.NodeType, TCustomerTypeNodeType::stntNormal);
    // A parent ID that matches no type adds a top-level type after the last one, at bounds 3 and
    // 4.
    EXPECT_EQ(bounds(add(12345, "second")), Bounds(3, 4, 0)) << "a parent that names no type";
}

TEST_F(CustomerTypeTest, ChildrenGoLastInsideTheirParentAndMoveTheTypesToTheRight)
{
    const int x = add(0, "X");
    const int y = add(0, "Y");
    // Adding C1 under X(1,2) gives C1 (2,3,1) and widens X to (1,4). Every bound from 3 upwards
    // moves by 2, so Y goes from (3,4) to (5,6).
    const int c1 = add(x, "C1");
    EXPECT_EQ(bounds(c1), Bounds(2, 3, 1));
    EXPECT_EQ(bounds(x), Bounds(1, 4, 0));
    EXPECT_EQ(bounds(y), Bounds(5, 6, 0));
    const int c2 = add(x, "C2");
    EXPECT_EQ(bounds(c2), Bounds(4, 5, 1));
    EXPECT_EQ(bounds(x), Bounds(1, 6, 0));
    EXPECT_EQ(bounds(y), Bounds(7, 8, 0));
    // G goes inside C1(2,3) at (3,4,2). Every bound from 3 upwards moves by 2, so C1 becomes
    // (2,5), C2 (6,7), X (1,8) and Y (9,10).
    const int g = add(c1, "G");
    EXPECT_EQ(bounds(g), Bounds(3, 4, 2));
    EXPECT_EQ(bounds(c1), Bounds(2, 5, 1));
    EXPECT_EQ(bounds(c2), Bounds(6, 7, 1));
    EXPECT_EQ(bounds(x), Bounds(1, 8, 0));
    EXPECT_EQ(bounds(y), Bounds(9, 10, 0));
}

TEST_F(CustomerTypeTest, DeleteRemovesTheSubtreeAndItsCustomersOnly)
{
    const int x = add(0, "X");
    const int y = add(0, "Y");
    const int c1 = add(x, "C1");
    const int c2 = add(x, "C2");
    addCustomer(x, 1, "x");
    addCustomer(c1, 1, "c1");
    addCustomer(c2, 1, "c2");
    addCustomer(y, 1, "y");
    // This customer sits in C1 but belongs to account 2, so deleting X must keep it.
    addCustomer(c1, 2, "other account");

    EXPECT_TRUE(TCustomerType::DeleteType(q(), x));
    EXPECT_EQ(customers(), QStringList({"y", "other account"}));
    TCustomerTypeInfo info;
    for (int gone : {x, c1, c2})
        EXPECT_FALSE(TCustomerType::GetTypeInfo(q(), gone, info)) << gone;
    // Deleting leaves a gap at 1 to 6 instead of closing it. The next top-level type still goes
    // after the highest bound, at 9 and 10.
    EXPECT_EQ(bounds(y), Bounds(7, 8, 0)) << "nothing is renumbered";
    EXPECT_EQ(bounds(add(0, "Z")), Bounds(9, 10, 0));
}

TEST_F(CustomerTypeTest, DeleteKeepsCustomersAndTypesWhenTheSecondStatementFails)
{
    const int x = add(0, "X");
    add(x, "C1");
    addCustomer(x, 1, "a");
    addCustomer(x, 1, "b");
    // The trigger blocks the type delete, which runs after the customers' delete, so DeleteType
    // must undo the customers' delete.
    dm->UniConnection1.execSql("CREATE TRIGGER keep BEFORE DELETE ON CustomerTypeInfo "
                               "BEGIN SELECT RAISE(ABORT, 'types are locked'); END");

    EXPECT_FALSE(TCustomerType::DeleteType(q(), x));
    EXPECT_EQ(customers(), QStringList({"a", "b"}));
    EXPECT_EQ(typeCount(), 2);
    EXPECT_FALSE(dm->UniConnection1.inTransaction());
}

TEST_F(CustomerTypeTest, AddRollsBackTheShiftsWhenTheInsertFails)
{
    const int x = add(0, "X");
    const int y = add(0, "Y");
    // The trigger refuses the insert only after the bounds of X and Y have been shifted, so the
    // unchanged bounds show the shifts were undone.
    dm->UniConnection1.execSql("CREATE TRIGGER noadd BEFORE INSERT ON CustomerTypeInfo "
                               "BEGIN SELECT RAISE(ABORT, 'no more types'); END");

    EXPECT_EQ(TCustomerType::AddType(q(), x, "C"), -1);
    EXPECT_EQ(bounds(x), Bounds(1, 2, 0));
    EXPECT_EQ(bounds(y), Bounds(3, 4, 0));
    EXPECT_FALSE(dm->UniConnection1.inTransaction());
}

TEST_F(CustomerTypeTest, TreeFollowsTheBoundsOfTheCurrentAccount)
{
    // Loading replaces what the vector held, even when there are no types.
    QVector<TCustomerTypeNode> tree{TCustomerTypeNode{"stale", 9, {}}};
    EXPECT_TRUE(TCustomerType::LoadTypesToTree(q(), tree, ""));
    EXPECT_TRUE(tree.isEmpty());

    const int x = add(0, "X");
    const int y = add(0, "Y");
    const int c1 = add(x, "C1");
    const int c2 = add(x, "C2");
    // H makes the tree four levels deep. The next node, C2, then sits two levels higher, which
    // checks that the loader can step back more than one level.
    const int g = add(c1, "G");
    const int h = add(g, "H");
    dm->UserId = 2;
    add(0, "other");
    dm->UserId = 1;

    ASSERT_TRUE(TCustomerType::LoadTypesToTree(q(), tree, ""));
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[0].Title, "X");
    EXPECT_EQ(tree[0].ID, x);
    ASSERT_EQ(tree[0].Children.size(), 2);
    EXPECT_EQ(tree[0].Children[0].ID, c1);
    ASSERT_EQ(tree[0].Children[0].Children.size(), 1);
    EXPECT_EQ(tree[0].Children[0].Children[0].ID, g);
    ASSERT_EQ(tree[0].Children[0].Children[0].Children.size(), 1);
    EXPECT_EQ(tree[0].Children[0].Children[0].Children[0].ID, h);
    EXPECT_EQ(tree[0].Children[1].ID, c2) << "back up two levels after H";
    EXPECT_TRUE(tree[0].Children[1].Children.isEmpty());
    EXPECT_EQ(tree[1].ID, y);
    EXPECT_TRUE(tree[1].Children.isEmpty());
    // The loader leaves the shared query closed.
    EXPECT_FALSE(q().active());

    // A non-empty title adds a node with ID 0 in front of the top-level types, next to them rather
    // than above them.
    ASSERT_TRUE(TCustomerType::LoadTypesToTree(q(), tree, "全部"));
    ASSERT_EQ(tree.size(), 3);
    EXPECT_EQ(tree[0].Title, "全部");
    EXPECT_EQ(tree[0].ID, 0);
    EXPECT_EQ(tree[1].ID, x);

    dm->UniConnection1.execSql("DROP TABLE CustomerTypeInfo");
    // A failing statement makes the loader return false instead of throwing.
    EXPECT_FALSE(TCustomerType::LoadTypesToTree(q(), tree, ""));
}

TEST_F(CustomerTypeTest, AccountsNumberTheirTreesApart)
{
    const int a = add(0, "A");
    dm->UserId = 2;
    // Account 2's first type starts at 1 again, so bounds are counted per account.
    const int b = add(0, "B");
    EXPECT_EQ(bounds(b), Bounds(1, 2, 0));
    const int bc = add(b, "B child");
    EXPECT_EQ(bounds(bc), Bounds(2, 3, 1));
    EXPECT_EQ(bounds(b), Bounds(1, 4, 0));
    EXPECT_EQ(bounds(a), Bounds(1, 2, 0));

    addCustomer(a, 1, "of A");
    addCustomer(bc, 2, "of B");
    // UserId is still 2 here, so only account 2's subtree and customers go. Account 1's A has the
    // same bounds and is left alone.
    EXPECT_TRUE(TCustomerType::DeleteType(q(), b));
    EXPECT_EQ(customers(), QStringList({"of A"}));
    EXPECT_EQ(bounds(a), Bounds(1, 2, 0)) << "the other account's overlapping bounds stay";
}

TEST_F(CustomerTypeTest, TitlesAreStoredAsTyped)
{
    // Quotes, doubled quotes and "%1"-style markers must survive both AddType and UpdateType
    // unchanged.
    for (const QString &title : {QString("O'Brien's"), QString("50%1 %2"), QString("a''b"), QString("客户\"x\"")}) {
        const int id = add(0, title);
        TCustomerTypeInfo info;
        ASSERT_TRUE(TCustomerType::GetTypeInfo(q(), id, info));
        EXPECT_EQ(info.Title, title);
        ASSERT_TRUE(TCustomerType::UpdateType(q(), id, title + "'"));
        ASSERT_TRUE(TCustomerType::GetTypeInfo(q(), id, info));
        EXPECT_EQ(info.Title, title + "'");
    }
    QVector<TCustomerTypeNode> tree;
    ASSERT_TRUE(TCustomerType::LoadTypesToTree(q(), tree, ""));
    // The first type added is first in the tree, with the title from its last update.
    EXPECT_EQ(tree[0].Title, "O'Brien's'");
}

TEST_F(CustomerTypeTest, MissingTypes)
{
    const int x = add(0, "X");
    TCustomerTypeInfo info;
    info.Title = "untouched";
    // A miss returns false and leaves info as it was.
    EXPECT_FALSE(TCustomerType::GetTypeInfo(q(), 999, info));
    EXPECT_EQ(info.Title, "untouched");
    EXPECT_FALSE(TCustomerType::DeleteType(q(), 999));
    // Updating a missing ID changes no row yet still succeeds. Only a failing statement gives
    // false, as after the drop below.
    EXPECT_TRUE(TCustomerType::UpdateType(q(), 999, "Y"));
    ASSERT_TRUE(TCustomerType::GetTypeInfo(q(), x, info));
    EXPECT_EQ(info.Title, "X");
    EXPECT_EQ(typeCount(), 1);

    dm->UniConnection1.execSql("DROP TABLE CustomerTypeInfo");
    // AddType reports a failed statement as -1.
    EXPECT_EQ(TCustomerType::AddType(q(), 0, "Z"), -1);
    EXPECT_FALSE(TCustomerType::UpdateType(q(), x, "Z"));
}
