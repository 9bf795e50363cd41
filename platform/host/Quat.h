#pragma once

// Rotations as unit quaternions, and a transform taken apart into its scale, rotation and
// position: what a node's keys are interpolated with, so that what turns between two keys stays
// rigid (blending two matrices element by element shrinks it mid-way).
//
// A quaternion (x, y, z, w) = (sin(a / 2) u, cos(a / 2)) turns by a about the unit axis u,
// right-handed. q and -q are the same rotation, one turning the other way round the circle
// (a + 360 degrees): Slerp goes the shorter way between two rotations whichever sign each has.
//
// The matrices are the host's (Matrix3.h): row vectors, scale first, then rotation, then the
// position in row 3.

#include "platform/host/Matrix3.h"
#include "platform/host/Point.h"

#pragma GCC visibility push(default)

class Quat {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    /// The identity: no turn.
    constexpr Quat() = default;
    constexpr Quat(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}

    constexpr bool operator==(const Quat& q) const = default;
};

/// `q` scaled to unit length (computed in double precision); the identity for a quaternion of
/// no length or one that is not finite.
Quat Normalize(const Quat& q);

/// The rotation `f` (0 to 1) of the way from `a` to `b` along the shorter arc between them, at
/// an even angular speed; unit length. For two rotations half a turn apart both ways are as
/// long: it turns the way `b`'s sign gives, the half turn from `a` to `b` as they stand.
Quat Slerp(const Quat& a, const Quat& b, float f);

/// The rotation by `degrees.x` about x, then `degrees.y` about y, then `degrees.z` about z (the
/// host's axes): the form in which scenes give a node's rotation. Kept on the quaternions' double
/// cover: a turn of 360 degrees is -identity, not the identity.
Quat EulerDegreesToQuat(const Point3& degrees);

/// The rotation matrix of `q` (taken as unit length), without a position.
Matrix3 RotationMatrix(const Quat& q);

/// A transform taken apart: scale `k` along the axes, then rotation `q`, then position `t`.
struct AffineParts {
    Point3 t;
    Quat q;
    Point3 k = Point3(1, 1, 1);
};

/// Takes `tm` apart into `parts`: the rows' lengths are the scale (all three negative for a
/// transform that mirrors, so that the rotation stays one), the rows divided by them the
/// rotation. False, with `parts` unchanged, when `tm` is not finite, spans no volume, or its
/// axes are not square to each other (a shear, which no scale and rotation make).
bool DecomposeAffine(const Matrix3& tm, AffineParts& parts);

/// The transform of `parts`: scale, then rotation, then position.
Matrix3 ComposeAffine(const AffineParts& parts);

/// Whether the transform of `parts` mirrors (turns space inside out): the product of its scales
/// is negative, the rotation never mirrors. No rotation carries a transform into its mirror
/// image, so the two are blended element by element, never slerped.
bool Mirrors(const AffineParts& parts);

#pragma GCC visibility pop
