// Colour operations of laser pictures and the output colour model.

#include "conversion/LCvtPars.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"
#include "tests/conversion/picture/PicTesting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Colours that the palette operations tell apart: greys, primaries, mixtures, dark and pale ones.
const std::vector<LZdvXColor> kProbeColors = {
    Rgb(0, 0, 0, 7),       Rgb(255, 255, 255, 3), Rgb(128, 128, 128, 0), Rgb(255, 0, 0, 9),
    Rgb(0, 255, 0, 1),     Rgb(0, 0, 255, 2),     Rgb(255, 128, 0, 0),   Rgb(40, 10, 90, 5),
    Rgb(200, 230, 250, 0), Rgb(12, 100, 60, 60),  Rgb(250, 20, 140, 0),  Rgb(90, 90, 20, 0),
};

// The probe colours on alternately lit and blank points with distinct other fields.
LPic ProbePicture() {
    // Index 0 is black with palette index 7, and it is the first lit point; every odd index is
    // blank.
    LPic pic;
    for (std::size_t i = 0; i < kProbeColors.size(); ++i) {
        LPicPoint p = Pt(0.1 * i, -0.2 * i, 0.3, kProbeColors[i], i % 2 == 1);
        // Repeat and group differ from point to point, so an operation that swaps points or writes
        // a field other than the colour shows up in the comparison.
        p.repeat = static_cast<int32_t>(i);
        p.group = 40 + static_cast<int32_t>(i);
        p.attributes = LPicPoint::kAttrColorInterpolates;
        EXPECT_TRUE(pic.Append(p));
    }
    // The estimate sits in the picture's header, not in a point; ColoursChangedBy compares it to
    // see that an operation leaves it alone.
    pic.SetPointEstimate(77);
    return pic;
}

// Success when `after` is `before` with every colour changed by `change`, and nothing else.
::testing::AssertionResult ColoursChangedBy(const LPic& before, const LPic& after,
                                            const std::function<void(LZdvXColor&)>& change) {
    // The copy carries repeat, group, attributes and blank flags over from the source, so only the
    // colours of the expected picture are worked out here.
    LPic expected(before);
    for (LPicPoint& p : expected) {
        change(p.color);
    }
    // Of the header only the point estimate is compared, and before the points, so a failure
    // message tells the two kinds of change apart.
    if (after.GetPointEstimate() != before.GetPointEstimate()) {
        return ::testing::AssertionFailure() << "the header changed";
    }
    return SamePoints(after, expected);
}

// Each picture operation applies its colour operation to every point, lit or blank, and
// changes nothing else; an empty picture stays empty.
TEST(LPicColorsTest, EachOperationChangesEveryColour) {
    // Each case pairs a picture operation with the operation on a single colour that it must equal
    // at every point.
    struct Case {
        const char* name;
        std::function<void(LPic&)> picture;
        std::function<void(LZdvXColor&)> color;
    };
    // The index 33 occurs in no probe colour, so SetAllColors must copy the palette index along
    // with the components.
    const LZdvXColor teal = Rgb(0, 128, 128, 33);
    const std::vector<Case> cases = {
        {"SetAllColors", [&](LPic& p) { p.SetAllColors(teal); }, [&](LZdvXColor& c) { c = teal; }},
        {"SetAllWhite", [](LPic& p) { p.SetAllWhite(); },
         [](LZdvXColor& c) { c = Rgb(255, 255, 255, 0); }},
        {"MapBlackToWhite 100", [](LPic& p) { p.MapBlackToWhite(100); },
         [](LZdvXColor& c) { c.MapBlackToWhite(100); }},
        {"MapToPalette64", [](LPic& p) { p.MapToPalette64(true, false, true); },
         [](LZdvXColor& c) { c.MapToPalette64(true, false, true); }},
        {"MapHueToPalette", [](LPic& p) { p.MapHueToPalette(true); },
         [](LZdvXColor& c) { c.MapHueToPalette(true); }},
        {"SetNearestPalette16", [](LPic& p) { p.SetNearestPalette16(true, false); },
         [](LZdvXColor& c) { c.SetNearestPalette16(true, false); }},
        {"SetNearestPalette256", [](LPic& p) { p.SetNearestPalette256(true); },
         [](LZdvXColor& c) { c.SetNearestPalette256(true); }},
        {"MapToPalette65", [](LPic& p) { p.MapToPalette65(false, true, false); },
         [](LZdvXColor& c) { c.MapToPalette65(false, true, false); }},
        {"SetNearestPalette65", [](LPic& p) { p.SetNearestPalette65(true); },
         [](LZdvXColor& c) { c.SetNearestPalette65(true); }},
        {"ToAnaglyphColors left", [](LPic& p) { p.ToAnaglyphColors(LAnaglyphEye::Left); },
         [](LZdvXColor& c) { c.ToAnaglyph(true); }},
        {"ToAnaglyphColors right", [](LPic& p) { p.ToAnaglyphColors(LAnaglyphEye::Right); },
         [](LZdvXColor& c) { c.ToAnaglyph(false); }},
    };
    const LPic before = ProbePicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, because the operations change the picture in place
        // and would otherwise build on each other.
        LPic pic(before);
        c.picture(pic);
        EXPECT_TRUE(ColoursChangedBy(before, pic, c.color));
        LPic empty;
        c.picture(empty);
        EXPECT_TRUE(empty.IsEmpty());
    }
}

// The threshold is inclusive: with 20, the colour (20, 20, 20) turns white, while (21, 0, 0) stays
// because a single component above the limit is enough to keep it. The mapped point keeps its
// palette index 4, unlike SetAllWhite, which resets the index to 0.
TEST(LPicColorsTest, BlackAndWhiteThresholds) {
    LPic pic = MakePicture({Pt(0, 0, 0, Rgb(20, 20, 20, 4)), Pt(1, 0, 0, Rgb(21, 0, 0, 5))});
    pic.MapBlackToWhite(20);
    EXPECT_TRUE(SamePoint(pic[0], Pt(0, 0, 0, Rgb(255, 255, 255, 4))));
    EXPECT_TRUE(SamePoint(pic[1], Pt(1, 0, 0, Rgb(21, 0, 0, 5))));
}

// Black lit points become dark moves and keep their colour; blank points are not looked at.
TEST(LPicColorsTest, MapBlackToBlanking) {
    // The palette indexes 1 to 5 are all different, so a changed or swapped colour is noticed even
    // among the three black points.
    const LPic before = MakePicture({
        Pt(0, 0, 0, Rgb(0, 0, 0, 1)),
        Pt(1, 0, 0, Rgb(0, 0, 1, 2)),
        Pt(2, 0, 0, Rgb(0, 0, 0, 3), true),
        Pt(3, 0, 0, Rgb(0, 0, 0, 4)),
        Pt(4, 0, 0, Rgb(9, 9, 9, 5)),
    });
    // `blanked` is the expected return value, the number of points newly made blank; `blank` holds
    // the flags of all five points afterwards.
    struct Case {
        int32_t threshold;
        int32_t blanked;
        std::vector<bool> blank;
    };
    // Threshold 0 blanks points 0 and 3; point 2 is black too but already blank, so the result is
    // 2. Threshold 8 adds point 1 with its blue of 1, and 9 adds point 4, since (9, 9, 9) lies
    // exactly on the limit. A threshold of -1 matches no colour, not even black.
    const Case cases[] = {
        {0, 2, {true, false, true, true, false}},
        {8, 3, {true, true, true, true, false}},
        {9, 4, {true, true, true, true, true}},
        {-1, 0, {false, false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        LPic pic(before);
        EXPECT_EQ(pic.MapBlackToBlanking(c.threshold), c.blanked);
        for (int32_t i = 0; i < pic.GetCount(); ++i) {
            // Everything but the blank flag comes from the source point, which also checks that
            // the blanked points keep their colour.
            LPicPoint expected = before[i];
            expected.blank = c.blank[static_cast<std::size_t>(i)];
            EXPECT_TRUE(SamePoint(pic[i], expected)) << i;
        }
    }
    LPic empty;
    EXPECT_EQ(empty.MapBlackToBlanking(255), 0);
}

// The probe (10, 200, 30) has 200 as its largest component. The left eye gets it in red alone, the
// right eye in green and blue, and the palette index 6 stays in both.
TEST(LPicColorsTest, Anaglyph) {
    for (const auto& [eye, expected] : {std::pair{LAnaglyphEye::Left, Rgb(200, 0, 0, 6)},
                                        std::pair{LAnaglyphEye::Right, Rgb(0, 200, 200, 6)}}) {
        LPic pic = MakePicture({Pt(0, 0, 0, Rgb(10, 200, 30, 6))});
        pic.ToAnaglyphColors(eye);
        EXPECT_TRUE(SamePoint(pic[0], Pt(0, 0, 0, expected)));
    }
}

// The output colour model: the first matching row of the palette table decides the one palette
// step, after white or black-to-white.
TEST(LPicColorsTest, ApplyColorModel) {
    using Step = std::function<void(LZdvXColor&, bool setColor)>;
    const Step hsv65 = [](LZdvXColor& c, bool set) { c.MapToPalette65(set, true, false); };
    const Step nearest256 = [](LZdvXColor& c, bool set) { c.SetNearestPalette256(set); };
    const Step hsv64 = [](LZdvXColor& c, bool set) { c.MapToPalette64(set, true, false); };
    const Step hue = [](LZdvXColor& c, bool set) { c.MapHueToPalette(set); };
    const Step nearest65 = [](LZdvXColor& c, bool set) { c.SetNearestPalette65(set); };
    // Here the flag that sets the colour is the second argument, not the first as in the other
    // steps; the first argument chooses between the two 16-colour steps.
    const Step nearest16 = [](LZdvXColor& c, bool set) { c.SetNearestPalette16(false, set); };
    const Step nearest16Variant = [](LZdvXColor& c, bool set) { c.SetNearestPalette16(true, set); };
    // `step` points at one of the step objects above, so the rows must not outlive them.
    struct Row {
        bool hsv;
        bool pangolin;
        bool ilda;
        bool color16;
        const Step* step;
    };
    // Every combination of the four switches, with the step the table chooses.
    std::vector<Row> rows;
    // The bits stand for hsv (8), pangolin (4), ilda (2) and color16 (1). With bits = 10, hsv and
    // ilda are on, so the row expects nearest256.
    for (int bits = 0; bits < 16; ++bits) {
        Row row{(bits & 8) != 0, (bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0, nullptr};
        if (row.hsv) {
            // The order of the conditions is the precedence of the table: pangolin beats ilda, and
            // ilda beats color16. With all four switches on the step is hsv65, and hue is left for
            // hsv alone.
            row.step = row.pangolin ? &hsv65 : row.ilda ? &nearest256 : row.color16 ? &hsv64 : &hue;
        } else {
            // The same precedence holds without hsv, and ilda leads to nearest256 in both halves.
            // Bits = 1 gives the variant of the 16-colour step, bits = 0 the plain one.
            row.step = row.pangolin  ? &nearest65
                       : row.ilda    ? &nearest256
                       : row.color16 ? &nearest16Variant
                                     : &nearest16;
        }
        rows.push_back(row);
    }
    // The probe colours tell every two steps apart, so a wrong choice cannot pass.
    const std::vector<const Step*> steps = {&hsv65,     &hsv64,     &nearest256,      &hue,
                                            &nearest65, &nearest16, &nearest16Variant};
    // This compares all 21 pairs of the seven steps. A new step needs a probe colour that
    // separates it from the others, or a mix-up in the table could go unnoticed below.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        for (std::size_t j = i + 1; j < steps.size(); ++j) {
            bool differ = false;
            for (const LZdvXColor& probe : kProbeColors) {
                // The steps change their argument, so each one works on its own copy of the probe.
                LZdvXColor a = probe;
                LZdvXColor b = probe;
                (*steps[i])(a, true);
                (*steps[j])(b, true);
                // A different palette index alone is enough to tell two steps apart, even if they
                // yield the same components.
                differ = differ || a.r != b.r || a.g != b.g || a.b != b.b ||
                         a.paletteIndex != b.paletteIndex;
            }
            EXPECT_TRUE(differ) << "steps " << i << " and " << j;
        }
    }

    const LPic before = ProbePicture();
    for (const Row& row : rows) {
        // Sixteen rows with two values of the colour flag give 32 rounds, and each round runs
        // three settings of the steps that come before the palette step.
        for (const bool setColor : {false, true}) {
            SCOPED_TRACE(std::string("hsv ") + std::to_string(row.hsv) + " pangolin " +
                         std::to_string(row.pangolin) + " ilda " + std::to_string(row.ilda) +
                         " 16 " + std::to_string(row.color16) + " set colour " +
                         std::to_string(setColor));
            LCvtPars pars;
            pars.o_color_none = false;
            pars.o_map_black_to_white = true;
            // Black is the only probe colour without a component above 50; (40, 10, 90) stays
            // because of its blue.
            pars.o_map_black_to_white_thresh = 50;
            pars.o_color_hsv = row.hsv;
            pars.o_pangolin_palette = row.pangolin;
            pars.o_ilda_palette = row.ilda;
            pars.o_color_16 = row.color16;
            pars.o_display_zdv_color = setColor;
            LPic pic(before);
            pic.ApplyColorModel(pars);
            // The order matters here: black has to become white before the palette step, so that
            // the step looks up white and not black.
            EXPECT_TRUE(ColoursChangedBy(before, pic, [&](LZdvXColor& c) {
                c.MapBlackToWhite(50);
                (*row.step)(c, setColor);
            }));

            // Without any colour everything is white first; black to white is then moot.
            pars.o_color_none = true;
            // Each setting gets a new copy of the source picture, as ApplyColorModel works in
            // place.
            LPic white(before);
            white.ApplyColorModel(pars);
            EXPECT_TRUE(ColoursChangedBy(before, white, [&](LZdvXColor& c) {
                // The white starts with index 0, so none of the probes' own indexes reaches the
                // palette step.
                c = Rgb(255, 255, 255, 0);
                (*row.step)(c, setColor);
            }));

            // Neither: the palette step alone.
            pars.o_color_none = false;
            pars.o_map_black_to_white = false;
            LPic plain(before);
            plain.ApplyColorModel(pars);
            // With both earlier steps off, the black probe reaches the palette step as black.
            EXPECT_TRUE(
                ColoursChangedBy(before, plain, [&](LZdvXColor& c) { (*row.step)(c, setColor); }));
        }
    }
}

// No colour with the hue model: white, then the hue mapping's index for white.
TEST(LPicColorsTest, NoColourWithTheHueModel) {
    LCvtPars pars;
    pars.o_color_none = true;
    pars.o_color_hsv = true;
    pars.o_pangolin_palette = false;
    pars.o_ilda_palette = false;
    pars.o_color_16 = false;
    // A lit red point and a blank black one show that white replaces any colour and that blank
    // points are included.
    LPic pic = MakePicture({Pt(0, 0, 0, Rgb(255, 0, 0, 9)), Pt(1, 0, 0, Rgb(0, 0, 0, 9), true)});
    pic.ApplyColorModel(pars);
    // The default colour serves as the white to map, so the expected index comes from the hue
    // mapping itself and not from a number written here.
    LZdvXColor white;
    // The flag keeps the default of LCvtPars and is the same one the model reads; the components
    // are expected to be 255 whatever it is.
    white.MapHueToPalette(pars.o_display_zdv_color);
    for (const LPicPoint& p : pic) {
        EXPECT_EQ(p.color.r, 255);
        EXPECT_EQ(p.color.g, 255);
        EXPECT_EQ(p.color.b, 255);
        EXPECT_EQ(p.color.paletteIndex, white.paletteIndex);
    }
}

} // namespace
