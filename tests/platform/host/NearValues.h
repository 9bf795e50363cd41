#pragma once

// Comparisons of the host layer's vectors and colours, component by component.

#include "platform/host/Color.h"
#include "platform/host/Point.h"

#include <gtest/gtest.h>

/// The tolerance of the host layer's single-precision results.
inline constexpr float kHostTolerance = 1e-5f;

inline void ExpectNear(const Point3& actual, const Point3& expected,
                       float tolerance = kHostTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectNear(const Color& actual, const Color& expected,
                       float tolerance = kHostTolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}
