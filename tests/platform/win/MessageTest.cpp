/*
 * Checks the texts given for error numbers, both by FormatMessageA for a number passed in and by
 * FormatLastErrorMessageA for whatever error was recorded last. The second depends on how the
 * error was recorded: SetLastErrorFromErrno keeps the errno's own wording, and a later
 * SetLastError drops it. Texts end in \r\n, which the returned length includes, while the
 * terminating null is not counted.
 */
#include "platform/win/Message.h"

#include "platform/win/File.h"
#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Ignoring inserts matters because these calls pass no arguments; a text with %1 in it is refused
// without that flag.
constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr DWORD kLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

TEST(MessageTest, SystemTexts) {
    struct Case {
        const char* name;
        DWORD flags;
        DWORD id;
        DWORD size;
        DWORD result;
        const char* text;
        DWORD lastError;
    };
    // "Access is denied." has 17 characters, and \r\n makes 19. With the terminating null it needs
    // 20 bytes, so a size of 20 succeeds and returns 19, while 19 fails with 0.
    const Case cases[] = {
        {"a known error", kSystem, ERROR_ACCESS_DENIED, 64, 19, "Access is denied.\r\n", 0},
        {"exactly the room", kSystem, ERROR_ACCESS_DENIED, 20, 19, "Access is denied.\r\n", 0},
        {"one byte short", kSystem, ERROR_ACCESS_DENIED, 19, 0, "", ERROR_INSUFFICIENT_BUFFER},
        {"an unknown number", kSystem, 54321, 64, 0, "", ERROR_MR_MID_NOT_FOUND},
        {"inserts without arguments", FORMAT_MESSAGE_FROM_SYSTEM, ERROR_MR_MID_NOT_FOUND, 256, 0,
         "", ERROR_INVALID_PARAMETER},
        {"not from the system", FORMAT_MESSAGE_IGNORE_INSERTS, ERROR_ACCESS_DENIED, 64, 0, "",
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed so that rows that fail can compare with an empty string; text cut short and left
        // behind would show up here.
        char buffer[256] = {};
        SetLastError(0);
        EXPECT_EQ(FormatMessageA(c.flags, nullptr, c.id, kLanguage, buffer, c.size, nullptr),
                  c.result);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(GetLastError(), c.lastError);
    }
}

TEST(MessageTest, EveryErrorOfTheErrnoTableHasAText) {
    const int errors[] = {EPERM,        ENOENT, EIO,       ENXIO, EBADF,     ENOMEM,  EACCES,
                          EFAULT,       EBUSY,  EEXIST,    EXDEV, ENOTDIR,   EISDIR,  EINVAL,
                          ENFILE,       EMFILE, ETXTBSY,   EFBIG, ENOSPC,    ESPIPE,  EROFS,
                          ENAMETOOLONG, ENOSYS, ENOTEMPTY, ELOOP, EOVERFLOW, ENOTSUP, EDQUOT};
    for (int error : errors) {
        SCOPED_TRACE(error);
        char buffer[256] = {};
        // Only the presence of a text is checked, not its words. The errno is mapped to a Win32
        // number first, so this fails when the mapping yields a number that has no system text.
        EXPECT_GT(FormatMessageA(kSystem, nullptr, Win32ErrorFromErrno(error), kLanguage, buffer,
                                 sizeof buffer, nullptr),
                  0u);
    }
}

// The last error's message speaks the C library's words when the error came from a Linux call
// (whatever Win32 number it took), the system's otherwise; a file whose folder is a plain file
// is "Not a directory", not "The system cannot find the path specified.".
TEST(MessageTest, TheLastErrorOfALinuxCallSaysItsErrno) {
    struct Case {
        const char* name;
        std::function<void()> record;
        DWORD lastError;
        const char* text;
    };
    const std::string folder = testing::TempDir() + "message-test-plain";
    {
        // The plain file must exist before the rows run: without it the paths below it would fail
        // with ENOENT and not ENOTDIR.
        FILE* plain = std::fopen(folder.c_str(), "w");
        ASSERT_NE(plain, nullptr);
        std::fclose(plain);
    }
    const std::string inside = folder + "/show.swf";
    // Several rows share ERROR_PATH_NOT_FOUND but expect different texts, so the number alone
    // cannot decide the wording. The ENOSPC row checks that a direct SetLastError leaves nothing
    // of an earlier errno.
    const Case cases[] = {
        {"from errno", [] { SetLastErrorFromErrno(ENOTDIR); }, ERROR_PATH_NOT_FOUND,
         "Not a directory\r\n"},
        {"from errno in a form of the call's",
         [] { SetLastErrorFromErrno(ENOENT, ERROR_PATH_NOT_FOUND); }, ERROR_PATH_NOT_FOUND,
         "No such file or directory\r\n"},
        {"set directly", [] { SetLastError(ERROR_PATH_NOT_FOUND); }, ERROR_PATH_NOT_FOUND,
         "The system cannot find the path specified.\r\n"},
        {"set directly after an errno",
         [] {
             SetLastErrorFromErrno(ENOSPC);
             SetLastError(ERROR_ACCESS_DENIED);
         },
         ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {"a file in a plain file",
         [&] {
             EXPECT_EQ(CreateFileA(inside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr),
                       INVALID_HANDLE_VALUE);
         },
         ERROR_PATH_NOT_FOUND, "Not a directory\r\n"},
        {"a folder in a plain file",
         [&] { EXPECT_FALSE(CreateDirectoryA(inside.c_str(), nullptr)); }, ERROR_PATH_NOT_FOUND,
         "Not a directory\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.record();
        EXPECT_EQ(GetLastError(), c.lastError);
        char buffer[256] = {};
        EXPECT_EQ(FormatLastErrorMessageA(buffer, sizeof buffer), std::strlen(c.text));
        EXPECT_STREQ(buffer, c.text);
        // Too little room fails, and the last error stays what it was asked about.
        EXPECT_EQ(FormatLastErrorMessageA(buffer, 4), 0u);
        EXPECT_EQ(GetLastError(), c.lastError);
        // Asked again because GetLastError shows only the number: this proves that the failed call
        // kept the errno's wording too.
        EXPECT_EQ(FormatLastErrorMessageA(buffer, sizeof buffer), std::strlen(c.text));
    }
    std::remove(folder.c_str());
}

} // namespace
