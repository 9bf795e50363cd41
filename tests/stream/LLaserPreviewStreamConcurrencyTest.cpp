// A laser-preview stream used from two threads at once, as the Super Preview uses it: one thread
// decodes the sound track through the stream while another looks images up. Run under
// ThreadSanitizer as well (the program is marked TSAN).

#include "platform/win/RegistryBackend.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LOggVorbisStream.h"
#include "tests/support/Gate.h"
#include "tests/support/OggFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records a sound track and fifty generated images into one stream file, reopens it and uses that
// single stream object from two threads. One thread decodes the track through the stream while the
// other looks up every image repeatedly. The decoded bytes must equal a single-threaded decode of
// the same track from memory, and each image must equal a freshly generated copy, so disturbance
// between the two uses shows up as differing data.
constexpr int64_t kOrigin = LLaserPreviewStream::kTimeOrigin;
constexpr int32_t kImages = 50;
constexpr int64_t kImageUs = 40'000;

// Image `i`: 100 + i words, each telling the image and its place.
std::unique_ptr<LLaserPreviewImage> ImageOf(int32_t i) {
    auto image = std::make_unique<LLaserPreviewImage>();
    image->wordCount = 100 + i;
    for (int32_t w = 0; w < image->wordCount; ++w) {
        // The image number plus one fills the top byte and the word index the rest: word 5 of
        // image 2 is 0x030005. A word from another image therefore never matches.
        image->words[w] = static_cast<uint32_t>((i + 1) << 16 | w) & 0xFFFFFF;
    }
    return image;
}

std::vector<uint8_t> Decode(LOggVorbisDataInterface& data, int32_t& last) {
    std::vector<uint8_t> pcm;
    LOggVorbisStream reader;
    // Stays -2 when opening fails, which callers can tell from the 0 of a normal end.
    last = -2;
    if (!reader.Open(&data)) {
        return pcm;
    }
    std::vector<uint8_t> block(4096);
    bool changed = false;
    while ((last = reader.Read(block.data(), static_cast<int32_t>(block.size()), changed)) > 0) {
        pcm.insert(pcm.end(), block.begin(), block.begin() + last);
    }
    return pcm;
}

TEST(LLaserPreviewStreamConcurrencyTest, DecodingBesideImageLookups) {
    std::unique_ptr<RegistryBackend> previous = SetRegistryBackend(MakeMemoryRegistryBackend());
    const TempFolder temp;
    const std::string trackPath = temp.PathOf("track.ogg");
    const std::string path = temp.PathOf("show.lpv");
    const ogg_fixtures::OggBytes track = ogg_fixtures::SineTrack();
    {
        std::ofstream out(trackPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(track.data()),
                  static_cast<std::streamsize>(track.size()));
    }

    LLaserPreviewStream stream;
    ASSERT_TRUE(stream.CreateFile(path.c_str()));
    ASSERT_TRUE(stream.SetAudioFile(trackPath.c_str()));
    for (int32_t i = 0; i < kImages; ++i) {
        ASSERT_TRUE(stream.WriteImage(0, 0, kOrigin + kImageUs * i, ImageOf(i).get(), 0, 0));
    }
    ASSERT_TRUE(stream.FinishRecording());
    ASSERT_TRUE(stream.Close(false));
    ASSERT_TRUE(stream.OpenFile(path.c_str()));

    ogg_fixtures::MemoryOggData memory(track);
    int32_t memoryLast = 0;
    // Decoded before the threads start, without the stream, as the reference for the concurrent
    // result.
    const std::vector<uint8_t> expected = Decode(memory, memoryLast);
    ASSERT_EQ(memoryLast, 0);

    Gate start;
    std::vector<uint8_t> decoded;
    int32_t last = 0;
    std::thread decoder([&] {
        // Both threads wait at the gate, so neither gets a head start while the other is still
        // being created.
        start.Wait();
        decoded = Decode(stream, last);
    });
    int32_t wrong = 0;
    std::thread lookups([&] {
        start.Wait();
        auto image = std::make_unique<LLaserPreviewImage>();
        for (int32_t round = 0; round < 20; ++round) {
            for (int32_t i = 0; i < kImages; ++i) {
                const std::unique_ptr<LLaserPreviewImage> want = ImageOf(i);
                if (!stream.GetImage(0, kOrigin + kImageUs * i, *image) ||
                    image->wordCount != want->wordCount ||
                    !std::equal(want->words, want->words + want->wordCount, image->words)) {
                    ++wrong;
                }
            }
        }
    });
    start.Open();
    // The results are plain variables, each written by one thread; joining both makes them
    // readable here without a lock.
    decoder.join();
    lookups.join();

    EXPECT_EQ(last, 0);
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(wrong, 0);
    static_cast<void>(SetRegistryBackend(std::move(previous)));
}

} // namespace
