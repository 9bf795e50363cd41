#pragma once

// The key tree of one hive and its text form, shared by the registry stores
// (RegistryMemory.cpp, RegistryFile.cpp) and the registry calls (Registry.cpp), and exported for
// the fuzz targets of the text form, which read it without a file.

#include "platform/win/RegistryBackend.h"
#include "platform/win/Win32Types.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace win32_registry {

/// The longest key name, in bytes, and the deepest key, in levels below the hive's root.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxKeyDepth = 512;

/// Checks a key path as RegistryBackend takes it: ERROR_BAD_PATHNAME for an empty name (a
/// leading or trailing '\' or two in a row), ERROR_INVALID_PARAMETER for a name longer than
/// kMaxKeyNameLength or more than kMaxKeyDepth names, else ERROR_SUCCESS. The empty path (the
/// root) passes.
[[nodiscard]] DWORD CheckKeyPath(std::string_view path) noexcept;

/// Orders names as Win32 compares them: without regard to case, Windows code-page letters folded.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

/// The Win32 name of a hive ("HKEY_CURRENT_USER").
[[nodiscard]] const char* HiveName(RegistryHive hive) noexcept;

/// A stored value: a type number and bytes, kept as given.
struct RegistryValue {
    DWORD type = 0;
    std::string data;
};

/// Copies `value` into `type` and `data` as RegistryBackend::QueryValue does:
/// ERROR_FILE_NOT_FOUND for a null `value`, ERROR_NOT_ENOUGH_MEMORY when the copy cannot be made
/// (outputs untouched then), else ERROR_SUCCESS.
[[nodiscard]] DWORD CopyValue(const RegistryValue* value, DWORD& type, std::string& data) noexcept;

/// One key. Invariants: the map keys are the names as first created (case kept) and no two
/// differ only in case; a subkey's name is 1 to kMaxKeyNameLength bytes without '\'; the tree is
/// at most kMaxKeyDepth levels deep.
struct RegistryKey {
    std::map<std::string, RegistryValue, NoCaseLess> values;
    std::map<std::string, std::unique_ptr<RegistryKey>, NoCaseLess> subkeys;
};

/// The keys of one hive below its always-present root key. Paths are as RegistryBackend says;
/// every operation may throw std::bad_alloc, after which the tree is still well-formed (a key
/// may have been created).
class RegistryTree {
public:
    /// Finds the key at `path`; null when it is missing.
    [[nodiscard]] const RegistryKey* Find(std::string_view path) const;

    /// Finds the value `name` of the key at `path`; null when the key or the value is missing.
    [[nodiscard]] const RegistryValue* FindValue(std::string_view path,
                                                 std::string_view name) const;

    /// Finds or creates the key at `path` and its parents; `created` tells whether the key
    /// itself was new.
    RegistryKey& Create(std::string_view path, bool& created);

    /// Stores the value, creating its key; false when the tree already held exactly this value
    /// (type, bytes and key), so nothing changed.
    bool Set(std::string_view path, std::string_view name, DWORD type, std::string_view data);

    /// The text form of the tree (see RegistryTree.cpp for the grammar); `hiveName` goes into
    /// its first comment.
    [[nodiscard]] std::string ToText(const char* hiveName) const;

    /// Replaces the tree by the one the text describes. An empty text is an empty tree. On a
    /// text that breaks the grammar returns false with `error` saying where and why ("line 3:
    /// bad escape"), and leaves the tree unchanged.
    [[nodiscard]] bool FromText(std::string_view text, std::string& error);

private:
    RegistryKey m_root;
};

} // namespace win32_registry

#pragma GCC visibility pop
