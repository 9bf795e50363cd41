#include "platform/user/StringResource.h"

#include "platform/win/LastError.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct ModuleTable {
    HINSTANCE module;
    StringTableLookup lookup;
};

// A handful of modules at most: a list searched in full is enough. Guarded by its mutex, since a
// task may load a string while the plug-in registers.
std::mutex& StringTablesLock() {
    static std::mutex lock;
    return lock;
}

std::vector<ModuleTable>& StringTables() {
    static auto* tables = new std::vector<ModuleTable>(); // Never destroyed: used until exit.
    return *tables;
}

} // namespace

void SetModuleStringTable(HINSTANCE module, StringTableLookup lookup) noexcept {
    if (module == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(StringTablesLock());
    auto& tables = StringTables();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (it->module == module) {
            if (lookup != nullptr) {
                it->lookup = lookup;
            } else {
                tables.erase(it);
            }
            return;
        }
    }
    if (lookup != nullptr) {
        try {
            tables.push_back({module, lookup});
        } catch (...) {
            // No room for the table: its strings stay missing, as LoadStringA then reports.
        }
    }
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) noexcept {
    if (buffer == nullptr || size < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    StringTableLookup lookup = nullptr;
    {
        std::lock_guard<std::mutex> guard(StringTablesLock());
        for (const ModuleTable& table : StringTables()) {
            if (table.module == module) {
                lookup = table.lookup;
                break;
            }
        }
    }
    const char* text = lookup != nullptr ? lookup(id) : nullptr;
    if (text == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
