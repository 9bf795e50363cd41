/*
 * Checks the archive base class: how values become bytes, how reads and writes pass through
 * optional buffers, and how errors and oversized counts are handled. Most tests run tables of
 * cases against two kinds of archive, one in memory that knows how many bytes are left and a
 * scripted transport that does not. The transport records the calls that reach it, so the tests
 * can check the buffering as well as the bytes. Errors are sticky: a failed read returns a
 * harmless value and the caller looks at the archive's error afterwards.
 */
#include "system/archive/LArchiveBase.h"

#include "system/archive/CError.h"
#include "system/archive/LArchiveXString.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;
using archive_bytes::StringOf;

// A transport that hands out at most `chunk` bytes per call beyond the minimum it is asked for
// (so buffers fill in several steps), records every write call, and can refuse writes. It
// cannot seek and knows no size, like a socket.
class ScriptedArchive : public LArchiveBase {
public:
    explicit ScriptedArchive(Bytes source = {}, int32_t chunk = 3)
        : m_source(std::move(source)), m_chunk(chunk) {}

    // The amount is the larger of the minimum and the chunk, cut to the maximum and to what is
    // left. With a chunk of 3, a request for 4 to 16 bytes yields 4, and one for 1 to 16 yields 3.
    int32_t UnbufferedReadRaw(void* buffer, int32_t minimum, int32_t maximum) noexcept override {
        reads.push_back({minimum, maximum});
        const auto left = static_cast<int32_t>(m_source.size() - m_next);
        const int32_t n = std::min({maximum, std::max(minimum, m_chunk), left});
        // Nothing is copied at the end of the source, where an empty vector may have a null data
        // pointer.
        if (n > 0) {
            std::memcpy(buffer, m_source.data() + m_next, static_cast<size_t>(n));
            m_next += static_cast<size_t>(n);
        }
        // A short read still hands over the bytes there were; the error is what tells the caller
        // that the minimum was missed.
        if (n < minimum) {
            SetError("UnbufferedReadRaw: End of file!");
        }
        return std::max(n, 0);
    }

    int32_t UnbufferedWriteRaw(const void* buffer, int32_t length) noexcept override {
        // The call is recorded before the refusal, so refused writes are counted as well.
        writeCalls.push_back(length);
        if (failWrites) {
            SetError("UnbufferedWriteRaw: Disk full!");
            return 0;
        }
        const auto* p = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), p, p + length);
        return length;
    }

    // There is nothing to release, so the result only tells whether an error was set.
    bool Close(bool) noexcept override { return !HasError(); }

    struct Read {
        int32_t minimum;
        int32_t maximum;
    };
    // One entry per call, in order, with the limits the base class asked for and not the amount
    // delivered.
    std::vector<Read> reads;
    std::vector<int32_t> writeCalls;
    Bytes written;
    // Tests switch this between calls to let one flush fail and the next one succeed.
    bool failWrites = false;

private:
    Bytes m_source;
    // Position of the next unread source byte. It cannot pass the end, because each step is
    // limited to the bytes left.
    size_t m_next = 0;
    int32_t m_chunk;
};

using Action = std::function<void(LArchiveBase&)>;

// One value in three views: the call that writes it, the exact bytes expected, and the call that
// reads it back with its own checks. Both actions take the base class, so the same case runs on
// either kind of archive.
struct PrimitiveCase {
    const char* name;
    Action write;
    Bytes bytes;
    Action read;
};

// The table is built on the first call and then shared by the tests with and without a buffer. Its
// count rows show the format: up to 253 one byte holds the value, while 0xFE announces two more
// bytes and 0xFF four. The value 254 therefore needs three bytes, since its single byte would be
// taken for the marker, and negative counts take the five-byte form.
const std::vector<PrimitiveCase>& PrimitiveCases() {
    static const std::vector<PrimitiveCase> cases = {
        // integers, big-endian
        {"u8",
         [](LArchiveBase& a) { a.WriteU8(0xAB); },
         {0xAB},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadU8(), 0xAB); }},
        {"u16",
         [](LArchiveBase& a) { a.WriteU16(0x1234); },
         {0x12, 0x34},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadU16(), 0x1234); }},
        {"u32",
         [](LArchiveBase& a) { a.WriteU32(0x89ABCDEF); },
         {0x89, 0xAB, 0xCD, 0xEF},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadU32(), 0x89ABCDEFu); }},
        {"negative 32-bit",
         [](LArchiveBase& a) { a.WriteU32(static_cast<uint32_t>(-2)); },
         {0xFF, 0xFF, 0xFF, 0xFE},
         [](LArchiveBase& a) { EXPECT_EQ(static_cast<int32_t>(a.ReadU32()), -2); }},
        {"u64",
         [](LArchiveBase& a) { a.WriteU64(0x0123456789ABCDEFull); },
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadU64(), 0x0123456789ABCDEFull); }},
        // floating point as bit patterns, high word first
        {"float 1.0",
         [](LArchiveBase& a) { a.WriteFloat(1.0f); },
         {0x3F, 0x80, 0x00, 0x00},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadFloat(), 1.0f); }},
        {"double 1.0",
         [](LArchiveBase& a) { a.WriteDouble(1.0); },
         {0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadDouble(), 1.0); }},
        {"double -0.1",
         [](LArchiveBase& a) { a.WriteDouble(-0.1); },
         {0xBF, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadDouble(), -0.1); }},
        // truth values
        {"true",
         [](LArchiveBase& a) { a.WriteBool(true); },
         {0x01},
         [](LArchiveBase& a) { EXPECT_TRUE(a.ReadBool()); }},
        {"false",
         [](LArchiveBase& a) { a.WriteBool(false); },
         {0x00},
         [](LArchiveBase& a) { EXPECT_FALSE(a.ReadBool()); }},
        // counts in their shortest form
        {"count 0",
         [](LArchiveBase& a) { a.WriteCount(0); },
         {0x00},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadCount(), 0); }},
        {"count 253",
         [](LArchiveBase& a) { a.WriteCount(253); },
         {0xFD},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadCount(), 253); }},
        {"count 254",
         [](LArchiveBase& a) { a.WriteCount(254); },
         {0xFE, 0x00, 0xFE},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadCount(), 254); }},
        {"count 65535",
         [](LArchiveBase& a) { a.WriteCount(65535); },
         {0xFE, 0xFF, 0xFF},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadCount(), 65535); }},
        {"count 65536",
         [](LArchiveBase& a) { a.WriteCount(65536); },
         {0xFF, 0x00, 0x01, 0x00, 0x00},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadCount(), 65536); }},
        {"count -1",
         [](LArchiveBase& a) { a.WriteCount(-1); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadCount(), -1); }},
        {"count -5",
         [](LArchiveBase& a) { a.WriteCount(-5); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFB},
         [](LArchiveBase& a) { EXPECT_EQ(a.ReadCount(), -5); }},
        // strings: a count, then the bytes
        {"string",
         [](LArchiveBase& a) { a.WriteString("abc"); },
         {0x03, 'a', 'b', 'c'},
         [](LArchiveBase& a) {
             XAString<char> s;
             EXPECT_EQ(a.ReadString(s, 100), 3);
             EXPECT_STREQ(s.CStr(), "abc");
         }},
        {"empty string",
         [](LArchiveBase& a) { a.WriteString(XAString<char>()); },
         {0x00},
         [](LArchiveBase& a) {
             // The old content shows that a count of 0 empties the string instead of leaving it
             // untouched.
             XAString<char> s("old");
             EXPECT_EQ(a.ReadString(s, 100), 0);
             EXPECT_TRUE(s.IsEmpty());
         }},
        {"C text",
         [](LArchiveBase& a) { a.WriteCString("hi"); },
         {0x02, 'h', 'i'},
         [](LArchiveBase& a) {
             XAString<char> s;
             EXPECT_EQ(a.ReadString(s, 100), 2);
             EXPECT_STREQ(s.CStr(), "hi");
         }},
        {"null C text",
         [](LArchiveBase& a) { a.WriteCString(nullptr); },
         {0x00},
         [](LArchiveBase& a) { a.SkipString(); }},
        {"bytes with a NUL",
         [](LArchiveBase& a) { a.WriteBytes("x\0y", 3); },
         {0x03, 'x', 0x00, 'y'},
         [](LArchiveBase& a) {
             // The comparison goes by length, because one on C text would stop at the NUL and miss
             // the last byte.
             XAString<char> s;
             EXPECT_EQ(a.ReadString(s, 100), 3);
             EXPECT_EQ(BytesOf(s), (Bytes{'x', 0x00, 'y'}));
         }},
        // version pairs
        {"version (2, 1)",
         [](LArchiveBase& a) { a.WriteVersion(2, 1); },
         {0x02, 0x01},
         [](LArchiveBase& a) { EXPECT_TRUE(a.ReadVersion(2, 1)); }},
        {"version (300, 254)",
         [](LArchiveBase& a) { a.WriteVersion(300, 254); },
         {0xFE, 0x01, 0x2C, 0xFE, 0x00, 0xFE},
         [](LArchiveBase& a) {
             int32_t version = 0;
             // Both limits are met exactly: the stored 254 against the reader's 254, and the
             // stored 300 against the lowest accepted 300. Each number also needs the three-byte
             // count form, 300 being 0x012C.
             EXPECT_TRUE(a.ReadSubVersionGet(254, 300, version));
             EXPECT_EQ(version, 300);
         }},
    };
    return cases;
}

TEST(LArchiveBaseTest, PrimitivesWriteTheirBytesAndReadBack) {
    for (const PrimitiveCase& c : PrimitiveCases()) {
        SCOPED_TRACE(c.name);
        MemoryArchive out(0);
        c.write(out);
        // The expected bytes are compared before anything is read back, so a writer and a reader
        // that share the same mistake do not pass together.
        const XAString<char> data = out.GetString();
        EXPECT_EQ(BytesOf(data), c.bytes);

        MemoryArchive in(data, -1);
        c.read(in);
        // The reader must use up exactly what was written; a leftover or extra byte would shift
        // each field after it in a real archive.
        EXPECT_EQ(in.Tell(), data.GetLength());
        EXPECT_FALSE(in.HasError()) << in.GetErrorText().CStr();
    }
}

// CountSize is the size rule that writers of fixed layouts compute with; it must match what
// WriteCount writes at every boundary.
TEST(LArchiveBaseTest, CountSizeIsTheSizeWriteCountWrites) {
    // The list holds the values on both sides of each change of form, 253 and 254 as well as 65535
    // and 65536, plus negative numbers and both ends of the 32-bit range.
    static const int32_t values[] = {0, 1, 253, 254, 65535, 65536, -1, -5, INT32_MAX, INT32_MIN};
    for (const int32_t n : values) {
        SCOPED_TRACE(n);
        MemoryArchive out(0);
        out.WriteCount(n);
        EXPECT_EQ(out.GetString().GetLength(), LArchiveBase::CountSize(n));
    }
    // This also keeps CountSize usable in constant expressions; if it stopped being so, the build
    // would fail here.
    static_assert(LArchiveBase::CountSize(253) == 1 && LArchiveBase::CountSize(254) == 3 &&
                  LArchiveBase::CountSize(65536) == 5);
}

TEST(LArchiveBaseTest, PrimitivesThroughATransportWithoutBuffers) {
    // No buffer installed: every primitive goes straight to the transport.
    for (const PrimitiveCase& c : PrimitiveCases()) {
        SCOPED_TRACE(c.name);
        ScriptedArchive out;
        c.write(out);
        // There is no Flush before this check: without a buffer the bytes must have reached the
        // transport already.
        EXPECT_EQ(out.written, c.bytes);
        ScriptedArchive in(c.bytes);
        c.read(in);
        EXPECT_FALSE(in.HasError()) << in.GetErrorText().CStr();
    }
}

// Writers choose the shortest form, but a reader must not insist on it. The value 5 is accepted as
// FE 00 05 and as FF 00 00 00 05.
TEST(LArchiveBaseTest, ReaderAcceptsLongerCountForms) {
    struct Case {
        Bytes bytes;
        int32_t value;
    };
    const Case cases[] = {
        {{0xFE, 0x00, 0x05}, 5},
        {{0xFE, 0x00, 0x00}, 0},
        {{0xFF, 0x00, 0x00, 0x00, 0x05}, 5},
        {{0xFF, 0x00, 0x00, 0xFF, 0xFF}, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MemoryArchive in(StringOf(c.bytes), -1);
        EXPECT_EQ(in.ReadCount(), c.value);
        // The position shows that the whole long form was consumed, three or five bytes, and not
        // just the part that carries the value.
        EXPECT_EQ(in.Tell(), static_cast<int32_t>(c.bytes.size()));
    }
}

// Each case gets a fresh archive, runs its reads and then compares the error text. Many cases end
// by reading the 'z' behind the field, which proves that the reader stands at the next field even
// after an error.
TEST(LArchiveBaseTest, ReadErrorsAndTheirTexts) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(MemoryArchive&)> check;
        const char* error;
    };
    // The two pairs differ at the end of the data: the main one returns false, while the nested
    // one returns true with the error set. A caller of the nested read must therefore look at the
    // archive's error too.
    const Case cases[] = {
        {"a 32-bit value with 3 bytes left",
         {1, 2, 3},
         [](MemoryArchive& a) {
             // A value that is not there in full reads as 0 and consumes nothing, so the three
             // bytes can still be read one by one.
             EXPECT_EQ(a.ReadU32(), 0u);
             EXPECT_EQ(a.GetReadAvail(), 3); // the bytes stay unread
             EXPECT_EQ(a.ReadU8(), 1);
         },
         "UnbufferedReadRaw: End of file!"},
        {"a string kept to 4 of its 7 bytes",
         {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'z'},
         [](MemoryArchive& a) {
             XAString<char> s;
             // The limit cuts what is kept, not what is consumed: four bytes are stored, the other
             // three are skipped, and this counts as no error.
             EXPECT_EQ(a.ReadString(s, 4), 4);
             EXPECT_STREQ(s.CStr(), "abcd");
             EXPECT_EQ(a.ReadU8(), 'z');
         },
         ""},
        {"a string with a negative count",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 'z'},
         [](MemoryArchive& a) {
             XAString<char> s("old");
             // The five count bytes are consumed and no content is, since -5 is below the minimum
             // of 0. The string is emptied and the error set.
             EXPECT_EQ(a.ReadString(s, 100), 0);
             EXPECT_TRUE(s.IsEmpty());
             EXPECT_EQ(a.ReadU8(), 'z');
         },
         "LArchiveBase::ReadCountMinMax: -5 bytes available, but min 0 bytes required!"},
        {"skipping a string with a negative count",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 'z'},
         [](MemoryArchive& a) {
             // Unlike ReadString on the same bytes, skipping takes a negative count as nothing to
             // skip and reports no error.
             a.SkipString();
             EXPECT_EQ(a.ReadU8(), 'z');
         },
         ""},
        {"a block above its maximum",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 'z'},
         [](MemoryArchive& a) {
             uint8_t buffer[4] = {};
             // The arguments are the bytes present, the minimum, the maximum and whether to
             // report. Of the 10 bytes 4 are stored and 6 skipped, so the buffer is not overrun
             // and 'z' comes next.
             EXPECT_EQ(a.ReadCountMinMax(buffer, 10, 0, 4, true), 4);
             EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0, 1, 2, 3}));
             EXPECT_EQ(a.ReadU8(), 'z');
         },
         "LArchiveBase::ReadCountMinMax: 10 bytes available, but max 4 bytes expected!"},
        {"a block above its maximum, silently",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 'z'},
         [](MemoryArchive& a) {
             uint8_t buffer[4] = {};
             // The last argument changes only the report; the stored bytes and the final position
             // are the same as with it.
             EXPECT_EQ(a.ReadCountMinMax(buffer, 10, 0, 4, false), 4);
             EXPECT_EQ(a.ReadU8(), 'z');
         },
         ""},
        {"a block below its minimum",
         {0, 1, 2, 'z'},
         [](MemoryArchive& a) {
             uint8_t buffer[8] = {};
             // Too few bytes are still delivered: all 3 are stored and the return value says so,
             // and only the error marks the missed minimum of 5.
             EXPECT_EQ(a.ReadCountMinMax(buffer, 3, 5, 8, true), 3);
             EXPECT_EQ(a.ReadU8(), 'z');
         },
         "LArchiveBase::ReadCountMinMax: 3 bytes available, but min 5 bytes required!"},
        {"a newer format",
         {3, 3},
         [](MemoryArchive& a) { EXPECT_FALSE(a.ReadVersion(2, 1)); },
         "Cannot handle incompatible (newer) format!"},
        {"an older format",
         {0, 0},
         [](MemoryArchive& a) { EXPECT_FALSE(a.ReadVersion(2, 1)); },
         "Cannot handle incompatible (old) format!"},
        {"a readable newer format",
         {3, 2},
         [](MemoryArchive& a) {
             // The data has version 3 and asks for a reader of at least 2. A reader of version 2
             // may go on, and gets the 3 to decide which fields to expect.
             int32_t version = 0;
             EXPECT_TRUE(a.ReadVersionGet(2, 1, version));
             EXPECT_EQ(version, 3);
         },
         ""},
        {"a newer nested format",
         {3, 3},
         [](MemoryArchive& a) { EXPECT_FALSE(a.ReadSubVersion(2, 1)); },
         "Cannot handle incompatible (newer) format!"},
        {"the nested pair at the end of the data",
         {},
         [](MemoryArchive& a) { EXPECT_TRUE(a.ReadSubVersion(2, 0)); },
         "UnbufferedReadRaw: End of file!"},
        {"the main pair at the end of the data",
         {},
         [](MemoryArchive& a) { EXPECT_FALSE(a.ReadVersion(2, 0)); },
         "UnbufferedReadRaw: End of file!"},
        {"the two pairs are independent",
         {5, 1, 7, 2},
         [](MemoryArchive& a) {
             // The first pair fills the main version with 5 and the second the nested one with 7;
             // reading the second must not disturb the first.
             int32_t main = 0;
             int32_t nested = 0;
             EXPECT_TRUE(a.ReadVersionGet(5, 0, main));
             EXPECT_TRUE(a.ReadSubVersionGet(7, 0, nested));
             EXPECT_EQ(main, 5);
             EXPECT_EQ(nested, 7);
         },
         ""},
        {"a seek the base cannot do",
         {1, 2},
         [](MemoryArchive& a) {
             EXPECT_EQ(a.ReadU8(), 1);
             // The qualified name bypasses virtual dispatch, so the base class version runs
             // whatever MemoryArchive does for seeking.
             EXPECT_EQ(a.LArchiveBase::SeekRel(1), 1);
         },
         "LArchiveBase::SeekRel () unsupported!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryArchive in(StringOf(c.bytes), -1);
        c.check(in);
        EXPECT_STREQ(in.GetErrorText().CStr(), c.error);
    }
}

// The version pair uses up both bytes, so the 32-bit read that follows fails as well. Its
// end-of-file text must not replace the first one, which names the real cause.
TEST(LArchiveBaseTest, FirstErrorStays) {
    MemoryArchive in(StringOf({3, 3}), -1);
    EXPECT_FALSE(in.ReadVersion(2, 1));
    EXPECT_EQ(in.ReadU32(), 0u);
    EXPECT_STREQ(in.GetErrorText().CStr(), "Cannot handle incompatible (newer) format!");
    EXPECT_EQ(in.GetError().GetCode(), 0);
}

// Counts from the data must not make the archive allocate more than can still arrive.
TEST(LArchiveBaseTest, HostileCountsAllocateNothing) {
    // The marker 0xFF and four bytes announce 2147483647 bytes, the largest positive count, while
    // only three follow.
    const Bytes huge = {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'};
    {
        SCOPED_TRACE("seekable: the rest of the content is the limit");
        MemoryArchive in(StringOf(huge), -1);
        XAString<char> s("old");
        EXPECT_EQ(in.ReadString(s, INT32_MAX), 0);
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_STREQ(in.GetErrorText().CStr(),
                     "LArchiveBase: 2147483647 bytes announced, but only 3 left!");
        // Five count bytes and the three left over are consumed: a refused field is skipped as far
        // as the data goes.
        EXPECT_EQ(in.Tell(), 8);
    }
    {
        SCOPED_TRACE("seekable: a block of bytes");
        MemoryArchive in(StringOf({'a', 'b'}), -1);
        XAString<char> s;
        // The size comes from the caller here, not from a count in the data, and goes through the
        // same check against the two bytes left.
        in.ReadBytesToString(s, 1 << 30);
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_STREQ(in.GetErrorText().CStr(),
                     "LArchiveBase: 1073741824 bytes announced, but only 2 left!");
    }
    {
        SCOPED_TRACE("without a size: the read ceiling is the limit");
        // A transport without a size cannot tell how much is left, so the read ceiling decides.
        // The default seen in the message is 16777216, or 16 MiB.
        ScriptedArchive in(huge);
        XAString<char> s;
        EXPECT_EQ(in.ReadString(s, INT32_MAX), 0);
        EXPECT_STREQ(in.GetErrorText().CStr(),
                     "LArchiveBase: 2147483647 bytes announced, over the limit of 16777216!");
    }
    {
        SCOPED_TRACE("without a size: a field kept short allocates little");
        ScriptedArchive in(huge);
        XAString<char> s;
        // Only two bytes are to be kept, so the ceiling does not refuse the field. Skipping the
        // rest of the announced size then finds one more byte and runs into the end, which sets
        // the error.
        EXPECT_EQ(in.ReadString(s, 2), 2);
        EXPECT_STREQ(s.CStr(), "ab");
        EXPECT_STREQ(in.GetErrorText().CStr(), "UnbufferedReadRaw: End of file!");
    }
}

// The check readers of sizes from the data make before they allocate, with sizes beyond 32 bits.
TEST(LArchiveBaseTest, CanArriveBeforeAllocating) {
    MemoryArchive seekable(StringOf({1, 2, 3}), -1);
    EXPECT_EQ(seekable.ReadU8(), 1);
    EXPECT_TRUE(seekable.CanArrive(2));
    // The second argument is the size of the block to allocate. It plays no part when the bytes
    // left are known, so even 2^40 passes here.
    EXPECT_TRUE(seekable.CanArrive(2, uint64_t{1} << 40));
    EXPECT_FALSE(seekable.HasError());
    // 2^33 cut to 32 bits would be 0 and pass, so this fails if the size is narrowed anywhere on
    // the way.
    EXPECT_FALSE(seekable.CanArrive(uint64_t{1} << 33));
    EXPECT_STREQ(seekable.GetErrorText().CStr(),
                 "LArchiveBase: 8589934592 bytes announced, but only 2 left!");
    // The check only compares; it does not move the read position, even when it refuses.
    EXPECT_EQ(seekable.Tell(), 1);

    // Without a size the block to allocate counts, against the read ceiling.
    ScriptedArchive unsized(Bytes(10, 0));
    unsized.SetReadCeiling(100);
    // The huge announced size passes because the block of 100 is just within the ceiling of 100.
    EXPECT_TRUE(unsized.CanArrive(uint64_t{1} << 33, 100));
    EXPECT_FALSE(unsized.HasError());
    // A block of 101 is one too many. The message names the 50 announced bytes, not the size of
    // the block.
    EXPECT_FALSE(unsized.CanArrive(50, 101));
    EXPECT_STREQ(unsized.GetErrorText().CStr(),
                 "LArchiveBase: 50 bytes announced, over the limit of 100!");
}

// A counted byte block: read whole, or nothing and the archive's own error; the announced size
// is checked against the bytes left before anything is allocated.
TEST(LArchiveBaseTest, ReadByteBlockTakesWholeBlocksOnly) {
    struct Row {
        const char* name;
        Bytes data;
        Bytes block; // what the block holds afterwards
        const char* error;
    };
    const Row rows[] = {
        {"three bytes", {3, 7, 8, 9, 0x55}, {7, 8, 9}, ""},
        {"empty", {0, 0x55}, {}, ""},
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}, ""},
        {"cut short", {4, 1, 2}, {}, "LArchiveBase: 4 bytes announced, but only 2 left!"},
        {"past the end",
         {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 1},
         {},
         "LArchiveBase: 2147483647 bytes announced, but only 1 left!"},
        {"no count", {}, {}, "UnbufferedReadRaw: End of file!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryArchive in(StringOf(row.data), -1);
        XRef<uint8_t> block;
        ASSERT_NE(block.NewArray(5), nullptr); // an earlier block goes in every case
        ReadByteBlock(block, in);
        // The null check comes first, since an empty result is a null reference and not an array
        // with no elements.
        const Bytes got =
            block.IsNull() ? Bytes{} : Bytes(block.Get(), block.Get() + block.GetElementCount());
        EXPECT_EQ(got, row.block);
        EXPECT_EQ(block.IsNull(), row.block.empty());
        EXPECT_STREQ(in.GetErrorText().CStr(), row.error);
    }
    // An archive with an error reads nothing more; a heap that gives no block says so.
    MemoryArchive failed(StringOf({2, 1, 2}), -1);
    failed.SetError("earlier");
    XRef<uint8_t> block;
    ReadByteBlock(block, failed);
    EXPECT_TRUE(block.IsNull());
    MemoryArchive starved(StringOf({9, 2, 1, 2}), -1);
    EXPECT_EQ(starved.ReadU8(), 9); // the archive's own buffer is made
    {
        ScopedAllocationFailure first(0); // the block's; the error's text gets memory
        ReadByteBlock(block, starved);
        // Shows that an allocation was really refused within the scope, so the null block below
        // has the cause the test intends.
        EXPECT_TRUE(first.Failed());
    }
    EXPECT_TRUE(block.IsNull());
    EXPECT_STREQ(starved.GetErrorText().CStr(), "Out of memory!");
}

// A string is read over a block that is not cleared first; bytes the data does not hold (an
// archive without a size that ends inside the string) are 0, never what the heap left there.
TEST(LArchiveBaseTest, AStringCutShortEndsInZeros) {
    ScriptedArchive in(Bytes{10, 'a', 'b', 'c'});
    XAString<char> s;
    // The announced length is returned although only three bytes arrived, so the length alone does
    // not show the loss; the error does.
    EXPECT_EQ(in.ReadString(s, 100), 10);
    // The explicit length of 10 keeps the zeros in the comparison; without it the text would end
    // at the first one.
    EXPECT_EQ(std::string(s.CStr(), static_cast<size_t>(s.GetLength())),
              std::string("abc\0\0\0\0\0\0\0", 10));
    EXPECT_STREQ(in.GetErrorText().CStr(), "UnbufferedReadRaw: End of file!");
}

TEST(LArchiveBaseTest, LongStringsReadAsBefore) {
    std::string text(70000, 'x');
    // Different first and last characters reveal a block that was shifted or lost an end, which a
    // run of equal letters would hide.
    text[0] = 'A';
    text[69999] = 'Z';
    MemoryArchive out(0);
    out.WriteCString(text.c_str());
    out.WriteU8(0x5A);
    const XAString<char> data = out.GetString();
    const Bytes bytes = BytesOf(data);
    // 70000 characters, five count bytes and the one byte written after the string. In hexadecimal
    // 70000 is 0x11170, which gives the count bytes below.
    ASSERT_EQ(bytes.size(), 70006u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0xFF, 0x00, 0x01, 0x11, 0x70}));

    MemoryArchive seekable(data, -1);
    // The second reader has neither a size nor room for the string in its 64-byte buffer, yet must
    // give the same result as the one in memory.
    ScriptedArchive unsized(bytes, 1000);
    uint8_t buffer[64];
    unsized.SetReadBuffer(buffer, sizeof buffer);
    for (LArchiveBase* in :
         {static_cast<LArchiveBase*>(&seekable), static_cast<LArchiveBase*>(&unsized)}) {
        XAString<char> s;
        EXPECT_EQ(in->ReadString(s, INT32_MAX), 70000);
        EXPECT_EQ(std::string(s.CStr(), static_cast<size_t>(s.GetLength())), text);
        EXPECT_EQ(in->ReadU8(), 0x5A);
        EXPECT_FALSE(in->HasError()) << in->GetErrorText().CStr();
    }

    // A lower ceiling refuses the same field and skips it.
    ScriptedArchive limited(bytes, 1000);
    // 70000 is above this ceiling, so nothing is kept. The characters are still read past, which
    // leaves the 0x5A as the next byte.
    limited.SetReadCeiling(65536);
    XAString<char> s;
    EXPECT_EQ(limited.ReadString(s, INT32_MAX), 0);
    EXPECT_EQ(limited.ReadU8(), 0x5A);
    EXPECT_STREQ(limited.GetErrorText().CStr(),
                 "LArchiveBase: 70000 bytes announced, over the limit of 65536!");
}

// Each case makes two writes, a small one that stays pending and the one under test, and then
// lists the sizes that reached the transport. In the second case 10 + 2000 bytes fill the buffer
// of 1024 once and leave 986 pending. In the first, the rest after filling would be 1986, more
// than the buffer holds, so the pending 10 go out and the block follows directly.
TEST(LArchiveBaseTest, WritesPassTheBufferOrBypassIt) {
    struct Case {
        const char* name;
        int32_t capacity;
        int32_t pending;
        int32_t length;
        std::vector<int32_t> calls;
        // Bytes still in the buffer after the second write; they decide whether the final Flush
        // makes one more call.
        int32_t leftPending;
    };
    const Case cases[] = {
        {"a block larger than the room flushes and goes direct", 1024, 10, 3000, {10, 3000}, 0},
        {"a block that fits after one flush fills the buffer", 1024, 10, 2000, {1024}, 986},
        {"a block of the buffer's size with nothing pending goes direct", 16, 0, 16, {16}, 0},
        {"a small block stays pending", 16, 0, 5, {}, 5},
        {"no buffer: every write goes direct", 0, 0, 3, {3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(static_cast<size_t>(c.capacity));
        Bytes data(static_cast<size_t>(c.pending + c.length));
        for (size_t i = 0; i < data.size(); ++i) {
            // The factor 7 is odd, so 256 neighbouring bytes all differ, and a lost, repeated or
            // swapped piece shows.
            data[i] = static_cast<uint8_t>(i * 7);
        }
        ScriptedArchive out;
        out.SetWriteBuffer(c.capacity > 0 ? buffer.data() : nullptr, c.capacity);
        // In the cases with nothing pending this writes zero bytes, which must not cause a call to
        // the transport.
        out.WriteRaw(data.data(), c.pending);
        out.WriteRaw(data.data() + c.pending, c.length);
        EXPECT_EQ(out.writeCalls, c.calls);
        // The position counts pending bytes as written, so it is right before the flush too.
        EXPECT_EQ(out.Tell(), c.pending + c.length);
        out.Flush();
        EXPECT_EQ(out.written, data);
        EXPECT_EQ(static_cast<int32_t>(out.writeCalls.size()),
                  static_cast<int32_t>(c.calls.size()) + (c.leftPending > 0 ? 1 : 0));
    }
}

TEST(LArchiveBaseTest, PrimitivesFlushAFullBuffer) {
    uint8_t buffer[16];
    ScriptedArchive out;
    out.SetWriteBuffer(buffer, sizeof buffer);
    for (uint32_t i = 0; i < 5; ++i) {
        out.WriteU32(i);
    }
    // Four values fill the 16 bytes exactly and go out in one call. The fifth is still pending,
    // yet the position of 20 includes it.
    EXPECT_EQ(out.writeCalls, (std::vector<int32_t>{16}));
    EXPECT_EQ(out.Tell(), 20);

    // A buffer smaller than the primitive passes it straight on.
    uint8_t tiny[2];
    ScriptedArchive small;
    small.SetWriteBuffer(tiny, sizeof tiny);
    small.WriteU8(1);
    // Eight bytes cannot fit into two, so the pending byte is sent first to keep the order, and
    // the value then goes out in one piece. The Flush that follows has nothing left to send.
    small.WriteU64(0x0203040506070809ull);
    small.Flush();
    EXPECT_EQ(small.written, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(small.writeCalls, (std::vector<int32_t>{1, 8}));
}

TEST(LArchiveBaseTest, AFailedFlushDropsThePendingBytes) {
    uint8_t buffer[16];
    ScriptedArchive out;
    out.SetWriteBuffer(buffer, sizeof buffer);
    out.WriteU32(0x01020304);
    out.failWrites = true;
    out.Flush();
    EXPECT_STREQ(out.GetErrorText().CStr(), "UnbufferedWriteRaw: Disk full!");
    // The four refused bytes are gone and no longer count in the position; a later flush does not
    // try them again.
    EXPECT_EQ(out.Tell(), 0);
    out.failWrites = false;
    // The earlier error does not block later writes: these two bytes arrive, and they are the only
    // ones.
    out.WriteU16(0x0506);
    out.Flush();
    EXPECT_EQ(out.written, (Bytes{5, 6}));
    EXPECT_EQ(out.Tell(), 2);
}

TEST(LArchiveBaseTest, ReadsFillTheBufferInSteps) {
    Bytes source;
    for (int i = 0; i < 100; ++i) {
        source.push_back(static_cast<uint8_t>(i));
    }
    uint8_t buffer[16];
    ScriptedArchive in(source, 3);
    in.SetReadBuffer(buffer, sizeof buffer);

    // The first value asks for its 4 bytes and gets just those.
    EXPECT_EQ(in.ReadU32(), 0x00010203u);
    ASSERT_EQ(in.reads.size(), 1u);
    EXPECT_EQ(in.reads[0].minimum, 4);
    EXPECT_EQ(in.reads[0].maximum, 16);
    EXPECT_EQ(in.GetReadAvail(), 0);

    // A value larger than what is buffered moves the rest to the front and tops it up.
    EXPECT_EQ(in.ReadU8(), 4);
    EXPECT_EQ(in.GetReadAvail(), 2);
    // Two of the eight bytes are buffered, so at least 6 are requested. At most 14 fit, because
    // the two kept bytes take up part of the 16.
    EXPECT_EQ(in.ReadU64(), 0x05060708090A0B0Cull);
    EXPECT_EQ(in.reads.back().minimum, 6);
    EXPECT_EQ(in.reads.back().maximum, 14);
    EXPECT_EQ(in.Tell(), 13);

    // A read of at least the buffer's size goes straight into the caller's memory.
    uint8_t block[40];
    const size_t readsBefore = in.reads.size();
    // The buffer is empty after 13 bytes, so the whole block, values 13 to 52, comes from a single
    // call.
    EXPECT_EQ(in.ReadRaw(block, 40, 40), 40);
    EXPECT_EQ(block[0], 13);
    EXPECT_EQ(block[39], 52);
    EXPECT_EQ(in.reads.size(), readsBefore + 1);
    EXPECT_EQ(in.reads.back().minimum, 40);

    // A smaller read returns as soon as its minimum is there.
    uint8_t part[10];
    // Two bytes would be enough and ten are welcome. The transport delivers its chunk of three,
    // and the read returns them instead of waiting for more.
    EXPECT_EQ(in.ReadRaw(part, 2, 10), 3);
    EXPECT_EQ(part[0], 53);
    EXPECT_EQ(in.Tell(), 56);
    EXPECT_FALSE(in.HasError());
}

TEST(LArchiveBaseTest, SkipsReadAndDiscardInChunks) {
    Bytes source(6000);
    // The only nonzero byte marks the target, so a skip that is off by one reads a 0 instead.
    source[5000] = 0x77;
    std::vector<uint8_t> buffer(1460);
    ScriptedArchive in(source, 100);
    in.SetReadBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_EQ(in.ReadU8(), 0);
    EXPECT_EQ(in.SkipRaw(4999, 4999), 4999);
    // The first read brought 100 bytes, so 99 are buffered and 4900 remain. In pieces of at most
    // 1460 these need at least four more calls.
    EXPECT_GT(in.reads.size(), 3u);
    EXPECT_EQ(in.ReadU8(), 0x77);
    EXPECT_EQ(in.Tell(), 5001);

    // Without a read buffer the skip uses memory of its own.
    ScriptedArchive bare(source, 100);
    // The transport cannot seek, so the bytes have to be read somewhere even when the caller has
    // provided no buffer.
    EXPECT_EQ(bare.SkipRaw(5000, 5000), 5000);
    EXPECT_EQ(bare.ReadU8(), 0x77);

    // A skip past the end returns what was there.
    ScriptedArchive shortSource(Bytes(10), 3);
    EXPECT_EQ(shortSource.SkipRaw(20, 20), 10);
    EXPECT_STREQ(shortSource.GetErrorText().CStr(), "UnbufferedReadRaw: End of file!");
}

// One archive with every kind of field, written and read in the same order.
void WriteSample(LArchiveBase& a) {
    a.WriteVersion(3, 1);
    a.WriteU8(0x11);
    a.WriteU16(0x2233);
    a.WriteU32(0x44556677);
    a.WriteU64(0x8899AABBCCDDEEFFull);
    a.WriteFloat(2.5f);
    a.WriteDouble(-1.25);
    a.WriteBool(true);
    a.WriteCount(200);
    a.WriteCount(40000);
    a.WriteCount(-7);
    a.WriteString("short");
    // 300 characters need the three-byte count form, while the short string before it uses the
    // one-byte form.
    a.WriteString(XAString<char>(std::string(300, 'q').c_str()));
    // This pair is taken by the nested version read, independently of the main pair at the start.
    a.WriteVersion(1, 0);
    a.WriteCount(2); // an error record: state, code, text
    a.WriteCount(9);
    a.WriteString("failed");
    // A closing marker: it reads back correctly only if each field before it consumed its exact
    // size.
    a.WriteU8(0xEE);
}

// The calls must mirror WriteSample field by field, as the data carries no tags to resynchronise
// on. All reads run before any check, so on cut data they go on past the first error and must cope
// with it. The flag turns the comparisons off for that use, where the values are meaningless.
void ReadSample(LArchiveBase& a, bool expectValues) {
    const bool versionOk = a.ReadVersion(3, 1);
    const uint8_t u8 = a.ReadU8();
    const uint16_t u16 = a.ReadU16();
    const uint32_t u32 = a.ReadU32();
    const uint64_t u64 = a.ReadU64();
    const float f = a.ReadFloat();
    const double d = a.ReadDouble();
    const bool b = a.ReadBool();
    const int32_t c1 = a.ReadCount();
    const int32_t c2 = a.ReadCount();
    const int32_t c3 = a.ReadCount();
    XAString<char> s1;
    XAString<char> s2;
    // The length is dropped on purpose; the strings are compared further down and a cut one shows
    // in the archive's error.
    static_cast<void>(a.ReadString(s1, 100));
    static_cast<void>(a.ReadString(s2, 1000));
    const bool subOk = a.ReadSubVersion(1, 0);
    CError error;
    error.Read(a);
    const uint8_t last = a.ReadU8();
    if (expectValues) {
        EXPECT_TRUE(versionOk);
        EXPECT_EQ(u8, 0x11);
        EXPECT_EQ(u16, 0x2233);
        EXPECT_EQ(u32, 0x44556677u);
        EXPECT_EQ(u64, 0x8899AABBCCDDEEFFull);
        EXPECT_EQ(f, 2.5f);
        EXPECT_EQ(d, -1.25);
        EXPECT_TRUE(b);
        EXPECT_EQ(c1, 200);
        EXPECT_EQ(c2, 40000);
        EXPECT_EQ(c3, -7);
        EXPECT_STREQ(s1.CStr(), "short");
        EXPECT_EQ(s2.GetLength(), 300);
        EXPECT_TRUE(subOk);
        EXPECT_EQ(error.GetCode(), 9);
        EXPECT_STREQ(error.GetErrorText().CStr(), "failed");
        EXPECT_EQ(last, 0xEE);
    }
}

// The uncut data is read first to prove that the sample itself is sound. Then each shorter prefix,
// from no bytes to all but the last, must leave an error, so a reader that checks once at the end
// notices any loss.
TEST(LArchiveBaseTest, ATruncatedArchiveAlwaysReportsAnError) {
    MemoryArchive out(0);
    WriteSample(out);
    const XAString<char> data = out.GetString();
    {
        MemoryArchive whole(data, -1);
        ReadSample(whole, true);
        EXPECT_FALSE(whole.HasError()) << whole.GetErrorText().CStr();
        EXPECT_EQ(whole.Tell(), data.GetLength());
    }
    const Bytes bytes = BytesOf(data);
    for (int32_t cut = 0; cut < data.GetLength(); ++cut) {
        SCOPED_TRACE(cut);
        MemoryArchive seekable(data, cut);
        ReadSample(seekable, false);
        EXPECT_TRUE(seekable.HasError());

        // The same prefix goes through the other path, with no known size and a small buffer
        // filled in chunks, where the end shows only when the transport runs dry.
        ScriptedArchive unsized(Bytes(bytes.begin(), bytes.begin() + cut), 5);
        uint8_t buffer[32];
        unsized.SetReadBuffer(buffer, sizeof buffer);
        ReadSample(unsized, false);
        EXPECT_TRUE(unsized.HasError());
    }
}

// Reset sends pending bytes even though an error is set, then clears the error, lets go of the
// write buffer and sets the position back to 0. The buffer is the caller's array, so it must still
// exist when Reset is called.
TEST(LArchiveBaseTest, ResetStartsOver) {
    uint8_t buffer[16];
    ScriptedArchive a(Bytes{1, 2, 3});
    a.SetWriteBuffer(buffer, sizeof buffer);
    a.WriteU16(0x0102);
    a.SetError("earlier");
    a.Reset();
    EXPECT_EQ(a.written, (Bytes{1, 2})); // flushed first
    EXPECT_FALSE(a.HasError());
    EXPECT_FALSE(a.HasWriteBuffer());
    EXPECT_EQ(a.Tell(), 0);
}

} // namespace
