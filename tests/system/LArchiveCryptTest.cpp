/*
 * Checks the enciphering container LArchiveCrypt from both ends: the raw bytes it writes and what
 * it reads back or refuses. Write sends a payload through a TestCrypt into a KeptArchive, whose
 * Close keeps the raw bytes, and Read attaches a new container to such bytes. The raw layout is a
 * head of 64 bytes, a header of 32 and the payload from offset 96 in blocks of 8, while cipher
 * positions count from offset 64. Seeds come from the global g_seed, so a test that depends on the
 * seed sets it before Attach.
 */
#include "system/crypt/LArchiveCrypt.h"

#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/crypt/CryptKeySetting.h"
#include "tests/support/CryptFixtures.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

// A memory archive that keeps its bytes when the container closes it.
class KeptArchive : public MemoryArchive {
public:
    /// Writing into an empty archive.
    KeptArchive() { static_cast<void>(OpenWrite(0)); }

    /// Reading `bytes`.
    explicit KeptArchive(const std::string& bytes) {
        static_cast<void>(OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), true));
    }

    /// Writing over `bytes` from offset 0.
    static void Preload(KeptArchive& archive, const std::string& bytes) {
        // The write leaves the archive standing at the end of `bytes`; the seek back puts the
        // container at offset 0 with the old bytes still ahead of it.
        archive.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
        static_cast<void>(archive.Seek(0));
    }

    // The text is copied before the base class closes, and by length, because raw bytes contain
    // zeros that would end a C string.
    bool Close(bool force) noexcept override {
        const XAString<char> text = GetString();
        kept.assign(text.CStr(), static_cast<size_t>(text.GetLength()));
        return MemoryArchive::Close(force);
    }

    // Filled by Close alone, so it is empty until the container above has closed this archive.
    std::string kept;
};

// A null setting selects the default key. If that fails, the running test is marked as failed but
// the key is still returned.
LCryptKey DefaultKey() {
    LCryptKey key;
    CError error;
    EXPECT_TRUE(CryptKeyFromSetting(nullptr, key, error));
    return key;
}

// Shared by every TestCrypt in the process and not reset between tests: a value set by one Write
// stays until the next assignment.
uint64_t g_seed = 0;
uint64_t TestSeed() noexcept {
    return g_seed;
}

// An archive with the default key and the test's seeds.
class TestCrypt : public LArchiveCrypt {
public:
    // The default argument is evaluated at each construction, so each container gets a freshly
    // made key.
    explicit TestCrypt(const LCryptKey& key = DefaultKey()) : LArchiveCrypt(key) {
        SetSeedSource(TestSeed);
    }
};

// Writes `payload` into the container over a raw archive that holds `raw`, started with `seed`
// when it is new; returns the raw bytes.
std::string Write(const std::string& payload, uint64_t seed, const std::string& raw = "",
                  bool append = false) {
    // Declared before the container, so it is destroyed after it and the pointer given to Attach
    // stays valid.
    KeptArchive out;
    KeptArchive::Preload(out, raw);
    g_seed = seed;
    TestCrypt crypt;
    EXPECT_TRUE(crypt.Attach(&out, append)) << crypt.GetErrorText().CStr();
    crypt.WriteRaw(payload.data(), static_cast<int32_t>(payload.size()));
    // Closing finishes the last block and the header and closes `out` as well, which is what fills
    // `kept`.
    EXPECT_TRUE(crypt.Close(false)) << crypt.GetErrorText().CStr();
    return out.kept;
}

// The size stays -1 when Attach refuses, which sets a refusal apart from an empty container with
// size 0.
struct ReadResult {
    bool attached = false;
    int32_t size = -1;
    std::string payload;
    std::string error;
};

// Reads a whole container. The error text is taken before Close, so it tells of attaching and
// reading only, and a refused Attach still delivers its reason.
ReadResult Read(const std::string& raw, const LCryptKey& key = DefaultKey()) {
    KeptArchive in(raw);
    TestCrypt crypt(key);
    ReadResult result;
    result.attached = crypt.Attach(&in, false);
    if (result.attached) {
        result.size = crypt.GetSize();
        // ReadAllToString runs up to the payload length without an end-of-file error, so good
        // containers give an empty error text.
        const XAString<char> all = crypt.ReadAllToString();
        result.payload.assign(all.CStr(), static_cast<size_t>(all.GetLength()));
    }
    result.error = crypt.GetErrorText().CStr();
    static_cast<void>(crypt.Close(false));
    return result;
}

// Byte i is (7i + 31 * salt + i / 251) mod 256: with salt 1, byte 0 is 31, byte 1 is 38 and byte
// 251 is 1789 mod 256 = 253. Without the last term the pattern would repeat every 256 bytes, and
// data misplaced by 1024 would go unnoticed.
std::string Pattern(size_t n, int salt) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(salt) * 31 + i / 251) & 0xFF);
    }
    return s;
}

// The casts to uint8_t matter where char is signed: 0xf0 would otherwise be negative and index
// before the digits. The byte 0x1d becomes "1d".
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<uint8_t>(c) >> 4];
        out += kDigits[static_cast<uint8_t>(c) & 15];
    }
    return out;
}

// Its eight bytes all differ, so a swapped byte order shows up in the comparison.
constexpr uint64_t kSeed = 0x01D9A1B2C3D4E5F6ull;

// The first block is enciphered at position 0 with seed 0, so nothing but the key and the block
// itself goes into the result, and it can be compared with a known IDEA vector.
TEST(LArchiveCryptTest, PublishedIdeaVectorInTheHeaderWithTheKeyBytesLowByteFirst) {
    // Key words 1..8 are the bytes 01 00 02 00 ... 08 00; the seed 0000 0001 0002 0003 makes the
    // first header block the published plaintext.
    const uint8_t bytes[16] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0};
    KeptArchive out;
    g_seed = 0x0000000100020003ull;
    // The braces are needed: with parentheses this line would declare a function taking an
    // LCryptKey named `bytes`.
    TestCrypt crypt{LCryptKey(bytes)};
    ASSERT_TRUE(crypt.Attach(&out, false));
    ASSERT_TRUE(crypt.Close(false));
    // Nothing was written, so the raw archive ends after the head and the header: 64 + 32.
    ASSERT_EQ(out.kept.size(), 96u);
    // The seed is stored high byte first, which makes the block 0000 0001 0002 0003.
    EXPECT_EQ(Hex(out.kept.substr(64, 8)), "11fbed2b01986de5");
}

TEST(LArchiveCryptTest, FiveBytesGiveTheWorkedOutLayout) {
    const std::string raw = Write("hello", kSeed);
    // 64 for the head, 32 for the header and one block of 8 for the five bytes.
    ASSERT_EQ(raw.size(), 104u);
    // The raw archive was empty, so the container had to fill the head itself, with zeros.
    EXPECT_EQ(raw.substr(0, 64), std::string(64, '\0'));

    // Decipher takes the bytes, their position counted from raw offset 64, and the seed. Raw
    // offset 72 is therefore position 8, and raw offset 96 is position 32.
    const Transform transform(DefaultKey());
    // The first block deciphers to the seed, the rest of the header to L = 5, three zero format
    // words and the CRC-32 of the 28 bytes with the seed block zero.
    EXPECT_EQ(Hex(transform.Decipher(raw.substr(64, 8), 0, 0)), "01d9a1b2c3d4e5f6");
    // The 48 digits are 16 for the length, 8 for each of the three format words and 8 for the
    // checksum.
    EXPECT_EQ(Hex(transform.Decipher(raw.substr(72, 24), 8, kSeed)), "0000000000000005"
                                                                     "000000000000000000000000"
                                                                     "9d5fc4fa");
    // The payload at position 32, padded with zeros.
    EXPECT_EQ(transform.Decipher(raw.substr(96, 8), 32, kSeed), std::string("hello\0\0\0", 8));

    const ReadResult back = Read(raw);
    EXPECT_TRUE(back.attached) << back.error;
    EXPECT_EQ(back.size, 5);
    EXPECT_EQ(back.payload, "hello");
    EXPECT_EQ(back.error, "");
}

TEST(LArchiveCryptTest, EmptyContainer) {
    const std::string raw = Write("", kSeed);
    ASSERT_EQ(raw.size(), 96u);
    const Transform transform(DefaultKey());
    // Length and format words are zero, yet the checksum is not, so a header of plain zeros would
    // not pass for an empty container.
    EXPECT_EQ(Hex(transform.Decipher(raw.substr(72, 24), 8, kSeed)), "0000000000000000"
                                                                     "000000000000000000000000"
                                                                     "807077e9");

    KeptArchive in(raw);
    TestCrypt crypt;
    ASSERT_TRUE(crypt.Attach(&in, false));
    EXPECT_EQ(crypt.GetSize(), 0);
    // A failed read returns 0, which could also be data; only the error text tells the two apart.
    EXPECT_EQ(crypt.ReadU8(), 0);
    EXPECT_STREQ(crypt.GetErrorText().CStr(), "End of file!");
}

TEST(LArchiveCryptTest, ReadsStopAtThePayloadLength) {
    KeptArchive in(Write("hello", kSeed));
    TestCrypt crypt;
    ASSERT_TRUE(crypt.Attach(&in, false));
    // The last block holds three padding bytes after the payload; they are not data.
    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    // The read delivers what is there and returns that count. The three places behind it keep
    // their '#', so the padding never reaches the caller.
    EXPECT_EQ(crypt.ReadRaw(buffer, 8, 8), 5);
    EXPECT_EQ(std::string(buffer, 8), "hello###");
    EXPECT_STREQ(crypt.GetErrorText().CStr(), "End of file!");
    // Tell counts payload bytes, so it stands at 5 and not at the end of the block, 8.
    EXPECT_EQ(crypt.Tell(), 5);
}

TEST(LArchiveCryptTest, EqualPlaintextEnciphersDifferently) {
    const std::string block = "ABCDEFGH";
    const std::string first = Write(block + block, kSeed);
    const std::string second = Write(block + block, kSeed + 1);
    // Between containers: the seeds differ; inside one: the positions do.
    EXPECT_NE(first.substr(64), second.substr(64));
    // The two equal payload blocks lie at raw offsets 96 and 104, which are cipher positions 32
    // and 40.
    EXPECT_NE(first.substr(96, 8), first.substr(104, 8));
    EXPECT_EQ(Read(first).payload, block + block);
    EXPECT_EQ(Read(second).payload, block + block);
}

TEST(LArchiveCryptTest, DefaultSeedIsTheFileTimeNow) {
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Nanoseconds divided by 100 give steps of 100 ns, the unit of a Windows file time. The
    // constant is the distance from 1601, where file times start, to 1970 in the same unit.
    const uint64_t now = static_cast<uint64_t>(since1970.count() / 100) + 116444736000000000ull;
    // 100,000,000 steps of 100 ns are ten seconds, enough slack for a slow machine between the two
    // clock readings.
    constexpr uint64_t kTenSeconds = 100'000'000ull;
    const uint64_t seed = LArchiveCrypt::FileTimeSeed();
    // The smaller value is taken from the larger, because an unsigned difference the other way
    // round would wrap to a huge number.
    EXPECT_LT(seed > now ? seed - now : now - seed, kTenSeconds);

    // A container made without a seed source of its own carries it in its first block.
    KeptArchive out;
    // The plain class and not TestCrypt, which would put the fixed test seed in place of the
    // default one.
    LArchiveCrypt crypt(DefaultKey());
    ASSERT_TRUE(crypt.Attach(&out, false));
    ASSERT_TRUE(crypt.Close(false));
    const std::string stored = Transform(DefaultKey()).Decipher(out.kept.substr(64, 8), 0, 0);
    const auto* cursor = reinterpret_cast<const uint8_t*>(stored.data());
    const uint64_t carried = GetBE64(cursor);
    EXPECT_LT(carried > now ? carried - now : now - carried, kTenSeconds);
}

TEST(LArchiveCryptTest, AnyChangeInTheHeaderIsRefused) {
    const std::string raw = Write("0123456789abc", kSeed);
    // Covers the whole header. A change in the first eight bytes alters the seed under which the
    // rest is deciphered; a change further on hits the length, the format words or the checksum.
    for (size_t offset = 64; offset < 96; ++offset) {
        for (const uint8_t flip : {0x01, 0x80}) {
            // Without int{flip} the uint8_t would be printed as a character and not as a number.
            SCOPED_TRACE(testing::Message() << "offset " << offset << " flip " << int{flip});
            std::string changed = raw;
            changed[offset] = static_cast<char>(changed[offset] ^ flip);
            const ReadResult result = Read(changed);
            EXPECT_FALSE(result.attached);
            EXPECT_EQ(result.error, "Invalid format!");
        }
    }
    // The head is not part of the container.
    std::string head = raw;
    head[3] = 'x';
    EXPECT_EQ(Read(head).payload, "0123456789abc");
}

TEST(LArchiveCryptTest, AnotherKeyDoesNotRead) {
    LCryptKey other;
    ASSERT_TRUE(other.SetFromHex("00112233445566778899aabbccddeeff"));
    // Under another key the header deciphers to other bytes, so a wrong key is reported just like
    // a damaged header.
    const ReadResult result = Read(Write("secret", kSeed), other);
    EXPECT_FALSE(result.attached);
    EXPECT_EQ(result.error, "Invalid format!");
}

TEST(LArchiveCryptTest, FormatWordsAndLengthOfTheHeader) {
    struct Row {
        const char* what;
        // L as stored in the header, in 64 bits; the container reads it as a signed number.
        uint64_t length;
        uint32_t first;
        uint32_t second;
        uint32_t third;
        size_t payloadBytes; // raw bytes after the header
        const char* error;   // null: reads
        // The size the container reports; not compared for rows that are refused.
        int32_t size;
    };
    // The words are read as signed numbers, so 0xFFFFFFFF is -1. The first word refuses only when
    // negative, the second only when positive, and the second is examined first.
    const Row rows[] = {
        {"plain", 16, 0, 0, 0, 16, nullptr, 16},
        {"third word not examined", 16, 0, 0, 77, 16, nullptr, 16},
        {"first word positive", 16, 5, 0, 0, 16, nullptr, 16},
        {"second word negative", 16, 0, 0xFFFFFFFF, 0, 16, nullptr, 16},
        {"newer", 16, 0, 1, 0, 16, "Cannot handle incompatible (newer) format!", 0},
        {"older", 16, 0xFFFFFFFF, 0, 0, 16, "Cannot handle incompatible (older) format!", 0},
        {"newer checked first", 16, 0xFFFFFFFF, 1, 0, 16,
         "Cannot handle incompatible (newer) format!", 0},
        // L counts only the whole blocks the raw archive holds.
        {"length beyond the data", 1000, 0, 0, 0, 20, nullptr, 16},
        {"length negative", 0x8000000000000000ull, 0, 0, 0, 16, nullptr, 0},
    };
    const Transform transform(DefaultKey());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string plain = PlainHeader(row.length, row.first, row.second, row.third);
        const std::string header = transform.Encipher(plain, 0, kSeed);
        // The payload is enciphered in whole blocks and the rest is filled with 'x'. For 20 bytes
        // that is 16 enciphered and 4 stray ones, so a stored length of 1000 is cut down to 16.
        const std::string raw =
            std::string(64, 'h') + header +
            transform.Encipher(Pattern(row.payloadBytes / 8 * 8, 1), 32, kSeed) +
            std::string(row.payloadBytes % 8, 'x');
        const ReadResult result = Read(raw);
        EXPECT_EQ(result.attached, row.error == nullptr);
        EXPECT_EQ(result.error, row.error != nullptr ? row.error : "");
        if (row.error == nullptr) {
            EXPECT_EQ(result.size, row.size);
            // The negative length counts as 0, and there the expected payload is empty although 16
            // bytes follow the header.
            EXPECT_EQ(result.payload, Pattern(static_cast<size_t>(row.size), 1));
        }
    }
}

TEST(LArchiveCryptTest, AppendAndOverwrite) {
    const std::string original = "0123456789abc";
    const std::string raw = Write(original, kSeed);

    // Appending continues after the 13 bytes, in the partly filled last block.
    const std::string appended = Write("XYZ", kSeed + 5, raw, true);
    const ReadResult a = Read(appended);
    // 13 + 3 bytes fill the second block exactly, so the raw archive does not grow.
    EXPECT_EQ(a.size, 16);
    EXPECT_EQ(a.payload, original + "XYZ");
    // The container keeps its head and its seed, and the first payload block is untouched.
    EXPECT_EQ(appended.substr(0, 72), raw.substr(0, 72));
    // The container keeps the seed found in the header, so kSeed + 5 has no effect; a new seed
    // would change this block too.
    EXPECT_EQ(appended.substr(96, 8), raw.substr(96, 8));

    // Without append the writing starts at 0 over the payload: only bytes 0 and 1 change.
    const std::string overwritten = Write("--", kSeed + 5, raw, false);
    const ReadResult o = Read(overwritten);
    EXPECT_EQ(o.size, 13);
    // The two bytes replace part of a block, so the other six had to be deciphered and enciphered
    // again with them.
    EXPECT_EQ(o.payload, "--23456789abc");
    // The block with bytes 8 to 12 is the same as before, and the container has not been cut to
    // the two bytes written.
    EXPECT_EQ(overwritten.substr(104), raw.substr(104));
}

TEST(LArchiveCryptTest, WritingOverSomethingElseStartsANewContainer) {
    struct Row {
        const char* what;
        std::string raw;
        std::string head; // the raw bytes before offset 64 afterwards
    };
    std::string broken = Write("old payload", kSeed);
    // Raw offset 80 is position 16 of the header, in the format words, so the checksum no longer
    // fits.
    broken[80] = static_cast<char>(broken[80] ^ 1);
    const Row rows[] = {
        {"empty", "", std::string(64, '\0')},
        {"shorter than 64", "0123456789", "0123456789" + std::string(54, '\0')},
        {"between 64 and 96", std::string(80, 'r'), std::string(64, 'r')},
        {"no container", std::string(200, 'g'), std::string(64, 'g')},
        {"a refused header", broken, broken.substr(0, 64)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Append is asked for in every row, but without a valid header there is nothing to
        // continue, and a new container starts after the head.
        const std::string raw = Write("new", kSeed + 9, row.raw, true);
        EXPECT_EQ(raw.substr(0, 64), row.head);
        // "new" needs 104 raw bytes. A longer archive is not cut: the row with 200 bytes keeps its
        // 200, and the old bytes lie behind the new container.
        EXPECT_EQ(raw.size(), std::max<size_t>(row.raw.size(), 104));
        const ReadResult result = Read(raw);
        // The stored length of 3 keeps the old bytes behind the container out of the payload.
        EXPECT_EQ(result.payload, "new");
        EXPECT_EQ(result.error, "");
    }
}

TEST(LArchiveCryptTest, WritesAndSeeksAgreeWithAPlainModel) {
    struct Step {
        int32_t seek; // -1: write where the last write ended
        int32_t length;
    };
    // Lengths and places that cross blocks, the block buffer and the payload's end.
    const Step steps[] = {
        {-1, 3000}, {1037, 2100}, {5, 3}, {3137, 1}, {2999, 1},
        {1, 1030},  {3138, 0},    {0, 8}, {3131, 7}, {-1, 2047},
    };
    KeptArchive out;
    g_seed = kSeed;
    TestCrypt crypt;
    ASSERT_TRUE(crypt.Attach(&out, false));
    std::string model;
    size_t position = 0;
    int salt = 0;
    for (const Step& step : steps) {
        if (step.seek >= 0) {
            EXPECT_EQ(crypt.Seek(step.seek), step.seek);
            position = static_cast<size_t>(step.seek);
        }
        // Each step has its own salt, so bytes left over from an earlier step differ from those
        // that should have replaced them.
        const std::string bytes = Pattern(static_cast<size_t>(step.length), ++salt);
        crypt.WriteRaw(bytes.data(), step.length);
        // The model grows before the replacement and never shrinks, as a write inside the payload
        // must not shorten it.
        model.resize(std::max(model.size(), position + bytes.size()));
        model.replace(position, bytes.size(), bytes);
        position += bytes.size();
    }
    EXPECT_FALSE(crypt.HasError()) << crypt.GetErrorText().CStr();
    ASSERT_TRUE(crypt.Close(false));
    // Rounds up to whole blocks: 5185 bytes take 5192, so the raw size is 5288.
    EXPECT_EQ(out.kept.size(), 96 + (model.size() + 7) / 8 * 8);
    const ReadResult result = Read(out.kept);
    EXPECT_EQ(result.size, static_cast<int32_t>(model.size()));
    // Compared as a bool, so a failure does not print two binary strings of 5 KB.
    EXPECT_TRUE(result.payload == model);
}

TEST(LArchiveCryptTest, ReadingSeeksAndSkips) {
    const std::string payload = Pattern(5000, 3);
    KeptArchive in(Write(payload, kSeed));
    TestCrypt crypt;
    ASSERT_TRUE(crypt.Attach(&in, false));

    // Skipping with an empty block buffer reads nothing and records nothing.
    EXPECT_EQ(crypt.SkipRaw(3000, 3000), 3000);
    EXPECT_FALSE(crypt.HasError());
    // The skip moved the position without loading a block, so this read has to fetch the right one
    // itself.
    EXPECT_EQ(crypt.ReadU8(), static_cast<uint8_t>(payload[3000]));

    struct Step {
        int32_t seek;   // absolute
        int32_t skip;   // then skipped
        int32_t length; // then read
    };
    // Some steps start inside a block and run over 1024 or 4096, others end exactly at 5000.
    // {5000, 0, 0} stands at the end and reads nothing. None passes the end, so none may record an
    // error.
    const Step steps[] = {
        {0, 0, 10},     {0, 2000, 5},  {4999, 0, 1}, {17, 1023, 40}, {1030, 9, 1040},
        {4000, 0, 999}, {4095, 2, 17}, {5000, 0, 0}, {8, 0, 4992},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.seek << " " << step.skip << " " << step.length);
        EXPECT_EQ(crypt.Seek(step.seek), step.seek);
        EXPECT_EQ(crypt.SkipRaw(step.skip, step.skip), step.skip);
        std::string bytes(static_cast<size_t>(step.length), '\0');
        EXPECT_EQ(crypt.ReadRaw(bytes.data(), step.length, step.length), step.length);
        EXPECT_TRUE(bytes == payload.substr(static_cast<size_t>(step.seek + step.skip),
                                            static_cast<size_t>(step.length)));
        EXPECT_FALSE(crypt.HasError()) << crypt.GetErrorText().CStr();
    }

    // Skipping past the end stops at it.
    EXPECT_EQ(crypt.Seek(4990), 4990);
    // From 4990 only 10 of the 20 bytes are left; the return value is the distance really moved.
    EXPECT_EQ(crypt.SkipRaw(20, 20), 10);
    EXPECT_STREQ(crypt.GetErrorText().CStr(), "End of file!");
}

TEST(LArchiveCryptTest, SeeksOutsideThePayloadAreClamped) {
    struct Row {
        bool writing;
        int32_t target;
        int32_t landed;
    };
    // The payload has 13 bytes. Position 13, just behind the last one, is valid in both
    // directions; 14 and beyond land on 13, and negative targets on 0.
    const Row rows[] = {
        {false, -1, 0}, {false, 14, 13}, {false, 1 << 30, 13}, {false, 13, 13},
        {true, -5, 0},  {true, 14, 13},  {true, 13, 13},
    };
    const std::string raw = Write("0123456789abc", kSeed);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.writing << " " << row.target);
        KeptArchive reading(raw);
        KeptArchive writing;
        KeptArchive::Preload(writing, raw);
        TestCrypt crypt;
        ASSERT_TRUE(
            crypt.Attach(row.writing ? static_cast<LArchiveBase*>(&writing) : &reading, false));
        EXPECT_EQ(crypt.Seek(row.target), row.landed);
        const bool clamped = row.target != row.landed;
        // The seek is carried out to the nearest valid place and the error recorded as well.
        EXPECT_STREQ(crypt.GetErrorText().CStr(),
                     clamped ? "LArchiveCrypt::Invalid seek position!" : "");
        if (row.writing) {
            // Writing goes on at the clamped place, and nothing is lost.
            crypt.WriteRaw("!", 1);
            static_cast<void>(crypt.Close(false));
            std::string expected = "0123456789abc";
            // At 13 this replaces nothing and appends, giving 14 bytes; at 0 it turns the first
            // digit into "!".
            expected.replace(static_cast<size_t>(row.landed), 1, "!");
            EXPECT_EQ(Read(writing.kept).payload, expected);
        } else {
            // Behind the last byte the read fails and gives 0. The digit formula holds for places
            // 0 to 9, and 0 is the only one of them used here.
            EXPECT_EQ(crypt.ReadU8(), row.landed < 13 ? static_cast<uint8_t>('0' + row.landed) : 0);
        }
    }
}

TEST(LArchiveCryptTest, CutAtEveryRawOffset) {
    const std::string payload = Pattern(41, 4);
    const std::string raw = Write(payload, kSeed);
    // 41 payload bytes take six blocks, 48 bytes.
    ASSERT_EQ(raw.size(), 96u + 48u);
    for (size_t cut = 0; cut <= raw.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut " << cut);
        const std::string part = raw.substr(0, cut);
        const ReadResult read = Read(part);
        if (cut < 96) {
            // The raw archive's own error: a seek past its end, or its end.
            EXPECT_FALSE(read.attached);
            // Below 64 the seek to the header already fails. From 64 to 95 the seek succeeds, but
            // the 32 header bytes are not all there.
            EXPECT_EQ(read.error, cut < 64 ? "LArchiveXString::Invalid seek position!"
                                           : "UnbufferedReadRaw: End of file!");
        } else {
            // Only whole blocks count: cut 107 leaves 11 bytes behind the header, so 8 are
            // present. Cut 143 gives 40, and only the full 144 gives all 41, where the minimum
            // drops the padding.
            const size_t present = std::min(payload.size(), (cut - 96) / 8 * 8);
            EXPECT_TRUE(read.attached);
            EXPECT_EQ(read.size, static_cast<int32_t>(present));
            EXPECT_EQ(read.payload, payload.substr(0, present));
        }
        // Appending to what is left: a new container below 96 bytes, else after the whole
        // blocks that are left.
        const std::string grown = Write("+tail", kSeed + 2, part, true);
        // For cut 110 the expected payload is the first 8 bytes and then "+tail"; the incomplete
        // block behind them is overwritten.
        const std::string expected =
            (cut < 96 ? "" : payload.substr(0, std::min(payload.size(), (cut - 96) / 8 * 8))) +
            "+tail";
        EXPECT_EQ(Read(grown).payload, expected);
        // What is left of the head survives in either case; the limit of 64 keeps the comparison
        // off the header.
        EXPECT_EQ(grown.substr(0, std::min<size_t>(cut, 64)), part.substr(0, 64));
    }
}

TEST(LArchiveCryptTest, WrongUseIsAnErrorAndLosesNothing) {
    // Writing to a reading container, reading from a writing one.
    KeptArchive in(Write("abc", kSeed));
    TestCrypt reader;
    ASSERT_TRUE(reader.Attach(&in, false));
    reader.WriteU32(7);
    // Flush pushes the four bytes on, so the check does not depend on whether WriteU32 alone
    // already reaches the container.
    reader.Flush();
    EXPECT_STREQ(reader.GetErrorText().CStr(), "LArchiveCrypt: Cannot write while reading!");

    KeptArchive out;
    TestCrypt writer;
    ASSERT_TRUE(writer.Attach(&out, false));
    writer.WriteRaw("abc", 3);
    EXPECT_EQ(writer.ReadU8(), 0);
    EXPECT_STREQ(writer.GetErrorText().CStr(), "LArchiveCrypt: Cannot read while writing!");
    // The refused read must neither drop the buffered "abc" nor move the place of writing, so
    // "def" follows directly.
    writer.WriteRaw("def", 3);
    // The result is ignored because the writer already carries an error; what counts is that all
    // six bytes were stored.
    static_cast<void>(writer.Close(false));
    EXPECT_EQ(Read(out.kept).payload, "abcdef");

    // A closed container.
    TestCrypt closed;
    EXPECT_EQ(closed.ReadU8(), 0);
    EXPECT_STREQ(closed.GetErrorText().CStr(), "RawArchive not valid!");
}

TEST(LArchiveCryptTest, AttachFailures) {
    TestCrypt crypt;
    EXPECT_FALSE(crypt.Attach(nullptr, false));
    EXPECT_STREQ(crypt.GetErrorText().CStr(), "RawArchive not valid!");

    // A container over itself would have each raw read or write come back to the same object.
    EXPECT_FALSE(crypt.Attach(&crypt, false));
    EXPECT_STREQ(crypt.GetErrorText().CStr(), "RawArchive not valid!");

    // The object exists but no file is open, so a pointer that is not null is not enough.
    LArchiveFile notOpen;
    EXPECT_FALSE(crypt.Attach(&notOpen, false));
    EXPECT_STREQ(crypt.GetErrorText().CStr(), "RawArchive not valid!");

    KeptArchive out;
    // The base class without a key, since TestCrypt would supply the default one.
    LArchiveCrypt keyless;
    EXPECT_FALSE(keyless.Attach(&out, false));
    EXPECT_STREQ(keyless.GetErrorText().CStr(), "LArchiveCrypt: No key set!");

    KeptArchive again;
    {
        // The I/O buffer comes from the heap, the block buffer finds none.
        ScopedAllocationLimit limit(1);
        EXPECT_FALSE(crypt.Attach(&again, false));
    }
    // Asked once the limit is out of scope; only the fact that an error was recorded is checked,
    // not its text.
    EXPECT_TRUE(crypt.HasError());
}

class LArchiveCryptFileTest : public testing::Test {
protected:
    std::string PathOf(const char* name) const { return m_temp.PathOf(name); }

    // Reads past the classes under test, in binary. A missing file gives an empty string, just
    // like an empty one.
    std::string ReadFile(const char* name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // googletest builds a new fixture object for each test, so each test has a folder of its own.
    TempFolder m_temp;
};

TEST_F(LArchiveCryptFileTest, OverFiles) {
    const std::string path = PathOf("s.lpv");
    const std::string payload = Pattern(2500, 5);
    {
        // Each phase has its own scope, so the file object is gone before the next phase opens the
        // same path.
        LArchiveFile file(path.c_str(), LArchiveFile::kModeCreate, true);
        TestCrypt crypt;
        g_seed = kSeed;
        ASSERT_TRUE(crypt.Attach(&file, false));
        crypt.WriteRaw(payload.data(), 2000);
        ASSERT_TRUE(crypt.Close(false));
        // Closing the container closed the file.
        EXPECT_FALSE(file.HasWriteBuffer());
    }
    // 2000 is a multiple of 8, so there is no padding and the append below begins with a new
    // block.
    EXPECT_EQ(ReadFile("s.lpv").size(), 96u + 2000u);
    {
        // A file opened for appending stands at its end; the container seeks where it needs.
        LArchiveFile file(path.c_str(), LArchiveFile::kModeAppend, true);
        TestCrypt crypt;
        ASSERT_TRUE(crypt.Attach(&file, true));
        crypt.WriteRaw(payload.data() + 2000, 500);
        ASSERT_TRUE(crypt.Close(false));
    }
    {
        LArchiveFile file(path.c_str(), LArchiveFile::kModeRead, true);
        TestCrypt crypt;
        ASSERT_TRUE(crypt.Attach(&file, false));
        EXPECT_EQ(crypt.GetSize(), 2500);
        const XAString<char> all = crypt.ReadAllToString();
        EXPECT_TRUE(std::string(all.CStr(), static_cast<size_t>(all.GetLength())) == payload);
        EXPECT_TRUE(crypt.Close(false));
    }
    // 2500 bytes need 313 blocks, which is 2504 bytes with four of padding.
    EXPECT_EQ(ReadFile("s.lpv").size(), 96u + 2504u);
}

} // namespace
