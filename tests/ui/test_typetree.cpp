// The customer-type tree in a tree widget.
#include "ui/kit/TypeTree.h"

#include <gtest/gtest.h>

namespace {

// Builds a node from its title, id and children, in that order; the children default to none,
// which gives a leaf.
TCustomerTypeNode node(const QString &title, int id, QVector<TCustomerTypeNode> children = {})
{
    return TCustomerTypeNode{title, id, std::move(children)};
}

TEST(TypeTree, FillsTitlesIdsAndExpandsParents)
{
    QTreeWidget tree;
    // Three top-level types, with 客户 nested two levels deep, so the test covers a parent, a
    // grandchild and a leaf beside them.
    const QVector<TCustomerTypeNode> nodes{
        node(QStringLiteral("全部"), 0),
        node(QStringLiteral("客户"), 1,
             {node(QStringLiteral("老客户"), 2, {node(QStringLiteral("O'Brien"), 5)}),
              node(QStringLiteral("新客户"), 3)}),
        node(QStringLiteral("供应商"), 4),
    };
    FillTypeTree(&tree, nodes);

    ASSERT_EQ(tree.topLevelItemCount(), 3);
    QTreeWidgetItem *all = tree.topLevelItem(0);
    EXPECT_EQ(all->text(0), QStringLiteral("全部"));
    // The id-0 entry stores no id role, yet TypeIdOf still reads 0, so an item with no stored id
    // counts as id 0.
    EXPECT_FALSE(all->data(0, kTypeIdRole).isValid());
    EXPECT_EQ(TypeIdOf(all), 0);

    QTreeWidgetItem *customers = tree.topLevelItem(1);
    EXPECT_EQ(TypeIdOf(customers), 1);
    // Items that have children come out expanded.
    EXPECT_TRUE(customers->isExpanded());
    ASSERT_EQ(customers->childCount(), 2);
    QTreeWidgetItem *old = customers->child(0);
    EXPECT_EQ(old->text(0), QStringLiteral("老客户"));
    EXPECT_EQ(old->data(0, kTypeIdRole).toInt(), 2);
    EXPECT_TRUE(old->isExpanded());
    ASSERT_EQ(old->childCount(), 1);
    EXPECT_EQ(old->child(0)->text(0), QStringLiteral("O'Brien"));
    EXPECT_EQ(TypeIdOf(old->child(0)), 5);
    EXPECT_EQ(TypeIdOf(customers->child(1)), 3);
    // A leaf stays collapsed.
    EXPECT_FALSE(customers->child(1)->isExpanded());
    EXPECT_EQ(TypeIdOf(tree.topLevelItem(2)), 4);
    // A null item also reads as 0.
    EXPECT_EQ(TypeIdOf(nullptr), 0);

    // Filling again replaces the items; an account without types leaves the tree empty.
    FillTypeTree(&tree, {node(QStringLiteral("客户"), 9)});
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(TypeIdOf(tree.topLevelItem(0)), 9);
    // An empty list clears the tree.
    FillTypeTree(&tree, {});
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

}  // namespace
