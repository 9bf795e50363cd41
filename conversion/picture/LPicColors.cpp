// The colour operations of the laser picture and the output colour model.

#include "conversion/picture/LPic.h"
#include "conversion/record/LCvtPars.h"

#include <cstdint>

namespace {

// Calls `change` on the colour of every point of [first, last).
template <class Change>
void ForEachColor(LPicPoint* first, LPicPoint* last, Change change) noexcept {
    // `change` gets a reference, so what it writes lands in the stored point; an empty picture
    // makes no call.
    for (LPicPoint* p = first; p != last; ++p) {
        change(p->color);
    }
}

} // namespace

void LPic::SetAllColors(const LZdvXColor& color) noexcept {
    ForEachColor(begin(), end(), [&color](LZdvXColor& c) { c = color; });
}

// A default-built colour is white with palette index 0, so earlier palette indices are overwritten
// too.
void LPic::SetAllWhite() noexcept {
    SetAllColors(LZdvXColor());
}

void LPic::MapBlackToWhite(int32_t threshold) noexcept {
    ForEachColor(begin(), end(), [threshold](LZdvXColor& c) { c.MapBlackToWhite(threshold); });
}

int32_t LPic::MapBlackToBlanking(int32_t threshold) noexcept {
    int32_t blanked = 0;
    for (LPicPoint& p : *this) {
        // Points already blank are skipped and not counted, so the result is the number newly
        // darkened, and a second call with the same threshold returns 0. The stored colour stays.
        // As `blank` belongs to the move that starts here, the move into the point is unchanged.
        if (!p.blank && p.color.IsBlack(threshold)) {
            p.blank = true;
            ++blanked;
        }
    }
    return blanked;
}

void LPic::MapToPalette64(bool setColor, bool scaleByValue, bool whitenBySaturation) noexcept {
    ForEachColor(begin(), end(), [=](LZdvXColor& c) {
        c.MapToPalette64(setColor, scaleByValue, whitenBySaturation);
    });
}

void LPic::MapHueToPalette(bool setColor) noexcept {
    ForEachColor(begin(), end(), [setColor](LZdvXColor& c) { c.MapHueToPalette(setColor); });
}

void LPic::SetNearestPalette16(bool variant, bool setColor) noexcept {
    ForEachColor(begin(), end(), [=](LZdvXColor& c) { c.SetNearestPalette16(variant, setColor); });
}

void LPic::SetNearestPalette256(bool setColor) noexcept {
    ForEachColor(begin(), end(), [setColor](LZdvXColor& c) { c.SetNearestPalette256(setColor); });
}

void LPic::MapToPalette65(bool setColor, bool scaleByValue, bool whitenBySaturation) noexcept {
    ForEachColor(begin(), end(), [=](LZdvXColor& c) {
        c.MapToPalette65(setColor, scaleByValue, whitenBySaturation);
    });
}

void LPic::SetNearestPalette65(bool setColor) noexcept {
    ForEachColor(begin(), end(), [setColor](LZdvXColor& c) { c.SetNearestPalette65(setColor); });
}

void LPic::ToAnaglyphColors(LAnaglyphEye eye) noexcept {
    // An eye value other than Left takes the non-red side.
    const bool red = eye == LAnaglyphEye::Left;
    ForEachColor(begin(), end(), [red](LZdvXColor& c) { c.ToAnaglyph(red); });
}

void LPic::ApplyColorModel(const LCvtPars& pars) noexcept {
    // This has to come before the palette step, which then works on the changed colours. With both
    // options set, only the whitening runs.
    if (pars.o_color_none) {
        SetAllWhite();
    } else if (pars.o_map_black_to_white) {
        MapBlackToWhite(pars.o_map_black_to_white_thresh);
    }

    // One palette step in every case, so that every point leaves with a palette index.
    constexpr bool kScaleByValue = true;
    constexpr bool kWhitenBySaturation = false;
    const bool setColor = pars.o_display_zdv_color;
    // The first palette option set wins, Pangolin before ILDA before 16 colours: with HSV,
    // Pangolin and ILDA all set, only MapToPalette65 runs.
    if (pars.o_color_hsv) {
        if (pars.o_pangolin_palette) {
            MapToPalette65(setColor, kScaleByValue, kWhitenBySaturation);
        } else if (pars.o_ilda_palette) {
            SetNearestPalette256(setColor);
        } else if (pars.o_color_16) {
            MapToPalette64(setColor, kScaleByValue, kWhitenBySaturation);
        } else {
            MapHueToPalette(setColor);
        }
    } else if (pars.o_pangolin_palette) {
        SetNearestPalette65(setColor);
    } else if (pars.o_ilda_palette) {
        // Same call as under HSV, so with ILDA set and Pangolin clear, o_color_hsv makes no
        // difference.
        SetNearestPalette256(setColor);
    } else {
        // Here o_color_16 is passed on as the variant of one method; the HSV branch uses it to
        // choose between two.
        SetNearestPalette16(pars.o_color_16, setColor);
    }
}
