#include "preview/SuperPreviewParPath.h"

#include "preview/SuperPreviewParsTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

TEST(SuperPreviewParPathTest, PathsFollowTheNameRule) {
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"", "SuperPreview"},
        {"o_fog_3d", "SuperPreview.fog.3d"},
        {"fog_3d", "SuperPreview.fog.3d"},
        {"o_bg2_size_x", "SuperPreview.bg2.size.x"},
        {"0x10010", "SuperPreview.0x10010"},
        // The prefix is exactly "o_": alone it leaves nothing after the point, a capital O or a
        // single "o" is no prefix.
        {"o_", "SuperPreview."},
        {"O_fog", "SuperPreview.O.fog"},
        {"o", "SuperPreview.o"},
        {"o_a__b", "SuperPreview.a..b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(GetSuperPreviewParPath(c.name).CStr(), c.path);
    }
}

// Rows 1 to 72 register under their names, the Advanced rows under their tag in lower-case hex.
TEST(SuperPreviewParPathTest, AdvancedRowsRegisterUnderTheirTag) {
    struct Case {
        uint32_t tag;
        const char* name;
    };
    const Case cases[] = {
        {0x1100, "o_graphics_force"}, {0x7470, "o_bg3_pos_y"}, {0x10010, "0x10010"},
        {0x9010, "0x9010"},           {0x91200, "0x91200"},    {0x20010, "0x20010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t row = FindSuperPreviewParByTag(c.tag);
        ASSERT_GE(row, 0);
        EXPECT_STREQ(
            GetSuperPreviewParRegistrationName(SuperPreviewParsTable[static_cast<std::size_t>(row)])
                .CStr(),
            c.name);
    }
    EXPECT_EQ(SuperPreviewParsTable[FindSuperPreviewParByTag(0x91200)].name, "o_fog_clouds");
}

} // namespace
