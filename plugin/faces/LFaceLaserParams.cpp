/*
 * Limits a face's colour settings to their ranges and compares two parameter records. The
 * comparison first checks the switches and plain values, then the values that depend on them. A
 * repeat, colour or contour that both records leave unused is skipped, so a stale value there does
 * not make them differ.
 */
#include "plugin/faces/LFaceLaserParams.h"

#include <algorithm>
#include <iterator>

namespace {

float Unit(float value) {
    // NaN fails both comparisons and ends at 0.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

} // namespace

void LFaceColorParams::Set(int32_t newSource, float red, float green, float blue, int32_t palette,
                           int32_t index, bool vertexColor) noexcept {
    // A source outside kMaterialDiffuse to kIlluminatedShadows falls back to kMaterialDiffuse
    // instead of being stored.
    source = newSource >= kMaterialDiffuse && newSource <= kIlluminatedShadows ? newSource
                                                                               : kMaterialDiffuse;
    customColor[0] = Unit(red);
    customColor[1] = Unit(green);
    customColor[2] = Unit(blue);
    // Four palettes of 16 entries share one index of 0 to 63: palette 2, index 5 gives 37.
    paletteEntry = std::clamp(palette, 0, 3) * 16 + std::clamp(index, 0, 15);
    useVertexColor = vertexColor;
}

bool LFaceLaserParams::operator==(const LFaceLaserParams& other) const noexcept {
    if (edgeKinds != other.edgeKinds || localSilhouette != other.localSilhouette ||
        locSilMatId != other.locSilMatId || isectGenerate != other.isectGenerate ||
        isectReceive != other.isectReceive || isectPriority != other.isectPriority ||
        hideFront != other.hideFront || hideBack != other.hideBack ||
        creaseRepeatOn != other.creaseRepeatOn) {
        return false;
    }
    // The repeat at creases counts only while a record repeats there; its extra only while a
    // record has the extra on as well.
    if (creaseRepeatOn || other.creaseRepeatOn) {
        if (creaseRepeat != other.creaseRepeat || creaseExtraOn != other.creaseExtraOn) {
            return false;
        }
        if ((creaseExtraOn || other.creaseExtraOn) && creaseExtra != other.creaseExtra) {
            return false;
        }
    }
    // The sources must match here, because the tests below look at this record's source alone to
    // choose which colour value counts.
    if (minRepeat != other.minRepeat || maxRepeat != other.maxRepeat ||
        overlapGroups != other.overlapGroups || noiseFilter != other.noiseFilter ||
        fineInterpolation != other.fineInterpolation || color.source != other.color.source) {
        return false;
    }
    if (color.source == LFaceColorParams::kCustom &&
        !std::equal(std::begin(color.customColor), std::end(color.customColor),
                    std::begin(other.color.customColor))) {
        return false;
    }
    if (color.source == LFaceColorParams::kPalette &&
        color.paletteEntry != other.color.paletteEntry) {
        return false;
    }
    // The contour settings count only where the contour edge kind is on.
    if (((edgeKinds | other.edgeKinds) & kContour) != 0 && !(contour == other.contour)) {
        return false;
    }
    return allowSoftblank == other.allowSoftblank;
}
