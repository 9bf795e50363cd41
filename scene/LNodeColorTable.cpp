/*
 * Keeps the colours of a node's material slots in the shared colour store and answers which base
 * colour a line gets. Build must run first for a node: it fills one run of colours per material
 * kind and empties the cache. GetCachedLineColor then picks a run by the line's source, reduces
 * the face's material id to a slot and reads the colour there, while custom and palette sources go
 * to LineColorFromSource. The last answer stays in the table, so consecutive lines with equal
 * settings skip the lookup.
 */
#include "scene/LNodeColorTable.h"

#include "platform/host/Material.h"
#include "platform/host/Node.h"
#include "scene/LRenderGeometry.h"

namespace {

bool IsMaterialSource(int32_t source) {
    switch (source) {
    case kColorMaterialDiffuse:
    case kColorMaterialAmbient:
    case kColorMaterialSpecular:
    case kColorShaded:
    case kColorIlluminated:
    case kColorIlluminatedShadows:
        return true;
    default:
        return false;
    }
}

/// Whether two colour parts give the same colour apart from the material: the same source, and
/// for the custom colour and the palette the same colour and entry.
bool SameSource(const LFaceColorParams& a, const LFaceColorParams& b) {
    if (a.source != b.source) {
        return false;
    }
    if (a.source == kColorCustom) {
        // The comparison is exact, so a NaN component never matches, even against itself; such a
        // colour is simply computed again on each call.
        return a.customColor[0] == b.customColor[0] && a.customColor[1] == b.customColor[1] &&
               a.customColor[2] == b.customColor[2];
    }
    if (a.source == kColorPalette) {
        return a.paletteEntry == b.paletteEntry;
    }
    return true;
}

/// The slot of material id `m`: the unsigned remainder, so that any id lands in the table.
int32_t SlotOf(int32_t m, int32_t slotCount) {
    // With 3 slots, id 4 gives slot 1, and id -1 becomes 4294967295, which gives slot 0 rather
    // than the last slot.
    return static_cast<int32_t>(static_cast<uint32_t>(m) % static_cast<uint32_t>(slotCount));
}

/// Allocates one table of `count` colours of `kind`; its first index, or 0.
int32_t BuildTable(LRenderGeometry& geometry, LMaterialColorKind kind, Mtl* material,
                   uint32_t wireColor, int32_t count) {
    const int32_t first = geometry.colors.Alloc(count);
    // Index 0 is the store's reserved element, so it can stand for a failed allocation; the other
    // two tables are still tried.
    if (first == 0) {
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        geometry.colors[first + i] = MaterialSlotColor(kind, material, wireColor, i);
    }
    return first;
}

LZdvXColor White() {
    return LZdvXColor{};
}

} // namespace

void LNodeColorTable::Build(LRenderGeometry& store, INode* node) {
    geometry = &store;
    // The cached colour may come from the previous node's material, so it must not outlive the
    // tables it was read from.
    cachedSlot = -1;
    cacheValid = false;
    Mtl* material = node != nullptr ? node->GetMtl() : nullptr;
    const uint32_t wireColor = node != nullptr ? node->GetWireColor() : 0;
    slotCount = 1;
    if (material != nullptr && material->NumSubMtls() > 0) {
        slotCount = material->NumSubMtls();
    }
    firstDiffuse = BuildTable(store, LMaterialColorKind::Diffuse, material, wireColor, slotCount);
    firstAmbient = BuildTable(store, LMaterialColorKind::Ambient, material, wireColor, slotCount);
    firstSpecular = BuildTable(store, LMaterialColorKind::Specular, material, wireColor, slotCount);
}

LZdvXColor MaterialSlotColor(LMaterialColorKind kind, Mtl* material, uint32_t wireColor,
                             int32_t slot) {
    LZdvXColor colour;
    if (material == nullptr) {
        // A wire colour of 0x204080 gives red 128, green 64 and blue 32, the same for every kind
        // and slot.
        colour.SetRGB(static_cast<int32_t>(wireColor & 0xFF),
                      static_cast<int32_t>((wireColor >> 8) & 0xFF),
                      static_cast<int32_t>((wireColor >> 16) & 0xFF));
        return colour;
    }
    Color c;
    switch (kind) {
    case LMaterialColorKind::Diffuse:
        c = material->GetDiffuse(slot, FALSE);
        break;
    case LMaterialColorKind::Ambient:
        c = material->GetAmbient(slot, FALSE);
        break;
    case LMaterialColorKind::Specular:
        c = material->GetSpecular(slot, FALSE);
        break;
    }
    // Limiting to [0, 1] before the scale gives the same bytes as clamping after it.
    colour.SetRGBFloat(c.r, c.g, c.b);
    return colour;
}

LZdvXColor GetCachedLineColor(LNodeColorTable& table, const LFaceColorParams& c, int32_t m) {
    // Guards the remainder in SlotOf against a division by zero, since the field is public.
    const int32_t slotCount = table.slotCount > 0 ? table.slotCount : 1;
    if (table.cacheValid && SameSource(c, table.cachedSource)) {
        const bool materialMatters = IsMaterialSource(c.source) && slotCount >= 2;
        // The cache holds a material id, not a slot: with 4 slots, ids 1 and 5 both fall on slot 1
        // and share the cached colour.
        if (!materialMatters || m == table.cachedSlot ||
            SlotOf(m, slotCount) == SlotOf(table.cachedSlot, slotCount)) {
            table.cachedSlot = m;
            return table.cachedColor;
        }
    }
    LZdvXColor colour;
    int32_t first = 0;
    // These cases must cover the same sources as IsMaterialSource; one listed only there would
    // keep first at 0 and come out white.
    switch (c.source) {
    case kColorMaterialDiffuse:
    case kColorShaded:
    case kColorIlluminated:
    case kColorIlluminatedShadows:
        first = table.firstDiffuse;
        break;
    case kColorMaterialAmbient:
        first = table.firstAmbient;
        break;
    case kColorMaterialSpecular:
        first = table.firstSpecular;
        break;
    default:
        break;
    }
    if (IsMaterialSource(c.source)) {
        colour = first != 0 && table.geometry != nullptr
                     ? table.geometry->colors[first + SlotOf(m, slotCount)]
                     : White();
    } else {
        colour = LineColorFromSource(c);
    }
    // White from an absent table is cached like any other colour, and stays valid until the next
    // Build.
    table.cachedSource = c;
    table.cachedSlot = m;
    table.cachedColor = colour;
    table.cacheValid = true;
    return colour;
}

LZdvXColor LineColorFromSource(const LFaceColorParams& c) {
    LZdvXColor colour;
    if (c.source == kColorCustom) {
        colour.SetRGBFloat(c.customColor[0], c.customColor[1], c.customColor[2]);
    } else if (c.source == kColorPalette) {
        colour.SetPaletteIndex64(c.paletteEntry);
    }
    return colour;
}
