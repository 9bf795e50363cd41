/*
 * Passes each focus report on to the target object with its argument unchanged, and drops it while
 * no target is set.
 */
#include "previewwindow/LSuperPreviewCallbackBridge.h"

#include "plugin/PluginActions.h"

void LSuperPreviewCallbackBridge::OnControlFocused(bool takesText) {
    if (m_target != nullptr) {
        m_target->OnControlFocused(takesText);
    }
}

void LSuperPreviewCallbackBridge::OnControlLostFocus(bool takesText) {
    if (m_target != nullptr) {
        m_target->OnControlLostFocus(takesText);
    }
}
