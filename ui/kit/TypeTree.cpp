/*
 * Rebuilds a tree widget from the customer-type nodes by recursion: top-level nodes become items
 * of the tree and the rest become children of their parent's item.
 */
#include "ui/kit/TypeTree.h"

namespace {

void addChildren(QTreeWidgetItem *parent, QTreeWidget *tree, const QVector<TCustomerTypeNode> &nodes)
{
    for (const TCustomerTypeNode &node : nodes) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node.Title);
        // Nothing is stored for ID 0, so TypeIdOf reads an invalid value there and converts it to
        // 0.
        if (node.ID != 0)
            item->setData(0, kTypeIdRole, node.ID);
        if (!node.Children.isEmpty()) {
            addChildren(item, tree, node.Children);
            item->setExpanded(true);
        }
    }
}

}  // namespace

void FillTypeTree(QTreeWidget *tree, const QVector<TCustomerTypeNode> &nodes)
{
    tree->clear();
    addChildren(nullptr, tree, nodes);
}

int TypeIdOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kTypeIdRole).toInt() : 0;
}
