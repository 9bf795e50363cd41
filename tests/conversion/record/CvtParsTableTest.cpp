/*
 * Checks the constant table of conversion parameters and the functions that read it: selection by
 * group mask, counts by kind, lookup by tag and the size of the stored form. Rows are ordered by
 * parameter number, so a row's index is its number minus 1, and several tests rely on that. The
 * totals are tied together: 356 rows in all, 300 of them stored and 56 left out. Adding, removing
 * or regrouping a parameter therefore upsets several tests at once. The tests only read the table
 * and can run in any order.
 */
#include "conversion/record/CvtParsTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Searches the rows one by one and returns a pointer into the table itself, which stays valid
// after the call. An unknown name gives null, so callers assert on the result before using it.
const CvtParInfo* FindByName(std::string_view name) {
    for (const CvtParInfo& par : CvtParsTable) {
        if (par.name == name) {
            return &par;
        }
    }
    return nullptr;
}

TEST(CvtParsTableTest, MasksSelectTheirParameters) {
    struct Case {
        std::uint32_t mask;
        std::int32_t selected;
    };
    // The three groups do not overlap: 23 + 239 + 94 = 356. An exclude flag only takes rows away
    // from the groups named beside it, so alone it selects nothing. Excluding output drops 11 rows
    // from the first group and 45 from the expert group, and the stored count is 12 + 239 + 49 =
    // 300. The mask 0xeeee has the lowest bit of each hex digit clear and so misses the group bits
    // 0x1, 0x10 and 0x1000.
    static const Case cases[] = {
        {CvtParGroups::AllGroups, 356},
        {CvtParGroups::StoredGroups, 300},
        {CvtParGroups::GroupMax, 23},
        {CvtParGroups::GroupMax | CvtParGroups::ExcludeOutput, 12},
        {CvtParGroups::GroupConversion, 239},
        {CvtParGroups::GroupConversion | CvtParGroups::ExcludeImport, 190},
        {CvtParGroups::GroupExpert, 94},
        {CvtParGroups::GroupExpert | CvtParGroups::ExcludeOutput, 49},
        {CvtParGroups::ExcludeImport, 0},
        {CvtParGroups::ExcludeOutput, 0},
        // Bits outside the three groups select nothing.
        {0xeeee, 0},
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        EXPECT_EQ(CountCvtParsSelected(c.mask), c.selected);
    }
}

TEST(CvtParsTableTest, KindsOfAllAndOfStoredParameters) {
    struct Case {
        std::uint32_t mask;
        std::int32_t bools, ints, doubles, strings;
    };
    // Each line must add up to the matching count of the mask test: 160 + 76 + 110 + 10 = 356 and
    // 122 + 69 + 109 + 0 = 300. All ten strings fall outside the stored set.
    static const Case cases[] = {
        {CvtParGroups::AllGroups, 160, 76, 110, 10},
        {CvtParGroups::StoredGroups, 122, 69, 109, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        EXPECT_EQ(CountCvtParsOfKind(CvtParKind::Bool, c.mask), c.bools);
        EXPECT_EQ(CountCvtParsOfKind(CvtParKind::Int, c.mask), c.ints);
        EXPECT_EQ(CountCvtParsOfKind(CvtParKind::Double, c.mask), c.doubles);
        EXPECT_EQ(CountCvtParsOfKind(CvtParKind::String, c.mask), c.strings);
    }
}

// The stored mask leaves out exactly the viewport switches 1 to 11, the display timing 12, the
// debug values 49 to 54 and the controller, output and operating settings 319 to 356.
TEST(CvtParsTableTest, StoredMaskLeavesOutViewportDebugAndOutputSettings) {
    // The expected numbers are built in ascending order, and the vectors are compared element by
    // element, so the test also fails if the table's rows change order.
    std::vector<std::int32_t> expected;
    for (std::int32_t n = 1; n <= 356; ++n) {
        if (n <= 12 || (n >= 49 && n <= 54) || n >= 319) {
            expected.push_back(n);
        }
    }
    std::vector<std::int32_t> unstored;
    for (const CvtParInfo& par : CvtParsTable) {
        if (!IsCvtParSelected(par.group, CvtParGroups::StoredGroups)) {
            unstored.push_back(par.number);
        }
    }
    // 12 + 6 + 38 = 56, which is also 356 - 300. This guards the ranges written above, apart from
    // the table.
    EXPECT_EQ(expected.size(), 56u);
    EXPECT_EQ(unstored, expected);
}

TEST(CvtParsTableTest, RowsAsPublished) {
    // The last three members have defaults so that rows without digits or text can stop after the
    // step. String rows have to spell out the zeros to reach the text.
    struct Case {
        std::int32_t number;
        std::string_view name;
        CvtParKind kind;
        std::uint32_t group;
        std::uint32_t tag;
        double def, ld2000, minimum, maximum, step;
        std::int32_t intDigits = 0;
        std::int32_t decDigits = 0;
        std::string_view text = {};
    };
    // A sample of rows, chosen for their irregular values. Group words combine a group bit with a
    // class bit: 0x10001 is the conversion group with the import class, 0x21000 the expert group
    // with the output class. In these rows a bool runs from 0 to 1 with step 0.1, and just the
    // doubles have digit counts.
    static const Case cases[] = {
        // Viewport switch, display timing (expert although named o_max_), stereo 3-D.
        {1, "o_max_interactive_rendering", CvtParKind::Bool, 0x20010, 0x14000, 0, 0, 0, 1, 0.1},
        {12, "o_max_display_timing", CvtParKind::Bool, 0x21000, 0x14091, 0, 0, 0, 1, 0.1},
        {13, "o_max_3d_enabled", CvtParKind::Bool, 0x10, 0x14100, 0, 0, 0, 1, 0.1},
        {15, "o_max_3d_plane_dist", CvtParKind::Double, 0x10, 0x14120, 300, 300, 1e-6, 1e6, 0.001,
         4, 4},
        // The one epsilon with a range beyond 1.
        {32, "o_max_epsilon_tri_clip_distQ", CvtParKind::Double, 0x1000, 0x14270, 1, 1, -1, 1e6,
         0.001, 1, 4},
        {38, "o_max_debug_dbl3", CvtParKind::Double, 0x1000, 0x14299, 0, 0, -1e99, 1e99, 0.0001, 4,
         6},
        // Bitmap tracing: import class; defaults at their minimum.
        {92, "o_gaussian", CvtParKind::Double, 0x10001, 0x10410, 0.5, 0.5, 0, 9.9, 0.001, 1, 4},
        {97, "o_fgnoise", CvtParKind::Int, 0x10001, 0x10460, -1, -1, -1, 10000, 0.01},
        {101, "o_outline", CvtParKind::Int, 0x10001, 0x104A0, -1, -1, -1, 1000, 0.01},
        // Tag out of order: the de-anchoring rows precede the 3-D anchors.
        {197, "o_deanchor_by_angle", CvtParKind::Bool, 0x1, 0x11F80, 0, 0, 0, 1, 0.1},
        {233, "o_scsim_oversample", CvtParKind::Int, 0x1000, 0x11320, 1, 1, 1, 64, 0.01},
        // Integers with other steps than 0.01.
        {249, "o_optimize_fails", CvtParKind::Int, 0x1, 0x11530, 2, 2, 0, 9999, 0.1},
        {250, "o_optimize_timeout", CvtParKind::Int, 0x1, 0x11540, 6000, 6000, 0, 60000, 1},
        {304, "o_point_limit_min_pts", CvtParKind::Int, 0x1, 0x11C10, 600, 600, 0, 4096, 2},
        // Display estimation with LD2000 alternatives.
        {294, "o_scp_tsp", CvtParKind::Int, 0x1, 0x11B40, 20, 20, 0, 50, 0.01},
        {296, "o_scp_nbon", CvtParKind::Int, 0x1, 0x11B60, 0, 3, 0, 15, 0.01},
        {299, "o_scp_color_delay", CvtParKind::Int, 0x1, 0x11B90, 0, 3, 0, 32, 0.01},
        // Strings: output class, two with texts.
        {319, "o_zdv_addr_or_name", CvtParKind::String, 0x21000, 0x20010, 0, 0, 0, 0, 0, 0, 0, ""},
        {337, "o_zdv_save_path", CvtParKind::String, 0x21000, 0x40280, 0, 0, 0, 0, 0, 0, 0,
         "C:\\AutoSave\\vorPane"},
        {338, "o_dest_dir", CvtParKind::String, 0x21000, 0x40300, 0, 0, 0, 0, 0, 0, 0, "vorPane"},
        {354, "o_ld2000_no", CvtParKind::Int, 0x21000, 0x17010, 4000, 4000, 0, 99999, 0.01},
        {356, "o_ld2000_filename", CvtParKind::String, 0x21000, 0x17030, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number minus 1 is used as an index next, so a 0 would read before the table. The
        // assertion ends the test instead.
        ASSERT_GE(c.number, 1);
        const CvtParInfo& par = CvtParsTable[c.number - 1];
        EXPECT_EQ(par.number, c.number);
        EXPECT_EQ(par.name, c.name);
        EXPECT_EQ(par.kind, c.kind);
        EXPECT_EQ(par.group, c.group);
        EXPECT_EQ(par.tag, c.tag);
        EXPECT_EQ(par.defaultValue, c.def);
        EXPECT_EQ(par.ld2000Value, c.ld2000);
        EXPECT_EQ(par.minimum, c.minimum);
        EXPECT_EQ(par.maximum, c.maximum);
        // Exact comparison of doubles is intended: the values are copied from the table, not
        // calculated.
        EXPECT_EQ(par.step, c.step);
        EXPECT_EQ(par.intDigits, c.intDigits);
        EXPECT_EQ(par.decDigits, c.decDigits);
        EXPECT_EQ(par.text, c.text);
        // The length limit is not listed in the cases because it follows from the kind: 255 for
        // strings and 0 for the rest.
        EXPECT_EQ(par.maxLength, c.kind == CvtParKind::String ? 255 : 0);
    }
}

// The LD2000 defaults differ from the controller defaults in five display-estimation integers.
TEST(CvtParsTableTest, Ld2000DefaultsDifferInFiveParameters) {
    std::vector<std::string_view> differing;
    for (const CvtParInfo& par : CvtParsTable) {
        if (par.ld2000Value != par.defaultValue) {
            differing.push_back(par.name);
        }
    }
    // The names stand in table order, since the vector is filled by walking the rows. One example
    // is o_scp_nbon, with 0 for the controller and 3 for LD2000.
    const std::vector<std::string_view> expected = {"o_scp_vbon", "o_scp_nbon", "o_scp_vboff",
                                                    "o_scp_nboff", "o_scp_color_delay"};
    EXPECT_EQ(differing, expected);
}

// The session column names the parameters that belong to the session rather than to a set, by
// when the parameter manager carries them; every other row belongs to the sets.
TEST(CvtParsTableTest, SessionColumnNamesTheSessionFields) {
    struct Class {
        CvtParSession session;
        std::vector<std::string_view> names;
    };
    // The lists hold 1 + 12 + 1 + 35 = 49 names. A parameter that joins or leaves the session
    // needs a change here and in the count at the end of the test.
    const Class classes[] = {
        {CvtParSession::Device, {"o_zdv_addr_or_name"}},
        {CvtParSession::Viewport,
         {"o_max_interactive_rendering", "o_max_interactive_shading", "o_max_interactive_shaded",
          "o_max_interactive_illuminated", "o_max_interactive_shadowed", "o_max_display_in_views",
          "o_max_clear_bg", "o_max_repeat_in_views", "o_max_all_points_in_views",
          "o_max_enable_zdv_conversion", "o_max_enable_zdv_display", "o_max_display_timing"}},
        {CvtParSession::ZdvColor, {"o_display_zdv_color"}},
        {CvtParSession::Extended,
         {// Auto maximize and the colour model.
          "o_auto_maximize", "o_color_none", "o_map_black_to_white", "o_map_black_to_blanking",
          "o_map_black_to_white_thresh", "o_color_16", "o_color_hsv", "o_ilda_palette",
          "o_pangolin_palette",
          // Stereo 3-D and preserved depth.
          "o_max_3d_enabled", "o_max_3d_eye_dist", "o_max_3d_plane_dist", "o_max_3d_zorlavan",
          "o_max_3d_anaglyph", "o_max_3d_left_only", "o_max_3d_right_only", "o_preserve_z",
          "o_preserve_z_scale", "o_preserve_z_offset", "o_preserve_z_auto_center",
          "o_preserve_z_auto_scale_down",
          // Soft blanking.
          "o_softblank", "o_soft_mindist", "o_soft_minlen", "o_soft_minangle", "o_soft_mindist_grp",
          "o_soft_check_bound", "o_soft_vboff_dist", "o_soft_vboff_rep", "o_soft_nboff_dist",
          "o_soft_nboff_rep", "o_soft_vbon_dist", "o_soft_vbon_rep", "o_soft_nbon_dist",
          "o_soft_nbon_rep"}},
    };
    std::size_t sessionFields = 0;
    for (const Class& c : classes) {
        for (const std::string_view name : c.names) {
            SCOPED_TRACE(name);
            const CvtParInfo* par = FindByName(name);
            ASSERT_NE(par, nullptr);
            EXPECT_EQ(par->session, c.session);
        }
        sessionFields += c.names.size();
    }
    // The loop above shows that the listed names carry the right class, but not that other rows
    // carry none. Counting the marked rows closes that gap: with 49 names found, a fiftieth marked
    // row would make the two counts differ.
    std::size_t marked = 0;
    for (const CvtParInfo& par : CvtParsTable) {
        marked += par.session != CvtParSession::None ? 1 : 0;
    }
    EXPECT_EQ(sessionFields, 49u);
    EXPECT_EQ(marked, sessionFields);
}

TEST(CvtParsTableTest, EveryTagFindsItsOwnRow) {
    for (std::int32_t i = 0; i < CvtParCount; ++i) {
        SCOPED_TRACE(CvtParsTable[i].name);
        // The round trip also proves that tags are unique, because of two rows sharing a tag one
        // would get the other's index. Row order is not tag order: row 197 has 0x11F80 and row 233
        // has 0x11320, so a binary search directly over the rows would miss some tags.
        EXPECT_EQ(FindCvtParByTag(CvtParsTable[i].tag), i);
    }
}

TEST(CvtParsTableTest, UnknownTagsFindNothing) {
    // Below the first tag, between neighbours, above the last, and the end marker's zero.
    for (std::uint32_t tag : {0u, 0x100ffu, 0x10101u, 0x14101u, 0x50051u, 0xffffffffu}) {
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << tag);
        EXPECT_EQ(FindCvtParByTag(tag), -1);
    }
    // A known tag serves as the counterpart, so a lookup that returned -1 for everything could not
    // pass. Number 92 must come back as index 91.
    const CvtParInfo* gaussian = FindByName("o_gaussian");
    ASSERT_NE(gaussian, nullptr);
    EXPECT_EQ(FindCvtParByTag(0x10410), gaussian->number - 1);
}

TEST(CvtParsTableTest, StoredFormSizes) {
    // The sizes fit 6 bytes for a bool, 9 for an int and 13 for a double, on top of 19 fixed
    // bytes: 122 * 6 + 69 * 9 + 109 * 13 + 19 = 2789. With all groups, the ten strings add 6 bytes
    // each plus 26 characters of default text, which gives 3179. A changed default text therefore
    // changes the second total.
    EXPECT_EQ(CvtParsDefaultStoredSize(CvtParGroups::StoredGroups), 2789);
    EXPECT_EQ(CvtParsDefaultStoredSize(CvtParGroups::AllGroups), 3179);
    // Version pair and end marker only.
    EXPECT_EQ(CvtParsDefaultStoredSize(CvtParGroups::ExcludeImport), 19);

    // The first item of a stored record, right after the version pair: o_max_3d_enabled.
    for (const CvtParInfo& par : CvtParsTable) {
        // Rows 1 to 12 are not stored, so the first match is row 13. The break limits the checks
        // to that row; without it the later rows would be compared with the same name and fail.
        if (IsCvtParSelected(par.group, CvtParGroups::StoredGroups)) {
            EXPECT_EQ(par.name, "o_max_3d_enabled");
            EXPECT_EQ(par.tag, 0x14100u);
            EXPECT_EQ(CvtParDefaultItemSize(par), 6);
            break;
        }
    }
}

} // namespace
