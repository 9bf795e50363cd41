#include "system/base/SaturatingCast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

static_assert(SaturateToInt32(-2.7) == -2);

TEST(SaturatingCastTest, SaturateToInt32) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        double value;
        int32_t expected;
    };
    const Case cases[] = {
        // Truncation toward zero inside the range.
        {0.0, 0},
        {-0.5, 0},
        {2.7, 2},
        {-2.7, -2},
        {2147483646.9, 2147483646},
        {-2147483647.9, -2147483647},
        // The ends of the range and beyond.
        {2147483647.0, kMax},
        {2147483647.5, kMax},
        {2147483648.0, kMax},
        {1e300, kMax},
        {kInf, kMax},
        {-2147483648.0, kMin},
        {-2147483648.9, kMin},
        {-2147483649.0, kMin},
        {-kInf, kMin},
        // Not a number.
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SaturateToInt32(c.value), c.expected);
    }
}

TEST(SaturatingCastTest, NarrowToFloat) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        double value;
        float expected;
    };
    const Case cases[] = {
        {0.5, 0.5f},
        {-1.0 / 3.0, -1.0f / 3.0f},
        // The largest float, and the last doubles that still round down to it.
        {static_cast<double>(kMax), kMax},
        {0x1.fffffefffffffp+127, kMax},
        // From half a unit above the largest float on, the nearest float is infinity.
        {0x1.ffffffp+127, kInf},
        {-0x1.ffffffp+127, -kInf},
        {1e300, kInf},
        {-1e300, -kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NarrowToFloat(c.value), c.expected);
    }
    EXPECT_TRUE(std::isnan(NarrowToFloat(std::numeric_limits<double>::quiet_NaN())));
}

TEST(SaturatingCastTest, SaturateToFloat) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        double value;
        float expected;
    };
    const Case cases[] = {
        {0.5, 0.5f},
        {-1.0 / 3.0, -1.0f / 3.0f},
        {static_cast<double>(kMax), kMax},
        {-static_cast<double>(kMax), -kMax},
        // Beyond the largest float, where rounding would give infinity: the largest float.
        {0x1.fffffefffffffp+127, kMax},
        {0x1.ffffffp+127, kMax},
        {1e300, kMax},
        {-1e300, -kMax},
        {kInf, kMax},
        {-kInf, -kMax},
        // Below the smallest normal float the rounding stays as it is.
        {1e-300, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SaturateToFloat(c.value), c.expected);
    }
    EXPECT_TRUE(std::isnan(SaturateToFloat(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace
