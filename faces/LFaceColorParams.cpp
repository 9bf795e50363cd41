/*
 * Clamps colour settings to the ranges readers of the record rely on, as it stores them.
 */
#include "faces/LFaceColorParams.h"

#include <algorithm>

namespace {

float Unit(float value) {
    // NaN fails both comparisons and ends at 0.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

} // namespace

void LFaceColorParams::Set(int32_t newSource, float red, float green, float blue, int32_t palette,
                           int32_t index, bool vertexColor) noexcept {
    source = newSource >= kColorMaterialDiffuse && newSource <= kColorIlluminatedShadows
                 ? newSource
                 : kColorMaterialDiffuse;
    customColor[0] = Unit(red);
    customColor[1] = Unit(green);
    customColor[2] = Unit(blue);
    // Palette 2 with index 5 gives 2 * 16 + 5 = 37; palette 7 with index 20 is clamped to 3 and
    // 15, giving 63.
    paletteEntry = std::clamp(palette, 0, 3) * 16 + std::clamp(index, 0, 15);
    useVertexColor = vertexColor;
}
