/*
 * Hands the plug-in its windows, its About box and its control colours. Creation yields an empty
 * reference on failure, so callers must test the result. The installer publishes its own library
 * object for its lifetime, and both destructors withdraw only what is still registered as theirs.
 */
#include "previewwindow/LSuperPreviewUi.h"

#include "plugin/CAboutDlg.h"
#include "plugin/PluginActions.h"
#include "previewwindow/LParametersWindowHolder.h"
#include "previewwindow/LSuperPreviewWindowHolder.h"

XRef<LParametersWindowInterface> LSuperPreviewUi::NewParametersWindow() {
    XRef<LParametersWindowHolder> holder;
    if (holder.New() == nullptr) {
        return {};
    }
    return holder;
}

XRef<LSuperPreviewWindowInterface> LSuperPreviewUi::NewSuperPreview() {
    XRef<LSuperPreviewWindowHolder> holder;
    // A holder can exist without its window when memory ran out, so the window is tested as well.
    if (holder.New() == nullptr || holder->GetPreview() == nullptr) {
        return {};
    }
    return holder;
}

void LSuperPreviewUi::RunAboutBox(HWND parent) {
    RunAboutDialog(parent);
}

LSuperPreviewUi::~LSuperPreviewUi() {
    if (LGlobalOverridesForControls::GetOverride() == &m_controlColors) {
        LGlobalOverridesForControls::SetOverride(nullptr);
    }
}

void LSuperPreviewUi::SetControlColorOverride(LVorpaneMaxGlobalOverridesForControls* provider) {
    // The source comes first, so the adapter already has its provider when the controls are
    // pointed at it.
    m_controlColors.SetSource(provider);
    LGlobalOverridesForControls::SetOverride(provider != nullptr ? &m_controlColors : nullptr);
}

COLORREF LSuperPreviewUi::GetDefaultControlColor(int role) {
    return GetDefaultOverridesForControls().GetColor(role);
}

LSuperPreviewUiInstaller::LSuperPreviewUiInstaller() noexcept {
    if (GetPluginUi() == nullptr) {
        SetPluginUi(&m_ui);
        m_installed = true;
    }
}

LSuperPreviewUiInstaller::~LSuperPreviewUiInstaller() {
    // This body runs before `m_ui` is destroyed, so the plug-in's pointer is cleared while the
    // library still exists.
    if (m_installed && GetPluginUi() == &m_ui) {
        SetPluginUi(nullptr);
    }
}
