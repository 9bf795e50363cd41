#include "system/defines/LTmpFile.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class LTmpFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }

    std::string Windows(const fs::path& path) const {
        std::string name = path.string();
        for (char& c : name) {
            c = c == '/' ? '\\' : c;
        }
        return name;
    }
    fs::path Linux(const char* name) const { return m_temp.Path() / name; }

    TempFolder m_temp;
};

TEST_F(LTmpFileTest, GuardsATargetUntilKept) {
    std::ofstream(Linux("target")) << "partial";
    {
        LTmpFile guard(Windows(Linux("sub/../target")).c_str());
        EXPECT_STREQ(guard.CStr(), Windows(Linux("target")).c_str()) << "made absolute";
        EXPECT_STREQ(guard.GetMarked().CStr(), guard.CStr());
    }
    EXPECT_FALSE(fs::exists(Linux("target"))) << "a failed write leaves no partial file";

    std::ofstream(Linux("target")) << "complete";
    {
        LTmpFile guard(Windows(Linux("target")).c_str());
        guard.Keep();
        EXPECT_TRUE(guard.GetMarked().IsEmpty());
    }
    EXPECT_TRUE(fs::exists(Linux("target")));

    // Set deletes what was marked before.
    std::ofstream(Linux("other")) << "x";
    LTmpFile guard(Windows(Linux("other")).c_str());
    guard.Set(Windows(Linux("target")).c_str());
    EXPECT_FALSE(fs::exists(Linux("other")));
    guard.DeleteNow();
    EXPECT_TRUE(guard.IsEmpty());
    EXPECT_FALSE(fs::exists(Linux("target")));
}

TEST_F(LTmpFileTest, AGuardNeverWipesAFolder) {
    fs::create_directories(Linux("folder/inside"));
    std::ofstream(Linux("folder/inside/keep.txt")) << "keep";
    fs::create_directories(Linux("outside"));
    std::ofstream(Linux("outside/keep.txt")) << "keep";
    fs::create_directory_symlink(Linux("outside"), Linux("link"));
    {
        LTmpFile folderGuard(Windows(Linux("folder")).c_str());
        LTmpFile linkGuard(Windows(Linux("link")).c_str());
    }
    EXPECT_TRUE(fs::exists(Linux("folder/inside/keep.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Linux("link")))) << "the link itself goes";
    EXPECT_TRUE(fs::exists(Linux("outside/keep.txt")));
}

TEST_F(LTmpFileTest, CreatesNewPrivateFiles) {
    const std::string folder = Windows(Linux("new/tmp"));
    std::string kept;
    {
        LTmpFile first;
        ASSERT_TRUE(first.Create(true, folder.c_str(), "tmp"));
        const XAFsName<char> name = first.GetFileName();
        ASSERT_EQ(name.GetLength(), 14) << name.CStr();
        EXPECT_EQ(std::strncmp(name.CStr(), "xy", 2), 0);
        for (int i = 2; i < 10; ++i) {
            EXPECT_TRUE(std::isdigit(name.CStr()[i]) ||
                        (name.CStr()[i] >= 'A' && name.CStr()[i] <= 'F'))
                << name.CStr();
        }
        EXPECT_STREQ(name.CStr() + 10, ".tmp");
        EXPECT_STREQ(first.GetDirectory().CStr(), (folder + "\\").c_str());

        // The file exists at once, for the user alone.
        std::string linux = first.CStr();
        for (char& c : linux) {
            c = c == '\\' ? '/' : c;
        }
        struct stat info;
        ASSERT_EQ(::lstat(linux.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        LTmpFile second;
        ASSERT_TRUE(second.Create(false, folder.c_str(), nullptr));
        EXPECT_NE(std::string(second.CStr()), std::string(first.CStr()));
        EXPECT_TRUE(second.GetMarked().IsEmpty());
        EXPECT_EQ(second.GetExtension().GetLength(), 0);
        kept = second.CStr();
    }
    // The marked file went with its object, the unmarked one stays.
    int remaining = 0;
    for (const auto& entry : fs::directory_iterator(Linux("new/tmp"))) {
        ++remaining;
        EXPECT_EQ(Windows(entry.path()), kept);
    }
    EXPECT_EQ(remaining, 1);
}

// Names from a fixed number on, so that the test can plant entries under them first.
class FixedNames : public LTmpFile {
protected:
    uint32_t FirstNameNumber() noexcept override { return 0xFFFFFFFEu; }
};

TEST_F(LTmpFileTest, CreatePassesOverNamesThatExist) {
    // Someone plants a link to a file of another user and a folder under the first names.
    std::ofstream(Linux("victim")) << "victim";
    fs::create_symlink(Linux("victim"), Linux("xyFFFFFFFE.x"));
    fs::create_directory(Linux("xyFFFFFFFF.x"));
    fs::create_symlink(Linux("nowhere"), Linux("xy00000000.x"));
    FixedNames file;
    ASSERT_TRUE(file.Create(true, Windows(m_temp.Path()).c_str(), "x"));
    EXPECT_STREQ(file.GetFileName().CStr(), "xy00000001.x");
    struct stat info;
    ASSERT_EQ(::lstat(Linux("xy00000001.x").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    std::string text;
    std::ifstream(Linux("victim")) >> text;
    EXPECT_EQ(text, "victim");
    EXPECT_FALSE(fs::exists(Linux("nowhere"))) << "a dangling link is never followed";

    // Every name taken: Create gives up.
    fs::create_directory(Linux("full"));
    for (uint32_t i = 0; i < static_cast<uint32_t>(LTmpFile::kMaxCreateAttempts); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "xy%08X", 0xFFFFFFFEu + i);
        fs::create_symlink(Linux("victim"), Linux("full") / name);
    }
    FixedNames none;
    EXPECT_FALSE(none.Create(true, Windows(Linux("full")).c_str(), nullptr));
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(LTmpFileTest, CreateFailsWithoutAFolder) {
    std::ofstream(Linux("file")) << "x";
    LTmpFile file;
    EXPECT_FALSE(file.Create(true, Windows(Linux("file/sub")).c_str(), "tmp"));
    EXPECT_TRUE(file.IsEmpty());
}

} // namespace
