// A text file of numbers as the number import reads it: every line through the reader, then the
// whole text through the number filter.
#include "platform/uNimoTextReader.h"
#include "store/uMobileNoFilter.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One file per process, rewritten for each input; in memory where the system offers it.
    struct ScratchFile {
        QString name = QStringLiteral("%1/fuzz-text-%2.txt")
                           .arg(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm")
                                                                         : QStringLiteral("/tmp"))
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
    QString all;
    bool isend = false;
    do {
        all += reader.ReadLine(isend);
        all += u'\n';
    } while (!isend);
    QStringList list;
    QHash<QString, int> dict;
    TMobileNoFilter::Filter(all, list, dict);
    if (list.size() != dict.size())
        __builtin_trap();
    return 0;
}
