#include "platform/user/Clipboard.h"

#include "platform/user/BackendInternal.h"
#include "platform/user/ClipboardInternal.h"
#include "platform/user/GlobalMemory.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr DWORD kNobody = 0;

// The process's clipboard. Made on first use and never destroyed, so that the blocks on it stay
// reachable until the process ends.
//
// Invariants: `opener` is the Win32 id of the thread that holds the clipboard open, or kNobody
// (thread ids start at 1). Every handle in `data` is a live global-memory block owned by the
// clipboard, at most one per format. `changed` tells that the opener emptied or set it since it
// opened it.
//
// Under the X11 backend the clipboard is the server's: while the process holds the CLIPBOARD
// selection, `data` is what other programs get; once another program took it, the event
// thread's next opening empties `data`, and GetClipboardData fills it from the selection's owner
// one format at a time.
struct ClipboardState {
    std::mutex mutex;
    DWORD opener = kNobody;       // Guarded by mutex.
    std::map<UINT, HGLOBAL> data; // Guarded by mutex.
    bool changed = false;         // Guarded by mutex.
};

// Frees every block. The mutex is held.
void FreeAll(ClipboardState& state) {
    for (const auto& [format, memory] : state.data) {
        static_cast<void>(GlobalFree(memory));
    }
    state.data.clear();
}

// The data another program holds on the server's clipboard in `format`, as a block the
// clipboard now owns; null when there is none. Called by the opener, without the mutex.
HGLOBAL FetchForeign(ClipboardState& state, UINT format) {
    std::vector<uint8_t> bytes;
    if (!ui::backend::FetchClipboard(format, bytes)) {
        return nullptr;
    }
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, bytes.size());
    void* at = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (at == nullptr) {
        static_cast<void>(GlobalFree(memory));
        return nullptr;
    }
    std::memcpy(at, bytes.data(), bytes.size());
    std::lock_guard lock(state.mutex);
    try {
        HGLOBAL& slot = state.data[format];
        if (slot != nullptr) {
            static_cast<void>(GlobalFree(slot));
        }
        slot = memory;
    } catch (const std::bad_alloc&) {
        static_cast<void>(GlobalFree(memory));
        return nullptr;
    }
    return memory;
}

ClipboardState& Board() {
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
    ClipboardState& state = Board();
    bool fresh = false;
    {
        std::lock_guard lock(state.mutex);
        const DWORD self = GetCurrentThreadId();
        if (state.opener != kNobody && state.opener != self) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        fresh = state.opener == kNobody;
        state.opener = self;
        if (fresh) {
            state.changed = false;
        }
    }
    // Another program's copy since the last opening replaced what the process put there.
    if (fresh && ui::backend::IsEventThread() && ui::backend::ClipboardIsForeign()) {
        std::lock_guard lock(state.mutex);
        FreeAll(state);
    }
    return TRUE;
}

BOOL CloseClipboard() noexcept {
    ClipboardState& state = Board();
    bool changed = false;
    {
        std::lock_guard lock(state.mutex);
        if (!HeldByCaller(state)) {
            return FALSE;
        }
        state.opener = kNobody;
        changed = std::exchange(state.changed, false);
    }
    if (changed) {
        // The server's clipboard is the process's from now on.
        ui::backend::ClaimClipboard();
    }
    return TRUE;
}

BOOL EmptyClipboard() noexcept {
    ClipboardState& state = Board();
    std::lock_guard lock(state.mutex);
    if (!HeldByCaller(state)) {
        return FALSE;
    }
    FreeAll(state);
    state.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) noexcept {
    ClipboardState& state = Board();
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
    state.changed = true;
    return memory;
}

HANDLE GetClipboardData(UINT format) noexcept {
    ClipboardState& state = Board();
    {
        std::lock_guard lock(state.mutex);
        if (!HeldByCaller(state)) {
            return nullptr;
        }
        const auto found = state.data.find(format);
        SetLastError(ERROR_SUCCESS);
        if (found != state.data.end()) {
            return found->second;
        }
        if (state.changed) {
            return nullptr; // The opener's own clipboard, not yet the server's.
        }
    }
    // Nobody else changes the clipboard while the caller holds it open: the mutex can go while
    // the owner of the server's clipboard answers.
    if (!ui::backend::IsEventThread() || !ui::backend::ClipboardIsForeign()) {
        return nullptr;
    }
    HANDLE fetched = FetchForeign(state, format);
    SetLastError(ERROR_SUCCESS);
    return fetched;
}

namespace ui {

bool ClipboardContents(UINT format, std::vector<uint8_t>& bytes) noexcept {
    ClipboardState& state = ::Board();
    std::lock_guard lock(state.mutex);
    const auto found = state.data.find(format);
    if (found == state.data.end()) {
        return false;
    }
    const auto* at = static_cast<const uint8_t*>(GlobalLock(found->second));
    if (at == nullptr) {
        return false;
    }
    try {
        bytes.assign(at, at + GlobalSize(found->second));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace ui
