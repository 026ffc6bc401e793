// Shows the customer-type tree in a tree widget.
#pragma once

#include "store/uCustomerType.h"

#include <QTreeWidget>

// The type's ID kept in each item (Qt::UserRole); the optional "all" entry (ID 0) has none.
constexpr int kTypeIdRole = Qt::UserRole;

// Replaces the tree's items with nodes; every item that has children is expanded.
void FillTypeTree(QTreeWidget *tree, const QVector<TCustomerTypeNode> &nodes);
// The type ID of an item; 0 for none or for the "all" entry.
int TypeIdOf(const QTreeWidgetItem *item);

// Loads the current account's types through query and shows them; false on a database error
// (the tree then shows what was read before it).
inline bool LoadTypesToTree(db::Query &query, QTreeWidget *tree, const QString &rootall)
{
    QVector<TCustomerTypeNode> nodes;
    const bool ok = TCustomerType::LoadTypesToTree(query, nodes, rootall);
    FillTypeTree(tree, nodes);
    return ok;
}
