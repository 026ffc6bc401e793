/*
 * Converts between QString and code page 936 with Qt's encoder and decoder, and tells UTF-8 from
 * GBK by a strict scan of the whole buffer before any decoding.
 */
#include "platform/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace gbk {

QByteArray encode(const QString &text)
{
    QStringEncoder enc("windows-936");
    return enc.encode(text);
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder dec("windows-936");
    return dec.decode(bytes);
}

// Stops at the first byte that breaks UTF-8 (overlong forms, surrogates and code points above
// U+10FFFF included), so a GBK text is told apart without decoding it.
bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        // Eight bytes at a time are skipped when none has its high bit set; memcpy avoids an
        // unaligned read.
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (!(word & 0x8080808080808080ULL)) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow;
        // Narrowed bounds reject what plain lead and continuation checks let through: after E0
        // only A0..BF (no overlong form), after ED only 80..9F (no surrogates), after F0 only
        // 90..BF, and after F4 only 80..8F (nothing above U+10FFFF). C0, C1 and F5..FF never lead.
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // The whole sequence must fit before end: a lone E4 as the last byte fails here.
        if (end - p <= follow || p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i <= follow; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += follow + 1;
    }
    return true;
}

QString decodeUtf8OrGbk(const QByteArray &bytes)
{
    if (!isValidUtf8(bytes))
        return decode(bytes);
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return dec.decode(bytes);
}

}  // namespace gbk
