#pragma once

// A 128-bit key of the enciphered archive: 16 bytes in order.
//
// Invariants:
// - The bytes are all zero until set; a key that is destroyed wipes them with MemWipe, so no
//   copy of the key outlives its holder in memory the program gives back.
// - The key has no printed form: nothing formats, logs or reports its bytes, and the errors of
//   SetFromHex do not quote the text they refused.

#include "system/base/MemHelpers.h"

#include <cstdint>

class LCryptKey {
public:
    static constexpr int32_t kBytes = 16;
    static constexpr int32_t kHexDigits = 2 * kBytes;

    /// The all-zero key.
    LCryptKey() noexcept = default;

    /// The key with the 16 `bytes`.
    explicit LCryptKey(const uint8_t (&bytes)[kBytes]) noexcept;

    LCryptKey(const LCryptKey&) noexcept = default;
    LCryptKey& operator=(const LCryptKey&) noexcept = default;

    /// Wipes the bytes.
    ~LCryptKey() { MemWipe(kBytes, m_bytes); }

    /// Sets the key from exactly 32 hexadecimal digits (either case, nothing before, between or
    /// after them), two per byte, the first byte first. Returns false and leaves the key as it
    /// was for any other text, a null one included.
    [[nodiscard]] bool SetFromHex(const char* text) noexcept;

    /// The 16 bytes.
    [[nodiscard]] const uint8_t* GetBytes() const noexcept { return m_bytes; }

private:
    uint8_t m_bytes[kBytes] = {};
};
