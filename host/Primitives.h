#pragma once

// The host's primitives: meshes of boxes, spheres, planes and tori, and rectangle shapes, as a
// 3-D host creates them. Quads are two triangles whose shared diagonal is invisible; every mesh
// has texture coordinates in map channel 1.
//
// Sizes and segment counts are checked by the callers (the scene description): the builders
// take what they get, with segment counts clamped to [kMinSegments, kMaxSegments].

#include "platform/host/Mesh.h"
#include "platform/host/Shape.h"

namespace host {

inline constexpr int kMinSegments = 3;
inline constexpr int kMaxSegments = 256;

/// A box from (-width/2, -length/2, 0) to (width/2, length/2, height): x width, y length, z
/// height. One quad per side, each side its own smoothing group and material id (in the order
/// bottom, top, front (-y), right (+x), back (+y), left (-x)). FALSE when memory runs out.
bool BuildBox(Mesh& mesh, float width, float length, float height);

/// A sphere around the origin with `segments` around the z axis and segments / 2 bands from
/// pole to pole (at least 2); one smoothing group. FALSE when memory runs out.
bool BuildSphere(Mesh& mesh, float radius, int segments);

/// A plane in z = 0 from (-width/2, -length/2) to (width/2, length/2), facing +z, with
/// `widthSegments` x `lengthSegments` quads (at least 1 each, at most kMaxSegments); one
/// smoothing group. FALSE when memory runs out.
bool BuildPlane(Mesh& mesh, float width, float length, int widthSegments, int lengthSegments);

/// A torus around the z axis: the ring of `radius` carries a tube of `tubeRadius`, with
/// `segments` around the ring and `sides` around the tube; one smoothing group. FALSE when
/// memory runs out.
bool BuildTorus(Mesh& mesh, float radius, float tubeRadius, int segments, int sides);

/// A closed rectangle in z = 0 from (-width/2, -length/2) to (width/2, length/2). FALSE when
/// memory runs out.
bool BuildRect(PolylineShape& shape, float width, float length);

} // namespace host
