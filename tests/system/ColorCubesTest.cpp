/*
 * Checks the colour cubes, precomputed tables that turn a red, green and blue value into a palette
 * index. Search works out the right answer for one colour directly from the palettes, and
 * CellColor and CellOf restate the cube geometry; the parameterised tests compare freshly built
 * cubes with Search, then the global lookups with the cells of such cubes. Known colours are also
 * stated as plain numbers, so that an error shared by Search and the cubes would still show. The
 * slot tests cover caching: who owns an installed cube, which of two wins, and what a failed
 * allocation leaves behind.
 */
#include "system/colours/ColorCubes.h"

#include "system/colours/ColorHsv.h"
#include "system/colours/ColorPalettes.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

const ColorCubeKind kAllKinds[] = {ColorCubeKind::Nearest16, ColorCubeKind::Nearest16HueOnly,
                                   ColorCubeKind::Nearest256, ColorCubeKind::Nearest65};

bool IsSmall(ColorCubeKind kind) {
    return kind == ColorCubeKind::Nearest16 || kind == ColorCubeKind::Nearest16HueOnly;
}

// Cells per axis, so a small cube has 16 * 16 * 16 = 4096 cells and a large one 32 * 32 * 32 =
// 32768.
int32_t EdgeOf(ColorCubeKind kind) {
    return IsSmall(kind) ? 16 : 32;
}

// The geometry as the lookups define it: the colour a cell stands for, the cell of a component.
int32_t CellColor(ColorCubeKind kind, int32_t i) {
    // Both formulas spread the cells from 0 to exactly 255: 17 * 15 = 255, and 33 * 31 / 4 = 1023
    // / 4 = 255 after truncation.
    return IsSmall(kind) ? 17 * i : 33 * i / 4;
}

// Rounds to the nearest multiple of 16 or 8; the cap is needed at the top, where (248 + 8) / 16
// would give cell 16. This is not the inverse of CellColor: small cell 8 stands for 136, but 136
// is looked up in cell 9. Expects `c` from 0 to 255, because the addition would overflow near
// INT32_MAX.
int32_t CellOf(ColorCubeKind kind, int32_t c) {
    return IsSmall(kind) ? std::min(15, (c + 8) / 16) : std::min(31, (c + 4) / 8);
}

// The first row with the smallest distance from the colour, over rows [0, count).
template <size_t N>
int32_t FirstNearest(const std::array<LPaletteRow, N>& palette, int32_t count, int32_t r, int32_t g,
                     int32_t b) {
    int32_t best = 0;
    int32_t bestDistance = 0;
    for (int32_t i = 0; i < count; ++i) {
        const LPaletteRow& row = palette[static_cast<size_t>(i)];
        // The colour to be matched must come first: the distance weights hue by the first colour's
        // saturation and value, so swapping the two can change the result.
        const int32_t d = ColorDistanceHSV(r, g, b, row.r, row.g, row.b);
        // Strictly less, so a later row at the same distance does not replace an earlier one.
        if (i == 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// The searches the cubes stand for, written out from their rules one colour at a time.
int32_t Search(ColorCubeKind kind, int32_t r, int32_t g, int32_t b) {
    switch (kind) {
    case ColorCubeKind::Nearest16:
    case ColorCubeKind::Nearest16HueOnly: {
        // Scales the colour to full brightness before its hue is matched, so 136, 0, 0 becomes
        // 255, 0, 0. Black has no largest component to divide by and is taken as white.
        const int32_t m = std::max({r, g, b});
        const int32_t br = m == 0 ? 255 : std::min(255, r * 255 / m);
        const int32_t bg = m == 0 ? 255 : std::min(255, g * 255 / m);
        const int32_t bb = m == 0 ? 255 : std::min(255, b * 255 / m);
        const int32_t base = FirstNearest(kPalette64, 16, br, bg, bb);
        if (kind == ColorCubeKind::Nearest16HueOnly) {
            return base;
        }
        int32_t best = base;
        int32_t bestDistance = -1;
        // The base colour's darker levels lie 16 rows apart. They are compared with the original
        // colour, not the brightened one, by plain squared RGB distance. For 136, 0, 0 the base
        // row is 4, and rows 4, 20, 36 and 52 are 14161, 3025, 81 and 5329 away, so row 36 wins.
        for (int32_t row = base; row < 64; row += 16) {
            const LPaletteRow& p = kPalette64[static_cast<size_t>(row)];
            const int32_t d = (p.r - r) * (p.r - r) + (p.g - g) * (p.g - g) + (p.b - b) * (p.b - b);
            if (bestDistance < 0 || d < bestDistance) {
                best = row;
                bestDistance = d;
            }
        }
        return best;
    }
    case ColorCubeKind::Nearest256:
        return FirstNearest(kPalette256, 256, r, g, b);
    case ColorCubeKind::Nearest65:
        // All three differences are needed: 100, 110, 120 passes the first two with 10 each but is
        // no near-grey, as red and blue differ by 20.
        if (std::abs(r - g) < 16 && std::abs(g - b) < 16 && std::abs(r - b) < 16) {
            return 56;
        }
        // The result is the row's index field, not its position: the black row is number 64 but
        // carries index 56.
        return kPalette65[static_cast<size_t>(FirstNearest(kPalette65, 65, r, g, b))].index;
    }
    // Reached only for a value outside the enum; no uint8_t cell can equal -1, so a comparison
    // with it fails.
    return -1;
}

int32_t Lookup(ColorCubeKind kind, int32_t r, int32_t g, int32_t b) {
    switch (kind) {
    case ColorCubeKind::Nearest16:
        return NearestPaletteIndex16(r, g, b, false);
    case ColorCubeKind::Nearest16HueOnly:
        return NearestPaletteIndex16(r, g, b, true);
    case ColorCubeKind::Nearest256:
        return NearestPaletteIndex256(r, g, b);
    case ColorCubeKind::Nearest65:
        return NearestPaletteIndex65(r, g, b);
    }
    return -1;
}

// Carries no state; it exists so that each TEST_P below runs once for every kind in kAllKinds.
class ColorCubesTest : public ::testing::TestWithParam<ColorCubeKind> {};

// Every cell holds the search result for the colour it stands for; cells are red-major.
TEST_P(ColorCubesTest, EveryCellHoldsTheSearchResult) {
    const ColorCubeKind kind = GetParam();
    const XRef<uint8_t> cube = BuildColorCube(kind);
    ASSERT_FALSE(cube.IsNull());
    const int32_t edge = EdgeOf(kind);
    ASSERT_EQ(cube.GetElementCount(), edge * edge * edge);
    for (int32_t i = 0; i < edge; ++i) {
        for (int32_t j = 0; j < edge; ++j) {
            for (int32_t k = 0; k < edge; ++k) {
                const int32_t r = CellColor(kind, i);
                const int32_t g = CellColor(kind, j);
                const int32_t b = CellColor(kind, k);
                // Blue varies fastest: with an edge of 16, cell 1, 2, 3 is at (1 * 16 + 2) * 16 +
                // 3 = 291. ASSERT stops at the first wrong cell instead of reporting thousands.
                ASSERT_EQ(cube[(i * edge + j) * edge + k], Search(kind, r, g, b))
                    << "cell " << i << ", " << j << ", " << k;
            }
        }
    }
}

// Each component selects its cell by the rounding rule, along every axis; components outside
// 0 to 255 read the edge cells.
TEST_P(ColorCubesTest, LookupsReadTheCellOfEachComponent) {
    const ColorCubeKind kind = GetParam();
    const XRef<uint8_t> cube = BuildColorCube(kind);
    ASSERT_FALSE(cube.IsNull());
    const int32_t edge = EdgeOf(kind);
    // Reads the expected value from a cube built for this test, independently of the cube behind
    // the global lookups. Its arguments must already lie in 0 to 255, since CellOf does not clamp
    // for the caller.
    auto cell = [&](int32_t r, int32_t g, int32_t b) {
        return static_cast<int32_t>(
            cube[(CellOf(kind, r) * edge + CellOf(kind, g)) * edge + CellOf(kind, b)]);
    };
    // The fixed components differ so that a swapped axis shows.
    for (int32_t c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Lookup(kind, c, 200, 40), cell(c, 200, 40));
        EXPECT_EQ(Lookup(kind, 200, c, 40), cell(200, c, 40));
        EXPECT_EQ(Lookup(kind, 40, 200, c), cell(40, 200, c));
    }
    EXPECT_EQ(Lookup(kind, -10, 300, 128), cell(0, 255, 128));
    // The extremes require clamping before rounding: adding 8 or 4 to INT32_MAX first would
    // overflow.
    EXPECT_EQ(Lookup(kind, INT32_MIN, INT32_MAX, 7), cell(0, 255, 7));
}

INSTANTIATE_TEST_SUITE_P(AllCubes, ColorCubesTest, ::testing::ValuesIn(kAllKinds),
                         [](const ::testing::TestParamInfo<ColorCubeKind>& info) {
                             // The names become part of the test names, so they must be unique and
                             // consist of letters, digits and underscores.
                             switch (info.param) {
                             case ColorCubeKind::Nearest16:
                                 return "Nearest16";
                             case ColorCubeKind::Nearest16HueOnly:
                                 return "Nearest16HueOnly";
                             case ColorCubeKind::Nearest256:
                                 return "Nearest256";
                             case ColorCubeKind::Nearest65:
                                 return "Nearest65";
                             }
                             return "Unknown";
                         });

TEST(ColorCubesLookupTest, KnownColours) {
    struct Case {
        ColorCubeKind kind;
        int32_t r, g, b;
        int32_t index;
    };
    // The tie in numbers: row 43 is 0, 64, 127 and row 59 is 0, 32, 63. From 0, 34, 102 they are
    // 900 + 625 and 4 + 1521 away, 1525 each.
    const Case cases[] = {
        {ColorCubeKind::Nearest16, 255, 0, 0, 4},
        {ColorCubeKind::Nearest16HueOnly, 255, 0, 0, 4},
        {ColorCubeKind::Nearest16, 127, 0, 0, 36},
        {ColorCubeKind::Nearest16HueOnly, 127, 0, 0, 4},
        // Black is white at full brightness: white itself, or its darkest level.
        {ColorCubeKind::Nearest16, 0, 0, 0, 48},
        {ColorCubeKind::Nearest16HueOnly, 0, 0, 0, 0},
        // 0, 34, 102 is equally far from levels 2 and 3 of base colour 11: the brighter wins.
        {ColorCubeKind::Nearest16, 0, 34, 102, 43},
        // Rows 74, 231 and 255 repeat red, white and black: the first row wins.
        {ColorCubeKind::Nearest256, 255, 0, 0, 2},
        {ColorCubeKind::Nearest256, 255, 255, 255, 1},
        {ColorCubeKind::Nearest256, 0, 0, 0, 0},
        {ColorCubeKind::Nearest256, 128, 0, 0, 140},
        // Near-greys go to white without a search; dark saturated colours reach black, index 56.
        {ColorCubeKind::Nearest65, 100, 110, 114, 56},
        {ColorCubeKind::Nearest65, 40, 0, 0, 56},
        {ColorCubeKind::Nearest65, 255, 0, 0, 0},
        {ColorCubeKind::Nearest65, 0, 0, 255, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ": " << c.r
                                        << ", " << c.g << ", " << c.b);
        EXPECT_EQ(Lookup(c.kind, c.r, c.g, c.b), c.index);
    }
    for (int32_t grey = 0; grey < 256; ++grey) {
        EXPECT_EQ(NearestPaletteIndex65(grey, grey, grey), 56) << grey;
    }
}

// Rows that repeat an earlier row's colour never win: the earlier row is as near.
TEST(ColorCubesLookupTest, RepeatedRowsNeverWin) {
    struct Case {
        ColorCubeKind kind;
        std::vector<int32_t> never;
    };
    // In the 256-colour palette rows 74 to 129 in this list are the corners of the full hue ring,
    // which repeat rows 2 to 7. Row 58 of the other palette is a second white after row 56. Its
    // black row cannot be listed, because its index 56 is shared with white.
    const Case cases[] = {
        {ColorCubeKind::Nearest256, {74, 85, 96, 107, 118, 129, 231, 255}},
        {ColorCubeKind::Nearest65, {58}},
    };
    for (const Case& c : cases) {
        const XRef<uint8_t> cube = BuildColorCube(c.kind);
        ASSERT_FALSE(cube.IsNull());
        const std::set<int32_t> held(cube.Get(), cube.Get() + cube.GetElementCount());
        for (int32_t index : c.never) {
            EXPECT_EQ(held.count(index), 0u) << index;
        }
    }
}

TEST(ColorCubesSlotTest, FirstInstallWins) {
    LColorCubeSlot slot;
    XRef<uint8_t> first = BuildColorCube(ColorCubeKind::Nearest16);
    XRef<uint8_t> second = BuildColorCube(ColorCubeKind::Nearest16);
    // Taken before installing, because Install leaves the passed reference null whether or not its
    // cube was kept.
    const uint8_t* firstCells = first.Get();
    EXPECT_EQ(slot.Install(first), firstCells);
    EXPECT_EQ(slot.Install(second), firstCells) << "the second copy is dropped";
    EXPECT_TRUE(first.IsNull());
    EXPECT_TRUE(second.IsNull());
    EXPECT_EQ(slot.Get(), firstCells);
    // The temporary handle counts as well, so 2 means one reference for the slot and one for the
    // handle.
    EXPECT_EQ(XRef<uint8_t>::FromPayload(const_cast<uint8_t*>(slot.Get())).GetRefCount(), 2)
        << "the slot holds one reference";
    slot.Release();
    EXPECT_EQ(slot.Get(), nullptr);
}

TEST(ColorCubesSlotTest, ShortMemoryGivesZeroAndCachesNothing) {
    LColorCubeSlot slot;
    {
        // The limit applies only inside these braces; the lookup after them can allocate again.
        ScopedAllocationLimit noMemory(0);
        EXPECT_TRUE(BuildColorCube(ColorCubeKind::Nearest256).IsNull());
        // White is looked up because its proper index is 1. Black's index is 0, which could not be
        // told from the result of a failed build.
        EXPECT_EQ(LookUpColorCube(ColorCubeKind::Nearest256, slot, 255, 255, 255), 0);
        EXPECT_EQ(slot.Get(), nullptr);
    }
    EXPECT_EQ(LookUpColorCube(ColorCubeKind::Nearest256, slot, 255, 255, 255), 1)
        << "a later lookup builds the cube";
    EXPECT_NE(slot.Get(), nullptr);
    slot.Release();
}

} // namespace
