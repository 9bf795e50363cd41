// Reading laser-preview stream files: streams recorded raw and coded read back, payloads patched
// and made by hand (LpvPayload.h), memory images of files still arriving, and hostile payloads.
// The key setting comes from a registry store in memory.

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "stream/LBitLArchive.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "tests/stream/CodecTesting.h"
#include "tests/stream/LpvFileFixture.h"
#include "tests/stream/LpvJobTesting.h"
#include "tests/stream/LpvPayload.h"
#include "tests/stream/StreamTesting.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using lpv_job_testing::GreyPng;
using lpv_job_testing::kOrigin;
using lpv_job_testing::WordsOf;
using lpv_payload::Bytes;
using lpv_payload::Count;
using lpv_payload::Entry;
using lpv_payload::LpvFile;
using lpv_payload::PayloadBuilder;
using stream_testing::Join;

using Words = std::vector<uint32_t>;

// An image of `points` points along a curve, shifted by `phase`, encoded as the preview does.
XRef<LLaserPreviewImage> PalettedPictureImage(int32_t points, int32_t phase) {
    LPic picture;
    for (int32_t i = 0; i < points; ++i) {
        LPicPoint point;
        const double t = (i + phase) / static_cast<double>(points + phase);
        point.Init(t - 0.5, 0.5 - t * t, 0.0, 255 * (i % 2), 128, (6 * i + phase) % 256, i % 64,
                   i % 7 == 6, 0, false);
        static_cast<void>(picture.Append(point));
    }
    XRef<LLaserPreviewImage> image;
    image.New()->EncodePicture(picture, 0, 30000.0F, 3, 0.0F, 0.0F, 0, 0);
    return image;
}

// The words `image` decodes to after coding with `pars`, coded and decoded on their own.
Words CodedRoundTrip(LLaserPreviewCodecPars& pars, const LLaserPreviewImage& image) {
    stream_testing::MemoryArchive archive(0);
    {
        LBitLArchive bits(&archive);
        EXPECT_TRUE(image.EncodeCoded(pars, &bits));
    }
    stream_testing::MemoryArchive reading(archive.GetString(), -1);
    auto decoded = std::make_unique<LLaserPreviewImage>();
    LBitLArchive bits(&reading);
    EXPECT_TRUE(decoded->DecodeCoded(pars, bits));
    return WordsOf(*decoded);
}

// A PNG of 1 x 1 grey pixel.
class LLaserPreviewStreamReadTest : public LpvFileFixture {
protected:
    [[nodiscard]] std::string Path() const { return m_temp.PathOf("show.lpv"); }

    [[nodiscard]] Bytes FileBytes() const { return lpv_payload::ReadFileBytes(Path()); }

    // Writes `bytes` as the file at Path().
    void WriteFile(const Bytes& bytes) const { WriteBytes(Path(), bytes); }

    // A memory image of a file with the plain head `head` and the payload `payload`.
    static XAString<char> FileOf(const Bytes& payload, const Bytes& head = lpv_payload::Head()) {
        return stream_testing::StringOf(lpv_payload::Encipher(head, 0x1234, payload));
    }

    // GetImage into `m_image`: its words, or nothing when GetImage is false.
    std::optional<Words> ImageAt(LLaserPreviewStream& stream, int32_t index, int64_t time) {
        m_image->Clear();
        if (!stream.GetImage(index, time, *m_image)) {
            return std::nullopt;
        }
        return WordsOf(*m_image);
    }

    LLaserPreviewStream m_stream;
    std::unique_ptr<LLaserPreviewImage> m_image = std::make_unique<LLaserPreviewImage>();
};

// ---- Recorded streams read back

class LLaserPreviewStreamReadBackTest : public LLaserPreviewStreamReadTest,
                                        public testing::WithParamInterface<bool> {};

// Everything a recording holds comes back: the images at their times (coded ones as the codec
// decodes them, their times in whole milliseconds), the lookup before, between and after the
// entries, bitmaps, user data, protections, channel records, the sound track and the index's
// byte counts.
TEST_P(LLaserPreviewStreamReadBackTest, RecordedStreamReadsBack) {
    const bool coded = GetParam();
    const XRef<LLaserPreviewImage> a = PalettedPictureImage(40, 0);
    const XRef<LLaserPreviewImage> b = PalettedPictureImage(60, 3);
    const XRef<LLaserPreviewImage> c = PalettedPictureImage(25, 7);
    const XRef<LLaserPreviewImage> d = PalettedPictureImage(10, 1);

    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    XRef<LLaserPreviewCodecPars> pars;
    if (coded) {
        ASSERT_TRUE(
            codec_testing::CountAndBuild(*pars.New(), 100, {a.Get(), b.Get(), c.Get(), d.Get()}));
        m_stream.SetImageCoder(pars);
    }
    m_stream.SetTimeRange(kOrigin, kOrigin + 200'000);
    ASSERT_TRUE(m_stream.AddProtections(0x5));
    LLaserPreviewBitmap bitmap;
    const XAString<char> png = stream_testing::StringOf(GreyPng());
    ASSERT_FALSE(
        bitmap.LoadFile("c:\\shows\\back.png", &png, 2.0F, 3.0F, 0.25F, 0.5F, 0.75F).IsError());
    ASSERT_TRUE(m_stream.SetBitmap(bitmap, 1));
    LLaserPreviewChannelPars record;
    record.referenceFrameRate = 50;
    ASSERT_TRUE(m_stream.SetChannelPars(3, 1, 5, record));
    ASSERT_TRUE(m_stream.SetUserData(0, "parameters"));
    ASSERT_TRUE(m_stream.SetUserData(2, "more"));

    // Channel index 0 (server 3, channel 7) ends with the recording; channel index 1 (server 4,
    // channel 0) goes dark on its own.
    ASSERT_TRUE(m_stream.WriteImage(3, 7, kOrigin + 1'500, a.Get(), 0, 0));
    ASSERT_TRUE(m_stream.WriteImage(4, 0, kOrigin + 20'000, d.Get(), 0, 0));
    ASSERT_TRUE(m_stream.WriteImage(3, 7, kOrigin + 41'000, b.Get(), 0, 0));
    ASSERT_TRUE(m_stream.WriteImage(4, 0, kOrigin + 60'000, nullptr, 0, 0));
    ASSERT_TRUE(m_stream.WriteImage(3, 7, kOrigin + 81'000, c.Get(), 0, 0));
    const Bytes sound(10'000, 0x3C);
    ASSERT_TRUE(m_stream.WriteAudioData(0, sound.data(), 10'000));
    // A recording reads no images: its archive writes.
    EXPECT_FALSE(m_stream.GetImage(0, kOrigin + 1'500, *m_image));
    ASSERT_TRUE(m_stream.FinishRecording());
    const LLaserPreviewIndexBytes written = m_stream.GetIndexBytes();
    const int32_t indexEnd = m_stream.GetIndexEnd();
    ASSERT_TRUE(m_stream.Close(false));

    // The codec set went into the index and coded the images.
    const LpvFile file = lpv_payload::Parse(FileBytes());
    ASSERT_EQ(file.problem, "");
    EXPECT_EQ(file.TagsOf(5).size(), coded ? 1u : 0u);
    const std::vector<const lpv_payload::Tag*> lists = file.TagsOf(coded ? 6 : 2);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(file.RecordAt(lists[0]->entries[0].position)->kind, coded ? 6 : 2);

    ASSERT_TRUE(m_stream.OpenFile(Path().c_str())) << TextOf(m_stream);
    EXPECT_FALSE(ErrorOf(m_stream).IsError());
    EXPECT_TRUE(m_stream.IsReading());
    EXPECT_EQ(m_stream.GetFileName(), Path().c_str());
    EXPECT_EQ(m_stream.IsCoded(), coded);
    EXPECT_EQ(m_stream.GetCodecPars().HasTables(), coded);
    EXPECT_EQ(m_stream.GetStartTime(), kOrigin);
    EXPECT_EQ(m_stream.GetEndTime(), kOrigin + 200'000);
    EXPECT_EQ(m_stream.GetIndexEnd(), indexEnd);
    EXPECT_EQ(m_stream.GetAvailableSize(), 0);
    EXPECT_EQ(m_stream.GetAvailableTime(), 0);
    EXPECT_EQ(m_stream.GetAvailableShare(), 1.0F);
    EXPECT_FALSE(m_stream.IsGrowing());

    // The index: channel indices, bitmaps, user data, protections, records, sound track.
    EXPECT_EQ(m_stream.GetChannelIndexCount(), 2);
    EXPECT_EQ(m_stream.GetServer(0), 3);
    EXPECT_EQ(m_stream.GetServer(1), 4);
    EXPECT_EQ(m_stream.GetServer(2), -1);
    EXPECT_TRUE(m_stream.IsLastEntryEmpty(0));
    EXPECT_TRUE(m_stream.IsLastEntryEmpty(1));
    EXPECT_EQ(m_stream.GetBitmapCount(), 1);
    EXPECT_EQ(stream_testing::BytesOf(m_stream.GetBitmap(0).GetImageBytes()), GreyPng());
    EXPECT_EQ(m_stream.GetBitmap(0).GetSizeY(), 3.0F);
    EXPECT_EQ(m_stream.GetBitmap(0).GetIntensity(), 0.75F);
    EXPECT_EQ(m_stream.GetUserData(0), "parameters");
    EXPECT_TRUE(m_stream.GetUserData(1).IsEmpty());
    EXPECT_EQ(m_stream.GetUserData(2), "more");
    EXPECT_EQ(m_stream.GetProtections(), 0x5u);
    ASSERT_NE(m_stream.GetChannelTable(3), nullptr);
    EXPECT_EQ(m_stream.GetChannelTable(3)->GetRecord(1, 5)->referenceFrameRate, 50);
    EXPECT_EQ(m_stream.GetChannelTable(3)->GetRecord(1, 4)->referenceFrameRate, 30);
    EXPECT_TRUE(m_stream.IsRecordSet(3, 1, 5));
    EXPECT_TRUE(m_stream.IsRecordSet(3, 3, 23));
    EXPECT_EQ(m_stream.GetChannelTable(4), nullptr);
    EXPECT_EQ(m_stream.GetSoundTrackLength(), 10'000);
    EXPECT_EQ(m_stream.GetAvailableSoundTrackBytes(), 10'000);
    ASSERT_EQ(m_stream.GetAudioList().GetCount(), 2);
    EXPECT_EQ(m_stream.GetAudioList()[1].time, 8192);
    const LLaserPreviewIndexBytes read = m_stream.GetIndexBytes();
    EXPECT_EQ(read.channelRecords, written.channelRecords);
    EXPECT_EQ(read.codec, written.codec);
    EXPECT_EQ(read.imageLists, written.imageLists);
    EXPECT_EQ(read.audioList, written.audioList);
    EXPECT_EQ(read.bitmaps, written.bitmaps);
    EXPECT_EQ(read.userData, written.userData);
    EXPECT_EQ(read.total, written.total);

    // The images: raw ones word for word, coded ones as the codec decodes them.
    const auto expected = [&](const XRef<LLaserPreviewImage>& image) {
        return coded ? CodedRoundTrip(*pars, *image) : WordsOf(*image);
    };
    struct Lookup {
        int32_t index;
        int64_t after;
        std::optional<Words> raw;
        std::optional<Words> coded;
    };
    const std::optional<Words> none;
    const Words empty;
    const Lookup lookups[] = {
        {0, 999, none, none},
        // A coded list keeps whole milliseconds: the image at 1,500 us plays from 1,000.
        {0, 1'200, none, expected(a)},
        {0, 1'500, expected(a), expected(a)},
        {0, 41'000, expected(b), expected(b)},
        {0, 60'000, expected(b), expected(b)},
        {0, 81'000, expected(c), expected(c)},
        {0, 180'999, expected(c), expected(c)},
        {0, 181'000, empty, empty},
        {0, 1'000'000'000, empty, empty},
        {0, 1'500, expected(a), expected(a)}, // back again, from the cursor
        {1, 19'999, none, none},
        {1, 20'000, expected(d), expected(d)},
        {1, 59'999, expected(d), expected(d)},
        {1, 60'000, empty, empty},
        {2, 50'000, none, none},
        {31, 50'000, none, none},
        {32, 50'000, none, none},
        {-1, 50'000, none, none},
    };
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(testing::Message() << lookup.index << " at " << lookup.after);
        EXPECT_EQ(ImageAt(m_stream, lookup.index, kOrigin + lookup.after),
                  coded ? lookup.coded : lookup.raw);
    }
    EXPECT_FALSE(ErrorOf(m_stream).IsError());

    // Close resets what was read.
    EXPECT_TRUE(m_stream.Close(false));
    EXPECT_FALSE(m_stream.IsReading());
    EXPECT_EQ(m_stream.GetChannelIndexCount(), 0);
    EXPECT_FALSE(m_stream.IsCoded());
    EXPECT_FALSE(ImageAt(m_stream, 0, kOrigin + 1'500).has_value());
}

INSTANTIATE_TEST_SUITE_P(Forms, LLaserPreviewStreamReadBackTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Coded" : "Raw";
                         });

// Opening a file while recording finishes the recording first (and, closed, the recording is
// coded at quality 100 and made streamable), so its images are there.
TEST_F(LLaserPreviewStreamReadTest, OpeningFinishesARecordingInProgress) {
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    const XRef<LLaserPreviewImage> image = PalettedPictureImage(5, 0);
    ASSERT_TRUE(m_stream.WriteImage(0, 0, kOrigin, image.Get(), 0, 0));
    ASSERT_TRUE(m_stream.OpenFile(Path().c_str())) << TextOf(m_stream);
    EXPECT_TRUE(m_stream.IsCoded());
    EXPECT_EQ(m_stream.GetIndexPos(), LLaserPreviewStream::kHeaderEnd);
    LLaserPreviewCodecPars pars;
    ASSERT_TRUE(codec_testing::CountAndBuild(pars, 100, {image.Get()}));
    EXPECT_EQ(ImageAt(m_stream, 0, kOrigin), CodedRoundTrip(pars, *image));
    EXPECT_EQ(ImageAt(m_stream, 0, kOrigin + 100'000), Words());
}

// ---- Patched payloads

// A recording of two images on channel index 0 and one channel record, as the file's bytes.
struct Patch {
    const char* name;
    // Changes the deciphered file before it is enciphered again, then its bytes.
    std::function<void(LpvFile&)> payload;
    std::function<void(Bytes&)> bytes;
    bool opens;
    std::string error;
};

// Inserts `tag` (its number and body) before the index's tag 0; indexEnd and streamEnd follow.
void InsertTag(LpvFile& file, const Bytes& tag) {
    const uint32_t end = file.header.indexEnd - 1;
    file.payload.insert(file.payload.begin() + end, tag.begin(), tag.end());
    for (const size_t at : {size_t{26}, size_t{38}}) {
        uint8_t* cursor = file.payload.data() + at;
        PutBE32(cursor, static_cast<uint32_t>(file.header.indexEnd + tag.size()));
    }
}

TEST_F(LLaserPreviewStreamReadTest, PatchedPayloads) {
    const XRef<LLaserPreviewImage> first = PalettedPictureImage(8, 0);
    const XRef<LLaserPreviewImage> second = PalettedPictureImage(9, 2);
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    LLaserPreviewChannelPars record;
    record.referenceFrameRate = 60;
    ASSERT_TRUE(m_stream.SetChannelPars(3, 1, 5, record));
    ASSERT_TRUE(m_stream.WriteImage(3, 0, kOrigin, first.Get(), 0, 0));
    ASSERT_TRUE(m_stream.WriteImage(3, 0, kOrigin + 40'000, second.Get(), 0, 0));
    ASSERT_TRUE(m_stream.FinishRecording());
    ASSERT_TRUE(m_stream.Close(false));
    const LpvFile recorded = lpv_payload::Parse(FileBytes());
    ASSERT_EQ(recorded.problem, "");

    // The record tag of (3, 1, 5): tag, server, group, channel, each one byte.
    const lpv_payload::Tag* recordTag = recorded.TagsOf(4).at(24 + 5);
    ASSERT_EQ(recordTag->second, 1);
    ASSERT_EQ(recordTag->third, 5);
    const uint32_t groupAt = recordTag->position + 2;

    const Patch patches[] = {
        {"as recorded", nullptr, nullptr, true, ""},
        {"tag 4 with group 5 keeps nothing", [groupAt](LpvFile& f) { f.payload[groupAt] = 5; },
         nullptr, true, ""},
        {"tag 9 reads as absent",
         [](LpvFile& f) {
             InsertTag(f, {9, 1, 2});
         },
         nullptr, true, ""},
        {"tag 3 reads like tag 2",
         [&recorded](LpvFile& f) { f.payload[recorded.TagsOf(2).at(0)->position] = 3; }, nullptr,
         true, ""},
        {"tag 10 fails without text", [](LpvFile& f) { InsertTag(f, {10}); }, nullptr, false, ""},
        {"a version-1 head reads as complete", [](LpvFile& f) { f.head[4] = 1; }, nullptr, true,
         ""},
        {"wrong magic", [](LpvFile& f) { f.head[2] = 'X'; }, nullptr, false, "Invalid Lpv file!"},
        {"oldest reader 3", [](LpvFile& f) { f.head[5] = 3; }, nullptr, false,
         "Cannot handle incompatible (newer) format!"},
        {"a damaged container", nullptr, [](Bytes& b) { b[70] ^= 0x10; }, false, "Invalid format!"},
        {"cut before indexEnd", nullptr,
         [&recorded](Bytes& b) { b.resize(96 + recorded.header.indexEnd - 8); }, false,
         "File too short!"},
    };
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.name);
        LpvFile file = recorded;
        if (patch.payload) {
            patch.payload(file);
        }
        Bytes bytes = lpv_payload::Encipher(file.head, file.seed, file.payload);
        if (patch.bytes) {
            patch.bytes(bytes);
        }
        WriteFile(bytes);
        LLaserPreviewStream stream;
        EXPECT_EQ(stream.OpenFile(Path().c_str()), patch.opens);
        EXPECT_EQ(TextOf(stream), patch.error);
        EXPECT_EQ(ErrorOf(stream).IsError(), !patch.error.empty());
        if (!patch.opens) {
            EXPECT_FALSE(stream.IsReading());
            EXPECT_EQ(stream.GetChannelIndexCount(), 0);
            EXPECT_EQ(stream.GetChannelTable(3), nullptr);
            continue;
        }
        EXPECT_EQ(ImageAt(stream, 0, kOrigin + 39'999), WordsOf(*first));
        EXPECT_EQ(ImageAt(stream, 0, kOrigin + 40'000), WordsOf(*second));
        EXPECT_EQ(stream.GetAvailableShare(), 1.0F);
        // The group of the patched record is out of range: the record is dropped, the other 95
        // of the server are there.
        const bool dropped = std::string(patch.name).starts_with("tag 4");
        EXPECT_EQ(stream.IsRecordSet(3, 1, 5), !dropped);
        EXPECT_EQ(stream.GetChannelTable(3)->GetRecord(1, 5)->referenceFrameRate,
                  dropped ? 30 : 60);
        EXPECT_TRUE(stream.IsRecordSet(3, 1, 4));
        EXPECT_EQ(stream.IsLastEntryEmpty(0), !std::string(patch.name).starts_with("tag 3"));
        if (std::string(patch.name).starts_with("a version-1")) {
            EXPECT_EQ(stream.GetStreamEnd(), 0);
            EXPECT_EQ(stream.GetIndexEnd(), static_cast<int32_t>(recorded.header.indexEnd));
        }
    }
}

// ---- Payloads made by hand

// A raw image of 30,000 words keeps its first 24,576; the image after it reads from its own
// position.
TEST_F(LLaserPreviewStreamReadTest, RawImageBeyondTheRecordKeepsItsFirstWords) {
    Words holds(30'000);
    for (size_t i = 0; i < holds.size(); ++i) {
        holds[i] = static_cast<uint32_t>(i % 255 + 1) << 8;
    }
    const Words next{0x000100, 0x000200, 0x000300};
    PayloadBuilder builder;
    const uint32_t first = builder.Record(lpv_payload::RawImage(holds));
    const uint32_t second = builder.Record(lpv_payload::RawImage(next));
    builder.Tag(lpv_payload::ListTag(3, 0, 0, {{first, kOrigin}, {second, kOrigin + 40'000}}));

    ASSERT_TRUE(
        m_stream.OpenMemory(FileOf(builder.Payload(kOrigin, kOrigin + 80'000)), -1, nullptr, true))
        << TextOf(m_stream);
    EXPECT_EQ(ImageAt(m_stream, 0, kOrigin),
              Words(holds.begin(), holds.begin() + LLaserPreviewImage::kMaxWords));
    EXPECT_EQ(ImageAt(m_stream, 0, kOrigin + 40'000), next);
    // A channel whose list ends with an image keeps showing it.
    EXPECT_FALSE(m_stream.IsLastEntryEmpty(0));
    EXPECT_EQ(ImageAt(m_stream, 0, kOrigin + 1'000'000), next);
    EXPECT_FALSE(ErrorOf(m_stream).IsError());
}

// The share of a file still arriving whose time range spans nearly all 64-bit times (a file
// the fuzzer made): the distances are taken without overflow.
TEST_F(LLaserPreviewStreamReadTest, AvailableShareOfTheWidestRange) {
    PayloadBuilder builder;
    const uint32_t at = builder.Record(lpv_payload::RawImage({0x000100}));
    builder.Tag(lpv_payload::ListTag(2, 0, 0, {{at, 0}}));
    Bytes payload = builder.Payload(INT64_MIN + 2, INT64_MAX);
    payload[38] = 0x7F; // streamEnd far beyond the data
    ASSERT_TRUE(m_stream.OpenMemory(FileOf(payload), -1, nullptr, false)) << TextOf(m_stream);
    EXPECT_EQ(m_stream.GetAvailableTime(), 0);
    EXPECT_NEAR(m_stream.GetAvailableShare(), 0.5F, 1e-6F);
    EXPECT_EQ(m_stream.GetEndTime(), INT64_MAX);
}

// Records of kinds 3 and 7 and of kinds this reader does not know show no image.
TEST_F(LLaserPreviewStreamReadTest, EmptyAndUnknownKindsShowNothing) {
    PayloadBuilder builder;
    std::vector<Entry> entries;
    int64_t time = kOrigin;
    for (const int32_t kind : {3, 7, 9, 200}) {
        entries.push_back({builder.Record(Count(kind)), time});
        time += 40'000;
    }
    builder.Tag(lpv_payload::ListTag(2, 0, 0, entries));
    ASSERT_TRUE(m_stream.OpenMemory(FileOf(builder.Payload(kOrigin, time)), -1, nullptr, true));
    for (const Entry& entry : entries) {
        m_image->wordCount = 5;
        EXPECT_TRUE(m_stream.DecodeImage({entry.position, entry.time}, *m_image)) << entry.time;
        EXPECT_EQ(m_image->wordCount, 0);
    }
}

// Hostile counts and positions fail, with the bounded readers' texts, or are dropped, before
// anything is read, skipped or allocated for them.
TEST_F(LLaserPreviewStreamReadTest, HostilePayloadsFailOrDrop) {
    const Bytes image = lpv_payload::RawImage({0x000100});
    // A codec set whose first table announces 0xFFFFFFFF nodes.
    stream_testing::MemoryArchive codec(0);
    codec.WriteBool(true);
    codec.WriteVersion(0, 0);
    for (const int32_t count : {16, 8, 16, 1}) {
        codec.WriteCount(count);
    }
    {
        LBitLArchive bits(&codec);
        bits.WriteUnsignedVar(0x7FFFFFFF); // leaves
        bits.WriteVersionPair(0, 0);
        bits.WriteSignedVar(0);         // minimum symbol
        bits.WriteBits(16, 5);          // symbol bits
        bits.WriteBits(0xFFFF, 16);     // maximum - minimum
        bits.WriteBits(0xFFFFFFFF, 32); // nodes
    }
    const Bytes codecTag = Join({Count(5), stream_testing::BytesOf(codec.GetString())});

    struct Hostile {
        const char* name;
        std::function<void(PayloadBuilder&)> build;
        // Changes the payload made.
        std::function<void(Bytes&)> patch;
        bool opens;
        // The stream's error text afterwards.
        std::string error;
    };
    const Hostile rows[] = {
        {"list count 0x7FFFFFFF",
         [](PayloadBuilder& b) {
             b.Tag(Join({Count(3), Count(0), Count(0), Count(0x7FFFFFFF)}));
         },
         nullptr, false, "2147483647 items of 16 bytes announced, more than an archive can hold!"},
        {"list count -1 reads as empty",
         [](PayloadBuilder& b) {
             b.Tag(Join({Count(3), Count(0), Count(0), Count(-1)}));
         },
         nullptr, true, ""},
        {"coded list count 0x7FFFFFFF",
         [](PayloadBuilder& b) {
             b.Tag(Join({Count(7), Count(0), Count(0), Count(0x7FFFFFFF)}));
         },
         nullptr, false, "2147483647 items of 16 bytes announced, more than an archive can hold!"},
        {"audio list count 0x7FFFFFFF",
         [](PayloadBuilder& b) {
             b.Tag(Join({Count(1), Count(100), Count(0x7FFFFFFF)}));
         },
         nullptr, false, "2147483647 items of 16 bytes announced, more than an archive can hold!"},
        {"kind-2 count 0x7FFFFFFF",
         [](PayloadBuilder& b) {
             const uint32_t at = b.Record(lpv_payload::RawImage({0x000100}, 0x7FFFFFFF));
             b.Tag(lpv_payload::ListTag(3, 0, 0, {{at, kOrigin}}));
         },
         nullptr, true, "LArchiveBase: 8589934588 bytes announced, but only 21 left!"},
        {"kind-2 count -1",
         [](PayloadBuilder& b) {
             const uint32_t at = b.Record(lpv_payload::RawImage({0x000100}, -1));
             b.Tag(lpv_payload::ListTag(3, 0, 0, {{at, kOrigin}}));
         },
         nullptr, true, "LArchiveBase: 17179869180 bytes announced, but only 21 left!"},
        {"node count 0xFFFFFFFF", [&codecTag](PayloadBuilder& b) { b.Tag(codecTag); }, nullptr,
         false, "Invalid format!"},
        {"a position beyond the data",
         [](PayloadBuilder& b) {
             b.Tag(lpv_payload::ListTag(3, 0, 0, {{0x00100000, kOrigin}}));
         },
         nullptr, true, "LArchiveCrypt::Invalid seek position!"},
        {"a position beyond 2^31",
         [](PayloadBuilder& b) {
             b.Tag(lpv_payload::ListTag(3, 0, 0, {{0xFFFFFF00, kOrigin}}));
         },
         nullptr, true, "LArchiveCrypt::Invalid seek position!"},
        {"a list of channel index 40 is dropped",
         [&image](PayloadBuilder& b) {
             const uint32_t at = b.Record(image);
             b.Tag(lpv_payload::ListTag(3, 0, 40, {{at, kOrigin}}));
         },
         nullptr, true, ""},
        {"user data of slot 9 and a bitmap of slot 7 are skipped",
         [](PayloadBuilder& b) {
             b.Tag(Join({Count(32), Count(9), Count(3), {'a', 'b', 'c'}}));
             b.Tag(Join({Count(8), Count(7), Count(0), Count(0), Count(0)}));
         },
         nullptr, true, ""},
        {"user data longer than the data",
         [](PayloadBuilder& b) {
             b.Tag(Join({Count(32), Count(0), Count(0x7FFFFFF0)}));
         },
         nullptr, false, "LArchiveBase: 2147483632 bytes announced, but only 1 left!"},
        {"an index position beyond the data", [](PayloadBuilder&) {},
         [](Bytes& payload) { payload[0] = 0x7F; }, false, "LArchiveCrypt::Invalid seek position!"},
    };
    for (const Hostile& row : rows) {
        SCOPED_TRACE(row.name);
        PayloadBuilder builder;
        row.build(builder);
        Bytes payload = builder.Payload(kOrigin, kOrigin + 40'000);
        if (row.patch) {
            row.patch(payload);
        }
        LLaserPreviewStream stream;
        const bool opened = stream.OpenMemory(FileOf(payload), -1, nullptr, true);
        EXPECT_EQ(opened, row.opens) << TextOf(stream);
        // No row leaves an image to play.
        EXPECT_FALSE(ImageAt(stream, 0, kOrigin).has_value());
        EXPECT_EQ(TextOf(stream), row.error);
        EXPECT_EQ(ErrorOf(stream).IsError(), !row.error.empty());
    }
}

// ---- Memory images of files still arriving

// A streamable file of two channel indices at 25 images a second for a second, with a sound
// track whose first chunk comes first and whose second comes half-way.
class LLaserPreviewStreamArrivingTest : public LLaserPreviewStreamReadTest {
protected:
    void SetUp() override {
        LLaserPreviewStreamReadTest::SetUp();
        ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
        m_stream.SetTimeRange(kOrigin, kOrigin + 1'000'000);
        const Bytes sound(12'000, 0x11);
        ASSERT_TRUE(
            m_stream.WriteAudioData(0, sound.data(), LLaserPreviewStream::kAudioChunkBytes));
        for (int32_t i = 0; i < 25; ++i) {
            if (i == 12) {
                ASSERT_TRUE(m_stream.WriteAudioData(8192, sound.data(), 12'000 - 8192));
            }
            for (int32_t server = 0; server < 2; ++server) {
                m_images[server].push_back(PalettedPictureImage(200, i + server));
                ASSERT_TRUE(
                    m_stream.WriteImage(server, 0, Time(i), m_images[server].back().Get(), 0, 0));
            }
        }
        ASSERT_TRUE(m_stream.FinishRecording());
        ASSERT_TRUE(m_stream.Close(false));
        m_recorded = lpv_payload::Parse(FileBytes());
        ASSERT_EQ(m_recorded.problem, "");
        m_payload = lpv_payload::Streamable(m_recorded);
        m_streamable = lpv_payload::Parse(lpv_payload::Encipher(m_recorded.head, 7, m_payload));
        ASSERT_EQ(m_streamable.problem, "");
        m_file = lpv_payload::Encipher(m_recorded.head, 7, m_payload);
    }

    static int64_t Time(int32_t i) { return kOrigin + int64_t{40'000} * i; }

    // The first `bytes` bytes of the file.
    [[nodiscard]] XAString<char> Prefix(size_t bytes) const {
        return stream_testing::StringOf(Bytes(m_file.begin(), m_file.begin() + bytes));
    }

    // The record position of image `i` of `server` in the streamable file.
    [[nodiscard]] uint32_t PositionOf(int32_t server, int32_t i) const {
        return m_streamable.TagsOf(2).at(server)->entries.at(i).position;
    }

    std::vector<XRef<LLaserPreviewImage>> m_images[2];
    LpvFile m_recorded;
    LpvFile m_streamable;
    Bytes m_payload;
    Bytes m_file;
};

// Fewer than 256 bytes, or too few for the index: the bytes to wait for, and no error.
TEST_F(LLaserPreviewStreamArrivingTest, TooFewBytesAskForMore) {
    int32_t needed = -1;
    EXPECT_FALSE(m_stream.OpenMemory(Prefix(100), -1, &needed, true));
    EXPECT_EQ(needed, 256);
    EXPECT_FALSE(ErrorOf(m_stream).IsError());
    // The length counts, not the string's size.
    EXPECT_FALSE(m_stream.OpenMemory(Prefix(m_file.size()), 100, &needed, true));
    EXPECT_EQ(needed, 256);
    // Without `needed` the failure is final and says why.
    EXPECT_FALSE(m_stream.OpenMemory(Prefix(100), -1, nullptr, true));
    EXPECT_NE(TextOf(m_stream), "");

    // An index that ends at 5,000: 300 bytes ask for 5,256.
    const Bytes padded = lpv_payload::Streamable(m_recorded, 5'000);
    const XAString<char> file =
        stream_testing::StringOf(lpv_payload::Encipher(m_recorded.head, 7, padded));
    EXPECT_FALSE(m_stream.OpenMemory(file, 300, &needed, true));
    EXPECT_EQ(needed, 5'256);
    EXPECT_FALSE(ErrorOf(m_stream).IsError());
    EXPECT_FALSE(m_stream.IsReading());
    // The padding is an index tag the reader skips: given whole, the file opens.
    ASSERT_TRUE(m_stream.OpenMemory(file, -1, &needed, true)) << TextOf(m_stream);
    EXPECT_EQ(needed, 0);
    EXPECT_EQ(m_stream.GetIndexEnd(), 5'000);
    EXPECT_EQ(ImageAt(m_stream, 1, Time(3)), WordsOf(*m_images[1][3]));
}

// The index is there but not the first audio chunk: the chunk's end plus 64, plus 256.
TEST_F(LLaserPreviewStreamArrivingTest, FirstAudioChunkMustBeThere) {
    const uint32_t chunk = m_streamable.TagsOf(1).at(0)->entries.at(0).position;
    ASSERT_EQ(chunk, m_streamable.header.dataStart);
    int32_t needed = 0;
    EXPECT_FALSE(m_stream.OpenMemory(Prefix(96 + chunk + 1000), -1, &needed, true));
    EXPECT_EQ(needed, static_cast<int32_t>(chunk + 8192 + 64 + 256));
    EXPECT_FALSE(ErrorOf(m_stream).IsError());

    // A file is not asked for more: it opens, its sound track not yet there.
    WriteFile(Bytes(m_file.begin(), m_file.begin() + 96 + chunk + 1000));
    ASSERT_TRUE(m_stream.OpenFile(Path().c_str())) << TextOf(m_stream);
    EXPECT_EQ(m_stream.GetAvailableSoundTrackBytes(), 0);
    EXPECT_EQ(m_stream.GetSoundTrackLength(), 12'000);
}

// Cut after image 10 of channel index 0 began: every channel's images are there before image 9's
// time (channel index 1 has begun image 9 only). GetImage refuses from there on, the share says
// where that lies, and clip lowers the end time to it.
TEST_F(LLaserPreviewStreamArrivingTest, IncompleteFilePlaysUpToTheAvailableTime) {
    const uint32_t cut = (PositionOf(0, 10) + 7) / 8 * 8;
    ASSERT_LT(cut, PositionOf(1, 10));
    const XAString<char> prefix = Prefix(96 + cut);
    for (const bool clip : {true, false}) {
        SCOPED_TRACE(clip ? "clip" : "growing");
        int32_t needed = -1;
        ASSERT_TRUE(m_stream.OpenMemory(prefix, -1, &needed, clip)) << TextOf(m_stream);
        EXPECT_EQ(needed, 0);
        EXPECT_EQ(m_stream.GetAvailableSize(), static_cast<int32_t>(cut));
        EXPECT_EQ(m_stream.GetAvailableTime(), Time(9));
        EXPECT_FLOAT_EQ(m_stream.GetAvailableShare(), 0.36F);
        EXPECT_EQ(m_stream.IsGrowing(), !clip);
        EXPECT_EQ(m_stream.GetEndTime(), clip ? Time(9) : kOrigin + 1'000'000);
        // The second audio chunk lies after the cut.
        EXPECT_EQ(m_stream.GetAvailableSoundTrackBytes(), 0);
        EXPECT_EQ(ImageAt(m_stream, 0, Time(9) - 1), WordsOf(*m_images[0][8]));
        EXPECT_EQ(ImageAt(m_stream, 1, Time(9) - 1), WordsOf(*m_images[1][8]));
        EXPECT_EQ(ImageAt(m_stream, 0, Time(9)), std::nullopt);
        EXPECT_EQ(ImageAt(m_stream, 1, Time(20)), std::nullopt);
        EXPECT_FALSE(ErrorOf(m_stream).IsError());
    }
    // Later, with the second audio chunk there.
    const uint32_t second = m_streamable.TagsOf(1).at(0)->entries.at(1).position;
    ASSERT_TRUE(m_stream.OpenMemory(Prefix(96 + second + 8), -1, nullptr, true));
    EXPECT_EQ(m_stream.GetAvailableSoundTrackBytes(), 8192);
    EXPECT_EQ(m_stream.GetAvailableTime(), Time(11));

    // Whole, the file is complete.
    ASSERT_TRUE(m_stream.OpenMemory(Prefix(m_file.size()), -1, nullptr, true));
    EXPECT_EQ(m_stream.GetAvailableSize(), 0);
    EXPECT_EQ(m_stream.GetAvailableShare(), 1.0F);
    EXPECT_EQ(m_stream.GetEndTime(), kOrigin + 1'000'000);
    EXPECT_EQ(ImageAt(m_stream, 1, Time(24)), WordsOf(*m_images[1][24]));
}

} // namespace
