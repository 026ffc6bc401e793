// .xls reading: the compound file that holds the workbook stream, then the BIFF8 records of that
// stream. Every length and offset comes from the file and is checked before use; a check that
// fails ends the read with an error text. Nothing is allocated beyond what the file's own size
// can justify.
#include "platform/WorkbookBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace wb {

namespace {

const QString kCorrupt = QStringLiteral("Excel文件已损坏");

uint16_t le16(const char *p)
{
    return uint16_t(uchar(p[0]) | uchar(p[1]) << 8);
}

uint32_t le32(const char *p)
{
    return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16;
}

double leDouble(const char *p)
{
    const uint64_t bits = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// --- compound file -----------------------------------------------------------------------------

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

class CompoundFile {
public:
    explicit CompoundFile(QByteArrayView file) : m_file(file) {}

    bool open(QString *error);
    // The stream of the first entry named name (without regard to case); nothing when there is
    // none. A damaged stream sets error.
    std::optional<QByteArray> stream(QStringView name, QString *error);

private:
    // Appends the blocks of a chain in table, from start, to out until it holds size bytes (or to
    // the chain's end when size is unknown). False for a chain that loops, leaves the table or
    // the file, or ends early.
    bool readChain(const std::vector<uint32_t> &table, uint32_t start, std::optional<uint64_t> size, bool mini,
                   QByteArray &out) const;

    QByteArrayView m_file;
    uint32_t m_sectorSize = 512;
    uint32_t m_miniSectorSize = 64;
    uint32_t m_miniCutoff = 4096;
    bool m_version4 = false;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    QByteArray m_miniStream;
    QByteArray m_directory;
};

bool CompoundFile::readChain(const std::vector<uint32_t> &table, uint32_t start, std::optional<uint64_t> size,
                             bool mini, QByteArray &out) const
{
    const uint32_t block = mini ? m_miniSectorSize : m_sectorSize;
    const QByteArrayView source = mini ? QByteArrayView(m_miniStream) : m_file;
    const qsizetype base = mini ? 0 : qsizetype(m_sectorSize);  // sector 0 follows the header
    out.clear();
    if (size) {
        if (*size > uint64_t(source.size()))
            return false;
        out.reserve(qsizetype(*size));
    }
    uint32_t id = start;
    size_t steps = 0;
    while (size ? uint64_t(out.size()) < *size : id != kEndOfChain) {
        if (id >= table.size() || ++steps > table.size())
            return false;
        const qint64 at = base + qint64(id) * block;
        qint64 take = block;
        if (size)
            take = std::min<qint64>(take, qint64(*size) - out.size());
        if (at + take > source.size()) {
            // The last sector of a file may be cut short by writers that do not pad it.
            take = source.size() - at;
            if (take <= 0 || size)
                return false;
        }
        out.append(source.data() + at, take);
        id = table[id];
    }
    return true;
}

bool CompoundFile::open(QString *error)
{
    const char *h = m_file.data();
    if (m_file.size() < 512 || std::memcmp(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0) {
        *error = kCorrupt;
        return false;
    }
    const uint16_t major = le16(h + 0x1A);
    const uint16_t sectorShift = le16(h + 0x1E);
    const uint16_t miniShift = le16(h + 0x20);
    if (!((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)) || miniShift != 6) {
        *error = kCorrupt + QStringLiteral("：不支持的复合文件格式");
        return false;
    }
    m_version4 = major == 4;
    m_sectorSize = 1u << sectorShift;
    m_miniSectorSize = 1u << miniShift;
    m_miniCutoff = le32(h + 0x38);
    const uint64_t sectors = uint64_t(m_file.size()) / m_sectorSize;  // an upper bound
    const uint32_t perSector = m_sectorSize / 4;

    // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
    const uint32_t fatSectors = le32(h + 0x2C);
    if (fatSectors > sectors) {
        *error = kCorrupt;
        return false;
    }
    std::vector<uint32_t> fatIds;
    fatIds.reserve(fatSectors);
    for (uint32_t i = 0; i < 109 && fatIds.size() < fatSectors; ++i)
        fatIds.push_back(le32(h + 0x4C + 4 * i));
    uint32_t difat = le32(h + 0x44);
    for (uint64_t steps = 0; fatIds.size() < fatSectors; ++steps) {
        const qint64 at = qint64(difat + uint64_t(1)) * m_sectorSize;
        if (difat >= kEndOfChain - 1 || steps > sectors || at + m_sectorSize > m_file.size()) {
            *error = kCorrupt;
            return false;
        }
        for (uint32_t i = 0; i + 1 < perSector && fatIds.size() < fatSectors; ++i)
            fatIds.push_back(le32(h + at + 4 * i));
        difat = le32(h + at + 4 * (perSector - 1));
    }
    m_fat.reserve(size_t(fatSectors) * perSector);
    for (const uint32_t id : fatIds) {
        const qint64 at = qint64(id + uint64_t(1)) * m_sectorSize;
        if (at + m_sectorSize > m_file.size()) {
            *error = kCorrupt;
            return false;
        }
        for (uint32_t i = 0; i < perSector; ++i)
            m_fat.push_back(le32(h + at + 4 * i));
    }

    if (!readChain(m_fat, le32(h + 0x30), std::nullopt, false, m_directory) || m_directory.size() < 128 ||
        le16(m_directory.constData() + 0x40) == 0 || uchar(m_directory[0x42]) != 5) {
        *error = kCorrupt;
        return false;
    }
    QByteArray miniFatBytes;
    const uint32_t miniFatStart = le32(h + 0x3C);
    if (miniFatStart != kEndOfChain && !readChain(m_fat, miniFatStart, std::nullopt, false, miniFatBytes)) {
        *error = kCorrupt;
        return false;
    }
    m_miniFat.resize(size_t(miniFatBytes.size()) / 4);
    for (size_t i = 0; i < m_miniFat.size(); ++i)
        m_miniFat[i] = le32(miniFatBytes.constData() + 4 * i);
    // The root entry's stream is the mini stream that holds the small streams.
    const char *root = m_directory.constData();
    const uint64_t miniSize =
        m_version4 ? uint64_t(le32(root + 0x78)) | uint64_t(le32(root + 0x7C)) << 32 : le32(root + 0x78);
    if (miniSize > 0 && !readChain(m_fat, le32(root + 0x74), miniSize, false, m_miniStream)) {
        *error = kCorrupt;
        return false;
    }
    return true;
}

std::optional<QByteArray> CompoundFile::stream(QStringView name, QString *error)
{
    for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
        const char *e = m_directory.constData() + at;
        const uint16_t nameBytes = le16(e + 0x40);
        if (uchar(e[0x42]) != 2 || nameBytes < 2 || nameBytes > 64 || nameBytes % 2)
            continue;
        QString entry(nameBytes / 2 - 1, Qt::Uninitialized);
        for (qsizetype i = 0; i < entry.size(); ++i)
            entry[i] = QChar(le16(e + 2 * i));
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Version 3 files may leave garbage in the size's high half.
        const uint64_t size = m_version4 ? uint64_t(le32(e + 0x78)) | uint64_t(le32(e + 0x7C)) << 32 : le32(e + 0x78);
        const bool mini = size < m_miniCutoff;
        QByteArray data;
        if (!readChain(mini ? m_miniFat : m_fat, le32(e + 0x74), size, mini, data)) {
            *error = kCorrupt;
            return std::nullopt;
        }
        return data;
    }
    return std::nullopt;
}

// --- BIFF8 records -----------------------------------------------------------------------------

enum Record : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

struct RecordView {
    uint16_t type = 0;
    QByteArrayView data;
};

// Walks the records of a stream; next() is false at the stream's end or at a record that runs
// past it (then broken() is true).
class Records {
public:
    Records(QByteArrayView stream, qsizetype from) : m_stream(stream), m_pos(from) {}
    bool next(RecordView &r)
    {
        if (m_pos + 4 > m_stream.size()) {
            m_broken = m_pos != m_stream.size();
            return false;
        }
        const uint16_t length = le16(m_stream.data() + m_pos + 2);
        if (m_pos + 4 + length > m_stream.size()) {
            m_broken = true;
            return false;
        }
        r.type = le16(m_stream.data() + m_pos);
        r.data = m_stream.sliced(m_pos + 4, length);
        m_pos += 4 + length;
        return true;
    }
    // The CONTINUE records that follow, appended to parts.
    void continues(std::vector<QByteArrayView> &parts)
    {
        while (m_pos + 4 <= m_stream.size() && le16(m_stream.data() + m_pos) == kContinue) {
            RecordView r;
            if (!next(r))
                return;
            parts.push_back(r.data);
        }
    }
    bool broken() const { return m_broken; }

private:
    QByteArrayView m_stream;
    qsizetype m_pos;
    bool m_broken = false;
};

// Reads across a record and its CONTINUE records. The characters of a string that goes on in the
// next part are preceded there by a new flags byte that says whether they are 8 or 16 bits wide.
class PartReader {
public:
    explicit PartReader(std::vector<QByteArrayView> parts) : m_parts(std::move(parts)) {}

    bool u8(uint8_t &v)
    {
        if (!settle())
            return false;
        v = uchar(m_parts[m_part][m_pos++]);
        return true;
    }
    bool u16(uint16_t &v)
    {
        uint8_t a, b;
        if (!u8(a) || !u8(b))
            return false;
        v = uint16_t(a | b << 8);
        return true;
    }
    bool u32(uint32_t &v)
    {
        uint16_t a, b;
        if (!u16(a) || !u16(b))
            return false;
        v = uint32_t(a) | uint32_t(b) << 16;
        return true;
    }
    bool skip(uint64_t n)
    {
        while (n > 0) {
            if (!settle())
                return false;
            const qsizetype take = qsizetype(std::min<uint64_t>(n, uint64_t(m_parts[m_part].size() - m_pos)));
            m_pos += take;
            n -= uint64_t(take);
        }
        return true;
    }
    bool chars(uint32_t count, bool wide, QString &out)
    {
        out.clear();
        out.reserve(qsizetype(std::min<uint32_t>(count, 65535)));
        while (count > 0) {
            if (m_part >= m_parts.size())
                return false;
            if (m_pos == m_parts[m_part].size()) {
                if (++m_part >= m_parts.size())
                    return false;
                m_pos = 0;
                if (m_parts[m_part].isEmpty())
                    return false;
                wide = uchar(m_parts[m_part][m_pos++]) & 1;
            }
            const QByteArrayView part = m_parts[m_part];
            const qsizetype avail = (part.size() - m_pos) / (wide ? 2 : 1);
            if (avail == 0)
                return false;  // half a character before the part's end
            const qsizetype n = std::min<qsizetype>(count, avail);
            const char *p = part.data() + m_pos;
            if (wide) {
                for (qsizetype i = 0; i < n; ++i)
                    out.append(QChar(le16(p + 2 * i)));
            } else {
                out.append(QString::fromLatin1(p, n));
            }
            m_pos += n * (wide ? 2 : 1);
            count -= uint32_t(n);
        }
        return true;
    }
    // A string with a 16-bit (or 8-bit) count, flags, optional rich-text runs and phonetic data.
    bool string(bool shortCount, QString &out)
    {
        uint16_t count = 0;
        uint8_t narrow = 0, flags = 0;
        if (shortCount ? !u8(narrow) : !u16(count))
            return false;
        if (shortCount)
            count = narrow;
        if (!u8(flags))
            return false;
        uint16_t runs = 0;
        uint32_t phonetic = 0;
        if ((flags & 0x08) && !u16(runs))
            return false;
        if ((flags & 0x04) && !u32(phonetic))
            return false;
        return chars(count, flags & 1, out) && skip(uint64_t(runs) * 4) && skip(phonetic);
    }

private:
    // Moves past exhausted parts; false at the end of the last.
    bool settle()
    {
        while (m_part < m_parts.size() && m_pos >= m_parts[m_part].size()) {
            ++m_part;
            m_pos = 0;
        }
        return m_part < m_parts.size();
    }
    std::vector<QByteArrayView> m_parts;
    size_t m_part = 0;
    qsizetype m_pos = 0;
};

// RK: a number stored in 32 bits, either an integer or the top of a double, maybe times 100.
double rkValue(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

QString errorCodeText(uint8_t code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

struct Globals {
    bool date1904 = false;
    std::vector<uint16_t> xfFormat;  // each XF's number format
    struct Format {
        uint16_t id;
        FormatKind kind;
        bool timeOfDay;
    };
    std::vector<Format> customFormats;
    struct Sheet {
        QString name;
        uint32_t offset;
    };
    std::vector<Sheet> sheets;
};

class SheetReader {
public:
    SheetReader(const Globals &g, CellSink &out) : m_globals(g), m_out(out)
    {
        m_xf.reserve(g.xfFormat.size());
        for (const uint16_t id : g.xfFormat) {
            Globals::Format f{id, NotDate, false};
            f.kind = builtinFormatKind(id, &f.timeOfDay);
            for (const Globals::Format &custom : g.customFormats)
                if (custom.id == id)
                    f = custom;
            m_xf.push_back(f);
        }
    }

    bool number(uint32_t row, uint32_t col, uint16_t xf, double v)
    {
        if (!std::isfinite(v))
            return m_out.addText(row, col, QStringLiteral("#NUM!"), CellKind::Error);
        const Globals::Format format = xf < m_xf.size() ? m_xf[xf] : Globals::Format{0, NotDate, false};
        FormatKind kind = format.kind;
        if (v < 0 || v > kLastSerial)
            kind = NotDate;  // no date a workbook can show
        // A date shown without its time of day is that day, as the sheet shows it.
        if (kind == DateFormat && !format.timeOfDay)
            v = std::floor(v);
        // Serials are kept in the 1900 system; a time of day is the same in both.
        if (kind == DateFormat && m_globals.date1904)
            v += 1462;
        return m_out.addNumber(row, col, v, kind != NotDate ? CellKind::Date : CellKind::Number);
    }

    // One record of the sheet's substream; false for a record that is too short or a cell out of
    // bounds.
    bool record(const RecordView &r, Records &records)
    {
        const char *d = r.data.data();
        const qsizetype n = r.data.size();
        if (r.type == kString) {
            if (!m_pendingString)
                return true;
            std::vector<QByteArrayView> parts{r.data};
            records.continues(parts);
            PartReader reader(std::move(parts));
            QString text;
            const bool ok = reader.string(false, text) && m_out.addText(m_pendingRow, m_pendingCol, text);
            m_pendingString = false;
            return ok;
        }
        switch (r.type) {
        case kLabelSst:
        case kLabel:
        case kRString:
        case kNumber:
        case kRk:
        case kMulRk:
        case kBoolErr:
        case kFormula:
            m_pendingString = false;  // a STRING follows its formula at once
            if (n < 6)
                return false;
            break;
        default:
            return true;
        }
        const uint16_t row = le16(d), col = le16(d + 2), xf = le16(d + 4);
        // Cells of a fixed size that come with another size are damage, not a variant.
        switch (r.type) {
        case kLabelSst:
            return n == 10 && m_out.addShared(row, col, le32(d + 6));
        case kLabel:
        case kRString: {
            PartReader reader({r.data.sliced(6)});
            QString text;
            return reader.string(false, text) && m_out.addText(row, col, text);
        }
        case kNumber:
            return n == 14 && number(row, col, xf, leDouble(d + 6));
        case kRk:
            return n == 10 && number(row, col, xf, rkValue(le32(d + 6)));
        case kMulRk: {
            // row, first column, (xf, rk) per cell, last column
            const qsizetype cells = (n - 6) / 6;
            if (n < 12 || (n - 6) % 6 != 0 || le16(d + n - 2) != col + cells - 1)
                return false;
            for (qsizetype i = 0; i < cells; ++i) {
                const char *cell = d + 4 + 6 * i;
                if (!number(row, uint32_t(col + i), le16(cell), rkValue(le32(cell + 2))))
                    return false;
            }
            return true;
        }
        case kBoolErr:
            if (n != 8)
                return false;
            return d[7] ? m_out.addText(row, col, errorCodeText(uchar(d[6])), CellKind::Error)
                        : m_out.addNumber(row, col, d[6] ? 1 : 0, CellKind::Boolean);
        case kFormula: {
            // row, column, xf, result, flags, a reserved word, then the expression's size and bytes
            if (n < 22 || 22 + le16(d + 20) > n)
                return false;
            // The cached result: a double, or a marker 0xFFFF in its top bytes and a type.
            if (le16(d + 12) != 0xFFFF)
                return number(row, col, xf, leDouble(d + 6));
            switch (uchar(d[6])) {
            case 0:  // text, in the STRING record that follows
                m_pendingString = true;
                m_pendingRow = row;
                m_pendingCol = col;
                return true;
            case 1:
                return m_out.addNumber(row, col, d[8] ? 1 : 0, CellKind::Boolean);
            case 2:
                return m_out.addText(row, col, errorCodeText(uchar(d[8])), CellKind::Error);
            default:  // an empty text
                return true;
            }
        }
        }
        return true;
    }

private:
    const Globals &m_globals;
    CellSink &m_out;
    std::vector<Globals::Format> m_xf;
    bool m_pendingString = false;
    uint16_t m_pendingRow = 0;
    uint16_t m_pendingCol = 0;
};

bool readBof(const RecordView &r, uint16_t wantType, bool *biff8)
{
    if (r.type != kBof || r.data.size() < 4)
        return false;
    *biff8 = le16(r.data.data()) == 0x0600;
    return le16(r.data.data() + 2) == wantType;
}

bool readGlobals(QByteArrayView stream, Globals &g, WorkbookBuilder &builder, QString *error)
{
    Records records(stream, 0);
    RecordView r;
    bool biff8 = false;
    if (!records.next(r) || !readBof(r, 0x0005, &biff8)) {
        *error = kCorrupt;
        return false;
    }
    if (!biff8) {
        *error = QStringLiteral("不支持的Excel版本（请另存为Excel 97-2003或xlsx格式）");
        return false;
    }
    while (records.next(r)) {
        const char *d = r.data.data();
        const qsizetype n = r.data.size();
        switch (r.type) {
        case kEof:
            return true;
        case kFilePass:
            *error = QStringLiteral("文件有密码保护");
            return false;
        case kDateMode:
            g.date1904 = n >= 2 && le16(d) == 1;
            break;
        case kXf:
            if (n != 20) {
                *error = kCorrupt;
                return false;
            }
            g.xfFormat.push_back(le16(d + 2));
            break;
        case kFormat: {
            if (n < 2)
                break;
            PartReader reader({r.data.sliced(2)});
            QString code;
            Globals::Format f{le16(d), NotDate, false};
            if (reader.string(false, code)) {
                f.kind = formatCodeKind(code, &f.timeOfDay);
                g.customFormats.push_back(f);
            }
            break;
        }
        case kBoundSheet: {
            if (n < 8)
                break;
            PartReader reader({r.data.sliced(6)});
            QString name;
            if (!reader.string(true, name)) {
                *error = kCorrupt;
                return false;
            }
            if (uchar(d[5]) == 0)  // a worksheet, not a chart or macro sheet
                g.sheets.push_back({name, le32(d)});
            break;
        }
        case kSst: {
            std::vector<QByteArrayView> parts{r.data};
            records.continues(parts);
            PartReader reader(std::move(parts));
            uint32_t total = 0, unique = 0;
            if (!reader.u32(total) || !reader.u32(unique)) {
                *error = kCorrupt;
                return false;
            }
            // A count past what the data holds fails at the first string that is not there.
            QString text;
            for (uint32_t i = 0; i < unique; ++i) {
                if (!reader.string(false, text)) {
                    *error = kCorrupt;
                    return false;
                }
                builder.addSharedString(text);
            }
            break;
        }
        default:
            break;
        }
    }
    *error = kCorrupt;  // no EOF
    return false;
}

}  // namespace

bool readXls(QByteArrayView bytes, WorkbookBuilder &builder, QString *error)
{
    CompoundFile cfb(bytes);
    if (!cfb.open(error))
        return false;
    std::optional<QByteArray> stream = cfb.stream(u"Workbook", error);
    if (!stream && error->isEmpty() && cfb.stream(u"Book", error))
        *error = QStringLiteral("不支持的Excel版本（请另存为Excel 97-2003或xlsx格式）");
    if (!stream) {
        if (error->isEmpty())
            *error = QStringLiteral("不是Excel文件");
        return false;
    }

    Globals g;
    if (!readGlobals(*stream, g, builder, error))
        return false;
    for (const Globals::Sheet &s : g.sheets) {
        const int index = builder.addSheet(s.name);
        Records records(*stream, qsizetype(std::min<uint64_t>(s.offset, uint64_t(stream->size()))));
        RecordView r;
        bool biff8 = false;
        if (!records.next(r) || r.type != kBof) {
            *error = kCorrupt;
            return false;
        }
        if (!readBof(r, 0x0010, &biff8))
            continue;  // not a worksheet: no cells
        CellSink cells(builder, index);
        SheetReader reader(g, cells);
        // Embedded charts bring BOF..EOF blocks of their own.
        int depth = 1;
        while (depth > 0 && records.next(r)) {
            if (r.type == kBof) {
                ++depth;
            } else if (r.type == kEof) {
                --depth;
            } else if (depth == 1 && !reader.record(r, records)) {
                *error = kCorrupt;
                return false;
            }
        }
        if (depth > 0) {
            *error = kCorrupt;
            return false;
        }
    }
    for (int i = 0; i < int(g.sheets.size()); ++i)
        builder.finishSheet(i);
    return true;
}

}  // namespace wb
