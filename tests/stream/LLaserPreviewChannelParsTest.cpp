/*
 * Checks how preview settings are stored: a graphics set, a channel record that holds two such
 * sets with view extents and a frame rate, and a table of records by group and channel. Most tests
 * write an object to memory, compare the exact bytes and read them back into a new object, because
 * Write drops whatever equals the defaults or is switched off, and Read has to restore it from the
 * defaults. The compact flag goes from the record down to its sets and decides whether extents are
 * stored and whether the data of disabled sets is lost. The remaining tests feed damaged or newer
 * data and look at the state left behind.
 */
#include "stream/LLaserPreviewChannelPars.h"

#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewGfxPars.h"
#include "tests/stream/StreamTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using namespace stream_testing;

// Float patterns of the defaults.
const Bytes kOne = {0x3F, 0x80, 0x00, 0x00};
// Floats are stored with the high byte first. These constants are initialised in the order they
// are written, so they have to stay above kDefaultExtents, which joins them.
const Bytes kMinusOne = {0xBF, 0x80, 0x00, 0x00};
const Bytes kZero = {0x00, 0x00, 0x00, 0x00};
const Bytes kPointSeven = {0x3F, 0x33, 0x33, 0x33};
const Bytes kPointZeroTwo = {0x3C, 0xA3, 0xD7, 0x0A};
const Bytes kHalf = {0x3F, 0x00, 0x00, 0x00};

// The four default view extents.
const Bytes kDefaultExtents = Join({kMinusOne, kOne, kMinusOne, kOne});

// `compact` chooses between the two forms of a record: with it the view extents are stored and
// trailing unused sets are not; without it the extents are left out.
Bytes WrittenRecord(const LLaserPreviewChannelPars& record, bool compact) {
    return Written([&](LArchiveBase& archive) { record.Write(archive, compact); });
}

// Reads a record from `bytes`; returns the archive's error text.
std::string ReadRecord(LLaserPreviewChannelPars& record, const Bytes& bytes) {
    MemoryArchive archive(StringOf(bytes), -1);
    record.Read(archive);
    // An empty text means the read met no error. It is copied into the result before the local
    // archive goes away.
    return archive.GetErrorText().CStr();
}

// The default set with the graphics intensity at 0.5 and its data in full.
Bytes HalfIntensitySet() {
    // The first byte is the enabled flag, the second says that data follows, and the next two are
    // the version pair. The graphics intensity is the first float.
    return Join({{0x01, 0x01, 0x00, 0x00, 0x01},
                 kHalf,
                 kOne,
                 kOne,
                 kZero,
                 kZero,
                 {0x00},
                 kPointSeven,
                 kPointSeven,
                 kPointZeroTwo,
                 kPointZeroTwo,
                 {0x01},
                 kPointSeven,
                 {0x00, 0x00, 0x00, 0x05},
                 {0x01},
                 kPointSeven,
                 {0x01}});
}

// The comparison skips only the enabled flag, so a disabled default set still equals the defaults.
// SetDefaults resets the data and takes the new flag as its argument.
TEST(LLaserPreviewGfxParsTest, DefaultsAndComparison) {
    const LLaserPreviewGfxPars disabled(false);
    EXPECT_FALSE(disabled.enabled);
    EXPECT_TRUE(disabled.EqualsIgnoringEnabled(kDefaultLaserPreviewGfxPars));

    LLaserPreviewGfxPars changed;
    changed.beamTabSymbolSet = LLaserPreviewGfxPars::kSymbolSetFull;
    EXPECT_FALSE(changed.EqualsIgnoringEnabled(kDefaultLaserPreviewGfxPars));
    changed.SetDefaults(false);
    EXPECT_TRUE(changed.EqualsIgnoringEnabled(kDefaultLaserPreviewGfxPars));
    EXPECT_FALSE(changed.enabled);

    // Floats are compared by value, and NaN equals nothing, so a set holding one differs even from
    // itself.
    LLaserPreviewGfxPars nan;
    nan.fogIntensity = std::nanf("");
    EXPECT_FALSE(nan.EqualsIgnoringEnabled(nan));
}

// A set equal to the defaults shrinks to two bytes, the enabled flag and a zero for "no data". A
// changed set that is disabled does so only in the compact form, where its changes are lost for
// good.
TEST(LLaserPreviewGfxParsTest, WritesDataOnlyWhenItDiffersAndCounts) {
    LLaserPreviewGfxPars half;
    half.graphicsIntensity = 0.5F;
    LLaserPreviewGfxPars halfDisabled = half;
    halfDisabled.enabled = false;
    // The disabled set differs from the enabled one in its first byte only.
    const Bytes halfDisabledData = [] {
        Bytes bytes = HalfIntensitySet();
        bytes[0] = 0x00;
        return bytes;
    }();
    const struct {
        const char* name;
        LLaserPreviewGfxPars pars;
        bool compact;
        Bytes expected;
    } rows[] = {
        {"default", LLaserPreviewGfxPars(), true, {0x01, 0x00}},
        {"default, not compact", LLaserPreviewGfxPars(), false, {0x01, 0x00}},
        {"default disabled", LLaserPreviewGfxPars(false), false, {0x00, 0x00}},
        {"changed", half, true, HalfIntensitySet()},
        {"changed, disabled, compact", halfDisabled, true, {0x00, 0x00}},
        {"changed, disabled", halfDisabled, false, halfDisabledData},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes bytes =
            Written([&](LArchiveBase& archive) { row.pars.Write(archive, row.compact); });
        EXPECT_EQ(bytes, row.expected);

        MemoryArchive archive(StringOf(bytes), -1);
        LLaserPreviewGfxPars read;
        read.Read(archive);
        EXPECT_FALSE(archive.HasError());
        EXPECT_EQ(read.enabled, row.pars.enabled);
        // More than the two flag bytes means the data was written.
        const bool dataKept = row.expected.size() > 2;
        // The set comes back equal if its data was stored or if it matched the defaults anyway. In
        // the row "changed, disabled, compact" neither holds: the intensity of 0.5 is gone and the
        // defaults are read, so the two must differ.
        EXPECT_EQ(read.EqualsIgnoringEnabled(row.pars),
                  dataKept || row.pars.EqualsIgnoringEnabled(kDefaultLaserPreviewGfxPars));
    }
    EXPECT_EQ(HalfIntensitySet().size(), 57U);
}

// Enabled flag, data flag, then the version pair 1, 1, where the known version is 0. The values
// stay at their defaults after the refusal.
TEST(LLaserPreviewGfxParsTest, ANewerSetIsRefused) {
    LLaserPreviewGfxPars read;
    MemoryArchive archive(StringOf({0x01, 0x01, 0x01, 0x01}), -1);
    read.Read(archive);
    EXPECT_STREQ(archive.GetErrorText().CStr(), "Cannot handle incompatible (newer) format!");
    EXPECT_TRUE(read.EqualsIgnoringEnabled(kDefaultLaserPreviewGfxPars));
}

// By default only the first set is enabled, so the compact form holds one set. The 22 bytes are 4
// for the count, version pair and extents flag, 16 for four floats and 2 for a default set; with a
// full set of 57 bytes it is 4 + 16 + 57 = 77.
TEST(LLaserPreviewChannelParsTest, DefaultRecordWrittenCompactly) {
    const LLaserPreviewChannelPars record;
    EXPECT_EQ(WrittenRecord(record, true),
              Join({{0x01, 0x00, 0x00, 0x01}, kDefaultExtents, {0x01, 0x00}}));
    EXPECT_EQ(WrittenRecord(record, true).size(), 22U);

    LLaserPreviewChannelPars half;
    half.gfx[0].graphicsIntensity = 0.5F;
    EXPECT_EQ(WrittenRecord(half, true),
              Join({{0x01, 0x00, 0x00, 0x01}, kDefaultExtents, HalfIntensitySet()}));
    EXPECT_EQ(WrittenRecord(half, true).size(), 77U);
}

// The result is the position after the last enabled set, not the number of enabled ones: with only
// the second enabled it is 2, since sets are stored by position and the first has to keep its
// place.
TEST(LLaserPreviewChannelParsTest, UsedSetCount) {
    const struct {
        bool first;
        bool second;
        int32_t used;
    } rows[] = {{true, true, 2}, {false, true, 2}, {true, false, 1}, {false, false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.first << row.second);
        LLaserPreviewChannelPars record;
        record.gfx[0].enabled = row.first;
        record.gfx[1].enabled = row.second;
        EXPECT_EQ(record.UsedSetCount(), row.used);
    }
}

// Write picks the lowest version that can hold the record. Version 0 implies extents on and 30
// fps, version 1 adds the frame rate as one byte (25 is 0x19), and version 2 puts the extents
// switch before it, so the rate is then stored even when it is 30 (0x1E).
TEST(LLaserPreviewChannelParsTest, VersionsByExtentsAndFrameRate) {
    const struct {
        const char* name;
        bool useViewExtents;
        int32_t frameRate;
        Bytes head; // count, version pair and extra fields
    } rows[] = {
        {"defaults", true, 30, {0x01, 0x00, 0x00}},
        {"25 fps", true, 25, {0x01, 0x01, 0x01, 0x19}},
        {"extents off", false, 30, {0x01, 0x02, 0x02, 0x00, 0x1E}},
        {"extents off, 60 fps", false, 60, {0x01, 0x02, 0x02, 0x00, 0x3C}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LLaserPreviewChannelPars record;
        record.useViewExtents = row.useViewExtents;
        record.referenceFrameRate = row.frameRate;
        // A value other than the default shows that the extents are stored and read back even
        // while useViewExtents is off; it is the second of the four floats.
        record.viewExtentsXMax = 0.5F;
        const Bytes bytes = WrittenRecord(record, true);
        EXPECT_EQ(bytes, Join({row.head, {0x01}, kMinusOne, kHalf, kMinusOne, kOne, {0x01, 0x00}}));

        LLaserPreviewChannelPars read;
        EXPECT_EQ(ReadRecord(read, bytes), "");
        EXPECT_EQ(read.useViewExtents, row.useViewExtents);
        EXPECT_EQ(read.referenceFrameRate, row.frameRate);
        EXPECT_EQ(read.viewExtentsXMax, 0.5F);
        EXPECT_TRUE(read.gfx[0].enabled);
        EXPECT_FALSE(read.gfx[1].enabled);
    }
}

// The fourth byte is the extents flag, and 0 means that no floats follow. The changed minimum of 0
// is therefore lost and reads back as the default -1, while the second set returns in full.
TEST(LLaserPreviewChannelParsTest, FullFormKeepsBothSetsButNoExtents) {
    LLaserPreviewChannelPars record;
    record.gfx[1].enabled = true;
    record.gfx[1].graphicsIntensity = 0.5F;
    record.viewExtentsYMin = 0.0F;
    const Bytes bytes = WrittenRecord(record, false);
    EXPECT_EQ(bytes, Join({{0x02, 0x00, 0x00, 0x00, 0x01, 0x00}, HalfIntensitySet()}));

    LLaserPreviewChannelPars read;
    EXPECT_EQ(ReadRecord(read, bytes), "");
    EXPECT_TRUE(read.gfx[0].enabled);
    EXPECT_TRUE(read.gfx[1].enabled);
    EXPECT_EQ(read.gfx[1].graphicsIntensity, 0.5F);
    EXPECT_EQ(read.viewExtentsYMin, -1.0F);
}

// A stored rate is brought into the range 5 to 100 without an error: 200 becomes 100, and 0
// becomes 5.
TEST(LLaserPreviewChannelParsTest, FrameRatesAreClampedWhenRead) {
    const struct {
        uint8_t stored;
        int32_t read;
    } rows[] = {{200, 100}, {101, 100}, {100, 100}, {5, 5}, {1, 5}, {0, 5}};
    for (const auto& row : rows) {
        // A uint8_t would be printed as a character, so it is widened to int for the trace.
        SCOPED_TRACE(testing::Message() << int{row.stored});
        LLaserPreviewChannelPars read;
        // The set count of 0 switches off the first set, which a new record has enabled.
        EXPECT_EQ(ReadRecord(read, {0x00, 0x01, 0x01, row.stored, 0x00}), "");
        EXPECT_EQ(read.referenceFrameRate, row.read);
        EXPECT_FALSE(read.gfx[0].enabled);
    }
}

// A record keeps two sets, but all announced ones must be consumed, or whatever follows in the
// archive would be read from the wrong place. The last byte, 0x5A, proves that the third set was
// passed over.
TEST(LLaserPreviewChannelParsTest, SetsBeyondTheSecondAreReadAndDropped) {
    LLaserPreviewGfxPars third;
    third.fogForce = true;
    const Bytes thirdBytes = Written([&](LArchiveBase& archive) { third.Write(archive, false); });
    const Bytes bytes =
        Join({{0x03, 0x00, 0x00, 0x00}, HalfIntensitySet(), {0x00, 0x00}, thirdBytes, {0x5A}});
    MemoryArchive archive(StringOf(bytes), -1);
    LLaserPreviewChannelPars read;
    read.Read(archive);
    EXPECT_FALSE(archive.HasError());
    EXPECT_EQ(read.gfx[0].graphicsIntensity, 0.5F);
    EXPECT_FALSE(read.gfx[1].enabled);
    // The third set has this flag on, so finding it off shows that the surplus set did not
    // overwrite the second.
    EXPECT_FALSE(read.gfx[1].fogForce);
    EXPECT_EQ(archive.ReadU8(), 0x5A);
}

// Small counts take one byte; 0xFE leads a two-byte count and 0xFF a four-byte one. The count is
// checked before the version pair is read, at no less than 2 bytes a set: 0x03E8 is 1000 sets, so
// 2000 bytes, with 3 left. A count of -1 ends the read without an error, before the rate byte that
// version 1 would need. In each case the sets end up disabled and the rate stays 30.
TEST(LLaserPreviewChannelParsTest, BadDataEndsTheRead) {
    const struct {
        const char* name;
        Bytes bytes;
        const char* error;
    } rows[] = {
        {"negative set count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01}, ""},
        {"set count beyond any archive",
         {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00},
         "2147483647 items of 2 bytes announced, more than an archive can hold!"},
        {"set count beyond the data",
         {0xFE, 0x03, 0xE8, 0x00, 0x00, 0x00},
         "LArchiveBase: 2000 bytes announced, but only 3 left!"},
        {"newer version", {0x01, 0x03, 0x03}, "Cannot handle incompatible (newer) format!"},
        {"end of the data", {0x01, 0x00, 0x00, 0x01, 0x3F}, "UnbufferedReadRaw: End of file!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LLaserPreviewChannelPars read;
        EXPECT_EQ(ReadRecord(read, row.bytes), row.error);
        EXPECT_FALSE(read.gfx[0].enabled);
        EXPECT_EQ(read.referenceFrameRate, 30);
    }
}

// Groups run from 0 to 3 and channels from 0 to 23. The rows take both corners and the first index
// outside on each side; SetRecord returns false there and GetRecord returns null, so callers have
// to test the pointer.
TEST(LLaserPreviewChannelTableTest, SetRecordChecksTheSlot) {
    LLaserPreviewChannelTable table;
    LLaserPreviewChannelPars record;
    record.referenceFrameRate = 50;
    const struct {
        int32_t group;
        int32_t channel;
        bool set;
    } rows[] = {{0, 0, true},   {3, 23, true},  {4, 0, false},
                {0, 24, false}, {-1, 0, false}, {0, -1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.group << ", " << row.channel);
        EXPECT_EQ(table.SetRecord(row.group, row.channel, record), row.set);
        const LLaserPreviewChannelPars* stored = table.GetRecord(row.group, row.channel);
        ASSERT_EQ(stored != nullptr, row.set);
        if (stored != nullptr) {
            EXPECT_EQ(stored->referenceFrameRate, 50);
        }
    }
    // The neighbour of the slot just written still has its defaults, so a record changes only its
    // own place.
    EXPECT_EQ(table.GetRecord(3, 22)->referenceFrameRate, 30);
    EXPECT_TRUE(table.GetRecord(3, 22)->gfx[0].enabled);

    table.SetDefaults();
    EXPECT_EQ(table.GetRecord(3, 23)->referenceFrameRate, 30);
}

} // namespace
