// Pulls mobile numbers out of free text; regular-expression search and replace.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class TMobileNoFilter {
public:
    TMobileNoFilter() = delete;
    // Appends every "1" + ten digits found in text that dict does not hold yet, and adds it to dict.
    static void Filter(const QString &text, QStringList &list, QHash<QString, int> &dict);
    static bool FindStr(const QString &substr, const QString &str);
    static QString Replace(const QString &str, const QString &oldstr, const QString &repstr);
};
