#pragma once

// One open registry key and its named values: 32-bit integers, truth values, texts and binary
// blocks.
//
// Keys live by default below "Software\Ostravel\DizoDI" in HKEY_CURRENT_USER, the program's
// per-user store. A subkey that begins with '/' or '\' is taken from the hive's root instead
// (without that character); in HKEY_CLASSES_ROOT any other subkey is taken as it is. Opening a
// key creates it when it is missing, also when it is opened only for reading.
//
// Every operation reports success by its result only: a missing key or value, a value of the
// wrong size, a registry error or a write through a key opened for reading gives false and
// leaves every output as it was, so a caller keeps the default it put there before the call.
// Reads do not check the stored type: any value of the right size reads.
//
// Invariants: `m_key` is null or an open key that this object closes; `m_writable` is false
// whenever `m_key` is null. Belongs to one caller.

#include "platform/win/Registry.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"

#include <cstdint>

class LRegKey {
public:
    /// The key, below the hive's root, that holds the program's own keys.
    static constexpr const char* kStorePath = "Software\\Ostravel\\DizoDI";

    /// `Open` of `subkey` in HKEY_CURRENT_USER.
    LRegKey(const char* subkey, bool write) noexcept;

    /// `Open` of `subkey` in `hive` (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT).
    LRegKey(HKEY hive, const char* subkey, bool write) noexcept;

    /// `Close`.
    ~LRegKey();

    LRegKey(const LRegKey&) = delete;
    LRegKey& operator=(const LRegKey&) = delete;

    /// Closes any open key, then creates or opens the key that `subkey` names in `hive` (see the
    /// class comment; null or empty: "Software\Ostravel\DizoDI" itself, or the root of
    /// HKEY_CLASSES_ROOT) with full access when `write` is set, read access otherwise. True when
    /// the key is open; false, with no key open, otherwise.
    [[nodiscard]] bool Open(HKEY hive, const char* subkey, bool write) noexcept;

    /// Closes the key if one is open and clears writable.
    void Close() noexcept;

    /// True while a key is open.
    [[nodiscard]] bool IsOpen() const noexcept { return m_key != nullptr; }

    /// True while the open key was opened with full access.
    [[nodiscard]] bool IsWritable() const noexcept { return m_writable; }

    /// Stores `value` as a REG_DWORD of 4 bytes.
    [[nodiscard]] bool WriteInt(const char* name, int32_t value) noexcept;

    /// Reads a value of exactly 4 bytes, whatever its type, into `*value`.
    [[nodiscard]] bool ReadInt(const char* name, int32_t* value) noexcept;

    /// Stores the REG_DWORD 1 for true and 0 for false.
    [[nodiscard]] bool WriteBool(const char* name, bool value) noexcept;

    /// Reads as `ReadInt` and stores whether the value is not 0.
    [[nodiscard]] bool ReadBool(const char* name, bool* value) noexcept;

    /// Stores `text` as a REG_SZ of its length + 1 bytes, its NUL included; a null text is the
    /// empty text (one NUL byte).
    [[nodiscard]] bool WriteString(const char* name, const char* text) noexcept;

    /// Reads a value, whatever its type, as a text: the first size - 1 bytes of a value of size
    /// bytes (for a REG_SZ the text without its NUL); a value of 0 or 1 bytes is the empty text.
    [[nodiscard]] bool ReadString(const char* name, XAString<char>* text) noexcept;

    /// Stores `length` bytes at `data` as a REG_BINARY; a null `data` stores 0 bytes. A negative
    /// length fails.
    [[nodiscard]] bool WriteBinary(const char* name, const void* data, int32_t length) noexcept;

    /// `WriteBinary` with the length first.
    [[nodiscard]] bool WriteBinary(const char* name, int32_t length, const void* data) noexcept {
        return WriteBinary(name, data, length);
    }

    /// Reads a value, whatever its type, into a new block of its bytes in `*block` (an empty
    /// block for a value of 0 bytes) and its size in `*length`.
    [[nodiscard]] bool ReadBinaryAlloc(const char* name, XRef<uint8_t>* block,
                                       int32_t* length) noexcept;

    /// Reads a value, whatever its type, of exactly `length` bytes into `buffer`; a value of
    /// another size copies nothing. Length 0 copies nothing and succeeds for an empty value; a
    /// null buffer with a positive length, or a negative length, fails.
    [[nodiscard]] bool ReadBinary(const char* name, void* buffer, int32_t length) noexcept;

    /// `ReadBinary` with the length first.
    [[nodiscard]] bool ReadBinary(const char* name, int32_t length, void* buffer) noexcept {
        return ReadBinary(name, buffer, length);
    }

private:
    // The size of the value `name`, asked without reading it.
    [[nodiscard]] bool QuerySize(const char* name, DWORD& size) const noexcept;

    // Stores a value when a key is open for writing.
    [[nodiscard]] bool Write(const char* name, DWORD type, const void* data,
                             DWORD size) const noexcept;

    HKEY m_key = nullptr;
    bool m_writable = false;
};
