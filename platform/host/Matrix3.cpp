#include "platform/host/Matrix3.h"

#include <cmath>

namespace {

/// A transform counts as singular when the volume its axis rows span is at most this part of
/// the volume they would span at right angles: its axes then lie in one plane up to the
/// rounding of the floats that hold them, and an inverse would be noise. The test does not
/// depend on the transform's scale.
constexpr double kSingularVolume = 1e-10;

} // namespace

Matrix3::Matrix3() {
    IdentityMatrix();
}

Matrix3::Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3) {
    SetRow(0, row0);
    SetRow(1, row1);
    SetRow(2, row2);
    SetRow(3, row3);
}

void Matrix3::IdentityMatrix() {
    SetRow(0, Point3(1.0f, 0.0f, 0.0f));
    SetRow(1, Point3(0.0f, 1.0f, 0.0f));
    SetRow(2, Point3(0.0f, 0.0f, 1.0f));
    SetRow(3, Point3(0.0f, 0.0f, 0.0f));
}

Matrix3 Matrix3::operator*(const Matrix3& b) const {
    // Row i of the product is row i of this transform carried through b: the axis rows as
    // vectors, the translation row as a point.
    Matrix3 product;
    for (int i = 0; i < 3; ++i) {
        product.SetRow(i, VectorTransform(b, GetRow(i)));
    }
    product.SetRow(3, GetRow(3) * b);
    return product;
}

void Matrix3::TransformPoints(Point3* points, int n) const {
    TransformPoints(points, points, n);
}

void Matrix3::TransformPoints(const Point3* in, Point3* out, int n) const {
    for (int i = 0; i < n; ++i) {
        out[i] = in[i] * *this;
    }
}

Point3 operator*(const Point3& p, const Matrix3& a) {
    return VectorTransform(a, p) + a.GetRow(3);
}

Point3 VectorTransform(const Matrix3& a, const Point3& v) {
    return Point3(v.x * a.m[0][0] + v.y * a.m[1][0] + v.z * a.m[2][0],
                  v.x * a.m[0][1] + v.y * a.m[1][1] + v.z * a.m[2][1],
                  v.x * a.m[0][2] + v.y * a.m[1][2] + v.z * a.m[2][2]);
}

Matrix3 Inverse(const Matrix3& a) {
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = a.m[i][j];
        }
    }
    // The adjugate over the determinant; the cofactor of (i, j) lands at (j, i).
    double inverse[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3;
            const int r1 = (j + 2) % 3;
            const int c0 = (i + 1) % 3;
            const int c1 = (i + 2) % 3;
            inverse[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    }
    const double determinant =
        m[0][0] * inverse[0][0] + m[0][1] * inverse[1][0] + m[0][2] * inverse[2][0];
    double rowLengths = 1.0;
    for (int i = 0; i < 3; ++i) {
        rowLengths *= std::sqrt(m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
    }
    if (!(std::fabs(determinant) > kSingularVolume * rowLengths) || !std::isfinite(determinant)) {
        return Matrix3();
    }
    Matrix3 result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double value = inverse[i][j] / determinant;
            if (!std::isfinite(static_cast<float>(value))) {
                return Matrix3();
            }
            result.m[i][j] = static_cast<float>(value);
        }
    }
    // The translation undone: -t carried through the inverted axes.
    const double t[3] = {a.m[3][0], a.m[3][1], a.m[3][2]};
    for (int j = 0; j < 3; ++j) {
        const double value =
            -(t[0] * inverse[0][j] + t[1] * inverse[1][j] + t[2] * inverse[2][j]) / determinant;
        if (!std::isfinite(static_cast<float>(value))) {
            return Matrix3();
        }
        result.m[3][j] = static_cast<float>(value);
    }
    return result;
}
