#include "preview/SuperPreviewParPath.h"

#include <charconv>
#include <cstdint>

namespace {

// The group bit that makes a parameter register under its tag.
constexpr std::uint32_t kRegisterByTag = 0x20000;

} // namespace

XAString<char> GetSuperPreviewParPath(XAString<char> name) noexcept {
    if (name.IsEmpty()) {
        return XAString<char>("SuperPreview");
    }
    // LeftPadded pads a one-character name with a blank, which never reads as the prefix.
    if (name.LeftPadded(2) == "o_") {
        name = name.SubString(2, name.GetLength());
    }
    return XAString<char>("SuperPreview.") + name.Replace("_", ".");
}

XAString<char> GetSuperPreviewParRegistrationName(const SuperPreviewParInfo& par) noexcept {
    if ((par.group & kRegisterByTag) == 0) {
        return XAString<char>(par.name.data(), static_cast<int32_t>(par.name.size()));
    }
    // "0x" and at most eight digits.
    char text[2 + 8] = {'0', 'x'};
    const std::to_chars_result end = std::to_chars(text + 2, text + sizeof text, par.tag, 16);
    return XAString<char>(text, static_cast<int32_t>(end.ptr - text));
}
