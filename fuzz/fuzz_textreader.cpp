// A text file of numbers as the imports read it, in parts of a size the input picks (the parts'
// ends fall inside characters, numbers and line ends): the reader's lines must be those of the
// whole file decoded at once; the number filter over the whole text must find what the
// line-by-line rule finds through the reader (a trimmed line of eleven characters taken when it is
// a mobile number, a longer one searched), and so must the import's scan of the file's parts.
#include "platform/Gbk.h"
#include "platform/uNimoTextReader.h"
#include "store/Common.h"
#include "store/uDataModule.h"
#include "store/uMobileNoFilter.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

// The whole file decoded at once, as the reader's coding rules say.
QString wholeText(const QByteArray &bytes, bool &marked)
{
    const auto b0 = uchar(bytes[0]), b1 = uchar(bytes[1]);
    const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    marked = true;
    if (b0 == 0xFF && b1 == 0xFE)
        return QStringDecoder(QStringConverter::Utf16LE, flags).decode(bytes.mid(2));
    if (b0 == 0xFE && b1 == 0xFF)
        return QStringDecoder(QStringConverter::Utf16BE, flags).decode(bytes.mid(2));
    if (b0 == 0xEF && b1 == 0xBB)
        return QStringDecoder(QStringConverter::Utf8, flags)
            .decode(bytes.mid(bytes.size() > 2 && uchar(bytes[2]) == 0xBF ? 3 : 0));
    marked = false;
    return gbk::decodeUtf8OrGbk(bytes);
}

// Lines cut at CR LF, LF and CR; a final line end adds no line.
QStringList linesOf(const QString &text)
{
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        lines.append(text.mid(from, i - from));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    if (from < text.size())
        lines.append(text.mid(from));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One file per process, rewritten for each input; in memory where the system offers it.
    struct ScratchFile {
        QString name =
            QStringLiteral("%1/fuzz-text-%2.txt")
                .arg(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QStringLiteral("/tmp"))
                .arg(getpid());
        ~ScratchFile() { QFile::remove(name); }
    };
    static const ScratchFile scratch;
    const QString &fileName = scratch.name;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    const qsizetype partBytes = size > 0 ? 1 + data[size - 1] % 24 : 1;
    TNimoTextReader reader(fileName);
    reader.SetPartBytes(partBytes);
    if (!reader.Open())
        return 0;
    QStringList read;
    QStringList byLine;
    QHash<QString, int> byLineDict;
    bool isend = false;
    do {
        const QString raw = reader.ReadLine(isend);
        read.append(raw);
        const QString line = TrimText(raw);
        if (line.size() == 11) {
            if (TDataModule1::IsMobileNo(line) && !byLineDict.contains(line)) {
                byLineDict.insert(line, 1);
                byLine.append(line);
            }
        } else if (line.size() > 11) {
            TMobileNoFilter::Filter(line, byLine, byLineDict);
        }
    } while (!isend);
    bool marked = false;
    const QString text = wholeText(bytes, marked);
    // Without a mark the end comes as one more empty line.
    QStringList expected = linesOf(text);
    if (!marked)
        expected.append(QString());
    if (read != expected && !(marked && expected.isEmpty() && read == QStringList{QString()}))
        __builtin_trap();
    QStringList whole;
    QHash<QString, int> wholeDict;
    qsizetype lines = 0;
    TMobileNoFilter::FilterLines(text, whole, wholeDict, [&lines] { ++lines; });
    if (whole != byLine || whole.size() != wholeDict.size() || lines > text.size())
        __builtin_trap();
    // The import's own way: an 8-bit file's bytes scanned undecoded, a UTF-16 file's text, in
    // parts, the repeats kept apart as integers; same numbers, same count of lines for the progress.
    TNimoTextReader raw(fileName);
    raw.SetPartBytes(partBytes);
    if (!raw.OpenBytes())
        __builtin_trap();
    QStringList imported;
    qsizetype rawLines = 0;
    if (!TMobileNoFilter::FilterFile(raw, QStringList(), imported, [&rawLines] { ++rawLines; }))
        __builtin_trap();
    // A character cut off by the end of the file decodes to nothing: to the bytes it is a line.
    const bool cutLastLine = !raw.Decoded() && rawLines == lines + 1 && !bytes.endsWith('\n');
    if (imported != byLine || (rawLines != lines && !cutLastLine))
        __builtin_trap();
    return 0;
}
