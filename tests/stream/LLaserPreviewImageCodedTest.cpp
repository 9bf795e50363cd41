/*
 * Tests how the command words of an image turn into groups of symbols, coded with the tables of a
 * parameter set, and back into words. The same encoder runs twice: first with a null output to
 * fill the histograms, then, once the tables are built, to write the bits. Fixed rows pin the
 * exact groups and the words that return, and random images check that original and decoded image
 * draw alike within the chosen quality. The remaining tests feed the decoder groups made by hand,
 * cut or endless input, and the encoder sets that lack what it needs.
 */
#include "stream/LBitLArchive.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "tests/stream/BitString.h"
#include "tests/stream/CodecTesting.h"
#include "tests/stream/LaserImageTesting.h"
#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using archive_bytes::MemoryArchive;
using codec_testing::BuildFromGroups;
using codec_testing::CountAndBuild;
using codec_testing::Groups;
using codec_testing::ReadGroups;
using codec_testing::WriteGroups;
using laser_image_testing::HexWords;
using laser_image_testing::Hold;
using laser_image_testing::ImageOf;
using laser_image_testing::XField;
using stream_test::BitString;
using Words = std::vector<uint32_t>;

// Fills the array directly, for words that are put together at run time. They must fit the image's
// array, and wordCount has to be set along with them, since it tells the readers where the
// commands end.
std::unique_ptr<LLaserPreviewImage> ImageOfWords(const Words& words) {
    auto image = ImageOf({});
    for (size_t i = 0; i < words.size(); ++i) {
        image->words[i] = words[i];
    }
    image->wordCount = static_cast<int32_t>(words.size());
    return image;
}

std::string ErrorText(const LBitArchive& archive) {
    return archive.GetError().GetErrorText().CStr();
}

// Each decoded image starts with Time 0.
const std::string kTime0 = "000032 000000 000000";

// --- What coding keeps and loses ---

TEST(LLaserPreviewImageCodedTest, CommandsAsGroupsAndBack) {
    struct Row {
        const char* what;
        int32_t quality;
        Words words;
        // The first number of a group is its flags symbol, which tells which fields follow. In
        // 0x61, for example, 0x01 announces the count and 0x20 and 0x40 the residuals of x and y.
        Groups groups;       // as coded, the final {0} included
        std::string decoded; // the words after Time 0
    };
    // A residual is the distance from where the last move, made once more, would lead. After 0 to
    // 100, a data entry at x = 200 has residual 0. Point B then stays at 200, so its residual is
    // 200 - (200 + 100) = -100. It is coded although nothing moved, because without a position
    // flag the group would come back as a hold. At quality 50 the position is divided first:
    // 12,345 / 256 gives 48, which returns as 48 * 256 = 12,288, or 0x3000.
    const Row rows[] = {
        {"an empty image", 100, {}, {{0}}, ""},
        // ColorPoint: the count, the blank turned off, the colour and x.
        {"x 12,345 and colour 12 AB FF at quality 50",
         50,
         {XField(12345, 0x12), 0x000000, 0x12ABFF},
         {{0x33, 1, 0x1AF, 48}, {0}},
         "300012 000000 10A0F0"},
        {"x 12,345 and colour 12 AB FF at quality 100",
         100,
         {XField(12345, 0x12), 0x000000, 0x12ABFF},
         {{0x33, 1, 0x12ABFF, 12345}, {0}},
         "303912 000000 12ABFF"},
        {"a repeated Point",
         100,
         {XField(100, 0x11), XField(-50, 0), XField(100, 0x11), XField(-50, 0)},
         {{0x61, 1, 100, -50}, {0x01, 1}, {0}},
         "006411 FFCE00 000100"},
        {"palette 5 comes back as 0",
         100,
         {XField(1, 0x12), XField(1, 0x05), 0xFFFFFF},
         {{0x73, 1, 0xFFFFFF, 1, 1}, {0}},
         "000112 000100 FFFFFF"},
        {"a selector alone", 100, {0x020330}, {{0x400, 0x0203}, {0}}, "020330"},
        {"a selector with a rate change",
         100,
         {0xFFFF22, 0x0F0000, 0x000102},
         {{0xC00, 0x0102, 0xF00}, {0}},
         "FFFF22 0F0000 000102"},
        {"ScanSetupTimed, then the same ScanSetup",
         100,
         {0x070724, 0x0F0000, 0x030102, 0x000001, 0x000002, 0x070722, 0x0F0000, 0x030102},
         {{0x1E00, 0x0707, 0x0102, 0xF00, 3}, {0}},
         "070722 0F0000 030102"},
        {"a first ScanSetup of rate code 0 and start values, quality 50",
         50,
         {0xFFFF22, 0x000FFF, 0x000000},
         {{0}},
         ""},
        {"a first ScanSetup of rate code 0 and start values, quality 100",
         100,
         {0xFFFF22, 0x0000FF, 0x000000},
         {{0}},
         ""},
        {"times are dropped",
         100,
         {0x000032, 0x000ABC, 0x123456, Hold(3)},
         {{0x01, 3}, {0}},
         "000300"},
        {"soft-blank switches with their point",
         100,
         {0x000120, 0x000020},
         {{0x181, 1}, {0x81, 1}, {0}},
         "000120 000020"},
        {"an opcode no reader knows", 100, {0x000005, 1, 2, 3, 4, 5}, {{0}}, ""},
        // A data entry moves the shared position and colour but draws nothing: the commands that
        // then draw there or in its colour are coded all the same.
        {"Point A, DataEntry at B, Point B",
         100,
         {XField(100, 0x11), XField(100, 0), XField(7, 0x44), XField(200, 0), XField(300, 0),
          0x102030, 0x000005, XField(200, 0x11), XField(300, 0)},
         {{0x61, 1, 100, 100}, {0x6070, 0x102030, 0, 100, 7, 5}, {0x21, 1, -100}, {0}},
         "006411 006400 000744 00C800 012C00 102030 000005 00C811 012C00"},
        {"ColorHold in a DataEntry's colour",
         100,
         {XField(1, 0x12), XField(1, 0), 0xFF0000, XField(0, 0x44), XField(1, 0), XField(1, 0),
          0x00FF00, 0x000000, 0x000201, 0x00FF00},
         {{0x73, 1, 0xFF0000, 1, 1}, {0x2010, 0x00FF00, 0}, {0x11, 2, 0x00FF00}, {0}},
         "000112 000100 FF0000 000044 000100 000100 00FF00 000000 000201 00FF00"},
        {"ColorPoint at a DataEntry's position, in its colour",
         100,
         {XField(1, 0x12), XField(1, 0), 0xFF0000, XField(0, 0x44), XField(5, 0), XField(6, 0),
          0x00FF00, 0x000000, XField(5, 0x12), XField(6, 0), 0x00FF00},
         {{0x73, 1, 0xFF0000, 1, 1}, {0x2070, 0x00FF00, 3, 4, 0}, {0x31, 1, 0x00FF00, -4}, {0}},
         "000112 000100 FF0000 000044 000500 000600 00FF00 000000 000512 000600 00FF00"},
        // A ColorHold of no points sets the colour and blank that the next point draws with.
        {"a Point after a ColorHold of count 0",
         100,
         {XField(1, 0x12), XField(1, 0), 0xFF0000, 0x400001, 0x0000FF, XField(2, 0x11),
          XField(2, 0)},
         {{0x73, 1, 0xFF0000, 1, 1}, {0x16, 0x0000FF}, {0x77, 1, 0x0000FF, 0, 0}, {0}},
         "000112 000100 FF0000 000212 000240 0000FF"},
    };
    // Each row builds tables from its own image alone, so many codes are very short or empty. The
    // expected groups therefore check the symbols, not the lengths of their codes.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto image = ImageOfWords(row.words);
        LLaserPreviewCodecPars pars;
        ASSERT_TRUE(CountAndBuild(pars, row.quality, {image.get()}));
        BitString bits;
        EXPECT_TRUE(image->EncodeCoded(pars, &bits));

        // Reading the groups moves the position in the bits, so this check and the decoding below
        // work on separate copies.
        BitString groups(bits.bits);
        EXPECT_EQ(ReadGroups(pars, groups), row.groups);

        BitString reading(bits.bits);
        // Starts with a word of its own to show that decoding replaces the old content instead of
        // adding to it.
        auto decoded = ImageOf({0x123456});
        EXPECT_TRUE(decoded->DecodeCoded(pars, reading));
        // An image whose only group is the final one is expected to come back with no words, not
        // even Time 0.
        EXPECT_EQ(HexWords(*decoded), row.decoded.empty() ? "" : kTime0 + " " + row.decoded);
        // The decoder must stop exactly behind the end group, neither leaving bits nor reading
        // past them.
        EXPECT_EQ(reading.next, bits.bits.size());
    }
}

// --- Property: random images draw alike once coded ---

// Random command words: every opcode, positions and colours from small pools so that data
// entries often stand where points come next and in their colours, holds of 0 to 255 points,
// soft-blank switches, now and then junk in bits 24-31 and opcodes no reader knows.
class RandomImages {
public:
    // The seed fixes the whole sequence, so a failing image comes up again on the next run of the
    // same build. Since the draws share one generator, adding or removing one changes all that
    // follows it.
    explicit RandomImages(uint32_t seed) : m_random(seed) {}

    // Commands are appended whole, so the result can be longer than asked. The longest addition is
    // a data entry with a ColorPoint, 5 + 3 = 8 words; a target of 2500 thus gives at most 2507.
    std::unique_ptr<LLaserPreviewImage> Next(int32_t targetWords) {
        Words words;
        while (static_cast<int32_t>(words.size()) < targetWords) {
            Command(words);
        }
        // Done after the commands are complete, so that opcode words and parameters alike can get
        // junk. The generated words leave bits 24-31 clear, so the OR changes nothing in the 24
        // bits that count.
        for (uint32_t& word : words) {
            if (Below(16) == 0) {
                word |= Below(256) << 24;
            }
        }
        return ImageOfWords(words);
    }

private:
    // The argument must not be 0, as it is the divisor. The result runs from 0 to n - 1.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(m_random() % n); }

    uint32_t Coordinate() {
        static constexpr int32_t kPool[] = {-32768, -32767, -12345, -300,  -1,   0,
                                            1,      255,    256,    12345, 32767};
        // The mask keeps the 16-bit form of negative values: -1 becomes 0xFFFF and, shifted by 8,
        // 0xFFFF00, without reaching bits 24-31. Below(11) has to match the length of the pool.
        return Below(4) == 0 ? Below(0x10000) : static_cast<uint32_t>(kPool[Below(11)]) & 0xFFFF;
    }

    uint32_t Color() {
        static constexpr uint32_t kPool[] = {0x000000, 0xFFFFFF, 0x12ABFF, 0xFF0000,
                                             0x00FF00, 0x0000FF, 0x808080};
        // Repeats from the pool give commands that keep the current colour, where the encoder can
        // leave the colour out. The one in four drawn from the full range adds colours that lose
        // low bits at lower qualities.
        return Below(4) == 0 ? Below(0x1000000) : kPool[Below(7)];
    }

    void Command(Words& w) {
        // Scan setups own two of the twelve cases and so come up twice as often as the others.
        switch (Below(12)) {
        case 0:
            w.push_back(Below(256) << 8);
            break;
        case 1:
            // Below(0x80) fills the six palette bits and the blank bit above them. The count runs
            // from 1 to 255; a ColorHold of count 0 has its own row in CommandsAsGroupsAndBack.
            w.insert(w.end(), {Below(0x80) << 16 | (1 + Below(255)) << 8 | 0x01, Color()});
            break;
        case 2:
            w.insert(w.end(), {Coordinate() << 8 | 0x11, Coordinate() << 8});
            break;
        case 3:
            w.insert(w.end(), {Coordinate() << 8 | 0x12, Coordinate() << 8 | Below(0x80), Color()});
            break;
        case 4:
            w.push_back(Below(2) << 8 | 0x20);
            break;
        case 5:
        case 6: {
            const bool timed = Below(2) == 0;
            // Half of the draws take one fixed value, here and for the rate, so that setups often
            // repeat a value already in force and the encoder has fields to leave out.
            const uint32_t rates = Below(2) == 0 ? 0xFFFF : Below(0x10000);
            const uint32_t rate = Below(2) == 0 ? 0x0F0000 : Below(0x1000000);
            const uint32_t setup = Below(4) << 16 | Below(3) << 8 | Below(3);
            w.insert(w.end(), {rates << 8 | (timed ? 0x24U : 0x22U), rate, setup});
            if (timed) {
                w.insert(w.end(), {Below(0x1000000), Below(0x1000000)});
            }
            break;
        }
        case 7:
            w.push_back(Below(3) << 16 | Below(3) << 8 | 0x30);
            break;
        case 8:
            w.insert(w.end(), {0x32, Below(0x1000000), Below(0x1000000)});
            break;
        case 9: {
            // A data entry, often followed by a point at its position or in its colour.
            const uint32_t x = Coordinate();
            const uint32_t y = Coordinate();
            const uint32_t color = Color();
            w.insert(w.end(), {Below(0x10000) << 8 | 0x44, x << 8, y << 8, color,
                               Below(4) == 0 ? Below(0x1000000) : Below(0x100)});
            // Reusing x, y and color gives points that repeat what the data entry has just set.
            // Nothing seems to change for them, yet nothing was drawn there, so they must still be
            // coded.
            switch (Below(4)) {
            case 0:
                w.insert(w.end(), {x << 8 | 0x11, y << 8});
                break;
            case 1:
                w.insert(w.end(), {x << 8 | 0x12, y << 8 | Below(0x80), color});
                break;
            case 2:
                w.insert(w.end(), {Below(0x80) << 16 | (1 + Below(255)) << 8 | 0x01, color});
                break;
            default:
                break;
            }
            break;
        }
        case 10:
            // Opcodes no reader knows, of 1, 4 and 6 words.
            w.push_back(0x40);
            // The words after such an opcode would themselves read as commands if its length were
            // taken wrongly: 1 alone is a ColorHold of count 0.
            w.insert(w.end(), {0x13, 1, 2, 3});
            break;
        default:
            w.insert(w.end(), {0x05, 1, 2, 3, 4, 5});
            break;
        }
    }

    std::mt19937 m_random;
};

constexpr int32_t kSampleCapacity = 1 << 19;

// The samples of Simulate with the scanner and the position off, one step per point.
std::vector<LLaserPreviewSample> Drawn(const LLaserPreviewImage& image) {
    std::vector<LLaserPreviewSample> samples(kSampleCapacity);
    const int32_t n = image.Simulate(samples.data(), kSampleCapacity, nullptr, false, false, 1.0F,
                                     0.0F, 1.0F, 1.0F, 1, nullptr, nullptr);
    // A full buffer could mean that drawing was cut short, and two cut drawings might agree by
    // accident. The limit of 524,288 samples must therefore not be reached.
    EXPECT_LT(n, kSampleCapacity);
    samples.resize(static_cast<size_t>(n));
    return samples;
}

// The first sample where the decoded image draws otherwise than the original (positions within
// one divisor, colours as the colour bits keep them), or "".
std::string FirstDifference(const std::vector<LLaserPreviewSample>& original,
                            const std::vector<LLaserPreviewSample>& decoded,
                            const LLaserPreviewCodecPars& pars) {
    // With unequal counts the samples no longer pair up, so the counts are reported instead of a
    // position.
    if (original.size() != decoded.size()) {
        return "sample counts " + std::to_string(original.size()) + " and " +
               std::to_string(decoded.size());
    }
    const auto color = [](const LLaserPreviewSample& s) {
        return static_cast<uint32_t>(s.red) << 16 | static_cast<uint32_t>(s.green) << 8 | s.blue;
    };
    for (size_t i = 0; i < original.size(); ++i) {
        const LLaserPreviewSample& a = original[i];
        const LLaserPreviewSample& b = decoded[i];
        // Reducing a position drops less than one divisor: at quality 50 the two may differ by up
        // to 255, at quality 100 they have to be equal.
        const bool samePlace = std::abs(a.x - b.x) < pars.GetPositionDivisor() &&
                               std::abs(a.y - b.y) < pars.GetPositionDivisor() &&
                               (pars.GetPositionDivisor() > 1 || (a.x == b.x && a.y == b.y));
        // The original colour is sent through the same loss before comparing, so 12 AB FF must
        // have become exactly 10 A0 F0 at quality 50. Blank, server group and channel allow no
        // loss.
        if (!samePlace || a.blank != b.blank ||
            pars.ExpandColor(pars.ReduceColor(color(a))) != color(b) ||
            a.serverGroup != b.serverGroup || a.channel != b.channel) {
            return "sample " + std::to_string(i);
        }
    }
    return "";
}

TEST(LLaserPreviewImageCodedTest, RandomImagesDrawAlikeOnceCoded) {
    for (const int32_t quality : {100, 75, 50}) {
        SCOPED_TRACE(quality);
        // Seeding with the quality gives each of the three runs images of its own.
        RandomImages random(static_cast<uint32_t>(quality));
        std::vector<std::unique_ptr<LLaserPreviewImage>> images;
        // The fixed case first: Point A, DataEntry at B, Point B.
        images.push_back(
            ImageOf({XField(-20000, 0x11), XField(700, 0), XField(1, 0x44), XField(9000, 0),
                     XField(-9000, 0), 0xFFFFFF, 3, XField(9000, 0x11), XField(-9000, 0)}));
        for (int32_t i = 0; i < 10; ++i) {
            images.push_back(random.Next(2500));
        }
        LLaserPreviewCodecPars pars;
        pars.SetQuality(quality);
        ASSERT_TRUE(pars.InitHistograms());
        for (const auto& image : images) {
            // All eleven images are counted before the tables are built, as one set serves them
            // all. An image left out here could hold a symbol that has no code later.
            ASSERT_TRUE(image->EncodeCoded(pars, nullptr));
        }
        ASSERT_TRUE(pars.BuildTables());

        for (size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(i);
            MemoryArchive out(0);
            {
                // This block ends the bit writer before the archive's string is read below, so
                // that the last begun byte is part of it.
                LBitLArchive bits(&out);
                ASSERT_TRUE(images[i]->EncodeCoded(pars, &bits));
            }
            MemoryArchive in(out.GetString(), -1);
            LBitLArchive bits(&in);
            auto decoded = ImageOf({});
            ASSERT_TRUE(decoded->DecodeCoded(pars, bits));
            for (LLaserPreviewImageItor it(*decoded); it.IsValid(); it.Next()) {
                for (int32_t k = 0; k < it.Length(); ++k) {
                    // Junk from bits 24-31 of the original must not come back; decoded words use
                    // 24 bits.
                    ASSERT_LE(it.Words()[k], 0xFFFFFFU);
                }
            }
            EXPECT_EQ(FirstDifference(Drawn(*images[i]), Drawn(*decoded), pars), "");
        }
    }
}

// --- Files that do not hold what the encoder writes ---

TEST(LLaserPreviewImageCodedTest, RebuiltPositionsStayWithinSixteenBits) {
    struct Row {
        int32_t quality;
        Groups groups;
        std::string decoded;
    };
    // At quality 50 the reduced position is held within -128 to 127. A residual of 255 from 0 thus
    // stops at 127, which expands to 127 * 256 = 32,512 or 0x7F00, and -255 stops at -128, which
    // gives 0x8000.
    const Row rows[] = {
        // The residuals' extremes: without the clamp the second x would be 98,302.
        {100,
         {{0x61, 1, 65535, -65535}, {0x61, 1, 65535, -65535}, {0x2060, 65535, -65535, 0x1234}, {0}},
         "7FFF11 800000 7FFF11 800000 123444 7FFF00 800000 000000 000000"},
        {50, {{0x61, 1, 255, -255}, {0x61, 1, 255, -255}, {0}}, "7F0011 800000 7F0011 800000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quality);
        LLaserPreviewCodecPars pars;
        pars.SetQuality(row.quality);
        // The tables come from the very groups written below, which lets the test use residuals
        // that no pair of real positions would need from this starting point.
        ASSERT_TRUE(BuildFromGroups(pars, row.groups));
        BitString bits;
        WriteGroups(pars, row.groups, bits);
        auto image = ImageOf({});
        EXPECT_TRUE(image->DecodeCoded(pars, bits));
        EXPECT_EQ(HexWords(*image), kTime0 + " " + row.decoded);
    }
}

TEST(LLaserPreviewImageCodedTest, DecodingStopsAtWhatDoesNotArrive) {
    {
        SCOPED_TRACE("a set without tables");
        LLaserPreviewCodecPars pars;
        BitString bits("0000");
        // The word put in beforehand shows that the image is emptied even though decoding cannot
        // begin.
        auto image = ImageOf({Hold(1)});
        EXPECT_FALSE(image->DecodeCoded(pars, bits));
        EXPECT_EQ(image->wordCount, 0);
        EXPECT_EQ(ErrorText(bits), "Decoding Error (2480)");
    }
    {
        SCOPED_TRACE("a group cut in its fields is dropped");
        const Groups groups = {{0x01, 1}, {0x01, 2}, {0}};
        LLaserPreviewCodecPars pars;
        // The tables are built with the end group but the bits are written without it. Flags and
        // count have two symbols each and so take one bit each, giving 4 bits in all.
        ASSERT_TRUE(BuildFromGroups(pars, groups));
        BitString bits;
        WriteGroups(pars, {{0x01, 1}, {0x01, 2}}, bits);
        // Takes away the count of the second group while its flags still arrive. The first hold
        // stays in the image, and no word is written for the half-read group.
        bits.bits.pop_back();
        auto image = ImageOf({});
        EXPECT_FALSE(image->DecodeCoded(pars, bits));
        EXPECT_EQ(HexWords(*image), kTime0 + " 000100");
        EXPECT_EQ(ErrorText(bits), "BitString: End of bits!");
    }
    {
        // Codes of no bits that write no words would never end.
        SCOPED_TRACE("endless groups of no bits");
        LLaserPreviewCodecPars pars;
        // With a single symbol in each table used, the codes have no bits. Even an empty BitString
        // then delivers group after group without running out, so the end of the input cannot stop
        // the decoder.
        ASSERT_TRUE(BuildFromGroups(pars, {{0x08, 5}}));
        BitString bits;
        auto image = ImageOf({});
        EXPECT_FALSE(image->DecodeCoded(pars, bits));
        EXPECT_EQ(HexWords(*image), kTime0);
        EXPECT_EQ(ErrorText(bits), "Invalid format!");
    }
    {
        // Holds of no bits fill the image up to the room the decoder keeps.
        SCOPED_TRACE("a full image");
        LLaserPreviewCodecPars pars;
        ASSERT_TRUE(BuildFromGroups(pars, {{0x01, 7}}));
        BitString bits;
        auto image = ImageOf({});
        // Reaching the limit counts as success, though no end group was seen: the image keeps what
        // it could hold.
        EXPECT_TRUE(image->DecodeCoded(pars, bits));
        // Each group adds one word, and decoding goes on until the count has passed kMaxWords -
        // kEncoderReserve, hence the + 1. The reserve remains free behind it.
        EXPECT_EQ(image->wordCount,
                  LLaserPreviewImage::kMaxWords - LLaserPreviewImage::kEncoderReserve + 1);
        EXPECT_EQ(image->words[image->wordCount - 1], Hold(7));
    }
}

TEST(LLaserPreviewImageCodedTest, EncodingErrors) {
    const auto image = ImageOf({XField(5, 0x11), XField(6, 0)});
    {
        SCOPED_TRACE("counting without histograms");
        LLaserPreviewCodecPars pars;
        EXPECT_FALSE(image->EncodeCoded(pars, nullptr));
        // Even an image without commands has the final flags symbol 0 to count, so it cannot
        // succeed without histograms.
        EXPECT_FALSE(ImageOf({})->EncodeCoded(pars, nullptr));
    }
    {
        SCOPED_TRACE("a symbol the counting pass never saw");
        LLaserPreviewCodecPars pars;
        // Differs from the counted image in y alone. The residual table knows 5 and 6, so the 7
        // has no code, and the encoder must report that instead of writing some other symbol.
        const auto other = ImageOf({XField(5, 0x11), XField(7, 0)});
        ASSERT_TRUE(CountAndBuild(pars, 100, {image.get()}));
        BitString bits;
        EXPECT_FALSE(other->EncodeCoded(pars, &bits));
        EXPECT_EQ(ErrorText(bits), "Encoding Error (3481)");
    }
}

} // namespace
