// The one code page of the program: 936 (GBK), where the original used the system's ANSI code page.
#pragma once

#include <QByteArray>
#include <QString>

namespace gbk {

// Characters GBK cannot hold become "?".
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
bool isValidUtf8(const QByteArray &bytes);
// Text without a byte-order mark: valid UTF-8 is taken as UTF-8, anything else as GBK.
QString decodeUtf8OrGbk(const QByteArray &bytes);

}  // namespace gbk
