#pragma once

// The flag word that every candidate line carries from its selection to its emission into the
// picture, and the selection mask of a parameter set (`edgeKinds`), which uses the same kind,
// facing and visibility groups. A piece of a line is wanted when (its flags AND the mask) has a
// bit in each of the three groups.
//
//     bits  0-11  kind        0x0001 fold, 0x0002 silhouette, 0x0004 local silhouette,
//                             0x0008 boundary, 0x0010 crease, 0x0020 surface intersection,
//                             0x0040 material change, 0x0080 max-defined (visible in the mesh),
//                             0x0100 all, 0x0200 contour
//     bits 12-13  facing      0x1000 front-facing, 0x2000 back-facing
//     bits 14-16  visibility  0x4000 visible, 0x8000 hidden, 0x10000 may be hidden (on every
//                             candidate; removed before the final test)
//     bit  24     the start point is an end point of the edge itself
//     bit  25     the end point is an end point of the edge itself
//     bit  26     the start vertex is a corner that wants repeated points
//     bit  27     the end vertex is a corner that wants repeated points
//
// Every mesh edge starts from `kEdgeBase` (all, visible, may be hidden, both end bits), plus
// max-defined when the mesh shows the edge and the facing bit of its face.

#include <cstdint>

inline constexpr uint32_t kEdgeKindMask = 0x0FFF;
inline constexpr uint32_t kEdgeFold = 0x0001;
inline constexpr uint32_t kEdgeSilhouette = 0x0002;
inline constexpr uint32_t kEdgeLocalSilhouette = 0x0004;
/// Fold, silhouette and local silhouette: the kinds a front face next to a back face carries.
inline constexpr uint32_t kEdgeFoldKinds = 0x0007;
inline constexpr uint32_t kEdgeBoundary = 0x0008;
inline constexpr uint32_t kEdgeCrease = 0x0010;
inline constexpr uint32_t kEdgeIntersection = 0x0020;
inline constexpr uint32_t kEdgeMaterialChange = 0x0040;
inline constexpr uint32_t kEdgeMaxDefined = 0x0080;
inline constexpr uint32_t kEdgeAll = 0x0100;
inline constexpr uint32_t kEdgeContour = 0x0200;
/// The kinds drawn from one side of a shared edge only: all, max-defined, material change and
/// crease.
inline constexpr uint32_t kEdgeOneSidedKinds = 0x01D0;
/// The kinds other than fold and the two silhouettes (boundary through contour).
inline constexpr uint32_t kEdgeOtherKinds = 0x03F8;

inline constexpr uint32_t kEdgeFacingMask = 0x3000;
inline constexpr uint32_t kEdgeFrontFacing = 0x1000;
inline constexpr uint32_t kEdgeBackFacing = 0x2000;

inline constexpr uint32_t kEdgeVisibilityMask = 0x1C000;
inline constexpr uint32_t kEdgeVisible = 0x4000;
inline constexpr uint32_t kEdgeHidden = 0x8000;
inline constexpr uint32_t kEdgeMayBeHidden = 0x10000;

inline constexpr uint32_t kEdgeStartIsEnd = 0x01000000;
inline constexpr uint32_t kEdgeEndIsEnd = 0x02000000;
inline constexpr uint32_t kEdgeEndBits = kEdgeStartIsEnd | kEdgeEndIsEnd;
inline constexpr uint32_t kEdgeStartCorner = 0x04000000;
inline constexpr uint32_t kEdgeEndCorner = 0x08000000;
inline constexpr uint32_t kEdgeCornerBits = kEdgeStartCorner | kEdgeEndCorner;

/// The word every mesh edge starts from: all, visible, may be hidden, both end bits.
inline constexpr uint32_t kEdgeBase = 0x03014100;

/// True when `flags` AND `mask` has at least one bit in each of the kind, facing and visibility
/// groups: the piece is wanted by the parameter set whose mask that is.
[[nodiscard]] constexpr bool EdgeFlagsWanted(uint32_t flags, uint32_t mask) noexcept {
    const uint32_t w = flags & mask;
    return (w & kEdgeKindMask) != 0 && (w & kEdgeFacingMask) != 0 && (w & kEdgeVisibilityMask) != 0;
}
