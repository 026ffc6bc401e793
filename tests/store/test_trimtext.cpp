// The one trimming of the program: blanks and control characters at both ends, nothing more.
#include "store/Common.h"

#include <gtest/gtest.h>

TEST(TrimText, CutsOnlyCharactersUpToSpaceAtBothEnds)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(" \t\r\n13800138000 \x01\x1f"), QStringLiteral("13800138000")},
        {QStringLiteral("a b\tc"), QStringLiteral("a b\tc")},  // inside stays
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("\u3000客户\u3000"), QStringLiteral("\u3000客户\u3000")},  // ideographic space is text
        {QStringLiteral("\u00a0x\u00a0"), QStringLiteral("\u00a0x\u00a0")},
        {QStringLiteral("\x7f"), QStringLiteral("\x7f")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TrimText(in), out) << in.toStdString();
}
