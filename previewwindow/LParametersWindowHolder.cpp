#include "previewwindow/LParametersWindowHolder.h"

#include "platform/user/Screen.h"

#include <algorithm>

namespace {

// Moves the new window (centred by its template, at its height) to the right edge of its owner's
// top-level window, whole on the work area (shorter where the area is not as tall as the
// window): the Super Preview opens at the owner's top left with its own parameter window, made
// of the same template, to its right, and the two parameter windows are not to open over each
// other.
void PlaceAtOwnersRight(HWND window, HWND owner) {
    // Room between the window's frame and the edge, for a window manager's frame wider than the
    // window's own.
    constexpr int kEdgeGap = 8;
    RECT own{};
    if (window == nullptr || ::GetWindowRect(window, &own) == FALSE) {
        return;
    }
    const RECT work = WorkAreaNear(window);
    RECT area = work;
    if (owner != nullptr && owner != GetDesktopWindow()) {
        static_cast<void>(::GetWindowRect(GetAncestor(owner, GA_ROOT), &area));
    }
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int x = std::max(static_cast<int>(work.left),
                           static_cast<int>(std::min(area.right, work.right)) - kEdgeGap - width);
    const RECT place = PlaceInWorkArea(window, POINT{x, own.top}, width, height);
    ::SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left,
                   place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void LParametersWindowHolder::SetCallback(LCvtParsDialogManagerCallbackInterface* callback) {
    m_bridge.SetTarget(callback);
    m_dialog.SetCallback(callback != nullptr ? &m_bridge : nullptr);
}

bool LParametersWindowHolder::Create(HWND parent, int pageFlags) {
    if (!m_dialog.Create(CWnd::FromHandle(parent), pageFlags)) {
        return false;
    }
    PlaceAtOwnersRight(m_dialog.m_hWnd, parent);
    return true;
}

void LParametersWindowHolder::SetTitle(const char* title) {
    if (m_dialog.m_hWnd != nullptr) {
        m_dialog.SetWindowText(title != nullptr ? title : "");
    }
}

bool LParametersWindowHolder::IsVisible() {
    return m_dialog.m_hWnd != nullptr && m_dialog.IsWindowVisible() != FALSE;
}
