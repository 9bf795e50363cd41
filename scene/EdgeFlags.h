#pragma once

// The flag word that every candidate line carries from its selection to its emission into the
// picture, and the selection mask of a parameter set (`edgeKinds`), which uses the same kind,
// facing and visibility groups. A piece of a line is wanted when (its flags AND the mask) has a
// bit in each of the three groups.
//
//     bits  0-11  kind        0x0002 silhouette, 0x0004 local silhouette, ...
//     bits 12-13  facing      0x1000 front-facing, 0x2000 back-facing
//     bits 14-16  visibility  0x4000 visible, 0x8000 hidden
//     bit  24     the start point is an end point of the edge itself
//     bit  25     the end point is an end point of the edge itself

#include <cstdint>

inline constexpr uint32_t kEdgeKindMask = 0x0FFF;
inline constexpr uint32_t kEdgeSilhouette = 0x0002;
inline constexpr uint32_t kEdgeLocalSilhouette = 0x0004;

inline constexpr uint32_t kEdgeFacingMask = 0x3000;
inline constexpr uint32_t kEdgeFrontFacing = 0x1000;
inline constexpr uint32_t kEdgeBackFacing = 0x2000;

inline constexpr uint32_t kEdgeVisibilityMask = 0x1C000;
inline constexpr uint32_t kEdgeVisible = 0x4000;
inline constexpr uint32_t kEdgeHidden = 0x8000;

inline constexpr uint32_t kEdgeStartIsEnd = 0x01000000;
inline constexpr uint32_t kEdgeEndIsEnd = 0x02000000;
inline constexpr uint32_t kEdgeEndBits = kEdgeStartIsEnd | kEdgeEndIsEnd;

/// True when `flags` AND `mask` has at least one bit in each of the kind, facing and visibility
/// groups: the piece is wanted by the parameter set whose mask that is.
[[nodiscard]] constexpr bool EdgeFlagsWanted(uint32_t flags, uint32_t mask) noexcept {
    const uint32_t w = flags & mask;
    return (w & kEdgeKindMask) != 0 && (w & kEdgeFacingMask) != 0 && (w & kEdgeVisibilityMask) != 0;
}
