/*
 * Keeps, per module, a look-up function and the accelerator tables loaded through it, and turns
 * matching key messages into WM_COMMAND. SetModuleAcceleratorTables must register a module before
 * LoadAcceleratorsA can find its tables. A handle is the address of a record held here, and calls
 * that take one compare it with the records instead of following it. One mutex guards this shared
 * state. TranslateAcceleratorA holds it only while copying the entries, and matches and sends
 * after releasing it.
 */
#include "platform/user/Accelerators.h"

#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// The record a handle points at.
struct HACCEL__ {
    UINT id;
    // Borrowed from the module's look-up and not copied, so loading a table costs one small
    // record.
    const ACCEL* entries;
    int count;
};

namespace {

struct ModuleTables {
    HINSTANCE module;
    AcceleratorTableLookup lookup;
    // Each record has its own allocation, so handles stay valid when this vector or the list of
    // modules grows and moves its elements.
    std::vector<std::unique_ptr<HACCEL__>> loaded;
};

std::mutex& TablesLock() {
    static std::mutex lock;
    return lock;
}

std::vector<ModuleTables>& Tables() {
    static auto* tables = new std::vector<ModuleTables>(); // Never destroyed: used until exit.
    return *tables;
}

// The module's entry, or null; under the lock.
ModuleTables* FindModule(HINSTANCE module) {
    for (ModuleTables& tables : Tables()) {
        if (tables.module == module) {
            return &tables;
        }
    }
    return nullptr;
}

// Copies the entries of a loaded table into `entries`; false when the handle names none.
bool CopyEntries(HACCEL table, std::vector<ACCEL>& entries) {
    std::lock_guard<std::mutex> guard(TablesLock());
    for (const ModuleTables& tables : Tables()) {
        for (const auto& loaded : tables.loaded) {
            if (loaded.get() == table) {
                entries.assign(loaded->entries, loaded->entries + loaded->count);
                return true;
            }
        }
    }
    return false;
}

// Whether the key is held as the calling thread's last message was taken.
bool Held(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// Whether `entry` names the key or character of `message`.
bool Matches(const ACCEL& entry, const MSG& message) {
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool character = message.message == WM_CHAR || message.message == WM_SYSCHAR;
    // Modifiers must agree exactly in both directions: an entry for S with FVIRTKEY and FCONTROL
    // matches Ctrl+S but not Ctrl+Shift+S, because Shift is held and FSHIFT is not set.
    if ((entry.fVirt & FVIRTKEY) != 0) {
        return keyDown && message.wParam == entry.key &&
               Held(VK_SHIFT) == ((entry.fVirt & FSHIFT) != 0) &&
               Held(VK_CONTROL) == ((entry.fVirt & FCONTROL) != 0) &&
               Held(VK_MENU) == ((entry.fVirt & FALT) != 0);
    }
    // A character carries Shift and Control in its code; Alt shows in the message's context bit.
    const bool alt = (message.lParam & (LPARAM{1} << 29)) != 0;
    return character && message.wParam == entry.key && alt == ((entry.fVirt & FALT) != 0);
}

} // namespace

void SetModuleAcceleratorTables(HINSTANCE module, AcceleratorTableLookup lookup) noexcept {
    if (module == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(TablesLock());
    auto& all = Tables();
    const auto found = std::find_if(all.begin(), all.end(), [module](const ModuleTables& tables) {
        return tables.module == module;
    });
    if (found != all.end()) {
        // The tables of the old look-up go with it.
        found->loaded.clear();
        if (lookup != nullptr) {
            found->lookup = lookup;
        } else {
            all.erase(found);
        }
        return;
    }
    // Removing the look-up of a module that has none needs no work, so a null `lookup` falls
    // through here.
    if (lookup != nullptr) {
        try {
            all.push_back({module, lookup, {}});
        } catch (const std::bad_alloc&) {
            // No room for the look-up: its tables stay missing, as LoadAcceleratorsA then reports.
        }
    }
}

HACCEL LoadAcceleratorsA(HINSTANCE module, LPCSTR name) noexcept {
    // A number made by MAKEINTRESOURCEA fits in 16 bits; a greater value is the address of a text.
    const auto number = reinterpret_cast<uintptr_t>(name);
    std::lock_guard<std::mutex> guard(TablesLock());
    ModuleTables* tables = FindModule(module);
    if (tables == nullptr || number > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto id = static_cast<UINT>(number);
    // A table loaded before is returned without asking the look-up again, which keeps its handle
    // the same.
    for (const auto& table : tables->loaded) {
        if (table->id == id) {
            return table.get();
        }
    }
    int count = 0;
    // The look-up runs with the mutex held, and the mutex is not recursive, so it must not call
    // back into functions here that take it.
    const ACCEL* entries = tables->lookup(id, count);
    // A count of 0 is accepted and gives an empty table. Rejecting negative counts keeps the later
    // range copies and the clamp valid.
    if (entries == nullptr || count < 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    try {
        tables->loaded.push_back(std::make_unique<HACCEL__>(HACCEL__{id, entries, count}));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return tables->loaded.back().get();
}

int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count) noexcept {
    std::lock_guard<std::mutex> guard(TablesLock());
    for (const ModuleTables& tables : Tables()) {
        for (const auto& loaded : tables.loaded) {
            if (loaded.get() != table) {
                continue;
            }
            if (entries == nullptr) {
                return loaded->count;
            }
            // With a table of 4 entries, a `count` of 10 copies 4 and a `count` of -1 copies none.
            const int copied = std::clamp(count, 0, loaded->count);
            std::copy_n(loaded->entries, copied, entries);
            return copied;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message) noexcept {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsWindow(window) == FALSE) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Working on a copy lets the WM_COMMAND handler load, copy or remove tables: the mutex is free
    // by then, and the loop does not depend on the record.
    std::vector<ACCEL> entries;
    try {
        if (!CopyEntries(table, entries)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    for (const ACCEL& entry : entries) {
        if (Matches(entry, *message)) {
            // The 1 in the high word marks the command as coming from an accelerator: command
            // 0x0102 gives a wParam of 0x00010102.
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
            return TRUE;
        }
    }
    return FALSE;
}
