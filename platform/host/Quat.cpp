#include "platform/host/Quat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

/// Below this 1 - cos of the half angle between two quaternions (a turn of about 1.6 degrees)
/// Slerp blends them as straight lines: sin of the angle is too small to divide by, and the
/// chord and the arc agree to float precision.
constexpr double kSlerpNearlyEqual = 1e-4;

/// Axes whose cosine (after dividing by their lengths) is above this are not square to each
/// other: a shear. A turn built in float precision keeps its axes square to about 1e-6.
constexpr double kShearCosine = 1e-3;

/// A row shorter than this (relative to the longest) makes a transform without volume.
constexpr double kShortestRow = 1e-12;

/// The turn `second` applied after `first` (the Hamilton product second * first).
Quat Then(const Quat& first, const Quat& second) {
    const Quat& a = second;
    const Quat& b = first;
    return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

/// The turn by `degrees` about the unit axis `axis` (0 x, 1 y, 2 z).
Quat AboutAxis(int axis, double degrees) {
    const double half = degrees * std::numbers::pi / 360.0;
    const auto s = static_cast<float>(std::sin(half));
    const auto c = static_cast<float>(std::cos(half));
    return Quat(axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, c);
}

/// The quaternion of a rotation matrix's rows (taken as square and of unit length): the
/// largest of w, x, y and z found first, so that nothing small is divided by.
Quat FromRotationRows(const Point3 (&r)[3]) {
    // For row vectors the matrix is the transpose of the usual column form: m[i][j] = R[j][i].
    const double trace = double{r[0].x} + r[1].y + r[2].z;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        w = 0.25 * s;
        x = (double{r[1].z} - r[2].y) / s;
        y = (double{r[2].x} - r[0].z) / s;
        z = (double{r[0].y} - r[1].x) / s;
    } else if (r[0].x > r[1].y && r[0].x > r[2].z) {
        const double s = 2.0 * std::sqrt(1.0 + r[0].x - r[1].y - r[2].z);
        w = (double{r[1].z} - r[2].y) / s;
        x = 0.25 * s;
        y = (double{r[1].x} + r[0].y) / s;
        z = (double{r[2].x} + r[0].z) / s;
    } else if (r[1].y > r[2].z) {
        const double s = 2.0 * std::sqrt(1.0 + r[1].y - r[0].x - r[2].z);
        w = (double{r[2].x} - r[0].z) / s;
        x = (double{r[1].x} + r[0].y) / s;
        y = 0.25 * s;
        z = (double{r[2].y} + r[1].z) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 + r[2].z - r[0].x - r[1].y);
        w = (double{r[0].y} - r[1].x) / s;
        x = (double{r[2].x} + r[0].z) / s;
        y = (double{r[2].y} + r[1].z) / s;
        z = 0.25 * s;
    }
    return Normalize(Quat(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                          static_cast<float>(w)));
}

} // namespace

Quat Normalize(const Quat& q) {
    const double length =
        std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
    if (!(length > 0.0) || !std::isfinite(length)) {
        return Quat();
    }
    return Quat(static_cast<float>(q.x / length), static_cast<float>(q.y / length),
                static_cast<float>(q.z / length), static_cast<float>(q.w / length));
}

Quat Slerp(const Quat& a, const Quat& b, float f) {
    double cosine = double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z + double{a.w} * b.w;
    double sign = 1.0;
    if (cosine < 0.0) {
        cosine = -cosine;
        sign = -1.0;
    }
    double sa = 1.0 - f;
    double sb = f;
    if (1.0 - cosine > kSlerpNearlyEqual) {
        const double angle = std::acos(std::min(1.0, cosine));
        const double sine = std::sin(angle);
        sa = std::sin((1.0 - f) * angle) / sine;
        sb = std::sin(f * angle) / sine;
    }
    sb *= sign;
    return Normalize(
        Quat(static_cast<float>(sa * a.x + sb * b.x), static_cast<float>(sa * a.y + sb * b.y),
             static_cast<float>(sa * a.z + sb * b.z), static_cast<float>(sa * a.w + sb * b.w)));
}

Quat EulerDegreesToQuat(const Point3& degrees) {
    return Then(Then(AboutAxis(0, degrees.x), AboutAxis(1, degrees.y)), AboutAxis(2, degrees.z));
}

Matrix3 RotationMatrix(const Quat& q) {
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    const float w = q.w;
    return Matrix3(Point3(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)),
                   Point3(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)),
                   Point3(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)),
                   Point3());
}

bool DecomposeAffine(const Matrix3& tm, AffineParts& parts) {
    Point3 rows[3] = {tm.GetRow(0), tm.GetRow(1), tm.GetRow(2)};
    double lengths[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Point3& r = rows[i];
        lengths[i] = std::sqrt(double{r.x} * r.x + double{r.y} * r.y + double{r.z} * r.z);
        if (!std::isfinite(lengths[i]) || !std::isfinite(tm.m[3][i])) {
            return false;
        }
    }
    const double longest = std::max({lengths[0], lengths[1], lengths[2]});
    if (!(longest > 0.0) ||
        std::min({lengths[0], lengths[1], lengths[2]}) < longest * kShortestRow) {
        return false;
    }
    const double volume = DotProd(CrossProd(rows[0], rows[1]), rows[2]);
    const double sign = volume < 0.0 ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i) {
        rows[i] = rows[i] * static_cast<float>(sign / lengths[i]);
    }
    for (int i = 0; i < 3; ++i) {
        const Point3& a = rows[i];
        const Point3& b = rows[(i + 1) % 3];
        if (std::fabs(double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z) > kShearCosine) {
            return false;
        }
    }
    parts.t = tm.GetTrans();
    parts.q = FromRotationRows(rows);
    parts.k = Point3(static_cast<float>(sign * lengths[0]), static_cast<float>(sign * lengths[1]),
                     static_cast<float>(sign * lengths[2]));
    return true;
}

Matrix3 ComposeAffine(const AffineParts& parts) {
    const Matrix3 turn = RotationMatrix(parts.q);
    return Matrix3(turn.GetRow(0) * parts.k.x, turn.GetRow(1) * parts.k.y,
                   turn.GetRow(2) * parts.k.z, parts.t);
}

bool Mirrors(const AffineParts& parts) {
    return double{parts.k.x} * parts.k.y * parts.k.z < 0.0;
}
