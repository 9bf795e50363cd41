/*
 * Records how the preview window is shown and switches the display's resolution to suit. The two
 * Enter methods only store state; they create no window and change no display. A successful
 * ChangeDisplayMode sets a flag that FitViewport reads to choose between filling and centring, and
 * LeaveDisplayMode clears it.
 */
#include "previewwindow/LPreviewDisplay.h"

#include "platform/classlib/Wnd.h"
#include "platform/user/Screen.h"
#include "system/tasks/LMutex.h"

void LPreviewDisplay::EnterFullScreen(HWND parent, UINT classStyle, int width,
                                      int height) noexcept {
    // The return mode, windowed parent and placement stay untouched, so leaving full screen can
    // still use them.
    m_mode = LPreviewWindowMode::FullScreen;
    m_fullScreenWidth = width;
    m_fullScreenHeight = height;
    m_parent = parent;
    m_classStyle = classStyle;
}

void LPreviewDisplay::EnterWindowed(HWND parent, UINT classStyle, DWORD style,
                                    const RECT& rectangle) noexcept {
    m_mode = (style & WS_CHILD) != 0 ? LPreviewWindowMode::Child : LPreviewWindowMode::Popup;
    m_returnMode = m_mode;
    m_windowedParent = m_mode == LPreviewWindowMode::Child ? parent : nullptr;
    m_placement = rectangle;
    m_parent = parent;
    m_classStyle = classStyle;
}

void LPreviewDisplay::FitViewport(int& left, int& bottom, int& width, int& height) const noexcept {
    left = 0;
    bottom = 0;
    // A refused mode change centres the picture: 1280 x 720 in a 1920 x 1080 client gives left
    // 320, bottom 180. A requested size of 0 or larger than the client fills it.
    if (IsFullScreen() && !IsDisplayModeChanged() && m_fullScreenWidth > 0 &&
        m_fullScreenHeight > 0 && m_fullScreenWidth <= width && m_fullScreenHeight <= height) {
        left = (width - m_fullScreenWidth) / 2;
        bottom = (height - m_fullScreenHeight) / 2;
        width = m_fullScreenWidth;
        height = m_fullScreenHeight;
    }
}

bool LPreviewDisplay::ChangeDisplayMode(int width, int height, int bitsPerPixel,
                                        const POINT* position) {
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    // Windows reads only the members flagged here, so optional values need their flag too.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    if (bitsPerPixel > 0) {
        mode.dmFields |= DM_BITSPERPEL;
        mode.dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
    }
    if (position != nullptr) {
        mode.dmFields |= DM_POSITION;
        mode.dmPosition = *position;
    }
    if (ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) !=
        DISP_CHANGE_SUCCESSFUL) {
        return false;
    }
    m_settings = LPreviewDisplaySettings::Changed;
    return true;
}

void LPreviewDisplay::LeaveDisplayMode() {
    // Without a change in force this does nothing, so repeated calls are harmless.
    if (m_settings == LPreviewDisplaySettings::Changed) {
        m_settings = LPreviewDisplaySettings::Registry;
        ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr);
    }
}

void LPreviewDisplay::PublishHandle(HWND window) {
    SystemLockGuard lock;
    m_handleCopy = window;
}

HWND LPreviewDisplay::GetHandleCopy() const {
    SystemLockGuard lock;
    // The return value is copied before the guard releases the lock.
    return m_handleCopy;
}
