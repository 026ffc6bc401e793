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

namespace {

// Below this many numbers the plain loop is as fast as the bulk path and simpler.
constexpr size_t kBulkThreshold = 4096;

// Positions of what "1\d{10}" finds, left to right without overlap, with ASCII digits only.
std::vector<qsizetype> scanNumbers(const char16_t *s, qsizetype n)
{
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
    return found;
}

// Adds key to dict with the value 1 unless it is there; true when it was added. One lookup:
// operator[] adds a missing key, which the grown size tells.
inline bool addNew(QHash<QString, int> &dict, const QString &key)
{
    const qsizetype before = dict.size();
    int &value = dict[key];
    if (dict.size() == before)
        return false;
    value = 1;
    return true;
}

struct FoundNumber {
    quint64 value;   // the eleven digits as a number
    quint32 bucket;  // where its text falls in the dictionary's bucket array
    quint32 order;   // its place among the numbers found
};

QString numberText(quint64 value)
{
    char16_t digits[kNumberLength];
    for (qsizetype i = kNumberLength - 1; i >= 0; --i) {
        digits[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    return QString(reinterpret_cast<const QChar *>(digits), kNumberLength);
}

// Stable least-significant-digit radix sort of records by an unsigned key below limit, 8 bits a
// pass: each pass reads sequentially and writes to at most 256 places that move forward, which
// the cache and the page tables follow, unlike writes scattered over the whole array.
template <typename Rec, typename Key>
void radixSort(std::vector<Rec> &recs, size_t limit, Key key)
{
    constexpr int kDigitBits = 8;
    constexpr size_t kRadix = size_t(1) << kDigitBits;
    std::vector<Rec> out(recs.size());
    for (int shift = 0; limit > 1 && ((limit - 1) >> shift) != 0; shift += kDigitBits) {
        std::vector<size_t> start(kRadix + 1, 0);
        for (const Rec &r : recs)
            ++start[((key(r) >> shift) & (kRadix - 1)) + 1];
        for (size_t d = 1; d <= kRadix; ++d)
            start[d] += start[d - 1];
        for (Rec &r : recs)
            out[start[(key(r) >> shift) & (kRadix - 1)]++] = std::move(r);
        recs.swap(out);
    }
}

struct AddedNumber {
    QString key;
    quint32 order;
};

// Many numbers: inserted in the order of the dictionary's buckets, each text allocated just
// before its insert, so that the probes meet entries still in the cache. A million numbers in
// text order would cost a cache miss or two per insert. Equal numbers share a bucket and keep
// their text order, so the first occurrence is the one added.
void addInBucketOrder(const char16_t *s, const std::vector<qsizetype> &positions, QStringList &list,
                      QHash<QString, int> &dict)
{
    dict.reserve(dict.size() + qsizetype(positions.size()));
    const size_t buckets = size_t(dict.capacity()) * 2;  // the bucket array is twice the capacity
    const size_t seed = QHashSeed::globalSeed();

    std::vector<FoundNumber> found(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        const char16_t *p = s + positions[i];
        quint64 value = 0;
        for (qsizetype k = 0; k < kNumberLength; ++k)
            value = value * 10 + (p[k] - u'0');
        const size_t hash = qHash(QStringView(p, kNumberLength), seed);
        found[i] = FoundNumber{value, quint32(hash & (buckets - 1)), quint32(i)};
    }
    radixSort(found, buckets, [](const FoundNumber &f) { return f.bucket; });

    std::vector<AddedNumber> added;
    added.reserve(found.size());
    for (const FoundNumber &f : found) {
        QString key = numberText(f.value);
        if (addNew(dict, key))
            added.push_back(AddedNumber{std::move(key), f.order});
    }
    // Back into text order for the list.
    radixSort(added, found.size(), [](const AddedNumber &a) { return a.order; });
    list.reserve(list.size() + qsizetype(added.size()));
    for (AddedNumber &a : added)
        list.append(std::move(a.key));
}

}  // namespace

void TMobileNoFilter::Filter(const QString &text, QStringList &list, QHash<QString, int> &dict)
{
    // A scan over the code units finds what the engine would find for "1\d{10}" at a fraction of
    // its cost.
    const auto *s = reinterpret_cast<const char16_t *>(text.constData());
    const std::vector<qsizetype> positions = scanNumbers(s, text.size());
    if (positions.size() >= kBulkThreshold) {
        addInBucketOrder(s, positions, list, dict);
        return;
    }
    for (qsizetype at : positions) {
        QString key(reinterpret_cast<const QChar *>(s + at), kNumberLength);
        if (addNew(dict, key))
            list.append(key);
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
