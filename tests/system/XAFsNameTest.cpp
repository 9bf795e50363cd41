/*
 * Checks the splitting, joining and shortening of paths written in Windows form, with drives,
 * network shares and either kind of slash. Nearly all of it works on the text alone and is driven
 * by tables; only the module tests ask the running system, through /proc. Results are compared as
 * text through S, except where a test wants to know whether two strings share one block and
 * compares their addresses.
 */
#include "system/files/XAFsName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Name = XAFsName<char>;

// Copies into std::string so that EXPECT_EQ compares characters; two bare CStr() pointers would be
// compared by address.
std::string S(const XAString<char>& text) {
    return text.CStr();
}

TEST(XAFsNameTest, SplitsPaths) {
    struct Case {
        const char* path;
        const char* directory;
        const char* fileName;
        const char* extension;
        const char* baseName;
        const char* root;
    };
    // A colon ends the directory just as a slash does, even in "dir\\C:x", which has no root. A
    // dot counts only in the file name, so "C:\\Work.d\\scene" has no extension, and "." and ".."
    // have none either. A bare "\\\\host\\share" is all directory and all root, with an empty file
    // name.
    const Case cases[] = {
        {"C:\\Work\\scene.v2.dat", "C:\\Work\\", "scene.v2.dat", "dat", "scene.v2", "C:"},
        {"C:scene.dat", "C:", "scene.dat", "dat", "scene", "C:"},
        {"\\\\host\\share\\dir\\a.txt", "\\\\host\\share\\dir\\", "a.txt", "txt", "a",
         "\\\\host\\share"},
        {"\\\\host\\share\\a.txt", "\\\\host\\share\\", "a.txt", "txt", "a", "\\\\host\\share"},
        {"\\\\host\\share", "\\\\host\\share", "", "", "", "\\\\host\\share"},
        {"\\\\host\\", "\\\\host\\", "", "", "", ""},
        {"//host/share/x", "//host/share/", "x", "", "x", "//host/share"},
        {"\\\\\\share\\x", "\\\\\\share\\", "x", "", "x", ""},
        {"C:\\Work.d\\scene", "C:\\Work.d\\", "scene", "", "scene", "C:"},
        {".", "", ".", "", ".", ""},
        {"..", "", "..", "", "..", ""},
        {"C:\\..", "C:\\", "..", "", "..", "C:"},
        {"scene.", "", "scene.", "", "scene", ""},
        {".profile", "", ".profile", "profile", "", ""},
        {"a/b\\c.x", "a/b\\", "c.x", "x", "c", ""},
        {"dir\\C:x", "dir\\C:", "x", "", "x", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Name path(c.path);
        EXPECT_EQ(S(path.GetDirectory()), c.directory);
        EXPECT_EQ(S(path.GetFileName()), c.fileName);
        EXPECT_EQ(S(path.GetExtension()), c.extension);
        EXPECT_EQ(S(path.GetBaseName()), c.baseName);
        EXPECT_EQ(S(path.GetRoot()), c.root);
    }
}

// EXPECT_EQ on two const char* compares addresses, so each line passes only if the result uses the
// same block as its operand.
TEST(XAFsNameTest, ResultsEqualToTheOperandShareItsBlock) {
    const Name name("scene.dat");
    EXPECT_EQ(name.GetFileName().CStr(), name.CStr());
    EXPECT_EQ(name.AppendExtension("...").CStr(), name.CStr());
    EXPECT_EQ(name.Combine("").CStr(), name.CStr());
    EXPECT_EQ(StripTrailingSlashes(name).CStr(), name.CStr());
}

TEST(XAFsNameTest, AppendsExtensions) {
    struct Case {
        const char* name;
        const char* extension;
        const char* expected;
    };
    // Leading dots of the extension are dropped and a single dot joins the two: "scene." with
    // "dat" and "scene" with "..dat" both give "scene.dat". An extension of dots alone adds
    // nothing.
    const Case cases[] = {
        {"scene", "..dat", "scene.dat"}, {"scene.", "dat", "scene.dat"}, {"", "dat", ".dat"},
        {"scene", "...", "scene"},       {"scene", nullptr, "scene"},    {"a.b", "c", "a.b.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S(Name(c.name).AppendExtension(c.extension)), c.expected);
    }
}

TEST(XAFsNameTest, Combines) {
    struct Case {
        const char* directory;
        const char* name;
        const char* expected;
    };
    // A slash at the end of the directory is kept and those before the name are dropped; otherwise
    // one of the name's own slashes is used, or a backslash added. "C:" gets none, because
    // "C:\\scene.dat" would name a file in the root instead of the drive's current folder.
    const Case cases[] = {
        {"C:\\Work", "scene.dat", "C:\\Work\\scene.dat"},
        {"C:\\Work\\", "\\scene.dat", "C:\\Work\\scene.dat"},
        {"C:\\Work/", "//scene.dat", "C:\\Work/scene.dat"},
        {"C:", "scene.dat", "C:scene.dat"},
        {"", "\\\\\\\\x", "\\x"},
        {"C:\\Work", "", "C:\\Work"},
        {"C:\\Work", nullptr, "C:\\Work"},
        {"C:\\Work", "/x", "C:\\Work/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(S(Name(c.directory).Combine(c.name)), c.expected);
    }
}

TEST(XAFsNameTest, StripsTrailingSlashesButKeepsRoots) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Stripping stops at the root: "C:\\\\\\" keeps one slash, and "\\\\host\\share\\" keeps its
    // last one, while a folder below the share loses it.
    const Case cases[] = {
        {"C:\\Work\\\\", "C:\\Work"},
        {"C:\\", "C:\\"},
        {"C:\\\\\\", "C:\\"},
        {"///", "/"},
        {"", ""},
        {"\\\\host\\share\\", "\\\\host\\share\\"},
        {"\\\\host\\share\\dir\\", "\\\\host\\share\\dir"},
        {"\\\\host\\", "\\\\host\\"},
        {"\\Work\\", "\\Work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(S(StripTrailingSlashes(XAString<char>(c.path))), c.expected);
    }
    // The module folder: the directory of the module's file name, stripped.
    EXPECT_EQ(S(StripTrailingSlashes(Name("C:\\Prog\\x.dll").GetDirectory())), "C:\\Prog");
    EXPECT_EQ(S(StripTrailingSlashes(Name("C:\\x.dll").GetDirectory())), "C:\\");
}

TEST(XAFsNameTest, StripsRootsAndFindsWildcards) {
    struct Case {
        const char* path;
        const char* withoutRoot;
        bool wildcards;
    };
    // The slashes after the root go with it, so the rest is always a relative path or empty.
    const Case cases[] = {
        {"C:\\data\\x", "data\\x", false},
        {"C:data", "data", false},
        {"C:", "", false},
        {"C:\\", "", false},
        {"\\\\s\\sh\\x", "x", false},
        {"\\\\s\\sh", "", false},
        {"\\\\s\\sh\\", "", false},
        {"\\x\\*.txt", "x\\*.txt", true},
        {"/", "", false},
        {"a?", "a?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(S(Name(c.path).StripRoot()), c.withoutRoot);
        EXPECT_EQ(Name(c.path).HasWildcards(), c.wildcards);
    }
}

TEST(XAFsNameTest, FullPathsAndModules) {
    // The "sub\\.." pair and the "." are resolved; the test creates none of these folders.
    EXPECT_EQ(S(Name("C:\\Work\\sub\\..\\.\\scene.dat").GetFullPath()), "C:\\Work\\scene.dat");
    EXPECT_EQ(S(Name("").GetFullPath()), "");
    // Longer than 1020 characters: no full path.
    const std::string longName = "C:\\" + std::string(1020, 'x');
    EXPECT_EQ(S(Name(longName.c_str()).GetFullPath()), "");

    // The link leads to the running program, which gives an expected value independent of the code
    // under test.
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    for (char& c : program) {
        // Module paths come back with backslashes, so the Linux path is converted before
        // comparing.
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(S(GetModulePath(nullptr)), program);
    EXPECT_EQ(S(GetModuleFolder(nullptr)), program.substr(0, program.rfind('\\')));
}

// A path too long for a message keeps its start and its end, so the text after it keeps room.
TEST(XAFsNameTest, ShortensForMessages) {
    struct Row {
        const char* path;
        int32_t room;
        const char* shown;
    };
    // The room includes the three dots: in 10 characters "/Work/a.kfx" keeps "/Wo" and ".kfx", 3 +
    // 3 + 4. At 11 it fits whole, and a room of 7 gives an empty text.
    const Row rows[] = {
        // in the form the user reads: the Linux path
        {"C:\\Work\\a.kfx", 100, "/Work/a.kfx"},
        {"\\Work\\a.kfx", 11, "/Work/a.kfx"},
        {"/Work/a.kfx", 10, "/Wo....kfx"},
        {"C:\\Work\\shows\\2024\\scene.kfx", 20, "/Work/...4/scene.kfx"},
        {"C:\\Work\\a.kfx", 7, ""},
        {"", 10, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        SCOPED_TRACE(row.room);
        EXPECT_EQ(S(XAFsName<char>(row.path).ShortenedForMessage(row.room)), row.shown);
    }
}

} // namespace
