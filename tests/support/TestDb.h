// Opens a database file the way the program does: with its key (or another one).
#pragma once

#include "platform/Database.h"

#include <QString>

inline void openKeyed(db::Connection &c, const QString &file,
                      const QString &key = QString::fromLatin1(db::kDatabaseKey))
{
    c.setDatabase(file);
    c.setEncryptionKey(key);
    c.open();
}
