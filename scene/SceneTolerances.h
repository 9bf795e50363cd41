#pragma once

// The fixed tolerances of line extraction, in one place so that one epsilon means one thing
// everywhere. The tolerances that the user tunes (the clip parameter tolerance, the depth
// tolerance, the coplanarity epsilon, the squared-distance limit of line crossings) are
// conversion parameters read from the extractor's `cvtPars`, not constants; the values here are
// the ones that no parameter names.

/// Distance in screen pixels by which a vertex must clear a threshold of the triangle tree's
/// split (the middle or a quarter line of a node's box) to count as lying on one side of it.
/// Triangles that share a vertex on the middle line would otherwise be sorted by rounding noise;
/// a hundred-thousandth of a pixel is far below anything a line can show and far above the
/// rounding of screen coordinates of a few thousand pixels.
inline constexpr double kTreeSplitEpsilon = 0.00001;

/// Distance in front of the eye, in camera-space units, of the near plane that a perspective
/// view clips by when its own near and far planes are off. The four side planes of a perspective
/// view meet in the eye, so a point there lies inside all of them and its projection divides by
/// zero; this plane keeps every projected depth (1/z) within a million while it cuts nothing a
/// scene can show: a point a millionth of a unit from the eye projects at a million times its
/// size, and camera-space vertices come in single precision, whose spacing is already coarser
/// than that for any coordinate beyond eight units.
inline constexpr double kImplicitNearDistance = 1e-6;

/// The determinant that the in-plane barycentric solution of the shadow rays divides by in place
/// of one that is exactly 0 (a triangle without area), so that the solution stays finite; the ray
/// never gets that far for such a triangle, whose normal is zero.
inline constexpr float kBarycentricZeroDeterminant = 0.001f;

/// The far end of every ray parameter interval and the distance a ray search starts from: beyond
/// any coordinate a scene holds, and within single precision.
inline constexpr float kRayFar = 1e30f;

/// Distance along the vertex normal, in world units, of the head light and the camera position of
/// a shaded corner: close enough to stand for the corner, far enough that the light's direction
/// stays defined.
inline constexpr float kShadeCameraOffset = 0.001f;

/// Part of the way from a corner to its face's centre at which the corner is shaded, so that the
/// point lies inside the face whose material and normals it takes.
inline constexpr float kShadeTowardsCentre = 0.01f;

/// Below this difference of two corner values a contour edge counts as flat (its crossing
/// parameter is 0): the values are depths or shading levels of a few units, whose double
/// rounding lies far below it, and a difference this small would put the crossing anywhere.
inline constexpr double kContourFlatEdge = 1e-10;

/// The factor by which every margin bound of the faces' ray trees exceeds the sum of its terms:
/// each term already stands for twice its bound, and one per cent covers the rounding of the
/// double arithmetic that sums them.
inline constexpr double kRayMarginSafety = 1.01;

/// The least constant margin of a face in the ray trees: it keeps a margin positive for a face
/// at the world origin, whose other terms are all 0, and is far below any distance a float
/// coordinate can tell apart.
inline constexpr double kRayMarginFloor = 1e-30;

/// Relative growth of the radius within which a ray searches the margin tree: a millionth
/// covers the rounding of the ray's extent in double precision many times over and widens the
/// search by nothing a scene can see.
inline constexpr double kRayRadiusSlack = 1e-6;

/// Relative growth of a ray's parameter interval through a node of the margin tree, covering the
/// rounding of the division by the ray's length; a node the ray misses by less than that is
/// searched, never one it meets skipped.
inline constexpr double kRayParameterSlack = 1e-9;

/// Rounding margin of the triangle tiles' footprints and probes, in tile sizes: far above the
/// rounding of screen coordinates, far below anything a tile can tell apart.
inline constexpr double kTileMargin = 1e-6;

/// Rounding margin of the tiles per unit of the largest screen coordinate: far above double
/// precision's 1e-16.
inline constexpr double kTileCoordinateRounding = 1e-12;

/// The least width and height, in pixels, of the area the tiles cover: triangles that all lie on
/// a line or a point still get tiles of a finite size.
inline constexpr double kTileMinExtent = 1e-9;
