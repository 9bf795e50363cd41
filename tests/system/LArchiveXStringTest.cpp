/*
 * Drives an in-memory archive over XAString<char> through writing, seeking, reading and closing,
 * and checks the content, size, position and error text it reports. Each test opens its own
 * archives, so none depends on the state another left behind. Allocation is observed or made to
 * fail by swapping the shared-block allocator for the length of a scope, and the inner braces in
 * the tests decide which calls run under the swapped allocator.
 */
#include "system/archive/LArchiveXString.h"

#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

// Takes the length from GetLength instead of stopping at a terminator, so a zero byte in the
// content would count in a comparison.
std::string Text(const XAString<char>& s) {
    return std::string(s.CStr(), static_cast<size_t>(s.GetLength()));
}

// Records the size of every shared block allocated while it is in scope.
class BlockSizeRecorder {
public:
    // Keeps the allocator that was in place so the destructor can put it back; nested scopes must
    // therefore end in reverse order.
    BlockSizeRecorder() { m_previous = XRefSetAllocator(&Record); }
    ~BlockSizeRecorder() { XRefSetAllocator(m_previous); }
    BlockSizeRecorder(const BlockSizeRecorder&) = delete;
    BlockSizeRecorder& operator=(const BlockSizeRecorder&) = delete;

    // Payload sizes, without the block header.
    static std::vector<size_t>& Sizes() {
        // Record is a plain function without an instance, so the sizes live in a static. They
        // outlast each recorder and have to be cleared before a new measurement.
        static std::vector<size_t> sizes;
        return sizes;
    }

private:
    static void* Record(size_t bytes) {
        Sizes().push_back(bytes - kXRefHeaderSize);
        return std::malloc(bytes);
    }
    XRefAllocFn m_previous;
};

TEST(LArchiveXStringTest, ALargeWriteGrowsTheBlockToTwiceTheData) {
    MemoryArchive out(0);
    std::string data(3000, 'd');
    // A different last byte makes a lost or shifted tail visible.
    data[2999] = 'e';
    BlockSizeRecorder::Sizes().clear();
    {
        BlockSizeRecorder recorder;
        out.WriteRaw(data.data(), 3000);
    }
    // One new block of 6000 bytes, rounded up to the heap's granule.
    ASSERT_EQ(BlockSizeRecorder::Sizes().size(), 1u);
    EXPECT_GE(BlockSizeRecorder::Sizes()[0], 6000u);
    // Rounding may add less than one granule: with an alignment of 16, sizes from 6000 to 6015
    // pass.
    EXPECT_LT(BlockSizeRecorder::Sizes()[0], 6000u + alignof(std::max_align_t));
    const XAString<char> result = out.GetString();
    EXPECT_EQ(Text(result), data);
    EXPECT_EQ(out.GetSize(), 3000);
}

TEST(LArchiveXStringTest, GetStringHoldsTheFurthestPositionWritten) {
    MemoryArchive out(0);
    out.WriteRaw("abcd", 4);
    EXPECT_EQ(out.Seek(1), 1);
    // Overwrites positions 1 and 2 and stops at 3, while the data still ends at 4, so the 'd'
    // behind the position must survive.
    out.WriteRaw("XY", 2);
    EXPECT_EQ(out.Tell(), 3);
    EXPECT_EQ(Text(out.GetString()), "aXYd");
    // The end of the data is itself a valid target, and writing there appends.
    EXPECT_EQ(out.Seek(4), 4);
    out.WriteU8('!');
    EXPECT_EQ(Text(out.GetString()), "aXYd!");
    EXPECT_FALSE(out.HasError());
    EXPECT_TRUE(out.Close(false));
    EXPECT_TRUE(out.GetString().IsEmpty());
}

TEST(LArchiveXStringTest, SeeksOutsideTheDataAreClamped) {
    struct Case {
        const char* name;
        bool writing;
        int32_t start;
        int32_t distance;
        int32_t landing;
        bool error;
    };
    const Case cases[] = {
        {"back before the start while reading", false, 2, -5, 0, true},
        {"beyond the end while reading", false, 0, 10, 4, true},
        {"inside the read buffer", false, 1, 2, 3, false},
        {"back inside the data while reading", false, 3, -2, 1, false},
        {"back before the start while writing", true, 2, -5, 0, true},
        {"beyond the end while writing", true, 4, 10, 4, true},
        {"back inside the data while writing", true, 4, -3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryArchive a;
        if (c.writing) {
            ASSERT_TRUE(a.OpenWrite(0));
            a.WriteRaw("wxyz", 4);
            a.Seek(c.start);
        } else {
            ASSERT_TRUE(a.OpenRead("wxyz", -1));
            // Reaches the start by reading, so SeekRel meets a position that reads have advanced.
            // A start of 2 with a distance of -5 aims at -3 and lands on 0 with an error.
            for (int32_t i = 0; i < c.start; ++i) {
                static_cast<void>(a.ReadU8());
            }
        }
        EXPECT_EQ(a.SeekRel(c.distance), c.landing);
        EXPECT_EQ(a.Tell(), c.landing);
        EXPECT_STREQ(a.GetErrorText().CStr(),
                     c.error ? "LArchiveXString::Invalid seek position!" : "");
        // Position 4 is the end and has no byte to read; at a landing of 3 the next byte must be
        // 'z'.
        if (!c.writing && c.landing < 4) {
            EXPECT_EQ(a.ReadU8(), static_cast<uint8_t>("wxyz"[c.landing]));
        }
    }
}

TEST(LArchiveXStringTest, OpenReadClampsTheLengthToTheString) {
    const XAString<char> text("abc");
    MemoryArchive in(text, 10);
    EXPECT_EQ(in.GetSize(), 3);
    // Four bytes are wanted and three are there: the result is 0 and the error is recorded.
    EXPECT_EQ(in.ReadU32(), 0u);
    EXPECT_STREQ(in.GetErrorText().CStr(), "UnbufferedReadRaw: End of file!");

    MemoryArchive part(text, 2);
    EXPECT_EQ(part.GetSize(), 2);
    // The first byte is the high one: 'a' is 0x61 and 'b' is 0x62, giving 0x6162.
    EXPECT_EQ(part.ReadU16(), 0x6162);
    EXPECT_FALSE(part.HasError());
}

TEST(LArchiveXStringTest, OpenBufferReadsTheCallersBytesOrACopy) {
    char bytes[] = {1, 2, 3};
    MemoryArchive shared(bytes, 3, false);
    MemoryArchive copied(bytes, 3, true);
    // Changed after both archives are open, so only the one that shares the buffer sees the 9.
    // Such a buffer must outlive its archive.
    bytes[0] = 9;
    EXPECT_EQ(shared.ReadU8(), 9);
    EXPECT_EQ(copied.ReadU8(), 1);
    EXPECT_EQ(copied.GetSize(), 3);

    MemoryArchive none(nullptr, 5, false);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST(LArchiveXStringTest, WritingIntoAReadArchiveNeverChangesTheSource) {
    const XAString<char> text("abcd");
    MemoryArchive a(text, -1);
    a.WriteU8('Z'); // no write buffer: straight to the transport, at its position
    EXPECT_STREQ(text.CStr(), "abcd");
    EXPECT_EQ(Text(a.GetString()), "Zbcd");
    EXPECT_FALSE(a.HasError());

    char bytes[] = {'x', 'y'};
    MemoryArchive b(bytes, 2, false);
    b.WriteU16(0x4142);
    EXPECT_EQ(bytes[0], 'x');
    EXPECT_EQ(Text(b.GetString()), "AB");
}

// A heap that refuses blocks of 1000 bytes and more, so that error texts can still be made.
class RefuseLargeBlocks {
public:
    RefuseLargeBlocks() { m_previous = XRefSetAllocator(&Allocate); }
    ~RefuseLargeBlocks() { XRefSetAllocator(m_previous); }
    RefuseLargeBlocks(const RefuseLargeBlocks&) = delete;
    RefuseLargeBlocks& operator=(const RefuseLargeBlocks&) = delete;

private:
    static void* Allocate(size_t bytes) {
        // The limit applies to the payload without the header: 999 bytes pass, 1000 are refused.
        return bytes - kXRefHeaderSize >= 1000 ? nullptr : std::malloc(bytes);
    }
    XRefAllocFn m_previous;
};

TEST(LArchiveXStringTest, OutOfMemoryIsRecorded) {
    MemoryArchive a;
    {
        RefuseLargeBlocks heap;
        // Fails even for an argument of 100, so opening for writing asks for a block of at least
        // 1000 bytes.
        EXPECT_FALSE(a.OpenWrite(100));
    }
    EXPECT_STREQ(a.GetErrorText().CStr(), "Out of memory!");

    const std::string data(2000, 'b');
    MemoryArchive b(0);
    b.WriteRaw(data.data(), 2000);
    {
        RefuseLargeBlocks heap;
        // The result needs a block for its 2000 bytes; when that is refused, an empty string comes
        // back.
        EXPECT_TRUE(b.GetString().IsEmpty());
        const std::string more(3000, 'c');
        b.WriteRaw(more.data(), 3000); // the block cannot grow: nothing is written
    }
    EXPECT_STREQ(b.GetErrorText().CStr(), "Out of memory!");
    // The failed write leaves the earlier 2000 bytes in place, but the recorded error makes Close
    // return false.
    EXPECT_EQ(b.GetSize(), 2000);
    EXPECT_FALSE(b.Close(false));

    // Even the record's text may find no memory: the error stands without it.
    MemoryArchive c;
    {
        ScopedAllocationLimit limit(0);
        EXPECT_FALSE(c.OpenWrite(0));
    }
    EXPECT_TRUE(c.HasError());
}

} // namespace
