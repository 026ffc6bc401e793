// A query left open when its connection closes, or outliving it, must not keep a dead statement.
#include "TestDb.h"
#include "TestDir.h"

#include "platform/Database.h"

#include <gtest/gtest.h>
#include <memory>

TEST(QueryLifetime, ClosingTheConnectionClosesItsOpenQueries)
{
    TestDir dir;
    db::Connection c;
    openKeyed(c, dir.file("l.db"));
    c.execSql("create table t (ID integer PRIMARY KEY, Name text)");
    c.execSql("insert into t (Name) values('a'),('b'),('c')");

    db::Query q(&c);
    q.setSql("select * from t order by ID");
    q.open();
    ASSERT_TRUE(q.active());
    c.close();
    EXPECT_FALSE(q.active());
    EXPECT_TRUE(q.eof());
    q.next();  // nothing to step

    // The same query works again once the connection is back.
    c.open();
    q.open();
    EXPECT_EQ(q.asString("Name"), QStringLiteral("a"));

    // A query that outlives its connection forgets it.
    auto other = std::make_unique<db::Connection>();
    openKeyed(*other, dir.file("l.db"));
    db::Query orphan(other.get());
    orphan.setSql("select * from t");
    orphan.open();
    other.reset();
    EXPECT_EQ(orphan.connection(), nullptr);
    EXPECT_FALSE(orphan.active());
}
