/*
 * Checks file name matching, the iterator over one folder, the walker over a tree and the deletion
 * functions, against a real temporary tree that holds symbolic links. Patterns go in as Windows
 * names below the root, and walked names come back relative to it. An iteration ends when
 * IsCurrent turns false; only GetState then tells a complete pass from one cut short. Some tests
 * install fakes to alter or refuse filesystem calls, and the fixture resets them after each test.
 */
#include "system/files/CDirItor.h"

#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "system/files/FsError.h"
#include "system/files/FsLayer.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(MatchFileNameTest, Patterns) {
    struct Case {
        const char* base;
        const char* extension;
        const char* pattern;
        int32_t result;
    };
    // The result is 1 for a match, 0 for none and -140 for a star with more text after it in the
    // same part. That error appears only once the comparison reaches the star: "a*b.txt" gives
    // -140 for "abc" but 0 for "xyz", which already differs at the first letter. A question mark
    // at the end of a part may stand for nothing, so "ab?.*" takes "ab", while "a?c.*" refuses
    // "ac".
    const Case cases[] = {
        {"a", "TXT", "*.txt", 1},
        {"a", "txt2", "*.txt", 0},
        {"abc", "x", "a?c.*", 1},
        {"ac", "x", "a?c.*", 0},
        {"abbc", "x", "a?c.*", 0},
        {"ab", "x", "ab?.*", 1},
        {"abc", "x", "ab?.*", 1},
        {"abc", "txt", "a*b.txt", -140},
        {"xyz", "txt", "a*b.txt", 0},
        {"a", "txt", "*.t*x", -140},
        {"Readme", "", "readme", 1},
        {"Readme", "", "readme.*", 1},
        {"Readme", "", "*.txt", 0},
        {"Readme", "", "re*me", -140},
        {"a", "", "*", 1},
        {"a", "b", "*", 0},
        {"a", "b", "*.*", 1},
        {"a", "b", "*.*x", -140},
        {"a", "b", "*.", 0},
        {"a", "", "*.", 1},
        {"abc", "x", "abc", 0},
        {"abc", "", "abcd", 0},
        {"abcd", "", "abc", 0},
        {".", "", "*.*", 1},
        {"..", "", "..", 1},
        {".", "", "..", 0},
        {"a", "", "..", 0},
        {"..", "x", "..", 0},
        {"scene.v2", "dat", "scene.v2.dat", 1},
        {"caf\xE9", "", "CAF\xC9", 1},
        {nullptr, nullptr, "*.*", 1},
        {"a", "", nullptr, 0},
    };
    for (const Case& c : cases) {
        // Message prints a null pointer as (null), so the rows with null names or a null pattern
        // can be streamed.
        SCOPED_TRACE(testing::Message() << c.base << " . " << c.extension << " ~ " << c.pattern);
        EXPECT_EQ(MatchFileName(c.base, c.extension, c.pattern), c.result);
    }
}

// A tree with a link to a folder outside it and a link cycle:
//
//     root/   a.txt  b.dat  loop -> root  out -> outside
//             sub/    b.txt  deeper/  c.txt
//             x.txt/  inner.dat
//     outside/  keep.txt
class DirWalkTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here also skips the test body. With an empty path the tree would be
        // built relative to the working directory.
        ASSERT_FALSE(m_temp.Path().empty());
        m_root = m_temp.Path() / "root";
        m_outside = m_temp.Path() / "outside";
        fs::create_directories(m_root / "sub" / "deeper");
        fs::create_directories(m_root / "x.txt");
        fs::create_directories(m_outside);
        // The folders must exist first, as ofstream does not create them. Each file holds its own
        // name as contents, so a.txt has the 5 bytes that EntryFields expects.
        for (const char* name :
             {"a.txt", "b.dat", "sub/b.txt", "sub/deeper/c.txt", "x.txt/inner.dat"}) {
            std::ofstream(m_root / name) << name;
        }
        std::ofstream(m_outside / "keep.txt") << "keep";
        // The target comes first, the link second. A walker that entered loop would come back to
        // the root again and again.
        fs::create_directory_symlink(m_root, m_root / "loop");
        fs::create_directory_symlink(m_outside, m_root / "out");
        m_windowsRoot = WindowsPath(m_root.string());
    }
    // The fakes are set through a free function and outlast the fixture object, so they are
    // cleared even after a failed test.
    void TearDown() override { SetFileSystemFakes(FileSystemFakes{}); }

    // The Windows name of `relative` (with '\') below the root.
    std::string Name(const std::string& relative) const { return m_windowsRoot + "\\" + relative; }

    // Every entry of a walk, relative to the root.
    std::vector<std::string> Walk(const std::string& pattern, int32_t flags, int32_t* state) const {
        std::vector<std::string> found;
        CDirItor walk(Name(pattern).c_str(), flags);
        // The loop ends in the same way on completion and on failure, so the state is read after
        // it.
        for (; walk.IsCurrent(); walk.Skip()) {
            const std::string full = walk.GetFullPath().CStr();
            // The extra 1 drops the separator after the root, leaving names such as sub\b.txt.
            found.push_back(full.substr(m_windowsRoot.size() + 1));
        }
        *state = walk.GetState();
        return found;
    }

    TempFolder m_temp;
    fs::path m_root;
    fs::path m_outside;
    // The Windows form of m_root, without a separator at the end: Name adds one and Walk cuts one
    // off.
    std::string m_windowsRoot;
};

TEST_F(DirWalkTest, WalksWithEachFlagCombination) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* pattern;
        int32_t flags;
        Names expected;
    };
    // In the flags, 0x001 asks for files, 0x002 for folders, 0x004 for ".." and 0x008 for ".";
    // 0x100 enters subfolders, 0x200 puts a folder after its contents and 0x400 applies the
    // pattern at every level. Without 0x400 the pattern chooses only at the first level: "*.txt"
    // with 0x101 enters the folder x.txt and reports inner.dat. With 0x400, folders that do not
    // match are still entered, so sub\b.txt is found. The order of the names is compared too.
    const Case cases[] = {
        {"*.*", 0x001, {"a.txt", "b.dat"}},
        {"*.*", 0x003, {"a.txt", "b.dat", "loop", "out", "sub", "x.txt"}},
        // Folders before their contents; the links are reported, never entered.
        {"*.*",
         0x103,
         {"a.txt", "b.dat", "loop", "out", "sub", "sub\\b.txt", "sub\\deeper", "sub\\deeper\\c.txt",
          "x.txt", "x.txt\\inner.dat"}},
        // Folders after their contents.
        {"*.*",
         0x303,
         {"a.txt", "b.dat", "loop", "out", "sub\\b.txt", "sub\\deeper\\c.txt", "sub\\deeper", "sub",
          "x.txt\\inner.dat", "x.txt"}},
        {"*.*", 0x301, {"a.txt", "b.dat", "sub\\b.txt", "sub\\deeper\\c.txt", "x.txt\\inner.dat"}},
        // The pattern at every level, or only at the first.
        {"*.txt", 0x501, {"a.txt", "sub\\b.txt", "sub\\deeper\\c.txt"}},
        {"*.txt", 0x101, {"a.txt", "x.txt\\inner.dat"}},
        {"*.txt", 0x503, {"a.txt", "sub\\b.txt", "sub\\deeper\\c.txt", "x.txt"}},
        // "." and ".." only when asked for, and never entered.
        {"*.*",
         0x10D,
         {".", "..", "a.txt", "b.dat", "sub\\.", "sub\\..", "sub\\b.txt", "sub\\deeper\\.",
          "sub\\deeper\\..", "sub\\deeper\\c.txt", "x.txt\\.", "x.txt\\..", "x.txt\\inner.dat"}},
        {"..", 0x004, {".."}},
        {"sub\\..", 0x00F, {"sub\\.."}},
        {".", 0x00F, {"."}},
        // A pattern that ends with a separator lists the folder.
        {"sub\\", 0x001, {"sub\\b.txt"}},
        {"sub\\", 0x003, {"sub\\b.txt", "sub\\deeper"}},
        // A name without wildcards: at most that entry, and only of a wanted kind.
        {"a.txt", 0x001, {"a.txt"}},
        {"SUB", 0x002, {"sub"}},
        {"sub", 0x001, {}},
        {"sub", 0x301, {"sub\\b.txt", "sub\\deeper\\c.txt"}},
        {"missing\\*.*", 0x103, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " flags " << std::hex << c.flags);
        int32_t state = 0;
        EXPECT_EQ(Walk(c.pattern, c.flags, &state), c.expected);
        EXPECT_EQ(state, SysError::NotFound) << "a complete walk ends with -142";
    }
}

TEST_F(DirWalkTest, ShortNamesMatchAndHiddenEntriesShow) {
    fs::create_directory(m_root / "Program Files");
    FileSystemFakes fakes;
    // Gives one folder a short name and the system attribute. The attribute is added with |=, so
    // the entry stays a folder.
    fakes.findData = [](const char*, WIN32_FIND_DATAA& data) {
        if (std::string(data.cFileName) == "Program Files") {
            std::strcpy(data.cAlternateFileName, "PROGRA~1");
            data.dwFileAttributes |= FILE_ATTRIBUTE_SYSTEM;
        }
    };
    SetFileSystemFakes(fakes);
    // The long name does not fit this pattern; only PROGRA~1 does. GetName still returns the long
    // name.
    CDirEntryItor entries(Name("progra~?").c_str(), DirKind::Folder);
    ASSERT_TRUE(entries.IsCurrent());
    EXPECT_STREQ(entries.GetName().CStr(), "Program Files");
    EXPECT_STREQ(entries.GetShortName().CStr(), "PROGRA~1");
    EXPECT_EQ(entries.GetAccess(),
              DirAccess::Read | DirAccess::Write | DirAccess::Delete | DirAccess::HiddenOrSystem);
    EXPECT_EQ(entries.GetEntryFlags(), DirEntryFlag::Folder);
    entries.Skip();
    EXPECT_FALSE(entries.IsCurrent());
    EXPECT_EQ(entries.GetState(), SysError::NotFound);

    // The walker matches short names at every level too.
    int32_t state = 0;
    EXPECT_EQ(Walk("PROGRA~1", 0x502, &state), std::vector<std::string>{"Program Files"});
}

TEST_F(DirWalkTest, EntryFields) {
    // Leaves only the owner's read permission, which is why neither Write nor Delete is in the
    // access flags below.
    fs::permissions(m_root / "a.txt", fs::perms::owner_read);
    CDirEntryItor entries(Name("a.txt").c_str());
    ASSERT_TRUE(entries.IsCurrent());
    EXPECT_EQ(entries.GetKind(), DirKind::File);
    EXPECT_EQ(entries.GetSize(), 5u);
    EXPECT_EQ(entries.GetAccess(), DirAccess::Read | DirAccess::Archive);
    EXPECT_EQ(entries.GetEntryFlags(), 0);
    // The bits from 9 upwards count the years since 1990, so the value must be at least 34.
    EXPECT_GE(entries.GetDate() >> 9, 2024 - 1990) << "written today";

    // From a folder's listing the same fields, read when asked for; a file removed after the
    // listing is still an entry, of size 0.
    entries.Open(Name("*.*").c_str(), DirKind::File);
    ASSERT_TRUE(entries.IsCurrent());
    EXPECT_STREQ(entries.GetName().CStr(), "a.txt");
    // Removed while a.txt is current, so b.dat is already listed when Skip reaches it.
    EXPECT_TRUE(fs::remove(m_root / "b.dat"));
    EXPECT_EQ(entries.GetSize(), 5u);
    EXPECT_EQ(entries.GetAccess(), DirAccess::Read | DirAccess::Archive);
    EXPECT_GE(entries.GetDate() >> 9, 2024 - 1990);
    entries.Skip();
    ASSERT_TRUE(entries.IsCurrent());
    EXPECT_STREQ(entries.GetName().CStr(), "b.dat");
    EXPECT_EQ(entries.GetSize(), 0u);

    entries.Open(Name("..").c_str(), DirKind::Parent | DirKind::Self);
    ASSERT_TRUE(entries.IsCurrent());
    EXPECT_EQ(entries.GetKind(), DirKind::Parent);
    EXPECT_EQ(entries.GetEntryFlags(), DirEntryFlag::Folder | DirEntryFlag::Parent);

    entries.Open(Name("missing\\*.txt").c_str(), DirKind::File);
    EXPECT_FALSE(entries.IsCurrent());
    EXPECT_EQ(entries.GetState(), SysError::NotFound);
    // With no current entry the kind is 0.
    EXPECT_EQ(entries.GetKind(), 0);

    entries.Open(Name("a*b.txt").c_str(), DirKind::File);
    EXPECT_FALSE(entries.IsCurrent());
    EXPECT_EQ(entries.GetState(), SysError::BadPattern);
}

TEST_F(DirWalkTest, TreeDeletionLeavesLinkTargetsAlone) {
    int32_t files = 0;
    int32_t folders = 0;
    EXPECT_EQ(FsDeleteTree(Name("out").c_str(), true, files, folders), 0);
    EXPECT_EQ(files, 0);
    EXPECT_EQ(folders, 1) << "the link itself";
    // symlink_status looks at the link itself; plain exists would follow it to its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_root / "out")));
    EXPECT_TRUE(fs::exists(m_outside / "keep.txt"));

    fs::create_directory_symlink(m_outside, m_root / "sub" / "deeper" / "out");
    // The counts are set, not added to: folders still holds 1 from the first call and must come
    // out as 6.
    EXPECT_EQ(FsDeleteTree(m_windowsRoot.c_str(), true, files, folders), 0);
    // The five files made in SetUp; keep.txt is reachable through the new link but is not counted.
    EXPECT_EQ(files, 5);
    EXPECT_EQ(folders, 6) << "root, sub, deeper, x.txt and the links loop and out";
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_root)));
    EXPECT_TRUE(fs::exists(m_outside / "keep.txt"));
}

TEST_F(DirWalkTest, AWalkThatFailsOnTheWayIsNoSuccess) {
    FileSystemFakes fakes;
    // Refuses only the search inside deeper; ERROR_SUCCESS lets every other call through.
    fakes.refuse = [](FakedCall call, const char* linuxPath) -> DWORD {
        return call == FakedCall::Search && std::string(linuxPath).ends_with("/deeper/")
                   ? ERROR_ACCESS_DENIED
                   : ERROR_SUCCESS;
    };
    SetFileSystemFakes(fakes);
    int32_t state = 0;
    // The folder deeper is reported before it is entered, so it is still in the list. The failed
    // search then ends the whole walk: x.txt, which would follow, is missing.
    EXPECT_EQ(Walk("*.*", 0x103, &state),
              (std::vector<std::string>{"a.txt", "b.dat", "loop", "out", "sub", "sub\\b.txt",
                                        "sub\\deeper"}));
    EXPECT_EQ(state, Win32ErrorToSysError(ERROR_ACCESS_DENIED));

    EXPECT_EQ(FsDelete(m_windowsRoot.c_str(), true), FsError::AccessDenied);
    EXPECT_TRUE(fs::exists(m_root / "sub" / "deeper" / "c.txt"));
}

TEST_F(DirWalkTest, AParentThatCannotBeSavedEndsTheWalk) {
    // With 0x103 a folder is reported first and entered by the next Skip. The loop therefore stops
    // on sub, where that Skip has to save the parent level in order to return to it.
    CDirItor walk(Name("*.*").c_str(), 0x103);
    while (walk.IsCurrent() && std::string(walk.GetName().CStr()) != "sub") {
        walk.Skip();
    }
    ASSERT_TRUE(walk.IsCurrent());
    {
        // Allows no allocation during the Skip alone; the block ends before the checks, which may
        // allocate.
        ScopedAllocationLimit none(0);
        walk.Skip();
    }
    EXPECT_FALSE(walk.IsCurrent());
    EXPECT_EQ(walk.GetState(), SysError::OutOfMemory);
}

} // namespace
