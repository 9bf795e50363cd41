/*
 * Turns hexadecimal text into a key by decoding into a local buffer and copying it to the member
 * only once the whole text has passed.
 */
#include "system/crypt/LCryptKey.h"

#include <cstring>

namespace {

// The value of the hexadecimal digit `c`, or -1.
[[nodiscard]] int32_t HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

LCryptKey::LCryptKey(const uint8_t (&bytes)[kBytes]) noexcept {
    std::memcpy(m_bytes, bytes, kBytes);
}

bool LCryptKey::SetFromHex(const char* text) noexcept {
    if (text == nullptr) {
        return false;
    }
    uint8_t bytes[kBytes];
    bool ok = true;
    for (int32_t i = 0; i < kBytes && ok; ++i) {
        // The first digit's NUL stops the second from being read.
        const int32_t high = HexValue(text[2 * i]);
        const int32_t low = high >= 0 ? HexValue(text[2 * i + 1]) : -1;
        ok = low >= 0;
        // Digits '7' and 'f' give (7 << 4) | 15 = 127.
        bytes[i] = static_cast<uint8_t>(ok ? (high << 4) | low : 0);
    }
    // Reached only after 32 valid digits, so a shorter text is not read past its NUL.
    ok = ok && text[kHexDigits] == '\0';
    if (ok) {
        std::memcpy(m_bytes, bytes, kBytes);
    }
    // Runs on failure too, since a refused text may have left decoded bytes here.
    MemWipe(kBytes, bytes);
    return ok;
}
