#include "system/base/BigEndian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Guard bytes around every field: a store must change its own bytes and no others.
constexpr uint8_t kGuard = 0xA5;
// Fields sit at an odd offset, so no access is aligned.
constexpr size_t kAt = 3;

struct Row {
    const char* what;
    int width; // bytes
    uint64_t value;
    Bytes bytes; // most significant first
};

// Values worked out by hand: the most significant byte first, whatever the machine.
const Row kRows[] = {
    {"16: zero", 2, 0, {0x00, 0x00}},
    {"16: low byte", 2, 0x0034, {0x00, 0x34}},
    {"16: high byte", 2, 0x1200, {0x12, 0x00}},
    {"16: both", 2, 0xFE01, {0xFE, 0x01}},
    {"16: all ones", 2, 0xFFFF, {0xFF, 0xFF}},
    {"32: zero", 4, 0, {0x00, 0x00, 0x00, 0x00}},
    {"32: distinct bytes", 4, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
    {"32: high bit", 4, 0x80000001, {0x80, 0x00, 0x00, 0x01}},
    {"32: all ones", 4, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"64: zero", 8, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"64: distinct bytes", 8, 0x0123456789ABCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
    {"64: high word only", 8, 0xDEADBEEF00000000, {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0}},
    {"64: low word only", 8, 0x00000000CAFEF00D, {0, 0, 0, 0, 0xCA, 0xFE, 0xF0, 0x0D}},
    {"64: all ones", 8, ~uint64_t{0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};

uint64_t Load(int width, const uint8_t* bytes) {
    switch (width) {
    case 2:
        return LoadBigEndian16(bytes);
    case 4:
        return LoadBigEndian32(bytes);
    default:
        return LoadBigEndian64(bytes);
    }
}

void Store(int width, uint8_t* bytes, uint64_t value) {
    switch (width) {
    case 2:
        StoreBigEndian16(bytes, static_cast<uint16_t>(value));
        break;
    case 4:
        StoreBigEndian32(bytes, static_cast<uint32_t>(value));
        break;
    default:
        StoreBigEndian64(bytes, value);
        break;
    }
}

Bytes Framed(const Bytes& field) {
    Bytes out(kAt + field.size() + kAt, kGuard);
    std::copy(field.begin(), field.end(), out.begin() + kAt);
    return out;
}

TEST(BigEndianTest, LoadsAndStoresMatchWorkedOutBytes) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(row.bytes.size(), static_cast<size_t>(row.width));

        const Bytes stored = Framed(row.bytes);
        EXPECT_EQ(Load(row.width, stored.data() + kAt), row.value);

        Bytes written = Framed(Bytes(static_cast<size_t>(row.width), 0x5A));
        Store(row.width, written.data() + kAt, row.value);
        EXPECT_EQ(written, stored);
    }
}

// The cursor forms read and write fields one after another and move exactly past each.
TEST(BigEndianTest, CursorFormsWalkARecordBothWays) {
    const Bytes expected = {0xBE, 0xEF,                                     // 16
                            0x01, 0x02, 0x03, 0x04,                         // 32
                            0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, // 64
                            0xFF, 0xFE};                                    // 16
    Bytes written(expected.size(), 0);
    uint8_t* out = written.data();
    PutBE16(out, 0xBEEF);
    PutBE32(out, 0x01020304);
    PutBE64(out, 0x1020304050607080);
    PutBE16(out, 0xFFFE);
    EXPECT_EQ(out, written.data() + written.size());
    EXPECT_EQ(written, expected);

    const uint8_t* in = expected.data();
    EXPECT_EQ(GetBE16(in), 0xBEEF);
    EXPECT_EQ(GetBE32(in), 0x01020304u);
    EXPECT_EQ(GetBE64(in), 0x1020304050607080u);
    EXPECT_EQ(GetBE16(in), 0xFFFE);
    EXPECT_EQ(in, expected.data() + expected.size());
}

TEST(BigEndianTest, StoreThenLoadGivesTheValueBack) {
    // Values whose bytes all differ from their neighbours, walked over the whole range.
    uint64_t value = 0x0123456789ABCDEF;
    for (int i = 0; i < 64; ++i, value = value * 6364136223846793005u + 1442695040888963407u) {
        SCOPED_TRACE(i);
        uint8_t bytes[8] = {};
        StoreBigEndian16(bytes, static_cast<uint16_t>(value));
        EXPECT_EQ(LoadBigEndian16(bytes), static_cast<uint16_t>(value));
        StoreBigEndian32(bytes, static_cast<uint32_t>(value));
        EXPECT_EQ(LoadBigEndian32(bytes), static_cast<uint32_t>(value));
        StoreBigEndian64(bytes, value);
        EXPECT_EQ(LoadBigEndian64(bytes), value);
        // The 64-bit form is the high 32-bit word, then the low one.
        EXPECT_EQ(LoadBigEndian32(bytes), static_cast<uint32_t>(value >> 32));
        EXPECT_EQ(LoadBigEndian32(bytes + 4), static_cast<uint32_t>(value));
    }
}

// Usable in constant expressions, for tags and headers fixed at compile time.
constexpr uint32_t StoredAndLoaded(uint32_t value) {
    std::array<uint8_t, 4> bytes{};
    StoreBigEndian32(bytes.data(), value);
    return LoadBigEndian32(bytes.data());
}
constexpr std::array<uint8_t, 4> kTag = {'c', 'm', 'a', 'p'};
static_assert(LoadBigEndian32(kTag.data()) == 0x636D6170u);
static_assert(StoredAndLoaded(0x89ABCDEFu) == 0x89ABCDEFu);

} // namespace
