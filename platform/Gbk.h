// The one 8-bit code page of the program: 936 (GBK), whatever the locale of this machine. The gateway's
// second form post and the number lists the program saves are written in it; gateway replies, the
// message file and text files users bring are read in it unless they are UTF-8.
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
