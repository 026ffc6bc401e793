// The encrypted file: real SQLCipher on disk, checked with the command-line tools.
#include "TestDb.h"
#include "TestDir.h"

#include "platform/Database.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Writes the script to the tool's standard input and closes it so the tool ends, waiting at most
// 30 seconds. It returns standard output and standard error joined, because errors may come on
// either stream.
QString runTool(const QString &tool, const QString &file, const QString &script, int *exitCode = nullptr)
{
    QProcess p;
    p.start(tool, {file});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// Creates a keyed file with one row whose name holds a quote, written doubled in the SQL, so
// readers must return "客户's".
void makeEncrypted(const QString &file)
{
    db::Connection c;
    openKeyed(c, file);
    c.execSql("create table t (ID integer PRIMARY KEY, Name text)");
    c.execSql("insert into t (Name) values('客户''s')");
}

}  // namespace

TEST(Database, FileIsEncryptedAndOpensOnlyWithTheKey)
{
    TestDir dir;
    const QString file = dir.file("x.db");
    makeEncrypted(file);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A plain SQLite file starts with "SQLite format 3", so any other header shows the pages are
    // encrypted.
    EXPECT_FALSE(f.read(16).startsWith("SQLite format 3"));
    f.close();

    // The sqlcipher tool needs the same key and cipher settings as the program, or it cannot read
    // the file.
    const QString pragmas =
        QStringLiteral("PRAGMA key = 'wn@6RbTE';\nPRAGMA cipher_page_size = 4096;\nPRAGMA kdf_iter = 64000;\n"
                       "PRAGMA cipher_use_hmac = ON;\n");
    EXPECT_TRUE(runTool("sqlcipher", file, pragmas + "select Name from t;\n").contains("客户's"));

    int code = 0;
    QString out = runTool("sqlite3", file, "select Name from t;\n", &code);
    EXPECT_FALSE(out.contains("客户"));
    // A tool without the key may report the file as not a database or just exit with an error, so
    // either result passes.
    EXPECT_TRUE(out.contains("not a database") || code != 0) << out.toStdString();

    db::Connection wrong;
    wrong.setDatabase(file);
    wrong.setEncryptionKey("other");
    // A wrong key fails at open and leaves no half-open connection.
    EXPECT_THROW(wrong.open(), db::DbError);
    EXPECT_FALSE(wrong.connected());
}

// Later connections to a file take the key derived at its first open: what they write opens with
// the passphrase, a file put in its place (a restore: another salt) opens with its own key, and a
// wrong passphrase stays wrong.
TEST(Database, LaterOpensOfAFileKeepItsKey)
{
    TestDir dir;
    const QString file = dir.file("x.db");
    makeEncrypted(file);
    {
        db::Connection again;
        openKeyed(again, file);
        // A second keyed open writes to the same file, and the tool below must read both rows with
        // the same settings.
        again.execSql("insert into t (Name) values('second')");
    }
    EXPECT_TRUE(runTool("sqlcipher", file,
                        "PRAGMA key = 'wn@6RbTE';\nPRAGMA cipher_page_size = 4096;\nPRAGMA kdf_iter = 64000;\n"
                        "PRAGMA cipher_use_hmac = ON;\nselect group_concat(Name) from t;\n")
                    .contains("客户's,second"));

    const QString other = dir.file("other.db");
    {
        db::Connection c;
        openKeyed(c, other);
        c.execSql("create table u (Name text)");
        c.execSql("insert into u values('restored')");
    }
    ASSERT_TRUE(QFile::remove(file));
    // The copied file comes from a separate keyed open, and the next open must still read its
    // table.
    ASSERT_TRUE(QFile::copy(other, file));
    db::Connection restored;
    openKeyed(restored, file);
    db::Query q(&restored);
    q.setSql("select Name from u");
    q.open();
    EXPECT_EQ(q.asString(0), "restored");

    db::Connection wrong;
    wrong.setDatabase(file);
    wrong.setEncryptionKey("other");
    EXPECT_THROW(wrong.open(), db::DbError);
}

// The lines the README gives for the sqlcipher tool open a file the program wrote.
TEST(Database, TheReadmesSqlcipherLinesOpenTheFile)
{
    QFile readme(QStringLiteral(SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The fence "```sqlcipher\n" is 13 characters long. The text after it runs to the next fence,
    // which is searched from start+12 so the opening backticks are not found again.
    const qsizetype start = text.indexOf(QStringLiteral("```sqlcipher\n"));
    ASSERT_GE(start, 0);
    const qsizetype end = text.indexOf(QStringLiteral("```"), start + 12);
    QStringList lines = text.mid(start + 13, end - start - 13).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(lines.value(0).startsWith("$ sqlcipher ")) << lines.value(0).toStdString();
    lines.removeFirst();  // the command line; the rest goes to the tool
    ASSERT_EQ(lines.size(), 5);
    // The script's last line is replaced with a query on this test's table.
    lines.last() = QStringLiteral("select Name from t;");

    TestDir dir;
    const QString file = dir.file("readme.db");
    makeEncrypted(file);
    EXPECT_TRUE(runTool("sqlcipher", file, lines.join(u'\n') + u'\n').contains("客户's"));
    // The key alone is not enough.
    EXPECT_FALSE(runTool("sqlcipher", file, lines.first() + "\nselect Name from t;\n").contains("客户's"));
}

TEST(Database, QueriesPreparedStatementsAndTransactions)
{
    TestDir dir;
    db::Connection c;
    openKeyed(c, dir.file("q.db"));
    c.execSql("create table [A] ([ID] integer PRIMARY KEY,[Stamp] DateTime,[Note] ntext)");

    db::Query ins(&c);
    // Parameters are numbered from 1, and one prepared statement is reused for every row.
    ins.prepare("insert into A (Stamp, Note) values(?, ?)");
    c.startTransaction();
    for (int i = 0; i < 3; ++i) {
        ins.bindText(1, QString("2016-07-2%1 08:05:00").arg(i));
        ins.bindText(2, QString("n%1").arg(i));
        ins.exec();
    }
    // The rollback discards all three rows, so the table is empty again.
    c.rollback();
    {
        db::Transaction t(c);
        ins.bindText(1, "2016-07-21 08:05:00");
        ins.bindNull(2);
        ins.exec();
        t.commit();
    }
    // With the rolled-back rows gone, the committed row takes ID 1, since an integer primary key
    // takes one more than the current highest.
    EXPECT_EQ(c.lastInsertRowId(), 1);

    db::Query q(&c);
    q.setSql("select * from A");
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldNames(), QStringList({"ID", "Stamp", "Note"}));
    // declaredType reports the column type as written in the create statement.
    EXPECT_EQ(q.declaredType(1), "DateTime");
    // The lowercase "stamp" shows that columns are found by name without regard to case.
    EXPECT_EQ(q.asString("stamp"), "2016-07-21 08:05:00");
    EXPECT_TRUE(q.isNull("Note"));
    EXPECT_THROW(q.asString("Missing"), db::DbError);
    q.next();
    EXPECT_TRUE(q.eof());

    // tableNames lists only user tables, so the one created table is all it returns.
    EXPECT_EQ(c.tableNames(), QStringList({"A"}));
    EXPECT_THROW(c.execSql("insert into Nowhere values(1)"), db::DbError);
}
