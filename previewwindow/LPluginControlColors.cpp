/*
 * Answers a colour request from the given source, or from the default without one.
 */
#include "previewwindow/LPluginControlColors.h"

#include "plugin/SuperPreviewHooks.h"

COLORREF LPluginControlColors::GetColor(int role) {
    return m_source != nullptr ? m_source->GetColor(role)
                               : LGlobalOverridesForControlsDefault::GetColor(role);
}
