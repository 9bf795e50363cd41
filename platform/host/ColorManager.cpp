#include "platform/host/ColorManager.h"

namespace {

constexpr COLORREF Grey(int level) {
    return static_cast<COLORREF>(level | (level << 8) | (level << 16));
}

constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

// The host's colour scheme: greys for panels and text, a blue for selections, and the viewport
// colours from id 40 on (41 is the viewport's background).
constexpr COLORREF kColours[kUiColorCount] = {
    Grey(0x44),            // 0: window background
    Grey(0xDC),            // 1: window text
    Grey(0x56),            // 2: active caption
    Grey(0x3A),            // 3: inactive caption
    Grey(0x5A),            // 4: button face
    Grey(0x6E),            // 5: button highlight
    Grey(0x2A),            // 6: button shadow
    Grey(0xE6),            // 7: button text
    Grey(0x80),            // 8: disabled text
    Rgb(0x2E, 0x62, 0xB5), // 9: selection
    Grey(0xFF),            // 10: selected text
    Grey(0x30),            // 11: edit background
    Grey(0xF0),            // 12: edit text
    Grey(0x50),            // 13: rollout title
    Grey(0xC8),            // 14: rollout title text
    Grey(0x1E),            // 15: dark shadow
    Grey(0x78),            // 16: light
    Grey(0x64),            // 17: spinner
    Grey(0x4A),            // 18: tab
    Grey(0xB4),            // 19: tab text
    Rgb(0xFF, 0xC8, 0x00), // 20: animate mode
    Rgb(0xC8, 0x28, 0x28), // 21: warning
    Grey(0x58),            // 22
    Grey(0x5C),            // 23
    Grey(0x60),            // 24
    Grey(0x68),            // 25
    Grey(0x70),            // 26
    Grey(0x74),            // 27
    Grey(0x7C),            // 28
    Grey(0x40),            // 29: control background
    Grey(0xD2),            // 30: control text
    Rgb(0x3C, 0x78, 0xD2), // 31: control highlight
    Grey(0xFF),            // 32: control highlighted text
    Grey(0x84),            // 33
    Grey(0x88),            // 34
    Grey(0x8C),            // 35
    Grey(0x90),            // 36
    Grey(0x94),            // 37
    Grey(0x98),            // 38
    Grey(0x9C),            // 39
    Grey(0x00),            // 40: viewport text shadow
    Grey(0x7D),            // 41: viewport background
    Grey(0x5F),            // 42: viewport grid
    Grey(0xFF),            // 43: viewport text
    Rgb(0xFF, 0xFF, 0x00), // 44: viewport selection
    Rgb(0x00, 0x00, 0x00), // 45: viewport frame
    Rgb(0xFF, 0xFF, 0xFF), // 46: viewport active frame
    Rgb(0xC8, 0xC8, 0xC8), // 47: safe frame
};

IColorManager manager;

} // namespace

COLORREF GetUIColor(int which) {
    return which >= 0 && which < kUiColorCount ? kColours[which] : 0;
}

IColorManager* GetColorManager() {
    return &manager;
}
