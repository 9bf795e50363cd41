/*
 * Turns picture points into text through one printf-style helper that sizes its own result.
 * DumpPicture puts the heading first, takes each line from DumpPicPoint and adds the line ends
 * itself. The heading and the format string list the same fields in the same order, so a change to
 * one needs the other changed too.
 */
#include "conversion/picture/PicDump.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kHeading =
    "# index x y z | r g b palette | repeat blank second | group pass reserved flags"
    " | camera x y z | attributes soft-off soft-on | link1 link2 link3 | scratch1 scratch2";

/// printf into a string of whatever length the text needs.
[[gnu::format(printf, 1, 2)]] std::string Printed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy, taken before the
    // first vsnprintf.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        // vsnprintf returns the length without the terminator but writes one, hence the extra byte
        // here and the cut back to n afterwards.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

} // namespace

std::string DumpPicPoint(const LPicPoint& p, int32_t index) {
    return Printed("%d %.6f %.6f %.6f | %d %d %d %d | %d %d %d | %d %d %d 0x%08x"
                   " | %.6f %.6f %.6f | 0x%08x %d %d | %d %d %d | %.6f %.6f",
                   index, p.x, p.y, p.z, p.color.r, p.color.g, p.color.b, p.color.paletteIndex,
                   p.repeat, p.blank ? 1 : 0, p.secondFlag ? 1 : 0, p.group, p.passFlags,
                   p.reserved, p.flags, p.cameraPoint.x, p.cameraPoint.y, p.cameraPoint.z,
                   p.attributes, p.softBlankOffMark ? 1 : 0, p.softBlankOnMark ? 1 : 0, p.link1,
                   p.link2, p.link3, p.scratch1, p.scratch2);
}

std::string DumpPicture(const LPic& picture) {
    std::string text = kHeading;
    text += '\n';
    for (int32_t i = 0; i < picture.GetCount(); ++i) {
        text += DumpPicPoint(picture[i], i);
        text += '\n';
    }
    return text;
}
