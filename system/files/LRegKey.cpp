/*
 * Keeps at most one registry key open and moves typed values through it. Open places a subkey
 * below the program's store or at the hive's root and sets the members only once the registry call
 * has succeeded. The typed writers end in Write and the variable-length readers ask QuerySize
 * first, so both fail while no key is open. Reads fill a local block and copy it out last, which
 * keeps the caller's output unchanged on failure. Both constructors drop Open's result, so IsOpen
 * is how a caller learns the outcome.
 */
#include "system/files/LRegKey.h"

#include "system/files/XAFsName.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr DWORD kIntSize = 4;

// Shifts fix the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01.
void PutLittleEndian(uint32_t value, BYTE* bytes) noexcept {
    for (DWORD i = 0; i < kIntSize; ++i) {
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

uint32_t GetLittleEndian(const BYTE* bytes) noexcept {
    uint32_t value = 0;
    // The test runs before the decrement, so the body sees 3, 2, 1, 0 and the unsigned index never
    // wraps inside it.
    for (DWORD i = kIntSize; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

} // namespace

LRegKey::LRegKey(const char* subkey, bool write) noexcept {
    static_cast<void>(Open(HKEY_CURRENT_USER, subkey, write));
}

LRegKey::LRegKey(HKEY hive, const char* subkey, bool write) noexcept {
    static_cast<void>(Open(hive, subkey, write));
}

LRegKey::~LRegKey() {
    Close();
}

bool LRegKey::Open(HKEY hive, const char* subkey, bool write) noexcept {
    Close();
    // The path below the hive: from its root after a leading separator, as given in
    // HKEY_CLASSES_ROOT, else below the program's store.
    const char* path = subkey != nullptr ? subkey : "";
    // Declared outside the branches because `path` may point into it until the registry call.
    XAFsName<char> combined;
    if (path[0] == '/' || path[0] == '\\') {
        // Only one separator is dropped.
        ++path;
    } else if (hive != HKEY_CLASSES_ROOT) {
        combined = XAFsName<char>(kStorePath).Combine(path);
        if (combined.IsEmpty()) {
            return false; // No memory: never fall back to the hive's root.
        }
        path = combined.CStr();
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(hive, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        write ? KEY_ALL_ACCESS : KEY_READ, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    m_key = key;
    m_writable = write;
    return true;
}

void LRegKey::Close() noexcept {
    if (m_key != nullptr) {
        static_cast<void>(RegCloseKey(m_key));
        m_key = nullptr;
    }
    m_writable = false;
}

bool LRegKey::WriteInt(const char* name, int32_t value) noexcept {
    BYTE bytes[kIntSize];
    PutLittleEndian(static_cast<uint32_t>(value), bytes);
    return Write(name, REG_DWORD, bytes, kIntSize);
}

bool LRegKey::ReadInt(const char* name, int32_t* value) noexcept {
    if (m_key == nullptr || value == nullptr) {
        return false;
    }
    BYTE bytes[kIntSize];
    DWORD size = kIntSize;
    // `size` goes in as the room and comes back as the stored size: a longer value fails the call,
    // a shorter one fails the comparison.
    if (RegQueryValueExA(m_key, name, nullptr, nullptr, bytes, &size) != ERROR_SUCCESS ||
        size != kIntSize) {
        return false;
    }
    *value = static_cast<int32_t>(GetLittleEndian(bytes));
    return true;
}

bool LRegKey::WriteBool(const char* name, bool value) noexcept {
    return WriteInt(name, value ? 1 : 0);
}

bool LRegKey::ReadBool(const char* name, bool* value) noexcept {
    int32_t stored = 0;
    if (value == nullptr || !ReadInt(name, &stored)) {
        return false;
    }
    *value = stored != 0;
    return true;
}

bool LRegKey::WriteString(const char* name, const char* text) noexcept {
    if (text == nullptr) {
        text = "";
    }
    return Write(name, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}

// Asks the size first, then reads into a string of that size. A 6-byte REG_SZ "Hello" gets a
// buffer for 5 characters, and index 5 is set to NUL.
bool LRegKey::ReadString(const char* name, XAString<char>* text) noexcept {
    DWORD size = 0;
    if (text == nullptr || !QuerySize(name, size)) {
        return false;
    }
    XAString<char> result;
    if (size > 1) {
        if (size - 1 > static_cast<DWORD>(INT32_MAX)) {
            return false;
        }
        // The string's block has room for size - 1 characters and the terminator: the value's
        // last byte lands in the terminator's place and is forced back to NUL.
        char* buffer = result.GetBuffer(static_cast<int32_t>(size - 1));
        if (buffer == nullptr) {
            return false;
        }
        // The value can change between the two queries: one that grew fails the call, one that
        // shrank is caught by `read != size`.
        DWORD read = size;
        if (RegQueryValueExA(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &read) != ERROR_SUCCESS ||
            read != size) {
            return false;
        }
        buffer[size - 1] = '\0';
    }
    *text = result;
    return true;
}

bool LRegKey::WriteBinary(const char* name, const void* data, int32_t length) noexcept {
    if (length < 0) {
        return false;
    }
    return Write(name, REG_BINARY, data, data != nullptr ? static_cast<DWORD>(length) : 0);
}

bool LRegKey::ReadBinaryAlloc(const char* name, XRef<uint8_t>* block, int32_t* length) noexcept {
    DWORD size = 0;
    if (block == nullptr || length == nullptr || !QuerySize(name, size) ||
        size > static_cast<DWORD>(INT32_MAX)) {
        return false;
    }
    XRef<uint8_t> bytes;
    if (bytes.NewArray(static_cast<int32_t>(size)) == nullptr) {
        return false;
    }
    if (size > 0) {
        DWORD read = size;
        if (RegQueryValueExA(m_key, name, nullptr, nullptr, bytes.Get(), &read) != ERROR_SUCCESS ||
            read != size) {
            return false;
        }
    }
    // Handed over only after the full read, so a failure leaves the caller's block alone.
    block->MoveFrom(bytes);
    *length = static_cast<int32_t>(size);
    return true;
}

bool LRegKey::ReadBinary(const char* name, void* buffer, int32_t length) noexcept {
    if (m_key == nullptr || length < 0 || (buffer == nullptr && length > 0)) {
        return false;
    }
    // One read into a block of its own: a value of another size (also one changed by another
    // process since its size was asked) leaves the caller's buffer untouched.
    const size_t room = static_cast<size_t>(length);
    // At least one byte is allocated, so length 0 takes the same path as other lengths.
    const std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[room > 0 ? room : 1]);
    if (bytes == nullptr) {
        return false;
    }
    DWORD read = static_cast<DWORD>(length);
    if (RegQueryValueExA(m_key, name, nullptr, nullptr, bytes.get(), &read) != ERROR_SUCCESS ||
        read != static_cast<DWORD>(length)) {
        return false;
    }
    // `buffer` may be null when the length is 0, and memcpy must not be given a null pointer.
    if (length > 0) {
        std::memcpy(buffer, bytes.get(), room);
    }
    return true;
}

// A null data pointer makes the registry report only the size in bytes.
bool LRegKey::QuerySize(const char* name, DWORD& size) const noexcept {
    size = 0;
    return m_key != nullptr &&
           RegQueryValueExA(m_key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

// `m_writable` is not consulted: a key opened with KEY_READ lacks the right to set values, so the
// registry itself refuses the write.
bool LRegKey::Write(const char* name, DWORD type, const void* data, DWORD size) const noexcept {
    return m_key != nullptr && RegSetValueExA(m_key, name, 0, type, static_cast<const BYTE*>(data),
                                              size) == ERROR_SUCCESS;
}
