#pragma once

// The values that are not finite numbers, for the tests that feed them to code that must refuse
// or survive them.

#include <limits>

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
