/*
 * Reads and edits each account's tree of customer types, kept as nested sets (a LeftNode and
 * RightNode bound per type) in CustomerTypeInfo. LoadTypesToTree rebuilds the tree from rows
 * ordered by left bound. GetTypeInfo reads one row, and AddType and DeleteType use it to find the
 * bounds they shift or remove. Each routine runs its statements on the caller's query. Ordinary
 * database errors become a false or -1 result, while LoadTypesToTree and GetTypeInfo rethrow a
 * damaged-file error.
 */
#include "store/uCustomerType.h"

#include "store/Common.h"
#include "store/uDataModule.h"

#include <utility>

namespace {

// Begins with " and ", so it must follow a WHERE condition; it keeps bound shifts and deletes to
// the current account's rows.
QString userFilter()
{
    return QStringLiteral(" and UserId=%1").arg(DataModule1->UserId);
}

}  // namespace

bool TCustomerType::LoadTypesToTree(db::Query &UniQuery1, QVector<TCustomerTypeNode> &tree, const QString &rootall)
{
    tree.clear();
    // With rootall given, the loaded types still land at the top level beside this node, not under
    // it, because an empty stack appends to tree.
    if (!rootall.isEmpty())
        tree.append(TCustomerTypeNode{rootall, 0, {}});

    bool result = true;
    try {
        UniQuery1.close();
        UniQuery1.setSql(QStringLiteral("SELECT * FROM CustomerTypeInfo where UserId=%1 ORDER BY LeftNode ASC")
                             .arg(DataModule1->UserId));
        UniQuery1.open();
        // The open types enclosing the current row: their right bounds and their nodes. A node is
        // appended only to the top entry's children, whose earlier children were popped already,
        // so the pointers below it stay valid.
        QVector<std::pair<qint64, TCustomerTypeNode *>> stack;
        while (!UniQuery1.eof()) {
            const qint64 right = UniQuery1.asInteger(QStringLiteral("RightNode"));
            // Rows arrive by ascending LeftNode, so any entry whose right bound is below this
            // row's has closed. Example: (1,6), (2,3), (4,5): at (4,5) the 3 is popped and the 6
            // stays, so (4,5) becomes the second child of (1,6).
            while (!stack.isEmpty() && stack.last().first < right)
                stack.removeLast();
            QVector<TCustomerTypeNode> &siblings = stack.isEmpty() ? tree : stack.last().second->Children;
            siblings.append(TCustomerTypeNode{UniQuery1.asString(QStringLiteral("Title")),
                                              int(UniQuery1.asInteger(QStringLiteral("ID"))),
                                              {}});
            stack.append({right, &siblings.last()});
            UniQuery1.next();
        }
    } catch (const db::DbError &e) {
        // A damaged file is said by the caller's guard, never shown as a shorter tree.
        if (IsDatabaseDamaged(e)) {
            UniQuery1.close();
            throw;
        }
        // Any other failure returns false, with the nodes read so far left in tree.
        result = false;
    }
    UniQuery1.close();
    return result;
}

// Returns false and leaves typeInfo as passed when no row has this ID.
bool TCustomerType::GetTypeInfo(db::Query &UniQuery1, int ID, TCustomerTypeInfo &typeInfo)
{
    bool result = false;
    try {
        UniQuery1.close();
        UniQuery1.setSql(QStringLiteral("SELECT * FROM CustomerTypeInfo where ID=%1 ORDER BY LeftNode ASC").arg(ID));
        UniQuery1.open();
        if (!UniQuery1.eof()) {
            typeInfo.ID = int(UniQuery1.asInteger(QStringLiteral("ID")));
            typeInfo.Title = UniQuery1.asString(QStringLiteral("Title"));
            typeInfo.LeftNode = int(UniQuery1.asInteger(QStringLiteral("LeftNode")));
            typeInfo.RightNode = int(UniQuery1.asInteger(QStringLiteral("RightNode")));
            typeInfo.Level = int(UniQuery1.asInteger(QStringLiteral("Level")));
            // The stored integer is cast to the enum as it stands.
            typeInfo.NodeType = TCustomerTypeNodeType(UniQuery1.asInteger(QStringLiteral("NodeType")));
            result = true;
        }
    } catch (const db::DbError &e) {
        if (IsDatabaseDamaged(e)) {
            UniQuery1.close();
            throw;
        }
        result = false;
    }
    UniQuery1.close();
    return result;
}

// The new type becomes the parent's last child, with bounds (a, a+1), where a is the parent's old
// right bound. Example: parent (1,4) gives a=4; the shifts make the parent (1,6), and the new type
// is (4,5) one level below it. Returns the new ID, or -1 on a database error.
int TCustomerType::AddType(db::Query &UniQuery1, int parentId, const QString &title)
{
    const int userId = DataModule1->UserId;
    TCustomerTypeInfo parent;
    int a = 0;
    int depth = 0;
    if (GetTypeInfo(UniQuery1, parentId, parent)) {
        a = parent.RightNode;
        depth = parent.Level + 1;
    } else {
        // Without a parent row, a comes from GetMaxId over the account's RightNode values, and
        // depth stays 0.
        a = GetMaxId(UniQuery1, QStringLiteral("CustomerTypeInfo"), QStringLiteral("RightNode"),
                     QStringLiteral("UserId=%1").arg(userId));
    }

    try {
        // Both shifts and the insert are committed together or not at all.
        db::Transaction transaction(*UniQuery1.connection());
        // Make room: the parent and every type enclosing it grow by 2, every type to the right moves.
        UniQuery1.setSql(
            QStringLiteral("UPDATE CustomerTypeInfo SET RightNode=RightNode+2 WHERE RightNode>=%1").arg(a) +
            userFilter());
        UniQuery1.execSql();
        UniQuery1.setSql(QStringLiteral("UPDATE CustomerTypeInfo SET LeftNode=LeftNode+2 WHERE LeftNode>=%1").arg(a) +
                         userFilter());
        UniQuery1.execSql();
        // One pass of arg(): a "%1" inside the title is not taken for a place of its own.
        UniQuery1.setSql(
            QStringLiteral("insert into CustomerTypeInfo (UserId,Title,LeftNode,RightNode,Level,IsDisplay) "
                           "values(%1,'%2',%3,%4,%5,'%6')")
                .arg(QString::number(userId), EscapeSqlStr(title), QString::number(a), QString::number(a + 1),
                     QString::number(depth), QString::number(1)));
        UniQuery1.execSql();
        // Read before commit, on the same connection, so it is the ID of the row just inserted.
        const int result = DataModule1->GetLastInsertId(UniQuery1, QStringLiteral("CustomerTypeInfo"));
        transaction.commit();
        return result;
    } catch (const db::DbError &) {
        return -1;
    }
}

// Removes the type, every type inside its bounds and their customers. Returns false if the type is
// missing or a statement fails.
bool TCustomerType::DeleteType(db::Query &UniQuery1, int ID)
{
    TCustomerTypeInfo info;
    if (!GetTypeInfo(UniQuery1, ID, info))
        return false;
    const int L = info.LeftNode;
    const int R = info.RightNode;
    try {
        // Customers and types go together or not at all.
        db::Transaction transaction(*UniQuery1.connection());
        // Customers go first, while the type rows their subquery selects still exist.
        UniQuery1.setSql(QStringLiteral("delete from CustomerInfo WHERE TypeId in (select ID from CustomerTypeInfo "
                                        "where LeftNode>=%1 and RightNode<=%2)")
                             .arg(L)
                             .arg(R) +
                         userFilter());
        UniQuery1.execSql();
        UniQuery1.setSql(
            QStringLiteral("DELETE FROM CustomerTypeInfo WHERE LeftNode>=%1 and RightNode<=%2").arg(L).arg(R) +
            userFilter());
        UniQuery1.execSql();
        transaction.commit();
        return true;
    } catch (const db::DbError &) {
        return false;
    }
}

// Only the title changes. An ID with no row still returns true, as an update of zero rows raises
// no error.
bool TCustomerType::UpdateType(db::Query &UniQuery1, int ID, const QString &title)
{
    try {
        UniQuery1.setSql(QStringLiteral("UPDATE CustomerTypeInfo SET Title='%1' WHERE ID=%2")
                             .arg(EscapeSqlStr(title), QString::number(ID)));
        UniQuery1.execSql();
        return true;
    } catch (const db::DbError &) {
        return false;
    }
}
