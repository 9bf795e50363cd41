// The Super Preview's player on its own, over a host that records what it is asked: the window
// it needs before it opens anything, what opening, drawing and closing a stream ask of the window,
// the status the bar hears with the host's caption, and a drop's loads and failures.

#include "previewwindow/LPreviewPlayer.h"

#include "platform/user/Window.h"
#include "previewwindow/LPreviewFrameClock.h"
#include "previewwindow/LPreviewPlayerHost.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kPlayerOrigin = LLaserPreviewStream::kTimeOrigin;

uint32_t ReadPlayerMicroseconds() {
    return 7'000'000;
}

// A host that records each request as one line; it has a plain window of its own when asked.
class PlayerRecordingHost final : public LPreviewPlayerHost {
public:
    explicit PlayerRecordingHost(bool withWindow) {
        if (withWindow) {
            m_window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr,
                                       nullptr, nullptr);
        }
    }
    ~PlayerRecordingHost() {
        if (m_window != nullptr) {
            DestroyWindow(m_window);
        }
    }
    PlayerRecordingHost(const PlayerRecordingHost&) = delete;
    PlayerRecordingHost& operator=(const PlayerRecordingHost&) = delete;

    [[nodiscard]] HWND PlayerWindow() const override { return m_window; }
    [[nodiscard]] CWnd* PlayerDialogParent() override { return nullptr; }
    void UpdateCaption() override { calls.emplace_back("caption"); }
    [[nodiscard]] const std::string& GetCaption() const override { return caption; }
    void RedrawNow() override { calls.emplace_back("redraw"); }
    void InvalidatePicture() override { calls.emplace_back("invalidate"); }
    void ApplyParameters(const XAString<char>& text) override {
        calls.push_back(std::string("parameters ") + text.CStr());
    }
    void ResetChannelParameters() override { calls.emplace_back("channels"); }
    void DropLivePicture() override { calls.emplace_back("drop picture"); }
    void BuildStreamTextures(const LLaserPreviewStream&) override {
        calls.emplace_back("build textures");
    }
    void DeleteStreamTextures() override { calls.emplace_back("delete textures"); }
    void DrawStreamBitmaps() override { calls.emplace_back("bitmaps"); }
    void DrawStreamImage(const LLaserPreviewImage&, const LLaserPreviewChannelTable*) override {
        calls.emplace_back("image");
    }
    bool LoadDroppedSettings(const char* path) override {
        calls.push_back(std::string("settings ") + path);
        return true;
    }
    bool LoadDroppedImage(const char* path) override {
        calls.push_back(std::string("image ") + path);
        // What the window does with an image that does not load: the player's box.
        if (player != nullptr && std::string(path).find("bad") != std::string::npos) {
            player->ShowLoadFailure(path, XAString<char>("Cannot read image!"), "Load failed");
            return false;
        }
        return true;
    }
    [[nodiscard]] bool BeginFileDialog() override { return false; }
    void EndFileDialog() override {}

    std::vector<std::string> calls;
    std::string caption = "caption text";
    LPreviewPlayer* player = nullptr;

private:
    HWND m_window = nullptr;
};

// What the bar hears.
class PlayerRecordingBar final : public LSuperPreviewStatusCallback {
public:
    void SetTitle(const XAString<char>& title) override {
        reports.push_back(std::string("title ") + title.CStr());
    }
    void SetFileIndex(int index, int count, bool) override {
        reports.push_back("file " + std::to_string(index) + "/" + std::to_string(count));
    }
    std::vector<std::string> reports;
};

class LPreviewPlayerTest : public ::testing::Test {
protected:
    // A player over a host with or without a window, on a fixed clock and the null sound device.
    void MakePlayer(bool withWindow) {
        m_host = std::make_unique<PlayerRecordingHost>(withWindow);
        m_player = std::make_unique<LPreviewPlayer>(*m_host, m_clock);
        m_host->player = m_player.get();
        m_player->Playback().SetMicrosecondSource(&ReadPlayerMicroseconds);
        m_player->Sound().SetDevice("null");
    }

    // A stream of one second with a square on one channel, with `parameters` as its parameter
    // text; its path.
    std::string Record(const char* name, const char* parameters) {
        const std::string path = m_temp.PathOf(name);
        const std::unique_ptr<LLaserPreviewImage> image = test_support::SquareStreamImage();
        LLaserPreviewStream stream;
        EXPECT_TRUE(stream.CreateFile(path.c_str()));
        stream.SetTimeRange(kPlayerOrigin, kPlayerOrigin + 1'000'000);
        EXPECT_TRUE(stream.SetUserData(0, XAString<char>(parameters)));
        EXPECT_TRUE(stream.WriteImage(0, 0, kPlayerOrigin, image.get(), 0, 0));
        EXPECT_TRUE(stream.Close(false));
        return path;
    }

    // The recorded calls that are `what`.
    [[nodiscard]] int Count(const std::string& what) const {
        int count = 0;
        for (const std::string& call : m_host->calls) {
            count += call == what ? 1 : 0;
        }
        return count;
    }

    TempFolder m_temp;
    LPreviewFrameClock m_clock;
    std::unique_ptr<PlayerRecordingHost> m_host;
    std::unique_ptr<LPreviewPlayer> m_player;
};

// Without a window the player opens nothing and the play-list stays empty.
TEST_F(LPreviewPlayerTest, NothingOpensWithoutAWindow) {
    MakePlayer(false);
    EXPECT_FALSE(m_player->AddFile(Record("a.lpv", "").c_str()));
    EXPECT_EQ(m_player->GetPlayListCount(), 0);
    EXPECT_TRUE(m_host->calls.empty());
    EXPECT_FALSE(m_player->Seek(0, true, true, false));
    EXPECT_FALSE(m_player->PlayStream());
}

// Opening builds the stream's textures, applies its parameter text and rebuilds the caption;
// a frame draws the bitmaps and then the channel's image; closing the playback drops the live
// picture, the textures and the channel parameters, and empties the play-list.
TEST_F(LPreviewPlayerTest, OpeningDrawingAndClosingAskTheWindow) {
    MakePlayer(true);
    ASSERT_NE(m_host->PlayerWindow(), nullptr);
    ASSERT_TRUE(m_player->AddFile(Record("a.lpv", "Main.x=1").c_str()));
    EXPECT_TRUE(m_player->Playback().IsOpen());
    EXPECT_EQ(Count("build textures"), 1);
    EXPECT_EQ(Count("parameters Main.x=1"), 1);
    EXPECT_GE(Count("caption"), 1);

    // A second file only joins the play-list.
    m_host->calls.clear();
    ASSERT_TRUE(m_player->AddFile(Record("b.lpv", "").c_str()));
    EXPECT_EQ(m_player->GetPlayListCount(), 2);
    EXPECT_EQ(m_host->calls, std::vector<std::string>{"caption"});

    m_host->calls.clear();
    m_player->UpdateClock();
    m_player->DrawStreamFrame();
    EXPECT_EQ(m_host->calls, (std::vector<std::string>{"bitmaps", "image"}));

    m_host->calls.clear();
    m_player->ClosePlayback(true);
    EXPECT_EQ(m_host->calls.front(), "drop picture");
    EXPECT_EQ(Count("delete textures"), 1);
    EXPECT_EQ(Count("channels"), 1);
    EXPECT_EQ(Count("invalidate"), 1);
    EXPECT_FALSE(m_player->Playback().IsOpen());
    EXPECT_EQ(m_player->GetPlayListCount(), 0);
}

// Without the frame timer the bar hears a report at once, titled with the host's caption.
TEST_F(LPreviewPlayerTest, StatusGoesToTheBarWithTheHostsCaption) {
    MakePlayer(false);
    PlayerRecordingBar bar;
    m_player->Playback().SetStatusCallback(&bar);
    m_player->PostStatus(kPlaybackStatusTitle | kPlaybackStatusFileIndex);
    EXPECT_EQ(bar.reports, (std::vector<std::string>{"title caption text", "file -1/0"}));
    EXPECT_EQ(m_player->Playback().PendingStatus(), 0);
}

// A drop's settings files and images go to the window in natural order; the images' failures
// join one box that counts them, and the drop answers false.
TEST_F(LPreviewPlayerTest, ADropLoadsInNaturalOrderAndTellsFailuresInOneBox) {
    MakePlayer(false);
    ScriptedResponder boxes;
    ScopedResponder scope(boxes);
    XArray<XAString<char>> list;
    for (const char* name : {"s10.lpp", "bad2.png", "s9.lpp", "bad1.jpg", "ok.bmp", "x.txt"}) {
        ASSERT_TRUE(list.Append(XAString<char>(name)));
    }
    EXPECT_FALSE(m_player->OpenDroppedFiles(list, true));
    const std::vector<std::string> loads(m_host->calls.begin(), m_host->calls.end() - 1);
    EXPECT_EQ(loads, (std::vector<std::string>{"image bad1.jpg", "image bad2.png", "image ok.bmp",
                                               "settings s9.lpp", "settings s10.lpp"}));
    EXPECT_EQ(m_host->calls.back(), "redraw");
    ASSERT_EQ(boxes.Boxes().size(), 1U);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Load failed");
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("2 of the dropped files could not be loaded:", 0), 0U);

    // Outside a drop a failure has its own box.
    m_player->ShowLoadFailure("c.png", XAString<char>("why"), "Load failed");
    ASSERT_EQ(boxes.Boxes().size(), 2U);
    EXPECT_EQ(boxes.Boxes()[1].text, "c.png\n\nwhy");
}

} // namespace
