#pragma once

// The host's affine transform: four rows of three floats, applied to row vectors.
//
//     row 0 | x axis |      p' = p.x * row0 + p.y * row1 + p.z * row2 + row3
//     row 1 | y axis |
//     row 2 | z axis |      A * B applies A first, then B:  p * (A * B) == (p * A) * B
//     row 3 | trans  |
//
// Vectors (directions) are transformed without row 3 (VectorTransform). A transform whose three
// axis rows form a left-handed system ((row0 x row1) . row2 < 0) mirrors what it transforms.

#include "platform/host/Point.h"

#pragma GCC visibility push(default)

class Matrix3 {
public:
    /// The identity.
    Matrix3();
    Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3);

    Point3 GetRow(int i) const { return Point3(m[i][0], m[i][1], m[i][2]); }
    void SetRow(int i, const Point3& p) {
        m[i][0] = p.x;
        m[i][1] = p.y;
        m[i][2] = p.z;
    }
    Point3 GetTrans() const { return GetRow(3); }
    void SetTrans(const Point3& p) { SetRow(3, p); }
    void IdentityMatrix();

    /// This transform followed by b.
    Matrix3 operator*(const Matrix3& b) const;
    Matrix3& operator*=(const Matrix3& b) { return *this = *this * b; }

    /// Transforms n points in place.
    void TransformPoints(Point3* points, int n) const;
    /// Transforms n points from `in` into `out` (the two may be the same array).
    void TransformPoints(const Point3* in, Point3* out, int n) const;

    float m[4][3];
};

/// The point p transformed (row 3 applied).
Point3 operator*(const Point3& p, const Matrix3& a);

/// The vector v transformed without the translation row.
Point3 VectorTransform(const Matrix3& a, const Point3& v);

/// The inverse transform, computed in double precision. A singular transform (its axis rows
/// span no volume), or one whose inverse is not finite, gives the identity.
Matrix3 Inverse(const Matrix3& a);

#pragma GCC visibility pop
