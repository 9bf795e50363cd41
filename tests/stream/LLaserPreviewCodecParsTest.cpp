/*
 * Tests the parameter set with which laser preview images are coded: bit widths chosen by quality,
 * histograms that count symbols, and the Huffman tables made from them. The order of calls
 * matters: SetQuality, InitHistograms, a counting EncodeCoded with a null bit output, then
 * BuildTables, which uses up the histograms. After that the set can encode and decode images and
 * go through Save and Load. BuildTables without histograms or memory, and a Load that fails, must
 * leave a set without tables at the widths of quality 100, so that a half-made set cannot decode.
 */
#include "stream/LLaserPreviewCodecPars.h"

#include "stream/LBitLArchive.h"
#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LSymbolHistogram.h"
#include "tests/stream/BitString.h"
#include "tests/stream/CodecTesting.h"
#include "tests/stream/LaserImageTesting.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;
using archive_bytes::StringOf;
using codec_testing::CountAndBuild;
using codec_testing::Field;
using laser_image_testing::HexWords;
using laser_image_testing::Hold;
using laser_image_testing::ImageOf;
using laser_image_testing::XField;
using stream_test::BitString;

// Bounds the loops that turn an index into a Field, and fixes how many tables a saved set holds,
// empty ones included.
constexpr int32_t kAllFields = LLaserPreviewCodecPars::kFieldCount;

Field FieldAt(int32_t i) {
    return static_cast<Field>(i);
}

// A failed Save is reported but does not stop the test, since the ASSERT macros of googletest need
// a function that returns void. The bytes written up to then are still returned for the caller to
// compare.
Bytes Saved(const LLaserPreviewCodecPars& pars) {
    MemoryArchive archive(0);
    EXPECT_TRUE(pars.Save(archive));
    return BytesOf(archive.GetString());
}

// Bytes of a string of '0' and '1', the last byte filled up with 0 bits.
Bytes Packed(const std::string& bits) {
    // Rounds up so that a begun byte is counted: 141 bits give (141 + 7) / 8 = 18 bytes, the last
    // 3 bits staying 0. An empty string gives no bytes.
    Bytes bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') {
            // The first character lands in the highest bit. For "000011" the ones at i = 4 and i =
            // 5 set 0x08 and 0x04, so the byte becomes 0x0C.
            bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (0x80 >> (i % 8)));
        }
    }
    return bytes;
}

// These are also the widths of a new set and of one after Reset, so the tests use this check to
// show that a set has gone back to its starting state.
void ExpectQuality100(const LLaserPreviewCodecPars& pars) {
    EXPECT_EQ(pars.GetPositionBits(), 16);
    EXPECT_EQ(pars.GetColorBits(), 8);
    EXPECT_EQ(pars.GetRateBits(), 16);
}

// Expected both after the histograms were used or cleared and after InitHistograms failed part of
// the way, when those already made must be given up too.
void ExpectNoHistograms(const LLaserPreviewCodecPars& pars) {
    for (int32_t i = 0; i < kAllFields; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(pars.GetHistogram(FieldAt(i)).HasCounts());
    }
}

// --- Widths, ranges, colours ---

TEST(LLaserPreviewCodecParsTest, WidthsFollowTheQuality) {
    struct Row {
        int32_t quality;
        int32_t positionBits;
        int32_t colorBits;
        int32_t rateBits;
        int32_t positionDivisor;
        int32_t rateDivisor;
        int32_t residualMin;
        int32_t residualMax;
    };
    // Rows come in pairs at the edges of the quality steps (60/61, 70/71, 80/81, 90/91), and -5
    // and 1000 act like the lowest and highest step. The other columns follow from the widths: the
    // position divisor is 2^(16 - positionBits), so 10 bits give 64; the rate divisor is 2^(24 -
    // rateBits), so 12 bits give 4096; the residual limits are those of a signed number of
    // positionBits bits, so 9 bits give -256 to 255.
    const Row rows[] = {
        {-5, 8, 4, 12, 256, 4096, -128, 127},    {50, 8, 4, 12, 256, 4096, -128, 127},
        {60, 8, 4, 12, 256, 4096, -128, 127},    {61, 9, 4, 12, 128, 4096, -256, 255},
        {70, 9, 4, 12, 128, 4096, -256, 255},    {71, 10, 5, 16, 64, 256, -512, 511},
        {80, 10, 5, 16, 64, 256, -512, 511},     {81, 12, 6, 16, 16, 256, -2048, 2047},
        {90, 12, 6, 16, 16, 256, -2048, 2047},   {91, 16, 8, 16, 1, 256, -32768, 32767},
        {100, 16, 8, 16, 1, 256, -32768, 32767}, {1000, 16, 8, 16, 1, 256, -32768, 32767},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quality);
        LLaserPreviewCodecPars source;
        source.SetQuality(row.quality);
        LLaserPreviewCodecPars pars;
        pars.CopyWidths(source);
        // Checking source and copy against the same row shows that CopyWidths carries the widths
        // over and that the divisors and limits follow them in the copy as well.
        for (const LLaserPreviewCodecPars* set : {&source, &pars}) {
            EXPECT_EQ(set->GetPositionBits(), row.positionBits);
            EXPECT_EQ(set->GetColorBits(), row.colorBits);
            EXPECT_EQ(set->GetRateBits(), row.rateBits);
            EXPECT_EQ(set->GetPositionDivisor(), row.positionDivisor);
            EXPECT_EQ(set->GetRateDivisor(), row.rateDivisor);
            EXPECT_EQ(set->GetResidualMin(), row.residualMin);
            EXPECT_EQ(set->GetResidualMax(), row.residualMax);
        }
        pars.Reset();
        ExpectQuality100(pars);
    }
    ExpectQuality100(LLaserPreviewCodecPars());
}

TEST(LLaserPreviewCodecParsTest, HistogramsCoverTheFieldRanges) {
    // The colour, the residual and the rate code follow the widths; the others are fixed.
    struct Row {
        int32_t quality;
        int32_t colorMax;
        int32_t residualMax;
        int32_t rateCodeMax;
    };
    // A colour packs three components, so 6 bits each give 18 bits and a maximum of 0x3FFFF. The
    // residual's maximum is 2^positionBits - 1, the widest gap between two reduced positions: at 8
    // bits, 127 - (-128) = 255. The rate code fills its own width, 12 bits giving 0xFFF.
    const Row rows[] = {
        {50, 0xFFF, 255, 0xFFF},
        {85, 0x3FFFF, 4095, 0xFFFF},
        {100, 0xFFFFFF, 65535, 0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quality);
        // Rows stand in the order of the Field values, as the loop below casts the row index to a
        // Field. A field added or moved there needs the same change here.
        const int32_t ranges[kAllFields][2] = {
            {0, 0xFFFF},
            {0, 255},
            {0, 63},
            {0, row.colorMax},
            {-row.residualMax, row.residualMax},
            {0, 0xFFFF},
            {0, 0xFFFF},
            {0, row.rateCodeMax},
            {0, 255},
            {0, 0xFFFF},
            {0, 0xFFFF},
        };
        LLaserPreviewCodecPars pars;
        pars.SetQuality(row.quality);
        ASSERT_TRUE(pars.InitHistograms());
        for (int32_t i = 0; i < kAllFields; ++i) {
            SCOPED_TRACE(i);
            const LSymbolHistogram& histogram = pars.GetHistogram(FieldAt(i));
            EXPECT_EQ(histogram.GetMinimum(), ranges[i][0]);
            EXPECT_EQ(histogram.GetMaximum(), ranges[i][1]);
            EXPECT_EQ(histogram.GetTotal(), 0);
        }
        pars.ClearHistograms();
        ExpectNoHistograms(pars);
    }
}

TEST(LLaserPreviewCodecParsTest, ColoursReduceToTheColourBits) {
    struct Row {
        int32_t quality;
        uint32_t color;
        uint32_t reduced;
        uint32_t expanded;
    };
    // Reducing keeps the top bits of each component and packs them together; expanding shifts them
    // back and fills with zeros. At quality 75, with 5 bits, 12 AB FF becomes 2, 21 and 31, packed
    // as 2 * 1024 + 21 * 32 + 31 = 0xABF, and comes back as 10 A8 F8. White therefore gets darker
    // at lower qualities, FF turning into F8 or F0.
    const Row rows[] = {
        {50, 0x12ABFF, 0x1AF, 0x10A0F0},
        {75, 0x12ABFF, 0xABF, 0x10A8F8},
        {85, 0xFFFFFF, 0x3FFFF, 0xFCFCFC},
        {100, 0x12ABFF, 0x12ABFF, 0x12ABFF},
        // Bits 24-31 of a word are no part of its colour.
        {100, 0xAB12ABFF, 0x12ABFF, 0x12ABFF},
        {50, 0xFF000000, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quality);
        LLaserPreviewCodecPars pars;
        pars.SetQuality(row.quality);
        EXPECT_EQ(pars.ReduceColor(row.color), row.reduced);
        EXPECT_EQ(pars.ExpandColor(row.reduced), row.expanded);
    }
    // Parts beyond the colour bits are dropped, not carried into the next component.
    LLaserPreviewCodecPars pars;
    pars.SetQuality(50);
    // With 4 colour bits a reduced colour has 12 bits. The upper 12 bits of this argument must
    // have no effect, so the result equals that of 0xFFF.
    EXPECT_EQ(pars.ExpandColor(0xFFFFFF), 0xF0F0F0U);
}

// --- Histograms and tables ---

TEST(LLaserPreviewCodecParsTest, HistogramsLiveFromInitToBuildTables) {
    LLaserPreviewCodecPars pars;
    EXPECT_FALSE(pars.HasTables());
    ASSERT_TRUE(pars.InitHistograms());
    EXPECT_EQ(pars.GetHistogram(Field::Color).GetSize(), 1 << 24);
    // One Point command of two words: x = 5 with the opcode 0x11 in the low byte, then y = -5. It
    // yields the two residuals counted below.
    const auto image = ImageOf({XField(5, 0x11), XField(-5, 0)});
    // A null output makes this the counting pass: symbols go into the histograms and no bits are
    // written.
    ASSERT_TRUE(image->EncodeCoded(pars, nullptr));
    EXPECT_EQ(pars.GetHistogram(Field::Flags).GetTotal(), 2); // the point and the end
    EXPECT_EQ(pars.GetHistogram(Field::Residual).GetTotal(), 2);
    ASSERT_TRUE(pars.BuildTables());
    ExpectNoHistograms(pars);
    EXPECT_TRUE(pars.HasTables());
    for (int32_t i = 0; i < kAllFields; ++i) {
        SCOPED_TRACE(i);
        // Fields the image did not use get a table with nodes too, though without leaves, as the
        // colour's leaf count of 0 below shows. HasNodes thus says that a table was made, not that
        // it has codes.
        EXPECT_TRUE(pars.GetTable(FieldAt(i)).HasNodes());
    }
    // The leaves are the distinct symbols seen, here 5 and -5.
    EXPECT_EQ(pars.GetTable(Field::Residual).GetLeafCount(), 2);
    EXPECT_EQ(pars.GetTable(Field::Color).GetLeafCount(), 0);
}

TEST(LLaserPreviewCodecParsTest, FailedStepsLeaveNothingHalfMade) {
    {
        SCOPED_TRACE("BuildTables without histograms");
        LLaserPreviewCodecPars pars;
        // Quality 50 is set first so that the widths checked below can be 16, 8 and 16 only if the
        // failing call put them back.
        pars.SetQuality(50);
        EXPECT_FALSE(pars.BuildTables());
        EXPECT_FALSE(pars.HasTables());
        ExpectQuality100(pars);
    }
    {
        SCOPED_TRACE("InitHistograms short of memory at the colour histogram");
        LLaserPreviewCodecPars pars;
        // Colour is field 3, so the histograms of fields 0 to 2 are already made when memory runs
        // out. They must not outlive the failed call.
        ScopedAllocationFailure failure(3);
        EXPECT_FALSE(pars.InitHistograms());
        EXPECT_TRUE(failure.Failed());
        ExpectNoHistograms(pars);
    }
    {
        SCOPED_TRACE("BuildTables short of memory");
        LLaserPreviewCodecPars pars;
        pars.SetQuality(50);
        ASSERT_TRUE(pars.InitHistograms());
        ASSERT_TRUE(ImageOf({Hold(3)})->EncodeCoded(pars, nullptr));
        // Declared after the setup so that counting still gets its memory and the first allocation
        // inside BuildTables is the one refused. Being declared last, it also ends before the set
        // is destroyed.
        ScopedAllocationFailure failure(0);
        EXPECT_FALSE(pars.BuildTables());
        EXPECT_TRUE(failure.Failed());
        EXPECT_FALSE(pars.HasTables());
        // A failed BuildTables uses up the histograms just as a successful one does, so trying
        // again means starting over from SetQuality and InitHistograms.
        ExpectNoHistograms(pars);
        ExpectQuality100(pars);
    }
}

// --- Save and Load ---

TEST(LLaserPreviewCodecParsTest, SaveWithoutTablesIsOneByte) {
    LLaserPreviewCodecPars pars;
    EXPECT_EQ(Saved(pars), Bytes({0x00}));
    pars.SetQuality(50);
    ASSERT_TRUE(pars.InitHistograms());
    // Neither the chosen quality nor open histograms are saved. Without tables the form is the
    // single byte of the false flag, so the widths of such a set are lost.
    EXPECT_EQ(Saved(pars), Bytes({0x00}));

    LLaserPreviewCodecPars loaded;
    MemoryArchive archive(StringOf({0x00}), -1);
    EXPECT_TRUE(loaded.Load(archive));
    EXPECT_FALSE(loaded.HasTables());
    // Load must stop after the flag, leaving the archive's position at whatever the file holds
    // next.
    EXPECT_EQ(archive.Tell(), 1);
}

TEST(LLaserPreviewCodecParsTest, SavedFormByteForByte) {
    // An empty image at quality 100: table 0 holds the flags symbol 0 alone, the others nothing.
    LLaserPreviewCodecPars pars;
    const auto empty = ImageOf({});
    ASSERT_TRUE(CountAndBuild(pars, 100, {empty.get()}));
    // This table takes 6 + 10 + 5 + 5 + 16 + 32 + 17 = 91 bits. A lone symbol sits in a root that
    // is itself a leaf, so its code has no bits.
    const std::string table0 = std::string("000011")         // leaf count 1
                               + "00000" + "00000"           // version pair (0, 0)
                               + "00000"                     // minimum 0
                               + "10000"                     // 16 symbol bits
                               + std::string(16, '1')        // maximum - minimum 0xFFFF
                               + std::string(31, '0') + "1"  // 1 node
                               + "0" + std::string(16, '0'); // the leaf, symbol 0
    std::string tables = table0;
    for (int32_t i = 1; i < kAllFields; ++i) {
        tables += "00000"; // no leaves
    }
    // The header has the order that HandMadeSet writes: the flag for tables, two version bytes,
    // the position, colour and rate bits (16, 8, 16) and a count of 1. The tables follow as one
    // run of bits, not aligned one by one: 91 + 10 * 5 = 141 bits fill 18 bytes, for 25 bytes in
    // all.
    Bytes expected = {0x01, 0x00, 0x00, 0x10, 0x08, 0x10, 0x01};
    const Bytes bits = Packed(tables);
    expected.insert(expected.end(), bits.begin(), bits.end());
    const Bytes saved = Saved(pars);
    EXPECT_EQ(saved, expected);

    LLaserPreviewCodecPars loaded;
    MemoryArchive archive(StringOf(saved), -1);
    ASSERT_TRUE(loaded.Load(archive));
    EXPECT_TRUE(loaded.HasTables());
    // Reading has to take in the filled-up last byte as well, or data stored after the set would
    // be read from the wrong place.
    EXPECT_EQ(archive.Tell(), static_cast<int32_t>(saved.size()));
    EXPECT_EQ(Saved(loaded), saved);
}

TEST(LLaserPreviewCodecParsTest, ALoadedSetDecodesAlike) {
    // The words mix times, scan setups, holds, points, a data entry, soft-blank switches and a
    // selector, to put symbols into many different tables.
    const auto first = ImageOf({0x000032,          0x000001,          0x000002,
                                0x070722,          0x0F0000,          0x030102,
                                0x400301,          0x12ABFF,          XField(-1234, 0x11),
                                XField(4321, 0),   Hold(9),           0x000120,
                                XField(77, 0x12),  XField(-77, 0x05), 0x00FF00,
                                XField(300, 0x44), XField(1, 0),      XField(2, 0),
                                0x102030,          0x000010,          0x000020,
                                0x020330});
    const auto second =
        ImageOf({XField(-1234, 0x11), XField(4321, 0), Hold(255), Hold(3), 0x400101, 0x00FF00});
    for (const int32_t quality : {55, 75, 100}) {
        SCOPED_TRACE(quality);
        LLaserPreviewCodecPars pars;
        // Both images are counted into one set. Encoding the second would fail if it held a symbol
        // that neither image had shown to the histograms.
        ASSERT_TRUE(CountAndBuild(pars, quality, {first.get(), second.get()}));
        const Bytes saved = Saved(pars);
        LLaserPreviewCodecPars loaded;
        MemoryArchive archive(StringOf(saved), -1);
        ASSERT_TRUE(loaded.Load(archive));
        EXPECT_EQ(loaded.GetPositionBits(), pars.GetPositionBits());
        EXPECT_EQ(loaded.GetColorBits(), pars.GetColorBits());
        EXPECT_EQ(loaded.GetRateBits(), pars.GetRateBits());
        EXPECT_EQ(Saved(loaded), saved);
        for (const LLaserPreviewImage* image : {first.get(), second.get()}) {
            BitString bits;
            ASSERT_TRUE(image->EncodeCoded(pars, &bits));
            auto built = ImageOf({});
            auto fromFile = ImageOf({});
            // Decoding moves the read position of its BitString, so each decoder gets its own copy
            // of the same bits.
            BitString a(bits.bits);
            BitString b(bits.bits);
            EXPECT_TRUE(built->DecodeCoded(pars, a));
            EXPECT_TRUE(fromFile->DecodeCoded(loaded, b));
            // A decoded image begins with the three words of Time 0. More than three proves that
            // commands came out, so that the comparison below is not one of two bare images.
            EXPECT_GT(built->wordCount, 3);
            EXPECT_EQ(HexWords(*fromFile), HexWords(*built));
        }
    }
}

// A set in the saved form with the given widths and tables: table i built from a histogram
// over ranges[i] holding `symbols[i]`; tables beyond the list are empty.
struct TableSpec {
    int32_t minimum;
    int32_t maximum;
    // Left empty, the table is saved as a leaf count of 0 and nothing more. Its range then does
    // not reach the file, and the entry just holds the place of a field before the one under test.
    std::vector<int32_t> symbols = {};
};

// Writes the form by hand rather than through Save, because a set takes its widths from SetQuality
// and could not hold values such as 7 or 40 position bits.
Bytes HandMadeSet(int32_t positionBits, int32_t colorBits, int32_t rateBits,
                  const std::vector<TableSpec>& tables) {
    MemoryArchive archive(0);
    archive.WriteBool(true);
    archive.WriteVersion(0, 0);
    archive.WriteCount(positionBits);
    archive.WriteCount(colorBits);
    archive.WriteCount(rateBits);
    archive.WriteCount(1);
    {
        // The bit writer lives in its own block so that it has ended, and has handed over its last
        // partly filled byte, before the archive's string is taken.
        LBitLArchive bits(&archive);
        for (int32_t i = 0; i < kAllFields; ++i) {
            if (i >= static_cast<int32_t>(tables.size())) {
                bits.WriteUnsignedVar(0);
                continue;
            }
            const TableSpec& spec = tables[static_cast<size_t>(i)];
            LSymbolHistogram histogram;
            EXPECT_TRUE(histogram.Init(spec.minimum, spec.maximum));
            for (const int32_t symbol : spec.symbols) {
                // Equal counts suffice, as only the range and the symbols of a table matter here,
                // not the lengths of its codes.
                EXPECT_TRUE(histogram.Add(symbol, 1));
            }
            LHuffTable table;
            EXPECT_TRUE(table.Build(histogram));
            EXPECT_TRUE(table.Save(bits));
        }
    }
    return BytesOf(archive.GetString());
}

TEST(LLaserPreviewCodecParsTest, LoadRefusesWhatWouldSpillIntoOtherBits) {
    // Two flags symbols get codes of one bit each, so groups made with this table use up input.
    const TableSpec flags = {0, 0xFFFF, {0x0001, 0}};
    struct Row {
        const char* what;
        int32_t positionBits;
        int32_t colorBits;
        int32_t rateBits;
        std::vector<TableSpec> tables;
        bool valid;
    };
    // The rows bracket the accepted widths: 8 to 16 position bits, 4 to 8 colour bits, 12 to 16
    // rate bits, values between those of the quality steps included. A table may cover less than
    // its field but not more. A count of 300, for instance, is 0x12C and needs 9 bits; shifted
    // into bits 8-15 of a hold word it would set bit 16 too.
    const Row rows[] = {
        {"the widths of quality 50", 8, 4, 12, {flags, {0, 255, {1}}}, true},
        {"the widths of quality 100", 16, 8, 16, {flags, {0, 255, {1}}}, true},
        {"widths between the qualities' ones", 13, 7, 14, {flags}, true},
        {"a table narrower than its field", 16, 8, 16, {flags, {0, 10, {1}}}, true},
        {"position bits 0", 0, 8, 16, {flags}, false},
        {"position bits 7", 7, 8, 16, {flags}, false},
        {"position bits 17", 17, 8, 16, {flags}, false},
        {"position bits 40", 40, 8, 16, {flags}, false},
        {"colour bits 0", 16, 0, 16, {flags}, false},
        {"colour bits 3", 16, 3, 16, {flags}, false},
        {"colour bits 9", 16, 9, 16, {flags}, false},
        {"colour bits 40", 16, 40, 16, {flags}, false},
        {"rate bits 0", 16, 8, 0, {flags}, false},
        {"rate bits 11", 16, 8, 11, {flags}, false},
        {"rate bits 17", 16, 8, 17, {flags}, false},
        {"rate bits 40", 16, 8, 40, {flags}, false},
        {"negative widths", -1, -1, -1, {flags}, false},
        {"negative flags", 16, 8, 16, {{-1, 0xFFFF, {1, 0}}}, false},
        {"counts up to 300", 16, 8, 16, {flags, {0, 300, {300}}}, false},
        {"palette indexes up to 64", 16, 8, 16, {flags, {0, 255}, {0, 64, {64}}}, false},
        {"8-bit colours at 4 colour bits",
         16,
         4,
         16,
         {flags, {0, 255}, {0, 63}, {0, 0xFFFFFF, {0xFFFFFF}}},
         false},
        {"16-bit residuals at 8 position bits",
         8,
         8,
         16,
         {flags, {0, 255}, {0, 63}, {0, 0xFFFFFF}, {-65535, 65535, {65535}}},
         false},
        {"16-bit rate codes at 12 rate bits",
         16,
         8,
         12,
         {flags,
          {0, 255},
          {0, 63},
          {0, 0xFFFFFF},
          {-65535, 65535},
          {0, 0xFFFF},
          {0, 0xFFFF},
          {0, 0xFFFF, {0xFFFF}}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes bytes = HandMadeSet(row.positionBits, row.colorBits, row.rateBits, row.tables);
        LLaserPreviewCodecPars pars;
        MemoryArchive archive(StringOf(bytes), -1);
        EXPECT_EQ(pars.Load(archive), row.valid);
        if (row.valid) {
            EXPECT_FALSE(archive.HasError());
            EXPECT_TRUE(pars.HasTables());
            EXPECT_EQ(pars.GetPositionBits(), row.positionBits);
            continue;
        }
        EXPECT_EQ(std::string(archive.GetErrorText().CStr()), "Invalid format!");
        EXPECT_FALSE(pars.HasTables());
        ExpectQuality100(pars);
        // Nothing decodes with a refused set.
        BitString bits("0101010101010101");
        // The image starts with a word so that the count of 0 below shows that decoding cleared it
        // before giving up.
        auto image = ImageOf({Hold(1)});
        EXPECT_FALSE(image->DecodeCoded(pars, bits));
        EXPECT_EQ(image->wordCount, 0);
    }
}

TEST(LLaserPreviewCodecParsTest, LoadErrorsOfTheArchive) {
    LLaserPreviewCodecPars built;
    const auto image = ImageOf({XField(5, 0x11), XField(-5, 0)});
    ASSERT_TRUE(CountAndBuild(built, 60, {image.get()}));
    Bytes truncated = Saved(built);
    // The last byte holds the end of the tables, so the header still reads well and the failure
    // comes while the tables are being read.
    truncated.pop_back();
    struct Row {
        const char* what;
        Bytes bytes;
        // Null where only the archive's error state is checked and its text is left open.
        const char* error;
    };
    const Row rows[] = {
        {"nothing", {}, nullptr},
        {"a newer form",
         {0x01, 0x01, 0x01, 0x10, 0x08, 0x10, 0x01, 0x00},
         "Cannot handle incompatible (newer) format!"},
        {"widths cut off", {0x01, 0x00, 0x00, 0x10, 0x08}, nullptr},
        {"tables cut off", truncated, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LLaserPreviewCodecPars pars;
        // Widths other than the defaults show that a failed Load resets the set, even when the
        // archive is empty and not one value could be read.
        pars.SetQuality(50);
        MemoryArchive archive(StringOf(row.bytes), -1);
        EXPECT_FALSE(pars.Load(archive));
        EXPECT_TRUE(archive.HasError());
        if (row.error != nullptr) {
            EXPECT_EQ(std::string(archive.GetErrorText().CStr()), row.error);
        }
        EXPECT_FALSE(pars.HasTables());
        ExpectQuality100(pars);
    }
}

} // namespace
