#pragma once

// The plug-in's windows and controls as its shell reaches them. The windows themselves (the
// parameter window "vorPane max Parameters", the About box, the Super Preview window) and the
// bound controls' colour slot belong to the window library above the shell
// (previewwindow/LSuperPreviewUi.h), which the plug-in installs among its ordered globals
// (SetPluginUi); the shell reaches them through these interfaces only. Without an installed
// implementation (the shell's tests) no window can be made: the commands that open one do
// nothing, as when a window cannot be allocated, and the controls' colours fall back to white.
//
//     LPluginUiInterface               makes the windows, runs the About box, holds the colour
//                                      slot of the bound controls
//     LParametersWindowInterface       the parameter window (its dialog's calls the shell makes)
//     LSuperPreviewWindowInterface     the Super Preview window (the calls the hooks make)
//
// Ownership: windows live in shared blocks (XRef); the block's payload is the implementation's
// window class, with the interface as its first base (so that the block is found from the
// interface), and the block's destroy callback runs its virtual destructor. Dropping the last
// reference destroys the window.
//
// Threads: everything runs on the host's user-interface thread, except that
// LSuperPreviewWindowInterface::ShowPicture and SetLivePicturePending are called on the
// conversion worker while it holds a reference to the window.

#include "platform/gdi/Gdi.h"
#include "platform/host/ColorManager.h"
#include "system/base/XRef.h"

#include <cstdint>

class LCvtCtx;
class LCvtParsDialogManagerCallbackInterface;
class LPic;
class LVorpaneMaxGlobalOverridesForControls;

/// The parameter window: the plug-in's LLCvtParsDialog over the dialogs' LCvtParsDialog.
class LParametersWindowInterface {
public:
    virtual ~LParametersWindowInterface() = default;

    /// The object the window reports to (borrowed; it outlives the window).
    virtual void SetCallback(LCvtParsDialogManagerCallbackInterface* callback) = 0;
    /// Builds the window over `parent` with the pages `pageFlags` selects, not shown; false when
    /// it cannot be built.
    virtual bool Create(HWND parent, int pageFlags) = 0;
    /// The window's caption.
    virtual void SetTitle(const char* title) = 0;
    /// Shows the window on top without moving or resizing it and activates its current page;
    /// false when there is no window.
    virtual bool BringToFront() = 0;
    /// The window exists and is visible (IsWindowVisible).
    [[nodiscard]] virtual bool IsVisible() = 0;
    /// Lets the window take the mouse and the keys again, or keeps it from taking any
    /// (EnableWindow); nothing when there is no window.
    virtual void EnableInput(bool enable) = 0;
};

/// The Super Preview window, LSuperPreview.
class LSuperPreviewWindowInterface {
public:
    virtual ~LSuperPreviewWindowInterface() = default;

    /// Shows the window over `parent` in `rectangle` (null: where it was); an existing window
    /// with the same parent is brought to the top.
    virtual void Open(HWND parent, const RECT* rectangle) = 0;
    /// With 0 hides the window.
    virtual void DestroyOrHide(int how) = 0;
    /// The window exists and is visible (IsWndVisible).
    [[nodiscard]] virtual bool IsVisible() = 0;
    /// The base title of the caption.
    virtual void SetTitle(const char* title) = 0;
    /// The object the window and its parameter window report to (borrowed).
    virtual void SetDialogManagerCallback(LCvtParsDialogManagerCallbackInterface* callback) = 0;
    /// Hides the parameter window when visible, else creates or shows it.
    virtual void ToggleParameterWindow() = 0;
    /// Stores the picture with the scanner values of the context's record and posts the window a
    /// redraw. Called on the conversion worker; must not change the picture.
    virtual void ShowPicture(const LCvtCtx& context, const XRef<LPic>& picture, float aspectX,
                             float aspectY) = 0;
    /// Marks that a live picture from the renderer arrived. Called on the conversion worker.
    virtual void SetLivePicturePending(bool pending) = 0;
    /// Seeks the stream playback to `microseconds`, clamped to the stream's time range. With
    /// `keepPause` (the host's time slider) a paused playback stays paused and follows the time
    /// even outside the stream's range, without moving to another file until it plays again.
    virtual void SeekAbsolute(int64_t microseconds, bool keepPause) = 0;
    /// Resumes a paused playback, else pauses it.
    virtual void TogglePlayPause() = 0;
    /// The number of stream files in the play-list.
    [[nodiscard]] virtual int GetPlayListCount() = 0;
    /// The playback is paused.
    [[nodiscard]] virtual bool IsPaused() = 0;
};

/// What the shell needs of the window and control libraries.
class LPluginUiInterface {
public:
    virtual ~LPluginUiInterface() = default;

    /// A new parameter window object (its window is made when it opens); empty when memory runs
    /// out.
    [[nodiscard]] virtual XRef<LParametersWindowInterface> NewParametersWindow() = 0;
    /// A new Super Preview window object (LSuperPreview constructed with 0); empty when memory
    /// runs out.
    [[nodiscard]] virtual XRef<LSuperPreviewWindowInterface> NewSuperPreview() = 0;
    /// Runs the About box modally over `parent`.
    virtual void RunAboutBox(HWND parent) = 0;
    /// The colour slot of the bound controls (LGlobalOverridesForControls::SetOverride): makes
    /// `provider` answer the controls' colour roles; null brings the default provider back.
    virtual void SetControlColorOverride(LVorpaneMaxGlobalOverridesForControls* provider) = 0;
    /// The default provider's colour of `role` (LGlobalOverridesForControlsDefault::GetColor).
    [[nodiscard]] virtual COLORREF GetDefaultControlColor(int role) = 0;
};

/// Installs the program's window and control libraries (null uninstalls them) and returns the
/// ones installed before.
LPluginUiInterface* SetPluginUi(LPluginUiInterface* ui) noexcept;

/// The installed window and control libraries, or null.
[[nodiscard]] LPluginUiInterface* GetPluginUi() noexcept;
