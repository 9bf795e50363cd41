// The sound track of laser-preview stream files: reading and seeking through the audio chunks,
// storing a whole file as the sound track, Ogg Vorbis tracks decoded through the stream (whole,
// and prefixes of a file still arriving), and hostile chunks. The key setting comes from a
// registry store in memory.

#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LOggVorbisDataInterface.h"
#include "stream/LOggVorbisStream.h"
#include "system/base/XRef.h"
#include "tests/stream/LpvFileFixture.h"
#include "tests/stream/LpvJobTesting.h"
#include "tests/stream/LpvPayload.h"
#include "tests/stream/StreamTesting.h"
#include "tests/support/LargestBlockWatch.h"
#include "tests/support/OggFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using lpv_job_testing::kOrigin;
using lpv_payload::Bytes;
using lpv_payload::Chunk;
using lpv_payload::Entry;
using lpv_payload::LpvFile;
using lpv_payload::PayloadBuilder;
using ogg_fixtures::MemoryOggData;

constexpr int32_t kChunk = LLaserPreviewStream::kAudioChunkBytes;

// A sound track of 20,000 bytes, each telling its place.
Bytes Track() {
    Bytes track(20'000);
    for (size_t i = 0; i < track.size(); ++i) {
        track[i] = static_cast<uint8_t>(i * 31 + i / 251);
    }
    return track;
}

// What a reader decodes in blocks of 4,096 bytes up to the end or the first failure: the PCM,
// the last result and the bytes decoded before each `changed`.
struct DecodedTrack {
    Bytes pcm;
    int32_t last = 0;
    std::vector<size_t> changedAt;
};

DecodedTrack DecodeTrack(LOggVorbisStream& reader) {
    DecodedTrack decoded;
    Bytes block(4096);
    for (;;) {
        bool changed = false;
        decoded.last = reader.Read(block.data(), static_cast<int32_t>(block.size()), changed);
        if (changed) {
            decoded.changedAt.push_back(decoded.pcm.size());
        }
        if (decoded.last <= 0) {
            return decoded;
        }
        decoded.pcm.insert(decoded.pcm.end(), block.begin(), block.begin() + decoded.last);
    }
}

DecodedTrack DecodeBytes(const Bytes& track) {
    MemoryOggData memory(track);
    LOggVorbisStream reader;
    if (!reader.Open(&memory)) {
        return {};
    }
    return DecodeTrack(reader);
}

class LLaserPreviewStreamAudioTest : public LpvFileFixture {
protected:
    [[nodiscard]] std::string PathOf(const std::string& name) const {
        return m_temp.PathOf(name.c_str());
    }

    void WriteFile(const std::string& name, const Bytes& bytes) const {
        WriteBytes(PathOf(name), bytes);
    }

    // Records a stream whose sound track is `track`, stored with SetAudioFile, and leaves its
    // file taken apart in m_recorded.
    void Record(const Bytes& track) {
        WriteFile("track.ogg", track);
        ASSERT_TRUE(m_stream.CreateFile(PathOf("show.lpv").c_str()));
        ASSERT_TRUE(m_stream.SetAudioFile(PathOf("track.ogg").c_str()));
        ASSERT_TRUE(m_stream.FinishRecording());
        ASSERT_TRUE(m_stream.Close(false));
        m_recorded = lpv_payload::Parse(lpv_payload::ReadFileBytes(PathOf("show.lpv")));
        ASSERT_EQ(m_recorded.problem, "");
    }

    // Record, then the file open for reading.
    void RecordAndOpen(const Bytes& track) {
        ASSERT_NO_FATAL_FAILURE(Record(track));
        ASSERT_TRUE(m_stream.OpenFile(PathOf("show.lpv").c_str())) << TextOf(m_stream);
    }

    static XAString<char> FileOf(const Bytes& payload) {
        return stream_testing::StringOf(
            lpv_payload::Encipher(lpv_payload::Head(), 0x5678, payload));
    }

    LLaserPreviewStream m_stream;
    LpvFile m_recorded;
};

// ---- Reading and seeking

// Each call gives bytes of one chunk only (but for completing an element that straddles a
// chunk's end), whole elements, and the position follows by their bytes.
TEST_F(LLaserPreviewStreamAudioTest, ReadsWholeElementsOfOneChunkPerCall) {
    const Bytes track = Track();
    ASSERT_NO_FATAL_FAILURE(RecordAndOpen(track));
    ASSERT_EQ(m_stream.GetSoundTrackLength(), 20'000);

    struct Call {
        size_t size;
        size_t count;
        int64_t result;
        int64_t position;
    };
    struct Row {
        const char* name;
        int32_t start;
        std::vector<Call> calls;
    };
    const Row rows[] = {
        {"bytes from 0",
         0,
         {{1, 10'000, 8192, 8192},
          {1, 10'000, 8192, 16'384},
          {1, 10'000, 3616, 20'000},
          {1, 10'000, 0, 20'000}}},
        {"up to the chunk's end, then on", 8150, {{1, 100, 42, 8192}, {1, 100, 100, 8292}}},
        {"an element straddling the chunk's end", 8190, {{4, 1000, 1, 8194}}},
        {"one and a half elements before the chunk's end", 8186, {{4, 1000, 2, 8194}}},
        {"an element cut by the track's end", 19'998, {{4, 1, 0, 19'998}}},
        {"size 0", 100, {{0, 10, 0, 100}}},
        {"count 0", 100, {{1, 0, 0, 100}}},
        // 2 x 2^63 is 0 in 64 bits: the request must not wrap to nothing.
        {"a request beyond 64 bits", 16'384, {{2, size_t{1} << 63, 1808, 20'000}}},
    };
    Bytes buffer(4 * kChunk);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(m_stream.SeekAudio(row.start, 0), 0);
        for (const Call& call : row.calls) {
            const int64_t before = m_stream.TellAudio();
            std::fill(buffer.begin(), buffer.end(), 0xEE);
            EXPECT_EQ(m_stream.ReadAudio(buffer.data(), call.size, call.count), call.result);
            EXPECT_EQ(m_stream.TellAudio(), call.position);
            const auto bytes = static_cast<size_t>(std::max<int64_t>(call.result, 0)) * call.size;
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + bytes, track.begin() + before));
        }
    }

    // The interface's slots reach the same operations; Close puts the position back to 0.
    LOggVorbisDataInterface& data = m_stream;
    EXPECT_EQ(data.Seek(5000, 0), 0);
    EXPECT_EQ(data.Tell(), 5000);
    EXPECT_EQ(data.Read(buffer.data(), 1, 10), 10);
    EXPECT_EQ(data.Close(), 0);
    EXPECT_EQ(m_stream.TellAudio(), 0);
    EXPECT_EQ(m_stream.CloseAudio(), 0);
    EXPECT_FALSE(ErrorOf(m_stream).IsError());
}

TEST_F(LLaserPreviewStreamAudioTest, SeeksWithinTheAvailableBytes) {
    ASSERT_NO_FATAL_FAILURE(RecordAndOpen(Track()));
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Row {
        int64_t offset;
        int32_t origin;
        int32_t result;
        int64_t position;
    };
    const Row rows[] = {
        {-5, 0, -1, 0},     {10, 1, 0, 8202},       {-100, 2, 0, 19'900},
        {1, 2, -1, 20'000}, {0, 3, -1, 8192},       {kMax, 1, -1, 20'000},
        {kMin, 1, -1, 0},   {20'000, 0, 0, 20'000}, {-8192, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.offset << " from " << row.origin);
        ASSERT_EQ(m_stream.SeekAudio(8192, 0), 0);
        EXPECT_EQ(m_stream.SeekAudio(row.offset, row.origin), row.result);
        EXPECT_EQ(m_stream.TellAudio(), row.position);
    }
}

// Every open and Close forgets the read position and the cached chunk: another file's bytes at
// the same offsets read as its own.
TEST_F(LLaserPreviewStreamAudioTest, OpeningAndClosingForgetThePositionAndTheChunk) {
    const Bytes first = Track();
    Bytes second = first;
    for (uint8_t& byte : second) {
        byte = static_cast<uint8_t>(~byte);
    }
    ASSERT_NO_FATAL_FAILURE(RecordAndOpen(first));
    const std::string firstPath = PathOf("first.lpv");
    std::filesystem::rename(PathOf("show.lpv"), firstPath);
    ASSERT_NO_FATAL_FAILURE(Record(second));

    uint8_t buffer[100];
    ASSERT_TRUE(m_stream.OpenFile(firstPath.c_str()));
    ASSERT_EQ(m_stream.SeekAudio(5000, 0), 0);
    ASSERT_EQ(m_stream.ReadAudio(buffer, 1, sizeof buffer), 100);
    ASSERT_TRUE(m_stream.OpenFile(PathOf("show.lpv").c_str()));
    EXPECT_EQ(m_stream.TellAudio(), 0);
    ASSERT_EQ(m_stream.SeekAudio(5000, 0), 0);
    ASSERT_EQ(m_stream.ReadAudio(buffer, 1, sizeof buffer), 100);
    EXPECT_TRUE(std::equal(buffer, buffer + 100, second.begin() + 5000));

    ASSERT_TRUE(m_stream.Close(false));
    EXPECT_EQ(m_stream.TellAudio(), 0);
    EXPECT_EQ(m_stream.ReadAudio(buffer, 1, sizeof buffer), 0);
}

// A recording writes its sound track but never reads it (a seek would move where its next
// record goes); a closed stream has none.
TEST_F(LLaserPreviewStreamAudioTest, OnlyAStreamOpenForReadingReads) {
    uint8_t buffer[16] = {};
    EXPECT_EQ(m_stream.ReadAudio(buffer, 1, sizeof buffer), 0);
    ASSERT_TRUE(m_stream.CreateFile(PathOf("show.lpv").c_str()));
    const Bytes track = Track();
    ASSERT_TRUE(m_stream.WriteAudioData(0, track.data(), 100));
    ASSERT_EQ(m_stream.SeekAudio(0, 0), 0);
    EXPECT_EQ(m_stream.ReadAudio(buffer, 1, sizeof buffer), -1);
    ASSERT_TRUE(m_stream.WriteAudioData(100, track.data() + 100, 100));
    ASSERT_TRUE(m_stream.FinishRecording());
    ASSERT_TRUE(m_stream.Close(false));
    const LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(PathOf("show.lpv")));
    ASSERT_EQ(file.problem, "");
    ASSERT_EQ(file.records.size(), 2U);
    EXPECT_EQ(file.records[1].offset, 100);
}

// ---- Storing a file as the sound track

TEST_F(LLaserPreviewStreamAudioTest, SetAudioFileStoresTheWholeFile) {
    const Bytes track = Track();
    WriteFile("whole.ogg", track);
    WriteFile("empty.ogg", {});
    const std::string path = PathOf("whole.ogg");

    // Not recording: closed, or open for reading.
    EXPECT_FALSE(m_stream.SetAudioFile(path.c_str()));
    ASSERT_NO_FATAL_FAILURE(RecordAndOpen(Bytes(10, 1)));
    EXPECT_FALSE(m_stream.SetAudioFile(path.c_str()));
    EXPECT_EQ(m_stream.GetSoundTrackLength(), 10);

    // A sound track already begun.
    ASSERT_TRUE(m_stream.CreateFile(PathOf("begun.lpv").c_str()));
    ASSERT_TRUE(m_stream.WriteAudioData(0, track.data(), 100));
    EXPECT_FALSE(m_stream.SetAudioFile(path.c_str()));
    ASSERT_TRUE(m_stream.FinishRecording());
    ASSERT_TRUE(m_stream.Close(false));
    const LpvFile begun = lpv_payload::Parse(lpv_payload::ReadFileBytes(PathOf("begun.lpv")));
    ASSERT_EQ(begun.records.size(), 1U);
    EXPECT_EQ(begun.TagsOf(1).at(0)->first, 100);

    // A missing and an empty file write nothing; then the file: 8,192, 8,192 and 3,616 bytes at
    // 0, 8,192 and 16,384, listed in tag 1 with the length.
    ASSERT_TRUE(m_stream.CreateFile(PathOf("show.lpv").c_str()));
    EXPECT_FALSE(m_stream.SetAudioFile(PathOf("missing.ogg").c_str()));
    EXPECT_FALSE(m_stream.SetAudioFile(PathOf("empty.ogg").c_str()));
    EXPECT_FALSE(m_stream.SetAudioFile(nullptr));
    EXPECT_EQ(m_stream.GetSoundTrackLength(), 0);
    ASSERT_TRUE(m_stream.SetAudioFile(path.c_str()));
    EXPECT_EQ(m_stream.GetAudioReadPosition(), 0);
    EXPECT_FALSE(m_stream.SetAudioFile(path.c_str()));
    ASSERT_TRUE(m_stream.FinishRecording());
    ASSERT_TRUE(m_stream.Close(false));

    const LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(PathOf("show.lpv")));
    ASSERT_EQ(file.problem, "");
    ASSERT_EQ(file.records.size(), 3U);
    std::vector<Entry> listed;
    for (size_t i = 0; i < 3; ++i) {
        const lpv_payload::Record& record = file.records[i];
        const auto offset = static_cast<int32_t>(i) * kChunk;
        EXPECT_EQ(record.kind, 1);
        EXPECT_EQ(record.offset, offset);
        EXPECT_EQ(record.bytes,
                  Bytes(track.begin() + offset, track.begin() + std::min(offset + kChunk, 20'000)));
        listed.push_back({record.position, offset});
    }
    EXPECT_EQ(file.records[2].bytes.size(), 3616U);
    EXPECT_EQ(file.TagNumbers(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(file.TagsOf(1).at(0)->first, 20'000);
    EXPECT_EQ(file.TagsOf(1).at(0)->entries, listed);
}

// ---- Decoding through the stream

// An Ogg Vorbis track stored with SetAudioFile decodes through the reopened stream to the PCM of
// the same bytes in memory, also after a seek; a chain changes its bitstream at the same place.
TEST_F(LLaserPreviewStreamAudioTest, DecodesAsTheSameBytesInMemory) {
    for (const bool chained : {false, true}) {
        SCOPED_TRACE(chained ? "chained" : "one bitstream");
        const Bytes track = chained ? ogg_fixtures::ChainedTrack() : ogg_fixtures::SineTrack();
        ASSERT_NO_FATAL_FAILURE(RecordAndOpen(track));
        ASSERT_GT(m_stream.GetAudioList().GetCount(), 1);
        MemoryOggData memory(track);
        LOggVorbisStream fromStream;
        LOggVorbisStream fromMemory;
        ASSERT_TRUE(fromStream.Open(&m_stream));
        ASSERT_TRUE(fromMemory.Open(&memory));
        EXPECT_TRUE(fromStream.IsSeekable());
        EXPECT_EQ(fromStream.GetLengthInSamples(), fromMemory.GetLengthInSamples());

        const DecodedTrack a = DecodeTrack(fromStream);
        const DecodedTrack b = DecodeTrack(fromMemory);
        EXPECT_EQ(a.last, 0);
        EXPECT_EQ(a.pcm, b.pcm);
        EXPECT_EQ(a.changedAt, b.changedAt);
        if (chained) {
            EXPECT_EQ(a.changedAt.size(), 1U);
            EXPECT_EQ(fromStream.GetSampleRate(), 22'050);
        } else {
            EXPECT_EQ(a.pcm.size(), 264'600U);
        }

        ASSERT_TRUE(fromStream.SeekPcm(44'100));
        ASSERT_TRUE(fromMemory.SeekPcm(44'100));
        const DecodedTrack after = DecodeTrack(fromStream);
        EXPECT_EQ(after.pcm, DecodeTrack(fromMemory).pcm);
        EXPECT_FALSE(after.pcm.empty());

        // Letting go of the track closes it: the position goes back to 0.
        fromStream.Close();
        EXPECT_EQ(m_stream.TellAudio(), 0);
        EXPECT_FALSE(ErrorOf(m_stream).IsError());
    }
}

// Prefixes of a streamable file (index first, then the chunks) through OpenMemory: with the first
// chunk there it opens; the available bytes end at the chunk being cut, which reads as the end
// for now, and the track decodes to a prefix of its PCM.
TEST_F(LLaserPreviewStreamAudioTest, PrefixesOfAFileStillArriving) {
    const Bytes track = ogg_fixtures::EncodeSine(15.0, 44'100, 2, 3, 330.0);
    ASSERT_NO_FATAL_FAILURE(Record(track));
    const Bytes payload = lpv_payload::Streamable(m_recorded);
    const Bytes file = lpv_payload::Encipher(m_recorded.head, 9, payload);
    const LpvFile streamable = lpv_payload::Parse(file);
    ASSERT_EQ(streamable.problem, "");
    const std::vector<Entry>& chunks = streamable.TagsOf(1).at(0)->entries;
    ASSERT_GE(chunks.size(), 5U);
    const Bytes full = DecodeBytes(track).pcm;
    ASSERT_FALSE(full.empty());
    // The file up to payload position `end` (whole cipher blocks).
    const auto prefix = [&file](uint32_t end) {
        return stream_testing::StringOf(Bytes(file.begin(), file.begin() + 96 + end / 8 * 8));
    };

    // The first chunk's record and 64 bytes after it: one block short asks for them.
    const uint32_t firstEnd = chunks[0].position + kChunk + 64;
    int32_t needed = -1;
    EXPECT_FALSE(m_stream.OpenMemory(prefix(firstEnd - 1), -1, &needed, true));
    EXPECT_EQ(needed, static_cast<int32_t>(firstEnd + 256));
    EXPECT_FALSE(ErrorOf(m_stream).IsError());
    ASSERT_TRUE(m_stream.OpenMemory(prefix(firstEnd + 7), -1, &needed, true));
    EXPECT_EQ(needed, 0);

    // (The first audio page that tells a sample position ends beyond 8,192 bytes: cut in chunk 1,
    // a file opens but its track yields nothing yet.)
    for (const size_t cut : {size_t{2}, size_t{4}, chunks.size() - 1}) {
        SCOPED_TRACE(testing::Message() << "cut in chunk " << cut);
        // Half-way into the chunk's bytes, at most 4,000 bytes in.
        const int64_t end = cut + 1 < chunks.size() ? chunks[cut + 1].time : track.size();
        const auto into =
            static_cast<uint32_t>(std::min<int64_t>(4000, (end - chunks[cut].time) / 2));
        ASSERT_TRUE(m_stream.OpenMemory(prefix(chunks[cut].position + into), -1, &needed, true))
            << TextOf(m_stream);
        const int64_t available = chunks[cut].time;
        EXPECT_EQ(m_stream.GetAvailableSoundTrackBytes(), available);
        EXPECT_EQ(m_stream.SeekAudio(0, 2), 0);
        EXPECT_EQ(m_stream.TellAudio(), available);
        uint8_t buffer[64];
        EXPECT_EQ(m_stream.ReadAudio(buffer, 1, sizeof buffer), 0);
        EXPECT_EQ(m_stream.TellAudio(), available);
        // Up to the cut chunk every byte reads.
        ASSERT_EQ(m_stream.SeekAudio(available - 10, 0), 0);
        EXPECT_EQ(m_stream.ReadAudio(buffer, 1, sizeof buffer), 10);
        EXPECT_TRUE(std::equal(buffer, buffer + 10, track.begin() + available - 10));

        // The reader starts where the position stands.
        EXPECT_EQ(m_stream.CloseAudio(), 0);
        LOggVorbisStream reader;
        ASSERT_TRUE(reader.Open(&m_stream));
        const DecodedTrack decoded = DecodeTrack(reader);
        EXPECT_EQ(decoded.last, 0);
        EXPECT_FALSE(decoded.pcm.empty());
        EXPECT_LT(decoded.pcm.size(), full.size());
        EXPECT_TRUE(std::equal(decoded.pcm.begin(), decoded.pcm.end(), full.begin()));
        EXPECT_FALSE(ErrorOf(m_stream).IsError());
    }
}

// ---- Hostile chunks

// A track of 40 s cut into chunks by hand, the chunk at 16,384 made hostile: reading there fails
// without allocating more than a chunk, the stream records no error of its own, and the decoder
// ends with a failure, never with the end of the track.
TEST_F(LLaserPreviewStreamAudioTest, HostileChunksFail) {
    // Long enough that opening (the headers, then the last 64 KiB) reads no hostile chunk.
    const Bytes track = ogg_fixtures::EncodeSine(40.0, 44'100, 2, 4, 550.0);
    ASSERT_GT(track.size(), 100'000U);
    const std::vector<Chunk> cut = lpv_payload::CutSoundTrack(track);
    const auto length = static_cast<int32_t>(track.size());

    struct Hostile {
        const char* name;
        // Changes the chunks before their records are made, then their list.
        std::function<void(std::vector<Chunk>&)> chunks;
        std::function<void(std::vector<Entry>&, uint32_t image)> list;
        // Where the read that fails starts.
        int32_t at;
    };
    const Hostile rows[] = {
        {"as cut", nullptr, nullptr, -1},
        {"an entry at an image record", nullptr,
         [](std::vector<Entry>& list, uint32_t image) { list[2].position = image; }, 16'384},
        {"a record whose offset disagrees", [](std::vector<Chunk>& c) { c[2].offset = 16'000; },
         [](std::vector<Entry>& list, uint32_t) { list[2].time = 16'384; }, 16'384},
        {"a 3,000-byte chunk listed as 8,192",
         [](std::vector<Chunk>& c) { c[2].bytes.resize(3000); }, nullptr, 16'384 + 5000},
        {"a block count of 0x7FFFFFFF", [](std::vector<Chunk>& c) { c[2].count = 0x7FFFFFFF; },
         nullptr, 16'384},
        {"a block of 20,000 bytes",
         [&track](std::vector<Chunk>& c) {
             c[2].bytes.assign(track.begin() + 16'384, track.begin() + 36'384);
         },
         nullptr, 16'384},
        {"a gap in the list", nullptr,
         [](std::vector<Entry>& list, uint32_t) { list.erase(list.begin() + 2); }, 16'384},
    };
    for (const Hostile& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Chunk> chunks = cut;
        if (row.chunks) {
            row.chunks(chunks);
        }
        PayloadBuilder builder;
        const uint32_t image = builder.Record(lpv_payload::RawImage({0x000100}));
        builder.Tag(lpv_payload::ListTag(3, 0, 0, {{image, kOrigin}}));
        std::vector<Entry> list = builder.AudioChunks(chunks);
        if (row.list) {
            row.list(list, image);
        }
        builder.Tag(lpv_payload::AudioTag(length, list));
        LLaserPreviewStream stream;
        ASSERT_TRUE(stream.OpenMemory(FileOf(builder.Payload(kOrigin, kOrigin + 40'000)), -1,
                                      nullptr, true))
            << TextOf(stream);

        Bytes buffer(kChunk);
        if (row.at >= 0) {
            ASSERT_EQ(stream.SeekAudio(row.at, 0), 0);
            const LargestBlockWatch blocks;
            EXPECT_EQ(stream.ReadAudio(buffer.data(), 1, buffer.size()), -1);
            // A chunk's string and its block header at most.
            EXPECT_LE(LargestBlockWatch::Largest(), size_t{kChunk} + 64);
            EXPECT_EQ(stream.TellAudio(), row.at);
        }
        EXPECT_FALSE(ErrorOf(stream).IsError()) << TextOf(stream);

        EXPECT_EQ(stream.CloseAudio(), 0);
        LOggVorbisStream reader;
        EXPECT_TRUE(reader.Open(&stream));
        const DecodedTrack decoded = DecodeTrack(reader);
        EXPECT_EQ(decoded.last, row.at < 0 ? 0 : -1);
        // The image still plays.
        auto picture = std::make_unique<LLaserPreviewImage>();
        EXPECT_TRUE(stream.GetImage(0, kOrigin, *picture));
    }
}

} // namespace
