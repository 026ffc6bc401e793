#include "uMobileNoFilter.h"

#include <QRegularExpression>

#include <vector>

namespace {

constexpr qsizetype kNumberLength = 11;

inline bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

QRegularExpression compile(const QString &pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression re(pattern, options);
    if (!re.isValid())
        throw RegexError(QStringLiteral("%1 at offset %2").arg(re.errorString()).arg(re.patternErrorOffset()));
    return re;
}

}  // namespace

RegexError::RegexError(const QString &message) : std::runtime_error(message.toStdString()) {}

void TMobileNoFilter::Filter(const QString &text, QStringList &list, QHash<QString, int> &dict)
{
    // Finds what "1\d{10}" finds, left to right without overlap, with ASCII digits only; a scan
    // over the code units is several times cheaper than the regular-expression engine here.
    const auto *s = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    std::vector<qsizetype> found;
    found.reserve(size_t(n / (kNumberLength * 2)) + 16);
    qsizetype i = 0;
    while (i + kNumberLength <= n) {
        if (s[i] != u'1') {
            ++i;
            continue;
        }
        qsizetype k = 1;
        while (k < kNumberLength && isAsciiDigit(s[i + k]))
            ++k;
        if (k == kNumberLength) {
            found.push_back(i);
            i += kNumberLength;
        } else {
            // Every start up to the non-digit at i + k would need that non-digit inside its number.
            i += k + 1;
        }
    }
    if (found.empty())
        return;

    dict.reserve(dict.size() + qsizetype(found.size()));
    list.reserve(list.size() + qsizetype(found.size()));
    for (qsizetype at : found) {
        QString key(reinterpret_cast<const QChar *>(s + at), kNumberLength);
        // One lookup: operator[] adds the key when missing, which the grown size tells.
        const qsizetype before = dict.size();
        int &value = dict[key];
        if (dict.size() != before) {
            value = 1;
            list.append(key);
        }
    }
}

bool TMobileNoFilter::FindStr(const QString &substr, const QString &str)
{
    return compile(substr, QRegularExpression::NoPatternOption).match(str).hasMatch();
}

namespace {

// Appends the replacement for one match: "$&", "$0".."$9" and "\0".."\9" insert the match or a
// group, "$$" and "\\" a single "$" or "\"; anything else, "$var" included, is copied as written.
void appendReplacement(QString &out, const QString &rep, const QRegularExpressionMatch &m)
{
    const qsizetype n = rep.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = rep[i];
        if ((c == u'$' || c == u'\\') && i + 1 < n) {
            const QChar d = rep[i + 1];
            if (d == c) {
                out += c;
                ++i;
                continue;
            }
            if (d.unicode() >= u'0' && d.unicode() <= u'9') {
                out += m.capturedView(d.unicode() - u'0');
                ++i;
                continue;
            }
            if (c == u'$' && d == u'&') {
                out += m.capturedView(0);
                ++i;
                continue;
            }
        }
        out += c;
    }
}

}  // namespace

QString TMobileNoFilter::Replace(const QString &str, const QString &oldstr, const QString &repstr)
{
    const QRegularExpression re = compile(oldstr, QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(str);
    if (!it.hasNext())
        return str;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(str).mid(last, m.capturedStart(0) - last);
        appendReplacement(out, repstr, m);
        last = m.capturedEnd(0);
    }
    out += QStringView(str).mid(last);
    return out;
}
