/*
 * Looks up one key in INI text. The bytes are decoded by their byte-order mark or by the UTF-8
 * test, then scanned line by line with a three-state walk over section headers. The scan stops at
 * the first matching key, or at the next section after the matching one.
 */
#include "platform/ProfileIni.h"

#include "platform/Gbk.h"

#include <QFile>
#include <QStringView>

namespace profile {

namespace {

// The file's text: a byte-order mark names its encoding, else UTF-8 or the program's code page.
QString decodeFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        const QByteArray body = bytes.mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(body.constData()), body.size() / 2);
    }
    return gbk::decodeUtf8OrGbk(bytes);
}

// Spaces, horizontal and vertical tabs and form feeds count as blanks; line breaks are already
// split off.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QStringView unquote(QStringView v)
{
    // Only one pair of the same quote is removed: 'abc' gives abc, while 'abc" and a lone quote
    // stay as they are.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

}  // namespace

QString readString(const QByteArray &fileText, const QString &section, const QString &key)
{
    const QString text = decodeFile(fileText);
    enum { Before, Inside, After } state = Before;
    qsizetype start = 0;
    // \r and \n each end a line, so \r\n leaves an empty line between them, which is skipped as
    // blank. The condition start <= size lets a last line without a newline be read.
    while (start <= text.size() && state != After) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        const QStringView line = trimBlanks(QStringView(text).mid(start, end - start));
        start = end + 1;
        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            // A '[' line without a later ']' is no header and falls through to be read as a key
            // line.
            if (close > 0) {
                const bool match = trimBlanks(line.mid(1, close - 1)).compare(section, Qt::CaseInsensitive) == 0;
                // Only the first section of the name is searched.
                state = match ? Inside : (state == Inside ? After : Before);
                continue;
            }
        }
        if (state != Inside)
            continue;
        // A line without '=' uses its whole text as the name; if that name matches, the result is
        // empty and the search stops.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QStringView name = trimBlanks(eq < 0 ? line : line.left(eq));
        if (name.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        return eq < 0 ? QString() : unquote(trimBlanks(line.mid(eq + 1))).toString();
    }
    return QString();
}

QString readFileString(const QString &fileName, const QString &section, const QString &key)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return readString(f.readAll(), section, key);
}

}  // namespace profile
