#include "platform/user/BesideWindows.h"

#include "platform/user/WindowInternal.h"
#include "platform/win/Fiber.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ui {
namespace {

// How soon a loop that takes the work's timer within a fiber (a loop of other work's) meets it
// again: the shortest wait of a timer.
constexpr UINT kRetryAfterMs = 10;

// The work of the calling thread that has a fiber (one at a time).
thread_local BesideWindows* t_work = nullptr;

// Ends the program: `call` was made where it cannot be (it would run work on the stack of other
// work, or wait for itself).
[[noreturn]] void WrongStack(const char* call) {
    std::fprintf(stderr, "vorpane: %s\n", call);
    std::fflush(stderr);
    std::abort();
}

} // namespace

BesideWindows::~BesideWindows() {
    Finish();
}

bool BesideWindows::Begin(std::function<void()> work) {
    if (t_work != nullptr || Fiber::Current() != nullptr) {
        WrongStack(t_work != nullptr ? "work beside the windows was begun while other work runs"
                                     : "work beside the windows was begun on a fiber");
    }
    fiber = Fiber::Make(std::move(work));
    if (fiber == nullptr) {
        return false;
    }
    workValues.clear();
    for (const PerStack& setting : perStack) {
        workValues.push_back(setting.get());
    }
    t_work = this;
    Run();
    return true;
}

bool BesideWindows::Running() const noexcept {
    return fiber != nullptr;
}

bool BesideWindows::WithinWork() noexcept {
    const BesideWindows* self = t_work;
    return self != nullptr && Fiber::Current() != nullptr && Fiber::Current() == self->fiber.get();
}

bool BesideWindows::Pause() {
    BesideWindows* self = t_work;
    if (self == nullptr || self->inPlace || !WithinWork()) {
        return false;
    }
    // Nothing waits (what was drawn is shown, the X server's events read): the work goes on.
    MSG waiting{};
    if (PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE) == FALSE) {
        return true;
    }
    // Under one id for the work's life: a loop's pass that went on with the work once leaves it
    // to its next pass, so that the windows it painted paint again in between (a new id each
    // time would keep the pass going, and those windows unpainted, until the work ends).
    self->timer = SetTimerDueNow(&BesideWindows::Resume, self->timerId);
    self->timerId = self->timer != 0 ? self->timer : self->timerId;
    if (self->timer == 0) {
        return false;
    }
    Fiber::Leave();
    return true;
}

void BesideWindows::Finish() {
    if (fiber == nullptr) {
        return;
    }
    if (WithinWork()) {
        WrongStack("work beside the windows was asked to finish from within itself");
    }
    if (timer != 0) {
        KillTimer(nullptr, timer);
        timer = 0;
    }
    inPlace = true;
    while (fiber != nullptr) {
        Run();
    }
    inPlace = false;
}

void BesideWindows::KeepPerStack(PerStack setting) {
    perStack.push_back(std::move(setting));
}

void BesideWindows::Run() {
    // The thread's values while the work runs; the work's in place.
    std::vector<void*> threadValues;
    for (size_t i = 0; i < perStack.size(); ++i) {
        threadValues.push_back(perStack[i].get());
        if (i < workValues.size()) {
            perStack[i].set(workValues[i]);
        }
    }
    fiber->Enter();
    for (size_t i = 0; i < perStack.size(); ++i) {
        if (i < workValues.size()) {
            workValues[i] = perStack[i].get();
        }
        perStack[i].set(threadValues[i]);
    }
    if (fiber->Done()) {
        fiber.reset();
        t_work = nullptr;
    }
}

void BesideWindows::Resume(HWND, UINT, UINT_PTR id, DWORD) {
    BesideWindows* self = t_work;
    if (self == nullptr || self->timer != id) {
        KillTimer(nullptr, id);
        return;
    }
    if (Fiber::Current() != nullptr) {
        // Taken within a fiber: the work goes on at a later turn, from the thread's own stack.
        static_cast<void>(SetTimer(nullptr, id, kRetryAfterMs, &BesideWindows::Resume));
        return;
    }
    KillTimer(nullptr, id);
    self->timer = 0;
    self->Run();
}

} // namespace ui
