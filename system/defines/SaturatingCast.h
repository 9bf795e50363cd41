#pragma once

// Conversions of doubles to narrower integers that never leave the target's range.
//
// A plain cast of a double to an integer type is undefined for NaN and for values outside the
// target's range; these conversions give a defined result for every input.

#include <cstdint>
#include <limits>

/// The value truncated toward zero and limited to the 32-bit signed range: values at or beyond
/// either end of the range give INT32_MIN or INT32_MAX (so do the infinities), and NaN gives 0.
[[nodiscard]] constexpr int32_t SaturateToInt32(double value) noexcept {
    if (value != value) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}
