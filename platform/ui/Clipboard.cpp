#include "platform/ui/Clipboard.h"

#include "platform/ui/GlobalMemory.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <map>
#include <mutex>
#include <new>

namespace {

constexpr DWORD kNobody = 0;

// The process's clipboard. Made on first use and never destroyed, so that the blocks on it stay
// reachable until the process ends.
//
// Invariants: `opener` is the Win32 id of the thread that holds the clipboard open, or kNobody
// (thread ids start at 1). Every handle in `data` is a live global-memory block owned by the
// clipboard, at most one per format.
struct ClipboardState {
    std::mutex mutex;
    DWORD opener = kNobody;       // Guarded by mutex.
    std::map<UINT, HGLOBAL> data; // Guarded by mutex.
};

ClipboardState& State() {
    static ClipboardState* state = new ClipboardState;
    return *state;
}

// True when the calling thread holds the clipboard open; otherwise records
// ERROR_CLIPBOARD_NOT_OPEN. Called with the mutex held.
bool HeldByCaller(const ClipboardState& state) {
    if (state.opener == GetCurrentThreadId()) {
        return true;
    }
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

} // namespace

BOOL OpenClipboard(HWND owner) noexcept {
    if (owner != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    const DWORD self = GetCurrentThreadId();
    if (state.opener != kNobody && state.opener != self) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    state.opener = self;
    return TRUE;
}

BOOL CloseClipboard() noexcept {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!HeldByCaller(state)) {
        return FALSE;
    }
    state.opener = kNobody;
    return TRUE;
}

BOOL EmptyClipboard() noexcept {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!HeldByCaller(state)) {
        return FALSE;
    }
    for (const auto& [format, memory] : state.data) {
        static_cast<void>(GlobalFree(memory));
    }
    state.data.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) noexcept {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!HeldByCaller(state)) {
        return nullptr;
    }
    if (memory == nullptr || GlobalLock(memory) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    try {
        HGLOBAL& slot = state.data[format];
        if (slot != nullptr && slot != memory) {
            static_cast<void>(GlobalFree(slot));
        }
        slot = memory;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return memory;
}

HANDLE GetClipboardData(UINT format) noexcept {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!HeldByCaller(state)) {
        return nullptr;
    }
    const auto found = state.data.find(format);
    SetLastError(ERROR_SUCCESS);
    return found != state.data.end() ? found->second : nullptr;
}
