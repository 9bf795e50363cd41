/*
 * Checks the IDEA block cipher from its arithmetic upwards: multiplication, key expansion, one
 * known block, then round trips and chaining. The later tests follow the same path: a key of eight
 * words is expanded into encryption subkeys, these are inverted into decryption subkeys, and both
 * sets drive the block routines. Inversion takes the expanded subkeys, not the key, so expansion
 * has to come first.
 */
#include "system/crypt/IdeaCipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// The published test key: the words 1 to 8.
constexpr uint16_t kKey[kIdeaKeyWords] = {1, 2, 3, 4, 5, 6, 7, 8};

// Two factors of 300 and 400 give 120000, and 120000 - 65537 = 54463. For 256 * 256 the result is
// 65536, which no 16-bit word holds, so it comes back as 0.
TEST(IdeaCipherTest, MultiplicationModulo65537) {
    struct Row {
        uint16_t a;
        uint16_t b;
        uint16_t product;
    };
    // 0 stands for 65536, which is -1 modulo 65537.
    const Row rows[] = {
        {0, 0, 1},     {0, 1, 0},         {0, 2, 65535}, {1, 1, 1},
        {2, 32769, 1}, {65535, 65535, 4}, {256, 256, 0}, {300, 400, 54463},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " * " << row.b);
        EXPECT_EQ(IdeaMul(row.a, row.b), row.product);
        EXPECT_EQ(IdeaMul(row.b, row.a), row.product);
    }
    // 65537 is prime, so each of the 65536 words has an inverse. The counter is 32 bits wide
    // because a 16-bit one would wrap to 0 and the loop would not end.
    for (uint32_t x = 0; x <= 0xFFFF; ++x) {
        const auto value = static_cast<uint16_t>(x);
        ASSERT_EQ(IdeaMul(value, IdeaMulInverse(value)), 1) << x;
    }
}

// A turn by 25 bits is one word and 9 bits, so subkey 8 is word 1 shifted left by 9 joined with
// the top 9 bits of word 2: 2 << 9 = 0x0400.
TEST(IdeaCipherTest, KeySchedule) {
    uint16_t encrypt[kIdeaSubkeys];
    IdeaExpandKey(kKey, encrypt);
    // The key itself, then the key turned 25 bits to the left, twice.
    const uint16_t first[24] = {
        0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008,
        0x0400, 0x0600, 0x0800, 0x0a00, 0x0c00, 0x0e00, 0x1000, 0x0200,
        0x0010, 0x0014, 0x0018, 0x001c, 0x0020, 0x0004, 0x0008, 0x000c,
    };
    for (int32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(encrypt[i], first[i]) << "subkey " << i;
    }
}

TEST(IdeaCipherTest, PublishedVectorAndItsInverse) {
    uint16_t encrypt[kIdeaSubkeys];
    uint16_t decrypt[kIdeaSubkeys];
    IdeaExpandKey(kKey, encrypt);
    IdeaInvertKey(encrypt, decrypt);

    const uint16_t plain[4] = {0x0000, 0x0001, 0x0002, 0x0003};
    const uint16_t cipher[4] = {0x11FB, 0xED2B, 0x0198, 0x6DE5};
    uint16_t words[4];
    IdeaCipherBlock(encrypt, plain, words);
    EXPECT_EQ(std::memcmp(words, cipher, sizeof words), 0);
    // Input and output are the same array here, so the routine must not overwrite a word it still
    // has to read.
    IdeaCipherBlock(decrypt, words, words);
    EXPECT_EQ(std::memcmp(words, plain, sizeof words), 0);

    // The same through the byte routines: every word big-endian, in place.
    uint8_t bytes[8] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03};
    const uint8_t cipherBytes[8] = {0x11, 0xFB, 0xED, 0x2B, 0x01, 0x98, 0x6D, 0xE5};
    IdeaEncrypt(encrypt, bytes, 1, bytes, IdeaChaining::kNone);
    EXPECT_EQ(std::memcmp(bytes, cipherBytes, 8), 0);
    IdeaDecrypt(decrypt, bytes, 1, bytes, IdeaChaining::kNone);
    EXPECT_EQ(bytes[7], 0x03);
    EXPECT_EQ(bytes[5], 0x02);
}

TEST(IdeaCipherTest, BlocksRoundTripUnderManyKeys) {
    uint32_t state = 12345;
    // A fixed seed makes each run use the same keys and data. The upper half of the state is taken
    // because the low bits of such a generator repeat after short periods.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint16_t>(state >> 16);
    };
    for (int32_t trial = 0; trial < 200; ++trial) {
        uint16_t key[kIdeaKeyWords];
        for (uint16_t& word : key) {
            // Zero words exercise the 65536 case of the multiplication.
            word = trial % 5 == 0 ? 0 : next();
        }
        uint16_t encrypt[kIdeaSubkeys];
        uint16_t decrypt[kIdeaSubkeys];
        IdeaExpandKey(key, encrypt);
        IdeaInvertKey(encrypt, decrypt);
        uint8_t plain[32];
        for (uint8_t& byte : plain) {
            byte = static_cast<uint8_t>(next());
        }
        for (const IdeaChaining chaining : {IdeaChaining::kNone, IdeaChaining::kCbc}) {
            uint8_t data[32];
            std::memcpy(data, plain, sizeof data);
            IdeaEncrypt(encrypt, data, 4, data, chaining);
            // Without this check a cipher that left the data unchanged would pass the round trip.
            EXPECT_NE(std::memcmp(data, plain, sizeof data), 0);
            IdeaDecrypt(decrypt, data, 4, data, chaining);
            ASSERT_EQ(std::memcmp(data, plain, sizeof data), 0) << trial;
        }
    }
}

TEST(IdeaCipherTest, ChainingCombinesWithThePreviousCipherBlock) {
    uint16_t encrypt[kIdeaSubkeys];
    IdeaExpandKey(kKey, encrypt);
    // Two equal blocks: without chaining equal cipher blocks, with it the second one is the
    // cipher of the plaintext combined with the first cipher block.
    uint8_t plain[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t single[16];
    uint8_t chained[16];
    IdeaEncrypt(encrypt, plain, 2, single, IdeaChaining::kNone);
    IdeaEncrypt(encrypt, plain, 2, chained, IdeaChaining::kCbc);
    EXPECT_EQ(std::memcmp(single, single + 8, 8), 0);
    // The first block has no predecessor and must come out as if it were not chained.
    EXPECT_EQ(std::memcmp(chained, single, 8), 0);
    uint8_t mixed[8];
    for (int32_t i = 0; i < 8; ++i) {
        mixed[i] = static_cast<uint8_t>(plain[8 + i] ^ chained[i]);
    }
    // The second chained block is rebuilt by hand: XOR with the first cipher block, then a plain
    // encryption.
    IdeaEncrypt(encrypt, mixed, 1, mixed, IdeaChaining::kNone);
    EXPECT_EQ(std::memcmp(chained + 8, mixed, 8), 0);
}

} // namespace
