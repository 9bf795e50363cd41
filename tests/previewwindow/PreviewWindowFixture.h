#pragma once

// The Super Preview window on the GL layer for its tests: a window opened on a manual tick clock
// with every OpenGL switch of the drawing set explicitly (the driver's own defaults differ), and
// its picture read back.

#include "platform/gl/Wgl.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/platform/gl/GlFixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace preview_window_test {

/// The manual tick clock the windows of the tests read.
inline int& ManualTicks() {
    static int ticks = 1000;
    return ticks;
}
inline int ReadManualTicks() {
    return ManualTicks();
}

/// The drawing switches the tests rely on, whatever the driver's defaults.
inline void SetDrawingSwitches(LSuperPreviewPars& pars) {
    pars.o_point_smooth = false;
    pars.o_line_smooth = false;
    pars.o_polygon_smooth = false;
    pars.o_enable_hints = false;
    pars.o_no_blending = false;
    pars.o_line_width = 1.0F;
    pars.o_fog_force = 0;
    pars.o_draw_text_shadow = true;
}

/// A window made on the manual clock with the switches above (none opened yet).
inline std::unique_ptr<LSuperPreview> MakePreview() {
    auto preview = std::make_unique<LSuperPreview>(false);
    preview->FrameClock().SetTickSource(&ReadManualTicks);
    SetDrawingSwitches(preview->Pars());
    return preview;
}

/// Whether `preview` shows full screen as the system sees it: its window without a caption over
/// the whole screen.
inline bool ShowsFullScreen(const LSuperPreview& preview) {
    const HWND window = preview.GetSafeHwnd();
    RECT outer{};
    if (window == nullptr || GetWindowRect(window, &outer) == FALSE) {
        return false;
    }
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    return (style & WS_CAPTION) != WS_CAPTION && outer.left == 0 && outer.top == 0 &&
           outer.right == GetSystemMetrics(SM_CXSCREEN) &&
           outer.bottom == GetSystemMetrics(SM_CYSCREEN);
}

/// Whether the display runs in a mode other than the screen's own (the last change set one).
inline bool DisplayModeChanged() {
    DEVMODEA mode{};
    DWORD flags = 0;
    return LastDisplayMode(mode, flags);
}

/// Opens `preview` as a pop-up whose client area is `width` x `height` at (x, y).
inline bool OpenClient(LSuperPreview& preview, int width, int height, int x = 100, int y = 100,
                       HWND owner = nullptr) {
    RECT rect{x, y, x + width, y + height};
    AdjustWindowRectEx(&rect, WS_POPUP | WS_OVERLAPPEDWINDOW, FALSE, 0);
    return preview.Open(owner, &rect);
}

/// Exact positions and plain lines without the overlay (each test switches on the passes it looks
/// at), then `preview` opened at 640 x 480 with its context current and set up.
inline bool OpenForBeams(LSuperPreview& preview) {
    LSuperPreviewPars& pars = preview.Pars();
    pars.o_simulate = false;
    pars.o_enhanced_lines = false;
    pars.o_enhanced_lines_beam = false;
    pars.o_beam_profile = false;
    pars.o_beam_tab_force = 0;
    pars.o_draw_scanner = false;
    preview.FrameClock().ShowInfos(false, false, false);
    if (!OpenClient(preview, 640, 480) || !preview.MakeGlCurrent()) {
        return false;
    }
    preview.InitGlState();
    return true;
}

/// A beam painter of its own on `window`'s view, frame clock and texture slots, made as the window
/// makes its own (before the window opens): it draws on the window's current context with the
/// window's record, copied in whenever the painter is asked for.
class WindowBeamPainter {
public:
    explicit WindowBeamPainter(LSuperPreview& window)
        : m_window(window),
          m_painter(m_parameters, window.GetView(), window.FrameClock(), window.Gl()) {}
    /// The painter, its record set to the window's current one.
    LPreviewBeamPainter& Beams() {
        m_parameters.Current() = m_window.Pars();
        return m_painter;
    }

private:
    LSuperPreview& m_window;
    LPreviewParameterLink m_parameters; // declared before the painter that borrows it
    LPreviewBeamPainter m_painter;
};

/// The window's client picture: 32-bit BGRA rows, top first.
struct PreviewPicture {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    [[nodiscard]] const uint8_t* At(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * 4];
    }
    [[nodiscard]] bool Lit(int x, int y) const {
        const uint8_t* p = At(x, y);
        return p[0] > 40 || p[1] > 40 || p[2] > 40;
    }
};

inline PreviewPicture Capture(const LSuperPreview& preview) {
    PreviewPicture picture;
    picture.pixels = Picture(preview.GetSafeHwnd(), picture.width, picture.height);
    return picture;
}

} // namespace preview_window_test
