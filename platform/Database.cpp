#include "platform/Database.h"

#include <QFile>
#include <QHash>

#include <mutex>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

namespace db {

const char *const kDatabaseKey = "wn@6RbTE";

namespace {

// Pinned with the key (see open); the raw keys below are derived with the same count.
constexpr int kKdfIter = 64000;
constexpr int kSaltSize = 16;
constexpr int kCipherKeySize = 32;

// SQLCipher derives a file's cipher key from the passphrase and the salt the file starts with, in
// tens of milliseconds of CPU per open. The key derived for a salt is kept and handed over raw
// (x'...'), which SQLCipher uses as it stands: a worker's or a send's connection to the same file
// opens at once. A file created anew, or replaced by a restore, has another salt and derives again.
QByteArray rawKeyFor(const QByteArray &passphrase, const QByteArray &salt)
{
    static std::mutex mutex;
    static QHash<QByteArray, QByteArray> derived;
    const QByteArray cacheKey = passphrase + '\0' + salt;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = derived.constFind(cacheKey);
    if (it != derived.constEnd())
        return *it;
    unsigned char key[kCipherKeySize];
    if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.constData(), int(passphrase.size()),
                               reinterpret_cast<const unsigned char *>(salt.constData()), kSaltSize, kKdfIter,
                               kCipherKeySize, key) != 1)
        return {};
    const QByteArray raw = "x'" + QByteArray(reinterpret_cast<const char *>(key), kCipherKeySize).toHex() + "'";
    derived.insert(cacheKey, raw);
    return raw;
}

// The first bytes of a file: a keyed file's salt. Shorter for a missing or an empty file.
QByteArray fileStart(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(kSaltSize) : QByteArray();
}

}  // namespace

DbError::DbError(const QString &message, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
{}

// ---------------------------------------------------------------- Connection

Connection::Connection() = default;

Connection::~Connection()
{
    close();
    for (Query *q : std::as_const(m_queries))
        q->m_conn = nullptr;
}

void Connection::check(int rc, const char *what) const
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return;
    QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw DbError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), msg), rc);
}

void Connection::open()
{
    if (m_db)
        return;
    // An encrypted file is never mapped, but a large sort's temporary files would be, and their
    // mapped pages would count against the program's memory: no mapping at all, set before the
    // library's first use.
    static const bool unmapped =
        sqlite3_config(SQLITE_CONFIG_MMAP_SIZE, sqlite3_int64(0), sqlite3_int64(0)) == SQLITE_OK;
    Q_UNUSED(unmapped);
    if (m_database.isEmpty())
        throw DbError(QStringLiteral("no database file set"));
    if (!m_createMissing && !QFile::exists(m_database))
        throw DbError(QStringLiteral("database file not found: %1").arg(m_database), SQLITE_CANTOPEN);

    const QByteArray path = m_database.toUtf8();
    // A connection is used by one thread at a time (the window's, or the worker that opened it), so
    // SQLite's per-call locking only costs time: a million-row save makes millions of calls.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (m_createMissing ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError(QStringLiteral("cannot open %1: %2").arg(m_database, msg), rc);
    }
    try {
        // A busy file waits a little before it counts as locked.
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
        if (!m_key.isEmpty()) {
            const QByteArray passphrase = m_key.toUtf8();
            const QByteArray start = fileStart(m_database);
            // A plain file fails as a wrong key does, without first deriving a key for its header.
            if (start.startsWith("SQLite format 3"))
                throw DbError(QStringLiteral("key: ") + QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB)),
                              SQLITE_NOTADB);
            // A new file has no salt yet: the passphrase goes in as it is.
            const QByteArray raw = start.size() == kSaltSize ? rawKeyFor(passphrase, start) : QByteArray();
            const QByteArray &key = raw.isEmpty() ? passphrase : raw;
            check(sqlite3_key(m_db, key.constData(), int(key.size())), "key");
            // Pinned so that a later SQLCipher opens the file unchanged.
            execSql(QStringLiteral("PRAGMA cipher_page_size = 4096"));
            execSql(QStringLiteral("PRAGMA kdf_iter = %1").arg(kKdfIter));
            execSql(QStringLiteral("PRAGMA cipher_use_hmac = ON"));
            // Without an answer here the library is plain SQLite and would write the file unencrypted.
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(m_db, "PRAGMA cipher_version", -1, &st, nullptr), "cipher_version");
            bool answered = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr;
            sqlite3_finalize(st);
            if (!answered)
                throw DbError(QStringLiteral("the SQLite library has no encryption support"));
        }
        // Reading the schema proves the key: a wrong key or a foreign file fails here.
        execSql(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        // Set here, for every connection alike: the window's, a worker's, a send's, an export's.
        execSql(QStringLiteral("PRAGMA cache_size = -%1").arg(kPageCacheKiB));
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

void Connection::setBusyTimeout(int ms)
{
    m_busyTimeoutMs = ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

void Connection::close()
{
    if (!m_db)
        return;
    for (Query *q : std::as_const(m_queries))
        q->close();
    // Statements still open (a query left active) would keep the file open; finalize them.
    while (sqlite3_stmt *st = sqlite3_next_stmt(m_db, nullptr))
        sqlite3_finalize(st);
    sqlite3_close(m_db);
    m_db = nullptr;
}

void Connection::setProgressHandler(std::function<void()> handler)
{
    m_progress = std::move(handler);
    if (m_db)
        sqlite3_progress_handler(m_db, m_progress ? 100000 : 0, m_progress ? &Connection::onProgress : nullptr, this);
}

int Connection::onProgress(void *self)
{
    static_cast<Connection *>(self)->m_progress();
    return 0;
}

void Connection::execSql(const QString &sql)
{
    if (!m_db)
        throw DbError(QStringLiteral("connection is not open"));
    char *err = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DbError(msg, rc);
    }
}

void Connection::startTransaction()
{
    execSql(QStringLiteral("BEGIN"));
}

void Connection::commit()
{
    execSql(QStringLiteral("COMMIT"));
}

void Connection::rollback()
{
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        char *err = nullptr;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, &err);
        sqlite3_free(err);
    }
}

bool Connection::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

QStringList Connection::tableNames()
{
    return schemaNames(QStringLiteral("table"));
}

QStringList Connection::indexNames()
{
    return schemaNames(QStringLiteral("index"));
}

QStringList Connection::schemaNames(const QString &type)
{
    QStringList names;
    Query q(this);
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type=? ORDER BY rowid"));
    q.bindText(1, type);
    for (q.openPrepared(); !q.eof(); q.next())
        names << q.asString(0);
    return names;
}

QStringList Connection::columnNames(const QString &table)
{
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QStringList names;
    Query q(this);
    q.setSql(QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(quoted));
    q.open();
    while (!q.eof()) {
        names << q.asString(QStringLiteral("name"));
        q.next();
    }
    return names;
}

int Connection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

qint64 Connection::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

// ---------------------------------------------------------------- Query

Query::Query(Connection *connection) : m_conn(connection)
{
    if (m_conn)
        m_conn->m_queries.insert(this);
}

Query::~Query()
{
    close();
    if (m_conn)
        m_conn->m_queries.remove(this);
}

void Query::setSql(const QString &sql)
{
    close();
    m_sql = sql;
}

void Query::check(int rc, const char *what) const
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return;
    sqlite3 *h = m_conn ? m_conn->handle() : nullptr;
    QString msg = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(rc));
    Q_UNUSED(what);
    throw DbError(msg, rc);
}

void Query::prepare(const QString &sql)
{
    close();
    m_sql = sql;
    if (!m_conn || !m_conn->connected())
        throw DbError(QStringLiteral("connection is not open"));
    const QByteArray text = sql.toUtf8();
    check(sqlite3_prepare_v2(m_conn->handle(), text.constData(), text.size(), &m_stmt, nullptr), "prepare");
    if (!m_stmt)
        throw DbError(QStringLiteral("empty statement"));
    m_names.clear();
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i)
        m_names << QString::fromUtf8(sqlite3_column_name(m_stmt, i));
    m_eof = true;
}

void Query::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_eof = false;
    } else if (rc == SQLITE_DONE) {
        m_eof = true;
    } else {
        m_eof = true;
        QString msg = QString::fromUtf8(sqlite3_errmsg(m_conn->handle()));
        sqlite3_reset(m_stmt);
        throw DbError(msg, rc);
    }
}

void Query::open()
{
    QString sql = m_sql;
    prepare(sql);
    try {
        step();
    } catch (...) {
        close();
        throw;
    }
}

void Query::openPrepared()
{
    if (!m_stmt)
        throw DbError(QStringLiteral("statement not prepared"));
    try {
        step();
    } catch (...) {
        close();
        throw;
    }
}

void Query::execSql()
{
    QString sql = m_sql;
    if (!m_conn)
        throw DbError(QStringLiteral("connection is not open"));
    close();
    m_sql = sql;
    m_conn->execSql(sql);
}

void Query::close()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_names.clear();
    m_eof = true;
}

void Query::next()
{
    if (!m_stmt || m_eof)
        return;
    step();
}

int Query::fieldCount() const
{
    return m_names.size();
}

QStringList Query::fieldNames() const
{
    return m_names;
}

int Query::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Query::requireField(const QString &name) const
{
    int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

QString Query::declaredType(int index) const
{
    if (!m_stmt)
        return {};
    const char *t = sqlite3_column_decltype(m_stmt, index);
    return t ? QString::fromUtf8(t) : QString();
}

bool Query::isNull(int index) const
{
    if (!m_stmt || m_eof)
        return true;
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

QVariant Query::value(int index) const
{
    if (!m_stmt || m_eof)
        return {};
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(m_stmt, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, index);
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, index)),
                          sqlite3_column_bytes(m_stmt, index));
    default:
        return asString(index);
    }
}

QString Query::asString(int index) const
{
    if (!m_stmt || m_eof)
        return {};
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index));
}

const char *Query::utf8(int index, int *bytes, int *type) const
{
    *bytes = 0;
    if (type)
        *type = SQLITE_NULL;
    if (!m_stmt || m_eof)
        return nullptr;
    if (type)
        *type = sqlite3_column_type(m_stmt, index);
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    if (text)
        *bytes = sqlite3_column_bytes(m_stmt, index);
    return text;
}

qint64 Query::asInteger(int index) const
{
    if (!m_stmt || m_eof)
        return 0;
    return sqlite3_column_int64(m_stmt, index);
}

void Query::bindText(int index, const QString &value)
{
    // Short ASCII texts (numbers, times) are the bulk of a large save: no allocation for them.
    char ascii[64];
    if (value.size() <= qsizetype(sizeof ascii)) {
        const QChar *in = value.constData();
        const int n = int(value.size());
        int i = 0;
        for (; i < n && in[i].unicode() < 0x80; ++i)
            ascii[i] = char(in[i].unicode());
        if (i == n) {
            check(sqlite3_bind_text(m_stmt, index, ascii, n, SQLITE_TRANSIENT), "bind");
            return;
        }
    }
    const QByteArray utf8 = value.toUtf8();
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT), "bind");
}

void Query::bindText(int index, const char *utf8, int bytes)
{
    check(sqlite3_bind_text(m_stmt, index, utf8, bytes, SQLITE_TRANSIENT), "bind");
}

void Query::bindInt(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value), "bind");
}

void Query::bindDouble(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value), "bind");
}

void Query::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index), "bind");
}

void Query::exec()
{
    execKeepingValues();
    sqlite3_clear_bindings(m_stmt);
}

void Query::execKeepingValues()
{
    if (!m_stmt)
        throw DbError(QStringLiteral("statement not prepared"));
    int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        QString msg = QString::fromUtf8(sqlite3_errmsg(m_conn->handle()));
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        throw DbError(msg, rc);
    }
    sqlite3_reset(m_stmt);
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Connection &c) : m_conn(c)
{
    m_conn.startTransaction();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_conn.rollback();
}

void Transaction::commit()
{
    m_conn.commit();
    m_done = true;
}

}  // namespace db
