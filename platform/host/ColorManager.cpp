#include "platform/host/ColorManager.h"

#include "platform/user/Screen.h"

namespace {

constexpr COLORREF Grey(int level) {
    return static_cast<COLORREF>(level | (level << 8) | (level << 16));
}

constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

// A colour of the host's scheme: the window system's colour `system` (COLOR_*), or `own` where
// `system` is kOwnColour.
struct UiColour {
    int system;
    COLORREF own;
};

constexpr int kOwnColour = -1;

constexpr UiColour System(int index) {
    return UiColour{index, 0};
}

constexpr UiColour Own(COLORREF colour) {
    return UiColour{kOwnColour, colour};
}

// The host's colour scheme. Panels, texts, 3-D edges, fields and selections are the window
// system's own colours, so that what the plug-in draws with them sits in one light scheme with the
// dialogs, edit fields and static texts the window system draws. The host's own colours: the
// background of a value that differs from its reference (4, the field colour shaded to amber), the
// face of a page header (29, the panel colour shaded to green) with its raised edges (31, 32),
// and the viewport colours from id 40 on (41 is the viewport's background).
constexpr UiColour kColours[kUiColorCount] = {
    System(COLOR_BTNFACE),         // 0: window background
    System(COLOR_BTNTEXT),         // 1: window text
    System(COLOR_ACTIVECAPTION),   // 2: active caption
    System(COLOR_INACTIVECAPTION), // 3: inactive caption
    Own(Rgb(0xFF, 0xE5, 0x7F)),    // 4: background of a changed value
    System(COLOR_BTNHIGHLIGHT),    // 5: button highlight
    System(COLOR_BTNSHADOW),       // 6: button shadow
    System(COLOR_WINDOW),          // 7: field background
    System(COLOR_GRAYTEXT),        // 8: disabled text
    System(COLOR_HIGHLIGHT),       // 9: selection
    System(COLOR_HIGHLIGHTTEXT),   // 10: selected text
    System(COLOR_WINDOW),          // 11: edit background
    System(COLOR_WINDOWTEXT),      // 12: field text
    System(COLOR_3DLIGHT),         // 13: rollout title
    System(COLOR_BTNTEXT),         // 14: rollout title text
    System(COLOR_3DDKSHADOW),      // 15: dark shadow
    System(COLOR_3DLIGHT),         // 16: light
    Own(Grey(0xE8)),               // 17: spinner
    Own(Grey(0xE0)),               // 18: tab
    System(COLOR_BTNTEXT),         // 19: tab text
    Own(Rgb(0xFF, 0xC8, 0x00)),    // 20: animate mode
    Own(Rgb(0xC8, 0x28, 0x28)),    // 21: warning
    Own(Grey(0xD8)),               // 22
    Own(Grey(0xD0)),               // 23
    Own(Grey(0xC8)),               // 24
    Own(Grey(0xC0)),               // 25
    Own(Grey(0xB8)),               // 26
    Own(Grey(0xB0)),               // 27
    Own(Grey(0xA8)),               // 28
    Own(Rgb(0xD8, 0xFF, 0xD8)),    // 29: page header face
    System(COLOR_BTNTEXT),         // 30: page header text
    System(COLOR_BTNHIGHLIGHT),    // 31: page header top and left edge
    Own(Grey(0x64)),               // 32: page header frame
    Own(Grey(0x84)),               // 33
    Own(Grey(0x88)),               // 34
    Own(Grey(0x8C)),               // 35
    Own(Grey(0x90)),               // 36
    Own(Grey(0x94)),               // 37
    Own(Grey(0x98)),               // 38
    Own(Grey(0x9C)),               // 39
    Own(Grey(0x00)),               // 40: viewport text shadow
    Own(Grey(0x7D)),               // 41: viewport background
    Own(Grey(0x5F)),               // 42: viewport grid
    Own(Grey(0xFF)),               // 43: viewport text
    Own(Rgb(0xFF, 0xFF, 0x00)),    // 44: viewport selection
    Own(Rgb(0x00, 0x00, 0x00)),    // 45: viewport frame
    Own(Rgb(0xFF, 0xFF, 0xFF)),    // 46: viewport active frame
    Own(Rgb(0xC8, 0xC8, 0xC8)),    // 47: safe frame
};

IColorManager manager;

} // namespace

COLORREF GetUIColor(int which) {
    if (which < 0 || which >= kUiColorCount) {
        return 0;
    }
    const UiColour& colour = kColours[which];
    return colour.system == kOwnColour ? colour.own : GetSysColor(colour.system);
}

IColorManager* GetColorManager() {
    return &manager;
}
