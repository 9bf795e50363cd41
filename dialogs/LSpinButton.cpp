/*
 * Reduces mouse, focus and capture messages to three calls on the derived spinner: PressAt,
 * MouseMove and EndGesture. The two button flags are set or cleared before these calls, so the
 * spinner sees the new state, and they decide when a gesture is over.
 */
#include "dialogs/LSpinButton.h"

#include "platform/controls/Controls.h"
#include "platform/user/Input.h"

// clang-format off
BEGIN_MESSAGE_MAP(LSpinButton, LOwnerDrawnButton)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MBUTTONDOWN()
    ON_WM_MBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()
// clang-format on

void LSpinButton::PreSubclassWindow() {
    SendMessage(BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    ModifyStyle(WS_TABSTOP, 0);
    CWnd::PreSubclassWindow();
}

bool LSpinButton::IsFineStep() const {
    return m_middleDown || GetKeyState(VK_CONTROL) < 0;
}

void LSpinButton::ForgetButtons() noexcept {
    m_leftDown = false;
    m_middleDown = false;
}

void LSpinButton::RefreshEnabled(bool valueEnabled, bool keepWhileBusy) {
    // Set even without a window; a value that becomes enabled again clears it, so the end of the
    // gesture then disables nothing.
    m_keepEnabled = !valueEnabled && keepWhileBusy;
    if (!HasWindow()) {
        return;
    }
    EnableBoundWindow(valueEnabled || m_keepEnabled);
    UpdateWindow();
}

void LSpinButton::DropKeptEnabled() {
    if (m_keepEnabled) {
        m_keepEnabled = false;
        EnableWindow(FALSE);
    }
}

void LSpinButton::ReleaseOwnCapture() {
    if (::GetCapture() == m_hWnd) {
        ReleaseCapture();
    }
}

void LSpinButton::OnLButtonDown(UINT, CPoint point) {
    m_leftDown = true;
    PressAt(point);
}

void LSpinButton::OnLButtonUp(UINT, CPoint) {
    m_leftDown = false;
    if (!m_middleDown) {
        EndGesture();
    }
}

void LSpinButton::OnMButtonDown(UINT, CPoint point) {
    m_middleDown = true;
    PressAt(point);
}

void LSpinButton::OnMButtonUp(UINT, CPoint) {
    m_middleDown = false;
    if (!m_leftDown) {
        EndGesture();
    }
}

void LSpinButton::OnMouseMove(UINT, CPoint point) {
    MouseMove(point);
}

void LSpinButton::OnCaptureChanged(CWnd* window) {
    // Pressing the second button calls SetCapture again, which can name this window itself; that
    // is no loss.
    const bool lost = window == nullptr || window->m_hWnd != m_hWnd;
    if (lost && (m_leftDown || m_middleDown)) {
        ForgetButtons();
        EndGesture();
    }
}

void LSpinButton::OnSetFocus(CWnd*) {
    Default();
    ReportFocus(false, false);
}

void LSpinButton::OnKillFocus(CWnd*) {
    Default();
    if (m_leftDown || m_middleDown) {
        // The flags go first, since EndGesture may release the capture and so lead into
        // OnCaptureChanged, which then finds no button held.
        ForgetButtons();
        EndGesture();
    }
    ReportKillFocus(false);
}

BOOL LSpinButton::OnEraseBkgnd(CDC*) {
    return TRUE;
}
