// Reading a value from an INI file the way the Windows profile reader does: the message file
// beside the executable was written for it, not for a generic INI library.
#pragma once

#include <QByteArray>
#include <QString>

namespace profile {

// The value of key in section, or the empty text when the section, the key or the file is missing.
// Sections and keys are found without regard to case; the first section of that name and its first
// such key count. A line whose first non-blank character is ";" is a comment, a ";" later on a line
// is part of the value. The value is the rest of the line after the first "=", of any length, with
// surrounding blanks removed and then one pair of matching quotes (" or ') around it.
QString readString(const QByteArray &fileText, const QString &section, const QString &key);
QString readFileString(const QString &fileName, const QString &section, const QString &key);

}  // namespace profile
