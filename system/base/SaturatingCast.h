#pragma once

// Conversions of doubles to narrower integers that never leave the target's range.
//
// A plain cast of a double to an integer type is undefined for NaN and for values outside the
// target's range, and so is a cast to float of a finite value beyond the float range; these
// conversions give a defined result for every input.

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

/// The double rounded to float. Values beyond the float range become infinities, as the hardware
/// rounding would give, but without the undefined conversion; NaN stays NaN.
[[nodiscard]] constexpr float NarrowToFloat(double value) noexcept {
    // FLT_MAX plus half its last unit: from here on the nearest float is infinity.
    constexpr double kOverflow = 0x1.ffffffp+127;
    if (value != value) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (value >= kOverflow) {
        return std::numeric_limits<float>::infinity();
    }
    if (value <= -kOverflow) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

/// The double rounded to float and limited to the float range: values beyond the largest float
/// in either direction (the infinities too) give +-FLT_MAX; NaN stays NaN.
[[nodiscard]] constexpr float SaturateToFloat(double value) noexcept {
    constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
    if (value > kMax) {
        return std::numeric_limits<float>::max();
    }
    if (value < -kMax) {
        return -std::numeric_limits<float>::max();
    }
    return NarrowToFloat(value);
}
