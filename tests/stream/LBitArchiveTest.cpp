/*
 * Checks reading and writing of fields a few bits wide, first bit in the high bit of a byte, on
 * top of a byte archive. Most tests write through an LBitLArchive into memory, let its destruction
 * flush the last byte, and compare the bytes or read them back through a second one. Errors are
 * kept in the record of the archive underneath, or in the bit archive's own record if there is
 * none. Other tests cover the variable-length fields with their limits, the version pair,
 * flushing, and the check whether announced bits can still arrive.
 */
#include "stream/LBitArchive.h"

#include "stream/LBitArchiveBytes.h"
#include "stream/LBitLArchive.h"
#include "system/archive/LArchiveXString.h"
#include "tests/stream/BitString.h"
#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;
using archive_bytes::StringOf;

// The bytes a run of bit operations leaves in a memory archive, the bit archive destroyed (and so
// flushed) at its end.
Bytes WrittenBits(const std::function<void(LBitArchive&)>& write) {
    MemoryArchive out(0);
    {
        // The inner block ends the life of the bit archive before the bytes are fetched; otherwise
        // an unfinished last byte would not be in them yet.
        LBitLArchive bits(&out);
        write(bits);
    }
    return BytesOf(out.GetString());
}

TEST(LBitArchiveTest, BitCases) {
    // Each case reads from its expected bytes, not from those just written, so a mistake shared by
    // writer and reader cannot cancel out.
    struct Case {
        const char* name;
        std::function<void(LBitArchive&)> write;
        Bytes bytes;
        std::function<void(LBitArchive&)> read;
    };
    const std::vector<Case> cases = {
        {"WriteBits (5, 3), (1, 1), then the flush fills with 0",
         [](LBitArchive& a) {
             // 101 followed by 1 gives 1011, and four fill bits make it 10110000, 0xB0.
             a.WriteBits(5, 3);
             a.WriteBits(1, 1);
         },
         {0xB0},
         [](LBitArchive& a) {
             EXPECT_EQ(a.ReadBits(3), 5u);
             EXPECT_EQ(a.ReadBits(1), 1u);
             EXPECT_EQ(a.ReadBits(4), 0u);
         }},
        {"bits above the count are dropped",
         [](LBitArchive& a) { a.WriteBits(0xFFFFFFF5, 4); },
         {0x50},
         [](LBitArchive& a) { EXPECT_EQ(a.ReadBits(4), 5u); }},
        {"unsigned 0 is the count 00000 alone",
         [](LBitArchive& a) { a.WriteUnsignedVar(0); },
         {0x00},
         [](LBitArchive& a) { EXPECT_EQ(a.ReadUnsignedVar(), 0u); }},
        {"unsigned 5 is 00011 101",
         [](LBitArchive& a) { a.WriteUnsignedVar(5); },
         {0x1D},
         [](LBitArchive& a) { EXPECT_EQ(a.ReadUnsignedVar(), 5u); }},
        {"signed -1 is 00001 1",
         [](LBitArchive& a) { a.WriteSignedVar(-1); },
         {0x0C},
         [](LBitArchive& a) { EXPECT_EQ(a.ReadSignedVar(), -1); }},
        {"signed 1 is 00010 01",
         [](LBitArchive& a) { a.WriteSignedVar(1); },
         {0x12},
         [](LBitArchive& a) { EXPECT_EQ(a.ReadSignedVar(), 1); }},
        {"signed 0 is the count 00000 alone",
         [](LBitArchive& a) { a.WriteSignedVar(0); },
         {0x00},
         [](LBitArchive& a) { EXPECT_EQ(a.ReadSignedVar(), 0); }},
        {"32 bits across five bytes",
         [](LBitArchive& a) {
             // The three bits 011 push the 32-bit value off the byte boundary. The 35 bits take
             // five bytes, and the last five bits are fill, which the read below gets as 0.
             a.WriteBits(3, 3);
             a.WriteBits(0xDEADBEEF, 32);
         },
         {0x7B, 0xD5, 0xB7, 0xDD, 0xE0},
         [](LBitArchive& a) {
             EXPECT_EQ(a.ReadBits(3), 3u);
             EXPECT_EQ(a.ReadBits(32), 0xDEADBEEFu);
             EXPECT_EQ(a.ReadSignedBits(5), 0);
         }},
        {"signed bits extend from the top bit",
         [](LBitArchive& a) {
             // 0x1A is 11010; with its top bit set it stands for 26 - 32 = -6. The 3 in three bits
             // is 011, whose top bit is 0, so it stays positive.
             a.WriteBits(0x1A, 5);
             a.WriteBits(0xFFFFFFFE, 32);
             a.WriteBits(3, 3);
         },
         {0xD7, 0xFF, 0xFF, 0xFF, 0xF3},
         [](LBitArchive& a) {
             EXPECT_EQ(a.ReadSignedBits(5), -6);
             EXPECT_EQ(a.ReadSignedBits(32), -2);
             EXPECT_EQ(a.ReadSignedBits(3), 3);
         }},
        {"the version pair is two unsigned fields",
         [](LBitArchive& a) { a.WriteVersionPair(2, 1); },
         {0x14, 0x18},
         [](LBitArchive& a) {
             // The pair (2, 1) is stored as 00010 10 and 00001 1, which with two fill bits makes
             // 0x14, 0x18. It is accepted because its oldest number 1 is not above the reader's
             // own 1, and its version 2 is not below the 2 still accepted.
             int32_t version = -1;
             int32_t oldest = -1;
             EXPECT_TRUE(a.ReadVersionPair(1, 2, version, oldest));
             EXPECT_EQ(version, 2);
             EXPECT_EQ(oldest, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrittenBits(c.write), c.bytes);
        MemoryArchive in(StringOf(c.bytes), -1);
        LBitLArchive bits(&in);
        c.read(bits);
        EXPECT_FALSE(bits.HasError()) << bits.GetError().GetErrorText().CStr();
    }
}

TEST(LBitArchiveTest, ReadsAcrossByteBoundaries) {
    MemoryArchive in(StringOf({0xAB, 0xCD}), -1);
    LBitLArchive bits(&in);
    EXPECT_EQ(bits.ReadBits(12), 0xABCu);
    EXPECT_EQ(bits.ReadBits(4), 0xDu);
    // A count of 0 or less takes no bits, gives 0 and is not an error.
    EXPECT_EQ(bits.ReadBits(0), 0u);
    EXPECT_EQ(bits.ReadBits(-3), 0u);
    EXPECT_FALSE(bits.HasError());
}

TEST(LBitArchiveTest, ReadsPastTheEndGiveZerosAndTheArchivesError) {
    MemoryArchive in(StringOf({0xFF}), -1);
    LBitLArchive bits(&in);
    EXPECT_EQ(bits.ReadBits(4), 0xFu);
    // The four bits left come first and zeros stand in for the rest: 1111 0000.
    EXPECT_EQ(bits.ReadBits(8), 0xF0u);
    EXPECT_TRUE(bits.HasError());
    // Compares addresses: the bit archive hands out the record of the archive below, not a copy.
    EXPECT_EQ(&bits.GetError(), &in.GetError());
    EXPECT_STREQ(bits.GetError().GetErrorText().CStr(), "UnbufferedReadRaw: End of file!");
    EXPECT_EQ(bits.ReadBits(32), 0u);
    EXPECT_EQ(bits.ReadUnsignedVar(), 0u);
}

TEST(LBitArchiveTest, VersionPairChecks) {
    struct Case {
        int32_t version;
        int32_t oldest;
        int32_t own;
        int32_t oldestAccepted;
        const char* error;
    };
    // The stored oldest number must not exceed the reader's own, and the stored version must not
    // be below the oldest accepted. Thus (5, 0) passes for a reader of version 0 although 5 is
    // newer, while (1, 1) does not.
    const Case cases[] = {
        {1, 1, 0, 0, "Cannot handle incompatible (newer) format!"},
        {0, 0, 0, 1, "Cannot handle incompatible (old) format!"},
        {3, 2, 2, 3, ""},
        {5, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored (" << c.version << ", " << c.oldest
                                        << ") read as " << c.own << ", " << c.oldestAccepted);
        const Bytes bytes =
            WrittenBits([&c](LBitArchive& a) { a.WriteVersionPair(c.version, c.oldest); });
        MemoryArchive in(StringOf(bytes), -1);
        LBitLArchive bits(&in);
        int32_t version = -1;
        EXPECT_EQ(bits.ReadVersionPair(c.own, c.oldestAccepted, version), *c.error == '\0');
        // The stored version is delivered even when the pair is refused.
        EXPECT_EQ(version, c.version);
        EXPECT_STREQ(in.GetErrorText().CStr(), c.error);
    }
}

TEST(LBitArchiveTest, VariableLengthRoundTripsAndRefusals) {
    // The last value, 0x7FFFFFFF, fills the 31 bits a field can have.
    const uint32_t unsignedValues[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFFFF, 0x40000000, 0x7FFFFFFF};
    // Signed values need room for a sign bit as well, so 31 bits reach from -0x40000000 to
    // 0x3FFFFFFF. One step further up, 0x40000000 is among the refusals below.
    const int32_t signedValues[] = {0,    1,       -1,       2,          -2,         127,
                                    -128, 0x12345, -0x12345, 0x3FFFFFFF, -0x40000000};
    const Bytes bytes = WrittenBits([&](LBitArchive& a) {
        for (const uint32_t value : unsignedValues) {
            a.WriteUnsignedVar(value);
        }
        for (const int32_t value : signedValues) {
            a.WriteSignedVar(value);
        }
    });
    MemoryArchive in(StringOf(bytes), -1);
    LBitLArchive bits(&in);
    for (const uint32_t value : unsignedValues) {
        EXPECT_EQ(bits.ReadUnsignedVar(), value);
    }
    for (const int32_t value : signedValues) {
        EXPECT_EQ(bits.ReadSignedVar(), value);
    }
    EXPECT_FALSE(bits.HasError());

    // The count field stops at 31: wider values are refused and leave no bits behind.
    struct Refusal {
        std::function<void(LBitArchive&)> write;
        const char* error;
    };
    const Refusal refusals[] = {
        {[](LBitArchive& a) { a.WriteUnsignedVar(0x80000000u); },
         "LBitArchive: 2147483648 does not fit in 31 bits!"},
        {[](LBitArchive& a) { a.WriteSignedVar(0x40000000); },
         "LBitArchive: 1073741824 does not fit in 31 bits!"},
        {[](LBitArchive& a) { a.WriteSignedVar(INT32_MIN); },
         "LBitArchive: -2147483648 does not fit in 31 bits!"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.error);
        MemoryArchive out(0);
        {
            LBitLArchive refused(&out);
            r.write(refused);
        }
        EXPECT_STREQ(out.GetErrorText().CStr(), r.error);
        // Looked at after the bit archive has gone and flushed. A count field written before the
        // refusal would have left a byte here.
        EXPECT_EQ(out.GetSize(), 0);
    }
}

// A record whose state the test sets directly, for the states no operation of ours makes.
class StateRecord : public CError {
public:
    explicit StateRecord(int32_t state) {
        m_state = state;
        m_text = "record";
    }
};

TEST(LBitArchiveTest, HasErrorByState) {
    for (int32_t state = 0; state <= 3; ++state) {
        SCOPED_TRACE(testing::Message() << "state " << state);
        // States below kError are not errors, yet the archive's record takes them over too, as the
        // check of GetState shows.
        const bool error = state >= CError::kError;
        LBitArchive plain;
        plain.MergeError(StateRecord(state));
        EXPECT_EQ(plain.HasError(), error);

        MemoryArchive archive(0);
        LBitLArchive bits(&archive);
        bits.MergeError(StateRecord(state));
        EXPECT_EQ(bits.HasError(), error);
        EXPECT_EQ(archive.GetError().GetState(), state);
    }
}

TEST(LBitArchiveTest, TheFamilyWithoutBytes) {
    {
        SCOPED_TRACE("the root writes nothing and reads 0, with its own record");
        LBitArchive root;
        root.WriteBits(0xFF, 8);
        EXPECT_EQ(root.ReadBits(8), 0u);
        // The first error stays: a later one does not replace its text.
        root.SetError("first");
        root.SetError("second");
        EXPECT_STREQ(root.GetError().GetErrorText().CStr(), "first");
    }
    {
        SCOPED_TRACE("bytes of the packer go nowhere and read as 0");
        LBitArchiveBytes packer;
        packer.WriteBits(0x1234, 16);
        packer.FlushBits();
        EXPECT_EQ(packer.ReadBits(16), 0u);
        EXPECT_FALSE(packer.HasError());
    }
    {
        SCOPED_TRACE("a bit archive without an archive keeps its own record");
        // Without an archive, bits read as 0 and no error is raised, unlike reading past the end
        // of a real one.
        LBitLArchive bits(nullptr);
        bits.WriteBits(7, 3);
        EXPECT_EQ(bits.ReadBits(9), 0u);
        EXPECT_FALSE(bits.HasError());
        bits.SetError("own");
        EXPECT_STREQ(bits.GetError().GetErrorText().CStr(), "own");
    }
}

TEST(LBitArchiveTest, FlushStartsBothStatesOver) {
    // A flush between writes pads the byte; a flush while reading drops the unread bits.
    EXPECT_EQ(WrittenBits([](LBitArchive& a) {
                  // FlushBits is reached through LBitArchiveBytes, so the cast relies on
                  // WrittenBits passing an archive of that kind.
                  auto& bytes = static_cast<LBitArchiveBytes&>(a);
                  bytes.WriteBits(1, 1);
                  bytes.FlushBits();
                  // With no bits waiting, a second flush adds no byte: the result is 0x80 and 0xC0
                  // with nothing between them.
                  bytes.FlushBits();
                  bytes.WriteBits(3, 2);
              }),
              (Bytes{0x80, 0xC0}));
    MemoryArchive in(StringOf({0xF0, 0x0F}), -1);
    LBitLArchive bits(&in);
    EXPECT_EQ(bits.ReadBits(2), 3u);
    // Drops the six unread bits of 0xF0, so the next read starts with the byte 0x0F.
    bits.FlushBits();
    EXPECT_EQ(bits.ReadBits(8), 0x0Fu);
    EXPECT_FALSE(bits.HasError());
}

TEST(LBitArchiveTest, CanArriveCountsUnreadBitsThenTheArchive) {
    MemoryArchive in(StringOf({0xFF, 0x00, 0x00}), -1);
    LBitLArchive bits(&in);
    EXPECT_EQ(bits.ReadBits(3), 7u);
    EXPECT_TRUE(bits.CanArrive(5, 0));
    // After three bits, 5 are unread and two bytes follow: 5 + 16 = 21 bits can still arrive. One
    // more needs 17 bits from the archive, which is 3 bytes, and fails with the archive's own
    // error.
    EXPECT_TRUE(bits.CanArrive(21, 1000));
    EXPECT_FALSE(in.HasError());
    EXPECT_FALSE(bits.CanArrive(22, 1000));
    EXPECT_STREQ(in.GetErrorText().CStr(), "LArchiveBase: 3 bytes announced, but only 2 left!");

    LBitLArchive without(nullptr);
    // With no archive and no unread bits, a request for 0 bits still succeeds.
    EXPECT_TRUE(without.CanArrive(0, 0));
    EXPECT_FALSE(without.CanArrive(9, 0));
    EXPECT_STREQ(without.GetError().GetErrorText().CStr(),
                 "LBitArchive: 9 bits announced, but only 0 left!");
}

} // namespace
