// Export records and colour values of laser pictures.

#include "conversion/picture/PicRecord.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/archive/CError.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/NonFinite.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds a point at the origin whose fields feed the status word. The colour is fixed at (1, 2,
// 3), so its largest component, 3, is what RecordsOfAPicture later expects as the colour value.
// Init takes blank, repeat, second in that order, unlike the parameters here, so a mix-up of the
// flags would still compile.
LPicPoint StatusPoint(int32_t index, bool blank, bool second, int32_t repeat) {
    LPicPoint p;
    p.Init(0, 0, 0, 1, 2, 3, index, blank, repeat, second);
    return p;
}

TEST(PicRecordTest, StatusWord) {
    struct Case {
        int32_t index;
        bool blank;
        bool second;
        int32_t repeat;
        uint16_t status;
    };
    // The word packs the low six index bits at 0 to 5, blank at 6 (0x40), the inverted second flag
    // at 7 (0x80), four repeat bits at 9 to 12 and index bits 6 and 7 at 13 and 14. Index 255 with
    // repeat 15 gives 0x3F + 0x1E00 + 0x6000 = 0x7E3F, and repeat -1 keeps 15 after the AND.
    const Case cases[] = {
        {0, false, true, 0, 0x0000},
        {0, false, false, 0, 0x0080},
        {0, true, true, 0, 0x0040},
        {63, false, true, 0, 0x003F},
        {64, false, true, 0, 0x2000},
        {200, true, false, 18, 0x64C8}, // 8 | blank | not second | 2 << 9 | 3 << 13
        {255, false, true, 15, 0x7E3F},
        {-1, false, true, 0, 0x603F},  // written as 255
        {300, false, true, 0, 0x002C}, // bits above 7 dropped: 44
        {5, false, true, 16, 0x0005},  // repeat AND 15
        {5, false, true, -1, 0x1E05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(MakePicStatus(StatusPoint(c.index, c.blank, c.second, c.repeat)), c.status);
    }
}

// Coordinates times the scale times 32767, truncated toward zero and clamped; never a NaN or an
// infinity, never an undefined conversion.
TEST(PicRecordTest, ScaledCoordinates) {
    struct Case {
        double coordinate;
        double scale;
        int16_t word;
    };
    // 0.5 gives 16383.5 and is cut to 16383, while 1.01 gives about 33094 and is clamped. A finite
    // coordinate whose product overflows, as DBL_MAX times 2 does, still clamps to 32767, but a
    // coordinate that is itself infinite gives 0. So the input has to be tested as well as the
    // product. Zero times infinity is NaN and also ends as 0.
    const Case cases[] = {
        {1.0, 1, 32767},   {-1.0, 1, -32767},   {1.01, 1, 32767},    {-1.01, 1, -32768},
        {0.5, 1, 16383},   {-0.5, 1, -16383},   {0.0, 1, 0},         {5.0, 0.1, 16383},
        {1e300, 1, 32767}, {-1e300, 1, -32768}, {DBL_MAX, 2, 32767}, {kInf, 1, 0},
        {-kInf, 1, 0},     {kNaN, 1, 0},        {1.0, kNaN, 0},      {0.0, kInf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.coordinate) + " x " + std::to_string(c.scale));
        EXPECT_EQ(ScalePicCoordinate(c.coordinate, c.scale), c.word);
    }
}

TEST(PicRecordTest, ColourValues) {
    struct Case {
        LZdvXColor color;
        PicColorValue value;
    };
    // Green at 80 and blue at 160 put the full hue circle at 240 steps. For (255, 128, 0) the hue
    // is 40 * 128 / 255, about 20.08, stored as 20. Greys have no hue or saturation, so both are
    // 0. A red of 266 keeps 10 after masking and is then a dark but fully saturated red.
    const Case cases[] = {
        {Rgb(255, 0, 0), {0, 0, 255, 255}},   {Rgb(0, 255, 0), {0, 80, 255, 255}},
        {Rgb(0, 0, 255), {0, 160, 255, 255}}, {Rgb(128, 128, 128), {0, 0, 0, 128}},
        {Rgb(0, 0, 0), {0, 0, 0, 0}},         {Rgb(255, 128, 0), {0, 20, 255, 255}},
        {Rgb(266, 0, 0, 0), {0, 0, 255, 10}}, // the low 8 bits of each component
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.color.r) + " " + std::to_string(c.color.g) + " " +
                     std::to_string(c.color.b));
        const PicColorValue v = MakePicColorValue(c.color);
        EXPECT_EQ(v.zero, 0);
        EXPECT_EQ(v.hue, c.value.hue);
        EXPECT_EQ(v.saturation, c.value.saturation);
        EXPECT_EQ(v.value, c.value.value);
    }
}

// Holds the count and the outputs of one export, so each case starts with a clear error and null
// arrays. The array references must stay alive while a test reads through Get().
struct Made {
    int32_t n = 0;
    CError error;
    XRef<PicRecord> records;
    XRef<PicColorValue> colors;
};

// Exports the picture into a fresh Made. A null colour pointer is how a caller says that it wants
// no colour values, and the colors member then stays null.
Made MakeRecords(const LPic& pic, bool withColors = true) {
    Made m;
    m.n = pic.MakePicRecords(m.error, m.records, withColors ? &m.colors : nullptr);
    return m;
}

// The scale is the largest power of 0.1 that brings every finite coordinate into -1.01 .. 1.01;
// any other scale than 1 is noticed.
TEST(PicRecordTest, ExportScale) {
    struct Case {
        const char* name;
        std::vector<double> xs; // x of the points; y and z 0
        double scale;
        const char* notice;
        std::vector<int16_t> words;
    };
    // For 150 the steps run 15, 1.5, 0.15, so the scale is 0.001 and the word is 0.15 * 32767 =
    // 4915. The factor applies to the whole picture: next to 5.0, the 0.5 shrinks to 0.05 and
    // becomes 1638. The limit of 1.01 is inclusive, so 1.01 leaves the scale at 1 and is clamped
    // on conversion.
    const Case cases[] = {
        {"within the range", {1.0, -1.0, 1.01, 0.5}, 1.0, "", {32767, -32767, 32767, 16383}},
        {"5", {5.0, 0.5}, 0.1, "Image scaled down by 10.0.\n", {16383, 1638}},
        {"150", {150.0}, 0.001, "Image scaled down by 1000.0.\n", {4915}},
        {"-1.02", {-1.02}, 0.1, "Image scaled down by 10.0.\n", {-3342}},
        {"infinities and NaN take no part", {kInf, 0.5, -kInf, kNaN}, 1.0, "", {0, 16383, 0, 0}},
        {"the largest double", {DBL_MAX, 1.0}, -1, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic;
        for (const double x : c.xs) {
            EXPECT_TRUE(pic.Append(Pt(x, 0, 0)));
        }
        const double scale = PicExportScale(pic.GetPoints(), pic.GetCount());
        const Made m = MakeRecords(pic);
        ASSERT_EQ(m.n, pic.GetCount());
        // A null notice marks the row whose exact scale, text and words are not compared; its -1
        // and empty list are placeholders. An empty string means something else: that no notice
        // may appear.
        if (c.notice == nullptr) {
            // Ends, with a scale that keeps the largest double in range.
            EXPECT_GT(scale, 0.0);
            EXPECT_LE(DBL_MAX * scale, 1.01);
            EXPECT_EQ(m.error.GetState(), 1);
            continue;
        }
        // The tolerance is relative because powers of 0.1 have no exact binary form, and a product
        // of several factors may differ in the last bits.
        EXPECT_NEAR(scale, c.scale, c.scale * 1e-12);
        EXPECT_EQ(m.error.GetState(), c.notice[0] == '\0' ? 0 : 1);
        EXPECT_STREQ(m.error.GetText().CStr(), c.notice);
        for (int32_t i = 0; i < m.n; ++i) {
            EXPECT_EQ(m.records.Get()[i].x, c.words[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(m.records.Get()[i].y, 0);
            EXPECT_EQ(m.records.Get()[i].z, 0);
        }
    }
}

// The notice goes only into an empty record; an error already there stays.
TEST(PicRecordTest, NoticeOnlyIntoAnEmptyRecord) {
    // A z of 5 forces the scale 0.1, so a notice would be due. The export must still run and
    // scale: one record is returned, and its z is 0.5 * 32767, cut to 16383.
    const LPic pic = MakePicture({Pt(0, 0, 5)});
    CError error;
    error.SetError("Earlier!", 3);
    XRef<PicRecord> records;
    EXPECT_EQ(pic.MakePicRecords(error, records, nullptr), 1);
    EXPECT_STREQ(error.GetErrorText().CStr(), "Earlier!");
    EXPECT_EQ(records.Get()[0].z, 16383);
}

TEST(PicRecordTest, RecordsOfAPicture) {
    LPicPoint a = StatusPoint(200, true, false, 18);
    a.x = 0.5;
    a.y = -0.25;
    a.z = 1.0;
    a.color.SetRGB(0, 255, 0);
    // Set after SetRGB so that the index is 200 whatever that call does to it; the expected status
    // 0x64C8 depends on it.
    a.color.paletteIndex = 200;
    LPicPoint b = StatusPoint(3, false, true, 0);
    b.x = -1.0;
    const LPic pic = MakePicture({a, b});
    const Made m = MakeRecords(pic);
    ASSERT_EQ(m.n, 2);
    const PicRecord& ra = m.records.Get()[0];
    EXPECT_EQ(ra.status, 0x64C8);
    EXPECT_EQ(ra.x, 16383);
    // Truncation goes toward zero for negative values too: -0.25 * 32767 is -8191.75 and becomes
    // -8191, not -8192.
    EXPECT_EQ(ra.y, -8191);
    EXPECT_EQ(ra.z, 32767);
    const PicRecord& rb = m.records.Get()[1];
    EXPECT_EQ(rb.status, 0x0003);
    EXPECT_EQ(rb.x, -32767);
    EXPECT_EQ(m.colors.Get()[0].hue, 80);
    EXPECT_EQ(m.colors.Get()[1].value, 3);
    EXPECT_EQ(m.error.GetState(), 0);

    // Without colour values asked for, none are made.
    Made plain = MakeRecords(pic, false);
    EXPECT_EQ(plain.n, 2);
    EXPECT_EQ(plain.colors.Get(), nullptr);
}

TEST(PicRecordTest, AnEmptyPictureExportsOneBlankRecord) {
    const Made m = MakeRecords(LPic());
    ASSERT_EQ(m.n, 1);
    const PicRecord& r = m.records.Get()[0];
    EXPECT_EQ(r.status, 0x00C0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.z, 0);
    const PicColorValue& v = m.colors.Get()[0];
    EXPECT_EQ(v.zero | v.hue | v.saturation | v.value, 0);
    EXPECT_EQ(m.error.GetState(), 0);
}

// Only the first 32767 points are exported, and only they decide the scale.
TEST(PicRecordTest, AtMost32767Records) {
    LPic pic;
    ASSERT_TRUE(pic.SetSize(kMaxPicRecords + 1, LPic::kDefaultGrowStep));
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        pic[i].x = 0.5;
    }
    // This is the point just past the limit. If it counted, the scale would drop to 0.01, a notice
    // would appear and the words would be 163 instead of 16383.
    pic[kMaxPicRecords].x = 50.0;
    const Made m = MakeRecords(pic);
    EXPECT_EQ(m.n, kMaxPicRecords);
    EXPECT_EQ(m.error.GetState(), 0);
    EXPECT_EQ(m.records.Get()[kMaxPicRecords - 1].x, 16383);
}

TEST(PicRecordTest, OutOfMemory) {
    const LPic pic = MakePicture({Pt(0, 0, 0), Pt(1, 0, 0)});
    for (const int32_t failing : {0, 1}) {
        SCOPED_TRACE(failing);
        Made m;
        // An array left from earlier use must not survive a failed export, or a caller could read
        // three old records beside a count of 0.
        m.records.NewArray(3);
        // Created after the picture and the old array, so that their allocations are not the ones
        // made to fail. Failed() below confirms that the export really reached the chosen
        // allocation.
        ScopedAllocationFailure failure(failing);
        m.n = pic.MakePicRecords(m.error, m.records, &m.colors);
        EXPECT_TRUE(failure.Failed());
        EXPECT_EQ(m.n, 0);
        EXPECT_STREQ(m.error.GetErrorText().CStr(), "Out of memory!");
        EXPECT_EQ(m.records.Get(), nullptr);
        EXPECT_EQ(m.colors.Get(), nullptr);
    }
}

// The writers produce the big-endian form, byte for byte.
TEST(PicRecordTest, WrittenBigEndian) {
    const PicRecord records[] = {{0x64C8, 16383, -2, 32767}, {0x00C0, -32768, 0, 1}};
    // The first member is 9 on purpose: the expected bytes show 00 there, so the writer puts out a
    // zero whatever the member holds.
    const PicColorValue colors[] = {{9, 80, 255, 254}, {0, 1, 2, 3}};
    LArchiveXString<XAString<char>> archive(1024);
    WritePicRecords(archive, records, 2);
    WritePicColorValues(archive, colors, 2);
    WritePicRecords(archive, records, 0);
    WritePicColorValues(archive, colors, -1);
    const XAString<char> bytes = archive.GetString();
    // Two records of 8 bytes and two colour values of 4 make 24. The length is given explicitly
    // because the data contains zero bytes, at which a plain C string would end. The calls with
    // counts 0 and -1 add nothing.
    const std::string expected("\x64\xC8\x3F\xFF\xFF\xFE\x7F\xFF"
                               "\x00\xC0\x80\x00\x00\x00\x00\x01"
                               "\x00\x50\xFF\xFE"
                               "\x00\x01\x02\x03",
                               24);
    EXPECT_EQ(std::string(bytes.CStr(), static_cast<std::size_t>(bytes.GetLength())), expected);
}

} // namespace
