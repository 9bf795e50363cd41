/*
 * Drives events, mutexes and the wait calls through their Win32 signatures and checks return
 * values together with the last error. Failing calls come from a table run against four prepared
 * handles. The other tests take objects through a sequence of waits, where a successful wait can
 * change the object and so decides what the next line expects. A timeout of 0 polls the state
 * without blocking, and INFINITE is used where another thread or the refusal of the call has to
 * end the wait. Helper threads are joined before the handles they use are closed.
 */
#include "platform/win/Sync.h"

#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Closes the handle at the end of a scope.
class ScopedHandle {
public:
    // Takes ownership of the handle. Null from a failed creation is accepted, so a test can check
    // get() afterwards.
    explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
    ~ScopedHandle() {
        if (m_handle != nullptr) {
            CloseHandle(m_handle);
        }
    }
    // A copy would close the same handle a second time.
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Returns an unnamed event that the caller must close; the flags follow the argument order of
// CreateEventA, reset kind before initial state.
HANDLE NewEvent(bool manualReset, bool set) {
    return CreateEventA(nullptr, manualReset ? TRUE : FALSE, set ? TRUE : FALSE, nullptr);
}

// The handles a failure row works on.
struct BadHandles {
    // Auto-reset and not set, so a wait on it alone would not be satisfied.
    HANDLE event;
    // Live but owned by nobody, which is what makes ReleaseMutex fail with ERROR_NOT_OWNER rather
    // than with a bad handle.
    HANDLE mutex;
    HANDLE closed;
    // Made from a number, not by a create call.
    HANDLE garbage;
};

// Every call with bad arguments or a handle that names no object of its kind fails, with the
// failure value and the last error of Win32.
TEST(SyncTest, BadArgumentsFailWithLastError) {
    ScopedHandle event(NewEvent(false, false));
    ScopedHandle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    // A plain HANDLE, since it is closed by hand and a ScopedHandle would close it again. It is
    // closed after the other two were created, so neither of them can have been given its value.
    HANDLE closed = NewEvent(false, false);
    ASSERT_EQ(CloseHandle(closed), TRUE);
    const BadHandles h = {event.get(), mutex.get(), closed,
                          reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFFFFF0))};

    struct Row {
        const char* call;
        // A plain function pointer: the lambdas capture nothing and get the handles as an
        // argument. BOOL results are cast to DWORD so that one column can hold both FALSE and
        // WAIT_FAILED.
        DWORD (*run)(const BadHandles& h);
        DWORD result;
        DWORD error;
    };
    const Row rows[] = {
        // Handles that name nothing.
        {"CloseHandle(null)", [](const BadHandles&) { return DWORD(CloseHandle(nullptr)); }, FALSE,
         ERROR_INVALID_HANDLE},
        {"CloseHandle(INVALID_HANDLE_VALUE)",
         [](const BadHandles&) { return DWORD(CloseHandle(INVALID_HANDLE_VALUE)); }, FALSE,
         ERROR_INVALID_HANDLE},
        {"CloseHandle(closed)", [](const BadHandles& h) { return DWORD(CloseHandle(h.closed)); },
         FALSE, ERROR_INVALID_HANDLE},
        {"CloseHandle(garbage)", [](const BadHandles& h) { return DWORD(CloseHandle(h.garbage)); },
         FALSE, ERROR_INVALID_HANDLE},
        {"SetEvent(closed)", [](const BadHandles& h) { return DWORD(SetEvent(h.closed)); }, FALSE,
         ERROR_INVALID_HANDLE},
        {"WaitForSingleObject(null)",
         [](const BadHandles&) { return WaitForSingleObject(nullptr, 0); }, WAIT_FAILED,
         ERROR_INVALID_HANDLE},
        {"WaitForSingleObject(closed, INFINITE)",
         [](const BadHandles& h) { return WaitForSingleObject(h.closed, INFINITE); }, WAIT_FAILED,
         ERROR_INVALID_HANDLE},
        {"WaitForMultipleObjects(any, null among them)",
         [](const BadHandles& h) {
             // The event is not set and the timeout is INFINITE, so the null has to be refused up
             // front; a wait that merely skipped it would hang the test.
             HANDLE handles[2] = {h.event, nullptr};
             return WaitForMultipleObjects(2, handles, FALSE, INFINITE);
         },
         WAIT_FAILED, ERROR_INVALID_HANDLE},
        // Handles of the wrong kind.
        {"SetEvent(mutex)", [](const BadHandles& h) { return DWORD(SetEvent(h.mutex)); }, FALSE,
         ERROR_INVALID_HANDLE},
        {"ResetEvent(mutex)", [](const BadHandles& h) { return DWORD(ResetEvent(h.mutex)); }, FALSE,
         ERROR_INVALID_HANDLE},
        {"ReleaseMutex(event)", [](const BadHandles& h) { return DWORD(ReleaseMutex(h.event)); },
         FALSE, ERROR_INVALID_HANDLE},
        {"GetExitCodeThread(event)",
         [](const BadHandles& h) {
             // A valid place for the code leaves the handle's kind as the only fault. The later
             // row with a null pointer uses the same event and expects ERROR_INVALID_PARAMETER, so
             // the pointer is judged before the handle.
             DWORD code = 0;
             return DWORD(GetExitCodeThread(h.event, &code));
         },
         FALSE, ERROR_INVALID_HANDLE},
        // Bad arguments.
        {"ReleaseMutex(not owned)",
         [](const BadHandles& h) { return DWORD(ReleaseMutex(h.mutex)); }, FALSE, ERROR_NOT_OWNER},
        {"WaitForMultipleObjects(0 handles)",
         [](const BadHandles& h) { return WaitForMultipleObjects(0, &h.event, FALSE, 0); },
         WAIT_FAILED, ERROR_INVALID_PARAMETER},
        {"WaitForMultipleObjects(65 handles)",
         [](const BadHandles& h) {
             // One more than the 64 objects Win32 lets a single wait take. The entries are all
             // live handles, so only the count is wrong.
             HANDLE handles[65];
             for (HANDLE& handle : handles) {
                 handle = h.event;
             }
             return WaitForMultipleObjects(65, handles, FALSE, 0);
         },
         WAIT_FAILED, ERROR_INVALID_PARAMETER},
        {"WaitForMultipleObjects(null array)",
         [](const BadHandles&) { return WaitForMultipleObjects(1, nullptr, FALSE, 0); },
         WAIT_FAILED, ERROR_INVALID_PARAMETER},
        {"WaitForMultipleObjects(all, one object twice)",
         [](const BadHandles& h) {
             // The mutex is free and could be taken twice by one thread, yet a repeated object in
             // a wait for all is an error, not a wait.
             HANDLE handles[2] = {h.mutex, h.mutex};
             return WaitForMultipleObjects(2, handles, TRUE, INFINITE);
         },
         WAIT_FAILED, ERROR_INVALID_PARAMETER},
        {"GetExitCodeThread(null code)",
         [](const BadHandles& h) { return DWORD(GetExitCodeThread(h.event, nullptr)); }, FALSE,
         ERROR_INVALID_PARAMETER},
        // What the layer cannot honour.
        {"CreateEventA(named)",
         [](const BadHandles&) {
             return DWORD(CreateEventA(nullptr, FALSE, FALSE, "Global\\x") != nullptr);
         },
         FALSE, ERROR_NOT_SUPPORTED},
        {"CreateMutexA(named)",
         [](const BadHandles&) { return DWORD(CreateMutexA(nullptr, FALSE, "x") != nullptr); },
         FALSE, ERROR_NOT_SUPPORTED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Cleared first, so an error left by the row before cannot satisfy the check below.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(row.run(h), row.result);
        EXPECT_EQ(GetLastError(), row.error);
    }
}

// An auto-reset event releases one wait and resets; a manual-reset event stays set.
TEST(SyncTest, EventResetKinds) {
    struct Row {
        const char* name;
        bool manualReset;
        bool initiallySet;
        // Results of two polls in a row with nothing between them; the second shows whether the
        // first used up the signal.
        DWORD first;
        DWORD second;
    };
    const Row rows[] = {
        {"auto, not set", false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"auto, set", false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"manual, not set", true, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"manual, set", true, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedHandle event(NewEvent(row.manualReset, row.initiallySet));
        ASSERT_NE(event.get(), nullptr);
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), row.first);
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), row.second);
        // Resetting succeeds whether or not the event is still set, and brings the four rows to
        // the same state before the set that follows.
        EXPECT_EQ(ResetEvent(event.get()), TRUE);
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
        EXPECT_EQ(SetEvent(event.get()), TRUE);
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    }
}

// A mutex is recursive for its owner, refused to others until its last release, and only its
// owner may release it.
TEST(SyncTest, MutexIsRecursiveAndOwned) {
    // Created already owned by this thread, at depth 1.
    ScopedHandle mutex(CreateMutexA(nullptr, TRUE, nullptr));
    ASSERT_NE(mutex.get(), nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0); // depth 2
    // Ownership belongs to a thread, so each try needs a new one. It releases even after a
    // timeout, to show that a thread that is not the owner is refused, and reads the error on that
    // same thread because the last error is kept per thread. An error of 0 means the release
    // succeeded.
    auto otherTry = [&mutex] {
        DWORD result = 0;
        DWORD error = 0;
        std::thread other([&] {
            result = WaitForSingleObject(mutex.get(), 0);
            error = ReleaseMutex(mutex.get()) == FALSE ? GetLastError() : 0;
        });
        other.join();
        return std::pair<DWORD, DWORD>(result, error);
    };
    EXPECT_EQ(otherTry(), std::make_pair(WAIT_TIMEOUT, ERROR_NOT_OWNER));
    // Depth goes from 2 to 1, so the next try still times out; the second release brings it to 0.
    EXPECT_EQ(ReleaseMutex(mutex.get()), TRUE);
    EXPECT_EQ(otherTry(), std::make_pair(WAIT_TIMEOUT, ERROR_NOT_OWNER));
    EXPECT_EQ(ReleaseMutex(mutex.get()), TRUE);
    // Free now: the other thread takes it and gives it back (its release succeeds).
    EXPECT_EQ(otherTry(), std::make_pair(WAIT_OBJECT_0, DWORD{0}));
    EXPECT_EQ(ReleaseMutex(mutex.get()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

// Waiting for any takes the first signalled object only; waiting for all takes everything at
// once or nothing.
TEST(SyncTest, WaitAnyAndWaitAll) {
    ScopedHandle first(NewEvent(false, false));
    ScopedHandle second(NewEvent(false, true));
    ScopedHandle third(NewEvent(false, true));
    HANDLE events[3] = {first.get(), second.get(), third.get()};
    // The first event is not set, so the answer is index 1, and only that event is reset. The next
    // call therefore finds index 2, and the third finds nothing.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);

    // All: a busy mutex holds the wait back and the set event stays set.
    ScopedHandle event(NewEvent(false, true));
    ScopedHandle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread owner([&] {
        WaitForSingleObject(mutex.get(), INFINITE);
        held = true;
        while (!release) {
            std::this_thread::yield();
        }
        ReleaseMutex(mutex.get());
    });
    // Without this wait the main thread could reach the mutex before the owner does and find it
    // free.
    while (!held) {
        std::this_thread::yield();
    }
    HANDLE both[2] = {event.get(), mutex.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0); // it was still set
    // The poll above used up the signal. Setting it again leaves the mutex as the only thing the
    // next wait for all has to wait for.
    SetEvent(event.get());
    release = true;
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
    owner.join();
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT); // taken by the wait for all
    // Succeeds only because the wait for all made this thread the owner.
    EXPECT_EQ(ReleaseMutex(mutex.get()), TRUE);
}

// A thread blocked on an event wakes when another thread sets it.
TEST(SyncTest, BlockedWaitWakesOnSet) {
    // Either thread may come first. An event set before the wait starts stays set until a wait
    // takes it, so both orders must end in WAIT_OBJECT_0; the rounds give both a chance to happen.
    for (int round = 0; round < 100; ++round) {
        ScopedHandle event(NewEvent(false, false));
        // Starts as a failure, so a result that was not written cannot pass.
        DWORD result = WAIT_FAILED;
        std::thread waiter([&] { result = WaitForSingleObject(event.get(), INFINITE); });
        SetEvent(event.get());
        waiter.join();
        ASSERT_EQ(result, WAIT_OBJECT_0);
    }
}

// A mutex whose owner ends without releasing it goes to the next waiter, marked abandoned once.
TEST(SyncTest, MutexOfEndedOwnerIsAbandoned) {
    ScopedHandle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    std::thread owner([&] { WaitForSingleObject(mutex.get(), INFINITE); });
    owner.join();
    // An abandoned wait still gives ownership, hence the release after it. The wait that follows
    // returns plain WAIT_OBJECT_0 because the mark is gone.
    EXPECT_EQ(WaitForSingleObject(mutex.get(), INFINITE), WAIT_ABANDONED_0);
    EXPECT_EQ(ReleaseMutex(mutex.get()), TRUE);
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(ReleaseMutex(mutex.get()), TRUE);
}

} // namespace
