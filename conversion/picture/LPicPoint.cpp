/*
 * Fills a point from loose values and packs repeat limits into its flag word. The `Init` taking
 * red, green and blue builds a colour and hands over to the other, which resets the whole record
 * first, so repeat limits must be set after `Init`.
 */
#include "conversion/picture/LPicPoint.h"

#include <algorithm>

void LPicPoint::Init(double px, double py, double pz, const LZdvXColor& pcolor, bool pblank,
                     int32_t prepeat, bool psecondFlag) noexcept {
    *this = LPicPoint();
    x = px;
    y = py;
    z = pz;
    color = pcolor;
    blank = pblank;
    repeat = prepeat;
    secondFlag = psecondFlag;
}

void LPicPoint::Init(double px, double py, double pz, int32_t red, int32_t green, int32_t blue,
                     int32_t paletteIndex, bool pblank, int32_t prepeat,
                     bool psecondFlag) noexcept {
    LZdvXColor c;
    c.SetRGB(red, green, blue);
    c.paletteIndex = paletteIndex;
    Init(px, py, pz, c, pblank, prepeat, psecondFlag);
}

void LPicPoint::SetRepeatLimits(int32_t minimum, int32_t maximum) noexcept {
    const auto bits = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 15)); };
    // Limits 2 and 20 become 2 and 15, stored as 0xF20.
    flags = (flags & ~(kFlagMinRepeatMask | kFlagMaxRepeatMask)) |
            (bits(minimum) << kFlagMinRepeatShift) | (bits(maximum) << kFlagMaxRepeatShift);
}
