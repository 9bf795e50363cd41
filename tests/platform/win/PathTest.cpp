#include "platform/win/Path.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Find.h"
#include "platform/win/LastError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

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
        // After a drive, "." and ".." are resolved as Win32 does, never above the drive's folder.
        {"D:..\\..\\etc\\passwd", "/data/d/etc/passwd"},
        {"D:\\scenes\\..\\..\\..\\x", "/data/d/x"},
        {"d:/a/./b/../c/", "/data/d/a/c/"},
        {"D:\\a\\..", "/data/d/"},
        {"C:\\..\\etc", "/etc"},
        // Relative and rooted names are the file system's to resolve.
        {"..\\x", "../x"},
        {"\\a\\..\\b", "/a/../b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out = "unchanged";
        ASSERT_TRUE(TranslatePath(c.path, out));
        EXPECT_EQ(out, c.expected);
    }
    // Null, and network names: no share stands behind them on Linux.
    struct Refused {
        const char* path;
        DWORD error;
    };
    const Refused refused[] = {
        {nullptr, ERROR_INVALID_PARAMETER},
        {"\\\\server\\share\\x.txt", ERROR_BAD_NETPATH},
        {"//server/share/x.txt", ERROR_BAD_NETPATH},
        {"\\/server", ERROR_BAD_NETPATH},
        {"\\\\?\\C:\\x", ERROR_BAD_NETPATH},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.path != nullptr ? r.path : "null");
        std::string out = "unchanged";
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(TranslatePath(r.path, out));
        EXPECT_EQ(GetLastError(), r.error);
        EXPECT_EQ(out, "unchanged");
    }
}

// The forms a user reads and types: the system's path shown in the Linux form (in the windows'
// code page and in UTF-8) and the Linux form typed taken back, with and without a drive's folder.
TEST(PathTest, UserAndSystemForms) {
    unsetenv("VORPANE_DRIVE_C");
    setenv("VORPANE_DRIVE_M", "/mnt/m/", 1);
    struct Case {
        const char* system;    // the system's form (Windows-1252)
        const char* shown;     // UserPathOf, Windows-1252
        const char* shownUtf8; // UserPathOf, UTF-8 (null: as `shown`)
        const char* back;      // SystemPathOf of `shown` (null: `system` itself)
    };
    const Case cases[] = {
        // Absolute, relative, a trailing separator, spaces.
        {"\\home\\you\\show.lpv", "/home/you/show.lpv", nullptr, nullptr},
        {"shows\\a.lpv", "shows/a.lpv", nullptr, nullptr},
        {"..\\a.lpv", "../a.lpv", nullptr, nullptr},
        {"\\home\\you\\shows\\", "/home/you/shows/", nullptr, nullptr},
        {"\\home\\you\\my shows\\a b.lpv", "/home/you/my shows/a b.lpv", nullptr, nullptr},
        {"/already/linux", "/already/linux", nullptr, "\\already\\linux"},
        {"mixed/a\\b", "mixed/a/b", nullptr, "mixed\\a\\b"},
        // Beyond ASCII: the code page in the windows, UTF-8 on the console.
        {"\\home\\caf\xE9\\\x80 \x9C.lpv", "/home/caf\xE9/\x80 \x9C.lpv",
         "/home/caf\xC3\xA9/\xE2\x82\xAC \xC5\x93.lpv", nullptr},
        // The root, and nothing.
        {"\\", "/", nullptr, nullptr},
        {"", "", nullptr, nullptr},
        // A drive without its folder is the top; "." and ".." after it resolved.
        {"C:\\shows\\a.lpv", "/shows/a.lpv", nullptr, "\\shows\\a.lpv"},
        {"c:\\", "/", nullptr, "\\"},
        {"C:a.lpv", "/a.lpv", nullptr, "\\a.lpv"},
        {"C:\\x\\..\\..\\y\\.\\z", "/y/z", nullptr, "\\y\\z"},
        // A drive with its folder.
        {"M:\\shows\\a.lpv", "/mnt/m/shows/a.lpv", nullptr, "\\mnt\\m\\shows\\a.lpv"},
        {"m:", "/mnt/m/", nullptr, "\\mnt\\m\\"},
        // A network name keeps its two separators.
        {"\\\\server\\share\\a", "//server/share/a", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        std::string shown = "unchanged";
        ASSERT_TRUE(UserPathOf(c.system, PathText::kWindows1252, shown));
        EXPECT_EQ(shown, c.shown);
        std::string shownUtf8 = "unchanged";
        ASSERT_TRUE(UserPathOf(c.system, PathText::kUtf8, shownUtf8));
        EXPECT_EQ(shownUtf8, c.shownUtf8 != nullptr ? c.shownUtf8 : c.shown);
        // Typed back in either form, the system gets one name...
        const std::string expectedBack = c.back != nullptr ? c.back : c.system;
        std::string back = "unchanged";
        ASSERT_TRUE(SystemPathOf(shown.c_str(), PathText::kWindows1252, back));
        EXPECT_EQ(back, expectedBack);
        std::string backUtf8 = "unchanged";
        ASSERT_TRUE(SystemPathOf(shownUtf8.c_str(), PathText::kUtf8, backUtf8));
        EXPECT_EQ(backUtf8, expectedBack);
        // ...which names the file the system's form names.
        std::string file;
        std::string fileBack;
        if (TranslatePath(c.system, file)) {
            ASSERT_TRUE(TranslatePath(back.c_str(), fileBack));
            EXPECT_EQ(fileBack, file);
        }
    }
    unsetenv("VORPANE_DRIVE_M");

    // What has no form in the other: null; UTF-8 that is invalid or beyond the code page; a
    // drive's folder beyond the code page, shown in the windows (UTF-8 shows it); a Linux name
    // holding a '\\', which the system's form would split into two names.
    setenv("VORPANE_DRIVE_N", "/mnt/\xE6\x97\xA5", 1);
    struct Refused {
        const char* path;
        bool user; // UserPathOf, else SystemPathOf
        PathText text;
        DWORD error;
    };
    const Refused refused[] = {
        {nullptr, true, PathText::kUtf8, ERROR_INVALID_PARAMETER},
        {nullptr, false, PathText::kWindows1252, ERROR_INVALID_PARAMETER},
        {"/home/\xFF", false, PathText::kUtf8, ERROR_NO_UNICODE_TRANSLATION},
        {"/home/\xE6\x97\xA5", false, PathText::kUtf8, ERROR_NO_UNICODE_TRANSLATION},
        {"N:\\a", true, PathText::kWindows1252, ERROR_NO_UNICODE_TRANSLATION},
        {"/home/you/we\\ird", false, PathText::kUtf8, ERROR_INVALID_NAME},
        {"/home/you/we\\ird/normal.swf", false, PathText::kWindows1252, ERROR_INVALID_NAME},
        {"\\home\\you\\a.swf", false, PathText::kUtf8, ERROR_INVALID_NAME},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.path != nullptr ? r.path : "null");
        std::string out = "unchanged";
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(r.user ? UserPathOf(r.path, r.text, out) : SystemPathOf(r.path, r.text, out));
        EXPECT_EQ(GetLastError(), r.error);
        EXPECT_EQ(out, "unchanged");
    }
    std::string shown;
    ASSERT_TRUE(UserPathOf("N:\\a", PathText::kUtf8, shown));
    EXPECT_EQ(shown, "/mnt/\xE6\x97\xA5/a");
    unsetenv("VORPANE_DRIVE_N");
}

// The windows' text of a UTF-8 text: each character of the code page its byte, one '?' for each
// character beyond it and for each byte that starts no valid character; and back.
TEST(PathTest, WindowTextOfUtf8) {
    struct Case {
        const char* utf8;
        const char* shown;
    };
    const Case cases[] = {
        {"", ""},
        {"sc/caf\xC3\xA9/none.vpscene", "sc/caf\xE9/none.vpscene"},
        {"\xE2\x82\xAC \xC5\x93 \xC5\xB8", "\x80 \x9C \x9F"}, // € œ Ÿ
        {"d\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC", "d\xE9??"},     // dé日本
        {"a\xF0\x9F\x98\x80!", "a?!"},                        // four bytes, one character
        {"caf\xE9 \xFF", "caf? ?"},                           // bytes of another encoding
        {"\xE6\x97", "??"},                                   // a character cut short
        {"\xC0\xAF", "??"},                                   // an over-long '/'
        {"\xED\xA0\x80", "???"},                              // a surrogate
        {"\xF4\x90\x80\x80", "????"},                         // beyond the last character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(WindowTextOf(c.utf8), c.shown);
    }
    EXPECT_EQ(Utf8TextOf("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Utf8TextOf(""), "");
    const std::string every = "a\xC3\xA9\xE2\x82\xAC\xC5\x93\xC3\xBF";
    EXPECT_EQ(Utf8TextOf(WindowTextOf(every)), every);
}

// A drive stands for a folder only through its variable; without one (or with an empty one)
// the name is the caller's to refuse.
TEST(PathTest, UnmappedDrives) {
    setenv("VORPANE_DRIVE_D", "/data/d", 1);
    setenv("VORPANE_DRIVE_E", "", 1);
    unsetenv("VORPANE_DRIVE_F");
    struct Case {
        const char* path;
        char drive;
    };
    const Case cases[] = {
        {"D:\\out\\my show.swf", 0},
        {"d:x.swf", 0},
        {"E:\\out\\a.swf", 'E'},
        {"f:\\out\\a.swf", 'F'},
        {"F:", 'F'},
        {"\\out\\a.swf", 0},
        {"/out/a.swf", 0},
        {"out\\F:a.swf", 0},
        {"1:\\a", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "null");
        EXPECT_EQ(UnmappedDriveOf(c.path), c.drive);
    }
    unsetenv("VORPANE_DRIVE_D");
    unsetenv("VORPANE_DRIVE_E");
}

TEST(PathTest, CodePageAndCaseOfNames) {
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    std::filesystem::create_directories(temp.Path() / "Data" / "Sub");
    std::ofstream(temp.Path() / "Data" / "Sub" / "Scene.KFX") << "x";
    std::ofstream(temp.Path() / "Data" / "caf\xC3\xA9") << "x";
    std::ofstream(temp.Path() / "Data" / "\xC5\x93uvre") << "x"; // œuvre
    const std::string root = temp.Path().string();
    const std::string win = WindowsPath(root);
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

// The folder for temporary files: TMP, else TMPDIR, else the C library's, as a Windows path
// with its trailing separator; the room asked for when the buffer is short.
TEST(PathTest, TempPath) {
    struct Case {
        const char* tmp; // null: not set
        const char* tmpdir;
        const char* expected;
    };
    const Case cases[] = {
        {"/var/scratch", "/other", "\\var\\scratch\\"},
        {"/var/scratch/", nullptr, "\\var\\scratch\\"},
        {"", "/other", "\\other\\"},
        {nullptr, "/other", "\\other\\"},
        {"/caf\xC3\xA9", nullptr, "\\caf\xE9\\"},
        {"/var/we\\ird", "/other", "\\other\\"},
        {nullptr, nullptr, "\\tmp\\"},
    };
    // The variables as they were, put back at the end.
    const char* tmp = std::getenv("TMP");
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string savedTmp = tmp != nullptr ? tmp : "";
    const std::string savedTmpdir = tmpdir != nullptr ? tmpdir : "";
    const bool hadTmp = tmp != nullptr;
    const bool hadTmpdir = tmpdir != nullptr;
    const auto set = [](const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        set("TMP", c.tmp);
        set("TMPDIR", c.tmpdir);
        char buffer[64];
        const auto length = static_cast<DWORD>(std::strlen(c.expected));
        EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), length);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(GetTempPathA(length, buffer), length + 1);
    }
    set("TMP", hadTmp ? savedTmp.c_str() : nullptr);
    set("TMPDIR", hadTmpdir ? savedTmpdir.c_str() : nullptr);
}

TEST(PathTest, FullPathNames) {
    char folder[4096];
    ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
    const std::string current = WindowsPath(folder);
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
        {"..\\*.txt", WindowsPath(std::filesystem::path(folder).parent_path().string()) + "\\*.txt",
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

// Every file-system call of the layer that opens, creates, lists or deletes, given names that would
// reach outside the drive's folder: ".." above the drive's root, and network names that would
// become Linux paths. Nothing outside the drive's folder is read, made, changed or removed.
class HostilePathTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        const fs::path& root = m_temp.Path();
        fs::create_directories(root / "drive" / "c" / "inside");
        fs::create_directories(root / "drive" / "c" / "etc");
        fs::create_directories(root / "etc" / "dir");
        fs::create_directories(root / "drive" / "etc" / "dir");
        std::ofstream(root / "etc" / "secret.txt") << "top secret";
        std::ofstream(root / "drive" / "etc" / "secret.txt") << "secret";
        std::ofstream(root / "drive" / "c" / "inside" / "mine.txt") << "mine";
        const char* previous = std::getenv("VORPANE_DRIVE_C");
        m_previous = previous != nullptr ? previous : "";
        m_hadPrevious = previous != nullptr;
        setenv("VORPANE_DRIVE_C", (root / "drive" / "c").c_str(), 1);
    }

    void TearDown() override {
        if (m_hadPrevious) {
            setenv("VORPANE_DRIVE_C", m_previous.c_str(), 1);
        } else {
            unsetenv("VORPANE_DRIVE_C");
        }
    }

    // Every entry outside the drive's folder, with the bytes of the files.
    std::map<std::string, std::string> Outside() const {
        std::map<std::string, std::string> entries;
        const fs::path drive = m_temp.Path() / "drive" / "c";
        for (auto it = fs::recursive_directory_iterator(m_temp.Path());
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->path() == drive) {
                it.disable_recursion_pending();
                continue;
            }
            std::ostringstream bytes;
            if (it->is_regular_file()) {
                bytes << std::ifstream(it->path()).rdbuf();
            }
            entries[it->path().string()] = bytes.str();
        }
        return entries;
    }

    TempFolder m_temp;
    std::string m_previous;
    bool m_hadPrevious = false;
};

TEST_F(HostilePathTest, NothingOutsideTheDriveIsReached) {
    // The temporary folder as a network name: "\\tmp\\vp-test-XXXXXX".
    const std::string unc = "\\" + WindowsPath(m_temp.Path().string());
    // Each prefix stands before "etc\\secret.txt", "etc\\dir" and so on.
    const std::string prefixes[] = {
        "C:..\\",
        "C:..\\..\\",
        "C:\\..\\..\\",
        "c:/inside/../../",
        "C:\\inside\\.\\..\\..\\..\\",
        unc + "\\",
        unc + "\\drive\\",
        "//" + m_temp.Path().string().substr(1) + "/",
    };
    const std::string mine = "C:\\inside\\mine.txt";
    WIN32_FIND_DATAA data;
    struct Call {
        const char* name;
        // Makes the call on names below `prefix`; true when it succeeded.
        std::function<bool(const std::string& prefix)> run;
    };
    const Call calls[] = {
        {"CreateFileA, open",
         [](const std::string& p) {
             HANDLE file = CreateFileA((p + "etc\\secret.txt").c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
             return file != INVALID_HANDLE_VALUE && CloseHandle(file);
         }},
        {"CreateFileA, truncate",
         [](const std::string& p) {
             HANDLE file = CreateFileA((p + "etc\\secret.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, 0, nullptr);
             return file != INVALID_HANDLE_VALUE && CloseHandle(file);
         }},
        {"CreateFileA, new",
         [](const std::string& p) {
             HANDLE file = CreateFileA((p + "etc\\new.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, 0, nullptr);
             return file != INVALID_HANDLE_VALUE && CloseHandle(file);
         }},
        {"CreateDirectoryA",
         [](const std::string& p) {
             return CreateDirectoryA((p + "etc\\made").c_str(), nullptr) != FALSE;
         }},
        {"FindFirstFileA",
         [&](const std::string& p) {
             HANDLE search = FindFirstFileA((p + "etc\\*").c_str(), &data);
             return search != INVALID_HANDLE_VALUE && FindClose(search);
         }},
        {"FindFirstFileA, one name",
         [&](const std::string& p) {
             HANDLE search = FindFirstFileA((p + "etc\\secret.txt").c_str(), &data);
             return search != INVALID_HANDLE_VALUE && FindClose(search);
         }},
        {"DeleteFileA",
         [](const std::string& p) {
             return DeleteFileA((p + "etc\\secret.txt").c_str()) != FALSE;
         }},
        {"RemoveDirectoryA",
         [](const std::string& p) { return RemoveDirectoryA((p + "etc\\dir").c_str()) != FALSE; }},
        {"MoveFileExA, from",
         [&](const std::string& p) {
             return MoveFileExA((p + "etc\\secret.txt").c_str(), "C:\\inside\\taken.txt",
                                MOVEFILE_REPLACE_EXISTING) != FALSE;
         }},
        {"MoveFileExA, to",
         [&](const std::string& p) {
             return MoveFileExA(mine.c_str(), (p + "etc\\secret.txt").c_str(),
                                MOVEFILE_REPLACE_EXISTING) != FALSE;
         }},
        {"GetVolumeInformationA",
         [](const std::string& p) {
             return GetVolumeInformationA(p.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                          0) != FALSE;
         }},
    };
    const std::map<std::string, std::string> before = Outside();
    ASSERT_EQ(before.size(), 7u);
    for (const std::string& prefix : prefixes) {
        const bool network = prefix[0] == '\\' || prefix[0] == '/';
        for (const Call& call : calls) {
            SCOPED_TRACE(prefix + ": " + call.name);
            SetLastError(ERROR_SUCCESS);
            const bool succeeded = call.run(prefix);
            if (network) {
                // Refused as a network name, or (a volume's root asked with a folder after the
                // share) as no root at all.
                const DWORD error = GetLastError();
                EXPECT_FALSE(succeeded);
                EXPECT_TRUE(error == ERROR_BAD_NETPATH || error == ERROR_DIR_NOT_ROOT) << error;
            }
            ASSERT_EQ(Outside(), before);
        }
    }
    // What the drive rows reached lies inside the drive, below its root.
    const fs::path inside = m_temp.Path() / "drive" / "c" / "etc";
    EXPECT_TRUE(fs::is_directory(inside / "made"));
    EXPECT_TRUE(fs::is_regular_file(inside / "new.txt"));
    // mine.txt went to "etc\\secret.txt" of the drive, where the next row deleted it.
    EXPECT_FALSE(fs::exists(m_temp.Path() / "drive" / "c" / "inside" / "mine.txt"));
}

} // namespace
