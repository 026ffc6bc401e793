// A text file of numbers as the number import reads it: the whole text through the number filter
// in one pass, which must find what the line-by-line rule finds through the reader (a trimmed line
// of eleven characters taken when it is a mobile number, a longer one searched), and so must the
// import's scan of an 8-bit file's bytes without decoding them.
#include "platform/uNimoTextReader.h"
#include "store/Common.h"
#include "store/uDataModule.h"
#include "store/uMobileNoFilter.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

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
    {
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TNimoTextReader reader(fileName);
    if (!reader.Open())
        return 0;
    QStringList byLine;
    QHash<QString, int> byLineDict;
    bool isend = false;
    do {
        const QString line = TrimText(reader.ReadLine(isend));
        if (line.size() == 11) {
            if (TDataModule1::IsMobileNo(line) && !byLineDict.contains(line)) {
                byLineDict.insert(line, 1);
                byLine.append(line);
            }
        } else if (line.size() > 11) {
            TMobileNoFilter::Filter(line, byLine, byLineDict);
        }
    } while (!isend);
    QStringList whole;
    QHash<QString, int> wholeDict;
    qsizetype lines = 0;
    TMobileNoFilter::FilterLines(reader.Text(), whole, wholeDict, [&lines] { ++lines; });
    if (whole != byLine || whole.size() != wholeDict.size() || lines > reader.Text().size())
        __builtin_trap();
    // The import's own way: an 8-bit file's bytes scanned undecoded, a UTF-16 file's text, the
    // repeats kept apart as integers; same numbers, same count of lines for the progress.
    TNimoTextReader raw(fileName);
    if (!raw.OpenBytes())
        __builtin_trap();
    QStringList imported;
    qsizetype rawLines = 0;
    const auto countLine = [&rawLines] { ++rawLines; };
    if (raw.Decoded())
        TMobileNoFilter::FilterAgainst(raw.Text(), QStringList(), imported, countLine);
    else
        TMobileNoFilter::FilterAgainst(raw.Bytes(), QStringList(), imported, countLine);
    // A character cut off by the end of the file decodes to nothing: to the bytes it is a line.
    const bool cutLastLine = !raw.Decoded() && rawLines == lines + 1 && !raw.Bytes().endsWith('\n');
    if (imported != byLine || (rawLines != lines && !cutLastLine))
        __builtin_trap();
    return 0;
}
