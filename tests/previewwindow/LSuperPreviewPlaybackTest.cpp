// Stream playback in the Super Preview window: play-lists of stream files written by the
// recorder, played on a manual microsecond clock; the end-of-stream rule, stepping, seeking from
// the host's time slider, closing, open failures and their boxes, the overlay's stream lines,
// the status reports to the bar, and the drawn picture read back from the driver; and the
// playback component on its own: its clock, steps and status reports without a stream.

#include "conversion/picture/LPic.h"
#include "platform/controls/FileDialog.h"
#include "platform/sound/SoundNull.h"
#include "platform/user/Menus.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Resources.h"
#include "platform/user/UiDriver.h"
#include "platform/win/RegistryBackend.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/LSuperPreviewUi.h"
#include "previewwindow/LSuperPreviewWindowHolder.h"
#include "resources/PluginResources.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/previewwindow/WindowScreenshotHost.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/OggFixtures.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/ShellLinkFixtures.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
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
    bool HandleCommand(UINT id, int, void*, void*) override { return id == claimed; }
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
        reports.push_back("position " + std::to_string(position) + " " + std::to_string(available));
    }
    void SetMuted(bool muted) override { reports.push_back(muted ? "muted" : "unmuted"); }

    std::vector<std::string> reports;
    UINT claimed = 0; // the command the bar says it handled
};

class LSuperPreviewPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
        ManualTicks() = 1000;
        PlaybackMicroseconds() = 5'000'000;
        m_preview = MakePreview();
        m_preview->Player().Playback().SetMicrosecondSource(&ReadPlaybackMicroseconds);
        m_preview->Player().Sound().SetDevice("null");
        NullSound::Reset();
        ASSERT_TRUE(OpenClient(*m_preview, 160, 120));
        m_preview->Player().Playback().SetStatusCallback(&m_status);
    }

    void TearDown() override {
        m_preview.reset();
        static_cast<void>(SetRegistryBackend(std::move(m_previousRegistry)));
    }

    // Records `name` in the temporary folder: a stream of `duration` µs from the origin with a
    // bright square on one channel from its start, with `bitmap` (none when empty) in bitmap
    // slot 0, the protections mask `protections` and the bytes of `sound` (none when empty) as
    // its sound track; returns its path.
    std::string Record(const char* name, int64_t duration,
                       const LLaserPreviewBitmap& bitmap = LLaserPreviewBitmap(),
                       uint32_t protections = 0, const std::vector<uint8_t>& sound = {}) {
        const std::string path = m_temp.PathOf(name);
        const std::unique_ptr<LLaserPreviewImage> image = test_support::SquareStreamImage();
        LLaserPreviewStream stream;
        EXPECT_TRUE(stream.CreateFile(path.c_str()));
        stream.SetTimeRange(kOrigin, kOrigin + duration);
        if (bitmap.HasData()) {
            EXPECT_TRUE(stream.SetBitmap(bitmap, 0));
        }
        if (protections != 0) {
            EXPECT_TRUE(stream.AddProtections(protections));
        }
        EXPECT_TRUE(stream.WriteImage(0, 0, kOrigin, image.get(), 0, 0));
        EXPECT_TRUE(stream.WriteImage(0, 0, kOrigin + duration / 2, image.get(), 0, 0));
        if (!sound.empty()) {
            EXPECT_TRUE(stream.WriteAudioData(0, sound.data(), static_cast<int32_t>(sound.size())));
        }
        EXPECT_TRUE(stream.Close(false));
        return path;
    }

    // Records `name` as Record does (two seconds of images), but with `start` to `end` as the
    // time range its header gives.
    std::string RecordRange(const char* name, int64_t start, int64_t end) {
        const std::string path = m_temp.PathOf(name);
        const std::unique_ptr<LLaserPreviewImage> image = test_support::SquareStreamImage();
        LLaserPreviewStream stream;
        EXPECT_TRUE(stream.CreateFile(path.c_str()));
        stream.SetTimeRange(start, end);
        EXPECT_TRUE(stream.WriteImage(0, 0, kOrigin, image.get(), 0, 0));
        EXPECT_TRUE(stream.WriteImage(0, 0, kOrigin + 1'000'000, image.get(), 0, 0));
        EXPECT_TRUE(stream.Close(false));
        return path;
    }

    // The reports of files the end-of-stream rule opened.
    [[nodiscard]] int AutomaticSwitches() const {
        return static_cast<int>(std::count_if(
            m_status.reports.begin(), m_status.reports.end(), [](const std::string& report) {
                return report.find(" automatic") != std::string::npos;
            }));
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
        return m_preview->Player().Playback().Clock().TimeAt(
            static_cast<int32_t>(PlaybackMicroseconds()));
    }

    [[nodiscard]] int Index() const {
        return m_preview->Player().Playback().PlayList().CurrentIndex();
    }

    // Runs the messages posted so far.
    static void Pump() {
        MSG message{};
        MessagePass pass;
        while (pass.Next(&message) != FALSE) {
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
    ASSERT_TRUE(m_preview->Player().AddFile(Record("one.lpv", 2'000'000).c_str()));
    ASSERT_EQ(Index(), 0);
    EXPECT_EQ(Now(), kOrigin);
    Run(2'000'000 + 9'999);
    EXPECT_EQ(Now(), kOrigin + 2'009'999);
    EXPECT_FLOAT_EQ(m_preview->Player().Playback().Position(), 1.0F);
    Run(1);
    EXPECT_EQ(Index(), 0);
    EXPECT_EQ(Now(), kOrigin); // reopened at its start

    ASSERT_TRUE(m_preview->Player().AddFile(Record("two.lpv", 1'000'000).c_str()));
    EXPECT_EQ(Index(), 0); // adding keeps the open stream
    EXPECT_EQ(m_preview->GetCaption(), "one.lpv (1 of 2)");
    Run(2'000'000 + 999'999);
    EXPECT_EQ(Index(), 0);
    Run(1);
    EXPECT_EQ(Index(), 1);
    EXPECT_EQ(m_preview->GetCaption(), "two.lpv (2 of 2)");
    Run(1'000'000 + 1'000'000);
    EXPECT_EQ(Index(), 0); // last to first
    EXPECT_FALSE(m_preview->Player().IsPaused());
}

// Streams whose header puts them at an end as they open (an end of -1, a start of 2^62 before
// the end the images give) are not opened again from inside their own frame, and a play-list of
// nothing else pauses once each entry has opened, instead of opening them in turn for ever; a
// good stream added to it plays. Ranges at either end of the 64-bit time line neither wrap nor
// end early, when played, stepped near the end or sought to their middle.
TEST_F(LSuperPreviewPlaybackTest, StreamsAtAnEndWhenOpenedStopInsteadOfSpinning) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Row {
        const char* name;
        int64_t start;
        int64_t end;
        bool ended;
        int64_t nearEnd; // where a step near the end lands
    };
    const Row rows[] = {
        {"end-1.lpv", kOrigin, -1, true, kOrigin},
        {"start2^62.lpv", int64_t{1} << 62, kOrigin + 2'000'000, true, int64_t{1} << 62},
        {"last.lpv", kMax - 5'000, kMax, false, kMax - 1'250},
        {"first.lpv", kMin, kOrigin, false, kOrigin - 5'000'000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_preview->Player().ClosePlayback(false);
        m_status.reports.clear();
        ASSERT_TRUE(m_preview->Player().AddFile(RecordRange(row.name, row.start, row.end).c_str()));
        for (int frame = 0; frame < 5; ++frame) {
            Run(10'000);
        }
        EXPECT_EQ(Index(), 0);
        EXPECT_EQ(m_preview->Player().IsPaused(), row.ended);
        EXPECT_EQ(AutomaticSwitches(), 0);
        m_preview->Pause();
        ASSERT_TRUE(m_preview->Player().Step(kPlaybackStepNearEnd));
        EXPECT_EQ(Now(), row.nearEnd);
        m_preview->SeekFraction(0.5F);
        EXPECT_GE(Now(), std::min(row.start, row.end));
        EXPECT_LE(Now(), std::max(row.start, row.end));
    }

    m_preview->Player().ClosePlayback(false);
    m_status.reports.clear();
    for (const char* name : {"a.lpv", "b.lpv", "c.lpv"}) {
        ASSERT_TRUE(m_preview->Player().AddFile(RecordRange(name, kOrigin, -1).c_str()));
    }
    EXPECT_TRUE(m_preview->Player().IsPaused());
    m_preview->Play();
    for (int frame = 0; frame < 10; ++frame) {
        Run(10'000);
    }
    EXPECT_TRUE(m_preview->Player().IsPaused());
    EXPECT_EQ(Index(), 2);
    EXPECT_EQ(AutomaticSwitches(), 2);

    ASSERT_TRUE(m_preview->Player().AddFile(Record("good.lpv", 2'000'000).c_str()));
    m_preview->Play();
    Run(10'000);
    EXPECT_EQ(Index(), 3);
    Run(10'000);
    EXPECT_EQ(Index(), 3);
    EXPECT_FALSE(m_preview->Player().IsPaused());
}

// Stepping: back before the first entry opens the last a second before its end (a file shorter
// than a second at its start); half a second past the end while paused opens the next file,
// still paused; to the start and near the end stay inside.
TEST_F(LSuperPreviewPlaybackTest, StepsMoveBetweenFilesAndKeepThePause) {
    ASSERT_TRUE(m_preview->Player().AddFile(Record("a.lpv", 3'000'000).c_str()));
    ASSERT_TRUE(m_preview->Player().AddFile(Record("b.lpv", 20'000'000).c_str()));
    ASSERT_TRUE(m_preview->Player().AddFile(Record("c.lpv", 500'000).c_str()));

    ASSERT_TRUE(m_preview->Player().Step(kPlaybackStepBackward));
    EXPECT_EQ(Index(), 2);
    EXPECT_EQ(Now(), kOrigin); // shorter than a second: its start
    ASSERT_TRUE(m_preview->Player().Step(kPlaybackStepBackward | kPlaybackStepShort));
    EXPECT_EQ(Now(), kOrigin - 10'000); // within the margin: no switch
    ASSERT_TRUE(m_preview->Player().Step(kPlaybackStepBackward));
    EXPECT_EQ(Index(), 1);
    EXPECT_EQ(Now(), kOrigin + 19'000'000);

    ASSERT_TRUE(m_preview->Player().Step(kPlaybackStepNearEnd));
    EXPECT_EQ(Now(), kOrigin + 15'000'000);
    ASSERT_TRUE(m_preview->Player().Step(kPlaybackStepToStart));
    EXPECT_EQ(Now(), kOrigin);

    m_preview->Pause();
    ASSERT_TRUE(m_preview->Player().Seek(kOrigin + 19'800'000, true, true, false));
    ASSERT_TRUE(m_preview->Player().Step(kPlaybackStepForward));
    ASSERT_TRUE(m_preview->Player().Step(kPlaybackStepForward));
    EXPECT_EQ(Index(), 1); // 0.8 s beyond the end: a second is the margin with several files
    EXPECT_EQ(Now(), kOrigin + 20'800'000);
    ASSERT_TRUE(m_preview->Player().Step(kPlaybackStepForward));
    EXPECT_EQ(Index(), 2);
    EXPECT_EQ(Now(), kOrigin);
    EXPECT_TRUE(m_preview->Player().IsPaused());
    Run(1'000'000);
    EXPECT_EQ(Now(), kOrigin); // still paused
}

// Dropped stream files join the play-list in natural order (other files are passed over); a
// drop without Shift or Ctrl replaces the play-list.
TEST_F(LSuperPreviewPlaybackTest, DroppedStreamFilesFormThePlayList) {
    const std::string b = Record("b.lpv", 1'000'000);
    const std::string a10 = Record("a10.lpv", 1'000'000);
    const std::string a9 = Record("a9.LPV", 1'000'000);
    const std::string text = Garbage("notes.txt");
    const char* files[] = {b.c_str(), a10.c_str(), text.c_str(), a9.c_str()};
    ASSERT_TRUE(DriverDropFiles(m_preview->GetSafeHwnd(), files, 4, POINT{10, 10}));
    Pump();
    ASSERT_EQ(m_preview->Player().GetPlayListCount(), 3);
    EXPECT_EQ(m_preview->GetCaption(), "a9.LPV (1 of 3)");
    EXPECT_EQ(std::string(m_preview->Player().Playback().PlayList().Entry(1).path.CStr()), a10);
    EXPECT_EQ(std::string(m_preview->Player().Playback().PlayList().Entry(2).path.CStr()), b);

    ASSERT_TRUE(DriverDropFiles(m_preview->GetSafeHwnd(), files, 1, POINT{10, 10}));
    Pump();
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 1);
    EXPECT_EQ(m_preview->GetCaption(), "b.lpv");
}

// Dropped settings files load, dropped images go into the first free background; a settings
// file that does not load shows its box.
TEST_F(LSuperPreviewPlaybackTest, DroppedSettingsAndImagesApply) {
    const LSuperPreviewParsGlobals globals; // the published values the loads go to
    PngSpec grey;
    grey.rows = {200, 200, 200};
    const ImageBytes png = EncodePng(grey);
    const std::string image = m_temp.PathOf("grey.png");
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const std::string bad = Garbage("bad.lpp");
    const std::string settings = m_temp.PathOf("show.lpp");
    const auto drop = [this](const std::string& path) {
        XArray<XAString<char>> list;
        EXPECT_TRUE(list.Append(XAString<char>(path.c_str())));
        return m_preview->Player().OpenDroppedFiles(list, true);
    };

    ASSERT_TRUE(drop(image));
    ASSERT_TRUE(m_preview->Textures().UserBackground(0).HasData());
    ASSERT_TRUE(m_preview->SaveSettings(settings.c_str()));
    m_preview->Textures().UserBackground(0).Clear();
    ASSERT_TRUE(drop(settings));
    EXPECT_TRUE(m_preview->Textures().UserBackground(0).HasData());

    ScriptedResponder boxes({IDOK});
    ScopedResponder scope(boxes);
    EXPECT_TRUE(drop(bad));
    const std::vector<ScriptedResponder::Box> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Load failed!");
    EXPECT_EQ(shown[0].text.rfind(bad + "\n\n", 0), size_t{0});
}

// A drop goes on past what fails and tells the failures in one box: an image that does not load
// before a good stream (the stream plays), a folder of 2,000 files that are no streams and a pipe
// named as one (one box that names the first ten and counts the rest; the pipe does not block),
// a valid JPEG too large to be a picture (its size is the reason).
TEST_F(LSuperPreviewPlaybackTest, ADropGoesOnPastFailuresAndTellsThemInOneBox) {
    const LSuperPreviewParsGlobals globals; // the published values the image loads go to
    const std::string image = Garbage("a.png");
    const std::string stream = Record("b.lpv", 1'000'000);
    ScriptedResponder boxes;
    ScopedResponder scope(boxes);
    XArray<XAString<char>> list;
    ASSERT_TRUE(list.Append(XAString<char>(stream.c_str())));
    ASSERT_TRUE(list.Append(XAString<char>(image.c_str())));
    EXPECT_FALSE(m_preview->Player().OpenDroppedFiles(list, true));
    EXPECT_EQ(m_preview->GetCaption(), "b.lpv");
    ASSERT_EQ(boxes.Boxes().size(), 1U);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Load failed");
    EXPECT_EQ(boxes.Boxes()[0].text, image + "\n\nCannot read image! (invalid/unknown format)");

    const std::filesystem::path folder = m_temp.Path() / "bad";
    std::filesystem::create_directory(folder);
    for (int i = 0; i < 2'000; ++i) {
        std::ofstream(folder / ("x" + std::to_string(i) + ".lpv")) << "not a stream";
    }
    const std::string pipe = (folder / "x0.pipe.lpv").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folderName = folder.string();
    const char* files[] = {folderName.c_str()};
    ASSERT_TRUE(DriverDropFiles(m_preview->GetSafeHwnd(), files, 1, POINT{10, 10}));
    Pump();
    const std::vector<ScriptedResponder::Box> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2U);
    const ScriptedResponder::Box& box = shown[1];
    // The box names each file as the user reads it, and so do the reasons.
    EXPECT_EQ(box.caption, "OpenLpv failed!");
    EXPECT_EQ(box.text.rfind("2001 of the dropped files could not be loaded:\n\n" +
                                 (folder / "x0.lpv").string() + "\nInvalid Lpv file!\n\n",
                             0),
              0U)
        << box.text;
    EXPECT_NE(box.text.find(pipe + "\n" + pipe + ": a pipe, not a file!"), std::string::npos);
    EXPECT_TRUE(box.text.ends_with("\n\n... and 1991 more.")) << box.text;
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 0);

    const ImageBytes huge = WithJpegSize(EncodeJpeg(16, 8, SolidRgb(16, 8, 1, 2, 3)), 9000, 9000);
    const std::string jpeg = m_temp.PathOf("huge.jpg");
    std::ofstream(jpeg, std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()),
               static_cast<std::streamsize>(huge.size()));
    const char* image2[] = {jpeg.c_str()};
    ASSERT_TRUE(DriverDropFiles(m_preview->GetSafeHwnd(), image2, 1, POINT{10, 10}));
    Pump();
    ASSERT_EQ(boxes.Boxes().size(), 3U);
    EXPECT_EQ(boxes.Boxes()[2].text,
              jpeg + "\n\nCannot read image! (9000 x 9000 pixels, more than 67108864 in all)");
}

// The open dialog: several stream files at once, the window's modal scope held and a second
// dialog refused while it is open; without "append" the playback is replaced only after a
// choice, a cancel changes nothing.
TEST_F(LSuperPreviewPlaybackTest, OpenDialogAddsTheChosenFiles) {
    class Chooser final : public FileDialogResponder {
    public:
        bool Answer(const OPENFILENAMEA&, bool, std::string&) override { return false; }
        bool AnswerMany(const OPENFILENAMEA& dialog, std::vector<std::string>& chosen) override {
            flags = dialog.Flags;
            extension = dialog.lpstrDefExt != nullptr ? dialog.lpstrDefExt : "";
            nesting = preview->GetModalNesting();
            secondDialog = preview->Player().OpenFileDialog(true);
            chosen = files;
            return !files.empty();
        }
        LSuperPreview* preview = nullptr;
        std::vector<std::string> files;
        DWORD flags = 0;
        std::string extension;
        int nesting = 0;
        bool secondDialog = true;
    } chooser;
    chooser.preview = m_preview.get();
    FileDialogResponder* previous = SetFileDialogResponder(&chooser);

    ASSERT_TRUE(m_preview->Player().AddFile(Record("old.lpv", 1'000'000).c_str()));
    EXPECT_FALSE(m_preview->Player().OpenFileDialog(false)); // cancelled
    EXPECT_EQ(m_preview->GetCaption(), "old.lpv");
    chooser.files = {WindowsPath(Record("b.lpv", 1'000'000)),
                     WindowsPath(Record("a.lpv", 1'000'000))};
    EXPECT_TRUE(m_preview->Player().OpenFileDialog(true));
    EXPECT_EQ(chooser.flags, 0x88120Cu);
    EXPECT_EQ(chooser.extension, "lpv");
    EXPECT_EQ(chooser.nesting, 1);
    EXPECT_FALSE(chooser.secondDialog);
    EXPECT_EQ(m_preview->GetModalNesting(), 0);
    EXPECT_EQ(m_preview->GetCaption(), "old.lpv (1 of 3)");
    EXPECT_TRUE(m_preview->Player().OpenFileDialog(false));
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 2);
    EXPECT_EQ(m_preview->GetCaption(), "b.lpv (1 of 2)");
    SetFileDialogResponder(previous);
}

// --- Closing and open failures ---

// Closing the current file opens the entry that moved up (the first after the last); closing
// the only entry leaves no stream and an empty play-list.
TEST_F(LSuperPreviewPlaybackTest, ClosingTheCurrentFileOpensTheNext) {
    for (const char* name : {"a.lpv", "b.lpv", "c.lpv"}) {
        ASSERT_TRUE(m_preview->Player().AddFile(Record(name, 1'000'000).c_str()));
    }
    ASSERT_TRUE(m_preview->Player().OpenFileAt(2, false, true));
    m_preview->Player().CloseCurrentFile();
    EXPECT_EQ(Index(), 0);
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 2);
    EXPECT_EQ(m_preview->GetCaption(), "a.lpv (1 of 2)");
    m_preview->Player().CloseCurrentFile();
    m_preview->Player().CloseCurrentFile();
    EXPECT_FALSE(m_preview->Player().Playback().IsOpen());
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 0);
    EXPECT_EQ(Index(), -1);
    EXPECT_EQ(m_preview->GetCaption(), "");
    EXPECT_FALSE(m_preview->Player().PlayStream());
    EXPECT_FALSE(m_preview->Player().SeekAbsolute(kOrigin, false));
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
        m_preview->Player().ClosePlayback(false);
        std::vector<std::string> paths;
        for (size_t i = 0; i < row.good.size(); ++i) {
            const std::string name = std::to_string(i) + ".lpv";
            paths.push_back(Record(name.c_str(), 1'000'000));
            ASSERT_TRUE(m_preview->Player().AddFile(paths.back().c_str()));
        }
        for (size_t i = 0; i < row.good.size(); ++i) {
            if (!row.good[i]) {
                static_cast<void>(Garbage((std::to_string(i) + ".lpv").c_str()));
            }
        }
        ScriptedResponder boxes({IDOK});
        ScopedResponder scope(boxes);
        EXPECT_FALSE(m_preview->Player().OpenFileAt(1, false, true));
        EXPECT_EQ(Index(), row.openIndex);
        EXPECT_EQ(m_preview->Player().GetPlayListCount(), row.count);
        const std::vector<ScriptedResponder::Box> shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, "OpenLpv failed!");
        EXPECT_EQ(shown[0].text, paths[1] + "\n\nInvalid Lpv file!");
        EXPECT_EQ(shown[0].type, MB_OK | MB_ICONERROR);
    }
}

// A shortcut adds its target; one that does not resolve is added as it stands and fails to open
// with the box.
TEST_F(LSuperPreviewPlaybackTest, ShortcutsAddTheirTargets) {
    const std::string show = Record("show.lpv", 1'000'000);
    const auto write = [&](const char* name, const shell_link_fixtures::Bytes& bytes) {
        const std::string path = m_temp.PathOf(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    ASSERT_TRUE(m_preview->Player().AddFile(
        write("show.LNK", shell_link_fixtures::Shortcut(show)).c_str()));
    EXPECT_EQ(std::string(m_preview->Player().Playback().PlayList().CurrentPath().CStr()), show);

    m_preview->Player().ClosePlayback(false);
    shell_link_fixtures::Bytes broken = shell_link_fixtures::Shortcut(show);
    broken.resize(broken.size() - 3);
    const std::string brokenPath = write("broken.lnk", broken);
    ScriptedResponder boxes({IDOK});
    ScopedResponder scope(boxes);
    EXPECT_FALSE(m_preview->Player().AddFile(brokenPath.c_str()));
    const std::vector<ScriptedResponder::Box> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "OpenLpv failed!");
    EXPECT_EQ(shown[0].text.rfind(brokenPath + "\n\n", 0), size_t{0});
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 0);
}

// A stream whose data cannot be read while it plays is closed inside the paint; its box comes
// after the paint, from the posted message, and then the next entry opens without a box.
TEST_F(LSuperPreviewPlaybackTest, ReadErrorWhileDrawingShowsItsBoxAfterThePaint) {
    const std::string broken = Record("broken.lpv", 1'000'000);
    ASSERT_TRUE(m_preview->Player().AddFile(broken.c_str()));
    ASSERT_TRUE(m_preview->Player().AddFile(Record("next.lpv", 1'000'000).c_str()));
    Pump();
    // The index is in memory; the images are read from the file, which loses its data now.
    std::filesystem::resize_file(broken, 100);
    ScriptedResponder boxes({IDOK});
    ScopedResponder scope(boxes);
    Run(0);
    EXPECT_FALSE(m_preview->Player().Playback().IsOpen());
    EXPECT_TRUE(boxes.Boxes().empty()); // nothing shown from inside the paint
    Pump();
    const std::vector<ScriptedResponder::Box> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "OpenLpv failed!");
    EXPECT_EQ(shown[0].text.rfind(broken + "\n\n", 0), 0u) << shown[0].text;
    EXPECT_EQ(Index(), 0);
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 1);
    EXPECT_EQ(m_preview->GetCaption(), "next.lpv");
}

// Hostile play-lists and seeks: 10,000 entries that all fail end in an empty play-list with one
// box; seeks to either end of the 64-bit time line and odd fractions land on the stream's ends
// (or, relative and unclamped, move to the neighbouring file) without wrapping around.
TEST_F(LSuperPreviewPlaybackTest, HostileSeeksAndPlayListsEndCleanly) {
    ASSERT_TRUE(m_preview->Player().AddFile(Record("show.lpv", 2'000'000).c_str()));
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    m_preview->Pause();
    ASSERT_TRUE(m_preview->Player().Seek(kMax, true, true, false));
    EXPECT_EQ(Now(), kOrigin + 2'000'000);
    ASSERT_TRUE(m_preview->Player().Seek(kMin, true, true, false));
    EXPECT_EQ(Now(), kOrigin);
    m_preview->SeekFraction(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Now(), kOrigin);
    m_preview->SeekFraction(1e30F);
    EXPECT_EQ(Now(), kOrigin + 2'000'000);
    m_preview->SeekFraction(0.25F);
    EXPECT_EQ(Now(), kOrigin + 500'000);
    ASSERT_TRUE(m_preview->Player().Seek(kMin, false, false, false));
    EXPECT_EQ(Now(), kOrigin + 1'000'000); // the previous file (itself) a second before its end
    ASSERT_TRUE(m_preview->Player().Seek(kMax, false, false, false));
    EXPECT_EQ(Now(), kOrigin); // the next file (itself) at its start
    EXPECT_TRUE(m_preview->Player().IsPaused());

    for (int i = 0; i < 10'000; ++i) {
        ASSERT_TRUE(m_preview->Player().AddFile(
            m_temp.PathOf(("missing" + std::to_string(i)).c_str()).c_str()));
    }
    EXPECT_EQ(m_preview->GetCaption(), "show.lpv (1 of 10001)");
    ScriptedResponder boxes({IDOK});
    ScopedResponder scope(boxes);
    m_preview->Player().CloseCurrentFile();
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 0);
    EXPECT_FALSE(m_preview->Player().Playback().IsOpen());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// The host's time slider (through the window interface the plug-in's time-change callback
// drives) pauses the playback and moves it, while paused even outside the stream's range and
// without opening another file; playing again brings the end-of-stream rule back.
TEST_F(LSuperPreviewPlaybackTest, HostTimeSliderMovesPausedPlaybackFreely) {
    LSuperPreviewWindowHolder holder;
    LSuperPreview* preview = holder.GetPreview();
    ASSERT_NE(preview, nullptr);
    preview->FrameClock().SetTickSource(&ReadManualTicks);
    preview->Player().Playback().SetMicrosecondSource(&ReadPlaybackMicroseconds);
    RECT rect{0, 0, 160, 120};
    holder.Open(nullptr, &rect);
    EXPECT_EQ(holder.GetPlayListCount(), 0);
    ASSERT_TRUE(preview->Player().AddFile(Record("show.lpv", 2'000'000).c_str()));
    EXPECT_EQ(holder.GetPlayListCount(), 1);
    const auto slide = [&holder](int64_t time) {
        if (holder.GetPlayListCount() < 1) {
            return;
        }
        if (!holder.IsPaused()) {
            holder.TogglePlayPause();
        }
        holder.SeekAbsolute(time, true);
    };
    const auto now = [preview] {
        return preview->Player().Playback().Clock().TimeAt(
            static_cast<int32_t>(PlaybackMicroseconds()));
    };
    slide(kOrigin + 5'000'000);
    EXPECT_TRUE(holder.IsPaused());
    PlaybackMicroseconds() += 500'000;
    preview->RedrawNow();
    EXPECT_EQ(now(), kOrigin + 5'000'000);
    EXPECT_FLOAT_EQ(preview->Player().Playback().Position(), 1.0F);
    slide(kOrigin - 3'000'000);
    preview->RedrawNow();
    EXPECT_EQ(now(), kOrigin - 3'000'000);
    EXPECT_TRUE(preview->Player().Playback().IsOpen());

    holder.TogglePlayPause(); // play: the rule applies again at the next frame
    EXPECT_FALSE(holder.IsPaused());
    preview->RedrawNow();
    EXPECT_EQ(now(), kOrigin + 1'000'000); // reopened a second before its end
    EXPECT_FALSE(preview->Player().Playback().HasFreePosition());
}

// --- The overlay, the status reports and the picture ---

// The stream's lines of the information overlay.
TEST_F(LSuperPreviewPlaybackTest, StreamInfoLines) {
    struct Row {
        const char* name;
        bool infos;
        bool timecode;
        bool paused;
        bool muted;
        bool twoFiles;
        const char* text;
    };
    const Row rows[] = {
        {"time code", true, true, false, false, false, "1:00:00,00  show"},
        {"paused", true, true, true, true, false, "1:00:00,00  show PAUSED"},
        {"muted, two files", true, true, false, true, true, "1:00:00,00  show (1 of 2) MUTED"},
        {"no time code", true, false, true, false, false, " PAUSED"},
        {"no infos", false, true, true, true, true, ""},
    };
    const std::string show = Record("show.lpv", 1'000'000);
    const std::string other = Record("other.lpv", 1'000'000);
    ManualTicks() += 200; // the client size shown after the open has gone
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_preview->Player().ClosePlayback(false);
        ASSERT_TRUE(m_preview->Player().AddFile(show.c_str()));
        if (row.twoFiles) {
            ASSERT_TRUE(m_preview->Player().AddFile(other.c_str()));
        }
        m_preview->FrameClock().ShowInfos(row.infos, false, false);
        m_preview->Player().Playback().ShowInfo(LPreviewStreamInfo::Timecode, row.timecode);
        static_cast<void>(m_preview->Player().SetMute(row.muted));
        if (row.paused) {
            m_preview->Pause();
        }
        Run(0);
        EXPECT_EQ(m_preview->FrameClock().GetFrameInfoText(), row.text);
    }
}

// Key M switches the sound off and on again, as the menu's "Mute" does.
TEST_F(LSuperPreviewPlaybackTest, KeyMTogglesTheMute) {
    ASSERT_TRUE(m_preview->Player().AddFile(Record("show.lpv", 1'000'000).c_str()));
    for (const char* expected : {"muted", "unmuted", "muted"}) {
        m_preview->Player().DeliverStatus();
        m_status.reports.clear();
        ASSERT_TRUE(m_preview->RunKeyCommand('M', 0));
        m_preview->Player().DeliverStatus();
        EXPECT_NE(std::find(m_status.reports.begin(), m_status.reports.end(), expected),
                  m_status.reports.end())
            << expected;
    }
}

// While the frame timer runs, reports wait and go out together in the order title, mute, file
// index, play state with position; without the timer each goes out at once.
TEST_F(LSuperPreviewPlaybackTest, StatusReportsAreCoalescedAndOrdered) {
    ASSERT_TRUE(m_preview->Player().AddFile(Record("show.lpv", 1'000'000).c_str()));
    EXPECT_EQ(m_status.reports.front(), "file 0/1");
    Run(250'000);
    ASSERT_NE(m_preview->FrameClock().GetTimerId(), 0u); // a stream is open: the timer runs
    m_preview->Player().DeliverStatus();
    m_status.reports.clear();
    m_preview->Player().PostStatus(kPlaybackStatusPlayState);
    m_preview->Player().PostStatus(kPlaybackStatusFileSwitched);
    static_cast<void>(m_preview->Player().SetMute(true));
    m_preview->UpdateCaption();
    EXPECT_TRUE(m_status.reports.empty());
    m_preview->Player().DeliverStatus();
    m_preview->Player().DeliverStatus(); // nothing pending: nothing
    const std::vector<std::string> expected = {"title show.lpv", "muted", "file 0/1 automatic",
                                               "state 3 ready", "position 0.250000 1.000000"};
    EXPECT_EQ(m_status.reports, expected);

    m_status.reports.clear();
    m_preview->Stop();
    m_preview->Player().CloseAllFiles();
    m_preview->Player().DeliverStatus();
    m_preview->StopTimer();
    m_preview->Player().PostStatus(kPlaybackStatusPlayState);
    ASSERT_FALSE(m_status.reports.empty());
    EXPECT_EQ(m_status.reports.back(), "state 1");
}

// The stream's image is drawn (read back from the driver); a live picture handed over while the
// stream plays closes the playback at the redraw message.
TEST_F(LSuperPreviewPlaybackTest, StreamFrameIsDrawnUntilALivePictureReplacesIt) {
    const auto lit = [](const PreviewPicture& picture) {
        int count = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                count += picture.Lit(x, y) ? 1 : 0;
            }
        }
        return count;
    };
    m_preview->FrameClock().ShowInfos(false, false, false);
    Run(0);
    EXPECT_EQ(lit(Capture(*m_preview)), 0);
    ASSERT_TRUE(m_preview->Player().AddFile(Record("show.lpv", 1'000'000).c_str()));
    Run(0);
    const PreviewPicture picture = Capture(*m_preview);
    EXPECT_GT(lit(picture), 100);
    EXPECT_FALSE(picture.Lit(80, 60)); // the square's middle stays dark

    m_preview->SetLivePicturePending(true);
    m_preview->LivePicture().SetPendingPicture(XRef<LPic>(), LLivePictureValues{});
    Pump();
    EXPECT_FALSE(m_preview->Player().Playback().IsOpen());
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 0);
    Run(0);
    EXPECT_EQ(lit(Capture(*m_preview)), 0);
}

// A stream's bitmap is drawn as a background: always when the file protects it, otherwise as
// the user's background of the same number says (mode 0 hides it, mode 1 with a file of the
// user's own shows that instead, mode 1 without one and mode 2 show the stream's).
TEST_F(LSuperPreviewPlaybackTest, StreamBitmapsFollowTheUsersBackgroundModes) {
    PngSpec grey;
    grey.rows = {200, 200, 200};
    const XAString<char> png = archive_bytes::StringOf(EncodePng(grey));
    LLaserPreviewBitmap bitmap;
    ASSERT_FALSE(bitmap.LoadFile("grey.png", &png, 1, 1, 0, 0, 1).IsError());
    struct Row {
        const char* name;
        uint32_t protections;
        int mode;
        const char* userFile;
        bool shown;
    };
    const Row rows[] = {
        {"mode 0", 0, 0, "", false},
        {"mode 1 with the user's file", 0, 1, "mine.png", false},
        {"mode 1 without", 0, 1, "", true},
        {"mode 2", 0, 2, "", true},
        {"protected, mode 0", 1, 0, "", true},
    };
    m_preview->FrameClock().ShowInfos(false, false, false);
    int file = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_preview->Player().ClosePlayback(false);
        *m_preview->Pars().bgMode[0] = row.mode;
        *m_preview->Pars().bgFilename[0] = XAString<char>(row.userFile);
        const std::string name = "bitmap" + std::to_string(file++) + ".lpv";
        ASSERT_TRUE(m_preview->Player().AddFile(
            Record(name.c_str(), 1'000'000, bitmap, row.protections).c_str()));
        EXPECT_TRUE(m_preview->Gl().Slot(6).valid);
        Run(0);
        // The square's middle shows the background or nothing.
        EXPECT_EQ(Capture(*m_preview).Lit(80, 60), row.shown);
    }
    m_preview->Player().CloseAllFiles();
    EXPECT_FALSE(m_preview->Gl().Slot(6).valid);
}

// --- The sound ---

// The whole track decoded at once: the reference for what the device must play.
std::vector<uint8_t> DecodeTrack(const ogg_fixtures::OggBytes& track) {
    ogg_fixtures::MemoryOggData data(track);
    LOggVorbisStream reader;
    std::vector<uint8_t> pcm;
    if (!reader.Open(&data)) {
        return pcm;
    }
    std::vector<uint8_t> buffer(65536);
    bool changed = false;
    for (int32_t got = 0; (got = reader.Read(buffer.data(), 65536, changed)) > 0;) {
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + got);
    }
    return pcm;
}

// --- The context menu and its commands with streams ---

// The stream items are enabled with a file open; Next and Previous need a second file. The menu
// is the window's own resource, prepared as it is before it shows.
TEST_F(LSuperPreviewPlaybackTest, ContextMenuGreysFollowThePlayList) {
    static int anchor = 0;
    const auto module = reinterpret_cast<HINSTANCE>(&anchor);
    SetModuleResources(module, &FindPluginResource);
    const auto greyed = [&](std::initializer_list<UINT> ids) {
        const HMENU resource = LoadMenuA(module, MAKEINTRESOURCEA(2195));
        const HMENU popup = GetSubMenu(resource, 0);
        EXPECT_TRUE(m_preview->PrepareContextMenu(popup));
        std::vector<UINT> out;
        for (const UINT id : ids) {
            if ((GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) != 0) {
                out.push_back(id);
            }
        }
        EXPECT_EQ((GetMenuState(popup, 42059, MF_BYCOMMAND) & MF_CHECKED) != 0,
                  m_preview->Player().Playback().IsOpen() && !m_preview->Player().IsPaused());
        DestroyMenu(resource);
        return out;
    };
    const auto all = {42053u, 42057u, 42059u, 42079u, 42074u, 42075u,
                      42076u, 42077u, 42078u, 42061u, 42060u};
    ASSERT_TRUE(m_preview->Player().AddFile(Record("one.lpv", 2'000'000).c_str()));
    EXPECT_EQ(greyed(all), (std::vector<UINT>{42061u, 42060u}));
    ASSERT_TRUE(m_preview->Player().AddFile(Record("two.lpv", 2'000'000).c_str()));
    EXPECT_EQ(greyed(all), std::vector<UINT>());
    m_preview->Pause();
    EXPECT_EQ(greyed(all), std::vector<UINT>());
    SetModuleResources(module, nullptr);
}

// Forward and Backward step 2 s (0x24 and 0x28); the bar is asked first and a command it claims
// goes no further; Next File moves along the play-list.
TEST_F(LSuperPreviewPlaybackTest, MenuCommandsDriveThePlayback) {
    ASSERT_TRUE(m_preview->Player().AddFile(Record("a.lpv", 10'000'000).c_str()));
    ASSERT_TRUE(m_preview->Player().AddFile(Record("b.lpv", 10'000'000).c_str()));
    m_preview->Pause();
    ASSERT_TRUE(m_preview->Player().Seek(kOrigin + 5'000'000, true, true, false));
    const HWND window = m_preview->GetSafeHwnd();
    SendMessageA(window, WM_COMMAND, 42077, 0);
    EXPECT_EQ(Now(), kOrigin + 7'000'000);
    SendMessageA(window, WM_COMMAND, 42078, 0);
    SendMessageA(window, WM_COMMAND, 42078, 0);
    EXPECT_EQ(Now(), kOrigin + 3'000'000);
    m_status.claimed = 42077;
    SendMessageA(window, WM_COMMAND, 42077, 0);
    EXPECT_EQ(Now(), kOrigin + 3'000'000);
    m_status.claimed = 0;
    SendMessageA(window, WM_COMMAND, 42061, 0);
    EXPECT_EQ(Index(), 1);
    SendMessageA(window, WM_COMMAND, 42053, 0); // Close: the entry goes
    EXPECT_EQ(m_preview->Player().GetPlayListCount(), 1);
    SendMessageA(window, WM_COMMAND, 42057, 0); // Close All
    EXPECT_FALSE(m_preview->Player().Playback().IsOpen());
}

// The right button scrubs: a drag pauses and moves the stream 10 ms a pixel (also before its
// start: not held to the range), and the release plays on instead of opening the menu.
TEST_F(LSuperPreviewPlaybackTest, RightDragScrubsAndPlaysOnRelease) {
    ManualMilliseconds clock;
    ASSERT_TRUE(m_preview->Player().AddFile(Record("a.lpv", 10'000'000).c_str()));
    ASSERT_TRUE(m_preview->Player().Seek(kOrigin + 100'000, true, true, false));
    ASSERT_FALSE(m_preview->Player().IsPaused());
    POINT at{20, 40}; // the client is 160 x 120
    ClientToScreen(m_preview->GetSafeHwnd(), &at);
    DriverMouseButton(VK_RBUTTON, true, at.x, at.y);
    DriverMoveMouse(at.x + 50, at.y + 3);
    DriverPumpUntilIdle();
    EXPECT_TRUE(m_preview->Player().IsPaused());
    EXPECT_EQ(Now(), kOrigin + 600'000);
    DriverMoveMouse(at.x - 11, at.y);
    DriverPumpUntilIdle();
    EXPECT_EQ(Now(), kOrigin - 10'000) << "not held to the start (the end rule's margin)";
    DriverMouseButton(VK_RBUTTON, false, at.x - 11, at.y);
    DriverPumpUntilIdle(); // a menu here would end as dismissed and leave the stream paused
    EXPECT_FALSE(m_preview->Player().IsPaused());
    // The release let the button go: a move scrubs (and pauses) no more.
    DriverMoveMouse(at.x + 40, at.y);
    DriverPumpUntilIdle();
    EXPECT_FALSE(m_preview->Player().IsPaused());
}

// Screenshots of a stream are named after the file and the play position, colons and commas
// made points.
TEST_F(LSuperPreviewPlaybackTest, ScreenshotBaseNameFromFileAndPosition) {
    ASSERT_TRUE(m_preview->Player().AddFile(Record("show.lpv", 10'000'000).c_str()));
    m_preview->Pause();
    std::string name;
    m_preview->Player().ScreenshotBaseName(name);
    EXPECT_EQ(name, "show-1.00.00.00");
    ASSERT_TRUE(m_preview->Player().Seek(kOrigin + 3'720'000, true, true, false));
    m_preview->Player().ScreenshotBaseName(name);
    EXPECT_EQ(name, "show-1.00.03.18");
}

// The screenshot series takes the stream's name and play position while one is open, in the
// size's folder, and the counter only without one.
TEST_F(LSuperPreviewPlaybackTest, ScreenshotSeriesNamedAfterThePlayingStream) {
    const char* tmp = std::getenv("TMP");
    const std::string previousTmp = tmp != nullptr ? tmp : "";
    const TempFolder shots;
    setenv("TMP", shots.Path().c_str(), 1);
    ASSERT_TRUE(m_preview->MakeGlCurrent());
    ASSERT_TRUE(m_preview->Player().AddFile(Record("show.lpv", 10'000'000).c_str()));
    m_preview->Pause();
    ASSERT_TRUE(m_preview->Player().Seek(kOrigin + 3'720'000, true, true, false));
    WindowScreenshotHost host(*m_preview);
    LPreviewScreenshots screenshots(host);
    const bool streamShot = screenshots.SaveScreenshotSeries(false);
    m_preview->Player().CloseAllFiles();
    const bool numberedShot = screenshots.SaveScreenshotSeries(false);
    if (tmp != nullptr) {
        setenv("TMP", previousTmp.c_str(), 1);
    } else {
        unsetenv("TMP");
    }
    EXPECT_TRUE(streamShot);
    EXPECT_TRUE(numberedShot);
    std::vector<std::string> names;
    const std::filesystem::path series = shots.Path() / "SuperPreview" / "Bmp";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(series)) {
        if (entry.is_regular_file()) {
            names.push_back(std::filesystem::relative(entry.path(), series).string());
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"160x120/SuperPreview-0000-160x120.bmp",
                                               "160x120/show-1.00.03.18-160x120.bmp"}));
    EXPECT_EQ(screenshots.GetScreenshotCounter(), 1);
}

class LSuperPreviewSoundTest : public LSuperPreviewPlaybackTest {
protected:
    // Moves the null device's play cursor and the microsecond clock on by `us`, then draws a
    // frame (44,100 Hz stereo).
    void RunSound(int64_t us) {
        ASSERT_TRUE(NullSound::Advance(static_cast<uint32_t>(us * 44100 / 1'000'000 * 4)));
        Run(us);
    }

    [[nodiscard]] int64_t Written() {
        int64_t played = 0;
        int64_t written = 0;
        EXPECT_TRUE(m_preview->Player().Sound().GetPositions(played, written));
        return written;
    }
};

// The track plays into the WAV sink on the manual millisecond clock, pumped by the frames: each
// byte of the file is the track's byte at the same offset (so it plays at its own time), after a
// silent lead shorter than a tenth of a second; the pictures follow the device's play cursor.
TEST_F(LSuperPreviewSoundTest, TheTrackPlaysIntoTheWavFileInStep) {
    const ogg_fixtures::OggBytes track = ogg_fixtures::SineTrack();
    const std::vector<uint8_t> decoded = DecodeTrack(track);
    ASSERT_EQ(decoded.size(), size_t{264600});
    const std::string wavPath = m_temp.PathOf("played.wav");
    const std::string show = Record("show.lpv", 2'000'000, LLaserPreviewBitmap(), 0, track);
    m_preview->Player().Sound().SetDevice("wav:" + wavPath);
    {
        ManualMilliseconds milliseconds;
        ASSERT_TRUE(m_preview->Player().AddFile(show.c_str()));
        ASSERT_TRUE(m_preview->Player().Sound().HasBuffer());
        EXPECT_EQ(m_preview->Player().Sound().State().feedSize, 35280);
        for (int frame = 0; frame < 140; ++frame) {
            ManualMilliseconds::Advance(10);
            Run(10'000);
            int64_t played = 0;
            int64_t written = 0;
            ASSERT_TRUE(m_preview->Player().Sound().GetPositions(played, written));
            ASSERT_EQ(Now(), kOrigin + played / 4 * 1'000'000 / 44100);
        }
        EXPECT_EQ(m_preview->Player().Sound().State().sound.GetUnderrunCount(), 0);
        m_preview->Player().CloseAllFiles();
    }
    std::ifstream file(wavPath, std::ios::binary);
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
    ASSERT_GE(wav.size(), size_t{44 + 4 * 44100});
    const auto data = wav.begin() + 44;
    const size_t played = wav.size() - 44;
    const size_t lead =
        static_cast<size_t>(std::find_if(data, wav.end(), [](uint8_t byte) { return byte != 0; }) -
                            data) /
        4 * 4;
    EXPECT_LT(lead, size_t{17640});
    EXPECT_TRUE(std::equal(data + static_cast<ptrdiff_t>(lead), wav.end(),
                           decoded.begin() + static_cast<ptrdiff_t>(lead)));
    EXPECT_GE(played, size_t{4 * 44100 * 13 / 10});
}

// Without a sound card the stream plays at its own rate: the silent device's play cursor runs on
// the millisecond counter, and the pictures follow it as they follow a sound card, muted or not.
// Both clocks move together here, so the time code moves by the time gone by, to the frame.
TEST_F(LSuperPreviewSoundTest, TheSilentDevicePlaysTheStreamAtItsOwnRate) {
    // A frame of the track's rate (a byte position becomes a time in whole frames) and a tick.
    constexpr int64_t kTolerance = 1'000;
    const std::string show =
        Record("show.lpv", 10'000'000, LLaserPreviewBitmap(), 0, ogg_fixtures::SineTrack());
    m_preview->Player().Sound().SetDevice("silent");
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "with sound");
        ManualMilliseconds milliseconds;
        m_preview->Player().ClosePlayback(false);
        ASSERT_TRUE(m_preview->Player().AddFile(show.c_str()));
        ASSERT_TRUE(m_preview->Player().Sound().HasBuffer());
        EXPECT_LE(std::abs(Now() - kOrigin), kTolerance);
        // Muting restarts the ring, which plays again once the next frame has filled it.
        ASSERT_TRUE(m_preview->Player().SetMute(muted));
        ManualMilliseconds::Advance(10);
        Run(10'000);
        const int64_t start = Now();
        for (int frame = 1; frame <= 150; ++frame) {
            ManualMilliseconds::Advance(10);
            Run(10'000);
            ASSERT_LE(std::abs(Now() - (start + frame * 10'000)), kTolerance) << frame;
        }
        m_preview->Player().ClosePlayback(false);
        ASSERT_TRUE(m_preview->Player().SetMute(false));
    }
}

// A frame that comes later than the sound fed ahead of the silent device (a busy machine, just
// after the sound started or was muted, when a fifth of a second or two is fed) finds the ring
// run dry: the stream goes on from the time gone by, not from the sound that was fed, and keeps
// its rate after. A frame late by less than the lead finds sound and goes on the same way.
TEST_F(LSuperPreviewSoundTest, ALateFrameDoesNotHoldTheSilentDeviceBack) {
    // A frame of the track's rate (a byte position becomes a time in whole frames) and a tick.
    constexpr int64_t kTolerance = 1'000;
    struct Row {
        bool muted;
        uint32_t lateMs;
        bool runsDry; // later than the lead: 640 ms with sound here, 200 ms after muting
    };
    const Row rows[] = {
        {false, 300, false},
        {false, 700, true},
        {true, 700, true},
        {false, 2'000, true},
    };
    const std::string show =
        Record("show.lpv", 10'000'000, LLaserPreviewBitmap(), 0, ogg_fixtures::SineTrack());
    m_preview->Player().Sound().SetDevice("silent");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.muted ? "muted, " : "with sound, ") +
                     std::to_string(row.lateMs) + " ms late");
        ManualMilliseconds milliseconds;
        m_preview->Player().ClosePlayback(false);
        ASSERT_TRUE(m_preview->Player().AddFile(show.c_str()));
        ASSERT_TRUE(m_preview->Player().SetMute(row.muted));
        ManualMilliseconds::Advance(10);
        Run(10'000);
        const int64_t start = Now();
        ManualMilliseconds::Advance(row.lateMs);
        Run(int64_t{row.lateMs} * 1'000);
        EXPECT_EQ(m_preview->Player().Sound().State().sound.GetUnderrunCount() > 0, row.runsDry);
        const int64_t late = start + int64_t{row.lateMs} * 1'000;
        EXPECT_LE(std::abs(Now() - late), kTolerance);
        for (int frame = 1; frame <= 20; ++frame) {
            ManualMilliseconds::Advance(10);
            Run(10'000);
            ASSERT_LE(std::abs(Now() - (late + frame * 10'000)), kTolerance) << frame;
        }
        m_preview->Player().ClosePlayback(false);
        ASSERT_TRUE(m_preview->Player().SetMute(false));
    }
}

// The default device where no sound card opens (as in the tests' environment) plays the stream
// with the wall clock, also with the sound off; a device that does open plays it the same way.
// Each reading of the stream's time is taken within a redraw, so the wall clock is read on both
// sides of it: the time played lies between the shortest and the longest wall time the two
// readings can be apart, however long a redraw takes on a loaded machine.
TEST_F(LSuperPreviewSoundTest, TheDefaultDeviceWithoutASoundCardPlaysWithTheWallClock) {
    // A frame's rounding of the stream's time and the millisecond counter's step.
    constexpr auto kTolerance = std::chrono::milliseconds(12);
    constexpr auto kPlayFor = std::chrono::milliseconds(400);
    m_preview->Player().Playback().SetMicrosecondSource(nullptr);
    m_preview->Player().Sound().SetDevice("");
    ASSERT_TRUE(m_preview->Player().AddFile(
        Record("show.lpv", 10'000'000, LLaserPreviewBitmap(), 0, ogg_fixtures::SineTrack())
            .c_str()));
    ASSERT_TRUE(m_preview->Player().Sound().HasBuffer());
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "with sound");
        ASSERT_TRUE(m_preview->Player().SetMute(muted));
        const auto firstBefore = std::chrono::steady_clock::now();
        m_preview->RedrawNow();
        const int64_t from = m_preview->Player().Playback().Time();
        const auto firstAfter = std::chrono::steady_clock::now();
        auto lastBefore = firstAfter;
        while (lastBefore - firstAfter < kPlayFor) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lastBefore = std::chrono::steady_clock::now();
            m_preview->RedrawNow();
        }
        const int64_t to = m_preview->Player().Playback().Time();
        const auto lastAfter = std::chrono::steady_clock::now();
        const auto played = std::chrono::microseconds(to - from);
        EXPECT_GT(played, std::chrono::duration_cast<std::chrono::microseconds>(
                              lastBefore - firstAfter - kTolerance));
        EXPECT_LT(played, std::chrono::duration_cast<std::chrono::microseconds>(
                              lastAfter - firstBefore + kTolerance));
    }
}

// The feed is a fifth of a second in whole frames, at most 38,400 bytes; one pump writes one
// feed; the format line names the track.
TEST_F(LSuperPreviewSoundTest, FeedSizeFollowsTheTracksFormat) {
    struct Row {
        long rate;
        int channels;
        int32_t feed;
        const char* line;
    };
    const Row rows[] = {
        {48000, 2, 38400, "48000 Stereo "},
        {44100, 2, 35280, "44100 Stereo "},
        {22050, 1, 8820, "22050 Mono "},
    };
    m_preview->FrameClock().ShowInfos(true, false, false);
    m_preview->Player().Playback().ShowInfo(LPreviewStreamInfo::Timecode, false);
    m_preview->Player().Playback().ShowInfo(LPreviewStreamInfo::AudioFormat, true);
    ManualTicks() += 200; // the client size shown after the open has gone
    int file = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        m_preview->Player().ClosePlayback(false);
        const std::string name = "feed" + std::to_string(file++) + ".lpv";
        const ogg_fixtures::OggBytes track =
            ogg_fixtures::EncodeSine(1.0, row.rate, row.channels, 1, 440.0);
        ASSERT_TRUE(m_preview->Player().AddFile(
            Record(name.c_str(), 1'000'000, LLaserPreviewBitmap(), 0, track).c_str()));
        EXPECT_EQ(m_preview->Player().Sound().State().feedSize, row.feed);
        const int64_t before = Written();
        m_preview->Player().Sound().Pump();
        EXPECT_EQ(Written() - before, row.feed);
        Run(0);
        EXPECT_EQ(m_preview->FrameClock().GetFrameInfoText().rfind(row.line, 0), size_t{0})
            << m_preview->FrameClock().GetFrameInfoText();
    }
}

// Seeks of the decoder: a negative frame is that much silence before the track; with the clamp
// a frame beyond the track lands on its last frame and the device is fed silence; stopping
// leaves the start time at the origin and the clock without time.
TEST_F(LSuperPreviewSoundTest, SeeksFeedSilenceBeforeAndAfterTheTrack) {
    const ogg_fixtures::OggBytes track = ogg_fixtures::SineTrack();
    const std::vector<uint8_t> decoded = DecodeTrack(track);
    ASSERT_TRUE(m_preview->Player().AddFile(
        Record("show.lpv", 2'000'000, LLaserPreviewBitmap(), 0, track).c_str()));
    std::vector<uint8_t> buffer(8000, 0xAB);

    ASSERT_TRUE(m_preview->Player().Sound().Seek(-1000));
    EXPECT_EQ(m_preview->Player().Sound().State().position, -1000);
    EXPECT_EQ(m_preview->Player().Sound().Fill(buffer.data(), 8000), 4000);
    EXPECT_TRUE(
        std::all_of(buffer.begin(), buffer.begin() + 4000, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(m_preview->Player().Sound().State().position, 0);
    EXPECT_EQ(m_preview->Player().Sound().Fill(buffer.data(), 8000), 8000);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), decoded.begin()));

    ASSERT_TRUE(m_preview->Player().Sound().Seek(66150 + 5000));
    EXPECT_EQ(m_preview->Player().Sound().State().position, 66150);
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    EXPECT_EQ(m_preview->Player().Sound().Fill(buffer.data(), 8000), 8000);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));

    // A seek of the playback to before the track's start (the host's slider while paused)
    // puts the decoder that far before frame 0.
    m_preview->Pause();
    ASSERT_TRUE(m_preview->Player().SeekAbsolute(kOrigin - 500'000, true));
    // The decoder follows the device's written position, 50 ms (2,205 frames) ahead.
    EXPECT_EQ(m_preview->Player().Sound().State().position, -22050 + 2205);
    EXPECT_EQ(m_preview->Player().Sound().State().clock.baseTime, kOrigin - 500'000);
    EXPECT_EQ(m_preview->Player().Sound().State().clock.rate, 0);

    m_preview->Player().CloseAllFiles();
    EXPECT_FALSE(m_preview->Player().Sound().HasBuffer());
    EXPECT_EQ(m_preview->Player().Sound().State().startTime, 3'600'000'000);
    EXPECT_LT(m_preview->Player().Sound().State().clock.baseTime, 0);
    EXPECT_EQ(m_preview->Player().Sound().State().feedSize, 0);
}

// One file with sound loops 100 ms beyond its end, its pictures on the device's play cursor;
// muting keeps the clock running while silence is fed (the ring restarts silent and stands for
// the frame until the pump refills it), unmuting puts the decoder back at the play position;
// pausing freezes the clock.
TEST_F(LSuperPreviewSoundTest, PlaybackFollowsTheSoundClock) {
    ASSERT_TRUE(m_preview->Player().AddFile(
        Record("show.lpv", 1'000'000, LLaserPreviewBitmap(), 0, ogg_fixtures::SineTrack())
            .c_str()));
    ASSERT_TRUE(m_preview->Player().Sound().HasBuffer());
    EXPECT_EQ(Now(), kOrigin);
    for (int frame = 0; frame < 109; ++frame) {
        RunSound(10'000);
    }
    EXPECT_EQ(Now(), kOrigin + 1'090'000);
    EXPECT_EQ(m_preview->Player().Sound().State().clock.rate, LPlaybackClock::kRealTime);
    EXPECT_EQ(Index(), 0);
    RunSound(10'000);
    EXPECT_EQ(Now(), kOrigin); // reopened at its start 100 ms beyond the end

    for (int frame = 0; frame < 50; ++frame) {
        RunSound(10'000);
    }
    ASSERT_TRUE(m_preview->Player().SetMute(true));
    EXPECT_NE(m_preview->Player().Playback().PendingStatus() & kPlaybackStatusMute, 0);
    const int64_t mutedAt = Now();
    const int64_t decoderAt = m_preview->Player().Sound().State().position;
    for (int frame = 0; frame < 10; ++frame) {
        RunSound(10'000);
    }
    EXPECT_EQ(Now(), mutedAt + 90'000);
    EXPECT_EQ(m_preview->Player().Sound().State().position,
              decoderAt); // silence fed, the track waits
    EXPECT_EQ(m_preview->Player().Sound().State().clock.rate, LPlaybackClock::kRealTime);
    ASSERT_TRUE(m_preview->Player().SetMute(false));
    // Back at the play position, a fifth of a second fed beyond it.
    EXPECT_EQ(m_preview->Player().Sound().State().position,
              (Now() - kOrigin) * 44100 / 1'000'000 + 2205 + 8820);

    m_preview->Pause();
    EXPECT_EQ(m_preview->Player().Sound().State().clock.rate, 0);
    const int64_t pausedAt = Now();
    RunSound(10'000);
    RunSound(10'000);
    EXPECT_EQ(Now(), pausedAt);
    EXPECT_EQ(m_preview->Player().Sound().State().clock.baseTime, pausedAt);

    // The frame timer stopping leaves a silent ring at the play position, the track waiting
    // there.
    m_preview->Play();
    RunSound(10'000);
    m_preview->Player().Sound().PauseOutput(false);
    int64_t played = 0;
    int64_t written = 0;
    ASSERT_TRUE(m_preview->Player().Sound().GetPositions(played, written));
    EXPECT_EQ(written, played);
    EXPECT_EQ(m_preview->Player().Sound().State().position, played / 4);
}

// Sound that fails: a device that stops answering mid-play (or loses its buffer) leaves the
// pictures running; a device that cannot be made leaves the playback on its own clock, with the
// short loop margin.
TEST_F(LSuperPreviewSoundTest, FailingSoundLeavesThePicturesRunning) {
    ASSERT_TRUE(m_preview->Player().AddFile(
        Record("show.lpv", 1'000'000, LLaserPreviewBitmap(), 0, ogg_fixtures::SineTrack())
            .c_str()));
    RunSound(10'000);
    EXPECT_EQ(Now(), kOrigin + 10'000);
    for (const NullSoundCall call :
         {NullSoundCall::GetCurrentPosition, NullSoundCall::Lock, NullSoundCall::GetStatus}) {
        NullSound::FailNext(call, DSERR_GENERIC);
        const int64_t before = Now();
        RunSound(20'000);
        EXPECT_EQ(Now(), before + 20'000);
        EXPECT_TRUE(m_preview->Player().Playback().IsOpen());
    }
    ASSERT_TRUE(NullSound::MarkLost());
    Run(20'000);
    EXPECT_TRUE(m_preview->Player().Playback().IsOpen());

    m_preview->Player().ClosePlayback(false);
    NullSound::FailNext(NullSoundCall::CreateSoundBuffer, DSERR_OUTOFMEMORY);
    ASSERT_TRUE(m_preview->Player().AddFile(
        Record("again.lpv", 1'000'000, LLaserPreviewBitmap(), 0, ogg_fixtures::SineTrack())
            .c_str()));
    EXPECT_FALSE(m_preview->Player().Sound().HasBuffer());
    EXPECT_FALSE(m_preview->Player().Sound().State().decoder.IsOpen());
    Run(500'000);
    EXPECT_EQ(Now(), kOrigin + 500'000);
    Run(510'000);
    EXPECT_EQ(Now(), kOrigin); // looped after 10 ms
}

// --- The playback on its own, without a window or a stream ---

// Relative steps are half a second, 2 s when long (which wins over short) and 0.01 s when short,
// backward when asked; the step to the start is absolute and wins over the rest.
TEST(LPreviewPlaybackTest, StepsTakeTheirSizeAndDirection) {
    struct Row {
        int flags;
        int64_t time;
        bool absolute;
    };
    const Row rows[] = {
        {kPlaybackStepForward, 500'000, false},
        {kPlaybackStepBackward, -500'000, false},
        {kPlaybackStepForward | kPlaybackStepLong, 2'000'000, false},
        {kPlaybackStepBackward | kPlaybackStepShort, -10'000, false},
        {kPlaybackStepForward | kPlaybackStepLong | kPlaybackStepShort, 2'000'000, false},
        {kPlaybackStepToStart | kPlaybackStepBackward | kPlaybackStepLong, 0, true},
    };
    const LPreviewPlayback play;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        const LPreviewPlaybackSeek seek = play.StepTarget(row.flags);
        EXPECT_EQ(seek.time, row.time);
        EXPECT_EQ(seek.absolute, row.absolute);
    }
}

// The clock runs at real time across the wrap of the microsecond clock, stands still from the
// pause on (a time set while paused stays) and runs on from where it stood; without a stream the
// bar is shown no stream, whatever the pause, and the end-of-stream rule stays.
TEST(LPreviewPlaybackTest, PauseFreezesTheClockAndPlayingRunsOn) {
    LPreviewPlayback play;
    play.SetMicrosecondSource(&ReadPlaybackMicroseconds);
    PlaybackMicroseconds() = 0xFFFFFE00U;
    play.SetClock(1'000);
    PlaybackMicroseconds() += 0x400; // past the wrap
    play.AdvanceClock();
    EXPECT_EQ(play.Time(), 1'000 + 0x400);
    PlaybackMicroseconds() += 500;
    play.Pause();
    EXPECT_TRUE(play.IsPaused());
    EXPECT_EQ(play.Time(), 1'000 + 0x400 + 500);
    PlaybackMicroseconds() += 70'000;
    EXPECT_EQ(play.Clock().TimeAt(play.Now()), 1'000 + 0x400 + 500);
    play.SetClock(3'000);
    PlaybackMicroseconds() += 9'000;
    EXPECT_EQ(play.Clock().TimeAt(play.Now()), 3'000);
    EXPECT_EQ(play.PlayState(), LSuperPreviewPlayState::NoStream);
    play.Resume();
    PlaybackMicroseconds() += 250;
    EXPECT_EQ(play.Clock().TimeAt(play.Now()), 3'250);
    EXPECT_EQ(play.EndOfStreamRule(1'000'000'000, false), LPreviewEndOfStream::Stay);
    EXPECT_EQ(play.PendingStatus(), 0);
}

// Reports wait until delivered and go out once, in the order title, mute, file index, play state;
// without a stream the play state is "no stream", not ready, without a position. Flags delivered
// while no bar is linked are dropped, and an unchanged mute flag posts nothing.
TEST(LPreviewPlaybackTest, StatusReportsWaitAndGoOutOnce) {
    LPreviewPlayback play;
    RecordingStatus bar;
    play.PostStatus(kPlaybackStatusMute);
    play.DeliverStatus("dropped");
    EXPECT_EQ(play.PendingStatus(), 0);
    play.SetStatusCallback(&bar);
    play.DeliverStatus("nothing pending");
    EXPECT_TRUE(bar.reports.empty());

    EXPECT_FALSE(play.SetMuted(false));
    EXPECT_TRUE(play.SetMuted(true));
    play.PostStatus(kPlaybackStatusPlayState | kPlaybackStatusFileSwitched);
    play.PostStatus(kPlaybackStatusMute | kPlaybackStatusTitle);
    EXPECT_TRUE(bar.reports.empty());
    play.DeliverStatus("show");
    play.DeliverStatus("show");
    const std::vector<std::string> expected = {"title show", "muted", "file -1/0 automatic",
                                               "state 1"};
    EXPECT_EQ(bar.reports, expected);
}

} // namespace
