// A gateway reply as it arrives: the body decoded by a Content-Type the first byte picks, cut into
// its status and data lines, and each data line into the fields the queries read.
#include "gateway/HttpTransport.h"
#include "gateway/uSmsInterface.h"
#include "store/uNimoStringList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QByteArray contentTypes[] = {
        "",
        "text/plain",
        "text/plain; charset=utf-8",
        "text/plain;charset=GBK",
        "text/html; charset=\"gb2312\"",
        "text/plain; charset=",
        "text/plain; charset=no-such-codec",
    };
    const QByteArray &type = contentTypes[data[0] % std::size(contentTypes)];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString text = http::decodeBody(body, type);

    QString status;
    QStringList lines;
    if (!SplitReply(text, status, lines))
        return 0;
    qsizetype total = status.size();
    for (const QString &line : lines) {
        TNimoStringList fields;
        fields.SetDelimitedText(line);
        for (const QString &f : fields) {
            total += StrToIntDefault(f, 0);
            total += FormatReplyTime(f).size();
        }
    }
    return total == -1 ? 1 : 0;
}
