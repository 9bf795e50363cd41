/*
 * Computes the IDEA cipher on 16-bit words and applies it to runs of 8-byte blocks. A key passes
 * through IdeaExpandKey to give the enciphering subkeys, and those through IdeaInvertKey to give
 * the deciphering ones; IdeaCipherBlock then serves both directions, since only the subkeys
 * differ. IdeaEncrypt and IdeaDecrypt load each block big-endian, run it and store it, chaining
 * the blocks on request. No state outlives a call, so a chain starts afresh from zeros with each
 * call.
 */
#include "system/crypt/IdeaCipher.h"

#include "system/base/BigEndian.h"
#include "system/base/MemHelpers.h"

namespace {

constexpr int32_t kRounds = 8;
constexpr int32_t kSubkeysPerRound = 6;
// The key schedule takes eight subkeys, then turns the 128-bit key 25 bits to the left.
constexpr int32_t kScheduleRotation = 25;

[[nodiscard]] uint16_t AddInverse(uint16_t x) noexcept {
    return static_cast<uint16_t>(0u - x);
}

void LoadBlock(const uint8_t* bytes, uint16_t (&words)[4]) noexcept {
    for (int32_t i = 0; i < 4; ++i) {
        words[i] = LoadBigEndian16(bytes + 2 * i);
    }
}

void StoreBlock(const uint16_t (&words)[4], uint8_t* bytes) noexcept {
    for (int32_t i = 0; i < 4; ++i) {
        StoreBigEndian16(bytes + 2 * i, words[i]);
    }
}

} // namespace

uint16_t IdeaMul(uint16_t a, uint16_t b) noexcept {
    // 65536 is -1 modulo 65537, so a product with it is the other factor negated.
    if (a == 0) {
        // With b = 1 this gives 0, that is 65536 * 1; with b = 0 it gives 1, since -1 times -1 is
        // 1.
        return static_cast<uint16_t>(1u - b);
    }
    if (b == 0) {
        return static_cast<uint16_t>(1u - a);
    }
    // With p = hi * 65536 + lo, p is lo - hi modulo 65537 since 65536 is -1.
    const uint32_t p = static_cast<uint32_t>(a) * b;
    const auto lo = static_cast<uint16_t>(p);
    const auto hi = static_cast<uint16_t>(p >> 16);
    // A negative difference needs 65537 added, which in 16 bits is adding 1. For 2 * 32768, lo is
    // 0 and hi is 1, so the result is 0, standing for 65536. lo and hi cannot be equal here, as
    // the prime 65537 would then divide the product.
    return static_cast<uint16_t>(lo - hi + (lo < hi ? 1 : 0));
}

uint16_t IdeaMulInverse(uint16_t x) noexcept {
    // 65537 is prime, so x^(65537 - 2) is the inverse; 65535 has all 16 bits set.
    uint16_t result = 1;
    uint16_t power = x;
    for (int32_t bit = 0; bit < 16; ++bit) {
        // Multiplies x^1, x^2, x^4 up to x^32768 together, which makes x^65535; 2 gives 32769, and
        // 2 * 32769 is 65538, or 1.
        result = IdeaMul(result, power);
        power = IdeaMul(power, power);
    }
    return result;
}

void IdeaExpandKey(const uint16_t (&key)[kIdeaKeyWords],
                   uint16_t (&encrypt)[kIdeaSubkeys]) noexcept {
    uint64_t high = 0;
    uint64_t low = 0;
    for (int32_t i = 0; i < 4; ++i) {
        high = (high << 16) | key[i];
        low = (low << 16) | key[i + 4];
    }
    for (int32_t i = 0; i < kIdeaSubkeys; ++i) {
        const int32_t word = i % kIdeaKeyWords;
        if (i > 0 && word == 0) {
            // Both halves turn from the old values, so the new high half waits in a local until
            // low has taken its bits from the old one. Subkey 8, the first after a turn, is thus
            // the low 7 bits of key[1] followed by the top 9 bits of key[2].
            const uint64_t turnedHigh =
                (high << kScheduleRotation) | (low >> (64 - kScheduleRotation));
            low = (low << kScheduleRotation) | (high >> (64 - kScheduleRotation));
            high = turnedHigh;
        }
        const uint64_t half = word < 4 ? high : low;
        encrypt[i] = static_cast<uint16_t>(half >> (16 * (3 - word % 4)));
    }
    // The halves are the whole key, only turned, so they must not stay behind on the stack.
    MemWipe(sizeof high, &high);
    MemWipe(sizeof low, &low);
}

void IdeaInvertKey(const uint16_t (&encrypt)[kIdeaSubkeys],
                   uint16_t (&decrypt)[kIdeaSubkeys]) noexcept {
    // Deciphering round r undoes enciphering round 8 - r: the inverse of its multiplications,
    // the negation of its additions (swapped between the middle words, except around the
    // output transformation), and the multiply-add keys of the round before it unchanged.
    const uint16_t* e = encrypt;
    // `decrypt` must be a separate array: e[0] is read in the last pass, long after decrypt[0] is
    // written.
    decrypt[0] = IdeaMulInverse(e[48]);
    decrypt[1] = AddInverse(e[49]);
    decrypt[2] = AddInverse(e[50]);
    decrypt[3] = IdeaMulInverse(e[51]);
    for (int32_t r = 1; r <= kRounds; ++r) {
        const int32_t base = kSubkeysPerRound * (kRounds - r);
        uint16_t* d = decrypt + kSubkeysPerRound * r;
        // For r = 1, base is 42: decrypt[4] and [5] take e[46] and e[47], and decrypt[6] to [9]
        // come from e[42], e[44], e[43] and e[45].
        d[-2] = e[base + 4];
        d[-1] = e[base + 5];
        d[0] = IdeaMulInverse(e[base]);
        const bool outer = r == kRounds;
        d[1] = AddInverse(e[base + (outer ? 1 : 2)]);
        d[2] = AddInverse(e[base + (outer ? 2 : 1)]);
        d[3] = IdeaMulInverse(e[base + 3]);
    }
}

void IdeaCipherBlock(const uint16_t (&subkeys)[kIdeaSubkeys], const uint16_t in[4],
                     uint16_t out[4]) noexcept {
    uint16_t x1 = in[0];
    uint16_t x2 = in[1];
    uint16_t x3 = in[2];
    uint16_t x4 = in[3];
    const uint16_t* k = subkeys;
    for (int32_t r = 0; r < kRounds; ++r, k += kSubkeysPerRound) {
        x1 = IdeaMul(x1, k[0]);
        x2 = static_cast<uint16_t>(x2 + k[1]);
        x3 = static_cast<uint16_t>(x3 + k[2]);
        x4 = IdeaMul(x4, k[3]);
        // The multiply-add structure.
        const uint16_t g = IdeaMul(static_cast<uint16_t>(x1 ^ x3), k[4]);
        const uint16_t h = IdeaMul(static_cast<uint16_t>(g + (x2 ^ x4)), k[5]);
        const auto i = static_cast<uint16_t>(g + h);
        // x1 and x3 both take h, x2 and x4 both take i, so x1 ^ x3 and x2 ^ x4 survive;
        // deciphering can therefore recompute the same g and h and cancel them.
        x1 = static_cast<uint16_t>(x1 ^ h);
        x4 = static_cast<uint16_t>(x4 ^ i);
        const auto middle = static_cast<uint16_t>(x2 ^ i);
        x2 = static_cast<uint16_t>(x3 ^ h);
        x3 = middle;
    }
    // The output transformation undoes the last swap of the middle words.
    out[0] = IdeaMul(x1, k[0]);
    out[1] = static_cast<uint16_t>(x3 + k[1]);
    out[2] = static_cast<uint16_t>(x2 + k[2]);
    out[3] = IdeaMul(x4, k[3]);
}

void IdeaEncrypt(const uint16_t (&subkeys)[kIdeaSubkeys], const void* source, int32_t blocks,
                 void* destination, IdeaChaining chaining) noexcept {
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    uint16_t previous[4] = {};
    for (int32_t b = 0; b < blocks; ++b, in += kIdeaBlockBytes, out += kIdeaBlockBytes) {
        uint16_t words[4];
        LoadBlock(in, words);
        if (chaining == IdeaChaining::kCbc) {
            for (int32_t i = 0; i < 4; ++i) {
                words[i] = static_cast<uint16_t>(words[i] ^ previous[i]);
            }
        }
        IdeaCipherBlock(subkeys, words, words);
        StoreBlock(words, out);
        for (int32_t i = 0; i < 4; ++i) {
            previous[i] = words[i];
        }
    }
}

void IdeaDecrypt(const uint16_t (&subkeys)[kIdeaSubkeys], const void* source, int32_t blocks,
                 void* destination, IdeaChaining chaining) noexcept {
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    uint16_t previous[4] = {};
    for (int32_t b = 0; b < blocks; ++b, in += kIdeaBlockBytes, out += kIdeaBlockBytes) {
        uint16_t cipher[4];
        LoadBlock(in, cipher);
        uint16_t words[4];
        // The cipher words stay in their own array because, with source and destination the same,
        // StoreBlock overwrites the block that the next one must be combined with.
        IdeaCipherBlock(subkeys, cipher, words);
        if (chaining == IdeaChaining::kCbc) {
            for (int32_t i = 0; i < 4; ++i) {
                words[i] = static_cast<uint16_t>(words[i] ^ previous[i]);
                previous[i] = cipher[i];
            }
        }
        StoreBlock(words, out);
    }
}
