#pragma once

// A comparison of the extraction's double vectors, component by component.

#include "conversion/picture/LVector3Dt.h"

#include <gtest/gtest.h>

inline void ExpectNear(const LVector3Dt<double>& actual, const LVector3Dt<double>& expected,
                       double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
