// The system's icons, each 32 x 32 and transparent around its shape: the warning icon a yellow
// triangle with a black edge holding a black exclamation mark; the error icon a red disc with a
// white cross; the information and question icons a blue disc with a white "i" or "?". The discs
// have a darker edge of one pixel, as the triangle has.

#include "platform/user/SystemIcons.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr UINT kErrorIcon = 32513;
constexpr UINT kQuestionIcon = 32514;
constexpr UINT kWarningIcon = 32515;
constexpr UINT kInformationIcon = 32516;

constexpr int kSize = ui::kSystemIconSize;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

uint32_t& At(std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y * kSize + x)];
}

// The triangle, its apex at the top centre and its base along the bottom, with the mark.
void DrawWarning(std::vector<uint32_t>& pixels) {
    constexpr uint32_t kYellow = 0xFFFFD800u;
    for (int y = 2; y < 30; ++y) {
        // The half width grows by one pixel every two rows down from the apex.
        const int half = (y - 2) / 2 + 1;
        for (int x = 16 - half; x < 16 + half; ++x) {
            const bool edge = x == 16 - half || x == 15 + half || y == 29;
            At(pixels, x, y) = edge ? kBlack : kYellow;
        }
    }
    for (int y = 11; y < 29; ++y) {
        const bool mark = y < 22 || (y >= 24 && y < 27);
        if (mark) {
            At(pixels, 15, y) = kBlack;
            At(pixels, 16, y) = kBlack;
        }
    }
}

// A disc filling the square (centre 15.5, 15.5, radius 15) in `fill` with an edge in `edge`.
void DrawDisc(std::vector<uint32_t>& pixels, uint32_t fill, uint32_t edge) {
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Twice the distance from the centre, in whole numbers.
            const int dx = 2 * x + 1 - kSize;
            const int dy = 2 * y + 1 - kSize;
            const int distance = dx * dx + dy * dy;
            if (distance <= 30 * 30) {
                At(pixels, x, y) = distance > 28 * 28 ? edge : fill;
            }
        }
    }
}

// Draws the rows of a glyph ('#' a white pixel) with its top-left corner at (left, top).
void DrawGlyph(std::vector<uint32_t>& pixels, int left, int top,
               std::initializer_list<std::string_view> rows) {
    int y = top;
    for (std::string_view row : rows) {
        for (size_t x = 0; x < row.size(); ++x) {
            if (row[x] == '#') {
                At(pixels, left + static_cast<int>(x), y) = kWhite;
            }
        }
        ++y;
    }
}

void DrawError(std::vector<uint32_t>& pixels) {
    DrawDisc(pixels, 0xFFD42020u, 0xFF801010u);
    // The cross: two strokes three pixels wide from corner to corner of the middle 16 x 16.
    for (int y = 8; y < 24; ++y) {
        for (int x = 8; x < 24; ++x) {
            const int down = x - y;
            const int up = x + y - (kSize - 1);
            if ((down >= -1 && down <= 1) || (up >= -1 && up <= 1)) {
                At(pixels, x, y) = kWhite;
            }
        }
    }
}

void DrawInformation(std::vector<uint32_t>& pixels) {
    DrawDisc(pixels, 0xFF2868C8u, 0xFF103070u);
    DrawGlyph(pixels, 13, 6,
              {"..##..", ".####.", ".####.", "..##..", "", "", ".###..", "..##..", "..##..",
               "..##..", "..##..", "..##..", "..##..", "..##..", ".####.", "######"});
}

void DrawQuestion(std::vector<uint32_t>& pixels) {
    DrawDisc(pixels, 0xFF2868C8u, 0xFF103070u);
    DrawGlyph(pixels, 11, 7,
              {"..######..", ".########.", "###....###", "##......##", "........##", ".......###",
               "......###.", ".....###..", "....###...", "....##....", "....##....", "", "",
               "....##....", "....##...."});
}

} // namespace

namespace ui {

bool IsSystemIcon(UINT id) noexcept {
    return id == kErrorIcon || id == kQuestionIcon || id == kWarningIcon || id == kInformationIcon;
}

std::vector<uint32_t> SystemIconPixels(UINT id) {
    if (!IsSystemIcon(id)) {
        return {};
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(kSize) * kSize, 0u);
    switch (id) {
    case kErrorIcon:
        DrawError(pixels);
        break;
    case kQuestionIcon:
        DrawQuestion(pixels);
        break;
    case kWarningIcon:
        DrawWarning(pixels);
        break;
    default:
        DrawInformation(pixels);
        break;
    }
    return pixels;
}

} // namespace ui
