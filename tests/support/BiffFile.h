// Hand-made .xls files for the tests: BIFF8 records in a compound file of 512-byte sectors, the
// workbook stream padded to at least 4,096 bytes so that it lives in the regular sectors.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>
#include <vector>

namespace biff {

inline void put16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

inline void put32(QByteArray &out, uint32_t v)
{
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

inline void putDouble(QByteArray &out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(out, uint32_t(bits));
    put32(out, uint32_t(bits >> 32));
}

inline QByteArray record(uint16_t type, const QByteArray &data)
{
    QByteArray out;
    put16(out, type);
    put16(out, uint16_t(data.size()));
    return out + data;
}

// The characters of a string, 16 bits wide unless all fit in 8 (then flag 0).
inline QByteArray chars(const QString &text, bool wide)
{
    QByteArray out;
    for (const QChar ch : text) {
        if (wide)
            put16(out, ch.unicode());
        else
            out.append(char(ch.unicode()));
    }
    return out;
}

// A string with a 16-bit count (or an 8-bit one for short), flags and characters.
inline QByteArray string(const QString &text, bool shortCount = false)
{
    bool wide = false;
    for (const QChar ch : text)
        wide = wide || ch.unicode() > 0xFF;
    QByteArray out;
    if (shortCount)
        out.append(char(text.size()));
    else
        put16(out, uint16_t(text.size()));
    out.append(char(wide ? 1 : 0));
    return out + chars(text, wide);
}

inline QByteArray bof(uint16_t kind)
{
    QByteArray d;
    put16(d, 0x0600);
    put16(d, kind);
    d.append(QByteArray(12, '\0'));
    return record(0x0809, d);
}

inline QByteArray eof()
{
    return record(0x000A, {});
}

inline QByteArray cell(uint16_t type, uint16_t row, uint16_t col, uint16_t xf, const QByteArray &rest)
{
    QByteArray d;
    put16(d, row);
    put16(d, col);
    put16(d, xf);
    return record(type, d + rest);
}

inline QByteArray number(uint16_t row, uint16_t col, double v, uint16_t xf = 0)
{
    QByteArray d;
    putDouble(d, v);
    return cell(0x0203, row, col, xf, d);
}

// A formula whose cached result is the 8 bytes given; its parsed expression is a lone integer.
inline QByteArray formula(uint16_t row, uint16_t col, const QByteArray &result, uint16_t xf = 0)
{
    QByteArray d = result;
    put16(d, 0);  // flags
    put32(d, 0);  // chn
    put16(d, 3);  // expression size: ptgInt 1
    d.append('\x1E');
    put16(d, 1);
    return cell(0x0006, row, col, xf, d);
}

inline QByteArray formulaNumber(uint16_t row, uint16_t col, double v, uint16_t xf = 0)
{
    QByteArray r;
    putDouble(r, v);
    return formula(row, col, r, xf);
}

// type: 0 text (a STRING record follows), 1 boolean, 2 error, 3 empty text.
inline QByteArray formulaSpecial(uint16_t row, uint16_t col, uint8_t type, uint8_t value)
{
    QByteArray r(8, '\0');
    r[0] = char(type);
    r[2] = char(value);
    r[6] = r[7] = char(0xFF);
    return formula(row, col, r);
}

inline QByteArray boundSheet(uint32_t offset, const QString &name, uint8_t type = 0)
{
    QByteArray d;
    put32(d, offset);
    d.append('\0').append(char(type));
    return record(0x0085, d + string(name, true));
}

struct Sheet {
    QString name;
    QByteArray cells;  // the records between BOF and EOF
    uint8_t type = 0;  // 0 worksheet, 2 chart
};

// The workbook stream: the globals (records given, then one BOUNDSHEET per sheet) and the sheets.
inline QByteArray workbookStream(const QByteArray &globals, const std::vector<Sheet> &sheets)
{
    QByteArray head = bof(0x0005) + globals;
    qsizetype sheetRecords = 0;
    for (const Sheet &s : sheets)
        sheetRecords += boundSheet(0, s.name, s.type).size();
    uint32_t offset = uint32_t(head.size() + sheetRecords + eof().size());
    QByteArray body;
    for (const Sheet &s : sheets) {
        head += boundSheet(offset, s.name, s.type);
        const QByteArray sub = bof(s.type == 2 ? 0x0020 : 0x0010) + s.cells + eof();
        body += sub;
        offset += uint32_t(sub.size());
    }
    return head + eof() + body;
}

// A version 3 compound file holding the stream as "Workbook": sector 0 the FAT, sector 1 the
// directory, the stream from sector 2 on.
inline QByteArray compoundFile(QByteArray stream)
{
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const qsizetype size = stream.size();
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const uint32_t sectors = uint32_t(stream.size() / 512);
    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8).append(QByteArray(16, '\0'));
    put16(header, 0x3E);
    put16(header, 3);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header.append(QByteArray(10, '\0'));
    put32(header, 1);  // FAT sectors
    put32(header, 1);  // first directory sector
    put32(header, 0);
    put32(header, 4096);        // mini stream cutoff
    put32(header, 0xFFFFFFFE);  // no mini FAT
    put32(header, 0);
    put32(header, 0xFFFFFFFE);  // no DIFAT sectors
    put32(header, 0);
    put32(header, 0);  // the FAT is sector 0
    while (header.size() < 512)
        put32(header, 0xFFFFFFFF);

    QByteArray fat;
    put32(fat, 0xFFFFFFFD);
    put32(fat, 0xFFFFFFFE);
    for (uint32_t i = 0; i < sectors; ++i)
        put32(fat, i + 1 < sectors ? 3 + i : 0xFFFFFFFE);
    while (fat.size() < 512)
        put32(fat, 0xFFFFFFFF);

    auto entry = [](const QString &name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
        QByteArray e = chars(name, true);
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, uint16_t((name.size() + 1) * 2));
        e.append(char(type)).append('\1');
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(36, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0) +
                     entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2, uint32_t(size));
    dir.append(QByteArray(512 - dir.size(), '\0'));
    return header + fat + dir + stream;
}

}  // namespace biff
