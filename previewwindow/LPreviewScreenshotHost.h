#pragma once

// What the Super Preview's screenshots (LPreviewScreenshots) ask of the window they shoot: its
// handle, its OpenGL context made current, a frame rendered or drawn, the top-level window that
// holds it, and the name of what it shows. The window's link implements it; tests may put their
// own in its place.

#include "platform/gdi/UiTypes.h"

#include <string>

class LPreviewScreenshotHost {
public:
    /// The window shot; null while it has none (nothing is shot then).
    [[nodiscard]] virtual HWND ScreenshotWindow() const = 0;
    /// Makes the window's context current; false without one.
    [[nodiscard]] virtual bool MakeGlCurrent() = 0;
    /// Renders a frame into the back buffer (not shown).
    virtual void Render() = 0;
    /// Draws a frame at once (nothing without a window).
    virtual void RedrawNow() = 0;
    /// The top-level window that holds the window shot (null without one).
    [[nodiscard]] virtual HWND TopLevelWindow() const = 0;
    /// The base name of a shot of what the window shows (empty: the shots are numbered).
    virtual void ScreenshotBaseName(std::string& name) const = 0;

protected:
    ~LPreviewScreenshotHost() = default;
};
