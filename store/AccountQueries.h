// The accounts signed in on this computer (SysUserInfo), as the login dialog reads and writes them.
#pragma once

#include "platform/Database.h"

#include <QString>
#include <QVector>

struct TStoredAccount {
    QString UserName;
    QString UserPass;  // as stored, scrambled
    int SavePass = 0;  // 1: fill the password in at the next showing
};

class TAccountQueries {
public:
    // Every stored account, the one signed in most recently first.
    static QVector<TStoredAccount> LoadAccounts(db::Query &query);
    // Deletes the account's row; its customers and records stay under its old ID.
    static void DeleteAccount(db::Query &query, const QString &userName);
    // The ID of the account's row (names compared exactly), 0 when there is none.
    static int FindAccountId(db::Query &query, const QString &userName);
    // Adds the account's row and returns its ID.
    static int InsertAccount(db::Query &query, const QString &userName, const QString &userPass,
                             const QString &savePass, const QString &loginTime);
    static void UpdateAccount(db::Query &query, const QString &userName, const QString &userPass,
                              const QString &savePass, const QString &loginTime);
};
