#pragma once

// The store behind the registry calls (Registry.h), and the one place that chooses it.
//
// Two stores exist: one in memory, for tests, and one in text files, for the program: a file per
// hive in the store folder (RegistryStoreFolder), rewritten through a temporary file and a
// rename on every change and read again whenever another process has changed it. Key names are
// data inside those files, never parts of a file name, so no key reaches outside the store.

#include "platform/win/Win32Types.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

/// The hives a store keeps, one tree of keys each.
enum class RegistryHive : uint8_t {
    ClassesRoot,
    CurrentUser,
    LocalMachine,
};

inline constexpr int kRegistryHiveCount = 3;

/// A store of keys and values. The registry calls check every argument and call a store with
/// their lock held, one call at a time; a store used outside them needs a lock of its own.
///
/// Paths are the components of a key below its hive's root, joined by '\'; every component is
/// 1 to 255 bytes without '\' and there are at most 512 of them; the empty path is the root. Key
/// and value names compare without regard to case (Windows code-page letters fold).
class RegistryBackend {
public:
    virtual ~RegistryBackend() = default;

    /// Creates the key `path` with every missing key above it; `created` tells whether the key
    /// itself was missing. Returns a Win32 error number.
    [[nodiscard]] virtual DWORD CreateKey(RegistryHive hive, std::string_view path,
                                          bool& created) noexcept = 0;

    /// Stores the value `name` of the key `path` as `type` and `data`, creating the key when it
    /// is missing. Returns a Win32 error number; on failure the store keeps what it had.
    [[nodiscard]] virtual DWORD SetValue(RegistryHive hive, std::string_view path,
                                         std::string_view name, DWORD type,
                                         std::string_view data) noexcept = 0;

    /// Copies the value `name` of the key `path` into `type` and `data`. Returns
    /// ERROR_FILE_NOT_FOUND when the key or the value is missing (outputs untouched), else a
    /// Win32 error number.
    [[nodiscard]] virtual DWORD QueryValue(RegistryHive hive, std::string_view path,
                                           std::string_view name, DWORD& type,
                                           std::string& data) noexcept = 0;
};

/// A store in memory, empty when made.
[[nodiscard]] std::unique_ptr<RegistryBackend> MakeMemoryRegistryBackend();

/// A store in the files of `folder` (a Linux path), which is made, for the user alone, with its
/// parents by the first call that may change the store (CreateKey or SetValue). Each hive is the
/// file "<hive name>.txt", e.g. "HKEY_CURRENT_USER.txt". Several stores, in one process or in
/// several, may share a folder; a call waits at most 10 s for another to finish, then fails with
/// ERROR_TIMEOUT (they take turns by a lock on the folder's file kRegistryLockFileName).
[[nodiscard]] std::unique_ptr<RegistryBackend> MakeFileRegistryBackend(std::string folder);

/// The file in a file store's folder whose lock the store's calls take turns by.
inline constexpr const char* kRegistryLockFileName = "registry.lock";

/// The same with another longest wait for the folder's lock.
[[nodiscard]] std::unique_ptr<RegistryBackend>
MakeFileRegistryBackend(std::string folder, std::chrono::milliseconds lockWait);

/// The folder of the program's store: $VORPANE_CONFIG_DIR when it is set and not empty, else
/// $XDG_CONFIG_HOME/vorpane when that is an absolute path, else $HOME/.config/vorpane; empty
/// when none of them is set.
[[nodiscard]] std::string RegistryStoreFolder();

/// Puts `backend` behind the registry calls and returns the store that was there (null while the
/// program's default store was never made). A null `backend` brings back the default: the file
/// store in RegistryStoreFolder, made on first use. Keys opened before stay open and reach the
/// new store under their paths. Tests use it to run on a store of their own.
std::unique_ptr<RegistryBackend> SetRegistryBackend(std::unique_ptr<RegistryBackend> backend);

#pragma GCC visibility pop
