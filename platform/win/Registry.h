#pragma once

// The Win32 registry calls the system makes: create or open a key of a predefined hive, set and
// query its named values, close it. The keys and values live in a store behind the interface of
// RegistryBackend.h: in the program a text file per hive under the user's configuration folder,
// in tests a store in memory.
//
// Key paths are components separated by '\'; key names and value names compare without regard
// to case (the letters of the Windows code page fold) and keep the case they were created with.
// A value is a type number and a run of bytes; the store keeps both as given, so any value reads
// back exactly as it was written, whatever its type says.
//
// Every call returns its Win32 error number (ERROR_SUCCESS on success) and leaves the thread's
// last error alone, as the registry calls of Win32 do.

#include "platform/win/LastError.h"
#include "platform/win/Win32Types.h"

#pragma GCC visibility push(default)

/// An open registry key, or a predefined hive.
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
/// Access rights asked for a key (KEY_*).
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPBYTE = BYTE*;

// The predefined hives, with their Win32 values (sign-extended, as Win32 forms them).
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 1)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 2)))

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001u;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002u;
inline constexpr REGSAM KEY_READ = 0x00020019u;
inline constexpr REGSAM KEY_WRITE = 0x00020006u;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003Fu;

/// The one key option the layer has: the key is kept in the store.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

/// What RegCreateKeyExA did.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types the system writes. The store keeps any type number.
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

/// Creates the key `subKey` below the hive `key` (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or
/// HKEY_LOCAL_MACHINE), with every missing key on its path, or opens it when it exists, and
/// stores a new handle with the `access` rights in `*result`; `*disposition`, when given, tells
/// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. An empty `subKey` opens the hive's root key;
/// one trailing '\' is ignored. A key is created whatever the access asked, so opening for
/// reading creates a missing key too.
/// Errors: ERROR_INVALID_HANDLE for a key that is not a hive; ERROR_NOT_SUPPORTED for a key
/// opened earlier (paths are given from a hive), a class, security attributes or an option other
/// than REG_OPTION_NON_VOLATILE; ERROR_INVALID_PARAMETER for a null `subKey` or `result`, a
/// non-zero `reserved`, more than 512 levels or a name longer than 255 characters;
/// ERROR_BAD_PATHNAME for an empty name between separators (a leading '\' or two in a row);
/// the store's error when it cannot be read or written. `*result` is untouched on failure.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                        LPDWORD disposition) noexcept;

/// Closes a key opened by RegCreateKeyExA; closing a hive does nothing and succeeds.
/// ERROR_INVALID_HANDLE for anything else (null, a closed key).
LSTATUS RegCloseKey(HKEY key) noexcept;

/// Stores the value `valueName` (null or empty: the key's default value) of the open `key`: the
/// type number `type` and the `size` bytes at `data` (a null `data` only with a size of 0),
/// replacing a value of the same name, whose name keeps its first case.
/// Errors: ERROR_INVALID_HANDLE for a key that is not open; ERROR_ACCESS_DENIED for a key opened
/// without KEY_SET_VALUE; ERROR_INVALID_PARAMETER for a non-zero `reserved`; ERROR_NOACCESS for a
/// null `data` with a size; the store's error when it cannot be written (the value is then not
/// stored).
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) noexcept;

/// Reads the value `valueName` (null or empty: the key's default value) of the open `key`.
/// `*type`, when given, receives its type number. With a null `data`, `*size` (when given)
/// receives its size in bytes. Otherwise `*size` holds the room at `data`: when the value fits,
/// its bytes are copied and `*size` receives their count; when it does not, nothing is copied,
/// `*size` receives the size needed and the result is ERROR_MORE_DATA.
/// Errors: ERROR_FILE_NOT_FOUND for a missing value (or a key that is no longer in the store);
/// ERROR_INVALID_HANDLE for a key that is not open; ERROR_ACCESS_DENIED for a key opened without
/// KEY_QUERY_VALUE; ERROR_INVALID_PARAMETER for a non-null `reserved`, or a `data` without
/// `size`; the store's error when it cannot be read.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size) noexcept;

#pragma GCC visibility pop
