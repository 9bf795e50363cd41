#pragma once

// Points and vectors of the host: single-precision 2-D and 3-D points, and the integer 2-D point
// of screen coordinates.
//
// No NaN leaves these functions for finite input: normalising the zero vector (or one whose
// length is not finite) gives the zero vector.

#include "platform/host/HostTypes.h"

#pragma GCC visibility push(default)

/// A 2-D point or vector.
class Point2 {
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Point2() = default;
    constexpr Point2(float px, float py) : x(px), y(py) {}

    constexpr Point2 operator+(const Point2& p) const { return {x + p.x, y + p.y}; }
    constexpr Point2 operator-(const Point2& p) const { return {x - p.x, y - p.y}; }
    constexpr Point2 operator*(float f) const { return {x * f, y * f}; }
    constexpr bool operator==(const Point2& p) const = default;
};

/// An integer 2-D point (pixels).
class IPoint2 {
public:
    int x = 0;
    int y = 0;

    constexpr IPoint2() = default;
    constexpr IPoint2(int px, int py) : x(px), y(py) {}
    constexpr bool operator==(const IPoint2& p) const = default;
};

/// A 3-D point or vector.
class Point3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Point3() = default;
    constexpr Point3(float px, float py, float pz) : x(px), y(py), z(pz) {}

    /// Component i (0 x, 1 y, 2 z).
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Point3 operator-() const { return {-x, -y, -z}; }
    constexpr Point3 operator+(const Point3& p) const { return {x + p.x, y + p.y, z + p.z}; }
    constexpr Point3 operator-(const Point3& p) const { return {x - p.x, y - p.y, z - p.z}; }
    constexpr Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
    constexpr Point3 operator/(float f) const { return {x / f, y / f, z / f}; }
    constexpr Point3& operator+=(const Point3& p) { return *this = *this + p; }
    constexpr Point3& operator-=(const Point3& p) { return *this = *this - p; }
    constexpr Point3& operator*=(float f) { return *this = *this * f; }
    constexpr Point3& operator/=(float f) { return *this = *this / f; }
    constexpr bool operator==(const Point3& p) const = default;
};

constexpr Point3 operator*(float f, const Point3& p) {
    return p * f;
}

constexpr float DotProd(const Point3& a, const Point3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr Point3 CrossProd(const Point3& a, const Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

/// The length, computed in double precision (no overflow for any finite vector).
float Length(const Point3& p);

/// The unit vector in the direction of p, computed in double precision; the zero vector when p
/// is zero or its length is not finite.
Point3 Normalize(const Point3& p);

/// The same in single precision (faster, less exact); the zero vector in the same cases.
Point3 FNormalize(const Point3& p);

#pragma GCC visibility pop
