#include "system/colours/ColorHsv.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

LRgb Rgb(int32_t r, int32_t g, int32_t b) {
    LRgb rgb{};
    rgb.red = static_cast<uint8_t>(r);
    rgb.green = static_cast<uint8_t>(g);
    rgb.blue = static_cast<uint8_t>(b);
    return rgb;
}

TEST(ColorHsvTest, RgbToHsv240) {
    struct Case {
        int32_t r, g, b;
        int32_t hue, saturation, value;
    };
    const Case cases[] = {
        {255, 0, 0, 0, 255, 255},
        {0, 255, 0, 80, 255, 255},
        {0, 0, 255, 160, 255, 255},
        {255, 0, 255, 200, 255, 255}, // red and blue tie: red's formula, -40 wrapped
        {255, 255, 0, 40, 255, 255},  // red and green tie: red's formula
        {0, 255, 255, 120, 255, 255}, // green and blue tie: green's formula
        {100, 100, 100, 0, 0, 100},
        {0, 0, 0, 0, 0, 0},
        {255, 0, 3, 0, 255, 255},     // -240 / 510 truncates towards zero
        {255, 0, 7, 239, 255, 255},   // -560 / 510 = -1, wrapped
        {10, 5, 0, 20, 255, 10},      // saturation 5 * 255 / 10
        {0, 128, 255, 140, 255, 255}, // -10240 / 510 = -20, + 160
        {200, 100, 100, 0, 127, 200},
        {1, 0, 0, 0, 255, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b);
        int32_t h = -1, s = -1, v = -1;
        RgbToHsv240(Rgb(c.r, c.g, c.b), h, s, v);
        EXPECT_EQ(h, c.hue);
        EXPECT_EQ(s, c.saturation);
        EXPECT_EQ(v, c.value);
    }
}

TEST(ColorHsvTest, HsvToRgb240) {
    struct Case {
        int32_t hue, saturation, value;
        int32_t r, g, b;
    };
    const Case cases[] = {
        {0, 255, 255, 255, 0, 0},
        {40, 255, 255, 255, 255, 0},
        {80, 255, 255, 0, 255, 0},
        {120, 255, 255, 0, 255, 255},
        {160, 255, 255, 0, 0, 255},
        {200, 255, 255, 255, 0, 255},
        {239, 255, 255, 255, 0, 6},   // q = 510 * 255 / 20400
        {20, 255, 255, 255, 127, 0},  // t = 10200 * 255 / 20400 = 127.5, truncated
        {0, 127, 255, 255, 128, 128}, // p = 128 * 255 / 255
        {100, 200, 100, 21, 100, 60}, // sector 2, f = 40
        {77, 0, 90, 90, 90, 90},      // no saturation: grey
        {77, -5, 90, 90, 90, 90},     // negative saturation: grey
        {240, 255, 255, 255, 0, 0},   // past the scale counts as 0
        {-1, 255, 255, 255, 0, 0},    // a negative hue counts as 0
        {std::numeric_limits<int32_t>::min(), 255, 255, 255, 0, 0},
        {160, 300, 255, 0, 0, 255}, // saturation clamped to 255
        {160, 255, 999, 0, 0, 255}, // value clamped to 255
        {160, 255, -7, 0, 0, 0},    // value clamped to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << ", " << c.saturation << ", " << c.value);
        LRgb rgb = Rgb(1, 2, 3);
        rgb.unused = 0xA5;
        HsvToRgb240(c.hue, c.saturation, c.value, rgb);
        EXPECT_EQ(rgb.red, c.r);
        EXPECT_EQ(rgb.green, c.g);
        EXPECT_EQ(rgb.blue, c.b);
        EXPECT_EQ(rgb.unused, 0xA5) << "the first byte is never written";
    }
}

TEST(ColorHsvTest, PaletteIndexByHue) {
    struct Case {
        int32_t r, g, b;
        int32_t index;
    };
    const Case cases[] =
        {
            {255, 0, 0, 16}, {0, 255, 0, 32},    {0, 0, 255, 48},
            {255, 0, 7, 63}, {255, 100, 0, 19},  {77, 77, 77, 0},
            {0, 0, 0, 0},    {255, 255, 255, 0}, {-5, 300, 0, 32}, // clamped to 0, 255, 0
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b);
        LHsv240 hsv{};
        hsv.SetRGB(c.r, c.g, c.b);
        EXPECT_EQ(hsv.PaletteIndex64(), c.index);
    }

    struct HueCase {
        int32_t index;
        int32_t hue;
    };
    const HueCase hues[] = {
        {-3, 0},   {0, 0},
        {15, 0},   {16, 0},
        {32, 80},  {63, 235},
        {64, 240}, {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}};
    for (const HueCase& c : hues) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PaletteIndexToHue(c.index), c.hue);
    }
    // Every hue of the scale maps to an index whose hue is the hue rounded down to a step of 5.
    for (int32_t hue = 0; hue < 240; ++hue) {
        LHsv240 hsv{0, static_cast<uint8_t>(hue), 255, 255};
        EXPECT_EQ(PaletteIndexToHue(hsv.PaletteIndex64()), hue / 5 * 5) << hue;
    }
}

TEST(ColorHsvTest, RgbToHsvFloat) {
    struct Case {
        int32_t r, g, b;
        float hue, saturation, value;
    };
    const Case cases[] = {
        {255, 0, 0, 0.0f, 1.0f, 1.0f},
        {0, 255, 0, 120.0f, 1.0f, 1.0f},
        {0, 0, 255, 240.0f, 1.0f, 1.0f},
        {255, 0, 255, 300.0f, 1.0f, 1.0f}, // red's formula on a tie, -60 wrapped
        {255, 255, 0, 60.0f, 1.0f, 1.0f},
        {255, 128, 0, 30.11764907836914f, 1.0f, 1.0f},
        {255, 0, 43, 349.8823547363281f, 1.0f, 1.0f},
        {10, 20, 30, 210.0f, 0.6666666269302368f, 0.11764705926179886f},
        {128, 128, 128, 0.0f, 0.0f, 0.501960813999176f},
        {0, 0, 0, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b);
        float h = -1.0f, s = -1.0f, v = -1.0f;
        RgbToHsvFloat(Rgb(c.r, c.g, c.b), h, s, v);
        // Single-precision results are part of the distance, so they are compared exactly.
        EXPECT_EQ(h, c.hue);
        EXPECT_EQ(s, c.saturation);
        EXPECT_EQ(v, c.value);
    }
}

TEST(ColorHsvTest, ColorDistanceHSV) {
    struct Case {
        int32_t r1, g1, b1, r2, g2, b2;
        int32_t distance;
    };
    const Case cases[] = {
        {12, 34, 56, 12, 34, 56, 0},
        // A grey or black colour to be matched is compared by RGB alone...
        {100, 100, 100, 0, 0, 255, 44025},
        {0, 0, 0, 0, 0, 255, 65025},
        // ...but a saturated one pays for the hue difference: 4 * 120^2 * 8 * 8.
        {0, 0, 255, 100, 100, 100, 44025 + 3686400},
        {255, 0, 0, 0, 255, 0, 130050 + 3686400},
        // The hue difference goes the shorter way round: 349 and 10 degrees are 21 apart.
        {255, 0, 43, 255, 43, 0, 3698 + 4 * 441 * 64},
        // Saturation and value of the first colour weight the hue term.
        {10, 20, 30, 200, 100, 100, 499164},
        {200, 100, 100, 10, 20, 30, 2306220},
        {255, 128, 128, 128, 255, 128, 1868226},
        // Components are clamped.
        {-50, 0, 300, 0, 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r1 << ", " << c.g1 << ", " << c.b1 << " to " << c.r2
                                        << ", " << c.g2 << ", " << c.b2);
        EXPECT_EQ(ColorDistanceHSV(c.r1, c.g1, c.b1, c.r2, c.g2, c.b2), c.distance);
    }
}

} // namespace
