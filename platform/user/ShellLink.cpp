// The shell's shortcut files: the target path from the shell-link binary layout.

#include "platform/user/ShellLink.h"

#include "platform/win/File.h"
#include "platform/win/Handle.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLinkHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046 as it lies in the file.
constexpr uint8_t kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kLinkHasIdList = 0x1;
constexpr uint32_t kLinkHasLinkInfo = 0x2;
constexpr uint32_t kLinkInfoLocalPath = 0x1;
constexpr uint32_t kLinkInfoMinHeader = 0x1C;
// Shortcuts are small; a larger file is no shortcut.
constexpr DWORD kLinkMaxFileBytes = 1u << 20;

// Joins single bytes, so neither the alignment of `at` nor the host's byte order matters: 4C 00 00
// 00 gives 0x4C. The caller must have checked that four bytes are there.
uint32_t LinkRead32(const uint8_t* at) noexcept {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// The NUL-terminated string at `offset` of `info` (`size` bytes); false when it does not end
// inside.
bool LinkString(const uint8_t* info, uint32_t size, uint32_t offset, std::string& text) {
    // Also keeps `size - offset` below from wrapping; an offset equal to `size` leaves no byte
    // even for the NUL.
    if (offset >= size) {
        return false;
    }
    const void* end = std::memchr(info + offset, 0, size - offset);
    if (end == nullptr) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(info + offset),
                static_cast<const uint8_t*>(end) - (info + offset));
    return true;
}

// Walks the file with the cursor `at`, which never passes `total`, so `total - at` is always the
// number of bytes left and cannot wrap. `target` is written only when everything has been
// accepted.
bool LinkTarget(const std::vector<uint8_t>& bytes, std::string& target) {
    const size_t total = bytes.size();
    const uint8_t* data = bytes.data();
    // The size test must come first: the reads after it, up to the flags in bytes 20 to 23, rely
    // on it.
    if (total < kLinkHeaderSize || LinkRead32(data) != kLinkHeaderSize ||
        std::memcmp(data + 4, kLinkClassId, sizeof(kLinkClassId)) != 0) {
        return false;
    }
    const uint32_t flags = LinkRead32(data + 20);
    size_t at = kLinkHeaderSize;
    if ((flags & kLinkHasIdList) != 0) {
        if (total - at < 2) {
            return false;
        }
        const size_t idList = static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1])
                                                                  << 8;
        at += 2;
        // The list's size does not count its own two bytes. With a list of 20 bytes the cursor
        // goes from 76 to 78 and then to 98.
        if (total - at < idList) {
            return false;
        }
        at += idList;
    }
    // The 28 bytes asked for here cover every fixed field read below; the last one lies in bytes
    // 24 to 27.
    if ((flags & kLinkHasLinkInfo) == 0 || total - at < kLinkInfoMinHeader) {
        return false;
    }
    const uint8_t* info = data + at;
    const uint32_t infoSize = LinkRead32(info);
    const uint32_t infoHeader = LinkRead32(info + 4);
    const uint32_t infoFlags = LinkRead32(info + 8);
    // From here on `infoSize` bounds the string searches, so a string has to end inside the link
    // info even when the file goes on after it.
    if (infoSize < kLinkInfoMinHeader || infoSize > total - at || infoHeader < kLinkInfoMinHeader ||
        infoHeader > infoSize || (infoFlags & kLinkInfoLocalPath) == 0) {
        return false;
    }
    std::string base;
    std::string suffix;
    // The suffix may be empty but must be terminated; the base must hold text. A base of
    // "C:\Data\" and a suffix of "a.txt" give "C:\Data\a.txt".
    if (!LinkString(info, infoSize, LinkRead32(info + 16), base) ||
        !LinkString(info, infoSize, LinkRead32(info + 24), suffix) || base.empty()) {
        return false;
    }
    target = base + suffix;
    return true;
}

} // namespace

BOOL ResolveShortcut(HWND, LPCSTR shortcut, LPSTR path, int size) noexcept {
    if (shortcut == nullptr || path == nullptr || size < 1) {
        return FALSE;
    }
    try {
        HANDLE file = CreateFileA(shortcut, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return FALSE;
        }
        DWORD high = 0;
        const DWORD length = GetFileSize(file, &high);
        std::vector<uint8_t> bytes;
        DWORD read = 0;
        // Tested before the buffer is sized, so an oversized file costs no memory.
        bool ok = high == 0 && length != INVALID_FILE_SIZE && length <= kLinkMaxFileBytes;
        if (ok) {
            bytes.resize(length);
            ok = ReadFile(file, bytes.data(), length, &read, nullptr) != FALSE && read == length;
        }
        static_cast<void>(CloseHandle(file));
        std::string target;
        // Equality fails too, because the NUL needs a place: a buffer of 260 takes at most 259
        // characters.
        if (!ok || !LinkTarget(bytes, target) || target.size() >= static_cast<size_t>(size)) {
            return FALSE;
        }
        std::memcpy(path, target.c_str(), target.size() + 1);
        return TRUE;
    } catch (...) {
        return FALSE; // memory is short
    }
}
