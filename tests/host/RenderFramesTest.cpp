#include "host/RenderFrames.h"

#include "host/RenderView.h"
#include "host/SceneFile.h"
#include "platform/host/Chunks.h"
#include "platform/host/Interface.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

using host::RenderFrames;
using Kind = host::RenderFrames::Kind;

class RenderFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetCOREInterface()->ResetScene();
        SetFrameRate(30); // 160 ticks a frame
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }
};

// Each of the host's time output kinds reads as its kind and is set back as it was; the range
// and the step stay whatever the kind.
TEST_F(RenderFramesTest, TheHostsKindsReadAndSetBack) {
    struct Case {
        int type;
        Kind kind;
    };
    const Case cases[] = {
        {REND_TIMESINGLE, Kind::kCurrent},
        {REND_TIMESEGMENT, Kind::kRange},
        {REND_TIMERANGE, Kind::kFrames},
    };
    Interface* core = GetCOREInterface();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        core->SetRendTimeType(c.type);
        core->SetRendStart(-320);
        core->SetRendEnd(4800);
        core->SetRendNThFrame(7);
        const RenderFrames frames = RenderFrames::FromHost();
        EXPECT_EQ(frames.kind, c.kind);
        EXPECT_EQ(frames.first, -320);
        EXPECT_EQ(frames.last, 4800);
        EXPECT_EQ(frames.nth, 7);
        EXPECT_TRUE(frames.Valid());

        core->ResetScene();
        frames.ToHost();
        EXPECT_EQ(core->GetRendTimeType(), c.type);
        EXPECT_EQ(core->GetRendStart(), -320);
        EXPECT_EQ(core->GetRendEnd(), 4800);
        EXPECT_EQ(core->GetRendNThFrame(), 7);
    }
}

// The chunk's 16 bytes, little-endian, against worked-out values, and back.
TEST_F(RenderFramesTest, TheChunksBytes) {
    RenderFrames frames;
    frames.kind = Kind::kFrames;
    frames.first = -160;  // 0xFFFFFF60
    frames.last = 0x500;  // frame 8
    frames.nth = 0x186A0; // 100000
    const std::array<uint8_t, 16> expected = {0x02, 0x00, 0x00, 0x00, 0x60, 0xFF, 0xFF, 0xFF,
                                              0x00, 0x05, 0x00, 0x00, 0xA0, 0x86, 0x01, 0x00};
    EXPECT_EQ(frames.Bytes(), expected);
    RenderFrames read;
    std::string error;
    ASSERT_TRUE(RenderFrames::FromBytes(expected.data(), expected.size(), read, error)) << error;
    EXPECT_EQ(read, frames);
}

// A chunk of another size or with values that are no frames is refused, naming what is wrong,
// and what was read before stays.
TEST_F(RenderFramesTest, ADamagedChunkIsRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* said;
    };
    const Case cases[] = {
        {"short", std::vector<uint8_t>(15, 0), "take 16 bytes, not 15"},
        {"long", std::vector<uint8_t>(17, 0), "take 16 bytes, not 17"},
        {"unknown kind", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, "kind 3"},
        {"no step", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "every 0"},
        {"step too large", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA1, 0x86, 1, 0}, "every 100001"},
        {"range backwards", {2, 0, 0, 0, 0xA0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, "160 to 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderFrames frames;
        frames.kind = Kind::kRange;
        frames.nth = 4;
        const RenderFrames before = frames;
        std::string error;
        EXPECT_FALSE(RenderFrames::FromBytes(c.bytes.data(), c.bytes.size(), frames, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(frames, before);
    }
}

// What the File menu's render and its window say of the frames, at 30 frames a second: the first
// and the last frame made, as the console names them, which a range with a step need not end on.
TEST_F(RenderFramesTest, TheFramesInWords) {
    struct Case {
        Kind kind;
        TimeValue first;
        TimeValue last;
        int nth;
        const char* text;
    };
    const Case cases[] = {
        {Kind::kCurrent, 0, 4800, 10, "frame 5 (1 frame)"},
        {Kind::kRange, 0, 0, 1, "frames 0 to 30 (31 frames)"},
        {Kind::kRange, 0, 0, 10, "frames 0 to 30, every 10th (4 frames)"},
        {Kind::kFrames, 320, 1280, 2, "frames 2 to 8, every 2nd (4 frames)"},
        {Kind::kFrames, 320, 1280, 3, "frames 2 to 8, every 3rd (3 frames)"},
        {Kind::kFrames, 0, 160 * 40, 21, "frames 0 to 21, every 21st (2 frames)"},
        {Kind::kFrames, 0, 160 * 40, 11, "frames 0 to 33, every 11th (4 frames)"},
        {Kind::kFrames, 0, 160 * 5, 10, "frame 0 (1 frame)"},
        {Kind::kFrames, -160, -160, 1, "frame -1 (1 frame)"},
        {Kind::kFrames, -160 * 1000000, 160 * 1000000, 99999,
         "frames -1000000 to 999980, every 99999th (21 frames)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RenderFrames frames;
        frames.kind = c.kind;
        frames.first = c.first;
        frames.last = c.last;
        frames.nth = c.nth;
        EXPECT_EQ(host::RenderFramesText(frames, Interval(0, 30 * 160), 5 * 160), c.text);
        // The render walks the frames its words name (the console says its first and last).
        Interface* core = GetCOREInterface();
        core->SetAnimRange(Interval(0, 30 * 160));
        core->SetTime(5 * 160);
        frames.ToHost();
        const host::FrameWalk walk = host::RenderView::Frames();
        const std::string said = host::RenderFramesText(frames, core->GetAnimRange(), 5 * 160);
        const std::string first = std::to_string(walk.At(0) / 160);
        const std::string named =
            walk.count == 1 ? "frame " + first
                            : "frames " + first + " to " + std::to_string(walk.Last() / 160);
        EXPECT_EQ(said.substr(0, named.size()), named);
        EXPECT_NE(said.find("(" + std::to_string(walk.count) + " frame"), std::string::npos);
    }
}

// A saved scene keeps the host's frames as they were when it was saved; a file saved before it
// kept them has none, and one whose frames are damaged is refused, naming the file.
TEST_F(RenderFramesTest, ASavedSceneKeepsTheFrames) {
    TempFolder folder;
    const std::string source = folder.PathOf("scene.vpscene");
    std::ofstream(source) << "box A 1 1 1\n";
    RenderFrames chosen;
    chosen.kind = Kind::kFrames;
    chosen.first = 160;
    chosen.last = 1600;
    chosen.nth = 3;
    chosen.ToHost();
    const std::string saved = folder.PathOf("scene.vps");
    bool failedClass = false;
    std::string error;
    ASSERT_TRUE(host::SaveSceneFile(saved, source, host::Plugin{}, nullptr, failedClass, error))
        << error;
    GetCOREInterface()->ResetScene();
    host::SceneFile file;
    ASSERT_TRUE(file.Read(saved, error)) << error;
    ASSERT_TRUE(file.Frames().has_value());
    EXPECT_EQ(*file.Frames(), chosen);

    // Without the chunk, and with a damaged one.
    const auto write = [&](const std::string& path, const std::vector<uint8_t>& frames) {
        ISave save;
        save.BeginChunk(host::kSourceChunk);
        save.WriteCString(source.c_str());
        save.EndChunk();
        if (!frames.empty()) {
            save.BeginChunk(host::kRenderFramesChunk);
            ULONG written = 0;
            save.Write(frames.data(), static_cast<ULONG>(frames.size()), &written);
            save.EndChunk();
        }
        std::string failure;
        EXPECT_TRUE(save.WriteFile(path, failure)) << failure;
    };
    const std::string old = folder.PathOf("old.vps");
    write(old, {});
    host::SceneFile oldFile;
    ASSERT_TRUE(oldFile.Read(old, error)) << error;
    EXPECT_FALSE(oldFile.Frames().has_value());

    const std::string damaged = folder.PathOf("damaged.vps");
    write(damaged, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    host::SceneFile damagedFile;
    error.clear();
    EXPECT_FALSE(damagedFile.Read(damaged, error));
    EXPECT_EQ(error, damaged + ": the render's frames are damaged (kind 9, ticks 0 to 0, every 1)");
}

} // namespace
