/*
 * Feeds small hand-built command images to LLaserPreviewImage::Simulate and checks the samples,
 * the image info and the rate byte it returns. All tests but the empty-input one call through
 * Simulated, whose SimArgs name only the switches a test changes, and then compare with literal
 * samples, with a second run under other arguments, or with GetInfo. In the images the low byte of
 * a command's first word is its opcode and 16-bit fields sit in bits 8 to 23. Without the scanner
 * a point gives one sample; with it, a point gives n samples, so the expected counts are points x
 * n. The tests share no state.
 */
#include "stream/LLaserPreviewChannelPars.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewImage.h"
#include "tests/stream/LaserImageTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

namespace {

using laser_image_testing::ColorHold;
using laser_image_testing::Hold;
using laser_image_testing::ImageOf;
using laser_image_testing::kRate1000;
using laser_image_testing::kRate25000;
using laser_image_testing::kRate30000;
using laser_image_testing::XField;

// Absolute for intensities, which lie in 0 .. 1; the mean speed test multiplies it by the mean to
// make it relative.
constexpr double kTolerance = 1e-6;

// Simulate's switches and factors.
struct SimArgs {
    // While this is false a point gives one sample at its commanded position, with speed 1, and
    // neither g nor n has an effect.
    bool scanner = false;
    // Chooses between modelled positions and even steps from point to point. It matters only with
    // the scanner on, and the speed comes from the model in both cases.
    bool position = false;
    // Scales the step of the model; a channel table has the same effect through its reference
    // frame rates.
    float f = 1.0F;
    // Multiplies the colour delay of the setup and, when positions are not simulated, sets how far
    // the speeds are shifted.
    float g = 0.0F;
    float spring = 1.0F;
    float damping = 1.0F;
    // Samples per point while the scanner is on.
    int32_t n = 1;
    const LLaserPreviewChannelTable* table = nullptr;
};

struct SimResult {
    std::vector<LLaserPreviewSample> samples;
    LLaserPreviewImageInfo info;
    uint8_t rateByte = 0;
};

// Runs Simulate into a buffer of the given capacity and trims it to the returned count, so a test
// can read the number of samples from samples.size(). The default of 4096 leaves room for the
// largest image here, 124 points x 4 = 496 samples. The count is checked with EXPECT because the
// ASSERT macros need a function that returns void.
SimResult Simulated(const LLaserPreviewImage& image, const SimArgs& args, int32_t capacity = 4096) {
    SimResult result;
    result.samples.resize(static_cast<size_t>(capacity));
    result.info.channelMask = 0xDEAD; // cleared by the call
    const int32_t count = image.Simulate(result.samples.data(), capacity, &result.info,
                                         args.scanner, args.position, args.f, args.g, args.spring,
                                         args.damping, args.n, args.table, &result.rateByte);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, capacity);
    result.samples.resize(static_cast<size_t>(count));
    return result;
}

// Position, blank, colour and intensities of one sample.
struct Expected {
    int16_t x;
    int16_t y;
    uint8_t blank;
    uint32_t color;
    float start;
    float end;
};

// Compares sample by sample. The size check is an ASSERT, which leaves the function on a mismatch,
// so the loop cannot index past the end of the expected list. A caller goes on after such a
// failure.
void ExpectSamples(const std::vector<LLaserPreviewSample>& samples,
                   const std::vector<Expected>& expected) {
    ASSERT_EQ(samples.size(), expected.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        const LLaserPreviewSample& s = samples[i];
        const Expected& e = expected[i];
        EXPECT_EQ(s.x, e.x);
        EXPECT_EQ(s.y, e.y);
        EXPECT_EQ(s.blank, e.blank);
        // Packs the three components into 0xRRGGBB, the layout of the colour words in the images.
        EXPECT_EQ(uint32_t{s.red} << 16 | uint32_t{s.green} << 8 | s.blue, e.color);
        EXPECT_NEAR(s.startIntensity, e.start, kTolerance);
        EXPECT_NEAR(s.endIntensity, e.end, kTolerance);
    }
}

// First word of a Point command, opcode 0x11; the y coordinate must follow as XField(y, 0). A
// Point carries no colour and keeps the one in force.
constexpr uint32_t Point(int32_t x) {
    return XField(x, 0x11);
}

TEST(LLaserPreviewImageSimulateTest, WithoutTheScannerEveryPointIsOneSampleAsCommanded) {
    // A colour delay of 5 and oversampling 4 have no effect without the scanner.
    const auto image = ImageOf({0x22, kRate30000, 0x050102, XField(1000, 0x12), XField(-2000, 0),
                                0x102030, Hold(2), ColorHold(1, 0x40), 0, Point(5), XField(6, 0)});
    const SimResult r = Simulated(*image, {.g = 3.0F, .n = 4});
    // The colour point gives one sample, Hold(2) repeats it twice, and the colour hold with flag
    // 0x40 gives a dark one at the same place. The final Point moves to (5, 6) and stays dark,
    // since it brings no colour of its own.
    ExpectSamples(r.samples, {{1000, -2000, 0, 0x102030, 1, 1},
                              {1000, -2000, 0, 0x102030, 1, 1},
                              {1000, -2000, 0, 0x102030, 1, 1},
                              {1000, -2000, 1, 0, 0, 0},
                              {5, 6, 1, 0, 0, 0}});
    // Both numbers come from the low bytes of the setup's third word: 0x050102 is delay 5, group
    // 1, channel 2.
    for (const LLaserPreviewSample& s : r.samples) {
        EXPECT_EQ(s.serverGroup, 1);
        EXPECT_EQ(s.channel, 2);
        EXPECT_EQ(s.speed, 1.0F);
    }
    EXPECT_EQ(r.info.meanSpeed, 1.0F);
}

TEST(LLaserPreviewImageSimulateTest, WithoutPositionSimulationPointsStepEvenly) {
    const auto image =
        ImageOf({Point(100), XField(200, 0), Point(503), XField(-601, 0), Point(-400), 0});
    // The image has no setup and no colour command, so the start state applies: position (0, 0),
    // dark and black. Each step is taken from the point's start, not from the step before, so the
    // rounding does not add up and the fourth step lands exactly on the point.
    const SimArgs args{.scanner = true, .n = 4};
    // Truncation toward zero: 403 x 1 / 4 = 100, -801 x 2 / 4 = -400.
    const std::vector<Expected> steps = {
        {25, 50, 1, 0, 0, 0},    {50, 100, 1, 0, 0, 0},    {75, 150, 1, 0, 0, 0},
        {100, 200, 1, 0, 0, 0},  {200, 0, 1, 0, 0, 0},     {301, -200, 1, 0, 0, 0},
        {402, -400, 1, 0, 0, 0}, {503, -601, 1, 0, 0, 0},  {278, -451, 1, 0, 0, 0},
        {52, -301, 1, 0, 0, 0},  {-174, -151, 1, 0, 0, 0}, {-400, 0, 1, 0, 0, 0}};
    ExpectSamples(Simulated(*image, args).samples, steps);

    // A capacity of 10 stops the third point after two steps.
    ExpectSamples(Simulated(*image, args, 10).samples,
                  std::vector<Expected>(steps.begin(), steps.begin() + 10));
}

TEST(LLaserPreviewImageSimulateTest, ColourDelayBlanksTheFirstSteps) {
    // Delay 3 x g 1 x n 4 = 12 steps, set before the first point: those steps read dark.
    const auto image =
        ImageOf({0x22, kRate30000, 0x030000, XField(1000, 0x12), XField(0, 0), 0xFFFFFF, Hold(4)});
    const SimResult r = Simulated(*image, {.scanner = true, .position = true, .g = 1.0F, .n = 4});
    // One colour point and four held ones make 5 points x 4 steps. The 12 dark steps therefore
    // cover the first three points.
    ASSERT_EQ(r.samples.size(), 20U);
    for (size_t i = 0; i < r.samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.samples[i].blank, i < 12 ? 1 : 0);
        EXPECT_EQ(r.samples[i].red, i < 12 ? 0 : 255);
        EXPECT_EQ(r.samples[i].endIntensity, i < 12 ? 0.0F : 1.0F);
    }
    // The model moves towards the point; the speed is its own (no lag with positions).
    EXPECT_GT(r.samples[19].x, 0);
    // The target 1000 becomes 999 in this integer expression, and the extra 100 leaves room for
    // the model to overshoot.
    EXPECT_LE(r.samples[19].x, 1000 * 32767 / 32768 + 100);
    EXPECT_NE(r.samples[0].speed, 1.0F);
}

TEST(LLaserPreviewImageSimulateTest, SoftBlankRamps) {
    // Rates 255: the level switches in one step, and the start takes the new level.
    const auto immediate =
        ImageOf({0xFFFF22, kRate30000, 0, 0x120, XField(0, 0x12), 0, 0xFFFFFF, ColorHold(1, 0x40),
                 0, 0x20, ColorHold(1, 0), 0xFFFFFF, 0x120, 0x20});
    // The switch words 0x120 and 0x20 each give a sample of their own, with the colour in force at
    // that moment: the first is dark, the fourth repeats the dark hold, and the last two repeat
    // the white one. That makes seven samples from seven commands after the setup.
    ExpectSamples(Simulated(*immediate, {}).samples, {{0, 0, 1, 0, 0, 0},
                                                      {0, 0, 0, 0xFFFFFF, 1, 1},
                                                      {0, 0, 1, 0, 0, 0},
                                                      {0, 0, 1, 0, 0, 0},
                                                      {0, 0, 0, 0xFFFFFF, 1, 1},
                                                      {0, 0, 0, 0xFFFFFF, 1, 1},
                                                      {0, 0, 0, 0xFFFFFF, 1, 1}});

    // Rates 10 and 20 at 30,000 points per second: steps of h / (0.0027 / rate).
    const float up = 0.12345679F;
    // Rate 20 sits in bits 8 to 15 of the setup word 0x0A1422 and rate 10 in bits 16 to 23.
    // Rising: (1 / 30000) / (0.0027 / 10) = 0.1235 a step; falling takes twice that.
    const float down = 0.24691358F;
    const auto ramp = ImageOf({0x0A1422, kRate30000, 0, 0x120, XField(0, 0x12), 0, 0xFFFFFF,
                               Hold(3), ColorHold(3, 0x40), 0});
    // The colour switches at once and only the intensities ramp, each start being the end before
    // it. Four lit samples reach 4 x 0.1235 = 0.4938, and two falling steps of 0.2469 bring that
    // back to 0. Blanked samples thus still carry a falling intensity.
    ExpectSamples(Simulated(*ramp, {}).samples, {{0, 0, 1, 0, 0, 0},
                                                 {0, 0, 0, 0xFFFFFF, 0, up},
                                                 {0, 0, 0, 0xFFFFFF, up, 2 * up},
                                                 {0, 0, 0, 0xFFFFFF, 2 * up, 3 * up},
                                                 {0, 0, 0, 0xFFFFFF, 3 * up, 4 * up},
                                                 {0, 0, 1, 0, 4 * up, 4 * up - down},
                                                 {0, 0, 1, 0, 4 * up - down, 0},
                                                 {0, 0, 1, 0, 0, 0}});
}

TEST(LLaserPreviewImageSimulateTest, SpeedLagLeavesTheLastSamplesAtOne) {
    // One point and three held ones: 4 points x 4 steps = 16 samples.
    const auto image = ImageOf({Point(10000), 0, Hold(3)});
    // Without positions the lag is g x 2 x n + 0.5 = 8 steps; g = 0 gives none.
    const SimResult lagged = Simulated(*image, {.scanner = true, .g = 1.0F, .n = 4});
    const SimResult own = Simulated(*image, {.scanner = true, .n = 4});
    ASSERT_EQ(lagged.samples.size(), 16U);
    ASSERT_EQ(own.samples.size(), 16U);
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // No speed of the model may happen to be 1 here, or the fill value of the lagged run could
        // not be told from a real speed.
        EXPECT_NE(own.samples[i].speed, 1.0F);
        // Sample i takes the speed from 8 steps later. The last 8 samples have no such source and
        // read 1.
        EXPECT_EQ(lagged.samples[i].speed, i < 8 ? own.samples[i + 8].speed : 1.0F);
    }
    // The mean is that of the unshifted speeds, so the filled-in ones do not enter it.
    EXPECT_EQ(lagged.info.meanSpeed, own.info.meanSpeed);
}

TEST(LLaserPreviewImageSimulateTest, NothingToSimulate) {
    const auto empty = ImageOf({});
    const auto one = ImageOf({Hold(1)});
    // One sample is enough: the rows either return before writing or, in the last call, have a
    // capacity of 1.
    LLaserPreviewSample sample;
    struct Row {
        const char* what;
        const LLaserPreviewImage* image;
        LLaserPreviewSample* samples;
        int32_t capacity;
    };
    const Row rows[] = {{"empty image", empty.get(), &sample, 1},
                        {"no samples", one.get(), nullptr, 1},
                        {"capacity 0", one.get(), &sample, 0},
                        {"negative capacity", one.get(), &sample, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LLaserPreviewImageInfo info;
        // The outputs start with values the call must replace. Even when it returns 0 it has to
        // reset the info and give the rate byte of the default 30,000 points per second.
        info.hasTime = true;
        info.meanSpeed = 0.5F;
        uint8_t rateByte = 0;
        EXPECT_EQ(row.image->Simulate(row.samples, row.capacity, &info, true, true, 1.0F, 1.0F,
                                      1.0F, 1.0F, 4, nullptr, &rateByte),
                  0);
        EXPECT_EQ(rateByte, 30);
        EXPECT_FALSE(info.hasTime);
        EXPECT_EQ(info.meanSpeed, 1.0F);
    }
    // Neither the info nor the rate byte is needed.
    EXPECT_EQ(
        one->Simulate(&sample, 1, nullptr, true, true, 1.0F, 1.0F, 1.0F, 1.0F, 4, nullptr, nullptr),
        1);
}

TEST(LLaserPreviewImageSimulateTest, ChannelRecordsScaleTheStepRate) {
    // A record scales the step by 30 / referenceFrameRate: 20 fps gives 1.5, 60 fps gives 0.5. The
    // factors in the rows below follow from this.
    LLaserPreviewChannelTable table;
    LLaserPreviewChannelPars record;
    record.referenceFrameRate = 20;
    ASSERT_TRUE(table.SetRecord(0, 0, record));
    record.referenceFrameRate = 60;
    ASSERT_TRUE(table.SetRecord(1, 2, record));
    record.referenceFrameRate = 0; // set by code: no scaling
    ASSERT_TRUE(table.SetRecord(1, 3, record));

    // The same points after each head; with the table each must run like the factor without.
    const auto withHead = [](std::initializer_list<uint32_t> head) {
        auto image = ImageOf(head);
        for (const uint32_t word :
             {Point(8000), XField(-8000, 0), Point(-8000), XField(4000, 0), Hold(2)}) {
            image->words[image->wordCount++] = word;
        }
        return image;
    };
    struct Row {
        const char* what;
        std::unique_ptr<LLaserPreviewImage> image;
        float f; // the factor that gives the same steps without the table
    };
    // A record is looked up at the start, at a setup and at a channel selection. Group 5 is not in
    // the table and falls back to group 0, channel 0. Selecting channel 3, whose rate is 0, leaves
    // the factor 1.5 from the start in place.
    Row rows[] = {
        {"setup of group 1, channel 2 at 60 fps", withHead({0x22, kRate30000, 0x000102}), 0.5F},
        {"group outside the table: group 0, channel 0 at 20 fps",
         withHead({0x22, kRate30000, 0x000502}), 1.5F},
        {"no setup: group 0, channel 0", withHead({}), 1.5F},
        {"channel selected", withHead({0x010230}), 0.5F},
        {"channel of rate 0 keeps the step", withHead({0x010330}), 1.5F},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One run uses the table with f = 1, the other no table and the row's factor. Equal
        // positions and speeds show that both ways scale the same step.
        const SimArgs args{.scanner = true, .position = true, .n = 2};
        SimArgs scaled = args;
        scaled.table = &table;
        SimArgs plain = args;
        plain.f = row.f;
        const SimResult a = Simulated(*row.image, scaled);
        const SimResult b = Simulated(*row.image, plain);
        // 4 points x 2 steps. The check also keeps the fixed loop bound of 8 inside both vectors.
        ASSERT_EQ(a.samples.size(), 8U);
        ASSERT_EQ(b.samples.size(), 8U);
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a.samples[i].x, b.samples[i].x);
            EXPECT_EQ(a.samples[i].y, b.samples[i].y);
            EXPECT_EQ(a.samples[i].speed, b.samples[i].speed);
        }
    }

    // At 25 fps the step rate is 36,000 a second: a ramp of rate 10 steps 1/36,000 / 0.00027.
    record.referenceFrameRate = 25;
    // Replaces the 20 fps record, which the ramp's setup, with group 0 and channel 0, selects:
    // 30,000 x 30 / 25 = 36,000.
    ASSERT_TRUE(table.SetRecord(0, 0, record));
    const auto ramp = ImageOf({0x0A0A22, kRate30000, 0, 0x120, XField(0, 0x12), 0, 0xFFFFFF});
    // The scanner is off here, so the table changes the soft blank ramp even when no model runs.
    const SimResult r = Simulated(*ramp, {.table = &table});
    // The first sample belongs to the switch word 0x120 and is dark; the second is the first lit
    // step and so ends one ramp step above 0.
    ASSERT_EQ(r.samples.size(), 2U);
    EXPECT_NEAR(r.samples[1].endIntensity, 0.10288066, kTolerance);
}

// The rate byte is the image's rate in thousands, rounded and kept in 1 .. 255. Without the upper
// limit, 256 would wrap to 0 in a byte. With several setups the last one counts.
TEST(LLaserPreviewImageSimulateTest, RateByte) {
    struct Row {
        const char* what;
        std::unique_ptr<LLaserPreviewImage> image;
        uint8_t rateByte;
    };
    Row rows[] = {
        {"no setup", ImageOf({Hold(1)}), 30},
        {"30,000", ImageOf({0x22, kRate30000, 0, Hold(1)}), 30},
        {"25,000", ImageOf({0x22, kRate25000, 0, Hold(1)}), 25},
        {"255,900 rounds to 256", ImageOf({0x22, 0x7FF333, 0, Hold(1)}), 255},
        {"above 256,000", ImageOf({0x22, 0xFFFFFF, 0, Hold(1)}), 255},
        {"below 1,000", ImageOf({0x22, 0, 0, Hold(1)}), 1},
        {"the last setup", ImageOf({0x22, kRate1000, 0, Hold(1), 0x22, kRate25000, 0}), 25},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A frequency factor does not change the image's rate.
        EXPECT_EQ(Simulated(*row.image, {.f = 3.0F}).rateByte, row.rateByte);
    }
}

TEST(LLaserPreviewImageSimulateTest, MeanSpeedAndInfoAgreeWithGetInfo) {
    // Group 1, channel 3 comes from the setup and group 5, channel 6 from the select word
    // 0x050630, so the masks have bits 1 and 5, and bits 3 and 6.
    const auto image =
        ImageOf({0x32, 0, 1000, 0x22, kRate25000, 0x020103, Point(20000), XField(-3000, 0), Hold(9),
                 0x050630, 0x44, 0, 0, 0, 100, Point(-20000), XField(3000, 0), Hold(5)});
    const SimResult r = Simulated(*image, {.scanner = true, .position = true, .g = 1.0F, .n = 4});
    // 10 points before the data entry and 6 after it, 4 steps each. The data entry takes time but
    // gives no samples.
    ASSERT_EQ(r.samples.size(), 4U * 16);
    float sum = 0.0F;
    for (const LLaserPreviewSample& s : r.samples) {
        sum += s.speed;
    }
    // With a sum of 0 the relative tolerance below would be 0 as well, and the comparison would
    // say nothing about the mean.
    EXPECT_GT(sum, 0.0F);
    EXPECT_NEAR(r.info.meanSpeed, sum / static_cast<float>(r.samples.size()),
                kTolerance * r.info.meanSpeed);

    LLaserPreviewImageInfo info;
    image->GetInfo(info);
    EXPECT_EQ(r.info.serverGroupMask, info.serverGroupMask);
    EXPECT_EQ(r.info.channelMask, info.channelMask);
    EXPECT_EQ(r.info.firstTime, info.firstTime);
    EXPECT_EQ(r.info.endTime, info.endTime);
    EXPECT_EQ(r.info.hasTime, info.hasTime);
    // 1000 units, 10 points at 25,000, a data entry of 100 units, 6 points at 25,000.
    EXPECT_EQ(info.endTime, 48000U + 400 + 4800 + 240);
    EXPECT_EQ(info.serverGroupMask, 0x22U);
    EXPECT_EQ(info.channelMask, 0x48U);
}

TEST(LLaserPreviewImageSimulateTest, DivergingModelsGiveFiniteSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        float f;
        float spring;
        float damping;
    };
    const Row rows[] = {{"f 0, spring -10", 0.0F, -10.0F, 1.11F},
                        {"f 0", 0.0F, 1.05F, 1.11F},
                        {"f negative, damping -10", -5.0F, 1.05F, -10.0F},
                        {"f NaN", nan, 1.05F, 1.11F},
                        {"spring and damping NaN", 1.0F, nan, nan}};
    // The two long holds give a diverging model time to run away: 1 + 20 + 1 + 100 points, then
    // one for the switch word and one for the last Point, 124 in all.
    const auto image =
        ImageOf({0x22, kRate30000, 0x030000, XField(30000, 0x12), XField(-30000, 0), 0xFFFFFF,
                 Hold(20), Point(-30000), XField(30000, 0), Hold(100), 0x120, Point(0), 0});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const bool position : {true, false}) {
            SCOPED_TRACE(position);
            const SimResult r = Simulated(*image, {.scanner = true,
                                                   .position = position,
                                                   .f = row.f,
                                                   .g = 0.85F,
                                                   .spring = row.spring,
                                                   .damping = row.damping,
                                                   .n = 4});
            // The number of samples depends on the points and n alone; a broken factor must not
            // cut the run short.
            ASSERT_EQ(r.samples.size(), 4U * 124);
            for (const LLaserPreviewSample& s : r.samples) {
                // Comparisons with NaN are false, so the range checks below reject NaN too. ASSERT
                // stops at the first bad sample instead of reporting hundreds.
                ASSERT_TRUE(std::isfinite(s.speed));
                ASSERT_GE(s.speed, 0.0F);
                ASSERT_TRUE(s.startIntensity >= 0.0F && s.startIntensity <= 1.0F);
                ASSERT_TRUE(s.endIntensity >= 0.0F && s.endIntensity <= 1.0F);
            }
            EXPECT_TRUE(std::isfinite(r.info.meanSpeed));
        }
    }
}

} // namespace
