// Stream playback in the Super Preview window: play-lists of stream files written by the
// recorder, played on a manual microsecond clock; the end-of-stream rule, stepping, seeking from
// the host's time slider, closing, open failures and their boxes, the overlay's stream lines,
// the status reports to the bar, and the drawn picture read back from the driver.

#include "previewwindow/LSuperPreview.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "platform/ui/MessageQueue.h"
#include "platform/win/RegistryBackend.h"
#include "previewwindow/LSuperPreviewUi.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace preview_window_test;

constexpr int64_t kOrigin = LLaserPreviewStream::kTimeOrigin;

// The manual microsecond clock the playback reads.
uint32_t& PlaybackMicroseconds() {
    static uint32_t now = 5'000'000;
    return now;
}
uint32_t ReadPlaybackMicroseconds() {
    return PlaybackMicroseconds();
}

// What the bar heard, one line per report.
class RecordingStatus final : public LSuperPreviewStatusCallback {
public:
    bool HandleCommand(UINT, int, void*, void*) override { return false; }
    void SetTitle(const XAString<char>& title) override {
        reports.push_back(std::string("title ") + title.CStr());
    }
    void SetPlayState(int state, bool multiple, bool ready) override {
        reports.push_back("state " + std::to_string(state) + (multiple ? " multiple" : "") +
                          (ready ? " ready" : ""));
    }
    void SetFileIndex(int index, int count, bool automatic) override {
        reports.push_back("file " + std::to_string(index) + "/" + std::to_string(count) +
                          (automatic ? " automatic" : ""));
    }
    void SetPosition(float position, float available) override {
        reports.push_back("position " + std::to_string(position) + " " +
                          std::to_string(available));
    }
    void SetMuted(bool muted) override { reports.push_back(muted ? "muted" : "unmuted"); }

    std::vector<std::string> reports;
};

class LSuperPreviewPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
        ManualTicks() = 1000;
        PlaybackMicroseconds() = 5'000'000;
        m_preview = MakePreview();
        m_preview->SetMicrosecondSource(&ReadPlaybackMicroseconds);
        ASSERT_TRUE(OpenClient(*m_preview, 160, 120));
        m_preview->SetStatusCallback(&m_status);
    }

    void TearDown() override {
        m_preview.reset();
        static_cast<void>(SetRegistryBackend(std::move(m_previousRegistry)));
    }

    // Records `name` in the temporary folder: a stream of `duration` µs from the origin with a
    // bright square on one channel from its start; returns its path.
    std::string Record(const char* name, int64_t duration) {
        const std::string path = m_temp.PathOf(name);
        LPic picture;
        const double corners[5][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5},
                                      {-0.5, -0.5}};
        for (int i = 0; i < 200; ++i) {
            const double* a = corners[(i / 50) % 4];
            const double* b = corners[(i / 50) % 4 + 1];
            const double f = (i % 50) / 50.0;
            LPicPoint point;
            point.Init(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, 0.0, 255, 255, 255, 0,
                       false, 0, false);
            static_cast<void>(picture.Append(point));
        }
        auto image = std::make_unique<LLaserPreviewImage>();
        image->EncodePicture(picture, 0, 30000.0F, 0, 0.0F, 0.0F, 0, 0);
        LLaserPreviewStream stream;
        EXPECT_TRUE(stream.CreateFile(path.c_str()));
        stream.SetTimeRange(kOrigin, kOrigin + duration);
        EXPECT_TRUE(stream.WriteImage(0, 0, kOrigin, image.get(), 0, 0));
        EXPECT_TRUE(stream.WriteImage(0, 0, kOrigin + duration / 2, image.get(), 0, 0));
        EXPECT_TRUE(stream.FinishRecording());
        EXPECT_TRUE(stream.Close(false));
        return path;
    }

    // A file that is no stream.
    std::string Garbage(const char* name) {
        const std::string path = m_temp.PathOf(name);
        std::ofstream(path) << "not a stream";
        return path;
    }

    // Moves the manual clock on by `us` and draws a frame.
    void Run(int64_t us) {
        PlaybackMicroseconds() += static_cast<uint32_t>(us);
        m_preview->RedrawNow();
    }

    // The stream time the clock reads now.
    [[nodiscard]] int64_t Now() const {
        return m_preview->Playback().clock.TimeAt(static_cast<int32_t>(PlaybackMicroseconds()));
    }

    [[nodiscard]] int Index() const { return m_preview->Playback().currentIndex; }

    // Runs the messages posted so far.
    static void Pump() {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            DispatchMessageA(&message);
        }
    }

    TempFolder m_temp;
    std::unique_ptr<RegistryBackend> m_previousRegistry;
    std::unique_ptr<LSuperPreview> m_preview;
    RecordingStatus m_status;
};

// --- The end-of-stream rule ---

// One file loops 10 ms beyond its end; with several, each moves on a second after its end and
// the last goes back to the first.
TEST_F(LSuperPreviewPlaybackTest, EndOfStreamRuleLoopsOneFileAndMovesOnThroughSeveral) {
    ASSERT_TRUE(m_preview->AddFile(Record("one.lpv", 2'000'000).c_str()));
    ASSERT_EQ(Index(), 0);
    EXPECT_EQ(Now(), kOrigin);
    Run(2'000'000 + 9'999);
    EXPECT_EQ(Now(), kOrigin + 2'009'999);
    EXPECT_FLOAT_EQ(m_preview->Playback().position, 1.0F);
    Run(1);
    EXPECT_EQ(Index(), 0);
    EXPECT_EQ(Now(), kOrigin); // reopened at its start

    ASSERT_TRUE(m_preview->AddFile(Record("two.lpv", 1'000'000).c_str()));
    EXPECT_EQ(Index(), 0); // adding keeps the open stream
    EXPECT_EQ(m_preview->GetCaption(), "one.lpv (1 of 2)");
    Run(2'000'000 + 999'999);
    EXPECT_EQ(Index(), 0);
    Run(1);
    EXPECT_EQ(Index(), 1);
    EXPECT_EQ(m_preview->GetCaption(), "two.lpv (2 of 2)");
    Run(1'000'000 + 1'000'000);
    EXPECT_EQ(Index(), 0); // last to first
    EXPECT_FALSE(m_preview->IsPaused());
}

// Stepping: back before the first entry opens the last a second before its end (a file shorter
// than a second at its start); half a second past the end while paused opens the next file,
// still paused; to the start and near the end stay inside.
TEST_F(LSuperPreviewPlaybackTest, StepsMoveBetweenFilesAndKeepThePause) {
    ASSERT_TRUE(m_preview->AddFile(Record("a.lpv", 3'000'000).c_str()));
    ASSERT_TRUE(m_preview->AddFile(Record("b.lpv", 20'000'000).c_str()));
    ASSERT_TRUE(m_preview->AddFile(Record("c.lpv", 500'000).c_str()));

    ASSERT_TRUE(m_preview->Step(kPlaybackStepBackward));
    EXPECT_EQ(Index(), 2);
    EXPECT_EQ(Now(), kOrigin); // shorter than a second: its start
    ASSERT_TRUE(m_preview->Step(kPlaybackStepBackward | kPlaybackStepShort));
    EXPECT_EQ(Now(), kOrigin - 10'000); // within the margin: no switch
    ASSERT_TRUE(m_preview->Step(kPlaybackStepBackward));
    EXPECT_EQ(Index(), 1);
    EXPECT_EQ(Now(), kOrigin + 19'000'000);

    ASSERT_TRUE(m_preview->Step(kPlaybackStepNearEnd));
    EXPECT_EQ(Now(), kOrigin + 15'000'000);
    ASSERT_TRUE(m_preview->Step(kPlaybackStepToStart));
    EXPECT_EQ(Now(), kOrigin);

    m_preview->Pause();
    ASSERT_TRUE(m_preview->Seek(kOrigin + 19'800'000, true, true, false));
    ASSERT_TRUE(m_preview->Step(kPlaybackStepForward));
    ASSERT_TRUE(m_preview->Step(kPlaybackStepForward));
    EXPECT_EQ(Index(), 1); // 0.8 s beyond the end: a second is the margin with several files
    EXPECT_EQ(Now(), kOrigin + 20'800'000);
    ASSERT_TRUE(m_preview->Step(kPlaybackStepForward));
    EXPECT_EQ(Index(), 2);
    EXPECT_EQ(Now(), kOrigin);
    EXPECT_TRUE(m_preview->IsPaused());
    Run(1'000'000);
    EXPECT_EQ(Now(), kOrigin); // still paused
}

// --- Closing and open failures ---

// Closing the current file opens the entry that moved up (the first after the last); closing
// the only entry leaves no stream and an empty play-list.
TEST_F(LSuperPreviewPlaybackTest, ClosingTheCurrentFileOpensTheNext) {
    for (const char* name : {"a.lpv", "b.lpv", "c.lpv"}) {
        ASSERT_TRUE(m_preview->AddFile(Record(name, 1'000'000).c_str()));
    }
    ASSERT_TRUE(m_preview->OpenFileAt(2, false, true));
    m_preview->CloseCurrentFile();
    EXPECT_EQ(Index(), 0);
    EXPECT_EQ(m_preview->GetPlayListCount(), 2);
    EXPECT_EQ(m_preview->GetCaption(), "a.lpv (1 of 2)");
    m_preview->CloseCurrentFile();
    m_preview->CloseCurrentFile();
    EXPECT_FALSE(m_preview->IsStreamOpen());
    EXPECT_EQ(m_preview->GetPlayListCount(), 0);
    EXPECT_EQ(Index(), -1);
    EXPECT_EQ(m_preview->GetCaption(), "");
    EXPECT_FALSE(m_preview->PlayStream());
    EXPECT_FALSE(m_preview->SeekAbsolute(kOrigin, false));
}

// A file that does not open is removed with one box (its path, an empty line, the stream's
// error); the next entry is tried without a box, and when all fail the play-list ends empty.
TEST_F(LSuperPreviewPlaybackTest, FailingEntriesAreRemovedWithOneBox) {
    struct Row {
        const char* name;
        std::vector<bool> good; // per entry when entry 1 is opened: a stream, else garbage
        int openIndex;          // after the failures
        int count;
    };
    const Row rows[] = {
        {"middle fails", {true, false, true}, 1, 2},
        {"all fail", {false, false, false}, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_preview->ClosePlayback(false);
        std::vector<std::string> paths;
        for (size_t i = 0; i < row.good.size(); ++i) {
            const std::string name = std::to_string(i) + ".lpv";
            paths.push_back(Record(name.c_str(), 1'000'000));
            ASSERT_TRUE(m_preview->AddFile(paths.back().c_str()));
        }
        for (size_t i = 0; i < row.good.size(); ++i) {
            if (!row.good[i]) {
                static_cast<void>(Garbage((std::to_string(i) + ".lpv").c_str()));
            }
        }
        ScriptedResponder boxes({IDOK});
        ScopedResponder scope(boxes);
        EXPECT_FALSE(m_preview->OpenFileAt(1, false, true));
        EXPECT_EQ(Index(), row.openIndex);
        EXPECT_EQ(m_preview->GetPlayListCount(), row.count);
        const std::vector<ScriptedResponder::Box> shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, "OpenLpv failed!");
        EXPECT_EQ(shown[0].text, paths[1] + "\n\nInvalid Lpv file!");
        EXPECT_EQ(shown[0].type, MB_OK | MB_ICONERROR);
    }
}

// A stream whose data cannot be read while it plays is closed inside the paint; its box comes
// after the paint, from the posted message, and then the next entry opens without a box.
TEST_F(LSuperPreviewPlaybackTest, ReadErrorWhileDrawingShowsItsBoxAfterThePaint) {
    const std::string broken = Record("broken.lpv", 1'000'000);
    ASSERT_TRUE(m_preview->AddFile(broken.c_str()));
    ASSERT_TRUE(m_preview->AddFile(Record("next.lpv", 1'000'000).c_str()));
    Pump();
    // The index is in memory; the images are read from the file, which loses its data now.
    std::filesystem::resize_file(broken, 100);
    ScriptedResponder boxes({IDOK});
    ScopedResponder scope(boxes);
    Run(0);
    EXPECT_FALSE(m_preview->IsStreamOpen());
    EXPECT_TRUE(boxes.Boxes().empty()); // nothing shown from inside the paint
    Pump();
    const std::vector<ScriptedResponder::Box> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "OpenLpv failed!");
    EXPECT_EQ(shown[0].text.rfind(broken + "\n\n", 0), 0u) << shown[0].text;
    EXPECT_EQ(Index(), 0);
    EXPECT_EQ(m_preview->GetPlayListCount(), 1);
    EXPECT_EQ(m_preview->GetCaption(), "next.lpv");
}

}  // namespace
