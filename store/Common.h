// Shared routines with no state of their own.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db {
class Query;
class DbError;
}  // namespace db

// The stored form of a remembered password: hex digits with a check, the length and the
// complemented low bytes of the text padded with random capitals to 32 characters.
QString EncryptString(const QString &S);
// The password back from its stored form; empty when the text is not a valid stored form.
QString DecryptString(const QString &S);

// Reads "yyyy-MM-dd[ HH:mm:ss]", "MM/dd/yyyy", "MM/dd/yy" or "yyyy/MM/dd" (time optional);
// an invalid QDateTime when none fits, which callers treat as "no date".
QDateTime StringToDateTime(const QString &S);
// The same reading without building a QDateTime (which looks up the time zone): for bulk work.
bool StringToDateAndTime(const QString &S, QDate &date, QTime &time);

// The version compiled into the program, "major.minor.release.build"; empty for a missing file.
QString GetFileVersionString(const QString &FileName);

// S read as a 32-bit integer (surrounding blanks allowed); raises std::invalid_argument whose text
// tells the user that S is no valid integer, as a failed conversion of a typed number is reported.
int StrToInt(const QString &S);

// Turns Key into QChar(0) unless it is a digit or backspace.
void NumberKeyFilter(QChar &Key);

// Whether two paths name the same existing file (links and other spellings included).
bool SameFile(const QString &a, const QString &b);

// S with every single quote doubled, for use inside an SQL string literal.
QString EscapeSqlStr(const QString &S);

// S without the blanks and control characters (every character up to U+0020) at both ends.
// Other white space, such as the ideographic space U+3000, is kept.
QString TrimText(const QString &S);

// Whether a database error says the file itself is damaged: a page that fails its check or a file that
// is no database (SQLITE_CORRUPT, SQLITE_NOTADB).
bool IsDatabaseDamaged(const db::DbError &e);
// The text a user reads for a database error: a damaged file is named as such, with the way out
// (putting a backup back), before SQLite's message; any other error is SQLite's message.
QString DbErrorText(const db::DbError &e);

// One more than the largest whole value of field in table (optionally filtered), 1 when none.
int GetMaxId(db::Query &query, const QString &table, const QString &field, const QString &where);

// Starts the program with the desktop session (an XDG autostart entry) or stops doing so.
// Returns whether the entry could be written or removed; on failure error (when given) says why.
bool SetAutoRun(bool Enable, QString *error = nullptr);
