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
