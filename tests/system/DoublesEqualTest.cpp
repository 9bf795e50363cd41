/*
 * Checks two comparisons of doubles, a coarse one and a fine one, by running both over one table
 * of value pairs. Each row holds a pair and the answer wanted from each comparison, and the loop
 * asks for both answers with the pair in either order.
 */
#include "system/base/DoublesEqual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DoublesEqualTest, RelativeTolerancesAndFloors) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double a;
        double b;
        bool equal;
        bool equalFine;
    };
    // Pinned by value, because two rows below are built from the constant and would move along
    // with it.
    static_assert(kDoublesEqualFloor == 1.0000000031710769e-30);
    // The coarse tolerance is relative: a difference of 0.5 passes at 1000000, while one of
    // 0.000002 fails at 1.0.
    const Case cases[] = {
        {1000000.0, 1000000.5, true, false},
        {-1000000.0, -1000001.0, true, false},
        {1.0, 1.000002, false, false},
        {1.0, 1.0 + 2e-14, true, false},
        {1.0, 1.0 + 5e-15, true, true},
        {1.0, -1.0, false, false},
        // Near zero the floors hold: the float value of 1e-30, and 1e-300.
        {0.0, 1e-31, true, false},
        {0.0, 1e-29, false, false},
        {0.0, kDoublesEqualFloor, true, false},
        {0.0, std::nextafter(kDoublesEqualFloor, 1.0), false, false},
        {-1e-301, 1e-301, true, true},
        {0.0, 2e-300, true, false},
        // Equal values are equal, also infinities; NaN equals nothing.
        {kInf, kInf, true, true},
        {kInf, -kInf, false, false},
        {kNaN, kNaN, false, false},
        {kNaN, 0.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(DoublesEqual(c.a, c.b), c.equal);
        EXPECT_EQ(DoublesEqual(c.b, c.a), c.equal);
        EXPECT_EQ(DoublesEqualFine(c.a, c.b), c.equalFine);
        EXPECT_EQ(DoublesEqualFine(c.b, c.a), c.equalFine);
    }
}

} // namespace
