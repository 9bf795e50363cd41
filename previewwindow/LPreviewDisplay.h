#pragma once

// The Super Preview's window and its display modes: which of the three modes the window is in
// (a captioned, sizeable pop-up; a child of another window; full screen), its parent and class
// style, the placement the pop-up and child modes remember, the size full screen asked for, the
// monitor, whether the display's mode was changed for full screen, and the copy of the window
// handle that the renderer's hand-off reads.
//
// Invariants:
// - The return mode (where leaving full screen goes) is Popup or Child, never FullScreen; the
//   windowed parent is the parent the child mode goes back to.
// - The placement is what the pop-up or child window last had while it was neither minimised
//   nor maximised (a child's in its parent's client coordinates); full screen leaves it alone.
// - The display settings are Changed only between a successful ChangeDisplayMode and the next
//   LeaveDisplayMode.
// - The handle copy is written and read under the SystemLock only.

#include "platform/gdi/UiTypes.h"
#include "platform/gl/Wgl.h"

/// The window's display modes.
enum class LPreviewWindowMode { Popup, Child, FullScreen };

/// The display's mode: the one the registry holds, or one changed for full screen.
enum class LPreviewDisplaySettings { Registry, Changed };

/// The client area of the first pop-up: 320 x 240 at (64, 64).
inline constexpr RECT kPreviewFirstPlacement{64, 64, 384, 304};

class LPreviewDisplay {
public:
    [[nodiscard]] LPreviewWindowMode GetMode() const noexcept { return m_mode; }
    [[nodiscard]] bool IsFullScreen() const noexcept {
        return m_mode == LPreviewWindowMode::FullScreen;
    }
    [[nodiscard]] HWND GetParent() const noexcept { return m_parent; }
    [[nodiscard]] UINT GetClassStyle() const noexcept { return m_classStyle; }
    /// The mode leaving full screen returns to, and the parent of that child mode (null for a
    /// pop-up).
    [[nodiscard]] LPreviewWindowMode GetReturnMode() const noexcept { return m_returnMode; }
    [[nodiscard]] HWND GetChildParent() const noexcept {
        return m_returnMode == LPreviewWindowMode::Child ? m_windowedParent : nullptr;
    }
    [[nodiscard]] const RECT& GetPlacement() const noexcept { return m_placement; }
    [[nodiscard]] int GetFullScreenWidth() const noexcept { return m_fullScreenWidth; }
    [[nodiscard]] int GetFullScreenHeight() const noexcept { return m_fullScreenHeight; }

    /// A new window over `parent`: full screen asked at `width` x `height` (0 x 0: the monitor's
    /// size), the return mode kept.
    void EnterFullScreen(HWND parent, UINT classStyle, int width, int height) noexcept;
    /// A new pop-up, or a child when `style` holds WS_CHILD, at `rectangle`, which becomes the
    /// placement.
    void EnterWindowed(HWND parent, UINT classStyle, DWORD style, const RECT& rectangle) noexcept;
    /// Whether an existing window opened again over `parent` as a pop-up or child, with no
    /// rectangle, is only raised.
    [[nodiscard]] bool KeepsWindowed(HWND parent) const noexcept {
        return !IsFullScreen() && m_parent == parent;
    }
    /// Whether an existing window opened full screen again like this is only raised.
    [[nodiscard]] bool KeepsFullScreen(HWND parent, int width, int height) const noexcept {
        return IsFullScreen() && m_fullScreenWidth == width && m_fullScreenHeight == height &&
               m_parent == parent;
    }
    void RememberPlacement(const RECT& rectangle) noexcept { m_placement = rectangle; }
    /// The part of a `width` x `height` client area the picture takes: all of it, except full
    /// screen at a size the display could not change to, which keeps that size in the middle.
    void FitViewport(int& left, int& bottom, int& width, int& height) const noexcept;

    /// The monitor the next full-screen window covers.
    void SetMonitor(HMONITOR monitor) noexcept { m_monitor = monitor; }
    [[nodiscard]] HMONITOR GetMonitor() const noexcept { return m_monitor; }
    /// Changes the display for full screen (the bits per pixel only when > 0, the position only
    /// when given); false when the system refuses.
    bool ChangeDisplayMode(int width, int height, int bitsPerPixel, const POINT* position);
    /// Restores the registry's display settings after a change.
    void LeaveDisplayMode();
    [[nodiscard]] bool IsDisplayModeChanged() const noexcept {
        return m_settings == LPreviewDisplaySettings::Changed;
    }

    /// The window-handle copy, under the SystemLock.
    void PublishHandle(HWND window);
    [[nodiscard]] HWND GetHandleCopy() const;
    /// The same for a caller that holds the SystemLock already.
    [[nodiscard]] HWND GetHandleCopyLocked() const noexcept { return m_handleCopy; }

private:
    LPreviewWindowMode m_mode = LPreviewWindowMode::Popup;
    LPreviewWindowMode m_returnMode = LPreviewWindowMode::Popup;
    HWND m_windowedParent = nullptr;
    HWND m_parent = nullptr;
    UINT m_classStyle = 11;
    RECT m_placement = kPreviewFirstPlacement;
    int m_fullScreenWidth = 0;
    int m_fullScreenHeight = 0;
    HMONITOR m_monitor = nullptr;
    LPreviewDisplaySettings m_settings = LPreviewDisplaySettings::Registry;
    HWND m_handleCopy = nullptr;
};
