/*
 * Runs the SQL behind the stored SysUserInfo accounts through a query object the caller supplies.
 * It lists the accounts, finds an account's ID and deletes, inserts or updates a row, always by
 * UserName. The values are bound to "?" placeholders rather than pasted into the text.
 * LoadAccounts closes the query whether it succeeds or raises.
 */
#include "store/AccountQueries.h"

#include "store/QueryHelpers.h"

QVector<TStoredAccount> TAccountQueries::LoadAccounts(db::Query &query)
{
    QVector<TStoredAccount> accounts;
    try {
        // LoginTime DESC puts the latest sign-in first; ID then orders accounts with equal times.
        store::OpenBound(query, QStringLiteral("select UserName,UserPass,SavePass from SysUserInfo "
                                               "order by LoginTime DESC,ID"));
        while (!query.eof()) {
            // SavePass is read as text and turned into an int, so text that is not a number
            // becomes 0.
            accounts.append({query.asString(0), query.asString(1), query.asString(2).toInt()});
            query.next();
        }
    } catch (...) {
        query.close();
        // The query is closed before the error is raised again, so a failed read does not leave it
        // open.
        throw;
    }
    query.close();
    return accounts;
}

void TAccountQueries::DeleteAccount(db::Query &query, const QString &userName)
{
    store::ExecBound(query, QStringLiteral("delete from SysUserInfo where UserName=?"), {userName});
}

int TAccountQueries::FindAccountId(db::Query &query, const QString &userName)
{
    // The ID is narrowed to int.
    return int(
        store::FirstInteger(query, QStringLiteral("select ID from SysUserInfo where UserName=?"), {userName}, 0));
}

int TAccountQueries::InsertAccount(db::Query &query, const QString &userName, const QString &userPass,
                                   const QString &savePass, const QString &loginTime)
{
    store::ExecBound(query,
                     QStringLiteral("insert into SysUserInfo (UserName,UserPass,SavePass,LoginTime) values(?,?,?,?)"),
                     {userName, userPass, savePass, loginTime});
    // The row ID comes from the connection's last insert, so it is read at once, before any other
    // insert on that connection changes it.
    return int(query.connection()->lastInsertRowId());
}

void TAccountQueries::UpdateAccount(db::Query &query, const QString &userName, const QString &userPass,
                                    const QString &savePass, const QString &loginTime)
{
    // userName is bound last because it fills the where clause's placeholder, the fourth "?".
    store::ExecBound(query, QStringLiteral("update SysUserInfo set UserPass=?,SavePass=?,LoginTime=? where UserName=?"),
                     {userPass, savePass, loginTime, userName});
}
