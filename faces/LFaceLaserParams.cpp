/*
 * Compares two line parameter sets by the lines they draw: fields that count in every case come
 * first, optional parts only while the switch that brings them in is on.
 */
#include "faces/LFaceLaserParams.h"

#include <algorithm>
#include <iterator>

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
        // With the extra off in both records, creaseExtra 1 against 3 still compares equal.
        if ((creaseExtraOn || other.creaseExtraOn) && creaseExtra != other.creaseExtra) {
            return false;
        }
    }
    if (minRepeat != other.minRepeat || maxRepeat != other.maxRepeat ||
        overlapGroups != other.overlapGroups || noiseFilter != other.noiseFilter ||
        fineInterpolation != other.fineInterpolation || color.source != other.color.source) {
        return false;
    }
    // The sources are known to be equal by now, so testing this record's source covers both.
    if (color.source == kColorCustom &&
        !std::equal(std::begin(color.customColor), std::end(color.customColor),
                    std::begin(other.color.customColor))) {
        return false;
    }
    if (color.source == kColorPalette && color.paletteEntry != other.color.paletteEntry) {
        return false;
    }
    // The contour fields include doubles, so a NaN coordinate makes a record differ even from its
    // own copy.
    if (((edgeKinds | other.edgeKinds) & kContour) != 0 && !(contour == other.contour)) {
        return false;
    }
    return allowSoftblank == other.allowSoftblank;
}
