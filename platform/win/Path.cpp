#include "platform/win/Path.h"

#include <cstdlib>
#include <new>

namespace {

bool IsDriveLetter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool TranslatePath(const char* path, std::string& out) noexcept {
    if (path == nullptr) {
        return false;
    }
    try {
        std::string result;
        const char* rest = path;
        if (IsDriveLetter(path[0]) && path[1] == ':') {
            char name[] = "VORPANE_DRIVE_X";
            name[sizeof(name) - 2] = static_cast<char>(path[0] & ~0x20); // upper case
            const char* folder = std::getenv(name);
            result = folder != nullptr ? folder : "";
            rest = path + 2;
            // The drive's folder and the rest meet in exactly one separator.
            while (!result.empty() && result.back() == '/') {
                result.pop_back();
            }
            result += '/';
            while (*rest == '\\' || *rest == '/') {
                ++rest;
            }
        }
        for (; *rest != '\0'; ++rest) {
            result += *rest == '\\' ? '/' : *rest;
        }
        out = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
