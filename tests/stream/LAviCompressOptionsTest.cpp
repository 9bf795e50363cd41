/*
 * Reads a section made of a version pair, a record of 44 bytes and a counted parameter block, and
 * checks what the options hold afterwards. The fixture keeps one options object and fills it
 * before each bad read, so that leftovers from the earlier read would show. A section is either
 * taken over whole or leaves the options cleared, and a marker byte behind it shows that reading
 * stopped at the right place.
 */
#include "stream/LAviCompressOptions.h"

#include "tests/stream/StreamTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace stream_testing;

// The 44 bytes 1, 2, ..., 44.
Bytes Record() {
    Bytes record;
    for (uint8_t i = 1; i <= 44; ++i) {
        record.push_back(i);
    }
    return record;
}

// A section: the version pair, the record's size and bytes, the counted parameter block, the two
// ignored counts and a byte after the section.
Bytes Section(const Bytes& record, const Bytes& blockCount, const Bytes& block) {
    // The size of the record is written as one byte, which is enough for the 40 and 44 bytes used
    // here. Of the two ignored counts one is the single byte 0x07, the other 0xFE followed by the
    // two bytes 0x1234, so both lengths of count must be stepped over.
    return Join({{0x00, 0x00, static_cast<uint8_t>(record.size())},
                 record,
                 blockCount,
                 block,
                 {0x07, 0xFE, 0x12, 0x34, 0x5A}});
}

class LAviCompressOptionsTest : public testing::Test {
protected:
    // Reads `bytes` into m_options; returns the archive's error text. With `after`, checks that
    // the byte after the section follows.
    std::string Read(const Bytes& bytes, bool after = true) {
        MemoryArchive archive(StringOf(bytes), -1);
        m_options.Read(archive);
        // After an error the reading place says nothing about the section, so the marker is looked
        // for only after a clean read.
        if (after && !archive.HasError()) {
            EXPECT_EQ(archive.ReadU8(), 0x5A);
        }
        return archive.GetErrorText().CStr();
    }

    // Fills m_options with a whole record and a block, so that clearing shows.
    void Fill() { ASSERT_EQ(Read(Section(Record(), {0x03}, {'a', 'b', 'c'})), ""); }

    void ExpectCleared() const {
        for (int32_t i = 0; i < LAviCompressOptions::kRecordBytes; ++i) {
            EXPECT_EQ(m_options.GetRecord()[i], 0) << "byte " << i;
        }
        EXPECT_TRUE(m_options.GetParameters().IsEmpty());
    }

    LAviCompressOptions m_options;
};

TEST_F(LAviCompressOptionsTest, ReadsTheRecordAndItsBlock) {
    ExpectCleared();
    Fill();
    const Bytes record = Record();
    EXPECT_EQ(Bytes(m_options.GetRecord(), m_options.GetRecord() + 44), record);
    EXPECT_STREQ(m_options.GetParameters().CStr(), "abc");

    m_options.Clear();
    ExpectCleared();
}

TEST_F(LAviCompressOptionsTest, ABlockOfNoBytesAllocatesNothing) {
    // The counts are 0 and -5, the latter in the five-byte form. Both mean an empty block and
    // neither is an error.
    for (const Bytes& count : {Bytes{0x00}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFB}}) {
        SCOPED_TRACE(count.size());
        Fill();
        MemoryArchive archive(StringOf(Section(Record(), count, {})), -1);
        {
            // The limit is set once the archive exists, so it covers the allocations of Read and
            // not those of the setup.
            ScopedAllocationLimit noMemory(0);
            m_options.Read(archive);
        }
        EXPECT_FALSE(archive.HasError());
        EXPECT_EQ(archive.ReadU8(), 0x5A);
        // The last byte of the record shows that it was taken over even though the block is empty.
        EXPECT_EQ(m_options.GetRecord()[43], 44);
        EXPECT_TRUE(m_options.GetParameters().IsEmpty());
    }
}

TEST_F(LAviCompressOptionsTest, ARecordOfAnotherSizeIsSkippedWhole) {
    Fill();
    // A record of 40 bytes is no error, but its block is passed over as well: Read finds the
    // marker behind both.
    EXPECT_EQ(Read(Section(Bytes(40, 0x33), {0x05}, Bytes(5, 0x44))), "");
    ExpectCleared();
}

TEST_F(LAviCompressOptionsTest, ErrorsLeaveTheOptionsCleared) {
    // In the two-byte form 0xFE, 0x10, 0x00 announces 4096 bytes. The 5 bytes left are the two
    // ignored counts, 1 and 3 bytes long, and the marker.
    const struct {
        const char* name;
        Bytes bytes;
        const char* error;
    } rows[] = {
        {"newer version", {0x01, 0x01}, "Cannot handle incompatible (newer) format!"},
        {"block beyond the data", Section(Record(), {0xFE, 0x10, 0x00}, {}),
         "LArchiveBase: 4096 bytes announced, but only 5 left!"},
        {"block beyond any archive", Section(Record(), {0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, {}),
         "LArchiveBase: 2147483647 bytes announced, but only 5 left!"},
        {"skip beyond the data", Section(Bytes(40, 0x33), {0xFE, 0x10, 0x00}, {}),
         "LArchiveBase: 4096 bytes announced, but only 5 left!"},
        {"record size beyond the data",
         {0x00, 0x00, 0xFE, 0x10, 0x00, 0x01},
         "LArchiveBase: 4096 bytes announced, but only 1 left!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Filled again for each row, since the row before left the options cleared.
        Fill();
        EXPECT_EQ(Read(row.bytes), row.error);
        ExpectCleared();
    }
}

TEST_F(LAviCompressOptionsTest, EveryTruncationClears) {
    const Bytes section = Section(Record(), {0x03}, {'a', 'b', 'c'});
    // Up to the last ignored count; the byte after the section is not part of it.
    for (size_t length = 0; length + 1 < section.size(); ++length) {
        SCOPED_TRACE(length);
        Fill();
        // The longest piece lacks just the second byte of 0x1234, so even a cut in the ignored
        // counts clears a record and block already read.
        EXPECT_NE(
            Read(Bytes(section.begin(), section.begin() + static_cast<std::ptrdiff_t>(length)),
                 false),
            "");
        ExpectCleared();
    }
}

TEST_F(LAviCompressOptionsTest, ABlockTheHeapRefusesIsSkipped) {
    const Bytes section = Section(Record(), {0x03}, {'a', 'b', 'c'});
    MemoryArchive archive(StringOf(section), -1);
    {
        ScopedAllocationFailure noBlock(0);
        m_options.Read(archive);
        EXPECT_TRUE(noBlock.Failed());
    }
    EXPECT_STREQ(archive.GetErrorText().CStr(), "Out of memory!");
    ExpectCleared();
}

} // namespace
