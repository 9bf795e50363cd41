/*
 * Tests a colour made of three integer components and a palette index, from setting and clamping
 * through mixing and packing to the search for a palette entry. The components are plain integers
 * that can be filled with values outside 0 to 255, so the tests also pin down which operations
 * clamp, saturate or mask. The index follows its own rules: some operations clear it, some keep it
 * and some choose it from the colour. Most tests run a table of cases and compare all four fields
 * through ExpectColor.
 */
#include "system/colours/LZdvXColor.h"

#include "system/base/XArray.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatInf = std::numeric_limits<float>::infinity();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

void ExpectColor(const LZdvXColor& c, int32_t r, int32_t g, int32_t b, int32_t index) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.paletteIndex, index);
}

TEST(LZdvXColorTest, NewColoursAreWhite) {
    ExpectColor(LZdvXColor{}, 255, 255, 255, 0);
    // Elements must get the default white both when the size is set and when more are appended.
    XArray<LZdvXColor> colors;
    ASSERT_TRUE(colors.SetSize(3));
    ASSERT_TRUE(colors.AppendCount(40));
    for (int32_t i = 0; i < colors.GetCount(); ++i) {
        SCOPED_TRACE(i);
        ExpectColor(colors[i], 255, 255, 255, 0);
    }
}

TEST(LZdvXColorTest, SetRGBClampsAndClearsTheIndex) {
    struct Case {
        int32_t r, g, b;
        int32_t er, eg, eb;
    };
    const Case cases[] = {
        {-5, 300, 128, 0, 255, 128},
        {0, 255, 1, 0, 255, 1},
        {kMin, kMax, 256, 0, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b);
        // The start values differ from the expected results, so a component or index left
        // unwritten is noticed.
        LZdvXColor color{1, 2, 3, 9};
        color.SetRGB(c.r, c.g, c.b);
        ExpectColor(color, c.er, c.eg, c.eb, 0);
    }
}

TEST(LZdvXColorTest, SetRGBFloatScalesBy256AndTruncates) {
    struct Case {
        float value;
        int32_t component;
    };
    // The value is multiplied by 256, cut to an integer and clamped: 0.7 gives 179.2 and so 179,
    // while 1.0 gives 256 and so 255. 0.00390625 is 1/256, the smallest value that reaches 1. NaN
    // gives 0.
    const Case cases[] = {
        {0.0f, 0},      {0.5f, 128},      {1.0f, 255},      {0.999f, 255}, {0.25f, 64},
        {0.7f, 179},    {0.0039f, 0},     {0.00390625f, 1}, {-0.5f, 0},    {2.0f, 255},
        {kFloatNaN, 0}, {kFloatInf, 255}, {-kFloatInf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        LZdvXColor color{1, 2, 3, 9};
        color.SetRGBFloat(c.value, c.value, 0.5f);
        ExpectColor(color, c.component, c.component, 128, 0);
    }
}

TEST(LZdvXColorTest, SetPaletteIndex) {
    struct Case {
        int32_t index;
        int32_t r, g, b, paletteIndex;
    };
    // Every negative index gives black and is stored as it is. Index 64 and above gives white, and
    // the stored index falls back to 0, which is white in this palette.
    const Case cases64[] = {
        {-1, 0, 0, 0, -1},     {-7, 0, 0, 0, -7},      {kMin, 0, 0, 0, kMin},
        {0, 255, 255, 255, 0}, {4, 255, 0, 0, 4},      {61, 32, 0, 63, 61},
        {63, 63, 0, 32, 63},   {64, 255, 255, 255, 0}, {kMax, 255, 255, 255, 0},
    };
    for (const Case& c : cases64) {
        SCOPED_TRACE(testing::Message() << "64: " << c.index);
        LZdvXColor color{1, 2, 3, 9};
        color.SetPaletteIndex64(c.index);
        ExpectColor(color, c.r, c.g, c.b, c.paletteIndex);
    }
    // Here only -1 means black. Lower values give the red of entry 0, while 64 and above give
    // white but still store index 0, so a stored 0 does not tell the two colours apart.
    const Case cases65[] = {
        {-1, 0, 0, 0, -1},      {-2, 255, 0, 0, 0},       {kMin, 255, 0, 0, 0},
        {35, 10, 96, 255, 35},  {56, 255, 255, 255, 56},  {63, 255, 32, 32, 63},
        {64, 255, 255, 255, 0}, {kMax, 255, 255, 255, 0},
    };
    for (const Case& c : cases65) {
        SCOPED_TRACE(testing::Message() << "65: " << c.index);
        LZdvXColor color{1, 2, 3, 9};
        color.SetPaletteIndex65(c.index);
        ExpectColor(color, c.r, c.g, c.b, c.paletteIndex);
    }
}

TEST(LZdvXColorTest, BlackThreshold) {
    // The threshold is inclusive and holds for the components together: 20, 20, 20 is black at 20
    // but not at 19, and a single 21 is enough to leave the colour alone. Mapping to white keeps
    // the index.
    LZdvXColor grey{20, 20, 20, 7};
    EXPECT_TRUE(grey.IsBlack(20));
    EXPECT_FALSE(grey.IsBlack(19));
    grey.MapBlackToWhite(20);
    ExpectColor(grey, 255, 255, 255, 7);

    LZdvXColor red{21, 0, 0, 7};
    red.MapBlackToWhite(20);
    ExpectColor(red, 21, 0, 0, 7);
}

TEST(LZdvXColorTest, AnaglyphTakesTheBrightestComponent) {
    // The brightest component, here 200, goes to red for true and to green and blue for false. The
    // others become 0 and the index stays.
    LZdvXColor left{10, 200, 30, 9};
    left.ToAnaglyph(true);
    ExpectColor(left, 200, 0, 0, 9);
    LZdvXColor right{10, 200, 30, 9};
    right.ToAnaglyph(false);
    ExpectColor(right, 0, 200, 200, 9);
    LZdvXColor blue{5, 6, 250, 9};
    blue.ToAnaglyph(true);
    ExpectColor(blue, 250, 0, 0, 9);
}

TEST(LZdvXColorTest, DistanceIgnoresTheIndex) {
    const LZdvXColor black{0, 0, 0, 3};
    const LZdvXColor white{255, 255, 255, 4};
    // 3 * 255 * 255 = 195075, the largest distance between colours in range.
    EXPECT_EQ(black.DistanceSq(white), 195075);
    // The parentheses around the braces keep the preprocessor from splitting the macro argument at
    // the commas. The distance is 3 * 3 + 4 * 4 + 0 = 25, and IsNear includes its limit.
    EXPECT_EQ(LZdvXColor({1, 2, 3, 0}).DistanceSq(LZdvXColor{4, 6, 3, 9}), 25);
    EXPECT_TRUE(LZdvXColor({1, 2, 3, 0}).IsNear(LZdvXColor{4, 6, 3, 9}, 25));
    EXPECT_FALSE(LZdvXColor({1, 2, 3, 0}).IsNear(LZdvXColor{4, 6, 3, 9}, 24));
    // Components filled by hand far outside the range saturate instead of overflowing.
    EXPECT_EQ(LZdvXColor({kMax, kMax, kMax, 0}).DistanceSq(LZdvXColor{kMin, kMin, kMin, 0}), kMax);
}

TEST(LZdvXColorTest, MaxKeepsTheIndexOfAnEqualColour) {
    struct Case {
        LZdvXColor a, b, expected;
    };
    // The maximum is taken per component. A result equal to one of the inputs keeps that input's
    // index, the first one's when both are equal; a mixture such as 10, 25, 30 matches neither and
    // gets 0.
    const Case cases[] = {
        {{10, 20, 30, 5}, {5, 25, 30, 7}, {10, 25, 30, 0}},
        {{10, 20, 30, 5}, {5, 5, 5, 7}, {10, 20, 30, 5}},
        {{5, 5, 5, 5}, {10, 20, 30, 7}, {10, 20, 30, 7}},
        {{10, 20, 30, 5}, {10, 20, 30, 7}, {10, 20, 30, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.r << ", " << c.a.g << ", " << c.a.b);
        const LZdvXColor m = c.a.Max(c.b);
        ExpectColor(m, c.expected.r, c.expected.g, c.expected.b, c.expected.paletteIndex);
    }
}

TEST(LZdvXColorTest, Lerp) {
    const LZdvXColor black{0, 0, 0, 3};
    const LZdvXColor white{255, 255, 255, 4};
    struct Case {
        LZdvXColor a, b;
        float t;
        LZdvXColor expected;
    };
    // At 0 and below the first colour comes back whole, index included; at 1 and above, and for
    // NaN, the second does. In between, 0.5 is added before cutting and the index is 0: with t =
    // 0.3, 0 and 255 give 76.5 + 0.5 = 77.
    const Case cases[] = {
        {black, white, 0.5f, {128, 128, 128, 0}},
        {black, white, 0.25f, {64, 64, 64, 0}}, // 63.75 + 0.5
        {black, white, 0.0f, black},
        {black, white, -1.0f, black},
        {black, white, -kFloatInf, black},
        {black, white, 1.0f, white},
        {black, white, 7.0f, white},
        {black, white, kFloatNaN, white},
        {{100, 10, 0, 1}, {200, 250, 255, 2}, 0.3f, {130, 82, 77, 0}},
        // Components filled by hand are clamped after mixing.
        {{kMax, -400, 0, 1}, {kMax, -400, 0, 2}, 0.5f, {255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const LZdvXColor m = c.a.Lerp(c.b, c.t);
        ExpectColor(m, c.expected.r, c.expected.g, c.expected.b, c.expected.paletteIndex);
    }
}

TEST(LZdvXColorTest, BlendColors3) {
    const LZdvXColor a{30, 0, 255, 1};
    const LZdvXColor b{60, 0, 255, 2};
    const LZdvXColor c{90, 255, 255, 3};
    struct Case {
        float w1, w2, w3;
        int32_t r, g, b;
    };
    // The weights need not add up to 1; the sum is clamped instead. With 2, 2, 2 red would be 360
    // and becomes 255. A component whose sum is NaN becomes 0, separately from the others.
    const Case cases[] = {
        {1.0f / 3, 1.0f / 3, 1.0f / 3, 60, 85, 255},
        {1.0f, 0.0f, 0.0f, 30, 0, 255},
        {0.5f, 0.25f, 0.25f, 53, 64, 255}, // 52.5 + 0.5, 63.75 + 0.5
        {-1.0f, 0.0f, 0.0f, 0, 0, 0},
        {2.0f, 2.0f, 2.0f, 255, 255, 255},
        {kFloatNaN, 0.5f, 0.5f, 0, 0, 0},
        {kFloatInf, 0.0f, 0.0f, 255, 0, 255}, // inf * 0 is NaN
        {kFloatInf, -kFloatInf, 0.0f, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w1 << ", " << k.w2 << ", " << k.w3);
        ExpectColor(BlendColors3(a, b, c, k.w1, k.w2, k.w3), k.r, k.g, k.b, 0);
    }
}

TEST(LZdvXColorTest, PackingForTheFrameBuffer) {
    // Red sits in the lowest byte, as in a Windows COLORREF.
    EXPECT_EQ(LZdvXColor({1, 2, 3, 0}).ToColorRef(false), 0x030201u);
    // PackRgb masks and does not clamp: 0x1FF becomes 0xFF, 0x100 becomes 0 and -1 becomes 0xFF.
    EXPECT_EQ(LZdvXColor({0x1FF, 0x100, -1, 0}).PackRgb(), 0xFF00FFu) << "low 8 bits";
    struct Case {
        int32_t index;
        uint32_t ref;
    };
    // With true the colour comes from the index alone and 1, 2, 3 is ignored. Indices outside the
    // palette behave as in SetPaletteIndex64: -1 is black and 64 is white.
    const Case cases[] = {
        {4, 0x0000FFu}, {61, 0x3F0020u}, {-1, 0u}, {64, 0xFFFFFFu}, {0, 0xFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(LZdvXColor({1, 2, 3, c.index}).ToColorRef(true), c.ref);
    }
}

TEST(LZdvXColorTest, MapToPaletteByHue) {
    enum class Palette { P64, P65 };
    struct Case {
        Palette palette;
        LZdvXColor color;
        // Without setColor only the index changes. scaleByValue darkens the palette colour by the
        // brightest original component, and mixBySaturation picks the entry at full saturation and
        // then mixes it towards white.
        bool setColor, scaleByValue, mixBySaturation;
        LZdvXColor expected;
    };
    // Scaling multiplies by the brightest component and divides by 256, so full colours lose a
    // little: 255 * 128 / 256 gives 127. For 200, 100, 100 with all flags, red is mixed to 254,
    // 127, 127 and then scaled by 200 / 256 to 198, 99, 99.
    const Case cases[] = {
        // Greys and black have no hue: index 0; the colour is white, mixed and scaled back.
        {Palette::P64, {0, 0, 0, 9}, false, false, false, {0, 0, 0, 0}},
        {Palette::P64, {0, 0, 0, 9}, true, true, true, {0, 0, 0, 0}},
        {Palette::P64, {0, 0, 0, 9}, true, false, false, {255, 255, 255, 0}},
        {Palette::P64, {100, 100, 100, 9}, true, true, true, {99, 99, 99, 0}}, // 254 * 100 / 256
        // Saturated colours: the base colour of their hue.
        {Palette::P64, {255, 0, 0, 9}, false, false, false, {255, 0, 0, 4}},
        {Palette::P64, {128, 0, 0, 9}, true, false, false, {255, 0, 0, 4}},
        {Palette::P64, {128, 0, 0, 9}, true, true, false, {127, 0, 0, 4}},
        // Hue 0 at saturation 127 is 255, 128, 128, base colour 1; at full saturation red.
        {Palette::P64, {200, 100, 100, 9}, false, false, false, {200, 100, 100, 1}},
        {Palette::P64, {200, 100, 100, 9}, true, true, false, {199, 100, 100, 1}},
        {Palette::P64, {200, 100, 100, 9}, false, false, true, {200, 100, 100, 4}},
        {Palette::P64, {200, 100, 100, 9}, true, false, true, {254, 127, 127, 4}},
        {Palette::P64, {200, 100, 100, 9}, true, true, true, {198, 99, 99, 4}},
        // The 65-row palette: greys and black take white, index 56.
        {Palette::P65, {0, 0, 0, 9}, false, false, false, {0, 0, 0, 56}},
        {Palette::P65, {0, 0, 0, 9}, true, true, false, {0, 0, 0, 56}},
        {Palette::P65, {0, 0, 0, 9}, true, false, false, {255, 255, 255, 56}},
        {Palette::P65, {255, 0, 0, 9}, true, false, false, {255, 0, 0, 0}},
        {Palette::P65, {128, 0, 0, 9}, true, true, false, {127, 0, 0, 0}},
        {Palette::P65, {0, 0, 200, 9}, true, true, false, {0, 0, 199, 40}},
        {Palette::P65, {0, 255, 0, 9}, false, false, false, {0, 255, 0, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.palette == Palette::P64 ? "64: " : "65: ") << c.color.r << ", "
                     << c.color.g << ", " << c.color.b << " flags " << c.setColor << c.scaleByValue
                     << c.mixBySaturation);
        LZdvXColor color = c.color;
        if (c.palette == Palette::P64) {
            color.MapToPalette64(c.setColor, c.scaleByValue, c.mixBySaturation);
        } else {
            color.MapToPalette65(c.setColor, c.scaleByValue, c.mixBySaturation);
        }
        ExpectColor(color, c.expected.r, c.expected.g, c.expected.b, c.expected.paletteIndex);
    }
}

TEST(LZdvXColorTest, MapHueToPalette) {
    struct Case {
        LZdvXColor color;
        bool setColor;
        LZdvXColor expected;
    };
    // Hues run from 0 to 239 and are cut to multiples of 5; the index is 16 + hue / 5. Hue 15
    // gives 19, blue at 160 gives 48 and 235 gives 63. Saturation and brightness survive, so 0, 0,
    // 128 stays dark. Greys have no hue: they keep their colour and get index 0.
    const Case cases[] = {
        {{255, 0, 0, 9}, true, {255, 0, 0, 16}},    {{255, 100, 0, 9}, false, {255, 100, 0, 19}},
        {{255, 100, 0, 9}, true, {255, 95, 0, 19}}, // hue 15 stays 15: 255, 95, 0
        {{255, 0, 7, 9}, true, {255, 0, 31, 63}},   // hue 239 becomes 235
        {{0, 0, 128, 9}, true, {0, 0, 128, 48}},    {{90, 90, 90, 9}, true, {90, 90, 90, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color.r << ", " << c.color.g << ", " << c.color.b);
        LZdvXColor color = c.color;
        color.MapHueToPalette(c.setColor);
        ExpectColor(color, c.expected.r, c.expected.g, c.expected.b, c.expected.paletteIndex);
    }
}

TEST(LZdvXColorTest, SetNearestPalette) {
    enum class Which { Hue16, Level16, P256, P65 };
    struct Case {
        LZdvXColor color;
        Which which;
        bool setColor;
        LZdvXColor expected;
    };
    // The two 16-colour searches answer differently for the same input: dark red becomes full red,
    // entry 4, in one and stays 127, 0, 0, entry 36, in the other. Without setColor the entry
    // found is the same but the components stay. In the 65-row palette greys and near-blacks end
    // at white, entry 56.
    const Case cases[] = {
        {{127, 0, 0, 9}, Which::Level16, true, {127, 0, 0, 36}},
        {{127, 0, 0, 9}, Which::Hue16, true, {255, 0, 0, 4}},
        {{127, 0, 0, 9}, Which::Hue16, false, {127, 0, 0, 4}},
        {{0, 0, 0, 9}, Which::Level16, true, {63, 63, 63, 48}},
        {{0, 0, 0, 9}, Which::Hue16, true, {255, 255, 255, 0}},
        {{0, 0, 0, 9}, Which::P256, true, {0, 0, 0, 0}},
        {{255, 255, 255, 9}, Which::P256, true, {255, 255, 255, 1}},
        {{128, 0, 0, 9}, Which::P256, true, {128, 0, 0, 140}},
        {{128, 0, 0, 9}, Which::P256, false, {128, 0, 0, 140}},
        {{100, 100, 100, 9}, Which::P65, true, {255, 255, 255, 56}},
        {{40, 0, 0, 9}, Which::P65, true, {255, 255, 255, 56}}, // nearest to black
        {{0, 255, 0, 9}, Which::P65, true, {0, 255, 0, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color.r << ", " << c.color.g << ", " << c.color.b
                                        << " kind " << static_cast<int>(c.which));
        LZdvXColor color = c.color;
        switch (c.which) {
        case Which::Hue16:
            // The first argument selects between the two 16-colour searches; the second decides
            // whether the components are replaced.
            color.SetNearestPalette16(true, c.setColor);
            break;
        case Which::Level16:
            color.SetNearestPalette16(false, c.setColor);
            break;
        case Which::P256:
            color.SetNearestPalette256(c.setColor);
            break;
        case Which::P65:
            color.SetNearestPalette65(c.setColor);
            break;
        }
        ExpectColor(color, c.expected.r, c.expected.g, c.expected.b, c.expected.paletteIndex);
    }
}

} // namespace
