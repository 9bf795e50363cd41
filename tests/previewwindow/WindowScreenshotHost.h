#pragma once

// Screenshots of a Super Preview window in the tests: the screenshots' host over the window's
// public operations, so that the tests make and drive an LPreviewScreenshots of their own.

#include "previewwindow/LPreviewScreenshotHost.h"
#include "previewwindow/LSuperPreview.h"

#include <string>

namespace preview_window_test {

/// The host of a pop-up preview window (its own top-level window).
class WindowScreenshotHost final : public LPreviewScreenshotHost {
public:
    explicit WindowScreenshotHost(LSuperPreview& window) noexcept : m_window(window) {}

    [[nodiscard]] HWND ScreenshotWindow() const override { return m_window.GetSafeHwnd(); }
    [[nodiscard]] bool MakeGlCurrent() override { return m_window.MakeGlCurrent(); }
    void Render() override { m_window.Render(); }
    void RedrawNow() override { m_window.RedrawNow(); }
    [[nodiscard]] HWND TopLevelWindow() const override { return m_window.GetSafeHwnd(); }
    void ScreenshotBaseName(std::string& name) const override {
        m_window.Player().ScreenshotBaseName(name);
    }

private:
    LSuperPreview& m_window;
};

} // namespace preview_window_test
