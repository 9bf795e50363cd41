#include "platform/win/Path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(PathTest, TranslatesWindowsPaths) {
    setenv("VORPANE_DRIVE_D", "/data/d/", 1);
    setenv("VORPANE_DRIVE_E", "/e", 1);
    unsetenv("VORPANE_DRIVE_C");
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\tmp\\a.kfx", "/tmp/a.kfx"},
        {"c:/tmp/a.kfx", "/tmp/a.kfx"},
        {"C:\\", "/"},
        {"D:\\scenes\\x.lpv", "/data/d/scenes/x.lpv"},
        {"d:x.lpv", "/data/d/x.lpv"},
        {"E:", "/e/"},
        {"x\\y\\z.bin", "x/y/z.bin"},
        {"/already/linux", "/already/linux"},
        {"", ""},
        {"1:\\a", "1:/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out = "unchanged";
        ASSERT_TRUE(TranslatePath(c.path, out));
        EXPECT_EQ(out, c.expected);
    }
    std::string out = "unchanged";
    EXPECT_FALSE(TranslatePath(nullptr, out));
    EXPECT_EQ(out, "unchanged");
}

} // namespace
