#include "resources/PlaybackBarResources.h"

#include "platform/controls/CommonControls.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/user/Resources.h"

#include <array>
#include <cstdint>

namespace {

constexpr UINT kPlaybackBarTypeIcon = 3;
constexpr UINT kPlaybackBarTypeDialog = 5;

constexpr DWORD kPlaybackBarButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The bar is no wider than its row of buttons, each as wide as its caption needs: in its three
// pairs (Play and Stop, Back and Forward, Prev and Next), a little apart, so that it is narrower
// than the Super Preview's first window (320 pixels) it opens under.
constexpr DialogItemResource kPlaybackBarItems[] = {
    {TRACKBAR_CLASSA, "Slider1", 2261, WS_VISIBLE | WS_TABSTOP | TBS_NOTICKS | TBS_BOTH, 0, 6, 5,
     156, 16},
    {"BUTTON", "Play", 2264, kPlaybackBarButton, 0, 5, 25, 22, 15},
    {"BUTTON", "Stop", 2265, kPlaybackBarButton, 0, 29, 25, 22, 15},
    {"BUTTON", "Back", 2268, kPlaybackBarButton, 0, 56, 25, 22, 15},
    {"BUTTON", "Forward", 2269, kPlaybackBarButton, 0, 80, 25, 32, 15},
    {"BUTTON", "Prev", 2266, kPlaybackBarButton, 0, 117, 25, 22, 15},
    {"BUTTON", "Next", 2267, kPlaybackBarButton, 0, 141, 25, 22, 15},
};

// A sizing frame with caption and system menu: a top-level window, hidden until shown.
constexpr DialogResource kPlaybackBarTemplate = {WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                                     DS_SETFONT,
                                                 0,
                                                 0,
                                                 0,
                                                 168,
                                                 47,
                                                 "Super Preview",
                                                 nullptr,
                                                 8,
                                                 "MS Sans Serif",
                                                 kPlaybackBarItems,
                                                 7};
static_assert((WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT) == 0xCC0040u);

// The icon: a white play triangle on a dark blue square with a light frame.
constexpr int kPlaybackIconSize = 32;
constexpr std::array<uint32_t, kPlaybackIconSize * kPlaybackIconSize> MakePlaybackIcon() {
    std::array<uint32_t, kPlaybackIconSize * kPlaybackIconSize> pixels{};
    for (int y = 0; y < kPlaybackIconSize; ++y) {
        for (int x = 0; x < kPlaybackIconSize; ++x) {
            const bool frame =
                x == 0 || y == 0 || x == kPlaybackIconSize - 1 || y == kPlaybackIconSize - 1;
            // The triangle: from x 10 to 24, narrowing from rows 6..25 to its tip at row 16.
            const int half = (24 - x) * 10 / 14;
            const bool triangle = x >= 10 && x <= 24 && y >= 16 - half && y <= 15 + half;
            pixels[static_cast<std::size_t>(y * kPlaybackIconSize + x)] =
                frame ? 0xFFC0C0C0u : (triangle ? 0xFFFFFFFFu : 0xFF202060u);
        }
    }
    return pixels;
}
constexpr std::array<uint32_t, kPlaybackIconSize* kPlaybackIconSize> kPlaybackIconPixels =
    MakePlaybackIcon();
constexpr ImageResource kPlaybackIcon = {kPlaybackIconSize, kPlaybackIconSize, 0, 0,
                                         kPlaybackIconPixels.data()};

} // namespace

const void* FindPlaybackBarResource(UINT type, UINT id, DWORD& size) noexcept {
    if (type == kPlaybackBarTypeDialog && id == 2202) {
        size = sizeof(kPlaybackBarTemplate);
        return &kPlaybackBarTemplate;
    }
    if (type == kPlaybackBarTypeIcon && id == 2199) {
        size = sizeof(kPlaybackIcon);
        return &kPlaybackIcon;
    }
    return nullptr;
}
