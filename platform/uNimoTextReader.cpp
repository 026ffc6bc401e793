#include "platform/uNimoTextReader.h"

#include "platform/Gbk.h"

#include <QFile>
#include <QStringDecoder>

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
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Import files are small next to memory: the whole file is read (and decoded) at once.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() < 2)
        return false;

    const auto b0 = uchar(bytes[0]), b1 = uchar(bytes[1]);
    std::optional<QStringConverter::Encoding> encoding;
    qsizetype skip = 0;
    if (b0 == 0xFF && b1 == 0xFE) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (b0 == 0xFE && b1 == 0xFF) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    } else if (b0 == 0xEF && b1 == 0xBB) {
        encoding = QStringConverter::Utf8;
        skip = bytes.size() > 2 && uchar(bytes[2]) == 0xBF ? 3 : 0;
    }
    FIsAscii = !encoding;
    m_undecoded = !decode8Bit && encoding != QStringConverter::Utf16LE && encoding != QStringConverter::Utf16BE;
    if (m_undecoded) {
        m_bytes = bytes;
        m_skip = skip;
    } else if (encoding) {
        QStringDecoder decoder(*encoding,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        m_text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    } else {
        m_text = gbk::decodeUtf8OrGbk(bytes);
    }
    m_pos = 0;
    FIsOpen = true;
    return true;
}

QString TNimoTextReader::ReadLine(bool &isend)
{
    if (!FIsOpen) {
        isend = false;
        return QString();
    }
    const qsizetype size = m_text.size();
    if (m_pos >= size) {
        isend = true;
        return QString();
    }
    const QStringView rest = QStringView(m_text).sliced(m_pos);
    qsizetype end = rest.indexOf(u'\n');
    if (end < 0)
        end = rest.size();
    // A CR before the LF either ends the line with it or is a line end of its own.
    const qsizetype cr = rest.first(end).indexOf(u'\r');
    qsizetype next;
    if (cr >= 0) {
        next = (cr + 1 == end && end < rest.size()) ? end + 1 : cr + 1;
        end = cr;
    } else {
        next = end < rest.size() ? end + 1 : end;
    }
    QString line = rest.first(end).toString();
    m_pos += next;
    isend = !FIsAscii && m_pos >= size;
    return line;
}

void TNimoTextReader::Close()
{
    if (!FIsOpen)
        return;
    m_text.clear();
    m_text.squeeze();
    m_bytes = QByteArray();
    m_skip = 0;
    m_undecoded = false;
    m_pos = 0;
    FIsOpen = false;
}
