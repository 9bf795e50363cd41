#include "plugin/DeviceFileName.h"

#include <cstdint>
#include <string_view>

namespace {

// The most characters of a name part's base and of its extension.
constexpr int32_t kMaxBaseLength = 14;
constexpr int32_t kMaxExtensionLength = 4;

bool IsSeparator(char c) {
    return c == '/' || c == '\\' || c == ':';
}

// Whether the controller's file system allows `c` in a name (letters, digits, the listed
// punctuation and the upper half of the code page).
bool IsAllowed(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
        return true;
    }
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9')) {
        return true;
    }
    constexpr std::string_view kPunctuation = "@!#$%&'()+,-;=[]^_`{}~";
    return kPunctuation.find(c) != std::string_view::npos;
}

// `c` as it goes into the name: itself when allowed, "?" and "*" as they are, anything else "-".
char NameChar(char c) {
    return IsAllowed(c) || c == '?' || c == '*' ? c : '-';
}

// Copies `path` into `out` by the rules of the header; `out` has room for the whole path (the
// result is never longer). Returns the length written.
int32_t CopyPathShortened(const char* path, int32_t length, char* out) {
    int32_t written = 0;
    int32_t baseLength = 0;
    int32_t i = 0;
    while (i < length) {
        const char c = path[i];
        if (IsSeparator(c)) {
            out[written++] = c;
            baseLength = 0;
            ++i;
            continue;
        }
        if (c != '.') {
            if (baseLength < kMaxBaseLength) {
                out[written++] = NameChar(c);
                ++baseLength;
            }
            ++i;
            continue;
        }
        // The base ends here: the extension is the text after the part's last dot.
        int32_t end = i;
        int32_t lastDot = i;
        while (end < length && !IsSeparator(path[end])) {
            if (path[end] == '.') {
                lastDot = end;
            }
            ++end;
        }
        if (lastDot + 1 < end) {
            out[written++] = '.';
            for (int32_t k = lastDot + 1; k < end && k <= lastDot + kMaxExtensionLength; ++k) {
                out[written++] = NameChar(path[k]);
            }
        }
        i = end;
    }
    return written;
}

} // namespace

XAString<char> MakeDeviceFileName(const XAString<char>& path) noexcept {
    const XAString<char> dos = path.AnsiToOem();
    if (dos.IsEmpty()) {
        return XAString<char>();
    }
    XAString<char> copied;
    char* out = copied.GetBuffer(dos.GetLength());
    if (out == nullptr) {
        return XAString<char>();
    }
    const int32_t written = CopyPathShortened(dos.CStr(), dos.GetLength(), out);
    return copied.SubString(0, written).OemToAnsi();
}

XAString<char> MakeDeviceCompatibleName(const XAString<char>& name) noexcept {
    const XAString<char> device = MakeDeviceFileName(name);
    if (device.CStr()[0] != '#') {
        return device;
    }
    return "_" + device.SubString(1, device.GetLength());
}
