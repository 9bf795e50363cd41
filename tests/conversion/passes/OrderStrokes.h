#pragma once

// Strokes for the tests of the optimiser's starting order: written as their ends' x and y.

#include "conversion/passes/NearestEndOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

/// A stroke from (hx, hy) to (tx, ty), z 0, in `block`.
inline LOrderStroke OrderStroke(double hx, double hy, double tx, double ty, int32_t block = 0) {
    return LOrderStroke{{hx, hy, 0.0}, {tx, ty, 0.0}, block};
}

inline XArray<LOrderStroke> OrderStrokes(const std::vector<LOrderStroke>& list) {
    XArray<LOrderStroke> strokes;
    for (const LOrderStroke& s : list) {
        EXPECT_TRUE(strokes.Append(s));
    }
    return strokes;
}
