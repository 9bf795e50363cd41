/*
 * Starts threads through CreateThread and checks their exit codes, identifiers, stack sizes and
 * start failures, then the last error and its mapping from errno. The start routines report
 * through a Seen that the starter owns: the thread fills it in, and the starter reads it after
 * waiting for the thread's end, so it needs no lock but must outlive the thread.
 */
#include "platform/win/Thread.h"

#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>

namespace {

// What a started thread saw of itself.
struct Seen {
    DWORD id = 0;
    // Stays 0 when the thread cannot read its attributes, which fails the size checks.
    size_t stackSize = 0;
    HANDLE release = nullptr; // When set, the thread waits for it before it ends.
    // Borrowed counter; ExitEarly needs it set, Observe ignores it.
    std::atomic<int>* destroyed = nullptr;
};

// Records what the thread sees, then optionally blocks, so a test can look at it while it is
// surely still running.
DWORD Observe(LPVOID parameter) {
    auto* seen = static_cast<Seen*>(parameter);
    seen->id = GetCurrentThreadId();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &seen->stackSize);
        // A successful pthread_getattr_np leaves attributes that have to be destroyed.
        pthread_attr_destroy(&attr);
    }
    if (seen->release != nullptr) {
        WaitForSingleObject(seen->release, INFINITE);
    }
    return 42;
}

// Makes the unwinding of a stack visible from outside the thread.
struct CountsDestruction {
    std::atomic<int>* counter;
    ~CountsDestruction() { ++*counter; }
};

DWORD ExitEarly(LPVOID parameter) {
    CountsDestruction local{static_cast<Seen*>(parameter)->destroyed};
    // Does not return, so the routine has no return value and its exit code is 7.
    ExitThread(7);
}

// Starts `start` on a new thread and waits for its end; returns its exit code.
DWORD RunToEnd(LPTHREAD_START_ROUTINE start, Seen& seen, SIZE_T stackSize, DWORD* id) {
    HANDLE thread = CreateThread(nullptr, stackSize, start, &seen, 0, id);
    EXPECT_NE(thread, nullptr);
    if (thread == nullptr) {
        // Differs from the 42 and 7 that callers expect, so a failed start cannot look like a
        // normal end.
        return 0;
    }
    // The code is read after this wait; before the end it would be STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    return code;
}

// The thread is held on an event, so the first half does not depend on timing: it cannot end
// before SetEvent.
TEST(ThreadTest, ExitCodeIsStillActiveUntilTheThreadEnds) {
    Seen seen;
    seen.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, Observe, &seen, 0, &id);
    ASSERT_NE(thread, nullptr);
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    SetEvent(seen.release);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, 42u);
    // Compares the identifier CreateThread handed out with the one the thread read for itself.
    EXPECT_EQ(seen.id, id);
    EXPECT_NE(id, GetCurrentThreadId());
    CloseHandle(thread);
    // Closed last, after the thread that waited on it has ended.
    CloseHandle(seen.release);
}

// ExitThread ends the thread with its code, and the locals on its stack are destroyed.
TEST(ThreadTest, ExitThreadEndsWithCodeAndUnwinds) {
    std::atomic<int> destroyed{0};
    Seen seen;
    seen.destroyed = &destroyed;
    EXPECT_EQ(RunToEnd(ExitEarly, seen, 0, nullptr), 7u);
    EXPECT_EQ(destroyed.load(), 1);
}

// A requested stack size is honoured (the conversion worker asks for 64 MiB); 0 is the default.
TEST(ThreadTest, StackSizeIsHonoured) {
    // 64 << 20 is 67,108,864 bytes. The check below allows more, since a stack may be rounded up.
    constexpr SIZE_T kWorkerStack = 64u << 20;
    Seen big;
    RunToEnd(Observe, big, kWorkerStack, nullptr);
    EXPECT_GE(big.stackSize, kWorkerStack);
    Seen standard;
    RunToEnd(Observe, standard, 0, nullptr);
    EXPECT_GT(standard.stackSize, 0u);
    EXPECT_LT(standard.stackSize, kWorkerStack);
}

TEST(ThreadTest, StartFailuresAreReported) {
    Seen seen;
    struct Row {
        const char* name;
        LPTHREAD_START_ROUTINE start;
        DWORD flags;
        // How many of the next thread starts are made to fail.
        int simulatedFailures;
        DWORD error;
    };
    const Row rows[] = {
        {"no start routine", nullptr, 0, 0, ERROR_INVALID_PARAMETER},
        {"suspended start", Observe, 0x4, 0, ERROR_NOT_SUPPORTED},
        {"no room for a thread", Observe, 0, 1, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Armed anew for each row, so only the third row, with 1, meets a simulated failure.
        SimulateThreadStartFailures(row.simulatedFailures);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateThread(nullptr, 0, row.start, &seen, row.flags, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
    SimulateThreadStartFailures(0);
    // The simulation used itself up: the next start works.
    EXPECT_EQ(RunToEnd(Observe, seen, 0, nullptr), 42u);
}

TEST(ThreadTest, LastErrorBelongsToItsThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Any value but ERROR_SUCCESS, so the check proves that the new thread read its own, fresh
    // last error.
    DWORD seenThere = 1;
    std::thread other([&] {
        seenThere = GetLastError();
        SetLastError(ERROR_BUSY);
    });
    other.join();
    EXPECT_EQ(seenThere, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Each row is checked twice, through the returned value and through the calling thread's last
// error. Several errno values may share one Win32 code, as EACCES and EPERM do.
TEST(ThreadTest, ErrnoTable) {
    struct Row {
        int error;
        DWORD win32;
    };
    const Row rows[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {EEXIST, ERROR_FILE_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        // Not in the table: the generic failure.
        {EDOM, ERROR_GEN_FAILURE},
        {-3, ERROR_GEN_FAILURE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(Win32ErrorFromErrno(row.error), row.win32);
        SetLastErrorFromErrno(row.error);
        EXPECT_EQ(GetLastError(), row.win32);
    }
}

} // namespace
