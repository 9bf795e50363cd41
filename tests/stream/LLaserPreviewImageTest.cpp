/*
 * Checks how LLaserPreviewImage writes a picture as command words and how its other methods read
 * such words back. The encoder tests compare the words as hex text, through Encoded, so a failure
 * shows the whole command stream. The reading tests build images by hand with ImageOf, including
 * cut, negative and oversized word counts, and run GetInfo, ExtractDataEntries and
 * EqualsIgnoringTime over them. Commands have a length fixed by the opcode in their low byte, and
 * the readers depend on stepping by whole commands. Times are stored in units of 48 us, split into
 * two words of 24 bits.
 */
#include "stream/LLaserPreviewImage.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "tests/stream/LaserImageTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using laser_image_testing::HexWords;
using laser_image_testing::Hold;
using laser_image_testing::ImageOf;
using laser_image_testing::kRate1000;
using laser_image_testing::kRate25000;
using laser_image_testing::kRate30000;
using laser_image_testing::PictureOf;
using laser_image_testing::PointAt;
using laser_image_testing::XField;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The encoder's arguments apart from the picture.
struct EncodeArgs {
    // Microseconds; the encoder divides by 48 and drops the rest, and a negative time becomes 0.
    int64_t time = 0;
    float rate = 30000.0F;
    int32_t delay = 0;
    // With up and down both 0 the setup carries no soft blank rates and the encoder writes no
    // switch words, whatever marks the points have.
    float up = 0.0F;
    float down = 0.0F;
    int32_t group = 0;
    int32_t channel = 0;
};

// Encodes into a fresh image and returns its words as six-digit hex, separated by spaces. The word
// count starts at 7 so that an encoder that appended, or left an empty picture alone, would show
// in the text.
std::string Encoded(const LPic& picture, const EncodeArgs& args = {}) {
    auto image = std::make_unique<LLaserPreviewImage>();
    image->wordCount = 7; // replaced by the encoding
    image->EncodePicture(picture, args.time, args.rate, args.delay, args.up, args.down, args.group,
                         args.channel);
    return HexWords(*image);
}

// The words of Time 0 and a ScanSetup at 30,000 points per second without soft blanking.
const std::string kDefaultSetup = "000032 000000 000000 000022 0F0000 000000";

// --- EncodePicture ---

TEST(LLaserPreviewImageEncodeTest, SetupWordsFollowTheArguments) {
    // A single dark point at the start position costs just the two words of a colour hold, so the
    // rows differ only in the six setup words.
    const LPic origin = PictureOf({PointAt(0, 0)});
    struct Row {
        const char* what;
        EncodeArgs args;
        const char* setup; // the six words before the point
    };
    // The rate is kept between 1,000 (0x008000) and 255,900 (0x7FF333), and NaN goes to the
    // minimum. The soft blank bytes fit 4 / value - 1: 0.5 gives 7, 0.25 gives 15 and 0.02 gives
    // 199 = 0xC7. A value of 0 beside an active one is stored as 0xFF, the immediate switch, and
    // two immediate values are stored as 0. In the time row the odd 47 us are dropped and the
    // 48-bit quotient is split into ABCDEF and 123456.
    const Row rows[] = {
        {"defaults", {}, "000032 000000 000000 000022 0F0000 000000"},
        {"rate above the maximum",
         {.rate = 300000.0F},
         "000032 000000 000000 000022 7FF333 000000"},
        {"rate below the minimum", {.rate = 500.0F}, "000032 000000 000000 000022 008000 000000"},
        {"NaN rate", {.rate = kNaN}, "000032 000000 000000 000022 008000 000000"},
        {"soft blank 0.5 and 0", {.up = 0.5F}, "000032 000000 000000 07FF22 0F0000 000000"},
        {"soft blank 0 and 0.25", {.down = 0.25F}, "000032 000000 000000 FF0F22 0F0000 000000"},
        {"soft blank 0.01 and 0", {.up = 0.01F}, "000032 000000 000000 000022 0F0000 000000"},
        {"soft blank 2 and 0.02: clamped to 3",
         {.up = 2.0F, .down = 0.02F},
         "000032 000000 000000 03C722 0F0000 000000"},
        {"NaN soft blank", {.up = kNaN, .down = kNaN}, "000032 000000 000000 000022 0F0000 000000"},
        {"time in 48 us units",
         {.time = 48LL * 0xABCDEF123456LL + 47},
         "000032 ABCDEF 123456 000022 0F0000 000000"},
        {"negative time", {.time = -48}, "000032 000000 000000 000022 0F0000 000000"},
        {"delay, group and channel",
         {.delay = 7, .group = 2, .channel = 5},
         "000032 000000 000000 000022 0F0000 070205"},
        {"delay clamped, group and channel masked",
         {.delay = 300, .group = 0x1FF, .channel = -1},
         "000032 000000 000000 000022 0F0000 FFFFFF"},
        {"negative delay", {.delay = -4}, "000032 000000 000000 000022 0F0000 000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // 400101 is a colour hold: flags 0x40 for dark, count 1, opcode 0x01. Its colour word
        // follows.
        EXPECT_EQ(Encoded(origin, row.args), std::string(row.setup) + " 400101 FFFFFF");
    }
}

TEST(LLaserPreviewImageEncodeTest, PointWords) {
    struct Row {
        const char* what;
        LPic picture;
        const char* points; // the words after the setup
    };
    // A colour filled in by hand, outside 0 .. 255.
    LPicPoint tinted = PointAt(0, 0, true);
    // Each component is limited on its own: 300 becomes 0xFF, -5 becomes 0 and 18 stays 0x12,
    // which gives FF0012 in the last row.
    tinted.color.r = 300;
    tinted.color.g = -5;
    tinted.color.b = 18;
    // Coordinates are multiplied by 32767 and cut toward zero: 0.25 gives 0x1FFF, -0.5 gives
    // -16383 = 0xC001, and -1 gives 0x8001, never 0x8000. NaN becomes 0. The encoder picks the
    // shortest command that holds the change: 0x11 for position only, 0x01 for colour only and
    // 0x12 for both. The flags stand in the top byte of a colour hold but in the low byte of a
    // colour point's second word.
    const Row rows[] = {
        // The first point takes its own colour, dark; the position equals the start (0, 0).
        {"one white point at the origin", PictureOf({PointAt(0, 0)}), "400101 FFFFFF"},
        {"first point away from the origin", PictureOf({PointAt(-0.5, 0.25)}),
         "C00112 1FFF40 FFFFFF"},
        // The move into a point has the colour of the point before it.
        {"colour of the move into a point",
         PictureOf({PointAt(0, 0, false, 255, 0, 0, 0x47), PointAt(0.25, 0, false, 0, 255, 0)}),
         "470101 FF0000 1FFF12 000007 FF0000"},
        {"position only",
         PictureOf({PointAt(0, 0, true), PointAt(-0.5, 0, true), PointAt(-0.5, 1.0, true)}),
         "400101 FFFFFF C00111 000000 C00111 7FFF00"},
        {"colour only", PictureOf({PointAt(0, 0), PointAt(0, 0)}), "400101 FFFFFF 000101 FFFFFF"},
        {"coordinates clamped to -1 .. 1",
         PictureOf({PointAt(3.0, -3.0, true), PointAt(-1e300, 1e300, true)}),
         "7FFF12 800140 FFFFFF 800111 7FFF00"},
        {"NaN coordinates", PictureOf({PointAt(0.5, 0, true), PointAt(std::nan(""), 0.5, true)}),
         "3FFF12 000040 FFFFFF 000011 3FFF00"},
        {"components clamped", PictureOf({tinted}), "400101 FF0012"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Encoded(row.picture), kDefaultSetup + " " + row.points);
    }
}

TEST(LLaserPreviewImageEncodeTest, RepeatsCountIntoHoldWordsOf255) {
    LPic picture = PictureOf({PointAt(0, 0, true), PointAt(0.5, 0, true)});
    // Together with the point already at 0.5 this makes 300 equal points.
    for (int i = 0; i < 299; ++i) {
        ASSERT_TRUE(picture.Append(PointAt(0.5, 0, true)));
    }
    // The first of the 300 is the Point command itself, and the other 299 are repeats: 255 (0xFF)
    // in one hold word and 44 (0x2C) in the next. The count is a single byte in bits 8 to 15.
    EXPECT_EQ(Encoded(picture), kDefaultSetup + " 400101 FFFFFF 3FFF11 000000 00FF00 002C00");

    // A colour hold takes the repeats that follow it.
    EXPECT_EQ(Encoded(PictureOf({PointAt(0, 0, true), PointAt(0, 0, true), PointAt(0, 0, true)})),
              kDefaultSetup + " 400301 FFFFFF");
}

TEST(LLaserPreviewImageEncodeTest, SoftBlankMarksSwitchOnlyWhileActiveAndOffWins) {
    // Builds a dark point on the x axis with the two marks set as given. The colour stays the same
    // throughout, so the expected words show only moves, holds and switches.
    const auto marked = [](double x, bool off, bool on) {
        LPicPoint point = PointAt(x, 0, true);
        point.softBlankOffMark = off;
        point.softBlankOnMark = on;
        return point;
    };
    // The switch starts off. Point 1 turns it on (000120), and point 2 has both marks, so off wins
    // (000020). Point 3 asks for off again and gets no word. Point 4 turns it on, and point 5
    // finds it on already. A switch word follows the words of the point that carries the mark.
    const LPic picture =
        PictureOf({marked(0, false, true), marked(0.5, true, true), marked(-0.5, true, false),
                   marked(0.5, false, true), marked(-0.5, false, true)});
    EXPECT_EQ(Encoded(picture, {.up = 0.5F}),
              "000032 000000 000000 07FF22 0F0000 000000 400101 FFFFFF 000120 3FFF11 000000 "
              "000020 C00111 000000 3FFF11 000000 000120 C00111 000000");
    // Repeats after a switch start a hold word of their own behind it.
    EXPECT_EQ(Encoded(PictureOf({marked(0.5, false, false), marked(0.5, false, true),
                                 marked(0.5, false, false), marked(0.5, true, false),
                                 marked(0.5, false, false)}),
                      {.up = 0.5F}),
              "000032 000000 000000 07FF22 0F0000 000000 3FFF12 000040 FFFFFF 000100 000120 "
              "000200 000020 000100");
    // The value 0.01 is too small for a ramp and counts as immediate, like the 0 beside it. Soft
    // blanking is therefore inactive, and the same marks leave no words.
    EXPECT_EQ(Encoded(picture, {.up = 0.01F}),
              kDefaultSetup +
                  " 400101 FFFFFF 3FFF11 000000 C00111 000000 3FFF11 000000 C00111 000000");
}

TEST(LLaserPreviewImageEncodeTest, EmptyPictureGivesNoWords) {
    // Not even the time and the setup are written, and the count of 7 set in Encoded goes back to
    // 0.
    EXPECT_EQ(Encoded(LPic()), "");
}

TEST(LLaserPreviewImageEncodeTest, LongPictureStopsOnAWholeCommand) {
    LPic picture;
    // Neighbouring points differ, so none can be folded into a hold and each costs two words.
    // 40,000 points would need about 80,000 words, far more than an image holds.
    for (int i = 0; i < 40000; ++i) {
        ASSERT_TRUE(picture.Append(PointAt(i % 2 == 0 ? 0.5 : -0.5, 0, true)));
    }
    auto image = std::make_unique<LLaserPreviewImage>();
    image->EncodePicture(picture, 0, 30000.0F, 0, 0.0F, 0.0F, 0, 0);
    EXPECT_LE(image->wordCount, LLaserPreviewImage::kMaxWords);
    // The encoder may stop early, but by less than its reserve; a count below this bound would
    // mean that room was wasted.
    EXPECT_GT(image->wordCount,
              LLaserPreviewImage::kMaxWords - LLaserPreviewImage::kEncoderReserve);
    int32_t points = 0;
    LLaserPreviewImageItor it(*image);
    // Counts the points while walking the image command by command. The iterator becomes invalid
    // at the end or at a command that is cut off.
    for (; it.IsValid(); it.Next()) {
        points += it.Opcode() == static_cast<uint8_t>(LLaserPreviewOpcode::Point) ||
                          it.Opcode() == static_cast<uint8_t>(LLaserPreviewOpcode::ColorPoint)
                      ? 1
                      : 0;
    }
    // Reaching the word count exactly, with nothing left over, shows that the last command is
    // whole.
    EXPECT_EQ(it.Position(), image->wordCount);
    EXPECT_EQ(it.RemainingWords(), 0);
    // After 6 setup words the first point takes 3 words and each other point 2, so the count is 6
    // + 3 + 2 x (points - 1). Solved for the points, that is (count - 7) / 2.
    EXPECT_EQ(points, (image->wordCount - 6 - 1) / 2); // after the setup and a ColorPoint of 3
}

// Clear resets the word count and header1 but leaves the old words in the array, so their content
// means nothing beyond wordCount.
TEST(LLaserPreviewImageTest, ClearKeepsTheWordsAndHeader0) {
    auto image = ImageOf({0x000100});
    image->header0 = 5;
    image->header1 = 6;
    image->Clear();
    EXPECT_EQ(image->wordCount, 0);
    EXPECT_EQ(image->header0, 5);
    EXPECT_EQ(image->header1, 0);
    EXPECT_EQ(image->words[0], 0x000100U);
}

// --- GetInfo ---

// A setup at 25,000 points per second, a command of the unknown opcode 0xFF whose 15 further
// words are Time opcodes, then 30 points.
std::unique_ptr<LLaserPreviewImage> UnknownThenHold() {
    // Read one by one, the 15 words of 0x32 would form five Time commands of three words and set
    // hasTime. Skipped as a whole, they leave only the 30 points: 30 x 40 us = 1200 us.
    auto image = ImageOf({0x22, kRate25000, 0, 0x0000FF});
    for (int i = 0; i < 15; ++i) {
        image->words[image->wordCount++] = 0x32;
    }
    image->words[image->wordCount++] = Hold(30);
    return image;
}

// GetInfo walks the commands with a clock. Points wait until their rate is known to be over: with
// a time set, a new setup adds them at the old rate; without one, they wait for the end and count
// at the last rate. A Time command restarts the clock at its own value and discards the points
// still waiting. The sums are cut to whole microseconds.
TEST(LLaserPreviewImageTest, GetInfo) {
    struct Row {
        const char* what;
        std::unique_ptr<LLaserPreviewImage> image;
        LLaserPreviewImageInfo expected;
    };
    // The masks have one bit for each number modulo 32: in the timed setups, group 0x1F sets bit
    // 31 and channel 0x21 sets bit 1, beside bit 0 from the first setup. An image without a setup
    // or a channel selection leaves both masks 0. The duration of a data entry counts only once a
    // time is set, so the row without a time ends at 33 us, the length of its single point.
    Row rows[] = {
        {"empty", ImageOf({}), {}},
        {"negative word count", ImageOf({Hold(5)}, -3), {}},
        // 11 points at 25,000 points per second; the masks of group 2 and channel 3.
        {"no time command",
         ImageOf({0x22, kRate25000, 0x000203, Hold(10), XField(5, 0x11), 0}),
         {.serverGroupMask = 0x4, .channelMask = 0x8, .endTime = 440}},
        // 5 points at the initial 30,000 points per second: 166.67 us, truncated.
        {"time command",
         ImageOf({0x32, 0, 1000, Hold(5)}),
         {.firstTime = 48000, .endTime = 48166, .hasTime = true}},
        // 4 points at 25,000 (160 us) counted at the second setup, 2 at 1,000 (2,000 us) at the
        // end; the masks of both setups.
        {"rate changes with a time",
         ImageOf({0x32, 0, 100, 0x22, kRate25000, 0x000101, Hold(4), 0x22, kRate1000, 0x000302,
                  Hold(2)}),
         {.serverGroupMask = 0xA,
          .channelMask = 0x6,
          .firstTime = 4800,
          .endTime = 6960,
          .hasTime = true}},
        // Without a time the points wait and are counted at the last rate.
        {"rate changes without a time",
         ImageOf({0x22, kRate25000, 0, Hold(4), 0x22, kRate1000, 0, Hold(2)}),
         {.serverGroupMask = 1, .channelMask = 1, .endTime = 6000}},
        // A later time sets the end and drops the points before it; the first time stays.
        {"two times",
         ImageOf({0x32, 0, 1000, Hold(50), 0x32, 0, 2000, 0x20, 0x120}),
         {.firstTime = 48000, .endTime = 96066, .hasTime = true}},
        {"timed setups",
         ImageOf({0x24, kRate1000, 0x000000, 0, 10, Hold(3), 0x24, kRate25000, 0x001F21, 1, 0}),
         {.serverGroupMask = 0x80000001,
          .channelMask = 0x3,
          .firstTime = 480,
          .endTime = 48ULL << 24,
          .hasTime = true}},
        {"select channel masks modulo 32",
         ImageOf({0x212830}),
         {.serverGroupMask = 0x2, .channelMask = 0x100}},
        {"data entries with a time",
         ImageOf({0x32, 0, 0, 0x44, 0, 0, 0, 1000, 0x44, 0, 0, 0, 0xFFFFFF}),
         {.endTime = 48000 + 48ULL * 0xFFFFFF, .hasTime = true}},
        {"data entries without a time", ImageOf({0x44, 0, 0, 0, 1000, Hold(1)}), {.endTime = 33}},
        // 3 points at 1,000 and 255 at 256,000 points per second.
        {"rate fields clamped",
         ImageOf({0x32, 0, 0, 0x22, 0, 0, Hold(3), 0x22, 0xFFFFFF, 0, Hold(255)}),
         {.serverGroupMask = 1, .channelMask = 1, .endTime = 3996, .hasTime = true}},
        {"bits 24-31 ignored",
         ImageOf({0xFF000A00, 0x7F000032, 0xFF000000, 0xFF000001}),
         {.firstTime = 48, .endTime = 48, .hasTime = true}},
        // Opcode 0xFF is 16 words long: the time commands inside it are not read.
        {"unknown opcodes skipped whole",
         UnknownThenHold(),
         {.serverGroupMask = 1, .channelMask = 1, .endTime = 1200}},
        // The last command runs past the word count (a raw image from outside): left out.
        {"cut last command",
         ImageOf({0x32, 0, 100, 0x24, kRate1000, 0, 0}),
         {.firstTime = 4800, .endTime = 4800, .hasTime = true}},
        {"cut by the word count",
         ImageOf({0x32, 0, 100, Hold(5), 0x32, 0, 200}, 6),
         {.firstTime = 4800, .endTime = 4966, .hasTime = true}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        LLaserPreviewImageInfo info;
        // Stale values in the info must not survive the call; the masks start again from 0 and
        // meanSpeed goes back to 1, since GetInfo simulates nothing.
        info.serverGroupMask = 0xFFFF;
        info.meanSpeed = 3.0F;
        row.image->GetInfo(info);
        EXPECT_EQ(info.serverGroupMask, row.expected.serverGroupMask);
        EXPECT_EQ(info.channelMask, row.expected.channelMask);
        EXPECT_EQ(info.firstTime, row.expected.firstTime);
        EXPECT_EQ(info.endTime, row.expected.endTime);
        EXPECT_EQ(info.hasTime, row.expected.hasTime);
        EXPECT_EQ(info.meanSpeed, 1.0F);
    }
}

TEST(LLaserPreviewImageTest, WordCountBeyondTheRecordIsClamped) {
    auto image = std::make_unique<LLaserPreviewImage>();
    // Fills the whole array, so a reader that stopped early or late would count a different number
    // of points.
    for (uint32_t& word : image->words) {
        word = Hold(1);
    }
    // The count can come from outside and exceed the array, so the methods that read words must go
    // by UsableWordCount, not by this field.
    image->wordCount = LLaserPreviewImage::kMaxWords + 1000;
    LLaserPreviewImageInfo info;
    image->GetInfo(info);
    // 24,576 points at 30,000 points per second: 819,199.97 us in single precision rounds up.
    EXPECT_EQ(info.endTime, 819200U);
    EXPECT_EQ(image->UsableWordCount(), LLaserPreviewImage::kMaxWords);
    // Comparing the image with itself sends the oversized count through the comparison too, on
    // both sides.
    EXPECT_TRUE(image->EqualsIgnoringTime(*image));
}

// --- ExtractDataEntries ---

TEST(LLaserPreviewImageTest, ExtractDataEntries) {
    // The list has 24 words and the count is 23, so the last data entry lacks its duration word
    // and must not be returned. Entries carry no group or channel; they take those of the latest
    // setup or select command, and 0, 0 before the first. The value is signed and sits in bits 8
    // to 23 of the first word: 0x800044 gives -32768. The words after it are x, y, colour and
    // duration.
    const auto image = ImageOf(
        {
            0x800044, 0x7FFF00,   0x000000, 0x102030, 1000,     // group 0, channel 0
            0x22,     kRate30000, 0x050102,                     // group 1, channel 2
            0x012344, 0xFFFF00,   0x000100, 0xFFFFFF, 0xFFFFFF, // value 0x123, x -1, y 1
            0x030430,                                           // group 3, channel 4
            0x44,     0,          0,        0,        0,        //
            0x000144, 0,          0,        0,        7,        // cut by the word count
        },
        23);
    // Durations come back in microseconds. The largest, 48 x 0xFFFFFF = 805,306,320, still fits 32
    // signed bits.
    const LLaserPreviewDataEntry expected[] = {
        {.serverGroup = 0,
         .channel = 0,
         .red = 0x10,
         .green = 0x20,
         .blue = 0x30,
         .value = -32768,
         .x = 0x7FFF,
         .y = 0,
         .duration = 48000},
        {.serverGroup = 1,
         .channel = 2,
         .red = 0xFF,
         .green = 0xFF,
         .blue = 0xFF,
         .value = 0x123,
         .x = -1,
         .y = 1,
         .duration = 48 * 0xFFFFFF},
        {.serverGroup = 3, .channel = 4},
    };
    struct Row {
        const char* what;
        int32_t capacity;
        int32_t returned;
    };
    // The returned number is the smaller of the capacity and the whole entries in the image, with
    // a negative capacity taken as 0.
    const Row rows[] = {{"capacity 0", 0, 0},
                        {"negative", -1, 0},
                        {"capacity 1", 1, 1},
                        {"capacity 2", 2, 2},
                        {"room for more", 8, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Eight slots are more than can be returned, so the slot after the last entry exists in
        // each row. The value 99 occurs in no expected entry and marks a slot as untouched.
        std::vector<LLaserPreviewDataEntry> entries(8, {.value = 99});
        // The returned count bounds the loop below, so a wrong one ends the test here.
        ASSERT_EQ(image->ExtractDataEntries(entries.data(), row.capacity), row.returned);
        for (int32_t i = 0; i < row.returned; ++i) {
            SCOPED_TRACE(i);
            const LLaserPreviewDataEntry& e = entries[static_cast<size_t>(i)];
            const LLaserPreviewDataEntry& x = expected[i];
            EXPECT_EQ(e.serverGroup, x.serverGroup);
            EXPECT_EQ(e.channel, x.channel);
            EXPECT_EQ(e.red, x.red);
            EXPECT_EQ(e.green, x.green);
            EXPECT_EQ(e.blue, x.blue);
            EXPECT_EQ(e.value, x.value);
            EXPECT_EQ(e.x, x.x);
            EXPECT_EQ(e.y, x.y);
            EXPECT_EQ(e.duration, x.duration);
        }
        // Nothing may be written past the returned entries, even where the image holds more of
        // them.
        EXPECT_EQ(entries[static_cast<size_t>(row.returned)].value, 99);
    }
    EXPECT_EQ(image->ExtractDataEntries(nullptr, 8), 0);
    LLaserPreviewDataEntry entry;
    EXPECT_EQ(ImageOf({})->ExtractDataEntries(&entry, 1), 0);
}

// --- EqualsIgnoringTime ---

TEST(LLaserPreviewImageTest, EqualsIgnoringTime) {
    // Two images are equal if their usable words agree in the low 24 bits, apart from the two time
    // words of Time (0x32) and of ScanSetupTimed (0x24).
    struct Row {
        const char* what;
        std::unique_ptr<LLaserPreviewImage> a;
        std::unique_ptr<LLaserPreviewImage> b;
        bool equal;
    };
    // In a ScanSetupTimed the rate and the group and channel word still count; only words four and
    // five are left out. The first word of a command counts in full, so 0x32 and 0x132 differ
    // although the opcode is the same. A negative word count reads as empty. A command cut off at
    // the end is compared word for word.
    Row rows[] = {
        {"both empty", ImageOf({}), ImageOf({Hold(1)}, -1), true},
        {"same words", ImageOf({0x22, 1, 2, Hold(3)}), ImageOf({0x22, 1, 2, Hold(3)}), true},
        {"Time words differ", ImageOf({0x32, 1, 2, Hold(3)}), ImageOf({0x32, 7, 9, Hold(3)}), true},
        {"ScanSetupTimed times differ", ImageOf({0x24, 1, 2, 3, 4}), ImageOf({0x24, 1, 2, 8, 9}),
         true},
        {"ScanSetupTimed rate differs", ImageOf({0x24, 1, 2, 3, 4}), ImageOf({0x24, 5, 2, 3, 4}),
         false},
        {"ScanSetupTimed channel differs", ImageOf({0x24, 1, 2, 3, 4}), ImageOf({0x24, 1, 3, 3, 4}),
         false},
        {"first word of Time differs", ImageOf({0x32, 1, 2}), ImageOf({0x132, 1, 2}), false},
        {"hold count differs", ImageOf({Hold(3)}), ImageOf({Hold(4)}), false},
        {"colour differs", ImageOf({0x000101, 0xFF}), ImageOf({0x000101, 0xFE}), false},
        {"data entry duration differs", ImageOf({0x44, 0, 0, 0, 5}), ImageOf({0x44, 0, 0, 0, 6}),
         false},
        {"bits 24-31 differ", ImageOf({0x01000101, 0xFF}), ImageOf({0x000101, 0x7F0000FF}), true},
        {"word counts differ", ImageOf({Hold(3)}), ImageOf({Hold(3), Hold(3)}), false},
        {"cut tail equal", ImageOf({Hold(1), 0x24, 1}), ImageOf({Hold(1), 0x24, 1}), true},
        {"cut tail differs", ImageOf({Hold(1), 0x24, 1}), ImageOf({Hold(1), 0x24, 2}), false},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both directions are checked because each image in turn serves as the one that is walked.
        EXPECT_EQ(row.a->EqualsIgnoringTime(*row.b), row.equal);
        EXPECT_EQ(row.b->EqualsIgnoringTime(*row.a), row.equal);
    }
}

TEST(LLaserPreviewImageTest, EncodingsAtOtherTimesCompareEqual) {
    // The two points differ in position and in blanking, so the images hold moves and colours
    // besides the setup.
    const LPic picture = PictureOf({PointAt(0.25, 0.5), PointAt(-0.25, 0.5, true)});
    auto early = std::make_unique<LLaserPreviewImage>();
    auto late = std::make_unique<LLaserPreviewImage>();
    // 48,000 us and 96,000,000 us are stored as 1,000 and 2,000,000 units, so the encodings differ
    // only in the Time words.
    early->EncodePicture(picture, 48000, 30000.0F, 0, 0.0F, 0.0F, 0, 0);
    late->EncodePicture(picture, 96000000, 30000.0F, 0, 0.0F, 0.0F, 0, 0);
    EXPECT_TRUE(early->EqualsIgnoringTime(*late));
    // The new encoding replaces the words in the same image. A delay of 1 changes the setup's
    // third word, which is not a time, so the images are no longer equal.
    late->EncodePicture(picture, 96000000, 30000.0F, 1, 0.0F, 0.0F, 0, 0);
    EXPECT_FALSE(early->EqualsIgnoringTime(*late));
}

} // namespace
