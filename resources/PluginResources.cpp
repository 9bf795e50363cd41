#include "resources/PluginResources.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScrollBar.h"

#include <array>
#include <cstdint>

namespace {

constexpr UINT kPluginResourceTypeCursor = 1;
constexpr UINT kPluginResourceTypeDialog = 5;

// The page container: a visible child with a vertical scroll bar, no caption, no controls.
constexpr DialogResource kDialogManagerTemplate = {WS_CHILD | WS_VISIBLE | WS_VSCROLL | DS_SETFONT,
                                                   0,
                                                   0,
                                                   0,
                                                   199,
                                                   290,
                                                   "",
                                                   nullptr,
                                                   8,
                                                   "MS Sans Serif",
                                                   nullptr,
                                                   0};

// The open hand of drag scrolling: '#' outline, '.' white, ' ' transparent; hot spot (16, 14).
// clang-format off
constexpr const char* kGrabCursorArt[32] = {
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "               ##               ",
    "          ##  #..###            ",
    "         #..# #..#..#           ",
    "         #..# #..#..#           ",
    "          #..##..#..# #         ",
    "          #..##..#..##.#        ",
    "        ## #..#..#..#..#        ",
    "       #..##.........#..#       ",
    "       #...#............#       ",
    "        #...............#       ",
    "         #..............#       ",
    "         #.............#        ",
    "          #............#        ",
    "          #...........#         ",
    "           #..........#         ",
    "            #.........#         ",
    "            #.........#         ",
    "            ###########         ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
// clang-format on

constexpr std::array<uint32_t, 32 * 32> MakeGrabCursorPixels() {
    std::array<uint32_t, 32 * 32> pixels{};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const char c = kGrabCursorArt[y][x];
            pixels[static_cast<std::size_t>(y * 32 + x)] =
                c == '#' ? 0xFF000000u : (c == '.' ? 0xFFFFFFFFu : 0u);
        }
    }
    return pixels;
}

constexpr std::array<uint32_t, 32 * 32> kGrabCursorPixels = MakeGrabCursorPixels();
constexpr ImageResource kGrabCursor = {32, 32, 16, 14, kGrabCursorPixels.data()};

} // namespace

const void* FindPluginResource(UINT type, UINT id, DWORD& size) noexcept {
    if (type == kPluginResourceTypeDialog && id == 2006) {
        size = sizeof(kDialogManagerTemplate);
        return &kDialogManagerTemplate;
    }
    if (type == kPluginResourceTypeCursor && id == 2194) {
        size = sizeof(kGrabCursor);
        return &kGrabCursor;
    }
    return nullptr;
}
