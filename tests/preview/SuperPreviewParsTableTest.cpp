/*
 * Pins the parameter table that the rest of the preview code reads: which rows a group mask
 * selects, what sampled rows hold, how the tags are ordered, and which row a tag finds. Expected
 * values are written out here rather than derived from the table, so an accidental edit of a row
 * shows up as a mismatch. Rows are addressed in two ways, by their number, which starts at 1, and
 * by their index, which is one less. The tests only read the table and share no state, so they can
 * run in any order.
 */
#include "preview/SuperPreviewParsTable.h"

#include "tests/preview/SuperPreviewParsTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

TEST(SuperPreviewParsTableTest, MasksSelectTheirGroups) {
    struct Case {
        std::uint32_t mask;
        std::int32_t selected;
    };
    // The counts add up from four group sizes: Main 28, OpenGL 12, Backgrounds 32 and Advanced 60,
    // together 132. A row counts when its group word and the mask share a low bit and no high bit.
    // Mask 0x20 meets 0x22, 0x21 and 0x30022, giving 12 + 32 + 60 = 104; mask 0x30022 also shares
    // the high bits with Advanced, leaving 12 + 32 = 44.
    static const Case cases[] = {
        {0x10, 28},               // Main alone
        {0x1, 60},                // Main and backgrounds
        {0xffff, 132},            // all four (0xffff & 0x30022 is 0x22)
        {0x2ffff, 72},            // an exclusion bit leaves Advanced out
        {0x1ffff, 72}, {0x2, 72}, // OpenGL, Advanced (0x30022 & 0x2 has no high bit)
        {0x20, 104},              // OpenGL, Backgrounds, Advanced
        {0x30022, 44},            // Advanced's own word excludes it: OpenGL and Backgrounds
        {0xffc4, 0},              // bits of no group
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        EXPECT_EQ(CountSuperPreviewParsSelected(c.mask), c.selected);
    }

    // Main is rows 1 to 23 and 36 to 40; the others are runs.
    std::vector<std::int32_t> main;
    // Collects the row numbers themselves, since a count of 28 would still match if one row left
    // the group and another joined it.
    for (const SuperPreviewParInfo& par : SuperPreviewParsTable) {
        if (IsSuperPreviewParSelected(par.group, SuperPreviewParGroups::MainOnly)) {
            main.push_back(par.number);
        }
    }
    std::vector<std::int32_t> expected;
    // Skips 24 to 35, the OpenGL rows between the two Main runs: 23 + 5 = 28, the count expected
    // for mask 0x10.
    for (std::int32_t n = 1; n <= 40; ++n) {
        if (n <= 23 || n >= 36) {
            expected.push_back(n);
        }
    }
    EXPECT_EQ(main, expected);
}

// The sample includes rows on both sides of group borders, such as 23 and 24, 40 and 41, 72 and
// 73, and the last row, 132.
TEST(SuperPreviewParsTableTest, RowsAsPublished) {
    using Kind = SuperPreviewParKind;
    struct Case {
        std::int32_t number;
        std::string_view name;
        Kind kind;
        std::uint32_t group;
        std::uint32_t tag;
        double def, minimum, maximum, step;
        // The defaults let int and bool rows end at the step; the string row spells out its zeros
        // to reach maxLength.
        std::int32_t intDigits = 0;
        std::int32_t decDigits = 0;
        std::int32_t maxLength = 0;
    };
    static const Case cases[] = {
        {1, "o_graphics_force", Kind::Int, 0x11, 0x1100, 2, 0, 2, 0.01},
        {2, "o_graphics_intensity", Kind::Float, 0x11, 0x1110, 1, 0, 9, 0.001, 1, 4},
        // The one int with a negative minimum.
        {14, "o_beam_detect_repeat", Kind::Int, 0x11, 0x1320, 0, -100, 100, 0.01},
        {20, "o_fog_speed", Kind::Float, 0x11, 0x3020, 0.05, -1e6, 1e6, 0.0001, 3, 4},
        {23, "o_fog_rot", Kind::Float, 0x11, 0x3050, 29.12, -360, 360, 0.1, 3, 4},
        {24, "o_force_generic_opengl", Kind::Bool, 0x22, 0x4000, 0, 0, 1, 0.1},
        {27, "o_polygon_smooth", Kind::Bool, 0x22, 0x4030, 1, 0, 1, 0.1},
        {36, "o_simulate", Kind::Bool, 0x11, 0x6000, 1, 0, 1, 0.1},
        {40, "o_sim_color_delayf", Kind::Float, 0x11, 0x6120, 0.85, 0, 4, 0.0005, 2, 4},
        {41, "o_bg0", Kind::Int, 0x21, 0x7100, 2, 0, 2, 0.01},
        {59, "o_bg2_filename", Kind::String, 0x21, 0x7320, 0, 0, 0, 0, 0, 0, 255},
        {72, "o_bg3_pos_y", Kind::Float, 0x21, 0x7470, 0, -20, 20, 0.001, 1, 4},
        // Advanced: minimums of 1 and 0.001, formats with three decimals, the smallest step.
        {73, "o_graphics_passes", Kind::Int, 0x30022, 0x10010, 1, 1, 10, 0.01},
        {88, "o_sim_pic_speed", Kind::Float, 0x30022, 0x11110, 1, 0.001, 10, 0.001, 3, 4},
        {92, "o_sim_o", Kind::Int, 0x30022, 0x11260, 4, 1, 16, 0.01},
        {97, "o_fog_cloud_coverage", Kind::Int, 0x30022, 0x91205, 115, 0, 255, 0.01},
        {106, "o_graphics_intensity_dyn_up", Kind::Float, 0x30022, 0x91224, 4, 1, 99, 0.001, 1, 4},
        {108, "o_beam_detect_epsilon", Kind::Float, 0x30022, 0x91250, 0.0002, 0, 1, 1e-6, 1, 4},
        {111, "o_scanner_dot_size", Kind::Float, 0x30022, 0x2003, 4, 0, 1000, 0.001, 2, 3},
        {131, "o_fog_oversample", Kind::Int, 0x30022, 0x10310, 1, 1, 16, 0.01},
        {132, "o_fog_acos", Kind::Bool, 0x30022, 0x20010, 0, 0, 1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number minus one is used as an index below, so a number under 1 must stop the test
        // first.
        ASSERT_GE(c.number, 1);
        const SuperPreviewParInfo& par = SuperPreviewParsTable[c.number - 1];
        EXPECT_EQ(par.number, c.number);
        EXPECT_EQ(par.name, c.name);
        EXPECT_EQ(par.kind, c.kind);
        EXPECT_EQ(par.group, c.group);
        EXPECT_EQ(par.tag, c.tag);
        // The comparison of doubles is exact: a table value of 0.05 that had passed through a
        // float would differ from the literal.
        EXPECT_EQ(par.defaultValue, c.def);
        EXPECT_EQ(par.minimum, c.minimum);
        EXPECT_EQ(par.maximum, c.maximum);
        EXPECT_EQ(par.step, c.step);
        EXPECT_EQ(par.intDigits, c.intDigits);
        EXPECT_EQ(par.decDigits, c.decDigits);
        EXPECT_EQ(par.fixed, 0);
        EXPECT_EQ(par.maxLength, c.maxLength);
    }
}

// The tags do not ascend everywhere: three places break the order, and the record keeps it.
TEST(SuperPreviewParsTableTest, TagsKeepTheirOddOrder) {
    struct Case {
        std::string_view first;
        std::uint32_t firstTag;
        std::string_view second;
        std::uint32_t secondTag;
    };
    // The last two pairs step down, 0x10099 to 0x10098 and 0x91214 to 0x91208; the first steps up
    // but jumps from 0x9009 to 0x9010.
    static const Case cases[] = {
        {"o_draw_text_x", 0x9009, "o_draw_text_y", 0x9010},
        {"o_point_smooth", 0x10099, "o_line_smooth", 0x10098},
        {"o_fog_scale_z", 0x91214, "o_fog_base_freqs", 0x91208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        const std::size_t first = RowOf(c.first);
        // The second name is looked for directly behind the first, so that row has to exist before
        // it is indexed.
        ASSERT_LT(first + 1, SuperPreviewParsTable.size());
        EXPECT_EQ(SuperPreviewParsTable[first].tag, c.firstTag);
        EXPECT_EQ(SuperPreviewParsTable[first + 1].name, c.second);
        EXPECT_EQ(SuperPreviewParsTable[first + 1].tag, c.secondTag);
    }
}

// Every tag finds its own row; other tags find none.
TEST(SuperPreviewParsTableTest, TagsFindTheirRows) {
    // This also proves the tags unique: a lookup returns one index, so of two rows sharing a tag
    // at least one would fail.
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        EXPECT_EQ(FindSuperPreviewParByTag(SuperPreviewParsTable[i].tag), static_cast<int32_t>(i))
            << SuperPreviewParsTable[i].name;
    }
    // Besides the two extremes, 0x1101 and 0x9011 each lie one above an existing tag, so a lookup
    // that settled for the nearest row would fail.
    for (const std::uint32_t tag : {0u, 0x1101u, 0x9011u, 0xffffffffu}) {
        EXPECT_EQ(FindSuperPreviewParByTag(tag), -1) << tag;
    }
}

// The minimums that stand out: the ints other than 0 (-100 and 1), the floats above 0 (0.001 and
// 1); the other floats start at 0 or at a negative bound of a position, size or angle.
TEST(SuperPreviewParsTableTest, MinimumsThatStandOut) {
    std::vector<std::string_view> ints;
    std::vector<std::string_view> floats;
    for (const SuperPreviewParInfo& par : SuperPreviewParsTable) {
        if (par.kind == SuperPreviewParKind::Int && par.minimum != 0.0) {
            ints.push_back(par.name);
        }
        // Tests for above 0 rather than unequal to 0, because negative minimums are ordinary for
        // floats, such as -1e6 for o_fog_speed.
        if (par.kind == SuperPreviewParKind::Float && par.minimum > 0.0) {
            floats.push_back(par.name);
        }
    }
    // Names are gathered in table order, here rows 14, 73, 92 and 131, so moving one of these rows
    // past another fails as well as adding one.
    EXPECT_EQ(ints, (std::vector<std::string_view>{"o_beam_detect_repeat", "o_graphics_passes",
                                                   "o_sim_o", "o_fog_oversample"}));
    EXPECT_EQ(floats,
              (std::vector<std::string_view>{"o_sim_pic_speed", "o_graphics_intensity_dyn_up"}));
    // The lists compare names only, so the three distinct bounds, -100, 0.001 and 1, are checked
    // on one row each.
    EXPECT_EQ(SuperPreviewParsTable[RowOf("o_beam_detect_repeat")].minimum, -100.0);
    EXPECT_EQ(SuperPreviewParsTable[RowOf("o_sim_pic_speed")].minimum, 0.001);
    EXPECT_EQ(SuperPreviewParsTable[RowOf("o_fog_oversample")].minimum, 1.0);
}

} // namespace
