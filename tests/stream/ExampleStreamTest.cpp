// The bundled example's stream (examples/primitives.lpv, recorded by vorpane_example_stream), as
// the README offers it to play: a finished, compressed recording of a few seconds of pictures on
// one channel whose display record has the fog on, with an Ogg Vorbis sound track, and small.

#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string kExampleStream = std::string(VP_SOURCE_DIR) + "/examples/primitives.lpv";

TEST(ExampleStreamTest, AFewSecondsOfPicturesWithFogAndSound) {
    std::error_code failure;
    const auto size = std::filesystem::file_size(kExampleStream, failure);
    ASSERT_FALSE(failure) << kExampleStream << ": " << failure.message();
    EXPECT_LT(size, 200u * 1024u) << "kept small for the repository";

    LLaserPreviewStream stream;
    ASSERT_TRUE(stream.OpenFile(kExampleStream.c_str()));
    const double seconds =
        static_cast<double>(stream.GetEndTime() - stream.GetStartTime()) / 1'000'000;
    EXPECT_GE(seconds, 2.5);
    EXPECT_LE(seconds, 5.0);
    EXPECT_EQ(stream.GetChannelIndexCount(), 1);
    EXPECT_GE(stream.GetImageList(0).GetCount(), 40);
    EXPECT_TRUE(stream.GetCodecPars().HasTables()) << "compressed as the recorder closed it";

    // Pictures all through it.
    auto image = std::make_unique<LLaserPreviewImage>();
    for (const double at : {0.0, 0.5, 0.9}) {
        SCOPED_TRACE(at);
        const auto time = stream.GetStartTime() + static_cast<int64_t>(at * seconds * 1'000'000);
        ASSERT_TRUE(stream.GetImage(0, time, *image));
        EXPECT_GT(image->wordCount, 100);
    }

    const LLaserPreviewChannelTable* table = stream.GetChannelTable(0);
    ASSERT_NE(table, nullptr);
    const LLaserPreviewChannelPars* channel = table->GetRecord(0, 0);
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->gfx[0].fogForce);

    ASSERT_GT(stream.GetSoundTrackLength(), 0);
    char magic[4] = {};
    ASSERT_EQ(stream.ReadAudio(magic, 1, sizeof magic), 4);
    EXPECT_EQ(std::string(magic, 4), "OggS");
}

} // namespace
