#include "platform/uNimoTextReader.h"

#include "platform/Gbk.h"

#include <utility>

namespace {

// The bytes at the end of an 8-bit text that begin a UTF-8 character not yet complete.
qsizetype utf8Tail(const char *p, qsizetype n)
{
    for (qsizetype k = 1; k <= 3 && k <= n; ++k) {
        const auto c = uchar(p[n - k]);
        if (c < 0x80)
            return 0;
        if (c >= 0xC0) {
            const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return length > k ? k : 0;
        }
    }
    return 0;
}

// The length of the front of GBK bytes that ends between characters. A byte below 0x40 is neither
// a lead byte nor a trail byte, so the text splits after it; a part without one is walked from its
// start, which is a character's.
qsizetype gbkWhole(const char *p, qsizetype n)
{
    for (qsizetype i = n; i > 0; --i)
        if (uchar(p[i - 1]) < 0x40)
            return i;
    qsizetype i = 0;
    while (i < n)
        i += uchar(p[i]) >= 0x81 && uchar(p[i]) <= 0xFE ? 2 : 1;
    return i > n ? n - 1 : n;
}

}  // namespace

TNimoTextReader::TNimoTextReader(const QString &AFileName) : FFileName(AFileName) {}

TNimoTextReader::~TNimoTextReader()
{
    Close();
}

bool TNimoTextReader::Open()
{
    return open(true);
}

bool TNimoTextReader::OpenBytes()
{
    return open(false);
}

bool TNimoTextReader::open(bool decode8Bit)
{
    if (FIsOpen)
        return true;
    m_file.setFileName(FFileName);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = m_file.read(3);
    if (m_file.error() != QFileDevice::NoError || head.size() < 2) {
        m_file.close();
        return false;
    }
    const auto b0 = uchar(head[0]), b1 = uchar(head[1]);
    m_start = 0;
    FIsAscii = false;
    if (b0 == 0xFF && b1 == 0xFE) {
        m_coding = Coding::Utf16LE;
        m_start = 2;
    } else if (b0 == 0xFE && b1 == 0xFF) {
        m_coding = Coding::Utf16BE;
        m_start = 2;
    } else if (b0 == 0xEF && b1 == 0xBB) {
        m_coding = Coding::Utf8;
        m_start = head.size() > 2 && uchar(head[2]) == 0xBF ? 3 : 0;
    } else {
        FIsAscii = true;
        m_coding = Coding::Utf8;
    }
    const bool utf16 = m_coding == Coding::Utf16LE || m_coding == Coding::Utf16BE;
    m_decoded = decode8Bit || utf16;
    m_failed = false;
    if (FIsAscii && decode8Bit) {
        // Valid UTF-8 as a whole is UTF-8: one pass over the file decides, without keeping it.
        m_coding = fileIsUtf8() ? Coding::Utf8 : Coding::Gbk;
        if (m_failed) {
            m_file.close();
            return false;
        }
    }
    if (m_decoded) {
        // Each part ends on a whole character: a decoder without state decodes the parts as it
        // would the whole, a character cut off by the file's end included.
        // A mark inside the text is a character: every part but the first starts inside it.
        const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
        switch (m_coding) {
        case Coding::Utf16LE:
            m_decoder = std::make_unique<QStringDecoder>(QStringConverter::Utf16LE, flags);
            break;
        case Coding::Utf16BE:
            m_decoder = std::make_unique<QStringDecoder>(QStringConverter::Utf16BE, flags);
            break;
        case Coding::Utf8:
            m_decoder = std::make_unique<QStringDecoder>(QStringConverter::Utf8, flags);
            break;
        case Coding::Gbk:
            // With its state: a lead byte cut off by the file's end decodes to nothing, as it
            // always did.
            m_decoder = std::make_unique<QStringDecoder>("windows-936");
            break;
        }
    }
    m_file.seek(m_start);
    m_eof = false;
    m_bytes.clear();
    m_given = 0;
    m_text.clear();
    m_pos = 0;
    m_skipping = false;
    m_longLine.clear();
    m_linesCut = 0;
    m_decodedBytes = 0;
    FIsOpen = true;
    return true;
}

bool TNimoTextReader::fileIsUtf8()
{
    m_file.seek(m_start);
    QByteArray carry;
    for (;;) {
        QByteArray part = m_file.read(m_partBytes);
        if (m_file.error() != QFileDevice::NoError) {
            m_failed = true;
            return false;
        }
        const bool last = part.isEmpty();
        if (!carry.isEmpty())
            part.prepend(carry);
        const qsizetype tail = last ? 0 : utf8Tail(part.constData(), part.size());
        if (!gbk::isValidUtf8(QByteArray::fromRawData(part.constData(), part.size() - tail)))
            return false;
        if (last)
            return true;
        carry = part.right(tail);
    }
}

bool TNimoTextReader::readPart()
{
    m_bytes.remove(0, m_given);
    m_given = 0;
    if (m_eof)
        return false;
    const qsizetype kept = m_bytes.size();
    m_bytes.resize(kept + m_partBytes);
    const qint64 n = m_file.read(m_bytes.data() + kept, m_partBytes);
    if (n < 0) {
        m_failed = true;
        m_eof = true;
        m_bytes.resize(kept);
        return false;
    }
    m_bytes.resize(kept + qsizetype(n));
    if (n == 0)
        m_eof = true;
    return true;
}

qsizetype TNimoTextReader::wholeCharacters() const
{
    const qsizetype n = m_bytes.size();
    if (m_eof)
        return n;
    const char *p = m_bytes.constData();
    switch (m_coding) {
    case Coding::Utf16LE:
    case Coding::Utf16BE: {
        qsizetype whole = n & ~qsizetype(1);
        if (whole >= 2) {
            const bool le = m_coding == Coding::Utf16LE;
            const auto unit = char16_t(le ? uchar(p[whole - 2]) | uchar(p[whole - 1]) << 8
                                          : uchar(p[whole - 2]) << 8 | uchar(p[whole - 1]));
            if (QChar::isHighSurrogate(unit))
                whole -= 2;  // its pair follows
        }
        return whole;
    }
    case Coding::Utf8:
        return n - utf8Tail(p, n);
    case Coding::Gbk:
        return gbkWhole(p, n);
    }
    return n;
}

bool TNimoTextReader::decodePart()
{
    // A part read may end inside a character: its bytes wait for the next part.
    for (;;) {
        const bool more = readPart();
        if (!more && m_bytes.isEmpty())
            return false;
        const qsizetype whole = wholeCharacters();
        if (whole == 0 && more)
            continue;
        // Text given out as lines is dropped first, so the text held stays one part and a line.
        m_text.remove(0, m_pos);
        m_pos = 0;
        const bool utf16 = m_coding == Coding::Utf16LE || m_coding == Coding::Utf16BE;
        if (utf16 && (whole & 1)) {
            // The half unit at the file's end, alone, would wait for its other half; after text it
            // is a broken character, and a file of nothing else has no text.
            m_text += m_decoder->decode(QByteArrayView(m_bytes).first(whole - 1));
            if (m_decodedBytes + whole > 1)
                m_text += QChar::ReplacementCharacter;
        } else {
            m_text += m_decoder->decode(QByteArrayView(m_bytes).first(whole));
        }
        m_given = whole;
        m_decodedBytes += whole;
        return true;
    }
}

QString TNimoTextReader::cutLine(QStringView line)
{
    if (line.size() <= kMaxLineChars)
        return line.toString();
    ++m_linesCut;
    return line.first(line[kMaxLineChars - 1].isHighSurrogate() ? kMaxLineChars - 1 : kMaxLineChars).toString();
}

QString TNimoTextReader::takeLine(QStringView text)
{
    if (!m_skipping)
        return cutLine(text);
    m_skipping = false;
    return std::exchange(m_longLine, QString());
}

QString TNimoTextReader::ReadLine(bool &isend)
{
    if (!FIsOpen || !m_decoded) {
        isend = FIsOpen;  // a file opened for its bytes has no lines
        return QString();
    }
    for (;;) {
        const QStringView rest = QStringView(m_text).sliced(m_pos);
        qsizetype end = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest[i] == u'\n' || rest[i] == u'\r') {
                end = i;
                break;
            }
        }
        // A CR at the end of what is decoded may be the first half of CR LF.
        const bool waitForLf = end >= 0 && rest[end] == u'\r' && end + 1 == rest.size() && !m_eof;
        if (end >= 0 && !waitForLf) {
            qsizetype next = end + 1;
            if (rest[end] == u'\r' && next < rest.size() && rest[next] == u'\n')
                ++next;
            QString line = takeLine(rest.first(end));
            m_pos += next;
            if (m_pos >= m_text.size() && !m_eof)
                decodePart();  // tells whether this was the last line
            isend = !FIsAscii && m_pos >= m_text.size() && m_eof;
            return line;
        }
        if (!waitForLf && rest.size() > kMaxLineChars && !m_skipping) {
            // The rest of an overlong line is passed over to its end.
            m_longLine = cutLine(rest);
            m_skipping = true;
        }
        if (m_skipping && !waitForLf)
            m_pos = m_text.size();  // nothing of it is kept
        if (!decodePart()) {
            if (waitForLf)
                continue;  // the CR at the file's end ends its line
            // The end of the file: the last line has no line end.
            const QStringView last = QStringView(m_text).sliced(m_pos);
            if (last.isEmpty() && !m_skipping) {
                isend = true;
                return QString();
            }
            QString line = takeLine(last);
            m_pos = m_text.size();
            isend = !FIsAscii;
            return line;
        }
    }
}

bool TNimoTextReader::NextBytes(QByteArrayView &part)
{
    if (!FIsOpen || m_decoded || !readPart() || m_bytes.isEmpty())
        return false;
    m_given = m_bytes.size();
    part = QByteArrayView(m_bytes);
    return true;
}

bool TNimoTextReader::NextText(QStringView &part)
{
    if (!FIsOpen || !m_decoded)
        return false;
    m_text.remove(0, m_text.size());
    m_pos = 0;
    if (!decodePart())
        return false;
    m_pos = m_text.size();
    part = QStringView(m_text);
    return true;
}

void TNimoTextReader::Close()
{
    if (!FIsOpen)
        return;
    m_file.close();
    m_decoder.reset();
    m_text = QString();
    m_bytes = QByteArray();
    m_longLine = QString();
    m_given = 0;
    m_pos = 0;
    m_skipping = false;
    m_eof = false;
    FIsOpen = false;
}
