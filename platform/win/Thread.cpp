#include "platform/win/Thread.h"

#include "platform/win/KernelInternal.h"
#include "platform/win/LastError.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

using win32_kernel::KernelLock;
using win32_kernel::Object;
using win32_kernel::ObjectKind;
using win32_kernel::ThreadState;

namespace {

constinit std::atomic<DWORD> g_nextThreadId{1};
constinit std::atomic<int> g_simulatedFailures{0};

// Set by the thread start before the thread's state is made, so that the id reported by
// CreateThread is the thread's own; otherwise taken from the counter on first use.
thread_local DWORD t_threadId = 0;

// The calling thread's state, and whether its end-of-thread hook has already run.
constinit thread_local ThreadState* t_state = nullptr;
constinit thread_local bool t_retired = false;

// Destroyed with the thread's other thread-local objects: retires and frees its state.
struct Retirer {
    ~Retirer() {
        t_retired = true;
        ThreadState* state = t_state;
        t_state = nullptr;
        if (state != nullptr) {
            state->Retire();
            delete state;
        }
    }
};

// What a new thread needs from its creator; the thread frees it.
struct StartBlock {
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
    Object* thread;
    DWORD id;
};

void* ThreadMain(void* argument) {
    StartBlock block = *static_cast<StartBlock*>(argument);
    delete static_cast<StartBlock*>(argument);
    t_threadId = block.id;
    ThreadState& self = win32_kernel::Self();
    {
        std::lock_guard lock(KernelLock());
        self.thread = block.thread;
    }
    // The state's retirement, when the thread ends, publishes the exit code.
    self.exitCode = block.start(block.parameter);
    return nullptr;
}

size_t RoundStackSize(SIZE_T requested) noexcept {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
    const size_t smallest = static_cast<size_t>(PTHREAD_STACK_MIN);
    size_t size = requested < smallest ? smallest : requested;
    if (size > std::numeric_limits<size_t>::max() - pageSize) {
        return size;
    }
    return (size + pageSize - 1) / pageSize * pageSize;
}

} // namespace

namespace win32_kernel {

ThreadState::ThreadState() noexcept : id(GetCurrentThreadId()) {}

void ThreadState::Retire() noexcept {
    std::lock_guard lock(KernelLock());
    while (ownedHead != nullptr) {
        Object* mutex = ownedHead;
        UnlinkOwned(mutex);
        mutex->abandoned = true;
        NotifyWaiters(mutex);
    }
    if (thread != nullptr) {
        thread->exitCode = exitCode;
        thread->signalled = true;
        NotifyWaiters(thread);
        ReleaseObject(thread);
        thread = nullptr;
    }
}

ThreadState& Self() noexcept {
    if (t_state == nullptr) {
        t_state = new ThreadState;
        if (!t_retired) {
            // Arms the end-of-thread hook on the thread's first use of the layer.
            thread_local Retirer retirer;
            static_cast<void>(retirer);
        }
    }
    return *t_state;
}

DWORD NewThreadId() noexcept {
    for (;;) {
        const DWORD id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
        if (id != 0 && id != 0xFFFFFFFFu) {
            return id;
        }
    }
}

} // namespace win32_kernel

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    DWORD* threadId) noexcept {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (attributes != nullptr || creationFlags != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (g_simulatedFailures.load(std::memory_order_relaxed) > 0 &&
        g_simulatedFailures.fetch_sub(1, std::memory_order_relaxed) > 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Both are freed here until the handle table holds the object and the new thread the block.
    std::unique_ptr<Object> owned(new (std::nothrow) Object(ObjectKind::Thread));
    std::unique_ptr<StartBlock> block(new (std::nothrow)
                                          StartBlock{start, parameter, owned.get(), 0});
    if (owned == nullptr || block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // One hold for the handle, one for the running thread (dropped when the thread ends).
    owned->refs = 2;
    block->id = win32_kernel::NewThreadId();
    HANDLE handle;
    {
        std::lock_guard lock(KernelLock());
        handle = win32_kernel::InsertHandle(owned.get());
    }
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Object* const thread = owned.release();
    const DWORD id = block->id;

    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    if (error == 0) {
        error = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    }
    if (error == 0 && stackSize != 0) {
        error = pthread_attr_setstacksize(&attr, RoundStackSize(stackSize));
    }
    pthread_t posixThread;
    if (error == 0) {
        error = pthread_create(&posixThread, &attr, ThreadMain, block.get());
    }
    pthread_attr_destroy(&attr);
    if (error != 0) {
        {
            std::lock_guard lock(KernelLock());
            win32_kernel::RemoveHandle(handle);
            thread->refs = 1;
            win32_kernel::ReleaseObject(thread);
        }
        SetLastErrorFromErrno(error);
        return nullptr;
    }
    // The new thread frees the block.
    static_cast<void>(block.release());
    if (threadId != nullptr) {
        *threadId = id;
    }
    return handle;
}

void ExitThread(DWORD exitCode) {
    win32_kernel::Self().exitCode = exitCode;
    // Unwinds the stack; the thread's state is retired with its other thread-local objects.
    pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) noexcept {
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(KernelLock());
    Object* object = win32_kernel::LookupHandle(thread);
    if (object == nullptr || object->kind != ObjectKind::Thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId() noexcept {
    if (t_threadId == 0) {
        t_threadId = win32_kernel::NewThreadId();
    }
    return t_threadId;
}

DWORD GetCurrentProcessId() noexcept {
    return static_cast<DWORD>(::getpid());
}

void Sleep(DWORD milliseconds) noexcept {
    if (milliseconds == INFINITE) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(24));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SimulateThreadStartFailures(int count) noexcept {
    g_simulatedFailures.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId) noexcept {
    if (access != PROCESS_QUERY_LIMITED_INFORMATION || inheritHandle != FALSE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // A process of another user exists too (EPERM); an id beyond pid_t names none.
    if (processId == 0 || processId > static_cast<DWORD>(std::numeric_limits<pid_t>::max()) ||
        (::kill(static_cast<pid_t>(processId), 0) != 0 && errno != EPERM)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* process = new (std::nothrow) Object(ObjectKind::Process);
    if (process == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard lock(KernelLock());
    HANDLE handle = win32_kernel::InsertHandle(process);
    if (handle == nullptr) {
        delete process;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}
