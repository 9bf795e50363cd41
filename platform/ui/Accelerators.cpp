/*
 * Keeps, per module, a look-up callback for accelerator tables and the handles made from its
 * answers. SetModuleAcceleratorTables has to register a module first; LoadAcceleratorsA then asks
 * the callback and caches the record, and CopyAcceleratorTableA finds that record again by its
 * address. One mutex guards the list. The entries are not copied on loading, so the callback's
 * arrays must outlive the handles.
 */
#include "platform/ui/Accelerators.h"

#include "platform/win/LastError.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// The record a handle points at.
struct HACCEL__ {
    UINT id;
    const ACCEL* entries;
    int count;
};

namespace {

struct ModuleTables {
    HINSTANCE module;
    AcceleratorTableLookup lookup;
    // Held by pointer, so a handle keeps its address when the vector grows or the module's record
    // moves.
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

} // namespace

// A second call for a module replaces its look-up, and a null look-up removes the module. Both
// free the handles loaded so far, so callers must have dropped them.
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
    if (lookup != nullptr) {
        try {
            all.push_back({module, lookup, {}});
        } catch (const std::bad_alloc&) {
            // No room for the look-up: its tables stay missing, as LoadAcceleratorsA then reports.
        }
    }
}

HACCEL LoadAcceleratorsA(HINSTANCE module, LPCSTR name) noexcept {
    const auto number = reinterpret_cast<uintptr_t>(name);
    std::lock_guard<std::mutex> guard(TablesLock());
    ModuleTables* tables = FindModule(module);
    // A value above 0xFFFF is a pointer to a string name; the look-up takes numeric ids only.
    if (tables == nullptr || number > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto id = static_cast<UINT>(number);
    for (const auto& table : tables->loaded) {
        if (table->id == id) {
            return table.get();
        }
    }
    int count = 0;
    // Runs with the lock held: the callback must not call these functions, as the mutex is not
    // recursive.
    const ACCEL* entries = tables->lookup(id, count);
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

// The handle is compared as an address before anything is read through it. For a table of 5
// entries, a null buffer returns 5, a count of 3 copies 3 and a count of -1 copies none.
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
            const int copied = std::clamp(count, 0, loaded->count);
            std::copy_n(loaded->entries, copied, entries);
            return copied;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}
