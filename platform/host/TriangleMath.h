#pragma once

// Surface helpers of the host's shading: barycentric coordinates of a point in a triangle and
// the bump vectors of a triangle's texture mapping. Degenerate triangles give defined values,
// never NaN.

#include "platform/host/Point.h"

#pragma GCC visibility push(default)

/// The barycentric coordinates (b0, b1, b2) of p in the triangle p0, p1, p2: the weights with
/// b0 + b1 + b2 = 1 whose blend of the corners is the point of the triangle's plane nearest to
/// p. A triangle without area gives equal weights (1/3 each).
Point3 BaryCoords(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p);

/// The bump vectors of a triangle with corner positions v and texture coordinates tv:
/// bvec[0] and bvec[1] are the derivatives of the position along u and v across the triangle,
/// bvec[2] is the unit normal of the triangle ((v1 - v0) x (v2 - v0)). A triangle whose texture
/// coordinates span no area in u and v gives three zero vectors.
void ComputeBumpVectors(const Point3 tv[3], const Point3 v[3], Point3 bvec[3]);

#pragma GCC visibility pop
