// Included first in every test source (tests/CMakeLists.txt). QTest's QTRY_ macros report a wait that
// ran out to QTest's own log and return, which GoogleTest never hears of: the test passed while
// skipping the rest of its checks. Here the same waits fail the test.
#pragma once

#include <QTest>

#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                                        \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(expr); }, timeout))                           \
        << "waited " << (timeout) << " ms for: " #expr
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                             \
    do {                                                                                                               \
        (void)QTest::qWaitFor([&]() -> bool { return (expr) == (expected); }, timeout);                                \
        ASSERT_EQ(expr, expected) << "after waiting " << (timeout) << " ms";                                           \
    } while (false)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
