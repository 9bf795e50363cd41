#pragma once

// The progress of a render from the host's "File" menu (RenderProgressWindow): a window of its
// own over the main window (a window of the Super Preview's the user works in comes above it, a
// box of the render's goes over it), at least as wide as its title,
// that names the render's frames in its title from the start, the frame
// the render is at, and a "Cancel" button (Esc presses it) that stops the render at the
// renderer's next step (between frames or within one). The main window's title names the frame
// too, and the renderer's step as it names it ("Rendering failed! Retry 3..."). While it lives
// the main window takes no input (its menus and viewports wait for the render) and the host's
// shortcuts are off. Between frames and at the renderer's steps the windows run their messages:
// the thread's loops where the render runs beside the windows (BesideWindows.h), else this one.

#include "host/ConsoleProgress.h"
#include "platform/user/Window.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CWnd;

namespace host {

/// The ids of the window's controls.
namespace render_progress {
inline constexpr int kFrameText = 101;
inline constexpr int kFramesText = 102;
inline constexpr int kStepText = 103;
} // namespace render_progress

/// Ends the menu the thread tracks and gives up the mouse's capture: a box or dialog of the
/// render's that waits for an answer calls it first, as a menu (the Super Preview's context menu)
/// or a scroll bar held down beside the render would keep every click from it.
void LeaveMenuAndCapture();

class RenderProgressWindow final : public RenderWatcher {
public:
    /// Shows the window over `owner` (the host's main window; null: none) for a render of
    /// `frames` (RenderFramesText), gives it the focus, takes the owner's input and the host's
    /// shortcuts (DisableAccelerators) away; the
    /// messages waiting are run, so that a menu just closed is painted over. Window() is null
    /// when the window cannot be made: the render then goes on without it.
    RenderProgressWindow(HWND owner, const std::string& frames);
    /// Closes the window, gives the owner its input and its title back, the shortcuts on again;
    /// when the window was the active one, the window the user came to it from is activated
    /// again (a dialog of the Super Preview's still up), or the owner when that one is gone or
    /// takes no input.
    ~RenderProgressWindow();
    RenderProgressWindow(const RenderProgressWindow&) = delete;
    RenderProgressWindow& operator=(const RenderProgressWindow&) = delete;

    /// Names the frame in the window and in the owner's title, then runs the waiting messages.
    void FrameStarts(int64_t index, int64_t count, int frame) override;

    void FrameDone() override;

    /// Shows the renderer's step under the frames.
    void StepNamed(const std::string& step) override;

    /// How long the window took no input so far (boxes and dialogs of the render's over it).
    std::chrono::steady_clock::duration TimeHeld() override;

    /// Runs the waiting messages; whether "Cancel" was pressed, the owner closed (or the thread
    /// was asked to quit).
    bool StopAsked() override;

    /// Marks the render cancelled and says so in the window, as "Cancel" does.
    void Cancel();

    [[nodiscard]] HWND Window() const noexcept { return window; }
    [[nodiscard]] bool Cancelled() const noexcept { return cancelled; }
    /// Whether the owner was closed (WM_CLOSE) while the window lived: that cancelled the render
    /// as "Cancel" does, and the owner did not hear it.
    [[nodiscard]] bool OwnerClosed() const noexcept { return ownerClosed; }
    /// How many host frames were made, and the one made last (-1 before the first): a render
    /// cancelled within a frame did not make it, so the last made is the frame it was cancelled
    /// after.
    [[nodiscard]] int64_t FramesDone() const noexcept { return framesDone; }
    [[nodiscard]] int LastFrameDone() const noexcept { return lastFrameDone; }

private:
    static INT_PTR Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    /// Hands the thread to its loops where the render runs beside the windows; else runs the
    /// thread's waiting messages (the window's keys first) and shows what was drawn.
    void Pump();

    HWND owner;
    HWND window = nullptr;
    // The window's dialog keys (Esc) in whichever loop of the thread takes them.
    std::unique_ptr<CWnd> keys;
    std::string ownerTitle;
    // The window that was active before this one was last activated: the focus goes back there.
    HWND cameFrom = nullptr;
    bool ownerWasEnabled = false;
    // Since when the window takes no input (none: it takes input), and how long it took none.
    std::chrono::steady_clock::time_point heldSince;
    std::chrono::steady_clock::duration held{};

    bool cancelled = false;
    bool ownerClosed = false;
    int64_t framesStarted = 0;
    int lastFrameStarted = -1;
    int64_t framesDone = 0;
    int lastFrameDone = -1;
};

} // namespace host
