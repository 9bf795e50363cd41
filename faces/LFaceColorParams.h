#pragma once

// The colour part of a line parameter set: where the lines of an object, a face, an edge or a
// vertex take their colour from. The per-face parameter sets embed it (LFaceLaserParams.h), the
// modifier fills it (Set), and the line colours of extraction read it.
//
// Invariants:
// - Plain data, copied byte for byte; a new record has the construction defaults below.
// - `source` names one of the eight colour sources; a reader treats any other value as a source
//   that gives white.

#include <cstdint>
#include <type_traits>

/// The colour sources of a parameter set (`LFaceColorParams::source`).
enum LFaceColorSource : int32_t {
    kColorMaterialDiffuse = 0,
    kColorMaterialAmbient = 1,
    kColorMaterialSpecular = 2,
    kColorCustom = 3,
    kColorPalette = 4,
    kColorShaded = 5,
    kColorIlluminated = 6,
    kColorIlluminatedShadows = 7,
};

struct LFaceColorParams {
    /// Colour source 0..7 (`LFaceColorSource`).
    int32_t source = kColorMaterialDiffuse;
    /// Red, green and blue of the custom colour, each 0..1.
    float customColor[3] = {1.0f, 1.0f, 1.0f};
    /// Controller palette entry: palette * 16 + index (palette 0..3, index 0..15); -1 none.
    int32_t paletteEntry = -1;
    /// Lines take the mesh's vertex colours where it has them.
    bool useVertexColor = false;

    /// Sets every field: a source outside 0..7 becomes 0; each colour component is clamped to
    /// 0..1 (a NaN becomes 0); palette is clamped to 0..3 and index to 0..15, and the entry is
    /// palette * 16 + index.
    void Set(int32_t newSource, float red, float green, float blue, int32_t palette, int32_t index,
             bool vertexColor) noexcept;
};

static_assert(std::is_trivially_copyable_v<LFaceColorParams>);
