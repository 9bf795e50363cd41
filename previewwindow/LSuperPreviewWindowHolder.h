#pragma once

// The Super Preview window behind the shell's LSuperPreviewWindowInterface: the payload of the
// hooks' shared block.
//
// The window is a user-interface object: it must be destroyed on the thread that made it. The
// hooks' holder is replaced on that thread, but the conversion worker holds a copy of it while
// it hands a picture over, and when the user kills the window meanwhile the worker's copy is the
// last. So the holder does not destroy the window where the last reference goes: on another
// thread it posts the window to a hidden release window of the making thread, whose procedure
// destroys it there.

#include "plugin/PluginWindows.h"

class LSuperPreview;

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
