/*
 * Checks a list of index entries, each a stream position and a time, that remembers one entry as
 * its cursor. The fixture fills ten evenly spaced entries, and lookups by time run against it from
 * wherever the previous lookup left the cursor. Changes to the list are checked for their effect
 * on that cursor, and position shifts for how far they get before a limit stops them. The form
 * tests write the list to an archive, read it back, and then feed in counts and entries that
 * cannot be taken, checking the list, the error text and the reading place.
 */
#include "stream/HArray.h"

#include "tests/stream/StreamTesting.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/StreamArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace stream_testing;

// Indices start at 0, so -1 cannot be mistaken for a found entry.
constexpr int64_t kNone = -1;

// Ten entries: entry i at position 1000 + 100 i and time 40,000 i (25 images a second).
class HArrayTest : public testing::Test {
protected:
    void SetUp() override {
        for (int32_t i = 0; i < kEntries; ++i) {
            ASSERT_TRUE(m_list.Append(static_cast<uint32_t>(1000 + 100 * i), kStep * i));
        }
    }

    // The index of `entry` in the list, or kNone for null.
    int64_t IndexOf(const LLaserPreviewIndexEntry* entry) const {
        // The subtraction needs a pointer into m_list itself. An entry of a copy or of another
        // list would give a meaningless index.
        return entry == nullptr ? kNone : entry - m_list.GetFirst();
    }

    static constexpr int32_t kEntries = 10;
    static constexpr int64_t kStep = 40000;
    HArray m_list;
};

TEST_F(HArrayTest, FindByTime) {
    // A lookup finds the last entry whose time is not after the one asked for. Entry 1 stands at
    // 40,000, so 40,001 and 79,999 both find it, while 80,000 would find entry 2. A time before
    // entry 0 finds null.
    const struct {
        const char* name;
        int64_t time;
        int64_t found;
    } rows[] = {
        {"before the first", -1, kNone},  {"the first", 0, 0},
        {"between", kStep + 1, 1},        {"just before the next", 2 * kStep - 1, 1},
        {"exact", 7 * kStep, 7},          {"the last", 9 * kStep, 9},
        {"after the last", INT64_MAX, 9}, {"far before", INT64_MIN, kNone},
    };
    // Each row once from a cursor on every entry, so that walks both ways and the binary search
    // all give the same answer.
    for (const auto& row : rows) {
        for (int32_t cursor = 0; cursor < kEntries; ++cursor) {
            SCOPED_TRACE(testing::Message() << row.name << " from " << cursor);
            // An exact lookup puts the cursor on the chosen entry, which is the start the lookup
            // under test then works from.
            ASSERT_EQ(IndexOf(m_list.FindByTime(kStep * cursor)), cursor);
            const LLaserPreviewIndexEntry* found = m_list.FindByTime(row.time);
            EXPECT_EQ(IndexOf(found), row.found);
            // After a miss there is no entry to compare with; where the cursor goes then is
            // checked in TheCursorFollowsPlayback.
            if (found != nullptr) {
                EXPECT_EQ(m_list.GetCursor(), found);
            }
        }
    }
    HArray empty;
    EXPECT_EQ(empty.FindByTime(0), nullptr);
    EXPECT_EQ(empty.GetCursor(), nullptr);
}

TEST_F(HArrayTest, TheCursorFollowsPlayback) {
    // Playback forwards, a jump, a step back, and a step before the start.
    const struct {
        int64_t time;
        int64_t found;
        // The cursor is listed apart from the result because the two differ on a miss: time -5
        // finds null, yet the cursor ends on entry 0.
        int64_t cursor;
    } steps[] = {
        {0, 0, 0},
        {kStep / 2, 0, 0},
        {kStep, 1, 1},
        {3 * kStep + 5, 3, 3}, // two steps forward
        {8 * kStep, 8, 8},     // beyond the walk: binary search
        {6 * kStep + 1, 6, 6}, // two steps back
        {kStep, 1, 1},         // beyond the walk back: binary search
        {-5, kNone, 0},        // back to the first, which is later: none
        {9 * kStep + 1, 9, 9},
    };
    // The steps share one list and their order matters, since each starts from the cursor the step
    // before left. Moving or removing a row changes which way the next one is searched.
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "time " << step.time);
        EXPECT_EQ(IndexOf(m_list.FindByTime(step.time)), step.found);
        EXPECT_EQ(IndexOf(m_list.GetCursor()), step.cursor);
    }
}

TEST(HArrayPositionTest, FindByPositionComparesSigned) {
    HArray list;
    // Positions from 2^31 on count as negative, so they come first.
    for (const uint32_t position : {0x80000000U, 0xFFFFFFF0U, 0U, 100U, 200U}) {
        // The times are all 0, so the order of the positions alone decides the lookups below.
        ASSERT_TRUE(list.Append(position, 0));
    }
    // As signed numbers the list reads -2^31, -16, 0, 100, 200. Position -17 therefore still finds
    // entry 0, -16 finds entry 1, and 150 finds entry 3 at 100. The first entry is the lowest
    // 32-bit value, so no row can come before the list.
    const struct {
        int32_t position;
        int64_t found;
    } rows[] = {
        {INT32_MIN, 0}, {-17, 0}, {-16, 1}, {-1, 1}, {0, 2}, {150, 3}, {200, 4}, {INT32_MAX, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        const LLaserPreviewIndexEntry* found = list.FindByPosition(row.position);
        EXPECT_EQ(found == nullptr ? kNone : found - list.GetFirst(), row.found);
    }
}

TEST_F(HArrayTest, AppendAndRemoveMoveTheCursorToTheLast) {
    // SetUp appended ten entries, and the cursor followed each append to the end.
    EXPECT_EQ(IndexOf(m_list.GetCursor()), 9);
    // Moves the cursor off the last entry, so that its return there can be credited to Remove.
    ASSERT_NE(m_list.FindByTime(kStep * 3), nullptr);
    EXPECT_TRUE(m_list.Remove(&m_list[5]));
    EXPECT_EQ(m_list.GetCount(), 9);
    EXPECT_EQ(m_list.GetCursor(), m_list.GetLast());
    // The entries behind the removed one close up: the former entry 6, at time 240,000, is now
    // entry 5.
    EXPECT_EQ(m_list[5].time, 6 * kStep);

    // An entry outside the list, null and the place one past the last are all refused, and the
    // count stays as it was.
    const LLaserPreviewIndexEntry foreign;
    EXPECT_FALSE(m_list.Remove(&foreign));
    EXPECT_FALSE(m_list.Remove(nullptr));
    EXPECT_FALSE(m_list.Remove(m_list.GetLast() + 1));
    EXPECT_EQ(m_list.GetCount(), 9);

    m_list.Reset();
    EXPECT_TRUE(m_list.IsEmpty());
    EXPECT_EQ(m_list.GetFirst(), nullptr);
    EXPECT_EQ(m_list.GetLast(), nullptr);
    EXPECT_EQ(m_list.GetCursor(), nullptr);
}

TEST_F(HArrayTest, ShiftPositionsInSixtyFourBits) {
    const struct {
        const char* name;
        int64_t delta;
        int64_t lowest;
        int64_t highest;
        bool shifted;
        // Entries are shifted from the front until one would leave the limits, and those already
        // shifted stay shifted. In "past the top" the first four become 1500 to 1800, the highest
        // allowed, and the fifth would be 1900, so four are changed and the result is false.
        int32_t shiftedEntries;
    } rows[] = {
        {"within", 500, 0, 10000, true, 10},
        {"back within", -1000, 0, 10000, true, 10},
        {"past the top", 500, 0, 1800, false, 4},
        {"below the lowest", -500, 600, 10000, false, 0},
        {"below 0", -1200, INT64_MIN, INT64_MAX, false, 0},
        // In 32 bits the seventh position would wrap round to 99 and pass.
        {"past 2^32", int64_t{UINT32_MAX} - 1500, 0, INT64_MAX, false, 6},
        {"huge", INT64_MAX, INT64_MIN, INT64_MAX, false, 0},
        {"huge back", INT64_MIN, INT64_MIN, INT64_MAX, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row shifts its own copy, because a refused shift can leave a list partly changed.
        HArray list = m_list;
        EXPECT_EQ(list.ShiftPositions(row.delta, row.lowest, row.highest), row.shifted);
        for (int32_t i = 0; i < kEntries; ++i) {
            const int64_t before = 1000 + 100 * i;
            // The sum is formed only for entries expected to have moved. For the delta INT64_MAX
            // it would overflow, and that row expects none.
            EXPECT_EQ(list[i].position, i < row.shiftedEntries ? before + row.delta : before)
                << "entry " << i;
        }
    }
}

TEST(HArrayFormTest, PlainAndCodedBytes) {
    HArray list;
    ASSERT_TRUE(list.Append(0x01020304U, 2999999));
    ASSERT_TRUE(list.Append(0xFFFFFFFFU, -1));
    // The list starts with its count, one byte here. A plain entry is 4 bytes of position and 8 of
    // time, high byte first: 2,999,999 is 0x2DC6BF. A coded entry has 4 bytes of time, holding the
    // time divided by the unit passed in.
    const Bytes plain = Written([&](LArchiveBase& archive) { list.WritePlain(archive); });
    EXPECT_EQ(plain,
              (Bytes{0x02, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0xC6, 0xBF,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    const Bytes coded = Written([&](LArchiveBase& archive) { list.WriteCoded(archive, 1000); });
    // 2,999,999 / 1000 = 2,999; -1 / 1000 = 0.
    EXPECT_EQ(coded, (Bytes{0x02, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x0B, 0xB7, 0xFF, 0xFF, 0xFF,
                            0xFF, 0x00, 0x00, 0x00, 0x00}));

    HArray read;
    MemoryArchive plainIn(StringOf(plain), -1);
    read.ReadPlain(plainIn);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read[0].time, 2999999);
    EXPECT_EQ(read[1].time, -1);
    EXPECT_EQ(read[1].position, 0xFFFFFFFFU);
    // Reading leaves the cursor on the first entry, unlike Append, which leaves it on the last.
    EXPECT_EQ(read.GetCursor(), read.GetFirst());

    MemoryArchive codedIn(StringOf(coded), -1);
    // The same list is read into again: the two new entries replace the old ones instead of
    // joining them.
    read.ReadCoded(codedIn, 1000);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read[0].position, 0x01020304U);
    // The division drops the remainder, so 2,999,999 comes back as 2,999 x 1000.
    EXPECT_EQ(read[0].time, 2999000);
    EXPECT_EQ(read[1].time, 0);
    EXPECT_FALSE(plainIn.HasError() || codedIn.HasError());

    // A coded time is unsigned.
    MemoryArchive highIn(StringOf({0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), -1);
    read.ReadCoded(highIn, 1000);
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(read[0].time, int64_t{0xFFFFFFFF} * 1000);
}

TEST(HArrayFormTest, CountsThatCannotBeReadLeaveTheListEmpty) {
    enum class Form { kPlain, kCoded };
    // A count of -1 gives an empty list without an error. For 100 entries the announced size is
    // 100 x 12 bytes plain or 100 x 8 coded, against the 19 bytes left after the count byte.
    const struct {
        const char* name;
        Form form;
        Bytes count;
        const char* error;
    } rows[] = {
        {"-1, plain", Form::kPlain, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {"-1, coded", Form::kCoded, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {"2^31 - 1, plain",
         Form::kPlain,
         {0xFF, 0x7F, 0xFF, 0xFF, 0xFF},
         "2147483647 items of 16 bytes announced, more than an archive can hold!"},
        {"2^31 - 1, coded",
         Form::kCoded,
         {0xFF, 0x7F, 0xFF, 0xFF, 0xFF},
         "2147483647 items of 16 bytes announced, more than an archive can hold!"},
        {"100, plain",
         Form::kPlain,
         {0x64},
         "LArchiveBase: 1200 bytes announced, but only 19 left!"},
        {"100, coded",
         Form::kCoded,
         {0x64},
         "LArchiveBase: 800 bytes announced, but only 19 left!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // 20 bytes in all.
        Bytes data = row.count;
        data.resize(20, 0x11);
        MemoryArchive archive(StringOf(data), -1);
        HArray list;
        // An entry put in beforehand shows that a refused read empties the list instead of leaving
        // it alone.
        ASSERT_TRUE(list.Append(1, 1));
        if (row.form == Form::kPlain) {
            list.ReadPlain(archive);
        } else {
            list.ReadCoded(archive, 1000);
        }
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(list.GetCursor(), nullptr);
        EXPECT_STREQ(archive.GetErrorText().CStr(), row.error);
    }
}

// Archives that cannot seek: the announced bytes are skipped, so what follows is read in step.
TEST(HArrayFormTest, ListsThatAreNotKeptAreSkipped) {
    // A count of 3, three plain entries of 12 bytes, and a marker byte that is read next only if
    // exactly 36 bytes were passed over.
    const Bytes data = Join({{0x03}, Bytes(3 * 12, 0x22), {0x5A}});
    {
        SCOPED_TRACE("over the read ceiling");
        StreamArchive archive(data.data(), static_cast<int32_t>(data.size()));
        archive.SetReadCeiling(40);
        HArray list;
        list.ReadPlain(archive);
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_STREQ(archive.GetErrorText().CStr(),
                     "LArchiveBase: 36 bytes announced, over the limit of 40!");
        EXPECT_EQ(archive.ReadU8(), 0x5A);
    }
    {
        SCOPED_TRACE("out of memory");
        StreamArchive archive(data.data(), static_cast<int32_t>(data.size()));
        HArray list;
        {
            // Makes the first allocation inside the block fail. The block ends before the checks,
            // which may allocate themselves.
            ScopedAllocationFailure noBlock(0);
            list.ReadPlain(archive);
            EXPECT_TRUE(noBlock.Failed());
        }
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_STREQ(archive.GetErrorText().CStr(), "HArray: Out of memory!");
        EXPECT_EQ(archive.ReadU8(), 0x5A);
    }
    {
        SCOPED_TRACE("cut short");
        // The third entry has 5 of its 12 bytes. The two that arrived whole are kept, and the
        // archive carries the error.
        StreamArchive archive(data.data(), 1 + 2 * 12 + 5);
        HArray list;
        list.ReadPlain(archive);
        EXPECT_EQ(list.GetCount(), 2);
        EXPECT_TRUE(archive.HasError());
        EXPECT_EQ(list.GetCursor(), list.GetFirst());
    }
}

} // namespace
