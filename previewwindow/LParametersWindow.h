#pragma once

// The plug-in's "Conversion Parameters" window behind the shell's LParametersWindowInterface:
// LLCvtParsDialog, the dialogs' window with the plug-in's one change (Esc closes it as the close
// box does), and the bridge that turns the window's reports into calls of the shell's callback
// object.
//
//     LCvtParsDialog --reports--> LParametersWindowBridge --calls--> shell's callback object
//     focus, lost focus           the same
//     opened, destroyed           with the window's handle (the host routes its keys to it)
//     LoadDefaults, open, save    the same
//
// Ownership: the holder is the payload of the shell's shared block; it owns the bridge and the
// window, and the bridge outlives the window (the window's end is reported through it).
// User-interface thread only.

#include "dialogs/LCvtParsDialog.h"
#include "plugin/PluginWindows.h"
#include "previewwindow/LSuperPreviewUi.h"

/// The plug-in's parameter window.
class LLCvtParsDialog final : public LCvtParsDialog {
public:
    /// The dialog's cancel (Esc) hides the window and tells the callback, as the close box does.
    void OnCancel() override;
};

/// The window's reports to the shell's callback object (none while it has none).
class LParametersWindowBridge final : public LSuperPreviewCallbackBridge {
public:
    void OnWindowOpened(LDialogManager* manager) override;
    void OnWindowDestroyed(LDialogManager* manager) override;
    void LoadDefaults(int which) override;
    void OnOpen() override;
    void OnSave() override;
};

/// The payload of the parameter window's shared block.
class LParametersWindowHolder final : public LParametersWindowInterface {
public:
    LParametersWindowHolder() noexcept = default;
    LParametersWindowHolder(const LParametersWindowHolder&) = delete;
    LParametersWindowHolder& operator=(const LParametersWindowHolder&) = delete;

    /// The window reports to `callback` from now on; null: to nobody.
    void SetCallback(LCvtParsDialogManagerCallbackInterface* callback) override;
    /// LCvtParsDialog::Create over `parent`, the window then moved to the right edge of the
    /// parent's top-level window (clear of the Super Preview's parameter window).
    bool Create(HWND parent, int pageFlags) override;
    /// The caption, when the window exists.
    void SetTitle(const char* title) override;
    bool BringToFront() override;
    [[nodiscard]] bool IsVisible() override;

    [[nodiscard]] LLCvtParsDialog& GetDialog() noexcept { return m_dialog; }

private:
    LParametersWindowBridge m_bridge; // Declared first: destroyed after the window.
    LLCvtParsDialog m_dialog;
};
