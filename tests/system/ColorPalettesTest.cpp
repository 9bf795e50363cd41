/*
 * Checks the three fixed palettes in two ways: selected rows against literal values, and whole
 * tables against the rules that generate them. The literals guard against an error in the rules,
 * and the rules cover the rows that are not quoted. The rule tests rebuild each palette in row
 * order, as brightness levels, hue rings or linear ramps. All comparisons end in ExpectRow, which
 * checks a row's index field as well as its colour, since the two need not match the row's
 * position.
 */
#include "system/colours/ColorPalettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Components are int32_t so that the ramps can compute values such as 256 before they are capped.
struct RgbTriple {
    int32_t r;
    int32_t g;
    int32_t b;
};

enum class Palette { P64, P256, P65 };

// Gives the three arrays, which differ in length, one common access. at() throws for a row past
// the end, so a wrong row in a case fails the test instead of reading other memory.
const LPaletteRow& RowOf(Palette palette, int32_t row) {
    switch (palette) {
    case Palette::P64:
        return kPalette64.at(static_cast<size_t>(row));
    case Palette::P256:
        return kPalette256.at(static_cast<size_t>(row));
    case Palette::P65:
        return kPalette65.at(static_cast<size_t>(row));
    }
    return kPalette64.at(0);
}

void ExpectRow(const LPaletteRow& row, int32_t index, RgbTriple rgb) {
    EXPECT_EQ(row.index, index);
    EXPECT_EQ(row.r, rgb.r);
    EXPECT_EQ(row.g, rgb.g);
    EXPECT_EQ(row.b, rgb.b);
}

// The rows stated literally for each palette.
TEST(ColorPalettesTest, QuotedRows) {
    struct Case {
        Palette palette;
        int32_t row;
        int32_t index;
        RgbTriple rgb;
    };
    // Row 61 shows how the 64-colour rows are laid out: 61 = 3 * 16 + 13, so it is base colour 13
    // (128, 0, 255) at the darkest level, 32, 0, 63.
    const Case cases[] = {
        // The 16 base colours at full brightness, then two rows of the darker levels.
        {Palette::P64, 0, 0, {255, 255, 255}},
        {Palette::P64, 1, 1, {255, 128, 128}},
        {Palette::P64, 2, 2, {128, 255, 128}},
        {Palette::P64, 3, 3, {128, 128, 255}},
        {Palette::P64, 4, 4, {255, 0, 0}},
        {Palette::P64, 5, 5, {255, 128, 0}},
        {Palette::P64, 6, 6, {255, 255, 0}},
        {Palette::P64, 7, 7, {128, 255, 0}},
        {Palette::P64, 8, 8, {0, 255, 0}},
        {Palette::P64, 9, 9, {0, 255, 128}},
        {Palette::P64, 10, 10, {0, 255, 255}},
        {Palette::P64, 11, 11, {0, 128, 255}},
        {Palette::P64, 12, 12, {0, 0, 255}},
        {Palette::P64, 13, 13, {128, 0, 255}},
        {Palette::P64, 14, 14, {255, 0, 255}},
        {Palette::P64, 15, 15, {255, 0, 128}},
        {Palette::P64, 16, 16, {191, 191, 191}},
        {Palette::P64, 61, 61, {32, 0, 63}},
        // 256 colours: fixed rows, ring starts and ends, corners of the full ring.
        {Palette::P256, 0, 0, {0, 0, 0}},
        {Palette::P256, 1, 1, {255, 255, 255}},
        {Palette::P256, 2, 2, {255, 0, 0}},
        {Palette::P256, 3, 3, {255, 255, 0}},
        {Palette::P256, 4, 4, {0, 255, 0}},
        {Palette::P256, 5, 5, {0, 255, 255}},
        {Palette::P256, 6, 6, {0, 0, 255}},
        {Palette::P256, 7, 7, {255, 0, 255}},
        {Palette::P256, 8, 8, {255, 128, 128}},
        {Palette::P256, 9, 9, {255, 140, 128}},
        {Palette::P256, 19, 19, {255, 255, 128}},
        {Palette::P256, 73, 73, {255, 128, 140}},
        {Palette::P256, 74, 74, {255, 0, 0}},
        {Palette::P256, 85, 85, {255, 255, 0}},
        {Palette::P256, 96, 96, {0, 255, 0}},
        {Palette::P256, 107, 107, {0, 255, 255}},
        {Palette::P256, 118, 118, {0, 0, 255}},
        {Palette::P256, 129, 129, {255, 0, 255}},
        {Palette::P256, 140, 140, {128, 0, 0}},
        {Palette::P256, 206, 206, {255, 192, 192}},
        {Palette::P256, 229, 229, {64, 0, 64}},
        {Palette::P256, 230, 230, {255, 96, 96}},
        {Palette::P256, 231, 231, {255, 255, 255}},
        {Palette::P256, 255, 255, {0, 0, 0}},
        // 65 rows: the azure shades, the whites, light red and the black row with index 56.
        {Palette::P65, 32, 32, {0, 130, 255}},
        {Palette::P65, 33, 33, {0, 114, 255}},
        {Palette::P65, 34, 34, {0, 104, 255}},
        {Palette::P65, 35, 35, {10, 96, 255}},
        {Palette::P65, 36, 36, {0, 82, 255}},
        {Palette::P65, 37, 37, {0, 74, 255}},
        {Palette::P65, 56, 56, {255, 255, 255}},
        {Palette::P65, 57, 57, {255, 224, 224}},
        {Palette::P65, 58, 58, {255, 255, 255}},
        {Palette::P65, 64, 56, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "palette " << static_cast<int>(c.palette) << " row " << c.row);
        ExpectRow(RowOf(c.palette, c.row), c.index, c.rgb);
    }
}

// rnd(num / den) with halves going up, for num >= 0.
int32_t RoundHalfUp(int32_t num, int32_t den) {
    // Adding half the divisor before the truncating division rounds to nearest; doubling both
    // sides keeps that half whole for odd divisors. 1535 / 11 = 139.5 becomes (3070 + 11) / 22 =
    // 140.
    return (2 * num + den) / (2 * den);
}

TEST(ColorPalettesTest, Palette64FollowsTheBrightnessLevels) {
    const RgbTriple base[16] = {{255, 255, 255}, {255, 128, 128}, {128, 255, 128}, {128, 128, 255},
                                {255, 0, 0},     {255, 128, 0},   {255, 255, 0},   {128, 255, 0},
                                {0, 255, 0},     {0, 255, 128},   {0, 255, 255},   {0, 128, 255},
                                {0, 0, 255},     {128, 0, 255},   {255, 0, 255},   {255, 0, 128}};
    // The two component values darken along separate series, because halving the first would not
    // give the second exactly: 191 / 2 is 95, but the table has 96.
    const int32_t full[4] = {255, 191, 127, 63};
    const int32_t half[4] = {128, 96, 64, 32};
    auto level = [&](int32_t component, int32_t l) {
        return component == 255 ? full[l] : component == 128 ? half[l] : 0;
    };
    for (int32_t l = 0; l < 4; ++l) {
        for (int32_t c = 0; c < 16; ++c) {
            const int32_t row = 16 * l + c;
            SCOPED_TRACE(row);
            ExpectRow(kPalette64[static_cast<size_t>(row)], row,
                      {level(base[c].r, l), level(base[c].g, l), level(base[c].b, l)});
        }
    }
}

// The 66 rows of a hue ring: per sextant the corner colour with one component moving.
std::vector<RgbTriple> HueRing(int32_t lo, int32_t hi) {
    // Corners as (red, green, blue) high flags, and the moving component with its direction.
    const bool corners[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    // Position of the component that changes in each sextant: 0 red, 1 green, 2 blue. Red to
    // yellow moves green up, yellow to green then moves red down, and so on round the ring.
    const int32_t moving[6] = {1, 0, 2, 1, 0, 2};
    const bool rising[6] = {true, false, true, false, true, false};
    std::vector<RgbTriple> rows;
    for (int32_t s = 0; s < 6; ++s) {
        // Eleven steps leave out the sextant's end, which is the next one's first row, so no
        // corner appears twice. The last sextant stops one step short of red: for 128 to 255 that
        // is 255, 128, 140.
        for (int32_t k = 0; k < 11; ++k) {
            int32_t c[3];
            for (int32_t i = 0; i < 3; ++i) {
                c[i] = corners[s][i] ? hi : lo;
            }
            // A falling component starts at 11 and thus at `hi`, which agrees with the corner
            // flags for the first row of the sextant.
            const int32_t step = rising[s] ? k : 11 - k;
            c[moving[s]] = RoundHalfUp(11 * lo + (hi - lo) * step, 11);
            rows.push_back({c[0], c[1], c[2]});
        }
    }
    return rows;
}

TEST(ColorPalettesTest, Palette256FollowsItsRuns) {
    std::vector<RgbTriple> expected = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0}, {255, 255, 0},
                                       {0, 255, 0}, {0, 255, 255},   {0, 0, 255}, {255, 0, 255}};
    // The order fixes the row numbers: after the 8 single colours the rings start at rows 8, 74
    // and 140, 66 rows each, and end at row 205.
    for (const auto& ring : {HueRing(128, 255), HueRing(0, 255), HueRing(0, 128)}) {
        expected.insert(expected.end(), ring.begin(), ring.end());
    }
    for (size_t corner = 2; corner < 8; ++corner) {
        // Copied rather than referenced, because the push_back calls below can move the vector's
        // contents.
        const RgbTriple c = expected[corner];
        auto raise = [](int32_t x, int32_t to) { return x == 0 ? to : x; };
        auto lower = [](int32_t x, int32_t to) { return x == 255 ? to : x; };
        // Each corner yields two tints and two shades. Red gives 255, 192, 192 and 255, 64, 64 by
        // raising its zeros, then 192, 0, 0 and 64, 0, 0 by lowering its 255. Six corners fill
        // rows 206 to 229.
        expected.push_back({raise(c.r, 192), raise(c.g, 192), raise(c.b, 192)});
        expected.push_back({raise(c.r, 64), raise(c.g, 64), raise(c.b, 64)});
        expected.push_back({lower(c.r, 192), lower(c.g, 192), lower(c.b, 192)});
        expected.push_back({lower(c.r, 64), lower(c.g, 64), lower(c.b, 64)});
    }
    expected.push_back({255, 96, 96});
    for (int32_t k = 0; k <= 24; ++k) {
        // Runs from white to black in 24 steps of 256 / 24. The first value is 256 and needs the
        // cap; k = 1 gives 245, k = 12 gives 128 and k = 24 gives 0.
        const int32_t grey = std::min(255, RoundHalfUp(256 * (24 - k), 24));
        expected.push_back({grey, grey, grey});
    }
    // Must stop the test on a mismatch: the loop below indexes kPalette256 by the size of
    // `expected`. The parts add up to 8 + 198 + 24 + 1 + 25 = 256.
    ASSERT_EQ(expected.size(), kPalette256.size());
    for (size_t row = 0; row < expected.size(); ++row) {
        SCOPED_TRACE(row);
        ExpectRow(kPalette256[row], static_cast<int32_t>(row), expected[row]);
    }
}

TEST(ColorPalettesTest, Palette65FollowsItsRuns) {
    const RgbTriple azure[6] = {{0, 130, 255}, {0, 114, 255}, {0, 104, 255},
                                {10, 96, 255}, {0, 82, 255},  {0, 74, 255}};
    for (int32_t k = 0; k < 65; ++k) {
        RgbTriple c{};
        // Red to yellow in steps of 16, twice as fine as the 32 of the ramps after it. At k = 16
        // the product is 256, hence the cap.
        if (k <= 16) {
            c = {255, std::min(255, 16 * k), 0};
        } else if (k <= 24) {
            // Continues without repeating yellow: k = 17 gives red 224, and k = 24 reaches pure
            // green.
            c = {256 - 32 * (k - 16), 255, 0};
        } else if (k <= 31) {
            c = {0, 255, 32 * (k - 24)};
        } else if (k <= 37) {
            // These six shades follow no even step, so they are listed; the ramp after them
            // resumes with green 64 at k = 38.
            c = azure[k - 32];
        } else if (k <= 40) {
            c = {0, 32 * (40 - k), 255};
        } else if (k <= 48) {
            c = {std::min(255, 32 * (k - 40)), 0, 255};
        } else if (k <= 56) {
            // Magenta fades to white, which is reached at k = 56 through the cap on 256.
            c = {255, std::min(255, 32 * (k - 48)), 255};
        } else if (k == 57) {
            c = {255, 224, 224};
        } else if (k == 58) {
            c = {255, 255, 255};
        } else if (k <= 63) {
            // Light red deepens from 255, 160, 160 at k = 59 to 255, 32, 32 at k = 63.
            c = {255, 32 * (64 - k), 32 * (64 - k)};
        } else {
            c = {0, 0, 0};
        }
        SCOPED_TRACE(k);
        // The last row is black but carries white's index, so position and index agree only up to
        // row 63.
        ExpectRow(kPalette65[static_cast<size_t>(k)], k == 64 ? 56 : k, c);
    }
}

} // namespace
