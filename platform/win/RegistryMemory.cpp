// The registry store in memory: one key tree per hive, gone with the store. Tests run on it.

#include "platform/win/LastError.h"
#include "platform/win/RegistryBackend.h"
#include "platform/win/RegistryTree.h"

#include <new>

namespace {

using win32_registry::RegistryTree;

// Calls change or search the hive's tree directly, with no lock here, so callers must make them
// one at a time.
class MemoryRegistryBackend final : public RegistryBackend {
public:
    DWORD CreateKey(RegistryHive hive, std::string_view path, bool& created) noexcept override {
        try {
            // For path "A\B" with only "A" present, `created` ends true; with both present, or for
            // the empty path, it ends false.
            static_cast<void>(Tree(hive).Create(path, created));
            return ERROR_SUCCESS;
        } catch (const std::bad_alloc&) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }

    DWORD SetValue(RegistryHive hive, std::string_view path, std::string_view name, DWORD type,
                   std::string_view data) noexcept override {
        try {
            // Set's result only tells whether anything changed; with no file to rewrite, it is not
            // needed.
            static_cast<void>(Tree(hive).Set(path, name, type, data));
            return ERROR_SUCCESS;
        } catch (const std::bad_alloc&) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }

    DWORD QueryValue(RegistryHive hive, std::string_view path, std::string_view name, DWORD& type,
                     std::string& data) noexcept override {
        // A missing key or value arrives as null, which CopyValue turns into ERROR_FILE_NOT_FOUND.
        return win32_registry::CopyValue(Tree(hive).FindValue(path, name), type, data);
    }

private:
    // The enumerators index the array, 0 to 2, so a new hive needs a larger kRegistryHiveCount.
    RegistryTree& Tree(RegistryHive hive) noexcept { return m_trees[static_cast<int>(hive)]; }

    RegistryTree m_trees[kRegistryHiveCount];
};

} // namespace

std::unique_ptr<RegistryBackend> MakeMemoryRegistryBackend() {
    return std::make_unique<MemoryRegistryBackend>();
}
