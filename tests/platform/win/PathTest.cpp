#include "platform/win/Path.h"

#include "platform/win/LastError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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

// The Windows form of a Linux path: '\\' for '/'.
std::string Windows(std::string path) {
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

TEST(PathTest, CodePageAndCaseOfNames) {
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    std::filesystem::create_directories(temp.Path() / "Data" / "Sub");
    std::ofstream(temp.Path() / "Data" / "Sub" / "Scene.KFX") << "x";
    std::ofstream(temp.Path() / "Data" / "caf\xC3\xA9") << "x";
    std::ofstream(temp.Path() / "Data" / "\xC5\x93uvre") << "x"; // œuvre
    const std::string root = temp.Path().string();
    const std::string win = Windows(root);
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        // Windows-1252 becomes UTF-8; the unassigned codes stand for the control characters.
        {"caf\xE9\\\x80\x81\x9F", "caf\xC3\xA9/\xE2\x82\xAC\xC2\x81\xC5\xB8"},
        // An exact name is taken as it stands; a missing one is looked up without regard to case.
        {win + "\\Data\\Sub\\Scene.KFX", root + "/Data/Sub/Scene.KFX"},
        {win + "\\data\\SUB\\scene.kfx", root + "/Data/Sub/Scene.KFX"},
        {win + "\\DATA\\CAF\xC9", root + "/Data/caf\xC3\xA9"},
        {win + "\\data\\\x8CUVRE", root + "/Data/\xC5\x93uvre"},
        // From the first missing component on, the rest stays as typed.
        {win + "\\data\\New\\Scene.kfx", root + "/Data/New/Scene.kfx"},
        {win + "\\data\\sub\\..\\SUB\\x", root + "/Data/Sub/../Sub/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out;
        ASSERT_TRUE(TranslatePath(c.path.c_str(), out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PathTest, FullPathNames) {
    char folder[4096];
    ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
    const std::string current = Windows(folder);
    struct Case {
        std::string name;
        std::string expected;
        const char* filePart; // null: the result ends with a separator
    };
    const Case cases[] = {
        {"C:\\Work\\scene.dat", "C:\\Work\\scene.dat", "scene.dat"},
        {"C:/Work/./a/../scene.dat", "C:\\Work\\scene.dat", "scene.dat"},
        {"C:\\Work\\", "C:\\Work\\", nullptr},
        {"C:\\Work\\.", "C:\\Work", "Work"},
        {"C:\\..\\..\\x", "C:\\x", "x"},
        {"C:", "C:\\", nullptr},
        {"c:scene.dat", "c:\\scene.dat", "scene.dat"},
        {"\\\\host\\share\\a\\..\\b", "\\\\host\\share\\b", "b"},
        {"\\\\host\\share\\..", "\\\\host\\share", "share"},
        {"\\\\host\\share\\", "\\\\host\\share\\", nullptr},
        {"/x/y/../z", "\\x\\z", "z"},
        {"\\", "\\", nullptr},
        {"scene.dat", current + "\\scene.dat", "scene.dat"},
        {"..\\*.txt", Windows(std::filesystem::path(folder).parent_path().string()) + "\\*.txt",
         "*.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[4096];
        char* filePart = buffer;
        const DWORD length = GetFullPathNameA(c.name.c_str(), sizeof buffer, buffer, &filePart);
        ASSERT_EQ(length, c.expected.size());
        EXPECT_EQ(std::string(buffer), c.expected);
        if (c.filePart == nullptr) {
            EXPECT_EQ(filePart, nullptr);
        } else {
            EXPECT_STREQ(filePart, c.filePart);
        }
    }
    // Too small a buffer: the room needed, terminator included, and nothing copied.
    char small[4] = "abc";
    EXPECT_EQ(GetFullPathNameA("C:\\Work", sizeof small, small, nullptr), 8u);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(GetFullPathNameA("", sizeof small, small, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(GetFullPathNameA(nullptr, sizeof small, small, nullptr), 0u);
}

} // namespace
