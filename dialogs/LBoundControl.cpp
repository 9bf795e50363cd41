/*
 * Ties a window control to one value in the message registry and to the dialog page around it.
 * Bind connects the reference and refreshes; from then on a committed change arrives as a
 * notification and runs the same OnValueNotify refresh, while gestures only send messages through
 * m_ref. The focus, enable and window helpers serve the derived controls, which decide when to
 * call them.
 */
#include "dialogs/LBoundControl.h"

#include "dialogs/LDialog.h"
#include "platform/user/Input.h"
#include "system/values/LValue.h"
#include "system/values/LValueHandler.h"
#include "system/values/LValueModifyMsg.h"

namespace {

constexpr UINT kResetKey = 0x44; // 'D'

} // namespace

bool LBoundControl::Bind(const char* path, LMsgRegistryNode* node) {
    const bool found = m_ref.Connect(this, path, node);
    OnValueNotify();
    return found;
}

void LBoundControl::OnCommitted(LValueNotifyMsg&) {
    OnValueNotify();
}

void LBoundControl::ResetBoundValue() {
    static_cast<void>(m_ref.SendReset(kBoundResetFlags, kValueFieldCurrent));
}

const LValue& LBoundControl::GetLiveValue() {
    return m_ref.GetHandler()->GetLiveValue();
}

bool LBoundControl::UpdateReferenceLook(const LValue& value) {
    const bool look = !value.HasReferenceMarking() || value.IsAtReference(kValueFieldCurrent);
    if (look == m_referenceLook) {
        return false;
    }
    m_referenceLook = look;
    return true;
}

bool LBoundControl::HandleResetKey(UINT key) {
    // GetKeyState returns a negative number while the key is down, so >= 0 means Ctrl is up. The
    // live value is looked up only once both key tests have passed.
    if (key != kResetKey || GetKeyState(VK_CONTROL) >= 0 || !GetLiveValue().HasReferenceMarking()) {
        return false;
    }
    ResetBoundValue();
    return true;
}

void LBoundControl::ReportFocus(bool takesText, bool ensureVisible) {
    LDialog* page = ParentPageOf(m_window);
    if (page == nullptr) {
        return;
    }
    if (ensureVisible) {
        CRect rect;
        m_window.GetWindowRect(&rect);
        page->EnsureVisible(rect);
    }
    page->OnControlFocus(takesText, m_window.m_hWnd);
}

void LBoundControl::ReportKillFocus(bool takesText) {
    if (LDialog* page = ParentPageOf(m_window)) {
        page->OnControlKillFocus(takesText);
    }
}

void LBoundControl::EnableBoundWindow(bool enabled) {
    if ((m_window.IsWindowEnabled() != FALSE) != enabled) {
        m_window.EnableWindow(enabled ? TRUE : FALSE);
    }
}

bool LBoundControl::HasWindow() const {
    return m_window.m_hWnd != nullptr && IsWindow(m_window.m_hWnd) != FALSE;
}

LDialog* ParentPageOf(const CWnd& window) {
    if (window.m_hWnd == nullptr) {
        return nullptr;
    }
    // FromHandlePermanent finds only a window object that already exists and makes no temporary
    // wrapper. When there is none it gives null, which dynamic_cast passes on as null.
    return dynamic_cast<LDialog*>(CWnd::FromHandlePermanent(::GetParent(window.m_hWnd)));
}

LRESULT WantEnterAndEscDlgCode(const MSG* message, LRESULT platformCode) noexcept {
    if (message != nullptr && message->message == WM_KEYDOWN &&
        (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE)) {
        return DLGC_WANTALLKEYS;
    }
    return platformCode;
}
