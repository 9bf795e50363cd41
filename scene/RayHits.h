#pragma once

// The ray tests of the shadow search, in single precision: a ray against a box, a triangle and a
// render instance's mesh. Every value is computed in the order written here, so that another
// search (the instances' ray trees, LInstanceRayTree.h) that calls `RayHitsTriangle` finds
// exactly the same hits.
//
// A triangle is hit only from its front: where the ray runs against the triangle's normal
// (b - a) x (c - a). The hit is accepted when its three barycentric weights, solved by Cramer's
// rule about the world origin, lie in [0, 1].

#include "platform/host/Box3.h"
#include "platform/host/Point.h"

#include <atomic>
#include <cstdint>

class LRenderInstance;

/// A ray: the points origin + t dir for t >= 0; `dir` need not be of unit length.
struct LRay {
    Point3 origin;
    Point3 dir;
};

/// p s - q r.
[[nodiscard]] float Cross2D(float p, float q, float r, float s) noexcept;

/// The determinant of the matrix with columns p, q, r:
/// p.x (q.y r.z - q.z r.y) - q.x (p.y r.z - p.z r.y) + r.x (p.y q.z - p.z q.y).
[[nodiscard]] float Determinant3(const Point3& p, const Point3& q, const Point3& r) noexcept;

/// The weights (b0, b1, b2) with p = b0 a + b1 b + b2 c, each `Determinant3` with its vertex
/// replaced by p over `Determinant3` (a, b, c). When that determinant is exactly 0 (the
/// triangle's plane passes through the world origin) the weights are `SolveBarycentricInPlane`'s.
[[nodiscard]] Point3 SolveBarycentric(const Point3& a, const Point3& b, const Point3& c,
                                      const Point3& p) noexcept;

/// The weights of p about a in the two axes the triangle spans most (the axis of the normal's
/// largest component dropped): b1 and b2 by `Cross2D` over the triangle's own, b0 = 1 - b1 - b2.
/// A triangle without area in those axes divides by `kBarycentricZeroDeterminant`.
[[nodiscard]] Point3 SolveBarycentricInPlane(const Point3& a, const Point3& b, const Point3& c,
                                             const Point3& p) noexcept;

/// The host's `Normalize` of (b - a) x (c - a).
[[nodiscard]] Point3 TriangleNormal(const Point3& a, const Point3& b, const Point3& c) noexcept;

/// Slab test of the ray against the box: the parameter interval [0, `kRayFar`] cut axis by
/// axis; an axis the ray runs parallel to keeps it only while the origin lies within the box's
/// range (ends included). True when the interval is not empty; touching counts.
[[nodiscard]] bool RayHitsBox(const LRay& ray, const Box3& box) noexcept;

/// Whether the ray hits the front of triangle a, b, c, and where (`r_hit`, written only on a
/// hit): the ray must run against the normal, meet the plane at t >= 0, and the hit's
/// barycentric weights must all lie in [0, 1].
[[nodiscard]] bool RayHitsTriangle(const LRay& ray, const Point3& a, const Point3& b,
                                   const Point3& c, Point3& r_hit) noexcept;

/// The hit of the instance's mesh nearest to the ray's origin (`Length` (hit - origin), below
/// `kRayFar`, an earlier face kept on a tie): every face in index order, its corners 0, 1, 2, or
/// 2, 1, 0 for a mirrored instance; faces with a vertex index outside the mesh are passed over.
/// False without a mesh, without a hit, or as soon as the abort byte (may be null) is found set.
[[nodiscard]] bool RayHitsMesh(const std::atomic<uint8_t>* abortFlag, const LRay& ray,
                               const LRenderInstance& instance, Point3& r_hit);
