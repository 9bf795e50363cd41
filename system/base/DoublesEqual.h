#pragma once

// Relative comparison of doubles, for parameter values that went through text, archives and
// arithmetic and so differ in their last bits.

/// Relative tolerance of DoublesEqual: values equal to about six significant digits, the
/// precision of the single-precision forms in which most values are shown.
inline constexpr double kDoublesEqualRelative = 1e-6;
/// Floor of the DoublesEqual tolerance near zero: the single-precision value of 1e-30.
inline constexpr double kDoublesEqualFloor = static_cast<double>(1e-30f);
/// Relative tolerance of DoublesEqualFine: a few units in the last place of a double.
inline constexpr double kDoublesEqualFineRelative = 1e-14;
/// Floor of the DoublesEqualFine tolerance near zero.
inline constexpr double kDoublesEqualFineFloor = 1e-300;

/// True when `a` and `b` differ by no more than max(1e-6 x m, kDoublesEqualFloor), m being the
/// larger magnitude: the smaller-magnitude value lies in the closed interval of that tolerance
/// around the larger-magnitude one. Equal values are always equal (also infinities); NaN equals
/// nothing.
[[nodiscard]] bool DoublesEqual(double a, double b) noexcept;

/// The same with the relative tolerance 1e-14 and the floor 1e-300.
[[nodiscard]] bool DoublesEqualFine(double a, double b) noexcept;
