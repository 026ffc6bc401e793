/*
 * Shared helpers with no state of their own. They quote SQL string literals, sort database errors,
 * trim text, read integers and dates, and scramble or unscramble remembered passwords. Other
 * helpers give the compiled version, compute the next free ID and write or remove an XDG autostart
 * entry. Database work goes through a query the caller passes in, and the date reading asks the
 * clock for the current year.
 */
#include "store/Common.h"

#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>
#include <unistd.h>

QString EscapeSqlStr(const QString &S)
{
    QString r = S;
    // replace works on r in place, so S is copied first. For example, O'Neil becomes O''Neil.
    return r.replace(QLatin1Char('\''), QStringLiteral("''"));
}

bool IsDatabaseDamaged(const db::DbError &e)
{
    // The mask keeps the low byte, the primary result code, so an extended code whose primary code
    // is SQLITE_CORRUPT counts as damage too.
    const int code = e.code() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

QString DbErrorText(const db::DbError &e)
{
    if (!IsDatabaseDamaged(e))
        return e.message();
    return QStringLiteral("数据库文件已损坏，请使用“恢复数据库”恢复备份>>") + e.message();
}

QString TrimText(const QString &S)
{
    qsizetype b = 0;
    qsizetype e = S.size();
    // Only code units up to U+0020 are cut, from both ends. " \tab\n" gives "ab", and a string of
    // nothing but blanks gives an empty string.
    while (b < e && S.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && S.at(e - 1).unicode() <= 0x20)
        --e;
    return S.mid(b, e - b);
}

bool SameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    // A missing file has an empty canonical path, so without the exists checks two missing paths
    // would compare equal.
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

int StrToInt(const QString &S)
{
    bool ok = false;
    // trimmed lets " 42 " read as 42. Empty text, other characters and values outside int all fail
    // and raise.
    const int v = S.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(QStringLiteral("“%1”不是有效的整数！").arg(S).toStdString());
    return v;
}

void NumberKeyFilter(QChar &Key)
{
    // QChar(8) is backspace. Every other key becomes QChar(0).
    if (!((Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) || Key == QChar(8)))
        Key = QChar(0);
}

// ---------------------------------------------------------------- remembered passwords

namespace {

// A shorter password is padded up to this many characters, so short passwords all give stored
// forms of the same length.
constexpr int kFilledLength = 32;

// The value of a hex digit, -1 for any other character.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

QChar hexDigit(int v)
{
    // The & 15 keeps the index inside the sixteen digits.
    return QLatin1Char("0123456789ABCDEF"[v & 15]);
}

void appendHex(QString &out, quint64 value, int minDigits)
{
    // Upper-case hex, padded on the left to minDigits. A longer value is not cut: 300 with two
    // digits gives "12C".
    out += QString::number(value, 16).toUpper().rightJustified(minDigits, QLatin1Char('0'));
}

}  // namespace

QString EncryptString(const QString &S)
{
    // An empty password is stored as an empty string.
    if (S.isEmpty())
        return {};

    QString P = S;
    auto *rng = QRandomGenerator::global();
    // The random capitals hide the real length. A password of 32 characters or more is not padded.
    while (P.size() < kFilledLength)
        P += QLatin1Char(char('A' + rng->bounded(26)));

    QString H;
    H.reserve(4 + 2 * P.size());
    // The length written is that of S, not of P, so unscrambling drops the padding. Only the low
    // byte of each character is kept.
    appendHex(H, quint64(S.size()), 4);
    for (QChar c : std::as_const(P))
        appendHex(H, c.unicode() & 0xFF, 2);

    int check = 0;
    // Each digit is complemented, so '0' becomes 'F' and '3' becomes 'C'. The check is the XOR of
    // the complemented digits' character codes.
    for (QChar &c : H) {
        c = hexDigit(15 - hexValue(c));
        check ^= c.unicode() & 0xFF;
    }
    QString result;
    // The check goes in front as two hex digits. XOR-ing it with the low bytes of every later
    // character gives 0, which DecryptString tests.
    appendHex(result, quint64(check), 2);
    return result + H;
}

QString DecryptString(const QString &S)
{
    // Six digits are the check and the length. A valid stored form has at least one digit more.
    if (S.size() <= 6)
        return {};

    // Every character must be a hex digit; the check and the length field only read the first ones.
    QList<int> digits;
    digits.reserve(S.size());
    for (QChar c : S) {
        const int v = hexValue(c);
        if (v < 0)
            return {};
        digits.append(v);
    }

    // The first two digits are the stored check. XOR-ing it with every later character gives 0
    // only when nothing was changed.
    int check = digits[0] * 16 + digits[1];
    for (qsizetype i = 2; i < S.size(); ++i)
        check ^= S[i].unicode() & 0xFF;
    if (check != 0)
        return {};

    // The rest, complemented back: four digits of length, then two digits per character.
    for (qsizetype i = 2; i < digits.size(); ++i)
        digits[i] = 15 - digits[i];
    // The length is read from the four complemented digits: "FFFC" complements to 0,0,0,3, which
    // is 3.
    const qsizetype length = ((digits[2] * 16 + digits[3]) * 16 + digits[4]) * 16 + digits[5];

    // Two digits per character; the loop stops once one digit or none is left, so a lone last
    // digit is read only when it is the whole body.
    QString R;
    // The reserve is capped by what the digits can hold, so a large length field does not reserve
    // a large buffer.
    R.reserve(qMin<qsizetype>(length, (digits.size() - 6) / 2 + 1));
    qsizetype pos = 6;
    do {
        // Two digits give one character code. For "abc", 61, 62 and 63 give a, b and c, and the
        // loop stops at three characters before the padding.
        const int code = pos + 1 < digits.size() ? digits[pos] * 16 + digits[pos + 1] : digits[pos];
        R += QChar(char16_t(code));
        if (R.size() >= length)
            break;
        pos += 2;
    } while (digits.size() - pos > 1);
    // left drops any characters past length. With fewer digits than length asks for, R stays
    // shorter.
    return R.left(length);
}

// ---------------------------------------------------------------- dates

namespace {

enum class DateOrder { YMD, MDY };

// Reads 1 to maxDigits ASCII digits at pos.
bool scanNumber(QStringView s, qsizetype &pos, int maxDigits, int &value, int *digitCount = nullptr)
{
    int n = 0;
    value = 0;
    // At most maxDigits digits are read, so with four allowed "20240" reads 2024 and leaves "0"
    // for the next check.
    while (pos < s.size() && n < maxDigits && s[pos] >= u'0' && s[pos] <= u'9') {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++n;
    }
    if (digitCount)
        *digitCount = n;
    return n > 0;
}

bool scanChar(QStringView s, qsizetype &pos, char16_t c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// A year written with one or two digits lies within fifty years before or after the current year.
int expandYear(int year)
{
    // The current century is added. A further 100 is added only when the result is more than fifty
    // years before the current year.
    const int current = sysclock::today().year();
    year += current / 100 * 100;
    if (year < current - 50)
        year += 100;
    return year;
}

// The date in the given order and separator, then an optional time "H:m[:s[.z]]" after blanks.
bool scanDateTime(QStringView s, DateOrder order, char16_t sep, QDate &outDate, QTime &outTime)
{
    qsizetype pos = 0;
    int a = 0, b = 0, c = 0, yearDigits = 0;
    // yearDigits records how many digits the year had, so a year written as "0024" keeps four
    // digits and is not expanded.
    bool ok = order == DateOrder::YMD
                  ? scanNumber(s, pos, 4, a, &yearDigits) && scanChar(s, pos, sep) && scanNumber(s, pos, 2, b) &&
                        scanChar(s, pos, sep) && scanNumber(s, pos, 2, c)
                  : scanNumber(s, pos, 2, a) && scanChar(s, pos, sep) && scanNumber(s, pos, 2, b) &&
                        scanChar(s, pos, sep) && scanNumber(s, pos, 4, c, &yearDigits);
    if (!ok)
        return false;
    int year = order == DateOrder::YMD ? a : c;
    const int month = order == DateOrder::YMD ? b : a;
    const int day = order == DateOrder::YMD ? c : b;
    // A year of three digits is taken as written.
    if (yearDigits <= 2)
        year = expandYear(year);
    // QDate rejects impossible dates such as month 13 or February 30.
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;

    // A date with nothing after it reads as midnight.
    QTime time(0, 0);
    if (pos < s.size()) {
        // Only white space may separate the time, so any other character after the date rejects
        // the text.
        if (!s[pos].isSpace())
            return false;
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
        int h = 0, m = 0, sec = 0, ms = 0, msDigits = 0;
        if (!scanNumber(s, pos, 2, h) || !scanChar(s, pos, u':') || !scanNumber(s, pos, 2, m))
            return false;
        if (scanChar(s, pos, u':')) {
            if (!scanNumber(s, pos, 2, sec))
                return false;
            if (scanChar(s, pos, u'.')) {
                if (!scanNumber(s, pos, 3, ms, &msDigits))
                    return false;
                // The fraction is scaled to milliseconds, so ".5" becomes 500 and ".05" becomes
                // 50.
                for (; msDigits < 3; ++msDigits)
                    ms *= 10;
            }
        }
        // Any text left after the time rejects the whole string.
        if (pos != s.size())
            return false;
        // QTime rejects hour 24, minute 60 and the like.
        time = QTime(h, m, sec, ms);
        if (!time.isValid())
            return false;
    }
    // The outputs are written only on success, so a failed read leaves the caller's values as they
    // were.
    outDate = date;
    outTime = time;
    return true;
}

}  // namespace

bool StringToDateAndTime(const QString &S, QDate &date, QTime &time)
{
    const QStringView s = QStringView(S).trimmed();
    // A dash selects year-month-day with dashes; any other text is first tried as month/day/year
    // with slashes. Both reach the "yyyy/MM/dd" fallback when they fail.
    const bool read = S.contains(QLatin1Char('-')) ? scanDateTime(s, DateOrder::YMD, u'-', date, time)
                                                   : scanDateTime(s, DateOrder::MDY, u'/', date, time);
    // Month/day/year with a four- or a two-digit year is one attempt here: the scanner takes both.
    return read || scanDateTime(s, DateOrder::YMD, u'/', date, time);
}

QDateTime StringToDateTime(const QString &S)
{
    QDate date;
    QTime time;
    // Unreadable text gives an invalid QDateTime.
    return StringToDateAndTime(S, date, time) ? QDateTime(date, time) : QDateTime();
}

// ---------------------------------------------------------------- version, numbering, autostart

QString GetFileVersionString(const QString &FileName)
{
    // FileName is only checked to exist. The version comes from the compiled APP_VERSION_STRING.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return {};
    QStringList parts = QStringLiteral(APP_VERSION_STRING).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

int GetMaxId(db::Query &query, const QString &table, const QString &field, const QString &where)
{
    // field, table and where go into the SQL as text and are not bound.
    QString sql = QStringLiteral("select max(cast(") + field + QStringLiteral(" as signed)) as MaxId from ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    int result = 1;
    try {
        // The query is closed first because the caller may have left it open.
        query.close();
        query.setSql(sql);
        query.open();
        if (!query.eof()) {
            // SQLite casts to "signed" with numeric affinity: an integer, a real or, rarely, text.
            const QVariant v = query.value(QStringLiteral("MaxId"));
            const QString text = v.toString().trimmed();
            bool ok = false;
            qint64 n = 0;
            // max over no rows is NULL, so n stays 0 and the result is 1.
            if (!v.isValid() || text.isEmpty()) {
                ok = true;  // nothing matched the condition
                n = 0;
            } else if (v.typeId() == QMetaType::Double) {
                const double d = v.toDouble();
                // A real counts only when whole and below 9e15, where doubles are exact: 12.0
                // gives 13, 12.5 gives 0.
                ok = d == std::floor(d) && std::abs(d) < 9.0e15;
                n = ok ? qint64(d) : 0;
            } else {
                n = text.toLongLong(&ok);
            }
            // A value that cannot be read gives 0, apart from the 1 for no rows. n + 1 is narrowed
            // to int.
            result = ok ? int(n + 1) : 0;
        }
    } catch (const db::DbError &) {
        // A database error gives 1, the value for an empty table.
        result = 1;
    }
    query.close();
    return result;
}

namespace {

QString autostartFile()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return config + QStringLiteral("/autostart/") + exe + QStringLiteral(".desktop");
}

// The program's path as one argument of a desktop entry's Exec key: quoted, with the characters
// that quoting reserves escaped, then the escapes of a desktop entry's string values applied.
QString execArgument(const QString &path)
{
    QString quoted;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QLatin1Char('\\');
        else if (c == u'%')
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

}  // namespace

bool SetAutoRun(bool Enable, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString file = autostartFile();
    if (!Enable) {
        // A missing entry already means no autostart, so ENOENT counts as success.
        if (::unlink(QFile::encodeName(file).constData()) == 0 || errno == ENOENT)
            return true;
        return fail(fileio::errorReason(errno));
    }

    const QString folder = QFileInfo(file).absolutePath();
    // mkpath also creates any missing parent folders of the autostart folder.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(folder));
    const QString exePath = QCoreApplication::applicationFilePath();
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(QFileInfo(exePath).fileName(), execArgument(exePath));
    // A short write (a full disk) leaves no cut entry behind: the file is not replaced.
    const QString reason = fileio::saveWhole(file, entry.toUtf8());
    // An empty reason means the entry was saved; otherwise fail records the reason and returns
    // false.
    return reason.isEmpty() || fail(reason);
}
