#pragma once

// The window library the plug-in installs (SetPluginUi): it makes the Super Preview window for
// the plug-in's hooks, behind the shell's LSuperPreviewWindowInterface.
//
// The window is a user-interface object: it must be destroyed on the thread that made it. The
// hooks' holder is replaced on that thread, but the conversion worker holds a copy of it while
// it hands a picture over, and when the user kills the window meanwhile the worker's copy is the
// last. So the holder's shared block does not destroy the window where the last reference goes:
// on another thread it posts the window to a hidden release window of the making thread, whose
// procedure destroys it there.
//
// The About box is the plug-in's CAboutDlg. The "Conversion Parameters" window is LLCvtParsDialog
// (LParametersWindow.h); the preview's own parameter window is LSuperPreviewParameterDlg.

#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "dialogs/LGlobalOverridesForControls.h"
#include "plugin/PluginWindows.h"

class LSuperPreview;

/// Hands the focus reports of the window to the plug-in's callback object.
class LSuperPreviewCallbackBridge : public LCvtParsDialogCallbackInterface {
public:
    void SetTarget(LCvtParsDialogManagerCallbackInterface* target) noexcept { m_target = target; }
    [[nodiscard]] LCvtParsDialogManagerCallbackInterface* GetTarget() const noexcept {
        return m_target;
    }
    void OnControlFocused(bool takesText) override;
    void OnControlLostFocus(bool takesText) override;

private:
    LCvtParsDialogManagerCallbackInterface* m_target = nullptr;
};

/// The window with the bridge it reports through, which outlives it.
struct LSuperPreviewParts;

/// The payload of the window's shared block: the window, made on the calling thread.
class LSuperPreviewWindowHolder final : public LSuperPreviewWindowInterface {
public:
    /// A new window (LSuperPreview with false) owned by the holder; the making thread is the
    /// calling one.
    LSuperPreviewWindowHolder() noexcept;
    /// Destroys the window here on the making thread; on another thread posts it there.
    ~LSuperPreviewWindowHolder() override;
    LSuperPreviewWindowHolder(const LSuperPreviewWindowHolder&) = delete;
    LSuperPreviewWindowHolder& operator=(const LSuperPreviewWindowHolder&) = delete;

    /// The window; null when memory ran out.
    [[nodiscard]] LSuperPreview* GetPreview() const noexcept;

    void Open(HWND parent, const RECT* rectangle) override;
    void DestroyOrHide(int how) override;
    [[nodiscard]] bool IsVisible() override;
    void SetTitle(const char* title) override;
    void SetDialogManagerCallback(LCvtParsDialogManagerCallbackInterface* callback) override;
    /// Hides the window's visible parameter window, otherwise opens it.
    void ToggleParameterWindow() override;
    /// The worker's hand-off, passed to the window (which touches only its mailbox).
    void ShowPicture(const LCvtCtx& context, const XRef<LPic>& picture, float aspectX,
                     float aspectY) override;
    void SetLivePicturePending(bool pending) override;
    /// The window's stream playback; `keepPause` makes the seek an external one, which while
    /// paused may leave the stream's range.
    void SeekAbsolute(int64_t microseconds, bool keepPause) override;
    void TogglePlayPause() override;
    [[nodiscard]] int GetPlayListCount() override;
    [[nodiscard]] bool IsPaused() override;

private:
    LSuperPreviewParts* m_parts;
    DWORD m_thread;
    HWND m_releaseWindow;
};

/// The plug-in shell's colour provider as the controls' provider: the shell's colour for every
/// role; the default provider's while no shell provider is given.
class LPluginControlColors final : public LGlobalOverridesForControlsDefault {
public:
    void SetSource(LVorpaneMaxGlobalOverridesForControls* source) noexcept { m_source = source; }
    [[nodiscard]] COLORREF GetColor(int role) override;

private:
    LVorpaneMaxGlobalOverridesForControls* m_source = nullptr;
};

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
