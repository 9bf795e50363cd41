/*
 * Connects the parameter dialog to a callback object through a bridge. The dialog reports to the
 * bridge, which forwards each report to its current target and drops it when there is none. Opened
 * and destroyed reports have their dialog manager replaced by the handle of the window around it.
 */
#include "previewwindow/LParametersWindow.h"

#include "dialogs/LDialogManager.h"
#include "plugin/PluginActions.h"

namespace {

// The parameter window that holds `manager`: the manager's parent.
HWND ParametersWindowOf(const LDialogManager* manager) {
    // A null manager, or one without a window, gives null, and the callback is still called with
    // it.
    return manager != nullptr && manager->m_hWnd != nullptr ? GetParent(manager->m_hWnd) : nullptr;
}

} // namespace

void LLCvtParsDialog::OnCancel() {
    OnClose();
}

void LParametersWindowBridge::OnWindowOpened(LDialogManager* manager) {
    if (GetTarget() != nullptr) {
        GetTarget()->OnWindowOpened(ParametersWindowOf(manager));
    }
}

void LParametersWindowBridge::OnWindowDestroyed(LDialogManager* manager) {
    if (GetTarget() != nullptr) {
        GetTarget()->OnWindowDestroyed(ParametersWindowOf(manager));
    }
}

void LParametersWindowBridge::LoadDefaults(int which) {
    if (GetTarget() != nullptr) {
        GetTarget()->LoadDefaults(which);
    }
}

void LParametersWindowBridge::OnOpen() {
    if (GetTarget() != nullptr) {
        GetTarget()->OnOpen();
    }
}

void LParametersWindowBridge::OnSave() {
    if (GetTarget() != nullptr) {
        GetTarget()->OnSave();
    }
}

void LParametersWindowHolder::SetCallback(LCvtParsDialogManagerCallbackInterface* callback) {
    m_bridge.SetTarget(callback);
    // The dialog is handed the bridge, not the callback itself. The target is set first, so the
    // bridge is ready before the dialog can report to it.
    m_dialog.SetCallback(callback != nullptr ? &m_bridge : nullptr);
}

bool LParametersWindowHolder::Create(HWND parent, int pageFlags) {
    return m_dialog.Create(CWnd::FromHandle(parent), pageFlags);
}

void LParametersWindowHolder::SetTitle(const char* title) {
    if (m_dialog.m_hWnd != nullptr) {
        m_dialog.SetWindowText(title != nullptr ? title : "");
    }
}

bool LParametersWindowHolder::BringToFront() {
    return m_dialog.BringToFront();
}

bool LParametersWindowHolder::IsVisible() {
    // The handle is tested first, so a window not yet created counts as not visible.
    return m_dialog.m_hWnd != nullptr && m_dialog.IsWindowVisible() != FALSE;
}
