#include "dialogs/LSuperPreviewParamPages.h"

#include "resources/SuperPreviewPages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A background page takes the indices 0 to 3 and keeps its own for any other.
TEST(LSuperPreviewParamBgBitmapDialogTest, BackgroundIndexNamesThePrefix) {
    struct Case {
        int index;
        bool taken;
        int kept;
        const char* prefix;
    };
    const Case cases[] = {
        {2, true, 2, "o_bg2_"},  {0, true, 0, "o_bg0_"},   {3, true, 3, "o_bg3_"},
        {4, false, 3, "o_bg3_"}, {-1, false, 3, "o_bg3_"}, {1, true, 1, "o_bg1_"},
    };
    LSuperPreviewParamBgBitmapDialog page;
    EXPECT_EQ(page.GetBackgroundIndex(), 0);
    EXPECT_STREQ(page.GetPrefix().CStr(), "o_bg0_");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(page.SetBackgroundIndex(c.index), c.taken);
        EXPECT_EQ(page.GetBackgroundIndex(), c.kept);
        EXPECT_STREQ(page.GetPrefix().CStr(), c.prefix);
    }
    EXPECT_EQ(LSuperPreviewParamBgBitmapDialog(7).GetBackgroundIndex(), 0);
}

} // namespace
