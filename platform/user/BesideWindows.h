#pragma once

// Work of a thread that runs beside its windows (BesideWindows), as the host's "File" menu's
// render does. The work runs on a fiber of its own (platform/win/Fiber.h), so that the loops the
// thread runs meanwhile (its main loop, and any a window opens from it: a modal dialog, a box, a
// tracked menu) keep the thread's own stack and the work goes on under them. Where the work would
// run the waiting messages itself it pauses instead (Pause): with messages waiting it hands the
// thread back to the loop that entered it, and goes on when a loop of the thread takes its timer
// (WM_TIMER comes after posted messages, input and paints, so the windows answer first); with
// none it goes straight on. So no dialog a window opens stops the work, and the work's own boxes
// and dialogs (made on its fiber) hold it until they are answered.

#include "platform/user/MessageQueue.h"
#include "platform/win/Fiber.h"

#include <functional>
#include <memory>

#pragma GCC visibility push(default)

namespace ui {

class BesideWindows {
public:
    BesideWindows() = default;
    /// Finishes work still running (Finish).
    ~BesideWindows();
    BesideWindows(const BesideWindows&) = delete;
    BesideWindows& operator=(const BesideWindows&) = delete;

    /// Starts `work` on a fiber of its own and runs it until it first hands the thread back
    /// (or ends); false, nothing started, when work runs already or no fiber can be made: the
    /// caller then runs the work in place, holding the thread as before.
    bool Begin(std::function<void()> work);

    /// Whether work started here has not ended.
    [[nodiscard]] bool Running() const noexcept;

    /// Called within the work where it would run the waiting messages: with messages waiting,
    /// hands the thread to its loops until one of them takes the work's timer; with none, goes
    /// on at once. False, doing nothing, outside work that runs beside the windows, or while it
    /// is finished in place (Finish): the caller then runs the messages itself.
    static bool Pause();

    /// Runs work that has not ended to its end in place, without handing the thread back (the
    /// loops that drove it are gone): its pauses leave the messages to the work, which runs
    /// them itself.
    void Finish();

private:
    /// Enters the fiber; drops it once the work ended.
    void Run();
    /// The timer's procedure: goes on with the work that set it.
    static void Resume(HWND window, UINT message, UINT_PTR id, DWORD time);

    std::unique_ptr<Fiber> fiber;
    // The timer that goes on with the work (0: none set), and whether the work is finished in
    // place.
    UINT_PTR timer = 0;
    bool inPlace = false;
};

} // namespace ui

#pragma GCC visibility pop
