// A size limit as the user reads it in an error text: "1GB", "16MB", "64KB".
#pragma once

#include <QString>

inline QString sizeText(qint64 bytes)
{
    constexpr qint64 kMb = qint64(1) << 20;
    constexpr qint64 kGb = qint64(1) << 30;
    if (bytes >= kGb && bytes % kGb == 0)
        return QStringLiteral("%1GB").arg(bytes / kGb);
    if (bytes >= kMb && bytes % kMb == 0)
        return QStringLiteral("%1MB").arg(bytes / kMb);
    return QStringLiteral("%1KB").arg((bytes + 1023) / 1024);
}
