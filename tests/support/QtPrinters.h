// Readable Qt values in test failure messages.
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace testsupport {

// A case of a parameterised test that carries a `name` prints as that name (the test's label).
// Test files bring it in with `using testsupport::operator<<;` beside their cases.
template <typename Case>
auto operator<<(std::ostream &os, const Case &c) -> decltype(os << c.name)
{
    return os << c.name;
}

}  // namespace testsupport
