#include "system/tasks/LTask.h"

#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTimerService.h"
#include "system/tasks/SysTime.h"
#include "tests/support/TaskFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

// Runs `body` as a task named `name` (with a stack request) and waits for its end.
template <class Body>
void RunAsTask(const char* name, Body body, int stackSize = 0) {
    LTask* task = CreateTask(
        name, 0, [](void* data, int /*argument*/) { (*static_cast<Body*>(data))(); }, stackSize,
        &body, 0);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(LTask::Join(task, LTask::kForever));
}

TEST(LTaskTest, RecordOfAForeignThread) {
    std::thread foreign([] {
        LTask* self = GetTask();
        ASSERT_NE(self, nullptr);
        EXPECT_STREQ(self->GetName(), "Auto generated Task");
        EXPECT_TRUE(self->IsStatic());
        EXPECT_EQ(GetTask(""), self);
        EXPECT_EQ(GetTask(nullptr), self);
        // Bits 0 to 7 are reserved: 24 bits are handed out, from 8 on.
        for (int bit = 8; bit < 32; ++bit) {
            EXPECT_EQ(LTask::AllocSignal(self), bit);
        }
        EXPECT_EQ(LTask::AllocSignal(self), -1);
        LTask::FreeSignal(self, 3); // reserved: stays allocated
        EXPECT_EQ(LTask::AllocSignal(self), -1);
        LTask::FreeSignal(self, 20);
        EXPECT_EQ(LTask::AllocSignal(self), 20);
    });
    foreign.join();
}

// Signals sent to the calling task, then one wait: its result and what stays pending.
TEST(LTaskTest, SignalsAndWaitsOnTheOwnRecord) {
    LTask* self = GetTask();
    const uint32_t a = 1u << LTask::AllocSignal(self);
    const uint32_t b = 1u << LTask::AllocSignal(self);
    struct Row {
        const char* name;
        uint32_t sent;
        uint32_t waitedFor;
        int ticks;
        uint32_t result;
        uint32_t pending;
    };
    const Row rows[] = {
        {"pending before the wait: returned at once", a, a, kLongTicks, a, 0},
        {"only the masked bits are taken", a | b, a, kLongTicks, a, b},
        {"both at once", a | b, a | b, 0, a | b, 0},
        {"time-out 0 without signals", 0, a, 0, 0, 0},
        {"other bits do not end a wait", b, a, 1, 0, b},
        {"nothing sent: time-out", 0, a | b, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LTask::WaitSignals(self, a | b, 0); // start clean
        LTask::Signal(self, row.sent);
        EXPECT_EQ(LTask::WaitSignals(self, row.waitedFor, row.ticks), row.result);
        EXPECT_EQ(LTask::WaitSignals(self, a | b, 0), row.pending);
    }
    // AllocSignal clears a bit that is still pending; FreeSignal leaves it.
    const int bit = LTask::AllocSignal(self);
    LTask::Signal(self, 1u << bit);
    LTask::FreeSignal(self, bit);
    EXPECT_EQ(LTask::WaitSignals(self, 1u << bit, 0), 1u << bit);
    LTask::Signal(self, 1u << bit);
    EXPECT_EQ(LTask::AllocSignal(self), bit);
    EXPECT_EQ(LTask::WaitSignals(self, 1u << bit, 0), 0u);
}

// An extra handle ends a signal wait with 0; a signal still wins when it is pending.
TEST(LTaskTest, ExtraHandlesEndSignalWaits) {
    LTask* self = GetTask();
    const uint32_t mask = 1u << LTask::AllocSignal(self);
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(LTask::WaitSignals(self, mask, kLongTicks, 1, &event), 0u);
    LTask::Signal(self, mask);
    EXPECT_EQ(LTask::WaitSignals(self, mask, kLongTicks, 1, &event), mask);
    ResetEvent(event);
    // Set by another thread while this one waits (the wait gives the lock up).
    SystemLockGuard lock;
    std::thread setter([event] {
        SystemLockGuard inner;
        SetEvent(event);
    });
    EXPECT_EQ(LTask::WaitSignals(self, mask, kLongTicks, 1, &event), 0u);
    lock.Release();
    setter.join();
    CloseHandle(event);
}

TEST(LTaskTest, BadArgumentsChangeNothing) {
    LTask* self = GetTask();
    const uint32_t mask = 1u << LTask::AllocSignal(self);
    Sleeper other;
    other.Start("Other");
    HANDLE events[70] = {};
    struct Row {
        const char* call;
        int64_t result;
        int64_t expected;
    };
    LTask::Signal(nullptr, mask);
    LTask::FreeSignal(nullptr, 9);
    const Row rows[] = {
        {"AllocSignal(null)", LTask::AllocSignal(nullptr), -1},
        {"WaitSignals(null)", LTask::WaitSignals(nullptr, mask, kLongTicks), 0},
        {"WaitSignals(another task's record)", LTask::WaitSignals(other.task, mask, kLongTicks), 0},
        {"WaitSignalsForever(null)", LTask::WaitSignalsForever(nullptr, mask), 0},
        {"WaitSignalsForever(empty mask)", LTask::WaitSignalsForever(self, 0), 0},
        {"WaitSignalsForever(another task's record)", LTask::WaitSignalsForever(other.task, mask),
         0},
        {"WaitSignals(70 extra handles)", LTask::WaitSignals(self, mask, kLongTicks, 70, events),
         0},
        {"WaitSignals(extra handles, null array)",
         LTask::WaitSignals(self, mask, kLongTicks, 2, nullptr), 0},
        {"Join(null)", LTask::Join(nullptr, kLongTicks), 0},
        {"FindTaskByName(null)", FindTaskByName(nullptr) != nullptr, 0},
        {"FindTaskByName(\"\")", FindTaskByName("") != nullptr, 0},
        {"CreateTask(no entry)", CreateTask("None", 0, nullptr, 0, nullptr, 0) != nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(row.result, row.expected);
    }
    other.Stop();
    EXPECT_TRUE(LTask::Join(other.task, kLongTicks));
}

// Producers signal a consumer after each item while it waits; no wake-up may be lost, so the
// consumer never waits out its (long) time-out while items are there.
TEST(LTaskTest, NoLostWakeUpWhenSignalsRaceWaits) {
    constexpr int kProducers = 3;
    constexpr int kItems = 3000;
    struct Channel {
        int produced = 0; // Guarded by the SystemLock.
        int consumed = 0; // Guarded by the SystemLock.
        int timeOuts = 0;
        LTask* consumer = nullptr;
        uint32_t mask = 0;
        std::latch ready{1};
    } channel;
    LTask* consumer = CreateTask(
        "Consumer", 0,
        [](void* data, int /*argument*/) {
            auto* c = static_cast<Channel*>(data);
            LTask* self = GetTask();
            SystemLockGuard lock;
            c->consumer = self;
            c->mask = 1u << LTask::AllocSignal(self);
            c->ready.count_down();
            while (c->consumed < kProducers * kItems) {
                if (c->consumed < c->produced) {
                    ++c->consumed;
                    continue;
                }
                if (LTask::WaitSignals(self, c->mask, kLongTicks) == 0) {
                    ++c->timeOuts;
                }
            }
        },
        0, &channel, 0);
    ASSERT_NE(consumer, nullptr);
    channel.ready.wait();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&channel, p] {
            for (int i = 0; i < kItems; ++i) {
                {
                    SystemLockGuard lock;
                    ++channel.produced;
                }
                LTask::Signal(channel.consumer, channel.mask);
                if ((i + p) % 7 == 0) {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    ASSERT_TRUE(LTask::Join(consumer, LTask::kForever));
    EXPECT_EQ(channel.consumed, kProducers * kItems);
    EXPECT_EQ(channel.timeOuts, 0);
}

// A task that records the first signals it wakes up with: its own bit (8, the first every task
// gets) and the stop bit (9). Woken by the stop bit alone, it heard nothing else.
struct Listener {
    static constexpr uint32_t kOwn = 1u << 8;
    static constexpr uint32_t kStop = 1u << 9;

    void Start() {
        task = CreateTask("Listener", 0, Entry, 0, this, 0);
        ASSERT_NE(task, nullptr);
        ready.wait();
    }

    static void Entry(void* data, int /*argument*/) {
        auto* listener = static_cast<Listener*>(data);
        LTask* self = GetTask();
        const bool own = LTask::AllocSignal(self) == 8;
        const bool stop = LTask::AllocSignal(self) == 9;
        listener->ready.count_down();
        listener->heard = own && stop ? LTask::WaitSignalsForever(self, kOwn | kStop) : 0;
    }

    LTask* task = nullptr;
    std::latch ready{1};
    uint32_t heard = 0;
};

// A call through the pointer of a task that has ended acts on nothing and reports the end, however
// many tasks started since, also while the record the ended task had belongs to a live task.
TEST(LTaskTest, EndedTasksStayEndedWhileTheirRecordsServeOthers) {
    constexpr int kTasksSince = 1000;
    constexpr int kListeners = 8;
    LTask* brief = CreateTask(
        "Brief", 0, [](void*, int) {}, 0, nullptr, 0);
    ASSERT_NE(brief, nullptr);
    ASSERT_TRUE(LTask::Join(brief, kLongTicks));
    // Each of these takes the record an ended task left, as the listeners do after them.
    for (int i = 0; i < kTasksSince; ++i) {
        LTask* since = CreateTask(
            "Since", 0, [](void*, int) {}, 0, nullptr, 0);
        ASSERT_NE(since, nullptr);
        ASSERT_NE(since, brief);
        ASSERT_TRUE(LTask::Join(since, kLongTicks));
    }
    Listener listeners[kListeners];
    for (Listener& listener : listeners) {
        ASSERT_NO_FATAL_FAILURE(listener.Start());
        ASSERT_NE(listener.task, brief);
    }

    LTask::Signal(brief, ~LTask::kReservedSignals);
    EXPECT_EQ(LTask::AllocSignal(brief), -1);
    LTask::FreeSignal(brief, 8);
    int marker = 0;
    {
        SystemLockGuard lock;
        brief->SetUser(&marker);
    }
    EXPECT_TRUE(WaitTaskEnd(brief, kLongTicks));
    EXPECT_TRUE(LTask::Join(brief, kLongTicks));
    EXPECT_EQ(LTask::WaitSignals(brief, Listener::kOwn, kLongTicks), 0u);
    EXPECT_EQ(FindTaskByName("Brief"), nullptr);
    {
        SystemLockGuard lock;
        EXPECT_TRUE(brief->HasEnded());
        EXPECT_STREQ(brief->GetName(), "");
        EXPECT_EQ(brief->GetUser(), nullptr);
    }

    // Each listener wakes with the stop bit alone: nothing sent through the ended task reached it.
    for (Listener& listener : listeners) {
        LTask::Signal(listener.task, Listener::kStop);
    }
    for (Listener& listener : listeners) {
        ASSERT_TRUE(LTask::Join(listener.task, kLongTicks));
        EXPECT_EQ(listener.heard, Listener::kStop);
    }
}

TEST(LTaskTest, CreateTaskWhoseThreadCannotStartReturnsNull) {
    static_cast<void>(GetSysTicks()); // the clock's first reading starts a task of its own
    SimulateThreadStartFailures(1);
    EXPECT_EQ(CreateTask(
                  "Doomed", 0, [](void*, int) {}, 0, nullptr, 0),
              nullptr);
    SimulateThreadStartFailures(0);
    EXPECT_EQ(FindTaskByName("Doomed"), nullptr);
    // The next start works.
    std::atomic<bool> ran{false};
    RunAsTask("Healthy", [&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

struct UserWord {
    void* seen = nullptr;
};

// A creator sets the user word under the SystemLock right after CreateTask; the task sees it.
TEST(LTaskTest, TaskRunsAfterItsCreatorLeftTheLock) {
    UserWord word;
    static int marker = 0;
    SystemLockGuard lock;
    LTask* task = CreateTask(
        "User", 0,
        [](void* data, int /*argument*/) {
            SystemLockGuard inner;
            static_cast<UserWord*>(data)->seen = GetTask()->GetUser();
        },
        0, &word, 0);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetUser(), nullptr);
    task->SetUser(&marker);
    lock.Release();
    ASSERT_TRUE(LTask::Join(task, kLongTicks));
    EXPECT_EQ(word.seen, &marker);
}

TEST(LTaskTest, NamesAreCopiedAndFoundWithoutRegardToCase) {
    LTimerService service;
    ASSERT_TRUE(service.StartTask());
    LTask* timer = FindTaskByName("TIMER");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(GetTask("tImEr"), timer);
    {
        SystemLockGuard lock;
        EXPECT_STREQ(timer->GetName(), "Timer");
        EXPECT_EQ(timer->GetPriority(), 2);
    }
    EXPECT_EQ(FindTaskByName("Timer2"), nullptr);
    char name[] = "Copied";
    Sleeper sleeper;
    sleeper.Start(name);
    std::strcpy(name, "Other!");
    EXPECT_EQ(FindTaskByName("copied"), sleeper.task);
    EXPECT_EQ(FindTaskByName("other!"), nullptr);
    sleeper.Stop();
    EXPECT_TRUE(LTask::Join(sleeper.task, kLongTicks));
    // The program's folding, not ASCII only: code page 850 e acute (0x82) matches its capital
    // (0x90).
    Sleeper accented;
    accented.Start("Caf\x82");
    EXPECT_EQ(FindTaskByName("CAF\x90"), accented.task);
    accented.Stop();
    EXPECT_TRUE(LTask::Join(accented.task, kLongTicks));
}

size_t OwnStackSize() {
    size_t size = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

// Requests below 1 MiB run on the default stack; the conversion worker's 64 MiB is passed on.
TEST(LTaskTest, StackRequests) {
    constexpr int kWorkerStack = 64 << 20;
    struct Row {
        int requested;
        size_t stack = 0;
        int kept = 0;
    };
    Row rows[] = {{0}, {4096}, {0x40000}, {kWorkerStack}};
    for (Row& row : rows) {
        RunAsTask(
            "Stack",
            [&row] {
                row.stack = OwnStackSize();
                SystemLockGuard lock;
                row.kept = GetTask()->GetStackSize();
            },
            row.requested);
        EXPECT_EQ(row.kept, row.requested);
    }
    EXPECT_EQ(rows[1].stack, rows[0].stack);
    EXPECT_EQ(rows[2].stack, rows[0].stack);
    EXPECT_GE(rows[3].stack, static_cast<size_t>(kWorkerStack));
}

TEST(LTaskTest, JoinsThatReturnAtOnce) {
    Sleeper running;
    running.Start("Running");
    LTask* ended = CreateTask(
        "Ended", 0, [](void*, int) {}, 0, nullptr, 0);
    ASSERT_NE(ended, nullptr);
    ASSERT_TRUE(LTask::Join(ended, LTask::kForever));
    int notATask = 0;
    struct Row {
        const char* name;
        LTask* task;
        int ticks;
        bool result;
    };
    const Row rows[] = {
        {"ended", ended, 0, true},
        {"ended, long time-out", ended, LTask::kForever, true},
        {"never a task", reinterpret_cast<LTask*>(&notATask), LTask::kForever, true},
        {"running, time-out 0", running.task, 0, false},
        {"running, negative time-out", running.task, -5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WaitTaskEnd(row.task, row.ticks), row.result);
    }
    running.Stop();
    EXPECT_TRUE(LTask::Join(running.task, kLongTicks));
}

// A task waiting for its own end would wait for ever: it gets false at once.
TEST(LTaskTest, SelfJoinReturnsFalseAtOnce) {
    bool joined = true;
    RunAsTask("Self", [&joined] { joined = LTask::Join(GetTask(), LTask::kForever); });
    EXPECT_FALSE(joined);
}

TEST(LTaskTest, TwoJoinersBothSeeTheEnd) {
    Sleeper sleeper;
    sleeper.Start("Joined");
    int joining = 0; // Guarded by the SystemLock.
    bool results[2] = {false, false};
    std::vector<std::thread> joiners;
    for (bool& result : results) {
        joiners.emplace_back([&sleeper, &joining, &result] {
            SystemLockGuard lock;
            ++joining;
            // The join registers before it gives the lock up: once the test thread holds the
            // lock and counts two, both joiners wait.
            result = LTask::Join(sleeper.task, LTask::kForever);
        });
    }
    for (;;) {
        SystemLockGuard lock;
        if (joining == 2) {
            break;
        }
        lock.Release();
        std::this_thread::yield();
    }
    sleeper.Stop();
    for (auto& joiner : joiners) {
        joiner.join();
    }
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
}

// A thread that ends without ending its task leaves the record registered; a join notices the
// thread is gone.
TEST(LTaskTest, JoinNoticesAThreadThatVanished) {
    LTask* task = CreateTask(
        "Vanished", 0, [](void*, int) { ExitThread(5); }, 0, nullptr, 0);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(LTask::Join(task, LTask::kForever));
    EXPECT_EQ(FindTaskByName("Vanished"), task);
    EXPECT_TRUE(LTask::Join(task, LTask::kForever));
}

// There is no console window on Linux: the look-up finds nothing and says why.
TEST(FindConsoleWindowTest, FindsNothingOnLinux) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindConsoleWindow(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

} // namespace
