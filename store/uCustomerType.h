// The per-account tree of customer types, stored as nested sets in CustomerTypeInfo.
#pragma once

#include "platform/Database.h"

#include <QString>
#include <QVector>

enum class TCustomerTypeNodeType { stntNormal = 0, stntRoot = 1, stntDefault = 2 };

struct TCustomerTypeInfo {
    int ID = 0;
    QString Title;
    int LeftNode = 0;
    int RightNode = 0;
    int Level = 0;
    TCustomerTypeNodeType NodeType = TCustomerTypeNodeType::stntNormal;
};

// What the windows show of the tree: a type's title, its ID (0 for the optional "all" root) and
// its children in order.
struct TCustomerTypeNode {
    QString Title;
    int ID = 0;
    QVector<TCustomerTypeNode> Children;
};

class TCustomerType {
public:
    // Every routine filters on DataModule1->UserId where it compares bounds.
    static bool LoadTypesToTree(db::Query &UniQuery1, QVector<TCustomerTypeNode> &tree, const QString &rootall);
    static bool GetTypeInfo(db::Query &UniQuery1, int ID, TCustomerTypeInfo &typeInfo);
    static int AddType(db::Query &UniQuery1, int parentId, const QString &title);
    static bool DeleteType(db::Query &UniQuery1, int ID);
    static bool UpdateType(db::Query &UniQuery1, int ID, const QString &title);
};
