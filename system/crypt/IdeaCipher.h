#pragma once

// The IDEA block cipher: 64-bit blocks, a 128-bit key, eight rounds and an output transformation
// driven by 52 16-bit subkeys. The enciphered archive uses it.
//
// Byte order: a block is four 16-bit words, each stored big-endian (the first word in bytes 0
// and 1); the subkey and key routines work on words, so the caller fixes how key bytes become
// words. Arithmetic: addition modulo 2^16, exclusive or, and multiplication modulo 2^16 + 1 in
// which the word 0 stands for 2^16.

#include <cstdint>

/// Words of an IDEA key.
inline constexpr int32_t kIdeaKeyWords = 8;

/// Subkeys of one schedule: six per round for eight rounds, four for the output transformation.
inline constexpr int32_t kIdeaSubkeys = 52;

/// Bytes of one block.
inline constexpr int32_t kIdeaBlockBytes = 8;

/// How IdeaEncrypt and IdeaDecrypt link successive blocks.
enum class IdeaChaining {
    kNone, // every block by itself
    kCbc,  // each plaintext block combined with the previous cipher block (first with zeros)
};

/// The product of `a` and `b` modulo 65537, where 0 stands for 65536 in the operands and in the
/// result.
[[nodiscard]] uint16_t IdeaMul(uint16_t a, uint16_t b) noexcept;

/// The multiplicative inverse of `x` modulo 65537 in the same representation: IdeaMul(x,
/// IdeaMulInverse(x)) is 1 for every x. 0 (65536) and 1 are their own inverses.
[[nodiscard]] uint16_t IdeaMulInverse(uint16_t x) noexcept;

/// The standard key schedule: the 52 subkeys for enciphering from the eight key words.
void IdeaExpandKey(const uint16_t (&key)[kIdeaKeyWords],
                   uint16_t (&encrypt)[kIdeaSubkeys]) noexcept;

/// The standard inversion: the 52 subkeys for deciphering from those for enciphering.
void IdeaInvertKey(const uint16_t (&encrypt)[kIdeaSubkeys],
                   uint16_t (&decrypt)[kIdeaSubkeys]) noexcept;

/// Runs one block of four words through the cipher with `subkeys` (enciphering subkeys
/// encipher, deciphering subkeys decipher). `in` and `out` may be the same words.
void IdeaCipherBlock(const uint16_t (&subkeys)[kIdeaSubkeys], const uint16_t in[4],
                     uint16_t out[4]) noexcept;

/// Enciphers `blocks` blocks of 8 bytes from `source` into `destination` (which may be the same
/// memory) with the enciphering subkeys. Nothing happens for 0 or fewer blocks.
void IdeaEncrypt(const uint16_t (&subkeys)[kIdeaSubkeys], const void* source, int32_t blocks,
                 void* destination, IdeaChaining chaining) noexcept;

/// Deciphers `blocks` blocks of 8 bytes from `source` into `destination` (which may be the same
/// memory) with the deciphering subkeys; the chaining must be the one used to encipher.
void IdeaDecrypt(const uint16_t (&subkeys)[kIdeaSubkeys], const void* source, int32_t blocks,
                 void* destination, IdeaChaining chaining) noexcept;
