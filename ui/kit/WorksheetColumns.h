// Worksheet columns as the imports name them: one character whose code is 65 + the 0-based index
// ("A" to "Z", then "[", "\" … rather than "AA"), so that any column of a wide sheet keeps a
// letter of its own.
#pragma once

#include <QString>

inline QString ColumnLetter(int col)
{
    return QString(QChar(char16_t(65 + col)));
}
