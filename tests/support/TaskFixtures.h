#pragma once

// Tasks and timer callbacks that tests of the task system stop and start at will.

#include "system/tasks/LTask.h"
#include "system/tasks/LTimerEvent.h"
#include "tests/support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

/// A time-out no test waits out: a wait that ends was ended by what the test did.
inline constexpr int kLongTicks = 6000;

/// A task that ends when it receives its signal (`mask`, allocated once it runs).
struct Sleeper {
    LTask* task = nullptr;
    uint32_t mask = 0;
    std::latch ready{1};

    /// Starts the task and waits until it has its signal bit.
    void Start(const char* name) {
        task = CreateTask(name, 0, Entry, 0, this, 0);
        ASSERT_NE(task, nullptr);
        ready.wait();
    }

    /// Asks the task to end.
    void Stop() { LTask::Signal(task, mask); }

    static void Entry(void* data, int /*argument*/) {
        auto* sleeper = static_cast<Sleeper*>(data);
        LTask* self = GetTask();
        sleeper->mask = 1u << LTask::AllocSignal(self);
        sleeper->ready.count_down();
        LTask::WaitSignalsForever(self, sleeper->mask);
    }
};

/// A timer callback that stays in OnTimer until its gate opens.
class HeldTimerCallback : public LTimerCallbackInterface {
public:
    void OnTimer() override {
        entered.count_down();
        gate.Wait();
        returned = true;
    }

    std::latch entered{1};
    Gate gate;
    std::atomic<bool> returned{false};
};

/// A task starter with CreateTask's signature that refuses the first start after Reset and
/// starts every later one as CreateTask does.
struct FirstStartRefused {
    static void Reset() { starts = 0; }

    static LTask* Start(const char* name, int priority, LTaskEntry entry, int stackSize,
                        void* userData, int argument) {
        if (starts.fetch_add(1) == 0) {
            return nullptr;
        }
        return CreateTask(name, priority, entry, stackSize, userData, argument);
    }

    static inline std::atomic<int> starts{0};
};
