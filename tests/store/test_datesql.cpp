// The shared date predicates: rows without a date never match a month or a day.
#include "platform/Database.h"
#include "store/DateSql.h"

#include <gtest/gtest.h>

namespace {

// Builds a fresh in-memory table of seven rows on each call and returns the names the predicate
// selects, sorted, so each expectation is a fixed alphabetical list.
QStringList matching(const QString &predicate)
{
    db::Connection c;
    c.setDatabase(QStringLiteral(":memory:"));
    c.setCreateMissing(true);
    c.open();
    c.execSql(QStringLiteral("CREATE TABLE t (Name TEXT, D DateTime)"));
    // Four rows carry no date: empty text, NULL and the 1899-12-30 zero date, both alone and with
    // a midnight time.
    c.execSql(QStringLiteral("INSERT INTO t VALUES ('leap', '2024-02-29'), ('withTime', '1992-02-29 08:30:00'),"
                             "('empty', ''), ('null', NULL), ('legacyEmpty', '1899-12-30'),"
                             "('legacyEmptyTime', '1899-12-30 00:00:00'), ('december', '1980-12-30')"));
    db::Query q(&c);
    q.setSql(QStringLiteral("SELECT Name FROM t WHERE ") + predicate + QStringLiteral(" ORDER BY Name"));
    q.open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.value(0).toString();
    return names;
}

TEST(DateSql, NoDateNeverMatches)
{
    // Three of the seven rows remain, because every no-date form is dropped.
    EXPECT_EQ(matching(sqldate::hasDate(QStringLiteral("D"))), QStringList({"december", "leap", "withTime"}));
    EXPECT_EQ(matching(sqldate::inMonth(QStringLiteral("D"), 12)), QStringList({"december"}));
    // The legacyEmpty rows also fall on December 30, yet only the real 1980-12-30 date matches.
    EXPECT_EQ(matching(sqldate::onMonthDay(QStringLiteral("D"), 12, 30)), QStringList({"december"}));
    // February 29 matches in 2024 and in 1992, with or without a time, so only the month and day
    // are compared.
    EXPECT_EQ(matching(sqldate::onMonthDay(QStringLiteral("D"), 2, 29)), QStringList({"leap", "withTime"}));
}

}  // namespace
