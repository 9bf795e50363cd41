// Recording laser-preview stream files, checked through LpvPayload.h, which deciphers what the
// stream wrote without the stream's own code. The recording clock runs on a millisecond counter
// that only the tests move, and the key setting comes from a registry store in memory.

#include "stream/LLaserPreviewStream.h"

#include "platform/win/File.h"
#include "platform/win/RegistryBackend.h"
#include "platform/win/Time.h"
#include "stream/LBitLArchive.h"
#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewImageCoderInterface.h"
#include "stream/LSymbolHistogram.h"
#include "system/base/BigEndian.h"
#include "system/crypt/CryptKeySetting.h"
#include "system/files/LRegKey.h"
#include "system/tasks/SysTime.h"
#include "tests/stream/LpvJobTesting.h"
#include "tests/stream/LpvPayload.h"
#include "tests/stream/StreamTesting.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using lpv_job_testing::GreyPng;
using lpv_job_testing::ImageOf;
using lpv_job_testing::kOrigin;
using lpv_payload::Bytes;
using lpv_payload::LpvFile;
using lpv_payload::Tag;

// The millisecond counter behind the clocks while a test runs, and the counter that continues
// from it afterwards, so the clock never runs backwards for the tests that follow.
constinit std::atomic<uint32_t> g_counter{0};
constinit std::atomic<uint32_t> g_continueOffset{0};

DWORD ManualCounter() {
    return g_counter.load(std::memory_order_relaxed);
}

DWORD ContinuingCounter() {
    return MonotonicMilliseconds() + g_continueOffset.load(std::memory_order_relaxed);
}

// The words of a Time command at `time` (a multiple of 48 microseconds).
std::vector<uint32_t> TimeWords(int64_t time) {
    const auto units = static_cast<uint64_t>(time) / LLaserPreviewImage::kTimeUnitUs;
    return {0x000032, static_cast<uint32_t>(units >> 24) & 0xFFFFFF,
            static_cast<uint32_t>(units) & 0xFFFFFF};
}

// A PNG of 1 x 1 grey pixel.
// An image of `holds` Hold commands (the words 0x000100, 0x000200, ...), no time words.
XRef<LLaserPreviewImage> Holds(int32_t holds) {
    std::vector<uint32_t> words;
    for (int32_t i = 1; i <= holds; ++i) {
        words.push_back(static_cast<uint32_t>(i) << 8);
    }
    return ImageOf(words);
}

// An image whose time words say it plays from `start` to `end`.
XRef<LLaserPreviewImage> TimedImage(int64_t start, int64_t end) {
    std::vector<uint32_t> words = TimeWords(start);
    words.push_back(0x000100); // one point
    for (const uint32_t word : TimeWords(end)) {
        words.push_back(word);
    }
    return ImageOf(words);
}

// A codec stand-in that holds tables: its parameter set in the codec's form (a flag, a version
// pair, four counts, eleven tables) and each image as its word count (16 bits) and its words (24
// bits each).
class FakeCoder : public LLaserPreviewImageCoderInterface {
public:
    FakeCoder() {
        LSymbolHistogram histogram;
        EXPECT_TRUE(histogram.Init(0, 1));
        histogram.Add(0, 1);
        histogram.Add(1, 1);
        EXPECT_TRUE(m_table.Build(histogram));
    }

    bool HasTables() const noexcept override { return m_tables; }

    bool Save(LArchiveBase& archive) const noexcept override {
        archive.WriteBool(true);
        archive.WriteVersion(0, 0);
        for (const int32_t count : {16, 8, 16, 1}) {
            archive.WriteCount(count);
        }
        LBitLArchive bits(&archive);
        for (int32_t i = 0; i < 11; ++i) {
            static_cast<void>(m_table.Save(bits));
        }
        return !archive.HasError();
    }

    void EncodeImage(const LLaserPreviewImage& image, LBitLArchive& bits) noexcept override {
        bits.WriteBits(static_cast<uint32_t>(image.UsableWordCount()), 16);
        for (int32_t i = 0; i < image.UsableWordCount(); ++i) {
            bits.WriteBits(image.words[i], 24);
        }
    }

    // The coded bytes of `words`, as EncodeImage writes them.
    static Bytes Coded(const std::vector<uint32_t>& words) {
        Bytes out{static_cast<uint8_t>(words.size() >> 8), static_cast<uint8_t>(words.size())};
        for (const uint32_t word : words) {
            out.push_back(static_cast<uint8_t>(word >> 16));
            out.push_back(static_cast<uint8_t>(word >> 8));
            out.push_back(static_cast<uint8_t>(word));
        }
        return out;
    }

    bool m_tables = true;

private:
    LHuffTable m_table;
};

class LLaserPreviewStreamTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
        g_counter.store(timeGetTime(), std::memory_order_relaxed);
        m_previousCounter = SetMillisecondCounter(ManualCounter);
    }

    void TearDown() override {
        static_cast<void>(SetWriteFileRoom(-1));
        g_continueOffset.store(g_counter.load() - MonotonicMilliseconds());
        static_cast<void>(SetMillisecondCounter(ContinuingCounter));
        static_cast<void>(SetRegistryBackend(std::move(m_previousRegistry)));
    }

    static void Advance(uint32_t milliseconds) { g_counter.fetch_add(milliseconds); }

    [[nodiscard]] std::string Path() const { return m_temp.PathOf("show.lpv"); }

    [[nodiscard]] Bytes FileBytes() const { return lpv_payload::ReadFileBytes(Path()); }

    [[nodiscard]] LpvFile Written() const { return lpv_payload::Parse(FileBytes()); }

    // The stream's error text.
    static std::string ErrorOf(const LLaserPreviewStream& stream) {
        CError error;
        stream.GetError(error);
        return error.GetErrorText().CStr();
    }

    TempFolder m_temp;
    LLaserPreviewStream m_stream;

private:
    std::unique_ptr<RegistryBackend> m_previousRegistry;
    MillisecondCounter m_previousCounter = nullptr;
};

// The index lists and the sound track of a file as text: per list tag "<tag> <server>/<channel
// index>:" and its entries as the time after kOrigin with the record's kind (r raw, e empty, c
// coded); then "a <length>:" and the chunks as "<offset>/<bytes>". Parts are joined by "; ".
std::string Summary(const LpvFile& file) {
    std::string text;
    const auto part = [&text](const std::string& add) { text += (text.empty() ? "" : "; ") + add; };
    for (const Tag& tag : file.tags) {
        if (tag.tag == 2 || tag.tag == 3 || tag.tag == 6 || tag.tag == 7) {
            std::string list = std::to_string(tag.tag) + " " + std::to_string(tag.first) + "/" +
                               std::to_string(tag.second) + ":";
            for (const lpv_payload::Entry& entry : tag.entries) {
                const lpv_payload::Record* record = file.RecordAt(entry.position);
                const int32_t kind = record != nullptr ? record->kind : 0;
                list += " " + std::to_string(entry.time - kOrigin) +
                        (kind == 2   ? "r"
                         : kind == 3 ? "e"
                         : kind == 6 ? "c"
                                     : "?");
            }
            part(list);
        } else if (tag.tag == 1) {
            std::string audio = "a " + std::to_string(tag.first) + ":";
            for (const lpv_payload::Entry& entry : tag.entries) {
                const lpv_payload::Record* record = file.RecordAt(entry.position);
                audio += " " + std::to_string(entry.time) + "/" +
                         std::to_string(record != nullptr && record->kind == 1
                                            ? static_cast<int64_t>(record->bytes.size())
                                            : -1);
            }
            part(audio);
        }
    }
    return text;
}

// ---- The empty file

// Nothing recorded: the head, the container header and 43 payload bytes in six blocks.
TEST_F(LLaserPreviewStreamTest, EmptyStreamFileIs144BytesByteForByte) {
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    ASSERT_TRUE(m_stream.FinishRecording());
    ASSERT_TRUE(m_stream.Close(false));

    const Bytes bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 144u);
    const LpvFile file = lpv_payload::Parse(bytes);
    EXPECT_EQ(file.problem, "");

    Bytes head{0x4C, 0x50, 0x56, 0x00, 0x02, 0x00, 0x00, 0x00};
    head.resize(64, 0);
    Bytes payload(43, 0);
    uint8_t* cursor = payload.data();
    PutBE32(cursor, 42);                             // indexPos
    PutBE64(cursor, static_cast<uint64_t>(kOrigin)); // startTime
    PutBE64(cursor, static_cast<uint64_t>(kOrigin)); // endTime
    *cursor++ = 1;                                   // sub-version (1, 0)
    *cursor++ = 0;
    for (const uint32_t position : {42u, 43u, 42u, 42u, 43u}) {
        PutBE32(cursor, position); // headerEnd, indexEnd, dataStart, dataEnd, streamEnd
    }
    *cursor++ = 0; // the index: tag 0
    ASSERT_EQ(cursor, payload.data() + payload.size());

    // The seed is the container's own; everything else follows from the format.
    EXPECT_EQ(bytes, lpv_payload::Encipher(head, file.seed, payload));
}

// ---- Everything a file can hold

struct FixtureCase {
    const char* name;
    bool coded;
};

class LLaserPreviewStreamFixtureTest : public LLaserPreviewStreamTest,
                                       public testing::WithParamInterface<FixtureCase> {};

// A stream with every kind of content: the tags come in their order, a bitmap of slot 2 is
// written as slot 0, one record set writes all 96 of its server, user data raises the
// sub-version, and coded lists keep whole milliseconds.
TEST_P(LLaserPreviewStreamFixtureTest, WritesEveryTagInItsOrder) {
    const bool coded = GetParam().coded;
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));

    ASSERT_TRUE(m_stream.AddProtections(0x5));
    ASSERT_TRUE(m_stream.RemoveProtections(0x4));
    if (coded) {
        XRef<FakeCoder> coder;
        coder.New();
        m_stream.SetImageCoder(coder);
    }
    const Bytes png = GreyPng();
    LLaserPreviewBitmap bitmap;
    const XAString<char> pngText = stream_testing::StringOf(png);
    ASSERT_FALSE(
        bitmap.LoadFile("c:\\shows\\back.png", &pngText, 2.0F, 3.0F, 0.25F, 0.5F, 0.75F).IsError());
    ASSERT_TRUE(m_stream.SetBitmap(bitmap, 2));

    LLaserPreviewChannelPars record;
    record.referenceFrameRate = 50;
    ASSERT_TRUE(m_stream.SetChannelPars(3, 1, 5, record));

    const std::vector<uint32_t> words{0x000100, 0x000200, 0x000300};
    ASSERT_TRUE(m_stream.WriteImage(3, 7, kOrigin + 999, ImageOf(words).Get(), 0, 0));
    ASSERT_TRUE(m_stream.WriteAudioString(0, "sound bytes"));
    ASSERT_TRUE(m_stream.SetUserData(1, "user"));

    // Finished by hand to see the index's byte counts; Close then writes no second index.
    ASSERT_TRUE(m_stream.FinishRecording());
    const LLaserPreviewIndexBytes counts = m_stream.GetIndexBytes();
    const int32_t indexEnd = m_stream.GetIndexEnd();
    ASSERT_TRUE(m_stream.Close(false));

    const LpvFile file = Written();
    ASSERT_EQ(file.problem, "");
    std::vector<int32_t> expected{16};
    if (coded) {
        expected.push_back(5);
    }
    expected.push_back(8);
    expected.insert(expected.end(), 96, 4);
    expected.push_back(coded ? 6 : 2);
    expected.insert(expected.end(), {1, 32, 0});
    EXPECT_EQ(file.TagNumbers(), expected);

    // Head and payload header.
    EXPECT_EQ(Bytes(file.head.begin(), file.head.begin() + 8),
              (Bytes{0x4C, 0x50, 0x56, 0x00, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(file.header.subVersion, 1);
    EXPECT_EQ(file.header.subOldest, 1);
    EXPECT_EQ(file.header.headerEnd, 42u);
    EXPECT_EQ(file.header.dataStart, 42u);
    EXPECT_EQ(file.header.dataEnd, file.header.indexPos);
    EXPECT_EQ(file.header.indexEnd, file.payload.size());
    EXPECT_EQ(file.header.streamEnd, file.header.indexEnd);
    EXPECT_EQ(static_cast<int32_t>(file.header.indexEnd), indexEnd);

    EXPECT_EQ(file.TagsOf(16).at(0)->mask, 1u);

    const Tag& bitmapTag = *file.TagsOf(8).at(0);
    EXPECT_EQ(bitmapTag.first, 0);
    EXPECT_EQ(stream_testing::BytesOf(bitmapTag.bitmap.GetImageBytes()), png);
    EXPECT_EQ(bitmapTag.bitmap.GetSizeY(), 3.0F);

    // All 96 records of server 3 in order, the one set among the defaults.
    const std::vector<const Tag*> records = file.TagsOf(4);
    ASSERT_EQ(records.size(), 96u);
    const auto form = [](const LLaserPreviewChannelPars& pars) {
        return stream_testing::Written([&pars](LArchiveBase& a) { pars.Write(a, true); });
    };
    for (int32_t i = 0; i < 96; ++i) {
        SCOPED_TRACE(i);
        const Tag& tag = *records[i];
        EXPECT_EQ(tag.first, 3);
        EXPECT_EQ(tag.second, i / 24);
        EXPECT_EQ(tag.third, i % 24);
        EXPECT_EQ(form(tag.record), form(i == 29 ? record : LLaserPreviewChannelPars()));
    }

    // The image and the empty image that ends the channel; a coded list keeps milliseconds.
    const Tag& list = *file.TagsOf(coded ? 6 : 2).at(0);
    EXPECT_EQ(list.first, 3);
    EXPECT_EQ(list.second, 0);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].time, coded ? 3'600'000'000 : 3'600'000'999);
    EXPECT_EQ(list.entries[1].time, coded ? 3'600'100'000 : 3'600'100'999);
    const lpv_payload::Record* image = file.RecordAt(list.entries[0].position);
    ASSERT_NE(image, nullptr);
    if (coded) {
        EXPECT_EQ(image->kind, 6);
        EXPECT_EQ(image->bytes, FakeCoder::Coded(words));
    } else {
        EXPECT_EQ(image->kind, 2);
        EXPECT_EQ(image->words, words);
    }
    ASSERT_NE(file.RecordAt(list.entries[1].position), nullptr);
    EXPECT_EQ(file.RecordAt(list.entries[1].position)->kind, 3);

    EXPECT_EQ(Summary(file).substr(Summary(file).find("; a")), "; a 11: 0/11");
    const lpv_payload::Record* audio = file.RecordAt(file.TagsOf(1).at(0)->entries.at(0).position);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->bytes, (Bytes{'s', 'o', 'u', 'n', 'd', ' ', 'b', 'y', 't', 'e', 's'}));

    const Tag& user = *file.TagsOf(32).at(0);
    EXPECT_EQ(user.first, 1);
    EXPECT_EQ(user.bytes, (Bytes{'u', 's', 'e', 'r'}));

    // The byte counts cover the tags of each kind.
    const auto span = [&file](std::initializer_list<int32_t> numbers) {
        int32_t bytes = 0;
        for (const int32_t number : numbers) {
            for (const Tag* tag : file.TagsOf(number)) {
                bytes += static_cast<int32_t>(tag->end - tag->position);
            }
        }
        return bytes;
    };
    EXPECT_EQ(counts.codec, span({5}));
    EXPECT_EQ(counts.bitmaps, span({8}));
    EXPECT_EQ(counts.channelRecords, span({4}));
    EXPECT_EQ(counts.imageLists, span({2, 3, 6, 7}));
    EXPECT_EQ(counts.audioList, span({1}));
    EXPECT_EQ(counts.userData, span({32}));
    EXPECT_EQ(counts.total, span({5, 8, 4, 2, 3, 6, 7, 1, 32}));
}

INSTANTIATE_TEST_SUITE_P(Forms, LLaserPreviewStreamFixtureTest,
                         testing::Values(FixtureCase{"Raw", false}, FixtureCase{"Coded", true}),
                         [](const testing::TestParamInfo<FixtureCase>& info) {
                             return info.param.name;
                         });

// A coder without tables writes raw images and no codec tag.
TEST_F(LLaserPreviewStreamTest, CoderWithoutTablesWritesRawImages) {
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    XRef<FakeCoder> coder;
    coder.New()->m_tables = false;
    m_stream.SetImageCoder(coder);
    ASSERT_TRUE(m_stream.WriteImage(0, 0, kOrigin, Holds(2).Get(), 0, 0));
    ASSERT_TRUE(m_stream.FinishRecording());
    ASSERT_TRUE(m_stream.Close(false));
    const LpvFile file = Written();
    EXPECT_EQ(file.TagNumbers(), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(Summary(file), "2 0/0: 0r 100000e");
}

// ---- The recording cases

struct RecordingCase {
    const char* name;
    std::function<void(LLaserPreviewStream&)> record;
    // Summary of the file after Close.
    std::string lists;
    int32_t imagesWritten;
    int32_t skipped;
    // Data records in the file.
    size_t records;
};

// WriteImage(server 1, channel 3) of `image` at kOrigin + `after`, expecting `result`.
void Write(LLaserPreviewStream& stream, int64_t after, const XRef<LLaserPreviewImage>& image,
           bool result = true, int32_t frameB = 0, int32_t server = 1, int32_t channel = 3) {
    EXPECT_EQ(stream.WriteImage(server, channel, kOrigin + after, image.Get(), 0, frameB), result)
        << "at " << after;
}

// The lists of 32 pairs of server 0 written at kOrigin, each ended at +100,000.
std::string ThirtyTwoPairs() {
    std::string text;
    for (int32_t index = 0; index < 32; ++index) {
        text +=
            (index > 0 ? "; " : "") + std::string("2 0/") + std::to_string(index) + ": 0r 100000e";
    }
    return text;
}

TEST_F(LLaserPreviewStreamTest, RecordingCases) {
    const XRef<LLaserPreviewImage> none;
    const XRef<LLaserPreviewImage> image = Holds(3);
    const RecordingCase rows[] = {
        {"an image starting after its end writes nothing",
         [](LLaserPreviewStream& s) {
             EXPECT_TRUE(s.AddImage(1, 3, TimedImage(kOrigin + 96000, kOrigin + 48000), 0, 0));
         },
         "", 0, 0, 0},
        {"a second image at the same time replaces the first in the list",
         [&](LLaserPreviewStream& s) {
             Write(s, 0, image);
             Write(s, 0, image);
         },
         "2 1/0: 0r 100000e", 2, 0, 3},
        {"an empty image for a pair without images writes nothing",
         [&](LLaserPreviewStream& s) { Write(s, 0, none); }, "", 0, 0, 0},
        {"an empty image at the last entry's time is refused yet counted",
         [&](LLaserPreviewStream& s) {
             Write(s, 40000, image);
             Write(s, 40000, none);
             Write(s, 20000, none);
         },
         "2 1/0: 40000r 140000e", 3, 0, 2},
        {"a channel that ends dark gets no trailing empty image",
         [&](LLaserPreviewStream& s) {
             Write(s, 0, image);
             Write(s, 40000, none);
         },
         "2 1/0: 0r 40000e", 2, 0, 2},
        {"an image at the time of a closing empty image takes its place",
         [&](LLaserPreviewStream& s) {
             Write(s, 0, image);
             Write(s, 40000, none);
             Write(s, 40000, image);
         },
         "2 1/0: 0r 40000r 140000e", 3, 0, 4},
        {"a jump 2.5 s back gives new channel indices",
         [&](LLaserPreviewStream& s) {
             Write(s, 3000000, image);
             Write(s, 500000, image);
             Write(s, 540000, none);
         },
         "2 1/0: 3000000r 3100000e; 2 1/1: 500000r 540000e", 3, 0, 4},
        {"a jump 1.5 s back stays on the channel index",
         [&](LLaserPreviewStream& s) {
             Write(s, 0, image);
             Write(s, 2000000, image);
             Write(s, 500000, image);
         },
         "2 1/0: 0r 500000r 600000e", 3, 0, 4},
        {"an earlier image replacing the last entry keeps the list ascending",
         [&](LLaserPreviewStream& s) {
             Write(s, 1000000, image);
             Write(s, 1500000, image);
             Write(s, 200000, image);
         },
         "2 1/0: 1000000r 1000000r 1100000e", 3, 0, 4},
        {"frame counters 65,535 then 1 skip one image",
         [&](LLaserPreviewStream& s) {
             Write(s, 0, image, true, 65535);
             Write(s, 40000, image, true, 1);
         },
         "2 1/0: 0r 40000r 140000e", 2, 1, 3},
        {"frame counters 5 then 5 skip none",
         [&](LLaserPreviewStream& s) {
             Write(s, 0, image, true, 5);
             Write(s, 40000, image, true, 5);
         },
         "2 1/0: 0r 40000r 140000e", 2, 0, 3},
        {"frame counters 5 then 9 skip three, then 0 clears the counter",
         [&](LLaserPreviewStream& s) {
             Write(s, 0, image, true, 5);
             Write(s, 40000, image, true, 9);
             Write(s, 80000, image, true, 0);
             Write(s, 120000, image, true, 20);
         },
         "2 1/0: 0r 40000r 80000r 120000r 220000e", 4, 3, 5},
        {"a server reset forgets its frame counters",
         [&](LLaserPreviewStream& s) {
             Write(s, 0, image, true, 100);
             s.ResetServer(1);
             Write(s, 40000, image, true, 1);
         },
         "2 1/0: 0r 40000r 140000e", 2, 0, 3},
        {"20,000 sound bytes become three chunks",
         [](LLaserPreviewStream& s) {
             const std::vector<uint8_t> sound(20000, 0x5A);
             EXPECT_TRUE(s.WriteAudioData(0, sound.data(), 20000));
         },
         "a 20000: 0/8192 8192/8192 16384/3616", 0, 0, 3},
        {"server 1 channel 3 alone ends with an empty image 100,000 us later on index 0",
         [&](LLaserPreviewStream& s) {
             Write(s, 0, image);
             Write(s, 40000, image);
         },
         "2 1/0: 0r 40000r 140000e", 2, 0, 3},
        {"a 33rd pair is refused",
         [&](LLaserPreviewStream& s) {
             for (int32_t channel = 0; channel < 32; ++channel) {
                 Write(s, 0, image, true, 0, 0, channel);
             }
             Write(s, 0, image, false, 0, 1, 0);
             Write(s, 0, image, false, 0, 0, 32);
         },
         ThirtyTwoPairs(), 32, 0, 64},
    };
    for (const RecordingCase& row : rows) {
        SCOPED_TRACE(row.name);
        LLaserPreviewStream stream;
        ASSERT_TRUE(stream.CreateFile(Path().c_str()));
        row.record(stream);
        EXPECT_EQ(stream.GetImagesWritten(), row.imagesWritten);
        EXPECT_EQ(stream.GetSkippedCount(), row.skipped);
        ASSERT_TRUE(stream.FinishRecording());
        EXPECT_TRUE(stream.Close(false));
        const LpvFile file = Written();
        EXPECT_EQ(file.problem, "");
        EXPECT_EQ(Summary(file), row.lists);
        EXPECT_EQ(file.records.size(), row.records);
    }
}

// ---- Timed images from a client

// Images stamp the range from their time words unless it is fixed; the recording clock runs on
// from an image's end and stamps the empty images that follow it.
TEST_F(LLaserPreviewStreamTest, TimedImagesWidenTheRangeUnlessItIsFixed) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed" : "open");
        LLaserPreviewStream stream;
        ASSERT_TRUE(stream.CreateFile(Path().c_str()));
        if (fixed) {
            stream.SetTimeRange(kOrigin, kOrigin + 10'000'000);
        }
        // The first image sets the range, an earlier one lowers its start, a later one raises
        // its end to its start.
        ASSERT_TRUE(
            stream.AddImage(1, 3, TimedImage(kOrigin + 1'000'032, kOrigin + 1'200'000), 0, 0));
        ASSERT_TRUE(stream.AddImage(1, 4, TimedImage(kOrigin + 500'016, kOrigin + 600'000), 0, 0));
        ASSERT_TRUE(
            stream.AddImage(1, 4, TimedImage(kOrigin + 3'000'000, kOrigin + 3'100'032), 0, 0));
        // 250 ms later nothing comes: an empty image where the clock stands, after the end of
        // the last image; an image without words counts as none.
        Advance(250);
        ASSERT_TRUE(stream.AddImage(1, 4, XRef<LLaserPreviewImage>(), 0, 0));
        Advance(100);
        ASSERT_TRUE(stream.AddImage(1, 4, lpv_job_testing::ImageOf({}), 0, 0));
        EXPECT_EQ(stream.GetRecordingClock().TimeAt(static_cast<int32_t>(GetSysTimeUsNoResync())),
                  kOrigin + 3'450'032);
        ASSERT_TRUE(stream.FinishRecording());
        ASSERT_TRUE(stream.Close(false));

        const LpvFile file = Written();
        ASSERT_EQ(file.problem, "");
        EXPECT_EQ(file.header.startTime, fixed ? kOrigin : kOrigin + 500'016);
        EXPECT_EQ(file.header.endTime, fixed ? kOrigin + 10'000'000 : kOrigin + 3'450'032);
        EXPECT_EQ(Summary(file),
                  "2 1/0: 1000032r 1100032e; 2 1/1: 500016r 3000000r 3350032e 3450032e");
    }
}

// ---- Closing

// Discarding leaves the header of the creation: no index position, no index, the data as it was.
TEST_F(LLaserPreviewStreamTest, CloseDiscardingLeavesNoIndex) {
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    Write(m_stream, 0, Holds(2));
    EXPECT_TRUE(m_stream.Close(true));

    const LpvFile file = Written();
    EXPECT_EQ(file.problem, "no index");
    EXPECT_EQ(file.header.indexPos, 0u);
    EXPECT_EQ(file.header.indexEnd, 0u);
    EXPECT_EQ(file.header.streamEnd, 0u);
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(file.records[0].words, (std::vector<uint32_t>{0x000100, 0x000200}));
    EXPECT_TRUE(file.tags.empty());
}

// Close resets the stream; what needs a recording then refuses.
TEST_F(LLaserPreviewStreamTest, ClosedStreamRefusesToWrite) {
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    EXPECT_TRUE(m_stream.IsRecording());
    EXPECT_EQ(m_stream.GetStartTime(), kOrigin);
    ASSERT_TRUE(m_stream.Close(false));
    EXPECT_FALSE(m_stream.IsRecording());
    EXPECT_FALSE(m_stream.IsWriting());
    EXPECT_EQ(m_stream.GetStartTime(), 0);

    const LLaserPreviewChannelPars record;
    EXPECT_FALSE(m_stream.WriteImage(0, 0, kOrigin, Holds(1).Get(), 0, 0));
    EXPECT_FALSE(m_stream.AddImage(0, 0, Holds(1), 0, 0));
    EXPECT_FALSE(m_stream.SetChannelPars(0, 0, 0, record));
    EXPECT_FALSE(m_stream.WriteAudioString(0, "x"));
    EXPECT_FALSE(m_stream.FinishRecording());
    EXPECT_EQ(ErrorOf(m_stream), "");
}

// ---- Settings refused

TEST_F(LLaserPreviewStreamTest, SettingsOutOfRangeAreRefused) {
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    const LLaserPreviewChannelPars record;
    EXPECT_FALSE(m_stream.SetChannelPars(32, 0, 0, record));
    EXPECT_FALSE(m_stream.SetChannelPars(-1, 0, 0, record));
    EXPECT_FALSE(m_stream.SetChannelPars(2, 4, 0, record));
    EXPECT_FALSE(m_stream.SetChannelPars(2, 0, 24, record));
    // A refused record creates no table for its server.
    EXPECT_EQ(m_stream.GetChannelTable(2), nullptr);
    EXPECT_FALSE(m_stream.IsRecordSet(2, 0, 0));

    EXPECT_FALSE(m_stream.SetUserData(4, "x"));
    EXPECT_FALSE(m_stream.SetUserData(-1, "x"));

    EXPECT_FALSE(m_stream.WriteImage(32, 0, kOrigin, Holds(1).Get(), 0, 0));
    EXPECT_FALSE(m_stream.WriteImage(0, -1, kOrigin, Holds(1).Get(), 0, 0));
    EXPECT_FALSE(m_stream.AddImageEntry(0, kOrigin, false)); // no channel index in use yet

    EXPECT_FALSE(m_stream.WriteAudioData(-1, "x", 1));
    EXPECT_FALSE(m_stream.WriteAudioData(0, "x", -1));
    EXPECT_FALSE(m_stream.WriteAudioData(0, nullptr, 1));
    EXPECT_FALSE(m_stream.WriteAudioData(INT32_MAX, "xy", 2));
    EXPECT_EQ(m_stream.GetSoundTrackLength(), 0);
    EXPECT_EQ(ErrorOf(m_stream), "");
    ASSERT_TRUE(m_stream.FinishRecording());
    ASSERT_TRUE(m_stream.Close(false));
    EXPECT_EQ(Written().TagNumbers(), (std::vector<int32_t>{0}));
}

// Bitmaps go to the slot asked for, or to the first free one.
TEST_F(LLaserPreviewStreamTest, BitmapSlots) {
    LLaserPreviewBitmap bitmap;
    const XAString<char> png = stream_testing::StringOf(GreyPng());
    ASSERT_FALSE(bitmap.LoadFile("a.png", &png, 1.0F, 1.0F, 0.0F, 0.0F, 1.0F).IsError());

    EXPECT_FALSE(m_stream.SetBitmap(bitmap, 4));
    EXPECT_TRUE(m_stream.SetBitmap(bitmap, 1));
    EXPECT_EQ(m_stream.GetBitmapCount(), 2);
    for (const int32_t slot : {0, 2, 3}) {
        EXPECT_TRUE(m_stream.SetBitmap(bitmap, -1));
        EXPECT_TRUE(m_stream.GetBitmap(slot).HasData()) << slot;
    }
    EXPECT_EQ(m_stream.GetBitmapCount(), 4);
    EXPECT_FALSE(m_stream.SetBitmap(bitmap, -1));
    // An empty slot given to slot 3 frees it.
    EXPECT_TRUE(m_stream.SetBitmap(LLaserPreviewBitmap(), 3));
    EXPECT_EQ(m_stream.GetBitmapCount(), 3);
}

// ---- Failures of the file

// A full disk in the middle of a recording: the write that meets it fails with the archive's
// text, and so does Close.
TEST_F(LLaserPreviewStreamTest, FullDiskMidRecordingFailsWithTheArchiveText) {
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    const XRef<LLaserPreviewImage> image = Holds(2000); // 8,006 bytes a record
    static_cast<void>(SetWriteFileRoom(20000));
    EXPECT_TRUE(m_stream.WriteImage(0, 0, kOrigin, image.Get(), 0, 0));
    EXPECT_TRUE(m_stream.WriteImage(0, 0, kOrigin + 40000, image.Get(), 0, 0));
    EXPECT_FALSE(m_stream.WriteImage(0, 0, kOrigin + 80000, image.Get(), 0, 0));
    EXPECT_EQ(ErrorOf(m_stream), "There is not enough space on the disk.\r\n");
    EXPECT_FALSE(m_stream.WriteImage(0, 0, kOrigin + 120000, image.Get(), 0, 0));
    EXPECT_FALSE(m_stream.Close(false));
    EXPECT_EQ(ErrorOf(m_stream), "There is not enough space on the disk.\r\n");
    // A new file starts without the old error.
    static_cast<void>(SetWriteFileRoom(-1));
    ASSERT_TRUE(m_stream.CreateFile(m_temp.PathOf("next.lpv").c_str()));
    EXPECT_EQ(ErrorOf(m_stream), "");
}

// A list that cannot grow records "Out of memory!"; the record is written all the same. A
// server whose record flags cannot be made keeps no table.
TEST_F(LLaserPreviewStreamTest, ShortMemory) {
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    const XRef<LLaserPreviewImage> image = Holds(2);
    {
        const ScopedAllocationFailure failure(1);
        EXPECT_FALSE(m_stream.SetChannelPars(4, 0, 0, LLaserPreviewChannelPars()));
        EXPECT_TRUE(failure.Failed());
    }
    EXPECT_EQ(m_stream.GetChannelTable(4), nullptr);
    EXPECT_EQ(ErrorOf(m_stream), "");
    {
        const ScopedAllocationFailure noList(0);
        EXPECT_FALSE(m_stream.WriteImage(1, 3, kOrigin, image.Get(), 0, 0));
        EXPECT_TRUE(noList.Failed());
    }
    EXPECT_EQ(ErrorOf(m_stream), "Out of memory!");
    EXPECT_TRUE(m_stream.GetImageList(0).IsEmpty());
    EXPECT_FALSE(m_stream.Close(false));

    const LpvFile file = Written();
    EXPECT_EQ(Summary(file), "");
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(file.records[0].words, (std::vector<uint32_t>{0x000100, 0x000200}));
}

TEST_F(LLaserPreviewStreamTest, FileThatCannotBeCreatedFails) {
    const std::string path = m_temp.PathOf("missing/show.lpv");
    EXPECT_FALSE(m_stream.CreateFile(path.c_str()));
    EXPECT_NE(ErrorOf(m_stream), "");
    EXPECT_FALSE(m_stream.IsWriting());
    EXPECT_FALSE(m_stream.IsRecording());
    EXPECT_TRUE(m_stream.GetFileName().IsEmpty());
}

// ---- The key setting

TEST_F(LLaserPreviewStreamTest, FilesAreEncipheredWithTheKeySetting) {
    {
        LRegKey key(nullptr, true);
        ASSERT_TRUE(key.WriteString(kCryptKeyValueName, "00112233445566778899aabbccddeeff"));
    }
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    ASSERT_TRUE(m_stream.FinishRecording());
    ASSERT_TRUE(m_stream.Close(false));
    LCryptKey key;
    ASSERT_TRUE(key.SetFromHex("00112233445566778899aabbccddeeff"));
    const LpvFile file = lpv_payload::Parse(FileBytes(), key);
    EXPECT_EQ(file.problem, "");
    EXPECT_EQ(file.header.indexEnd, 43u);
    // Under the default key the same file is noise.
    EXPECT_NE(lpv_payload::Parse(FileBytes()).length, 43u);

    {
        LRegKey bad(nullptr, true);
        ASSERT_TRUE(bad.WriteString(kCryptKeyValueName, "not a key"));
    }
    EXPECT_FALSE(m_stream.CreateFile(m_temp.PathOf("other.lpv").c_str()));
    EXPECT_EQ(ErrorOf(m_stream), "The setting CryptKey is not 32 hexadecimal digits!");
    EXPECT_FALSE(std::filesystem::exists(m_temp.PathOf("other.lpv")));
}

// ---- Console status

// A status line once more than 33 ticks have passed since the last one, for images with words
// and for empty ones.
TEST_F(LLaserPreviewStreamTest, StatusLinesOnceMoreThan33TicksPassed) {
    ASSERT_TRUE(m_stream.CreateFile(Path().c_str()));
    const XRef<LLaserPreviewImage> image = Holds(3);
    static_cast<void>(GetSysTicks()); // the clock runs from here at the latest
    testing::internal::CaptureStderr();
    Advance(340);
    Write(m_stream, 0, image);
    Write(m_stream, 40000, image); // in the same tick: no line
    Advance(330);
    Write(m_stream, 80000, XRef<LLaserPreviewImage>()); // 33 ticks: no line
    Advance(10);
    Write(m_stream, 120000, image, true, 0, 2, 5);
    Advance(340);
    Write(m_stream, 160000, XRef<LLaserPreviewImage>());
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, " 1:00:00,00 D    3 Srv1 Ch3 ICh0, Images: 1 (0), A: 0K, F: 0K \r"
                     " 1:00:00,03 D    3 Srv2 Ch5 ICh1, Images: 4 (0), A: 0K, F: 0K \r"
                     " 1:00:00,04 NIL (srv1, ch3, ich0), Images: 5 (0), File: 0   \r");
}

} // namespace
