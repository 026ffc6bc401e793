#include "store/uMobileNoFilter.h"

#include "platform/uNimoTextReader.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <memory>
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

struct FoundNumber {
    quint64 value;  // the eleven digits as a number
    quint32 hash;   // low bits of the text's hash in the dictionaries' seed: picks the bucket
    quint32 order;  // its place among the numbers found
};

// Calls onNumber(start, value) for what "1\d{10}" finds, left to right without overlap, with
// ASCII digits only, in UTF-16 units or in the bytes of an 8-bit text.
// Returns where the scan stopped: the first start it could not examine for want of units, from
// which a scan of the same text with more units after it goes on.
template <typename Unit, typename OnNumber>
qsizetype forEachNumber(const Unit *s, qsizetype n, OnNumber onNumber)
{
    qsizetype i = 0;
    while (i + kNumberLength <= n) {
        if (s[i] != Unit('1')) {
            ++i;
            continue;
        }
        qsizetype k = 1;
        quint64 value = 1;
        while (k < kNumberLength && s[i + k] >= Unit('0') && s[i + k] <= Unit('9')) {
            value = value * 10 + quint64(s[i + k] - Unit('0'));
            ++k;
        }
        if (k == kNumberLength) {
            onNumber(i, value);
            i += kNumberLength;
        } else {
            // Every start up to the non-digit at i + k would need that non-digit inside its number.
            i += k + 1;
        }
    }
    return std::min(i, n);
}

// lineDone for each line feed of s and for a last line without one.
template <typename Unit>
void countLines(const Unit *s, qsizetype n, const std::function<void()> &lineDone)
{
    if (!lineDone)
        return;
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == Unit('\n')) {
            lineDone();
            from = i + 1;
        }
    }
    if (from < n)
        lineDone();
}

// The numbers with the hashes of their texts, for the dictionary.
std::vector<FoundNumber> scanNumbers(const char16_t *s, qsizetype n)
{
    const size_t seed = QHashSeed::globalSeed();
    std::vector<FoundNumber> found;
    // At most one number per eleven characters; pages reserved beyond those used are never touched.
    found.reserve(size_t(n / kNumberLength) + 1);
    forEachNumber(s, n, [&](qsizetype i, quint64 value) {
        const size_t hash = qHash(QStringView(s + i, kNumberLength), seed);
        found.push_back(FoundNumber{value, quint32(hash), quint32(found.size())});
    });
    return found;
}

// The numbers alone: half of scanNumbers' records, which a million numbers fault in page by page.
template <typename Unit>
std::vector<quint64> scanValues(const Unit *s, qsizetype n)
{
    std::vector<quint64> found;
    found.reserve(size_t(n / kNumberLength) + 1);
    forEachNumber(s, n, [&](qsizetype, quint64 value) { found.push_back(value); });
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

// The eleven digits of value (below 10^11) into out. Two halves in 32-bit arithmetic, each a
// chain of its own: a million numbers wait on one division after another otherwise.
void writeDigits(char16_t *out, quint64 value)
{
    quint32 high = quint32(value / 100000);  // six digits
    quint32 low = quint32(value % 100000);   // five digits
    for (qsizetype i = kNumberLength - 1; i >= 6; --i) {
        out[i] = char16_t(u'0' + low % 10);
        low /= 10;
    }
    for (qsizetype i = 5; i >= 0; --i) {
        out[i] = char16_t(u'0' + high % 10);
        high /= 10;
    }
}

QString numberText(quint64 value)
{
    char16_t digits[kNumberLength];
    writeDigits(digits, value);
    return QString(reinterpret_cast<const QChar *>(digits), kNumberLength);
}

// Stable least-significant-digit radix sort of n records by an unsigned key below limit, 11 bits
// a pass, between recs and tmp; returns the one that holds the result. Each pass reads
// sequentially and writes to places that move forward, which the cache and the page tables
// follow, unlike writes scattered over the whole array.
template <typename Rec, typename Key>
Rec *radixSort(Rec *recs, Rec *tmp, size_t n, size_t limit, Key key)
{
    constexpr int kDigitBits = 11;
    constexpr size_t kRadix = size_t(1) << kDigitBits;
    std::vector<size_t> start(kRadix + 1);
    for (int shift = 0; limit > 1 && ((limit - 1) >> shift) != 0; shift += kDigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (size_t i = 0; i < n; ++i)
            ++start[((key(recs[i]) >> shift) & (kRadix - 1)) + 1];
        for (size_t d = 1; d <= kRadix; ++d)
            start[d] += start[d - 1];
        for (size_t i = 0; i < n; ++i)
            tmp[start[(key(recs[i]) >> shift) & (kRadix - 1)]++] = recs[i];
        std::swap(recs, tmp);
    }
    return recs;
}

// Texts of numbers in one block, each followed by a terminating zero. Every text handed out refers
// into the block with a reference of its own, so the block lives while any of them does; a million
// separate allocations cost more than the whole scan.
class NumberBlock {
public:
    static constexpr qsizetype kSlot = kNumberLength + 1;
    explicit NumberBlock(size_t count)
    {
        auto [header, block] = QTypedArrayData<char16_t>::allocate(qsizetype(count) * kSlot);
        Q_CHECK_PTR(block);
        m_header = header;
        m_block = block;
        m_owner = QString(QString::DataPointer(header, block, 0));
    }
    NumberBlock(const NumberBlock &) = delete;
    NumberBlock &operator=(const NumberBlock &) = delete;
    void write(size_t slot, quint64 value)
    {
        char16_t *p = m_block + slot * kSlot;
        writeDigits(p, value);
        p[kNumberLength] = 0;
    }
    QString text(size_t slot) const
    {
        m_header->ref();
        return adopt(slot);
    }
    // Texts of count slots to be handed out by adopt(): their references are taken at once, as
    // one atomic add costs what a million separate ones cost each.
    void reserveTexts(size_t count) { m_header->ref_.fetchAndAddRelaxed(int(count)); }
    QString adopt(size_t slot) const
    {
        return QString(QString::DataPointer(m_header, m_block + slot * kSlot, kNumberLength));
    }

private:
    QTypedArrayData<char16_t> *m_header = nullptr;
    char16_t *m_block = nullptr;
    QString m_owner;
};

// Qt's string hash leaves the upper halves of the vector registers in use on processors with
// AES vector instructions, and plain SSE code that runs after it is then slowed down to half its
// speed. Where the processor has AVX2, the loop below runs in a copy compiled for it, with the
// dictionary's code inlined, so that no plain SSE instruction follows the hash.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define FILTER_BULK_ATTRIBUTES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define FILTER_BULK_ATTRIBUTES
#endif

// Many numbers. They go into the dictionary in the order of its buckets, so that its probes meet
// entries still in the cache: in text order a million numbers cost a cache miss or two per insert.
// Equal numbers share a bucket and keep their text order, so the first occurrence is the one
// added. The texts live in one NumberBlock.
FILTER_BULK_ATTRIBUTES void addInBucketOrder(std::vector<FoundNumber> &found, QStringList &list,
                                             QHash<QString, int> &dict)
{
    // Room for twice the numbers: fewer probes meet other keys, and each block of buckets fits
    // its first allocation of entries instead of growing by copies.
    dict.reserve(2 * (dict.size() + qsizetype(found.size())));
    // The bucket array is twice the capacity, a power of two; the bucket is the hash's low bits.
    const quint32 mask = quint32(size_t(dict.capacity()) * 2 - 1);
    // Scratch space left uninitialised: the sorts write every record before reading it.
    std::unique_ptr<FoundNumber[]> scratch(new FoundNumber[found.size()]);
    FoundNumber *sorted = radixSort(found.data(), scratch.get(), found.size(), size_t(mask) + 1,
                                    [mask](const FoundNumber &f) { return f.hash & mask; });
    FoundNumber *spare = sorted == found.data() ? scratch.get() : found.data();

    NumberBlock block(found.size());

    // The numbers added are noted in place at the front of the sorted records, value standing for
    // the slot of their text, then sorted back into text order for the list.
    size_t addedCount = 0;
    for (size_t slot = 0; slot < found.size(); ++slot) {
        block.write(slot, sorted[slot].value);
        if (addNew(dict, block.text(slot)))
            sorted[addedCount++] = FoundNumber{slot, 0, sorted[slot].order};
    }
    const FoundNumber *inOrder =
        radixSort(sorted, spare, addedCount, found.size(), [](const FoundNumber &f) { return f.order; });
    list.reserve(list.size() + qsizetype(addedCount));
    for (size_t i = 0; i < addedCount; ++i)
        list.append(block.text(size_t(inOrder[i].value)));
}

}  // namespace

// Named, not anonymous: TNumberScan holds one.
namespace mobilefilter {

// A set of numbers below 2^64 other than 0 (every number found is "1" and ten digits): open
// addressing over a table of at least twice the numbers it is sized for, probed from a
// multiplicative hash. A million numbers cost a fraction of a dictionary of texts.
class NumberSet {
public:
    explicit NumberSet(size_t n)
    {
        int bits = 4;
        while ((size_t(1) << bits) < 2 * n)
            ++bits;
        m_shift = 64 - bits;
        m_mask = (size_t(1) << bits) - 1;
        // Zeroed pages from the system where the table is large: no pass of its own over it.
        m_slots.reset(static_cast<quint64 *>(std::calloc(m_mask + 1, sizeof(quint64))));
        Q_CHECK_PTR(m_slots.get());
    }
    size_t size() const { return m_count; }
    // Room for n numbers without growing.
    void reserve(size_t n)
    {
        if (2 * n > m_mask + 1)
            rehash(n);
    }
    // True when v was not in the set yet. A set that fills past half its table doubles it, so
    // one sized for few numbers takes any number of them.
    bool insert(quint64 v)
    {
        for (size_t i = size_t((v * 0x9E3779B97F4A7C15ull) >> m_shift);; i = (i + 1) & m_mask) {
            if (m_slots[i] == v)
                return false;
            if (m_slots[i] == 0) {
                m_slots[i] = v;
                if (2 * ++m_count > m_mask + 1)
                    rehash(2 * m_count);
                return true;
            }
        }
    }

private:
    void rehash(size_t n)
    {
        NumberSet larger(n);
        for (size_t i = 0; i <= m_mask; ++i)
            if (m_slots[i] != 0)
                larger.insert(m_slots[i]);
        std::swap(m_slots, larger.m_slots);
        std::swap(m_mask, larger.m_mask);
        std::swap(m_shift, larger.m_shift);
    }
    struct Free {
        void operator()(quint64 *p) const { std::free(p); }
    };
    std::unique_ptr<quint64[], Free> m_slots;
    size_t m_mask = 0;
    int m_shift = 0;
    size_t m_count = 0;
};

}  // namespace mobilefilter

using mobilefilter::NumberSet;

namespace {

// The eleven ASCII digits of s as a number; false for any other text.
bool numberValue(const QString &s, quint64 &value)
{
    if (s.size() != kNumberLength)
        return false;
    value = 0;
    for (const QChar c : s) {
        if (!isAsciiDigit(c.unicode()))
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return true;
}

}  // namespace

void TMobileNoFilter::Filter(const QString &text, QStringList &list, QHash<QString, int> &dict)
{
    // A scan over the code units finds what the engine would find for "1\d{10}" at a fraction of
    // its cost.
    std::vector<FoundNumber> found = scanNumbers(reinterpret_cast<const char16_t *>(text.constData()), text.size());
    if (found.size() >= kBulkThreshold) {
        addInBucketOrder(found, list, dict);
        return;
    }
    for (const FoundNumber &f : found) {
        const QString key = numberText(f.value);
        if (addNew(dict, key))
            list.append(key);
    }
}

namespace {

void appendTexts(const std::vector<quint64> &found, QStringList &list);

// The numbers found, first occurrences only and none of present, appended to list in text order.
void appendNew(std::vector<quint64> &found, const QStringList &present, QStringList &list)
{
    if (found.empty())
        return;
    // The numbers as integers in one set: first those present (only a line of eleven digits can
    // equal a number found), then each number found, kept in place when it is new.
    NumberSet seen(size_t(present.size()) + found.size());
    for (const QString &p : present) {
        quint64 v;
        if (numberValue(p, v))
            seen.insert(v);
    }
    size_t kept = 0;
    for (const quint64 v : found)
        if (seen.insert(v))
            found[kept++] = v;
    found.resize(kept);
    appendTexts(found, list);
}

// The texts of numbers appended to list, all in one block.
void appendTexts(const std::vector<quint64> &found, QStringList &list)
{
    const size_t kept = found.size();
    if (kept == 0)
        return;
    NumberBlock block(kept);
    list.reserve(list.size() + qsizetype(kept));
    block.reserveTexts(kept);
    for (size_t slot = 0; slot < kept; ++slot) {
        block.write(slot, found[slot]);
        list.append(block.adopt(slot));
    }
}

template <typename Unit>
void filterAgainst(const Unit *s, qsizetype n, const QStringList &present, QStringList &list,
                   const std::function<void()> &lineDone)
{
    countLines(s, n, lineDone);
    std::vector<quint64> found = scanValues(s, n);
    appendNew(found, present, list);
}

}  // namespace

void TMobileNoFilter::FilterAgainst(const QString &text, const QStringList &present, QStringList &list,
                                    const std::function<void()> &lineDone)
{
    filterAgainst(reinterpret_cast<const char16_t *>(text.constData()), text.size(), present, list, lineDone);
}

bool TMobileNoFilter::FilterFile(TNimoTextReader &reader, const QStringList &present, QStringList &list,
                                 const std::function<void()> &lineDone)
{
    TNumberScan scan(present, lineDone);
    if (reader.Decoded()) {
        for (QStringView part; reader.NextText(part);)
            scan.Add(part);
    } else {
        for (QByteArrayView part; reader.NextBytes(part);)
            scan.Add(part);
    }
    if (reader.Failed())
        return false;
    scan.Finish(list);
    return true;
}

// ---- TNumberScan

struct TNumberScan::Seen : NumberSet {
    using NumberSet::NumberSet;
};

TNumberScan::TNumberScan(const QStringList &present, const std::function<void()> &lineDone)
    : m_lineDone(lineDone), m_present(present)
{
    // Pages are taken as numbers are noted: a file with few numbers costs few.
    m_pending.reserve(kBatch);
}

void TNumberScan::flush()
{
    // The set is made, or made larger, once for the whole batch.
    const size_t need = (m_seen ? m_seen->size() : size_t(m_present.size())) + m_pending.size();
    if (!m_seen) {
        m_seen = std::make_unique<Seen>(need);
        for (const QString &p : m_present) {
            quint64 v;
            if (numberValue(p, v))
                m_seen->insert(v);
        }
    } else {
        m_seen->reserve(need);
    }
    for (const quint64 v : m_pending)
        if (m_seen->insert(v))
            m_found.push_back(v);
    m_pending.clear();
}

TNumberScan::~TNumberScan() = default;

template <typename Unit>
void TNumberScan::add(const Unit *s, qsizetype n, std::basic_string<Unit> &carry)
{
    if (n == 0)
        return;
    if (m_lineDone) {
        for (qsizetype i = 0; i < n; ++i)
            if (s[i] == Unit('\n'))
                m_lineDone();
        m_lineOpen = s[n - 1] != Unit('\n');
    }
    // What the last piece left unexamined goes on with this one; a number never spans more.
    const Unit *text = s;
    qsizetype size = n;
    if (!carry.empty()) {
        carry.append(s, size_t(n));
        text = carry.data();
        size = qsizetype(carry.size());
    }
    const qsizetype stop = forEachNumber(text, size, [this](qsizetype, quint64 value) { m_pending.push_back(value); });
    if (text == carry.data())
        carry.erase(0, size_t(stop));
    else
        carry.assign(text + stop, size_t(size - stop));
    // Repeats are dropped in batches: a file of one number over and over keeps one.
    if (m_pending.size() >= kBatch)
        flush();
}

void TNumberScan::Add(QByteArrayView bytes)
{
    add(bytes.data(), bytes.size(), m_carry8);
}

void TNumberScan::Add(QStringView text)
{
    add(reinterpret_cast<const char16_t *>(text.utf16()), text.size(), m_carry16);
}

void TNumberScan::Finish(QStringList &list)
{
    if (m_lineOpen && m_lineDone)
        m_lineDone();
    m_lineOpen = false;
    m_carry8.clear();
    m_carry16.clear();
    flush();
    appendTexts(m_found, list);
    m_found = std::vector<quint64>();
}

void TMobileNoFilter::FilterLines(const QString &text, QStringList &list, QHash<QString, int> &dict,
                                  const std::function<void()> &lineDone)
{
    countLines(reinterpret_cast<const char16_t *>(text.constData()), text.size(), lineDone);
    Filter(text, list, dict);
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
