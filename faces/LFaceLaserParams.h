#pragma once

// The laser line parameters of an object, a face, an edge or a vertex: which kinds of edges are
// drawn, how surface intersections, repeats, overlap removal and noise filtering treat them,
// where their colour comes from, whether texture-coordinate contours are drawn and whether soft
// blanking is allowed. The modifier fills one record per evaluation; the per-face store keeps
// the distinct records of a layer and the line extraction reads them back per face, edge and
// vertex.
//
// Invariants:
// - Plain values, copied byte for byte; nothing to release. A new record holds the defaults of
//   default set 0 (`DefaultFaceLaserParams`).
// - Equality (operator==) is the comparison the store merges layers by: `layer`, `mergeLayer`
//   and `useVertexColor` take no part, the crease repeat only while a record repeats at
//   creases, the custom colour only for source 3, the palette entry only for source 4 and the
//   contour part only while a record draws contours (kContour).
// - The edge-kind bits use the positions of the line extraction's edge flags, so that the test
//   for a wanted line is a plain AND.

#include "faces/LFaceColorParams.h"

#include <cstdint>
#include <type_traits>

/// The texture-coordinate contour part of a parameter set.
struct LFaceContourParams {
    /// Axes: 0..2 texture U, V, W; 3..5 object X, Y, Z; 6..8 world X, Y, Z.
    static constexpr int32_t kMaxAxis = 8;
    static constexpr int32_t kMaxChannel = 99;

    int32_t axis = 0;
    /// Texture-coordinate channel 0..99.
    int32_t channel = 1;
    /// Number of contour steps, at least 1.
    int32_t steps = 8;
    /// Coordinates of the first and the last contour, and the shift of every contour.
    double minAt = 0.0;
    double maxAt = 1.0;
    double shift = 0.0;
    /// Contours repeat beyond the range.
    bool infinite = false;

    bool operator==(const LFaceContourParams& other) const noexcept = default;
};

/// One set of line parameters (the fields in the order the system keeps them).
class LFaceLaserParams {
public:
    // Bits of `edgeKinds`; other bits stay 0.
    static constexpr int32_t kFold = 0x0001;
    static constexpr int32_t kSilhouette = 0x0002;
    static constexpr int32_t kLocalSilhouette = 0x0004;
    static constexpr int32_t kBoundary = 0x0008;
    static constexpr int32_t kCrease = 0x0010;
    /// Either surface-intersection switch (one bit for both).
    static constexpr int32_t kIntersection = 0x0020;
    static constexpr int32_t kMaterialChange = 0x0040;
    static constexpr int32_t kMaxDefined = 0x0080;
    static constexpr int32_t kAll = 0x0100;
    /// Texture-coordinate contours; the contour part is filled and compared only with it.
    static constexpr int32_t kContour = 0x0200;
    static constexpr int32_t kFrontfacing = 0x1000;
    static constexpr int32_t kBackfacing = 0x2000;
    static constexpr int32_t kVisible = 0x4000;
    /// "Hidden" sets both bits.
    static constexpr int32_t kHidden = 0x18000;
    /// Silhouette, local silhouette, boundary, crease, intersections, material change,
    /// front-facing and visible.
    static constexpr int32_t kDefaultEdgeKinds = 0x507E;

    /// Layers: keys 0..7 (the modifier's Layer 1..8).
    static constexpr int32_t kLayerCount = 8;
    static constexpr int32_t kMaxRepeat = 15;

    /// The defaults of default set 0.
    constexpr LFaceLaserParams() noexcept { SetDefaults(0); }

    /// Writes the defaults into every field but the colour part's custom colour, palette entry
    /// and vertex-colour switch; the colour source becomes "Illuminated" (6) for default set 1
    /// and "Material Diffuse" (0) for any other number.
    constexpr void SetDefaults(int32_t defaultSet) noexcept {
        layer = 0;
        mergeLayer = true;
        edgeKinds = kDefaultEdgeKinds;
        localSilhouette = 0;
        locSilMatId = true;
        isectGenerate = true;
        isectReceive = true;
        isectPriority = 0;
        hideFront = true;
        hideBack = false;
        creaseRepeatOn = false;
        creaseRepeat = 4;
        creaseExtraOn = true;
        creaseExtra = 1;
        minRepeat = 0;
        maxRepeat = kMaxRepeat;
        overlapGroups = 0;
        noiseFilter = 0;
        fineInterpolation = true;
        color.source = defaultSet == 1 ? kColorIlluminated : kColorMaterialDiffuse;
        contour = LFaceContourParams();
        allowSoftblank = true;
    }

    /// True when the two sets draw the same lines (see the invariants above).
    [[nodiscard]] bool operator==(const LFaceLaserParams& other) const noexcept;

    /// Layer key: the modifier's Layer minus one, 0..7; selects the layer of the store.
    int32_t layer = 0;
    bool mergeLayer = true;
    /// The edge kinds and face filters (the k... bits above).
    int32_t edgeKinds = kDefaultEdgeKinds;
    /// Local silhouette depth 0..10.
    int32_t localSilhouette = 0;
    bool locSilMatId = true;
    /// "Generate Surf Intersection" and "Receive Surf Intersection".
    bool isectGenerate = true;
    bool isectReceive = true;
    int32_t isectPriority = 0;
    /// Faces hide lines when front-facing, when back-facing.
    bool hideFront = true;
    bool hideBack = false;
    /// Repeats at creases: the switch, the count 0..15, the extra switch and the extra 0..3.
    bool creaseRepeatOn = false;
    int32_t creaseRepeat = 4;
    bool creaseExtraOn = true;
    int32_t creaseExtra = 1;
    /// Repeat counts 0..15 (0 and 15 while their switches are off).
    int32_t minRepeat = 0;
    int32_t maxRepeat = kMaxRepeat;
    /// Overlap removal groups 1..4 as bits 0x1..0x8.
    int32_t overlapGroups = 0;
    /// Noise filter level 0..15 (0 while off).
    int32_t noiseFilter = 0;
    bool fineInterpolation = true;
    LFaceColorParams color;
    LFaceContourParams contour;
    bool allowSoftblank = true;
};

static_assert(std::is_trivially_copyable_v<LFaceLaserParams>);
static_assert(std::is_nothrow_default_constructible_v<LFaceLaserParams>);

/// The defaults of default set 0: what a layer without sets stands for when two layers are
/// compared.
inline constexpr LFaceLaserParams DefaultFaceLaserParams{};
