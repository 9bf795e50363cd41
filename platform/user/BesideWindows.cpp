#include "platform/user/BesideWindows.h"

#include "platform/win/Fiber.h"

#include <utility>

namespace ui {
namespace {

// How soon after the work handed the thread back a loop may take its timer: the shortest wait
// of a timer.
constexpr UINT kResumeAfterMs = 10;

// The work of the calling thread that has a fiber (one at a time).
thread_local BesideWindows* t_work = nullptr;

} // namespace

BesideWindows::~BesideWindows() {
    Finish();
}

bool BesideWindows::Begin(std::function<void()> work) {
    if (fiber != nullptr || t_work != nullptr) {
        return false;
    }
    fiber = Fiber::Make(std::move(work));
    if (fiber == nullptr) {
        return false;
    }
    t_work = this;
    Run();
    return true;
}

bool BesideWindows::Running() const noexcept {
    return fiber != nullptr;
}

bool BesideWindows::Pause() {
    BesideWindows* self = t_work;
    if (self == nullptr || self->inPlace || Fiber::Current() == nullptr ||
        Fiber::Current() != self->fiber.get()) {
        return false;
    }
    // Nothing waits (what was drawn is shown, the X server's events read): the work goes on.
    MSG waiting{};
    if (PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE) == FALSE) {
        return true;
    }
    self->timer = SetTimer(nullptr, 0, kResumeAfterMs, &BesideWindows::Resume);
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

void BesideWindows::Run() {
    fiber->Enter();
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
        // Taken within a fiber: the work goes on at a later tick, from the thread's own stack.
        return;
    }
    KillTimer(nullptr, id);
    self->timer = 0;
    self->Run();
}

} // namespace ui
