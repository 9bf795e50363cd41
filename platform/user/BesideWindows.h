#pragma once

// Work of a thread that runs beside its windows (BesideWindows), as the host's "File" menu's
// render does. The work runs on a fiber of its own (platform/win/Fiber.h), so that the loops the
// thread runs meanwhile (its main loop, and any a window opens from it: a modal dialog, a box, a
// tracked menu) keep the thread's own stack and the work goes on under them. Where the work would
// run the waiting messages itself it pauses instead (Pause): with messages waiting it hands the
// thread back to the loop that entered it, and goes on as soon as a loop of the thread has
// nothing else waiting (a timer due at once: WM_TIMER comes after posted messages, input and
// paints, so the windows answer first); with none it goes straight on. So no dialog a window
// opens stops the work, and the work's own boxes and dialogs (made on its fiber) hold it until
// they are answered.
//
// Which stack runs what:
// - The thread's own stack runs Begin, Finish and the destructor, the thread's loops and whatever
//   they dispatch (the windows' boxes and dialogs), and goes on with the work from a loop's turn
//   (the timer of Pause).
// - The work's fiber runs the work and whatever it calls: its own boxes, dialogs and their loops,
//   and Pause.
// One work runs on a thread at a time. A call made on the wrong stack or out of turn (Begin while
// work runs, Finish from within the work) ends the program with a message: it would start work
// on the stack of other work, or wait for itself.
//
// Settings of the thread the work sets for its length and the windows must not see meanwhile
// (the box responder, where errors are mirrored) are held per stack (KeepPerStack): the work sees
// its own values, the thread's loops theirs, whichever order each side sets and puts them back in.

#include "platform/user/MessageQueue.h"
#include "platform/win/Fiber.h"

#include <functional>
#include <memory>
#include <vector>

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
    /// (or ends); false, nothing started, when no fiber can be made: the caller then runs the
    /// work in place, holding the thread as before. On the thread's own stack, with no work of
    /// the thread's running: else the program ends with a message.
    bool Begin(std::function<void()> work);

    /// Whether work started here has not ended.
    [[nodiscard]] bool Running() const noexcept;

    /// Whether the calling code runs on the work's fiber (within work of the thread's).
    [[nodiscard]] static bool WithinWork() noexcept;

    /// Called within the work where it would run the waiting messages: with messages waiting,
    /// hands the thread to its loops until one of them has nothing else waiting; with none, goes
    /// on at once. False, doing nothing, outside work that runs beside the windows, or while it
    /// is finished in place (Finish): the caller then runs the messages itself.
    static bool Pause();

    /// Runs work that has not ended to its end in place, without handing the thread back (the
    /// loops that drove it are gone): its pauses leave the messages to the work, which runs
    /// them itself. Not from within the work: the program ends with a message.
    void Finish();

    /// A setting of the thread's with a value of each stack's own: `get` reads it, `set` puts
    /// one in place.
    struct PerStack {
        std::function<void*()> get;
        std::function<void(void*)> set;
    };

    /// Holds `setting` per stack from the next start of the work (Begin) on: the work starts with
    /// the thread's value, and each side finds the value it left when it runs again.
    void KeepPerStack(PerStack setting);

private:
    /// Enters the fiber, its settings in place; drops it once the work ended.
    void Run();
    /// The timer's procedure: goes on with the work that set it.
    static void Resume(HWND window, UINT message, UINT_PTR id, DWORD time);

    std::unique_ptr<Fiber> fiber;
    // The timer that goes on with the work (0: none set), the id it is set under each time (0:
    // none yet), and whether the work is finished in place.
    UINT_PTR timer = 0;
    UINT_PTR timerId = 0;
    bool inPlace = false;
    // The settings held per stack, and the work's values of them while it does not run.
    std::vector<PerStack> perStack;
    std::vector<void*> workValues;
};

} // namespace ui

#pragma GCC visibility pop
