#pragma once

// The plug-in's "Conversion Parameters" window behind the shell's LParametersWindowInterface: the
// window (LLCvtParsDialog) and the bridge of its reports (LParametersWindowBridge).
//
// Ownership: the holder is the payload of the shell's shared block; it owns the bridge and the
// window, and the bridge outlives the window (the window's end is reported through it).
// User-interface thread only.

#include "plugin/PluginWindows.h"
#include "previewwindow/LLCvtParsDialog.h"
#include "previewwindow/LParametersWindowBridge.h"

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
    bool BringToFront() override { return m_dialog.BringToFront(); }
    [[nodiscard]] bool IsVisible() override;
    /// EnableWindow; without a window it fails, changing nothing.
    void EnableInput(bool enable) override { m_dialog.EnableWindow(enable ? TRUE : FALSE); }

    [[nodiscard]] LLCvtParsDialog& GetDialog() noexcept { return m_dialog; }

private:
    LParametersWindowBridge m_bridge; // Declared first: destroyed after the window.
    LLCvtParsDialog m_dialog;
};
