#pragma once

// The window library the plug-in installs (SetPluginUi): it makes the Super Preview window for
// the plug-in's hooks (LSuperPreviewWindowHolder.h), behind the shell's
// LSuperPreviewWindowInterface, and the "Conversion Parameters" window (LParametersWindowHolder.h),
// and gives the controls the shell's colours (LPluginControlColors.h).
//
// The About box is the plug-in's CAboutDlg. The "Conversion Parameters" window is LLCvtParsDialog
// (LLCvtParsDialog.h); the preview's own parameter window is LSuperPreviewParameterDlg.

#include "plugin/PluginWindows.h"
#include "previewwindow/LPluginControlColors.h"

/// The window library of the plug-in.
class LSuperPreviewUi final : public LPluginUiInterface {
public:
    LSuperPreviewUi() noexcept = default;
    /// Takes its colour provider out of the controls' slot when it is installed there.
    ~LSuperPreviewUi() override;
    LSuperPreviewUi(const LSuperPreviewUi&) = delete;
    LSuperPreviewUi& operator=(const LSuperPreviewUi&) = delete;

    /// A new "Conversion Parameters" window object (LParametersWindowHolder).
    [[nodiscard]] XRef<LParametersWindowInterface> NewParametersWindow() override;
    [[nodiscard]] XRef<LSuperPreviewWindowInterface> NewSuperPreview() override;
    /// The About box (RunAboutDialog) modally over `parent`.
    void RunAboutBox(HWND parent) override;
    /// Installs `provider` in the controls' colour slot (LGlobalOverridesForControls::SetOverride)
    /// through this library's adapter; null brings the default provider back.
    void SetControlColorOverride(LVorpaneMaxGlobalOverridesForControls* provider) override;
    /// LGlobalOverridesForControlsDefault::GetColor of the program's default provider.
    [[nodiscard]] COLORREF GetDefaultControlColor(int role) override;

private:
    LPluginControlColors m_controlColors;
};

/// Installs one LSuperPreviewUi for its life as the plug-in's window library (when none is
/// installed) and uninstalls it at the end.
class LSuperPreviewUiInstaller {
public:
    LSuperPreviewUiInstaller() noexcept;
    ~LSuperPreviewUiInstaller();
    LSuperPreviewUiInstaller(const LSuperPreviewUiInstaller&) = delete;
    LSuperPreviewUiInstaller& operator=(const LSuperPreviewUiInstaller&) = delete;

private:
    LSuperPreviewUi m_ui;
    bool m_installed = false;
};
