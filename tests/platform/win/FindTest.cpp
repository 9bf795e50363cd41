/*
 * Checks the Win32 calls for searching folders, deleting entries, and asking about volumes, the
 * error mode and module names, all against real entries on Linux. A search starts with its first
 * entry already filled in, advances until ERROR_NO_MORE_FILES and must then be closed; a second
 * kind of search lists names and kinds and reads an entry's details on request. Fakes supply what
 * a Linux folder does not offer by itself, such as short names or sharing violations. The fakes
 * and the drive variables outlive a test, so TearDown resets the former and the volume test unsets
 * the latter.
 */
#include "platform/win/Find.h"

#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "platform/win/Module.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// File times of the Unix epoch: 11644473600 s after 1 January 1601, in 100-ns units.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;

// Joins the two 32-bit halves into one count of 100-ns units. The cast has to come before the
// shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 5 give 4294967301.
uint64_t Packed(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The names a search reports, in order; the search is closed afterwards.
std::vector<std::string> List(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    // A failed search has no handle to close; the caller gets an empty list and can still read the
    // last error.
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileA has already delivered an entry, so it is stored before the first
    // FindNextFileA overwrites data.
    do {
        names.emplace_back(data.cFileName);
    } while (FindNextFileA(search, &data));
    // The loop ends on any failure, and only this error shows that the listing was complete.
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a list.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    return names;
}

class FindTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
    void TearDown() override { SetFileSystemFakes(FileSystemFakes{}); }

    std::string PathOf(const char* name) const { return m_temp.PathOf(name); }
    // The stream closes at the end of its statement, so the text is on disk before a search looks
    // at it. The default text gives a size of 3.
    void MakeFile(const char* name, const char* text = "abc") const {
        std::ofstream(PathOf(name)) << text;
    }

    TempFolder m_temp;
};

TEST_F(FindTest, ListsSortedWithoutRegardToCase) {
    // "sB" and "sa" share a first letter and differ in case after it.
    for (const char* name : {"b", "a", "A", "C.txt", ".profile", "-x", "sB", "sa"}) {
        MakeFile(name);
    }
    fs::create_directory(PathOf("d"));
    // "." and ".." lead even though "-" sorts before "." as a byte. Names equal but for case put
    // the capital first, so "A" precedes "a" although "a" was created earlier. "sa" precedes "sB"
    // because a comes before b once case is ignored; plain byte order would turn them round.
    const std::vector<std::string> all = {".", "..",    "-x", ".profile", "A", "a",
                                          "b", "C.txt", "d",  "sa",       "sB"};
    EXPECT_EQ(List(PathOf("*")), all);
    EXPECT_EQ(List(PathOf("*.*")), all) << "*.* also matches names without a dot";
    EXPECT_EQ(List(PathOf("*.TXT")), std::vector<std::string>{"C.txt"});
    // One question mark stands for exactly one character, so "." matches, while ".." and "-x" do
    // not.
    EXPECT_EQ(List(PathOf("?")), (std::vector<std::string>{".", "A", "a", "b", "d"}));
    // A name without wildcards finds that entry only, under its own spelling.
    EXPECT_EQ(List(PathOf("c.TXT")), std::vector<std::string>{"C.txt"});
    // The last part of the path is what is searched for, so the entry is reported as "." and not
    // as "d".
    EXPECT_EQ(List(PathOf("d\\.")), std::vector<std::string>{"."});
}

TEST_F(FindTest, FailuresSetTheLastError) {
    WIN32_FIND_DATAA data;
    struct Case {
        std::string name;
        DWORD error;
    };
    // The error depends on which part is absent: the last name or a pattern without matches gives
    // ERROR_FILE_NOT_FOUND, a missing folder before it gives ERROR_PATH_NOT_FOUND.
    const Case cases[] = {
        {PathOf("missing"), ERROR_FILE_NOT_FOUND},    {PathOf("*.none"), ERROR_FILE_NOT_FOUND},
        {PathOf("missing\\*"), ERROR_PATH_NOT_FOUND}, {PathOf("missing\\x"), ERROR_PATH_NOT_FOUND},
        {PathOf(""), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindFirstFileA(c.name.c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(FindFirstFileA(nullptr, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    MakeFile("f");
    // A name without wildcards yields a single entry, so the first FindNextFileA already reports
    // the end. Reaching the end does not close the search: FindClose must still succeed once.
    const HANDLE search = FindFirstFileA(PathOf("f").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindNextFileA(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    EXPECT_FALSE(FindClose(search)) << "closed twice";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The closed handle is refused here as well, with ERROR_INVALID_HANDLE and not the
    // ERROR_NO_MORE_FILES it gave while open.
    EXPECT_FALSE(FindNextFileA(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(FindTest, AttributesSizesAndTimes) {
    MakeFile("file", "12345");
    MakeFile("readonly");
    // Replaces the whole mode, so nobody has write permission left; that is what shows up as
    // FILE_ATTRIBUTE_READONLY.
    fs::permissions(PathOf("readonly"), fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(PathOf("folder"));
    fs::create_directory_symlink(PathOf("folder"), PathOf("linkToFolder"));
    fs::create_symlink(PathOf("file"), PathOf("linkToFile"));
    // A link may be created without its target; the search has to report it nonetheless.
    fs::create_symlink(PathOf("nothing"), PathOf("dangling"));
    // 1.5 s after the Unix epoch.
    const timespec times[2] = {{1, 0}, {1, 500000000}};
    // The first time is the last access, the second the last modification. They differ so that the
    // checks below notice if the two fields are swapped.
    ASSERT_EQ(::utimensat(AT_FDCWD, PathOf("file").c_str(), times, 0), 0);

    struct Case {
        const char* name;
        DWORD attributes;
        DWORD size;
        DWORD tag;
    };
    // Links are described as themselves: linkToFile has size 0 and no archive bit although its
    // target holds 5 bytes. Only the directory bit comes from the target, so a dangling link looks
    // just like a link to a file.
    const Case cases[] = {
        {"file", FILE_ATTRIBUTE_ARCHIVE, 5, 0},
        {"readonly", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 3, 0},
        {"folder", FILE_ATTRIBUTE_DIRECTORY, 0, 0},
        {"linkToFolder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0,
         IO_REPARSE_TAG_SYMLINK},
        {"linkToFile", FILE_ATTRIBUTE_REPARSE_POINT, 0, IO_REPARSE_TAG_SYMLINK},
        {"dangling", FILE_ATTRIBUTE_REPARSE_POINT, 0, IO_REPARSE_TAG_SYMLINK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WIN32_FIND_DATAA data;
        const HANDLE search = FindFirstFileA(PathOf(c.name).c_str(), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        EXPECT_STREQ(data.cFileName, c.name);
        EXPECT_EQ(data.dwFileAttributes, c.attributes);
        EXPECT_EQ(data.nFileSizeLow, c.size);
        EXPECT_EQ(data.nFileSizeHigh, 0u);
        EXPECT_EQ(data.dwReserved0, c.tag);
        EXPECT_STREQ(data.cAlternateFileName, "");
        // Only this entry has fixed times. 1.5 s are 15000000 units of 100 ns and 1 s is 10000000.
        // The creation time is expected to repeat the last write time.
        if (std::strcmp(c.name, "file") == 0) {
            EXPECT_EQ(Packed(data.ftLastWriteTime), kUnixEpochFileTime + 15000000);
            EXPECT_EQ(Packed(data.ftCreationTime), Packed(data.ftLastWriteTime));
            EXPECT_EQ(Packed(data.ftLastAccessTime), kUnixEpochFileTime + 10000000);
        }
        EXPECT_TRUE(FindClose(search));
    }
}

// A search of names and kinds types each entry from the folder's listing and reads only links;
// the rest of an entry is read when asked for, also of an entry removed meanwhile (which stays
// listed).
TEST_F(FindTest, NamesAndKindsFirstTheRestWhenAsked) {
    MakeFile("file", "12345");
    MakeFile("readonly");
    fs::permissions(PathOf("readonly"), fs::perms::owner_read | fs::perms::group_read);
    MakeFile("removed");
    fs::create_directory(PathOf("folder"));
    fs::create_directory_symlink(PathOf("folder"), PathOf("linkToFolder"));
    const timespec times[2] = {{1, 0}, {1, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, PathOf("file").c_str(), times, 0), 0);

    struct Case {
        const char* name;
        DWORD listed;   // attributes as listed
        DWORD detailed; // attributes after FindEntryDetailsA
        DWORD size;     // size after FindEntryDetailsA
    };
    // In the order in which the search sorts the entries, without "." and "..", since the loop
    // walks table and search in step. Only "readonly" gains an attribute with its details: a
    // folder's listing tells the kind of an entry, not its permissions.
    const Case cases[] = {
        {"file", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, 5},
        {"folder", FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY, 0},
        {"linkToFolder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
         FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0},
        {"readonly", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 3},
        {"removed", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, 0},
    };
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileKindsA(PathOf("*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // Removed while the search is open and before its entry is reached, so the name is still
    // listed but its details can no longer be read.
    ASSERT_TRUE(fs::remove(PathOf("removed")));
    size_t next = 0;
    do {
        // In a do-while loop, continue jumps to the condition, so FindNextFileA still moves on to
        // the next entry. The same holds for the continue after the removed entry.
        if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) {
            continue;
        }
        // An unexpected extra entry ends the test here instead of indexing past the table.
        ASSERT_LT(next, std::size(cases));
        const Case& c = cases[next++];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(data.cFileName, c.name);
        EXPECT_EQ(data.dwFileAttributes, c.listed);
        EXPECT_EQ(data.nFileSizeLow, 0u);
        // A link has to be read to learn whether it leads to a folder, so its times may already be
        // filled in.
        if (std::strcmp(c.name, "linkToFolder") != 0) {
            EXPECT_EQ(Packed(data.ftLastWriteTime), 0u) << "not read";
        }
        if (std::strcmp(c.name, "removed") == 0) {
            SetLastError(0);
            EXPECT_FALSE(FindEntryDetailsA(search, &data));
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
            EXPECT_STREQ(data.cFileName, c.name) << "kept";
            continue;
        }
        EXPECT_TRUE(FindEntryDetailsA(search, &data));
        EXPECT_STREQ(data.cFileName, c.name);
        EXPECT_EQ(data.dwFileAttributes, c.detailed);
        EXPECT_EQ(data.nFileSizeLow, c.size);
        if (std::strcmp(c.name, "file") == 0) {
            EXPECT_EQ(Packed(data.ftLastWriteTime), kUnixEpochFileTime + 15000000);
        }
    } while (FindNextFileA(search, &data));
    // Catches a listing that ended early, which the checks inside the loop would not notice.
    EXPECT_EQ(next, std::size(cases));
    EXPECT_TRUE(FindClose(search));
    SetLastError(0);
    EXPECT_FALSE(FindEntryDetailsA(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FindTest, FakesGiveShortNamesAndHiddenEntries) {
    MakeFile("Program Files");
    MakeFile("other");
    FileSystemFakes fakes;
    // Runs on data already filled from the real entry, and its changes reach the caller: the
    // hidden bit is added to the archive bit. It filters by name so that other entries stay as
    // they are.
    fakes.findData = [](const char* linuxPath, WIN32_FIND_DATAA& data) {
        if (std::strcmp(data.cFileName, "Program Files") == 0) {
            EXPECT_NE(std::strstr(linuxPath, "/Program Files"), nullptr);
            // Eight characters and a terminator fit the 14 bytes of cAlternateFileName.
            std::strcpy(data.cAlternateFileName, "PROGRA~1");
            data.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
        }
    };
    SetFileSystemFakes(fakes);
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(PathOf("P*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cAlternateFileName, "PROGRA~1");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(FindClose(search));
}

TEST_F(FindTest, NamesWithoutAWindowsFormAreLeftOut) {
    MakeFile("ok");
    MakeFile("\xE6\x97\xA5"); // a CJK character: valid UTF-8 outside the code page
    MakeFile("bad\xFF");      // not UTF-8 at all
    MakeFile("caf\xC3\xA9");  // é
    MakeFile("\xE2\x82\xAC"); // the euro sign, 0x80 in the code page
    MakeFile("we\\ird");      // a backslash: the system would read "ird" in the folder "we"
    // Skipped names are reported on stderr, so the capture has to surround the search. It ends
    // before the checks, which keeps their own output out of it.
    testing::internal::CaptureStderr();
    const std::vector<std::string> names = List(PathOf("*"));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    // Three of the six files remain. The names come back in the code page, one byte per character:
    // C3 A9 becomes E9 and the euro sign's three bytes become 80, which sorts after the letter o.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "caf\xE9", "ok", "\x80"}));
    // Bytes that cannot be shown are spelled as hexadecimal text in the message, while the
    // backslash in the last name appears as it is.
    EXPECT_NE(diagnostics.find("\\xE6\\x97\\xA5"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("bad\\xFF"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("skipped \"we\\ird\" in"), std::string::npos) << diagnostics;
}

TEST_F(FindTest, DeletingFilesAndFolders) {
    // The target of "link" lies beside the folder that is rebuilt for each row, so its survival
    // can be checked whatever happens to the link.
    const fs::path outside = m_temp.Path() / "outside";
    const fs::path base = m_temp.Path() / "case";
    struct Case {
        const char* what;
        bool folder; // RemoveDirectoryA, else DeleteFileA
        const char* name;
        BOOL result;
        DWORD error;
        // Tells whether the name is absent after the call, so it is true for the missing entries
        // even though those calls fail.
        bool gone;
    };
    // A link to a folder may be removed by either call, a link to a file only by DeleteFileA.
    const Case cases[] = {
        {"a file", false, "file", TRUE, ERROR_SUCCESS, true},
        {"a folder as a file", false, "empty", FALSE, ERROR_ACCESS_DENIED, false},
        {"a read-only file", false, "readonly", FALSE, ERROR_ACCESS_DENIED, false},
        {"a link to a folder as a file", false, "link", TRUE, ERROR_SUCCESS, true},
        {"a missing file", false, "missing", FALSE, ERROR_FILE_NOT_FOUND, true},
        {"in a missing folder", false, "missing\\x", FALSE, ERROR_PATH_NOT_FOUND, true},
        {"an empty folder", true, "empty", TRUE, ERROR_SUCCESS, true},
        {"a folder with entries", true, "full", FALSE, ERROR_DIR_NOT_EMPTY, false},
        {"a file as a folder", true, "file", FALSE, ERROR_DIRECTORY, false},
        {"a link to a file as a folder", true, "fileLink", FALSE, ERROR_DIRECTORY, false},
        {"a link to a folder", true, "link", TRUE, ERROR_SUCCESS, true},
        {"a read-only folder", true, "readonlyFolder", FALSE, ERROR_ACCESS_DENIED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows delete different entries, so each gets a fresh set. remove_all removes links
        // without following them, and the read-only folder is empty, so its missing write
        // permission does not stop this.
        fs::remove_all(base);
        fs::create_directories(outside / "inside");
        fs::create_directories(base / "empty");
        fs::create_directories(base / "full" / "x");
        std::ofstream(base / "file") << "abc";
        std::ofstream(base / "readonly") << "abc";
        // Linux lets a file without write permission be deleted, since only the permissions of its
        // folder count. The expected ERROR_ACCESS_DENIED therefore depends on DeleteFileA looking
        // at the file's own mode; the same goes for readonlyFolder.
        fs::permissions(base / "readonly", fs::perms::owner_read);
        fs::create_directory(base / "readonlyFolder");
        fs::permissions(base / "readonlyFolder", fs::perms::owner_read | fs::perms::owner_exec);
        fs::create_directory_symlink(outside, base / "link");
        fs::create_symlink(base / "file", base / "fileLink");
        SetLastError(ERROR_SUCCESS);
        const std::string path = (base / c.name).string();
        EXPECT_EQ(c.folder ? RemoveDirectoryA(path.c_str()) : DeleteFileA(path.c_str()), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        // symlink_status looks at the link itself; a plain exists on the path would follow it and
        // answer for the target.
        EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.gone);
        EXPECT_TRUE(fs::exists(outside / "inside")) << "a link's target is never touched";
    }
}

TEST_F(FindTest, FakedSharingViolationsAndUnreadableFolders) {
    MakeFile("busy");
    fs::create_directory(PathOf("locked"));
    FileSystemFakes fakes;
    fakes.refuse = [](FakedCall call, const char* linuxPath) -> DWORD {
        const std::string path(linuxPath);
        if (call == FakedCall::Delete && path.ends_with("/busy")) {
            return ERROR_SHARING_VIOLATION;
        }
        // A search is asked about by its folder, with a trailing slash and without the pattern; a
        // deletion by the path of the entry.
        if (call == FakedCall::Search && path.ends_with("/locked/")) {
            return ERROR_ACCESS_DENIED;
        }
        return ERROR_SUCCESS;
    };
    SetFileSystemFakes(fakes);
    EXPECT_FALSE(DeleteFileA(PathOf("busy").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The refusal comes before anything is changed on disk.
    EXPECT_TRUE(fs::exists(PathOf("busy")));
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA(PathOf("locked\\*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FindTest, VolumeInformation) {
    fs::create_directory(PathOf("sub"));
    // The variables map drive letters to Linux folders: X: to one that exists, Y: to one that does
    // not.
    setenv("VORPANE_DRIVE_X", m_temp.Path().c_str(), 1);
    setenv("VORPANE_DRIVE_Y", PathOf("missing").c_str(), 1);
    struct Case {
        const char* root;
        BOOL result;
        DWORD error;
    };
    // A root needs its trailing backslash, so "X:" is an invalid name, while "X:\sub\" is well
    // formed and exists but is not a root. A null root and a lone backslash name no drive and
    // succeed too.
    const Case cases[] = {
        {"X:\\", TRUE, ERROR_SUCCESS},
        {"\\", TRUE, ERROR_SUCCESS},
        {nullptr, TRUE, ERROR_SUCCESS},
        {"X:", FALSE, ERROR_INVALID_NAME},
        {"X:\\sub\\", FALSE, ERROR_DIR_NOT_ROOT},
        {"Y:\\", FALSE, ERROR_PATH_NOT_FOUND},
        {"\\\\server\\", FALSE, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root == nullptr ? "null" : c.root);
        // Filled beforehand, so the empty label expected on success proves that the call wrote to
        // the buffer.
        char label[256] = "unchanged";
        DWORD serial = 0;
        DWORD longest = 0;
        DWORD flags = 0;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetVolumeInformationA(c.root, label, sizeof label, &serial, &longest, &flags,
                                        nullptr, 0),
                  c.result);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.result) {
            EXPECT_STREQ(label, "");
            EXPECT_GE(longest, 255u);
            EXPECT_EQ(flags, FILE_CASE_PRESERVED_NAMES);
        }
    }
    // Asking for the file system's name fails even on the valid root X:, which gave its other
    // details in the table.
    char name[32];
    EXPECT_FALSE(
        GetVolumeInformationA("X:\\", nullptr, 0, nullptr, nullptr, nullptr, name, sizeof name));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The environment belongs to the whole process. The checks above are all EXPECT, so a failed
    // one still lets the test get here.
    unsetenv("VORPANE_DRIVE_X");
    unsetenv("VORPANE_DRIVE_Y");
}

TEST(ErrorModeTest, KeepsTheMode) {
    // Setting a mode returns the one before it, so the second call both reads back the first and
    // restores the original.
    const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(before), SEM_FAILCRITICALERRORS);
}

TEST(ModuleTest, FileNames) {
    char buffer[4096];
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string expected = exe;
    for (char& c : expected) {
        c = c == '/' ? '\\' : c;
    }
    // The length returned leaves out the terminator. A fatal check, as the text is only worth
    // comparing after a complete answer.
    ASSERT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), expected.size());
    EXPECT_EQ(buffer, expected);

    // Too small: cut and terminated, and the size is returned.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(buffer), expected.substr(0, 3));

    // A library: the module that holds an address of its code.
    void* libm = ::dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(libm, nullptr);
    Dl_info info;
    ASSERT_NE(::dladdr(::dlsym(libm, "cos"), &info), 0);
    // The module handle is the address at which the library is loaded, found through a function
    // inside it; the pointer from dlopen is not used for this.
    const auto library = static_cast<HMODULE>(info.dli_fbase);
    const DWORD length = GetModuleFileNameA(library, buffer, sizeof buffer);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(buffer[0], '\\');
    EXPECT_NE(std::string(buffer).find("libm"), std::string::npos) << buffer;
    ::dlclose(libm);

    // An address on the stack lies in no loaded module, so the lookup returns a length of 0.
    int local = 0;
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(&local), buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

} // namespace
