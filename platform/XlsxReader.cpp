// .xlsx reading: the package with libzip; the small parts with QXmlStreamReader, the worksheets
// and shared strings streamed through a scanner of our own, straight into the workbook.
#include "platform/WorkbookBuilder.h"

#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <zip.h>

namespace wb {

namespace {

struct ZipArchive {
    zip_t *zip = nullptr;
    ~ZipArchive()
    {
        if (zip)
            zip_discard(zip);
    }
};

const QString kCorrupt = QStringLiteral("Excel文件已损坏");

// The first c in [b, e), or null. Most spans in a part are a few bytes (a value, a cell's text,
// the rest of a tag), where a plain loop costs less than the call; longer ones go to memchr.
inline const char *findByte(const char *b, const char *e, char c)
{
    const char *stop = e - b > 32 ? b + 32 : e;
    for (; b < stop; ++b)
        if (*b == c)
            return b;
    return b >= e ? nullptr : static_cast<const char *>(std::memchr(b, c, size_t(e - b)));
}

// Whether v is the literal: a compare the compiler expands inline, where the large parts compare
// names millions of times.
template <size_t N>
inline bool is(QByteArrayView v, const char (&literal)[N])
{
    return v.size() == qsizetype(N - 1) && std::memcmp(v.data(), literal, N - 1) == 0;
}

// The whole entry, or nothing when the archive lacks it or it cannot be inflated.
std::optional<QByteArray> readEntry(zip_t *zip, const QString &name, QString *error)
{
    const QByteArray path = name.toUtf8();
    zip_int64_t index = zip_name_locate(zip, path.constData(), 0);
    if (index < 0)
        index = zip_name_locate(zip, path.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    // A small part is inflated whole into memory; a claimed size beyond 64 MB is taken as damage.
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > zip_uint64_t(64) << 20) {
        *error = kCorrupt;
        return std::nullopt;
    }
    zip_file_t *f = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!f) {
        *error = kCorrupt + QStringLiteral(">>") + QString::fromUtf8(zip_strerror(zip));
        return std::nullopt;
    }
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t got = 0;
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_fread(f, data.data() + got, st.size - zip_uint64_t(got));
        if (n <= 0)
            break;
        got += n;
    }
    const bool closed = zip_fclose(f) == 0;  // also checks the CRC
    if (got != zip_int64_t(st.size) || !closed) {
        *error = kCorrupt;
        return std::nullopt;
    }
    return data;
}

// A relationship target as a path inside the package: absolute targets start at the root,
// relative ones at the folder of the part that owns the relationships.
QString resolveTarget(const QString &baseDir, const QString &target)
{
    QString path = target.startsWith(u'/') ? target.mid(1) : baseDir + target;
    QStringList out;
    for (const QString &seg : path.split(u'/', Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << seg;
    }
    return out.join(u'/');
}

QString dirOf(const QString &part)
{
    const int slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString relsOf(const QString &part)
{
    const int slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Relationship {
    QString type;  // last segment of the type URI, e.g. "worksheet"
    QString target;
};

QHash<QString, Relationship> readRelationships(const QByteArray &xmlData, const QString &baseDir)
{
    QHash<QString, Relationship> rels;
    QXmlStreamReader xml(xmlData);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString type = a.value(QLatin1String("Type")).toString();
            rels.insert(a.value(QLatin1String("Id")).toString(),
                        {type.mid(type.lastIndexOf(u'/') + 1),
                         resolveTarget(baseDir, a.value(QLatin1String("Target")).toString())});
        }
    }
    return rels;
}

bool isTrue(QStringView v)
{
    return v == QLatin1String("1") || v == QLatin1String("true");
}

std::vector<uint8_t> readDateStyles(const QByteArray &xmlData)
{
    QHash<int, FormatKind> custom;
    std::vector<uint8_t> xfKind;
    QXmlStreamReader xml(xmlData);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("numFmt")) {
                const auto a = xml.attributes();
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              formatCodeKind(a.value(QLatin1String("formatCode"))));
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (name == QLatin1String("xf") && inCellXfs) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                xfKind.push_back(custom.contains(id) ? custom.value(id) : builtinFormatKind(id));
                xml.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return xfKind;
}

// --- streamed parts ----------------------------------------------------------------------------

// A cell holds at most 32,767 characters, as in the spreadsheet programs.
constexpr qsizetype kMaxCellChars = 32767;
const QString kCellTooLong = QStringLiteral("Excel文件中有单元格超过32767个字符");

// An entry of the archive read piece by piece; what it inflates counts against the workbook's limit.
class PartStream {
public:
    explicit PartStream(WorkbookBuilder &builder) : m_builder(builder) {}
    ~PartStream()
    {
        if (m_file)
            zip_fclose(m_file);
    }
    // False when the archive lacks the entry (error stays empty) or it cannot be opened.
    bool open(zip_t *zip, const QString &name, QString *error)
    {
        const QByteArray path = name.toUtf8();
        zip_int64_t index = zip_name_locate(zip, path.constData(), 0);
        if (index < 0)
            index = zip_name_locate(zip, path.constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return false;
        m_index = index;
        m_file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!m_file) {
            *error = kCorrupt + QStringLiteral(">>") + QString::fromUtf8(zip_strerror(zip));
            return false;
        }
        return true;
    }
    // The entry's index in the archive, once open.
    zip_int64_t index() const { return m_index; }
    // Up to n bytes; 0 at the end, -1 (with error()) when the data is damaged. Past the workbook's
    // limit it throws ReadLimitExceeded.
    qint64 read(char *buf, qint64 n)
    {
        const zip_int64_t got = zip_fread(m_file, buf, zip_uint64_t(n));
        if (got < 0) {
            m_error = kCorrupt;
            return -1;
        }
        m_builder.chargeInflated(got);
        return got;
    }
    QString error() const { return m_error; }

private:
    WorkbookBuilder &m_builder;
    zip_file_t *m_file = nullptr;
    zip_int64_t m_index = -1;
    QString m_error;
};

// A pull scanner for the XML of large parts (worksheets, shared strings): elements by local name,
// raw attribute values, text in pieces. It holds one buffer of at most a few megabytes whatever
// the part's size, checks that elements nest, and refuses DTDs.
class XmlScanner {
public:
    enum Kind { Start, End, Text, Done, Failed };

    explicit XmlScanner(PartStream &in) : m_in(in) { m_buf.resize(kChunk); }

    Kind next()
    {
        if (m_pendingEnd) {
            m_pendingEnd = false;
            return End;
        }
        for (;;) {
            if (m_pos == m_end && !fill())
                return m_error.isEmpty() && m_stack.empty() && m_sawRoot ? Done : fail();
            const char *p = m_buf.constData();
            if (p[m_pos] != '<')
                return text();
            if (!want(2))
                return fail();
            p = m_buf.constData();
            const char second = p[m_pos + 1];
            if (second == '?') {
                if (!skipPast("?>"))
                    return fail();
            } else if (second == '!') {
                if (!want(4))
                    return fail();
                p = m_buf.constData();
                if (std::memcmp(p + m_pos, "<!--", 4) == 0) {
                    if (!skipPast("-->"))
                        return fail();
                } else if (want(9) && std::memcmp(m_buf.constData() + m_pos, "<![CDATA[", 9) == 0) {
                    const qsizetype end = find("]]>", 9);
                    if (end < 0 || m_stack.empty())
                        return fail();
                    m_text = QByteArrayView(m_buf.constData() + m_pos + 9, end - 9);
                    m_cdata = true;
                    m_pos += end + 3;
                    return Text;
                } else {
                    return fail();  // a DTD: none in a workbook
                }
            } else {
                return element();
            }
        }
    }

    QByteArrayView name() const { return m_name; }
    // The raw value of an attribute by its local name; empty when missing.
    template <size_t N>
    QByteArrayView attribute(const char (&local)[N]) const
    {
        for (const auto &a : m_attrs)
            if (is(a.first, local))
                return a.second;
        return {};
    }
    QByteArrayView text() const { return m_text; }
    bool cdata() const { return m_cdata; }

    // Right after a Start: when the element holds plain text (no markup) followed at once by its
    // end tag, all within the data held, takes both and gives the raw text; else changes nothing
    // and the content comes token by token. Most values of a sheet are read so, in one step.
    bool plainContent(QByteArrayView &raw)
    {
        if (m_pendingEnd)
            return false;
        const char *p = m_buf.constData();
        const char *lt = findByte(p + m_pos, p + m_end, '<');
        const qsizetype held = lt ? p + m_end - lt : 0;
        if (held < 3 || lt[1] != '/')
            return false;
        qsizetype e = 2, local;
        const uint32_t h = scanName(lt, e, held, local);
        if (e >= held || lt[e] != '>' || m_stack.empty() || m_stack.back() != h)
            return false;
        raw = QByteArrayView(p + m_pos, lt - (p + m_pos));
        m_stack.pop_back();
        m_pos = lt - p + e + 1;
        return true;
    }
    // Between elements, before a cell written the common way, all within the data held:
    // <c> with unprefixed r, t or s attributes (each in double quotes, taken at its first
    // occurrence), then <v>text</v></c> at once. Takes the whole cell and gives the raw values
    // (empty when missing); anything else changes nothing and goes token by token. The nesting
    // is unchanged by a cell taken whole, so it is checked as the tokens would.
    bool plainCell(QByteArrayView &r, QByteArrayView &t, QByteArrayView &s, QByteArrayView &v)
    {
        if (m_pendingEnd || m_stack.empty() || m_stack.size() >= 4096)
            return false;
        const char *const b = m_buf.constData();
        const char *p = b + m_pos;
        const char *const e = b + m_end;
        if (e - p < 14 || p[0] != '<' || p[1] != 'c' || (p[2] != ' ' && p[2] != '>'))
            return false;
        bool haveR = false, haveT = false, haveS = false;
        r = t = s = QByteArrayView();
        const char *q = p + 2;
        for (;;) {
            while (q < e && *q == ' ')
                ++q;
            if (q >= e)
                return false;
            if (*q == '>')
                break;
            if (e - q < 3 || q[1] != '=' || q[2] != '"')
                return false;
            const char *vb = q + 3;
            const char *ve = findByte(vb, e, '"');
            if (!ve)
                return false;
            const QByteArrayView value(vb, ve - vb);
            switch (*q) {
            case 'r':
                if (!haveR)
                    r = value;
                haveR = true;
                break;
            case 't':
                if (!haveT)
                    t = value;
                haveT = true;
                break;
            case 's':
                if (!haveS)
                    s = value;
                haveS = true;
                break;
            default:
                return false;
            }
            q = ve + 1;
        }
        ++q;
        if (e - q < 3 || q[0] != '<' || q[1] != 'v' || q[2] != '>')
            return false;
        const char *vb = q + 3;
        const char *lt = findByte(vb, e, '<');
        if (!lt || e - lt < 8 || std::memcmp(lt, "</v></c>", 8) != 0)
            return false;
        v = QByteArrayView(vb, lt - vb);
        m_pos = lt + 8 - b;
        return true;
    }

    // Between elements, before a string item written the common way, all within the data held:
    // <si><t>text</t></si> at once. Takes it whole and gives the raw text; else changes nothing.
    bool plainItem(QByteArrayView &text)
    {
        if (m_pendingEnd || m_stack.empty() || m_stack.size() >= 4096)
            return false;
        const char *const b = m_buf.constData();
        const char *p = b + m_pos;
        const char *const e = b + m_end;
        if (e - p < 18 || std::memcmp(p, "<si><t>", 7) != 0)
            return false;
        const char *tb = p + 7;
        const char *lt = findByte(tb, e, '<');
        if (!lt || e - lt < 9 || std::memcmp(lt, "</t></si>", 9) != 0)
            return false;
        text = QByteArrayView(tb, lt - tb);
        m_pos = lt + 9 - b;
        return true;
    }

    QString error() const { return m_error.isEmpty() ? kCorrupt : m_error; }

private:
    static constexpr qsizetype kChunk = 256 * 1024;
    static constexpr qsizetype kMaxToken = 4 * 1024 * 1024;

    Kind fail()
    {
        if (m_error.isEmpty())
            m_error = m_in.error().isEmpty() ? kCorrupt : m_in.error();
        return Failed;
    }

    // Reads more data behind what is held; false at the end or on an error.
    bool fill()
    {
        if (m_pos > 0) {
            std::memmove(m_buf.data(), m_buf.constData() + m_pos, size_t(m_end - m_pos));
            m_end -= m_pos;
            m_pos = 0;
        }
        if (m_end + kChunk > m_buf.size()) {
            if (m_buf.size() >= kMaxToken) {
                m_error = kCorrupt + QStringLiteral("：XML标记过长");
                return false;
            }
            m_buf.resize(m_buf.size() * 2);
        }
        const qint64 got = m_in.read(m_buf.data() + m_end, m_buf.size() - m_end);
        if (got <= 0) {
            if (got < 0)
                m_error = m_in.error();
            return false;
        }
        m_end += got;
        return true;
    }
    bool want(qsizetype n)
    {
        while (m_end - m_pos < n)
            if (!fill())
                return false;
        return true;
    }
    // The offset from m_pos of needle at or after from; -1 when the data ends first.
    qsizetype find(const char *needle, qsizetype from)
    {
        const qsizetype len = qsizetype(std::strlen(needle));
        for (;;) {
            const QByteArrayView held(m_buf.constData() + m_pos, m_end - m_pos);
            const qsizetype at = held.indexOf(QByteArrayView(needle, len), from);
            if (at >= 0)
                return at;
            from = std::max<qsizetype>(from, held.size() - len + 1);
            if (!fill())
                return -1;
        }
    }
    bool skipPast(const char *needle)
    {
        const qsizetype at = find(needle, 2);
        if (at < 0)
            return false;
        m_pos += at + qsizetype(std::strlen(needle));
        return true;
    }

    Kind text()
    {
        // A short text without its '<' yet asks for more data first. fill() moves the held data
        // and may reallocate the buffer even when nothing more comes, so the search is redone.
        const char *p;
        const void *lt;
        for (bool more = true;;) {
            p = m_buf.constData();
            lt = findByte(p + m_pos, p + m_end, '<');
            if (lt || !more || m_end - m_pos >= kChunk / 2)
                break;
            more = fill();
        }
        qsizetype end = lt ? static_cast<const char *>(lt) - p : m_end;
        if (!lt) {
            // A piece of a long text: never cut an entity in two.
            const qsizetype amp = QByteArrayView(p + m_pos, end - m_pos).lastIndexOf('&');
            if (amp >= 0 && QByteArrayView(p + m_pos + amp, end - m_pos - amp).indexOf(';') < 0 && amp > 0)
                end = m_pos + amp;
        }
        m_text = QByteArrayView(p + m_pos, end - m_pos);
        m_cdata = false;
        m_pos = end;
        if (m_stack.empty()) {
            for (const char ch : m_text)
                if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n')
                    return fail();  // text outside the root
            return next();
        }
        return Text;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // A name read from p[e] up to a blank, "=", "/" or ">" (e left there) and, in the same pass,
    // where its local part starts (behind a prefix); returns the hash of the whole name that the
    // nesting check compares. Plain values, not a struct: one written and read back as a whole
    // stalls the processor on every tag.
    static uint32_t scanName(const char *p, qsizetype &e, qsizetype held, qsizetype &local)
    {
        local = e;
        uint32_t h = 2166136261u;
        for (; e < held; ++e) {
            const char c = p[e];
            if (c == '>' || c == '/' || c == '=' || isSpace(c))
                break;
            if (c == ':')
                local = e + 1;
            h = (h ^ uchar(c)) * 16777619u;
        }
        return h;
    }

    // The tag at m_pos, read in one pass (attribute values found with memchr); when the data
    // held ends inside it, more is read and the tag is read again.
    Kind element()
    {
        for (;;) {
            const int kind = tag();
            if (kind != kNeedMore)
                return Kind(kind);
            if (!fill())
                return fail();
        }
    }

    static constexpr int kNeedMore = -1;

    int tag()
    {
        const char *p = m_buf.constData() + m_pos;
        const qsizetype held = m_end - m_pos;  // at least 2: p[0] is '<'
        if (p[1] == '/') {
            qsizetype e = 2, local;
            const uint32_t h = scanName(p, e, held, local);
            const char *gt = findByte(p + e, p + held, '>');
            if (!gt)
                return kNeedMore;
            if (m_stack.empty() || m_stack.back() != h)
                return fail();
            m_name = QByteArrayView(p + local, e - local);
            m_stack.pop_back();
            m_pos += gt - p + 1;
            return End;
        }
        qsizetype e = 1, local;
        const uint32_t h = scanName(p, e, held, local);
        const qsizetype nameEnd = e;
        m_attrs.clear();
        bool selfClosing = false;
        for (;;) {
            while (e < held && isSpace(p[e]))
                ++e;
            if (e >= held)
                return kNeedMore;
            if (p[e] == '>')
                break;
            if (p[e] == '/') {
                if (e + 1 >= held)
                    return kNeedMore;
                if (p[e + 1] != '>')
                    return fail();
                selfClosing = true;
                ++e;
                break;
            }
            qsizetype attrLocal;
            scanName(p, e, held, attrLocal);
            const QByteArrayView attrName(p + attrLocal, e - attrLocal);
            while (e < held && isSpace(p[e]))
                ++e;
            if (e >= held)
                return kNeedMore;
            if (p[e] != '=' || attrName.isEmpty())
                return fail();
            ++e;
            while (e < held && isSpace(p[e]))
                ++e;
            if (e >= held)
                return kNeedMore;
            if (p[e] != '"' && p[e] != '\'')
                return fail();
            const char q = p[e++];
            const char *valueEnd = findByte(p + e, p + held, q);
            if (!valueEnd)
                return kNeedMore;
            m_attrs.emplace_back(attrName, QByteArrayView(p + e, valueEnd - (p + e)));
            e = valueEnd - p + 1;
        }
        if (nameEnd == 1 || (m_stack.empty() && m_sawRoot))
            return fail();
        m_name = QByteArrayView(p + local, nameEnd - local);
        m_pos += e + 1;
        m_sawRoot = true;
        if (selfClosing) {
            m_pendingEnd = true;
        } else {
            if (m_stack.size() > 4096)
                return fail();
            m_stack.push_back(h);
        }
        return Start;
    }

    PartStream &m_in;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    QByteArrayView m_name;
    QByteArrayView m_text;
    bool m_cdata = false;
    bool m_pendingEnd = false;
    bool m_sawRoot = false;
    std::vector<std::pair<QByteArrayView, QByteArrayView>> m_attrs;
    std::vector<uint32_t> m_stack;  // open elements by the hash of their names
    QString m_error;
};

void appendUtf8(uint32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Appends text with its entity and character references resolved; false for a reference that
// is not one.
bool appendDecoded(QByteArrayView raw, bool cdata, std::string &out)
{
    if (cdata) {
        out.append(raw.data(), size_t(raw.size()));
        return true;
    }
    qsizetype i = 0;
    while (i < raw.size()) {
        const char *ampAt = findByte(raw.data() + i, raw.data() + raw.size(), '&');
        const qsizetype amp = ampAt ? ampAt - raw.data() : -1;
        const qsizetype stop = amp < 0 ? raw.size() : amp;
        out.append(raw.data() + i, size_t(stop - i));
        if (amp < 0)
            break;
        const qsizetype semi = raw.indexOf(';', amp);
        if (semi < 0 || semi - amp > 12)
            return false;
        const QByteArrayView ref = raw.sliced(amp + 1, semi - amp - 1);
        if (ref == "amp")
            out += '&';
        else if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.startsWith('#') && ref.size() > 1) {
            const bool hex = ref[1] == 'x';
            const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
            uint32_t cp = 0;
            const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || cp == 0 || cp > 0x10FFFF ||
                (cp >= 0xD800 && cp < 0xE000))
                return false;
            appendUtf8(cp, out);
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}

// Collected text of a cell or string item, in UTF-8; false once it cannot fit in a cell.
inline bool collect(QByteArrayView raw, bool cdata, std::string &out)
{
    if (cdata || findByte(raw.data(), raw.data() + raw.size(), '&'))
        return appendDecoded(raw, cdata, out) && qsizetype(out.size()) <= kMaxCellChars * 4;
    // Most values hold no reference: copied as they are.
    out.append(raw.data(), size_t(raw.size()));
    // A character takes at most four bytes, so past this the text is too long whatever it holds.
    return qsizetype(out.size()) <= kMaxCellChars * 4;
}

bool collect(const XmlScanner &xml, std::string &out)
{
    return collect(xml.text(), xml.cdata(), out);
}

// The text of a cell or string item decoded from its UTF-8 into one buffer kept from item to item:
// a million cells allocate nothing each. Decodes as QString::fromUtf8 does.
class CellText {
public:
    // False once the text is longer than a cell holds.
    bool decode(const std::string &utf8) { return decode(QByteArrayView(utf8.data(), qsizetype(utf8.size()))); }
    bool decode(QByteArrayView in)
    {
        const qsizetype need = m_decoder.requiredSpace(in.size());
        if (qsizetype(m_buf.size()) < need)
            m_buf.resize(size_t(need));
        m_size = m_decoder.appendToBuffer(m_buf.data(), in) - m_buf.data();
        return m_size <= kMaxCellChars;
    }
    QStringView view() const { return QStringView(m_buf.data(), m_size); }

private:
    QStringDecoder m_decoder{QStringConverter::Utf8,
                             QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
    std::vector<QChar> m_buf;
    qsizetype m_size = 0;
};

bool readSharedStrings(PartStream &part, WorkbookBuilder &builder, QString *error)
{
    XmlScanner xml(part);
    int phonetic = 0;
    bool inItem = false, inText = false;
    std::string item;
    CellText text;
    for (;;) {
        QByteArrayView plain;
        if (phonetic == 0 && !inItem && xml.plainItem(plain)) {
            // A text without references is decoded as it stands, without a copy.
            if (findByte(plain.data(), plain.data() + plain.size(), '&')) {
                item.clear();
                if (!collect(plain, false, item)) {
                    *error = qsizetype(item.size()) > kMaxCellChars * 4 ? kCellTooLong : kCorrupt;
                    return false;
                }
                plain = QByteArrayView(item.data(), qsizetype(item.size()));
            }
            if (!text.decode(plain)) {
                *error = kCellTooLong;
                return false;
            }
            builder.addSharedString(text.view());
            continue;
        }
        switch (xml.next()) {
        case XmlScanner::Start:
            if (is(xml.name(), "si")) {
                inItem = true;
                item.clear();
            } else if (is(xml.name(), "rPh")) {
                ++phonetic;
            } else if (is(xml.name(), "t")) {
                inText = inItem && phonetic == 0;
                QByteArrayView raw;
                if (xml.plainContent(raw)) {
                    if (inText && !collect(raw, false, item)) {
                        *error = qsizetype(item.size()) > kMaxCellChars * 4 ? kCellTooLong : kCorrupt;
                        return false;
                    }
                    inText = false;
                }
            }
            break;
        case XmlScanner::End:
            if (is(xml.name(), "si")) {
                if (!text.decode(item)) {
                    *error = kCellTooLong;
                    return false;
                }
                builder.addSharedString(text.view());
                inItem = false;
            } else if (is(xml.name(), "rPh")) {
                --phonetic;
            }
            inText = false;
            break;
        case XmlScanner::Text:
            if (inText && !collect(xml, item)) {
                *error = qsizetype(item.size()) > kMaxCellChars * 4 ? kCellTooLong : kCorrupt;
                return false;
            }
            break;
        case XmlScanner::Done:
            return true;
        case XmlScanner::Failed:
            *error = xml.error();
            return false;
        }
    }
}

bool parseNumber(const std::string &v, double &out)
{
    const char *b = v.data(), *e = b + v.size();
    while (b < e && (*b == ' ' || *b == '\t' || *b == '\r' || *b == '\n'))
        ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r' || e[-1] == '\n'))
        --e;
    if (b < e && *b == '+')
        ++b;
    const auto res = std::from_chars(b, e, out);
    return b < e && res.ec == std::errc() && res.ptr == e && std::isfinite(out);
}

bool parseIndex(QByteArrayView v, uint32_t &out)
{
    uint64_t x = 0;
    bool any = false;
    for (const char ch : v) {
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')
            continue;
        if (ch < '0' || ch > '9' || x > 0xFFFFFFFFull / 10)
            return false;
        x = x * 10 + uint64_t(ch - '0');
        any = true;
    }
    if (!any || x > 0xFFFFFFFFull)
        return false;
    out = uint32_t(x);
    return true;
}

// "C3" -> column 2, row 2.
bool parseCellRef(QByteArrayView ref, uint32_t &col, uint32_t &row)
{
    qsizetype i = 0;
    uint32_t c = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        c = c * 26 + uint32_t((ref[i] & ~0x20) - 'A' + 1);
        if (c > CellSink::kMaxCols)
            return false;
        ++i;
    }
    uint32_t r = 0;
    if (!parseIndex(ref.sliced(i), r) || c == 0 || r == 0 || i == 0)
        return false;
    col = c - 1;
    row = r - 1;
    return true;
}

struct SheetContext {
    const std::vector<uint8_t> &xfKind;
    bool date1904;
};

// The cells of <sheetData>, straight into the sheet.
bool readSheet(PartStream &part, const SheetContext &ctx, CellSink &out, QString *error)
{
    XmlScanner xml(part);
    uint32_t row = 0;
    int64_t lastRow = -1;
    int64_t lastCol = -1;
    bool inSheetData = false;
    // The cell being read.
    bool inCell = false, inValue = false, inInline = false, inText = false;
    bool hasValue = false, hasInline = false;
    int phonetic = 0;
    uint32_t col = 0, cellRow = 0, style = 0;
    char type[16];
    qsizetype typeLength = 0;
    std::string value, inlineText;
    CellText text;

    // A value or text that could not be collected: too long for a cell, or a bad reference.
    const auto textFailed = [&]() {
        *error = std::max(value.size(), inlineText.size()) > size_t(kMaxCellChars) * 4 ? kCellTooLong : kCorrupt;
        return false;
    };

    const auto finishCell = [&]() -> bool {
        const QByteArrayView t(type, typeLength);
        if (is(t, "inlineStr")) {
            if (!hasInline && !hasValue)
                return true;
            if (!text.decode(hasInline ? inlineText : value)) {
                *error = kCellTooLong;
                return false;
            }
            return out.addText(cellRow, col, text.view());
        }
        if (!hasValue)
            return true;  // a formatted cell without content
        if (is(t, "s")) {
            uint32_t i = 0;
            return parseIndex(QByteArrayView(value.data(), qsizetype(value.size())), i) &&
                   out.addShared(cellRow, col, i);
        }
        if (is(t, "str") || is(t, "e") || is(t, "d")) {
            if (!text.decode(value)) {
                *error = kCellTooLong;
                return false;
            }
            if (is(t, "d")) {
                const auto serial = dateTextToSerial(text.view());
                return serial ? out.addNumber(cellRow, col, *serial, CellKind::Date)
                              : out.addText(cellRow, col, text.view());
            }
            return out.addText(cellRow, col, text.view(), is(t, "e") ? CellKind::Error : CellKind::Text);
        }
        if (is(t, "b")) {
            const bool on = value == "1" || value == "true";
            return out.addNumber(cellRow, col, on ? 1 : 0, CellKind::Boolean);
        }
        double v = 0;
        if (!parseNumber(value, v))
            return false;
        uint8_t kind = style < ctx.xfKind.size() ? ctx.xfKind[style] : uint8_t(NotDate);
        if (v < 0 || v > kLastSerial)
            kind = NotDate;  // no date a workbook can show
        // Serials are kept in the 1900 system; a time of day is the same in both.
        if (kind == DateFormat && ctx.date1904)
            v += 1462;
        return out.addNumber(cellRow, col, v, kind != NotDate ? CellKind::Date : CellKind::Number);
    };

    const auto startCell = [&](QByteArrayView ref, QByteArrayView t, QByteArrayView s) {
        inCell = true;
        hasValue = hasInline = false;
        phonetic = 0;
        value.clear();
        // A cell past column XFD or the last row, by its reference or by counting on, is damage,
        // whether it holds a value or not.
        if (ref.isEmpty()) {
            if (lastCol + 1 >= int64_t(CellSink::kMaxCols))
                return false;
            col = uint32_t(lastCol + 1);
            cellRow = row;
        } else if (!parseCellRef(ref, col, cellRow) || col >= CellSink::kMaxCols || cellRow >= CellSink::kMaxRows) {
            return false;
        }
        lastCol = col;
        const qsizetype n = std::min<qsizetype>(t.size(), sizeof type - 1);
        if (n > 0)  // a missing attribute has no data at all
            std::memcpy(type, t.data(), size_t(n));
        typeLength = n;
        style = 0;
        if (!s.isEmpty())
            parseIndex(s, style);
        return true;
    };
    const auto endCell = [&]() {
        inCell = inValue = inInline = inText = false;
        if (finishCell())
            return true;
        if (error->isEmpty())
            *error = kCorrupt;
        return false;
    };

    for (;;) {
        // Most cells are taken whole, in one step.
        QByteArrayView ref, t, s, v;
        if (inSheetData && !inCell && xml.plainCell(ref, t, s, v)) {
            if (!startCell(ref, t, s))
                return false;
            hasValue = true;
            if (!collect(v, false, value))
                return textFailed();
            if (!endCell())
                return false;
            continue;
        }
        switch (xml.next()) {
        case XmlScanner::Start: {
            const QByteArrayView name = xml.name();
            if (!inSheetData) {
                inSheetData = is(name, "sheetData");
            } else if (inCell) {
                QByteArrayView raw;
                if (is(name, "v")) {
                    hasValue = true;
                    if (!xml.plainContent(raw))
                        inValue = true;
                    else if (!collect(raw, false, value))
                        return textFailed();
                } else if (is(name, "is")) {
                    inInline = hasInline = true;
                    inlineText.clear();
                } else if (is(name, "rPh")) {
                    ++phonetic;
                } else if (is(name, "t")) {
                    inText = inInline && phonetic == 0;
                    if (xml.plainContent(raw)) {
                        if (inText && !collect(raw, false, inlineText))
                            return textFailed();
                        inText = false;
                    }
                }
            } else if (is(name, "row")) {
                uint32_t n = 0;
                const QByteArrayView r = xml.attribute("r");
                // Counted in 64 bits: a row after row 4294967295 would wrap to the first one.
                const int64_t next = !r.isEmpty() && parseIndex(r, n) && n > 0 ? int64_t(n) - 1 : lastRow + 1;
                if (next >= int64_t(CellSink::kMaxRows))
                    return false;  // past the last row a worksheet has: a damaged file
                row = uint32_t(next);
                lastRow = next;
                lastCol = -1;
            } else if (is(name, "c")) {
                if (!startCell(xml.attribute("r"), xml.attribute("t"), xml.attribute("s")))
                    return false;
            }
            break;
        }
        case XmlScanner::End: {
            const QByteArrayView name = xml.name();
            if (is(name, "sheetData")) {
                inSheetData = false;
            } else if (inCell) {
                if (is(name, "c")) {
                    if (!endCell())
                        return false;
                } else if (is(name, "v")) {
                    inValue = false;
                } else if (is(name, "is")) {
                    inInline = false;
                } else if (is(name, "rPh")) {
                    --phonetic;
                } else if (is(name, "t")) {
                    inText = false;
                }
            }
            break;
        }
        case XmlScanner::Text:
            if ((inValue && !collect(xml, value)) || (inText && !collect(xml, inlineText)))
                return textFailed();
            break;
        case XmlScanner::Done:
            return true;
        case XmlScanner::Failed:
            *error = xml.error();
            return false;
        }
    }
}

// The archive from a file or from memory.
zip_t *openArchive(const WorkbookSource &source, QString *error)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *src =
        source.data ? zip_source_buffer_create(source.data->constData(), zip_uint64_t(source.data->size()), 0, &ze)
                    : zip_source_file_create(source.fileName.toUtf8().constData(), 0, -1, &ze);
    zip_t *zip = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
    if (!zip) {
        if (src)
            zip_source_free(src);
        *error = kCorrupt + QStringLiteral(">>") + QString::fromUtf8(zip_error_strerror(&ze));
    }
    zip_error_fini(&ze);
    return zip;
}

}  // namespace

bool readXlsx(const WorkbookSource &source, WorkbookBuilder &builder, QString *error)
{
    ZipArchive archive;
    archive.zip = openArchive(source, error);
    if (!archive.zip)
        return false;
    zip_t *zip = archive.zip;

    // The package's root relationships name the workbook part.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (const auto rootRels = readEntry(zip, QStringLiteral("_rels/.rels"), error)) {
        for (const auto &rel : readRelationships(*rootRels, QString()))
            if (rel.type == QLatin1String("officeDocument"))
                workbookPart = rel.target;
    } else if (!error->isEmpty()) {
        return false;
    }
    const auto workbookXml = readEntry(zip, workbookPart, error);
    if (!workbookXml) {
        if (error->isEmpty())
            *error = QStringLiteral("不是Excel文件");
        return false;
    }
    const QString baseDir = dirOf(workbookPart);
    QHash<QString, Relationship> rels;
    if (const auto relsXml = readEntry(zip, relsOf(workbookPart), error))
        rels = readRelationships(*relsXml, baseDir);
    else if (!error->isEmpty())
        return false;

    // Sheets in workbook order, and the date system.
    struct SheetRef {
        QString name;
        QString part;
    };
    std::vector<SheetRef> sheets;
    bool date1904 = false;
    {
        QXmlStreamReader xml(*workbookXml);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("workbookPr")) {
                date1904 = isTrue(a.value(QLatin1String("date1904")));
            } else if (xml.name() == QLatin1String("sheet")) {
                QString rid;
                for (const auto &attr : a)
                    if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty())
                        rid = attr.value().toString();
                const auto rel = rels.value(rid);
                sheets.push_back({a.value(QLatin1String("name")).toString(), rel.target});
            }
        }
        if (xml.hasError()) {
            *error = kCorrupt;
            return false;
        }
    }

    QString sharedPart, stylesPart;
    for (const auto &rel : rels) {
        if (rel.type == QLatin1String("sharedStrings"))
            sharedPart = rel.target;
        else if (rel.type == QLatin1String("styles"))
            stylesPart = rel.target;
    }

    // The shared strings come first: cells refer to them by index.
    if (!sharedPart.isEmpty()) {
        PartStream part(builder);
        if (part.open(zip, sharedPart, error)) {
            if (!readSharedStrings(part, builder, error))
                return false;
        } else if (!error->isEmpty()) {
            return false;
        }
    }

    std::vector<uint8_t> xfKind;
    if (!stylesPart.isEmpty()) {
        const auto data = readEntry(zip, stylesPart, error);
        if (!data && !error->isEmpty())
            return false;
        if (data)
            xfKind = readDateStyles(*data);
    }

    const SheetContext ctx{xfKind, date1904};
    // Each part is read once, however many sheets name it: the sheet that read it by archive entry.
    QHash<zip_int64_t, int> readBy;
    for (const SheetRef &ref : sheets) {
        const int index = builder.addSheet(ref.name);
        if (ref.part.isEmpty())  // a dangling reference: no cells
            continue;
        PartStream part(builder);
        if (!part.open(zip, ref.part, error)) {
            if (error->isEmpty())
                *error = kCorrupt + QStringLiteral("：缺少工作表") + ref.name;
            return false;
        }
        if (const auto same = readBy.constFind(part.index()); same != readBy.constEnd()) {
            builder.shareCells(index, *same);
            continue;
        }
        readBy.insert(part.index(), index);
        CellSink cells(builder, index);
        if (!readSheet(part, ctx, cells, error)) {
            if (error->isEmpty())
                *error = kCorrupt;
            return false;
        }
    }
    for (int i = 0; i < int(sheets.size()); ++i)
        builder.finishSheet(i);
    return true;
}

}  // namespace wb
