/*
 * Encodes bytes three at a time into four characters, padding a short last group with '='; empty
 * input gives empty text.
 */
#pragma once

// Base64 text of bytes, for the data URIs of glTF files written in tests.

#include <cstdint>
#include <string>
#include <vector>

inline std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Missing bytes count as zero: the single byte 0x4D makes n 0x4D0000, digits 19 and 16, so
        // "TQ==".
        const uint32_t n = uint32_t{bytes[i]} << 16 |
                           (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}
