#include "platform/win/Message.h"

#include "platform/win/LastError.h"

#include <gtest/gtest.h>

namespace {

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
        EXPECT_GT(FormatMessageA(kSystem, nullptr, Win32ErrorFromErrno(error), kLanguage, buffer,
                                 sizeof buffer, nullptr),
                  0u);
    }
}

} // namespace
