#include "stream/LOggVorbisStream.h"

#include "stream/LOggVorbisDataInterface.h"
#include "tests/support/OggFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

using ogg_fixtures::MemoryOggData;
using ogg_fixtures::OggBytes;

constexpr int32_t kTrackBytes = 264600; // 66,150 frames x 4 bytes

// Everything a reader decodes from where it is, in reads of `chunk` bytes, up to the end (a read
// of 0) or a failure (-1, recorded in `last`). `changes` counts the reads that set `changed`.
struct Decoded {
    std::vector<uint8_t> bytes;
    int32_t last = 0;
    int changes = 0;
    int firstChange = -1;       // the read that set `changed` first
    std::vector<int32_t> rates; // the rate after each read
};

Decoded DecodeAll(LOggVorbisStream& reader, int32_t chunk = 4096) {
    Decoded out;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (int read = 0;; ++read) {
        bool changed = false;
        const int32_t got = reader.Read(buffer.data(), chunk, changed);
        if (changed) {
            ++out.changes;
            if (out.firstChange < 0) {
                out.firstChange = read;
            }
        }
        out.rates.push_back(reader.GetSampleRate());
        if (got <= 0) {
            out.last = got;
            return out;
        }
        out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + got);
    }
}

// The full decode of `bytes` through a fresh reader.
std::vector<uint8_t> FullDecode(const OggBytes& bytes) {
    MemoryOggData data(bytes);
    LOggVorbisStream reader;
    EXPECT_TRUE(reader.Open(&data));
    return DecodeAll(reader).bytes;
}

TEST(LOggVorbisStreamTest, NeverOpenedReportsTheDefaultsAndFails) {
    LOggVorbisStream reader;
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetChannels(), 2);
    EXPECT_EQ(reader.GetSampleRate(), 44100);
    EXPECT_EQ(reader.GetBytesPerFrame(), 4);
    uint8_t buffer[16];
    bool changed = true;
    EXPECT_EQ(reader.Read(buffer, sizeof buffer, changed), -1);
    EXPECT_FALSE(changed);
    EXPECT_EQ(reader.Read(buffer, 0, changed), 0);
    EXPECT_EQ(reader.GetTimeUs(), -1);
    EXPECT_FALSE(reader.SeekPcm(0));
    EXPECT_FALSE(reader.Open(nullptr));
}

TEST(LOggVorbisStreamTest, NoTrackFailsToOpenAndStaysClosed) {
    MemoryOggData notOgg(OggBytes(5000, 0x5A));
    LOggVorbisStream reader;
    EXPECT_FALSE(reader.Open(&notOgg));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetSampleRate(), 44100);
    EXPECT_EQ(notOgg.closes, 0); // vorbisfile lets go without closing a source it refused
}

TEST(LOggVorbisStreamTest, DecodesTheWholeTrack) {
    MemoryOggData data(ogg_fixtures::SineTrack());
    LOggVorbisStream reader;
    ASSERT_TRUE(reader.Open(&data));
    EXPECT_TRUE(reader.IsSeekable());
    EXPECT_EQ(reader.GetChannels(), 2);
    EXPECT_EQ(reader.GetSampleRate(), 44100);
    EXPECT_EQ(reader.GetLengthInSamples(), 66150);
    EXPECT_EQ(reader.GetDurationUs(), 1500000);
    EXPECT_EQ(reader.GetDecodedLength(), kTrackBytes);
    EXPECT_GT(reader.GetCompressedLength(), 0);
    EXPECT_GT(reader.GetAverageBitRate(), 0);
    EXPECT_GT(reader.GetNominalBitRate(), 0);
    EXPECT_EQ(reader.GetTimeUs(), 0);

    const Decoded all = DecodeAll(reader);
    EXPECT_EQ(all.bytes.size(), static_cast<size_t>(kTrackBytes));
    EXPECT_EQ(all.last, 0);
    EXPECT_EQ(all.changes, 0);
    EXPECT_EQ(reader.GetTimeUs(), 1500000);

    reader.Close();
    EXPECT_EQ(data.closes, 1);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetLengthInSamples(), 0);
}

TEST(LOggVorbisStreamTest, SeekPcmLandsOnTheSampleAndSkipsASeekToWhereItIs) {
    const OggBytes track = ogg_fixtures::SineTrack();
    const std::vector<uint8_t> full = FullDecode(track);
    ASSERT_EQ(full.size(), static_cast<size_t>(kTrackBytes));

    MemoryOggData data(track);
    LOggVorbisStream reader;
    ASSERT_TRUE(reader.Open(&data));
    ASSERT_TRUE(reader.SeekPcm(44100));
    EXPECT_EQ(reader.GetTimeUs(), 1000000);

    const int seeks = data.seeks;
    EXPECT_TRUE(reader.SeekPcm(44100));
    EXPECT_EQ(data.seeks, seeks);

    const Decoded rest = DecodeAll(reader);
    EXPECT_EQ(rest.bytes, std::vector<uint8_t>(full.begin() + 176400, full.end()));
    EXPECT_FALSE(reader.SeekPcm(1000000)); // beyond the end
}

TEST(LOggVorbisStreamTest, AChainReportsTheChangeOnceWithTheNewRate) {
    const std::vector<uint8_t> first = FullDecode(ogg_fixtures::SineTrack());
    const std::vector<uint8_t> second =
        FullDecode(ogg_fixtures::EncodeSine(1.0, 22050, 2, 2, 660.0));
    ASSERT_EQ(second.size(), size_t{22050 * 4});

    MemoryOggData data(ogg_fixtures::ChainedTrack());
    LOggVorbisStream reader;
    ASSERT_TRUE(reader.Open(&data));
    EXPECT_EQ(reader.GetSampleRate(), 44100);
    EXPECT_EQ(reader.GetLengthInSamples(), 66150 + 22050);

    const Decoded all = DecodeAll(reader);
    EXPECT_EQ(all.changes, 1);
    ASSERT_GT(all.firstChange, 0);
    EXPECT_EQ(all.rates[static_cast<size_t>(all.firstChange) - 1], 44100);
    EXPECT_EQ(all.rates[static_cast<size_t>(all.firstChange)], 22050);
    EXPECT_EQ(reader.GetCurrentBitstream(), 1);
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(all.bytes, both);
}

// A source read straight through that fails once it has handed out `failAfter` bytes: within the
// track's headers (4,002 bytes) the open fails, within its audio the reads end with a failure.
TEST(LOggVorbisStreamTest, ASourceFailingPartWayThrough) {
    const OggBytes track = ogg_fixtures::SineTrack();
    {
        MemoryOggData data(track, false, 4000);
        LOggVorbisStream reader;
        EXPECT_FALSE(reader.Open(&data));
    }
    MemoryOggData data(track, false, 6000);
    LOggVorbisStream reader;
    ASSERT_TRUE(reader.Open(&data));
    const Decoded all = DecodeAll(reader);
    EXPECT_EQ(all.last, -1);
    EXPECT_LT(all.bytes.size(), static_cast<size_t>(kTrackBytes));
}

// The decoder tells a read error from the end only by errno: a source that leaves errno set on
// reads that succeed must still end the track cleanly, on a source that can seek and one that
// cannot.
TEST(LOggVorbisStreamTest, AStrayErrnoDoesNotTurnTheEndIntoAnError) {
    for (const bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seekable" : "unseekable");
        MemoryOggData data(ogg_fixtures::SineTrack(), seekable);
        data.strayErrno = EAGAIN;
        LOggVorbisStream reader;
        ASSERT_TRUE(reader.Open(&data));
        const Decoded all = DecodeAll(reader);
        EXPECT_EQ(all.bytes.size(), static_cast<size_t>(kTrackBytes));
        EXPECT_EQ(all.last, 0);
    }
}

// A source that cannot seek has no totals; vorbisfile's negative answers stay out of the fields.
TEST(LOggVorbisStreamTest, AnUnseekableSourceDecodesWithTotalsZero) {
    const OggBytes track = ogg_fixtures::SineTrack();
    MemoryOggData data(track, false);
    LOggVorbisStream reader;
    ASSERT_TRUE(reader.Open(&data));
    EXPECT_FALSE(reader.IsSeekable());
    EXPECT_EQ(reader.GetSampleRate(), 44100);
    EXPECT_EQ(reader.GetCompressedLength(), 0);
    EXPECT_EQ(reader.GetLengthInSamples(), 0);
    EXPECT_EQ(reader.GetDurationUs(), 0);
    EXPECT_EQ(reader.GetDecodedLength(), 0);
    EXPECT_GE(reader.GetAverageBitRate(), 0);
    EXPECT_FALSE(reader.SeekPcm(100));
    const Decoded all = DecodeAll(reader);
    EXPECT_EQ(all.bytes, FullDecode(track));
    EXPECT_EQ(all.last, 0);
}

} // namespace
