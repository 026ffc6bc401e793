// A thin connection/query pair over the SQLite C API of SQLCipher.
// It stands where the data-access components stood: open with a key, run statements, walk result
// sets with field access by name, prepared statements with bound values, and transactions.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// Every failure of the database layer is raised as this, with SQLite's message.
class DbError : public std::runtime_error {
public:
    DbError(const QString &message, int code = 0);
    QString message() const { return m_message; }
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};

// The key every database of the program is encrypted with.
extern const char *const kDatabaseKey;
// The page cache of every connection open() makes (each connection has its own). SQLite's
// default of 2 MB makes a clean-up or a send's save re-read, decrypt and re-write the same pages
// of a large history's indexes over and over; 64 MB (allocated only as pages are used) took the
// clean-up of 1,000,000 rows from a 10,000,000-row history from 8.7 s to 5.9 s.
constexpr int kPageCacheKiB = 65536;

class Query;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setDatabase(const QString &file) { m_database = file; }
    QString database() const { return m_database; }
    // An empty key opens the file as plain SQLite.
    void setEncryptionKey(const QString &key) { m_key = key; }
    // Without it, a missing file is an error instead of being created.
    void setCreateMissing(bool create) { m_createMissing = create; }
    // How long a statement waits for another connection's lock before it fails as locked (2 s unless set).
    void setBusyTimeout(int ms);

    // Opens the file, applies the key and the pinned cipher settings and reads the schema, so a
    // wrong key, a corrupt or a locked file fails here and not on the first statement; then sets
    // the page cache (kPageCacheKiB).
    void open();
    void close();
    bool connected() const { return m_db != nullptr; }

    void execSql(const QString &sql);
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Names of the permanent tables of the main database, in creation order.
    QStringList tableNames();
    // Names of the indexes of the main database (SQLite's own included), in creation order.
    QStringList indexNames();
    // Column names of a table of the main database, in order; empty when there is no such table.
    QStringList columnNames(const QString &table);
    qint64 lastInsertRowId() const;
    // Rows changed by the last insert, update or delete.
    int changes() const;

    sqlite3 *handle() const { return m_db; }

    // Called every so many steps of the virtual machine while a statement runs, so a long one
    // (an index built over a large table) can keep a window painted. Empty: none.
    void setProgressHandler(std::function<void()> handler);

private:
    void check(int rc, const char *what) const;
    QStringList schemaNames(const QString &type);
    static int onProgress(void *self);

    sqlite3 *m_db = nullptr;
    QString m_database;
    QString m_key;
    bool m_createMissing = true;
    int m_busyTimeoutMs = 2000;
    std::function<void()> m_progress;
    // The queries on this connection: closing it closes their statements, so none is left
    // holding a finalized statement.
    friend class Query;
    QSet<Query *> m_queries;
};

// A statement on a connection. Used in two ways:
//  - like a dataset: setSql(), open(), then eof()/next() and fieldByName() over the rows;
//  - prepared: prepare() once, then bind values, exec() and reset() per row.
class Query {
public:
    explicit Query(Connection *connection = nullptr);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Connection *connection() const { return m_conn; }

    void setSql(const QString &sql);
    QString sql() const { return m_sql; }

    // Runs the statement and positions on its first row.
    void open();
    // Runs a statement that returns no rows.
    void execSql();
    void close();
    bool active() const { return m_stmt != nullptr; }

    bool eof() const { return m_eof; }
    void next();

    int fieldCount() const;
    QStringList fieldNames() const;
    int fieldIndex(const QString &name) const;  // -1 when missing; names compared without case
    // The declared type of a column, as written in its table definition ("" for expressions).
    QString declaredType(int index) const;

    bool isNull(int index) const;
    QVariant value(int index) const;
    QString asString(int index) const;
    qint64 asInteger(int index) const;
    // The field as SQLite gives it as text (UTF-8, NUL-terminated, valid until the next step; a
    // number as SQLite writes it), with its length in bytes and its SQLite type; nullptr for NULL.
    const char *utf8(int index, int *bytes, int *type = nullptr) const;

    bool isNull(const QString &name) const { return isNull(requireField(name)); }
    QVariant value(const QString &name) const { return value(requireField(name)); }
    QString asString(const QString &name) const { return asString(requireField(name)); }
    qint64 asInteger(const QString &name) const { return asInteger(requireField(name)); }

    // Prepared use.
    void prepare(const QString &sql);
    void bindText(int index, const QString &value);  // 1-based like SQLite
    void bindText(int index, const char *utf8, int bytes);
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindNull(int index);
    // Steps a prepared statement that returns no rows, then resets it for the next row.
    void exec();
    // The same, keeping the bound values for the next row: a bulk insert binds only what changes.
    void execKeepingValues();
    // Runs a prepared statement with its bound values and positions on its first row.
    void openPrepared();

private:
    int requireField(const QString &name) const;
    void step();
    void check(int rc, const char *what) const;

    friend class Connection;
    Connection *m_conn = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    QStringList m_names;
    bool m_eof = true;
};

// Rolls back on scope exit unless commit() was called; for code that may throw midway.
class Transaction {
public:
    explicit Transaction(Connection &c);
    ~Transaction();
    void commit();

private:
    Connection &m_conn;
    bool m_done = false;
};

}  // namespace db
