/*
 * Passes the parameter window's reports on to the target object, if one is set: opening and
 * destruction go with the handle of the manager's parent window, the others unchanged, and without
 * a target a report is dropped.
 */
#include "previewwindow/LParametersWindowBridge.h"

#include "dialogs/LDialogManager.h"
#include "plugin/PluginActions.h"

namespace {

// The parameter window that holds `manager`: the manager's parent.
HWND ParametersWindowOf(const LDialogManager* manager) {
    // A manager without a window gives null, and the target is still called, with that null
    // handle.
    return manager != nullptr && manager->m_hWnd != nullptr ? GetParent(manager->m_hWnd) : nullptr;
}

} // namespace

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
