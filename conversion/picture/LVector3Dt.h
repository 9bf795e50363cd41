#pragma once

// A point or direction in 3-D space with three components of type T, the vector type of the
// laser picture's geometry (`LVector3Dt<double>`). A laser point (`LPicPoint`) derives from
// `LVector3Dt<double>`, so every vector operation and geometry primitive takes a laser point's
// position directly.
//
// Invariants:
// - Three components x, y, z in this order and nothing else; a new vector is (0, 0, 0).
// - Copied and moved bitwise (trivially copyable), so arrays of vectors and of laser points move
//   their elements as bytes.
// - No operation checks for NaN or infinity: components go through the arithmetic as given.

#include "conversion/record/CvtTolerances.h"

#include <cmath>
#include <type_traits>

template <class T>
struct LVector3Dt {
    T x = 0;
    T y = 0;
    T z = 0;

    constexpr LVector3Dt() noexcept = default;
    constexpr LVector3Dt(T x_, T y_, T z_) noexcept : x(x_), y(y_), z(z_) {}

    /// The dot product v.w.
    [[nodiscard]] constexpr T Dot(const LVector3Dt& w) const noexcept {
        return x * w.x + y * w.y + z * w.z;
    }

    /// The cross product v x w.
    [[nodiscard]] constexpr LVector3Dt Cross(const LVector3Dt& w) const noexcept {
        return LVector3Dt(y * w.z - z * w.y, z * w.x - x * w.z, x * w.y - y * w.x);
    }

    /// x^2 + y^2 + z^2.
    [[nodiscard]] constexpr T LengthSq() const noexcept { return Dot(*this); }

    /// The Euclidean length, the square root of `LengthSq`.
    [[nodiscard]] T Length() const noexcept { return std::sqrt(LengthSq()); }

    /// The cosine of the angle between this vector and `w`: v.w / sqrt(|v|^2 |w|^2). When either
    /// vector is zero the product of the squared lengths is 0 and the result is the dot product
    /// itself, which is 0, so no division by zero occurs.
    [[nodiscard]] T CosAngle(const LVector3Dt& w) const noexcept {
        const T d = Dot(w);
        const T productSq = LengthSq() * w.LengthSq();
        if (productSq > kVectorZeroLengthSqProduct) {
            return d / std::sqrt(productSq);
        }
        return d;
    }

    friend constexpr LVector3Dt operator+(const LVector3Dt& a, const LVector3Dt& b) noexcept {
        return LVector3Dt(a.x + b.x, a.y + b.y, a.z + b.z);
    }
    friend constexpr LVector3Dt operator-(const LVector3Dt& a, const LVector3Dt& b) noexcept {
        return LVector3Dt(a.x - b.x, a.y - b.y, a.z - b.z);
    }
    friend constexpr LVector3Dt operator*(const LVector3Dt& a, T s) noexcept {
        return LVector3Dt(a.x * s, a.y * s, a.z * s);
    }
    friend constexpr LVector3Dt operator*(T s, const LVector3Dt& a) noexcept { return a * s; }

    /// Exact component-wise equality (0 equals -0; NaN equals nothing).
    friend constexpr bool operator==(const LVector3Dt& a, const LVector3Dt& b) noexcept {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

static_assert(std::is_trivially_copyable_v<LVector3Dt<double>>);
static_assert(sizeof(LVector3Dt<double>) == 3 * sizeof(double));
