// The registry calls: argument checks, the table of open keys and the choice of the store. The
// keys and values themselves live in the store (RegistryMemory.cpp, RegistryFile.cpp).

#include "platform/win/Registry.h"

#include "platform/win/RegistryBackend.h"
#include "platform/win/RegistryTree.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace {

// An open key: where it is and what it may do. A key holds its path, not a node of the store,
// so it stays valid when the store reads its files again or is replaced.
struct OpenKey {
    RegistryHive hive;
    std::string path;
    REGSAM access;
};

// The registry's state, made on first use and never destroyed, so that a call from a destructor
// at exit still finds it. Invariants: handle values are multiples of 4 taken from `nextHandle`
// and never reused, so a closed handle never names a later key, and they stay far below the
// hives' values.
struct RegistryState {
    std::mutex mutex;
    std::unique_ptr<RegistryBackend> backend; // Guarded by mutex; null until the first call.
    std::map<uintptr_t, OpenKey> keys;        // Guarded by mutex.
    uintptr_t nextHandle = 4;                 // Guarded by mutex.
};

RegistryState& State() {
    static RegistryState* const state = new RegistryState;
    return *state;
}

// The store behind the calls; the program's file store when none was put there. The caller
// holds the state's mutex.
RegistryBackend& Backend(RegistryState& state) {
    if (state.backend == nullptr) {
        state.backend = MakeFileRegistryBackend(RegistryStoreFolder());
    }
    return *state.backend;
}

bool HiveOf(HKEY key, RegistryHive& hive) noexcept {
    if (key == HKEY_CLASSES_ROOT) {
        hive = RegistryHive::ClassesRoot;
    } else if (key == HKEY_CURRENT_USER) {
        hive = RegistryHive::CurrentUser;
    } else if (key == HKEY_LOCAL_MACHINE) {
        hive = RegistryHive::LocalMachine;
    } else {
        return false;
    }
    return true;
}

// Finds the key behind a handle, an open key or a hive's root with every right (as Win32 gives
// its predefined keys), and checks that it has the `right`: ERROR_INVALID_HANDLE or
// ERROR_ACCESS_DENIED otherwise. `hiveRoot` holds a hive's root for the caller. The caller holds
// the state's mutex.
DWORD FindKey(RegistryState& state, HKEY key, REGSAM right, OpenKey& hiveRoot,
              const OpenKey*& open) noexcept {
    if (HiveOf(key, hiveRoot.hive)) {
        hiveRoot.path.clear();
        hiveRoot.access = KEY_ALL_ACCESS;
        open = &hiveRoot;
    } else {
        const auto found = state.keys.find(reinterpret_cast<uintptr_t>(key));
        if (found == state.keys.end()) {
            return ERROR_INVALID_HANDLE;
        }
        open = &found->second;
    }
    return (open->access & right) != 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

} // namespace

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                        LPDWORD disposition) noexcept {
    if (subKey == nullptr || result == nullptr || reserved != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (className != nullptr || security != nullptr || options != REG_OPTION_NON_VOLATILE) {
        return ERROR_NOT_SUPPORTED;
    }
    RegistryState& state = State();
    const std::lock_guard lock(state.mutex);
    RegistryHive hive{};
    if (!HiveOf(key, hive)) {
        return state.keys.count(reinterpret_cast<uintptr_t>(key)) != 0 ? ERROR_NOT_SUPPORTED
                                                                       : ERROR_INVALID_HANDLE;
    }
    // One trailing separator is allowed: "Software\" is the key "Software".
    std::string_view path = subKey;
    if (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    DWORD error = win32_registry::CheckKeyPath(path);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    try {
        bool created = false;
        error = Backend(state).CreateKey(hive, path, created);
        if (error != ERROR_SUCCESS) {
            return error;
        }
        const uintptr_t handle = state.nextHandle;
        state.keys.emplace(handle, OpenKey{hive, std::string(path), access});
        state.nextHandle += 4;
        *result = reinterpret_cast<HKEY>(handle);
        if (disposition != nullptr) {
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LSTATUS RegCloseKey(HKEY key) noexcept {
    RegistryHive hive{};
    if (HiveOf(key, hive)) {
        return ERROR_SUCCESS;
    }
    RegistryState& state = State();
    const std::lock_guard lock(state.mutex);
    return state.keys.erase(reinterpret_cast<uintptr_t>(key)) != 0 ? ERROR_SUCCESS
                                                                   : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) noexcept {
    if (reserved != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    const std::lock_guard lock(state.mutex);
    OpenKey hiveRoot{};
    const OpenKey* open = nullptr;
    if (const DWORD error = FindKey(state, key, KEY_SET_VALUE, hiveRoot, open);
        error != ERROR_SUCCESS) {
        return error;
    }
    if (data == nullptr && size != 0) {
        return ERROR_NOACCESS;
    }
    try {
        return Backend(state).SetValue(
            open->hive, open->path, valueName != nullptr ? valueName : "", type,
            std::string_view(reinterpret_cast<const char*>(data), data != nullptr ? size : 0));
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size) noexcept {
    if (reserved != nullptr || (data != nullptr && size == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    const std::lock_guard lock(state.mutex);
    OpenKey hiveRoot{};
    const OpenKey* open = nullptr;
    if (const DWORD error = FindKey(state, key, KEY_QUERY_VALUE, hiveRoot, open);
        error != ERROR_SUCCESS) {
        return error;
    }
    DWORD storedType = 0;
    std::string stored;
    try {
        const DWORD error = Backend(state).QueryValue(
            open->hive, open->path, valueName != nullptr ? valueName : "", storedType, stored);
        if (error != ERROR_SUCCESS) {
            return error;
        }
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (type != nullptr) {
        *type = storedType;
    }
    const auto storedSize = static_cast<DWORD>(stored.size());
    if (data == nullptr) {
        if (size != nullptr) {
            *size = storedSize;
        }
        return ERROR_SUCCESS;
    }
    if (*size < storedSize) {
        *size = storedSize;
        return ERROR_MORE_DATA;
    }
    if (storedSize != 0) {
        std::memcpy(data, stored.data(), storedSize);
    }
    *size = storedSize;
    return ERROR_SUCCESS;
}

std::unique_ptr<RegistryBackend> SetRegistryBackend(std::unique_ptr<RegistryBackend> backend) {
    RegistryState& state = State();
    const std::lock_guard lock(state.mutex);
    state.backend.swap(backend);
    return backend;
}
