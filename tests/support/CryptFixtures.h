#pragma once

// The enciphered container's block transform and header, worked out from the format
// independently of LArchiveCrypt, for building containers byte by byte.

#include "system/base/BigEndian.h"
#include "system/crypt/IdeaCipher.h"
#include "system/crypt/LCryptKey.h"
#include "system/files/Crc32.h"

#include <cstdint>
#include <string>

/// The block transform: key words from the key bytes low byte first, big-endian blocks, seed and
/// position added before enciphering.
class Transform {
public:
    explicit Transform(const LCryptKey& key) {
        uint16_t words[kIdeaKeyWords];
        for (int32_t i = 0; i < kIdeaKeyWords; ++i) {
            words[i] =
                static_cast<uint16_t>(key.GetBytes()[2 * i] | key.GetBytes()[2 * i + 1] << 8);
        }
        IdeaExpandKey(words, m_encrypt);
        IdeaInvertKey(m_encrypt, m_decrypt);
    }

    /// The whole blocks of `plain` enciphered as they stand at cipher position `position`.
    std::string Encipher(std::string plain, uint64_t position, uint64_t seed) const {
        auto* bytes = reinterpret_cast<uint8_t*>(plain.data());
        Add(bytes, plain.size(), seed + position, +1);
        IdeaEncrypt(m_encrypt, bytes, static_cast<int32_t>(plain.size() / 8), bytes,
                    IdeaChaining::kNone);
        return plain;
    }

    /// The whole blocks of `cipher` deciphered as they stand at cipher position `position`.
    std::string Decipher(std::string cipher, uint64_t position, uint64_t seed) const {
        auto* bytes = reinterpret_cast<uint8_t*>(cipher.data());
        IdeaDecrypt(m_decrypt, bytes, static_cast<int32_t>(cipher.size() / 8), bytes,
                    IdeaChaining::kNone);
        Add(bytes, cipher.size(), seed + position, -1);
        return cipher;
    }

private:
    static void Add(uint8_t* bytes, size_t n, uint64_t offset, int sign) {
        for (size_t i = 0; i + 8 <= n; i += 8, offset += 8) {
            const uint8_t* in = bytes + i;
            uint8_t* out = bytes + i;
            const uint64_t v = GetBE64(in);
            PutBE64(out, sign > 0 ? v + offset : v - offset);
        }
    }

    uint16_t m_encrypt[kIdeaSubkeys];
    uint16_t m_decrypt[kIdeaSubkeys];
};

/// A plaintext header: L, the three format words and the CRC-32 of the 28 bytes before it.
inline std::string PlainHeader(uint64_t length, uint32_t first, uint32_t second, uint32_t third) {
    std::string header(32, '\0');
    auto* cursor = reinterpret_cast<uint8_t*>(header.data()) + 8;
    PutBE64(cursor, length);
    PutBE32(cursor, first);
    PutBE32(cursor, second);
    PutBE32(cursor, third);
    PutBE32(cursor, Crc32(header.data(), 28));
    return header;
}
