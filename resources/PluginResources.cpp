#include "resources/PluginResources.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScrollBar.h"
#include "resources/RenderSetupResources.h"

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

// The modeless message box, one template per number of buttons: the text 2159, the icon 2161
// and the buttons 2163 (the default one), 2165 and 2147 along the bottom.
constexpr DWORD kMessageBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kMessageBoxButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kMessageBoxText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kMessageBoxIcon = WS_VISIBLE | SS_ICON;
constexpr DialogItemResource kMessageBox3Items[] = {
    {"BUTTON", "", 2163, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 37, 50, 14},
    {"BUTTON", "", 2165, kMessageBoxButton, 0, 62, 37, 50, 14},
    {"BUTTON", "", 2147, kMessageBoxButton, 0, 115, 37, 50, 14},
    {"STATIC", "", 2161, kMessageBoxIcon, 0, 7, 7, 20, 20},
    {"STATIC", "", 2159, kMessageBoxText, 0, 39, 7, 126, 22},
};
constexpr DialogItemResource kMessageBox2Items[] = {
    {"BUTTON", "", 2163, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 37, 50, 14},
    {"BUTTON", "", 2165, kMessageBoxButton, 0, 62, 37, 50, 14},
    {"STATIC", "", 2161, kMessageBoxIcon, 0, 7, 7, 20, 20},
    {"STATIC", "", 2159, kMessageBoxText, 0, 39, 7, 73, 22},
};
constexpr DialogItemResource kMessageBox1Items[] = {
    {"BUTTON", "", 2163, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 37, 50, 14},
    {"STATIC", "", 2161, kMessageBoxIcon, 0, 7, 7, 20, 20},
    {"STATIC", "", 2159, kMessageBoxText, 0, 39, 7, 18, 22},
};
constexpr DialogItemResource kMessageBox0Items[] = {
    {"STATIC", "", 2161, kMessageBoxIcon, 0, 7, 7, 21, 20},
    {"STATIC", "", 2159, kMessageBoxText, 0, 39, 7, 18, 22},
};
constexpr DialogResource kMessageBox3Template = {
    kMessageBoxStyle, 0, 0, 0, 172, 58, "", nullptr, 8, "MS Sans Serif", kMessageBox3Items, 5};
constexpr DialogResource kMessageBox2Template = {
    kMessageBoxStyle, 0, 0, 0, 119, 58, "", nullptr, 8, "MS Sans Serif", kMessageBox2Items, 4};
constexpr DialogResource kMessageBox1Template = {
    kMessageBoxStyle, 0, 0, 0, 64, 58, "", nullptr, 8, "MS Sans Serif", kMessageBox1Items, 3};
constexpr DialogResource kMessageBox0Template = {
    kMessageBoxStyle, 0, 0, 0, 64, 36, "", nullptr, 8, "MS Sans Serif", kMessageBox0Items, 2};

struct PluginDialogEntry {
    UINT id;
    const DialogResource* dialog;
};
constexpr PluginDialogEntry kPluginDialogs[] = {
    {2006, &kDialogManagerTemplate}, {2146, &kMessageBox3Template}, {2138, &kMessageBox2Template},
    {2142, &kMessageBox1Template},   {2200, &kMessageBox0Template},
};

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
    if (const void* page = FindRenderSetupResource(type, id, size)) {
        return page;
    }
    if (type == kPluginResourceTypeDialog) {
        for (const PluginDialogEntry& entry : kPluginDialogs) {
            if (entry.id == id) {
                size = sizeof(DialogResource);
                return entry.dialog;
            }
        }
        return nullptr;
    }
    if (type == kPluginResourceTypeCursor && id == 2194) {
        size = sizeof(kGrabCursor);
        return &kGrabCursor;
    }
    return nullptr;
}
