#pragma once

// Line colours of a node: the diffuse, ambient and specular colour of each of its material slots,
// kept in the frame's `colors` array, and the base colour of a line from its parameter set's
// colour part with a one-entry cache.
//
// Invariants:
// - `slotCount` is at least 1. Each of the three tables is either `slotCount` consecutive
//   elements of `geometry->colors` from its first index, or absent (first index 0) when its
//   allocation failed; an absent table answers white.
// - The cache answers only after a lookup stored into it since the last `Build`: `cacheValid`
//   says so. A cached answer is the colour the lookup would compute (a pure memo).
// - The tables live in the frame's store: they are rebuilt for every node in every frame, and a
//   table built before the store's `Clear` must not be read after it.

#include "faces/LFaceColorParams.h"
#include "system/colours/LZdvXColor.h"

#include <cstdint>

class INode;
class LRenderGeometry;
class Mtl;

/// The material kinds of a node's colour tables.
enum class LMaterialColorKind : int32_t {
    Diffuse = 0,
    Ambient = 1,
    Specular = 2,
};

class LNodeColorTable {
public:
    /// Builds the node's tables in `geometry.colors`: `slotCount` is the number of
    /// sub-materials of the node's material when it has a positive number, else 1; each slot
    /// holds `MaterialSlotColor` of its kind. A table whose allocation fails keeps first index 0.
    /// Empties the cache. A null node builds one slot of black wire colour.
    void Build(LRenderGeometry& geometry, INode* node);

    LRenderGeometry* geometry = nullptr;
    int32_t slotCount = 1;
    int32_t firstDiffuse = 0;
    int32_t firstAmbient = 0;
    int32_t firstSpecular = 0;
    LFaceColorParams cachedSource;
    int32_t cachedSlot = -1;
    LZdvXColor cachedColor;
    bool cacheValid = false;
};

/// The colour of material slot `slot` of one kind: with a material its colour for material id
/// `slot` and the front face, each component times 256, truncated and clamped to 0..255; without
/// one the wire colour (red in bits 0-7, green 8-15, blue 16-23). Palette index 0.
[[nodiscard]] LZdvXColor MaterialSlotColor(LMaterialColorKind kind, Mtl* material,
                                           uint32_t wireColor, int32_t slot);

/// The base colour of a line with colour part `c` on a face of material id `m`:
/// - sources 0, 5, 6, 7: the diffuse table's slot of `m`; 1 the ambient, 2 the specular table's;
///   the slot is the unsigned remainder of `m` by `slotCount`, so a negative id stays inside the
///   table; an absent table gives white;
/// - sources 3 and 4: `LineColorFromSource`; any other source white.
/// Answers from the table's cache when the source (for 3 also the custom colour, for 4 also the
/// palette entry) equals the cached one and the material cannot make a difference (a source that
/// is not material based, one slot, or the same slot); otherwise computes and caches.
[[nodiscard]] LZdvXColor GetCachedLineColor(LNodeColorTable& table, const LFaceColorParams& c,
                                            int32_t m);

/// The custom colour (source 3: each component times 256, truncated and clamped to 0..255, a NaN
/// 0, palette index 0), the palette entry's colour of the 64-colour palette (source 4), or white
/// for any other source.
[[nodiscard]] LZdvXColor LineColorFromSource(const LFaceColorParams& c);
