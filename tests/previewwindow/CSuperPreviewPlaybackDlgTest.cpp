// The Super Preview playback bar: its buttons and slider for each play state, the slider's
// position from reports and to seeks, its layout on resizing, hiding and showing, the repeat of
// held Back and Forward on the manual millisecond clock, and the bar linked to a window playing
// streams written by the recorder.

#include "previewwindow/CSuperPreviewPlaybackDlg.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Resources.h"
#include "platform/user/UiDriver.h"
#include "platform/win/RegistryBackend.h"
#include "previewwindow/LSuperPreview.h"
#include "resources/PluginResources.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "tests/previewwindow/PlaybackBarCommands.h"
#include "tests/previewwindow/PluginResourcesScope.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace preview_window_test;

void PumpBar() {
    static_cast<void>(DriverPumpUntilIdle());
}

RECT BarScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// The enabled controls, in the order Play, Stop, Back, Forward, Prev, Next, slider: "PSBFpns"
// with '-' for a disabled one.
std::string EnabledControls(HWND bar) {
    const std::pair<int, char> controls[] = {
        {kPlaybackBarPlayId, 'P'},    {kPlaybackBarStopId, 'S'}, {kPlaybackBarBackId, 'B'},
        {kPlaybackBarForwardId, 'F'}, {kPlaybackBarPrevId, 'p'}, {kPlaybackBarNextId, 'n'},
        {kPlaybackBarSliderId, 's'}};
    std::string shown;
    for (const auto& [id, letter] : controls) {
        shown += IsWindowEnabled(GetDlgItem(bar, id)) != FALSE ? letter : '-';
    }
    return shown;
}

int SliderPos(HWND bar) {
    return static_cast<int>(SendMessageA(GetDlgItem(bar, kPlaybackBarSliderId), TBM_GETPOS, 0, 0));
}

// The centre of control `id` in screen coordinates.
POINT ControlCentre(HWND bar, int id) {
    const RECT rect = BarScreenRect(GetDlgItem(bar, id));
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// --- The bar on its own, linked to a recorder of commands ---

class PlaybackBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_bar.Create(kPlaybackBarTemplateId, nullptr), FALSE);
        m_bar.SetCommandTarget(&m_commands);
        m_bar.ShowWindow(SW_SHOW);
        PumpBar();
    }
    void TearDown() override { m_bar.DestroyWindow(); }

    [[nodiscard]] HWND Bar() const { return m_bar.GetSafeHwnd(); }

    PluginResourcesScope m_resources;
    PlaybackBarCommands m_commands;
    CSuperPreviewPlaybackDlg m_bar;
};

TEST_F(PlaybackBarTest, TemplateMakesTheBarWithItsSliderRangeAndTimer) {
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(Bar(), GWL_STYLE)) & 0xFFFF0000u,
              0x10CC0000u); // shown
    char caption[64] = {};
    GetWindowTextA(Bar(), caption, sizeof(caption));
    EXPECT_STREQ(caption, "Super Preview");
    const HWND slider = GetDlgItem(Bar(), kPlaybackBarSliderId);
    EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), 1024);
    EXPECT_EQ(SliderPos(Bar()), 0);
    EXPECT_NE(SendMessageA(Bar(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(Bar(), WM_GETICON, ICON_SMALL, 0), 0);
    // The client area is the template's 168 x 47 dialog units (7 x 14 pixel base units of its
    // font, 47 * 14 / 8 = 82.25): with its frame narrower than the preview's first window.
    RECT client{};
    GetClientRect(Bar(), &client);
    EXPECT_EQ(client.right, 168 * 7 / 4);
    EXPECT_EQ(client.bottom, 82);

    m_bar.SetTitle(XAString<char>("show.lpv"));
    GetWindowTextA(Bar(), caption, sizeof(caption));
    EXPECT_STREQ(caption, "show.lpv");
    m_bar.SetTitle(XAString<char>());
    GetWindowTextA(Bar(), caption, sizeof(caption));
    EXPECT_STREQ(caption, "");
}

TEST_F(PlaybackBarTest, PlayStatesEnableTheirControls) {
    struct Row {
        int state;
        bool canSkip;
        bool ready;
        const char* enabled; // Play, Stop, Back, Forward, Prev, Next, slider
    };
    const Row rows[] = {
        {1, true, true, "-------"},  // no stream: all disabled
        {2, true, true, "P------"},  // stopped at the start: only Play
        {3, false, true, "-SBF--s"}, // playing one file
        {3, true, true, "-SBFpns"},  // playing two files
        {4, true, false, "PS--pn-"}, // paused, not ready
        {4, false, true, "PSBF--s"},
        {9, false, false, "PSBF--s"}, // an unknown state changes nothing shown
        {1, false, false, "-------"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.state) + (row.canSkip ? " skip" : "") +
                     (row.ready ? " ready" : ""));
        m_bar.SetPlayState(row.state, row.canSkip, row.ready);
        EXPECT_EQ(EnabledControls(Bar()), row.enabled);
    }
    // States 1 and 2 put the slider back to the start.
    m_bar.SetPlayState(3, false, true);
    m_bar.SetPosition(0.5F, 1.0F);
    EXPECT_EQ(SliderPos(Bar()), 512);
    m_bar.SetPlayState(2, false, true);
    EXPECT_EQ(SliderPos(Bar()), 0);
}

TEST_F(PlaybackBarTest, PositionsAreRoundedAndLimited) {
    struct Row {
        float position;
        int slider;
    };
    const Row rows[] = {{0.5F, 512},  {0.9999F, 1024}, {1.5F, 1024},  {-0.2F, 0}, {0.25F, 256},
                        {0.0004F, 0}, {0.0005F, 1},    {1e30F, 1024}, {-1e30F, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.position));
        m_bar.SetPosition(row.position, 1.0F);
        EXPECT_EQ(SliderPos(Bar()), row.slider);
        EXPECT_EQ(m_bar.LastSliderValue(), row.slider);
    }
}

// A drag seeks at every step; the next report moves the slider even with the position it had
// before the drag.
TEST_F(PlaybackBarTest, DraggingTheSliderSeeksAndTheNextReportMovesIt) {
    m_bar.SetPlayState(3, false, true);
    m_bar.SetPosition(0.25F, 1.0F);
    ASSERT_EQ(SliderPos(Bar()), 256);
    const HWND slider = GetDlgItem(Bar(), kPlaybackBarSliderId);
    const auto [from, to] = PlaybackBarThumbToMiddle(slider);
    DriverMouseButton(VK_LBUTTON, true, from.x, from.y);
    DriverMoveMouse(to.x, to.y);
    DriverMouseButton(VK_LBUTTON, false, to.x, to.y);
    PumpBar();
    const int dropped = SliderPos(Bar());
    EXPECT_NEAR(dropped, 512, 8);
    ASSERT_FALSE(m_commands.calls.empty());
    EXPECT_EQ(m_commands.calls.back(), "seek " + std::to_string(dropped / 1024.0F));
    EXPECT_EQ(m_bar.LastPosition(), -1.0F);

    // The slider set to 512 and its end of tracking: exactly the middle.
    m_commands.calls.clear();
    SendMessageA(slider, TBM_SETPOS, TRUE, 512);
    SendMessageA(Bar(), WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(m_commands.calls, std::vector<std::string>{"seek 0.500000"});
    m_bar.SetPosition(0.25F, 1.0F);
    EXPECT_EQ(SliderPos(Bar()), 256);

    // Unlinked, the slider seeks nothing.
    m_commands.calls.clear();
    m_bar.SetCommandTarget(nullptr);
    SendMessageA(Bar(), WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider));
    EXPECT_TRUE(m_commands.calls.empty());
}

TEST_F(PlaybackBarTest, ButtonsGiveTheirCommands) {
    m_bar.SetPlayState(4, true, true);
    struct Row {
        int id;
        const char* command;
    };
    const Row rows[] = {{kPlaybackBarPlayId, "play"}, {kPlaybackBarStopId, "stop"},
                        {kPlaybackBarBackId, "back"}, {kPlaybackBarForwardId, "forward"},
                        {kPlaybackBarPrevId, "prev"}, {kPlaybackBarNextId, "next"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        m_commands.calls.clear();
        const POINT centre = ControlCentre(Bar(), row.id);
        DriverClick(VK_LBUTTON, centre.x, centre.y);
        PumpBar();
        EXPECT_EQ(m_commands.calls, std::vector<std::string>{row.command});
    }
    m_commands.calls.clear();
    m_bar.SetCommandTarget(nullptr);
    const POINT play = ControlCentre(Bar(), kPlaybackBarPlayId);
    DriverClick(VK_LBUTTON, play.x, play.y);
    PumpBar();
    EXPECT_TRUE(m_commands.calls.empty());
}

// Held Forward steps every 100 ms, then once more for its click; Back likewise.
TEST_F(PlaybackBarTest, HeldBackAndForwardRepeatEveryTenthOfASecond) {
    m_bar.SetPlayState(3, false, true);
    ManualMilliseconds clock;
    // The timer restarts on the manual clock.
    ASSERT_EQ(SetTimer(Bar(), kPlaybackBarTimerId, kPlaybackBarRepeatMs, nullptr),
              kPlaybackBarTimerId);
    for (const auto& [id, step] :
         {std::pair{kPlaybackBarForwardId, "forward"}, std::pair{kPlaybackBarBackId, "back"}}) {
        SCOPED_TRACE(step);
        m_commands.calls.clear();
        const POINT centre = ControlCentre(Bar(), id);
        DriverMouseButton(VK_LBUTTON, true, centre.x, centre.y);
        PumpBar();
        EXPECT_TRUE(m_commands.calls.empty());
        ManualMilliseconds::Advance(99);
        PumpBar();
        EXPECT_TRUE(m_commands.calls.empty());
        ManualMilliseconds::Advance(1);
        PumpBar();
        EXPECT_EQ(m_commands.calls.size(), 1u);
        for (int tick = 0; tick < 3; ++tick) {
            ManualMilliseconds::Advance(100);
            PumpBar();
        }
        EXPECT_EQ(m_commands.calls.size(), 4u);
        DriverMouseButton(VK_LBUTTON, false, centre.x, centre.y);
        PumpBar();
        ManualMilliseconds::Advance(100);
        PumpBar();
        EXPECT_EQ(m_commands.calls, std::vector<std::string>(5, step));
    }
}

TEST_F(PlaybackBarTest, ResizingKeepsPrevAndNextAtTheRightAndTheHeight) {
    const RECT bar = BarScreenRect(Bar());
    const int width = bar.right - bar.left;
    const int height = bar.bottom - bar.top;
    // The distances of a control's right and left edges to the bar's right edge.
    const auto rightGap = [&](int id) {
        const RECT control = BarScreenRect(GetDlgItem(Bar(), id));
        return std::pair{BarScreenRect(Bar()).right - control.right,
                         BarScreenRect(Bar()).right - control.left};
    };
    const auto prevGap = rightGap(kPlaybackBarPrevId);
    const auto nextGap = rightGap(kPlaybackBarNextId);
    const auto sliderGap = rightGap(kPlaybackBarSliderId);
    const RECT play = BarScreenRect(GetDlgItem(Bar(), kPlaybackBarPlayId));
    const RECT forward = BarScreenRect(GetDlgItem(Bar(), kPlaybackBarForwardId));

    struct Row {
        int width;
        int height;
        int expectedWidth;
    };
    const Row rows[] = {
        {width + 120, height, width + 120},    // wider
        {width + 40, height + 60, width + 40}, // taller: the height stays
        {width - 50, height - 10, width},      // never narrower nor lower
        {width + 300, height, width + 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        SetWindowPos(Bar(), nullptr, 0, 0, row.width, row.height, SWP_NOMOVE | SWP_NOZORDER);
        PumpBar();
        const RECT now = BarScreenRect(Bar());
        EXPECT_EQ(now.right - now.left, row.expectedWidth);
        EXPECT_EQ(now.bottom - now.top, height);
        EXPECT_EQ(rightGap(kPlaybackBarPrevId), prevGap);
        EXPECT_EQ(rightGap(kPlaybackBarNextId), nextGap);
        EXPECT_EQ(rightGap(kPlaybackBarSliderId).first, sliderGap.first);
        const RECT playNow = BarScreenRect(GetDlgItem(Bar(), kPlaybackBarPlayId));
        const RECT forwardNow = BarScreenRect(GetDlgItem(Bar(), kPlaybackBarForwardId));
        EXPECT_EQ(playNow.left - now.left, play.left - bar.left);
        EXPECT_EQ(forwardNow.right - now.left, forward.right - bar.left);
    }
}

// --- The bar of a window playing recorded streams ---

uint32_t& PlaybackBarMicroseconds() {
    static uint32_t now = 5'000'000;
    return now;
}
uint32_t ReadPlaybackBarMicroseconds() {
    return PlaybackBarMicroseconds();
}

class PlaybackBarWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
        ManualTicks() = 1000;
        m_preview = MakePreview();
        m_preview->Player().Playback().SetMicrosecondSource(&ReadPlaybackBarMicroseconds);
        m_preview->Player().Sound().SetDevice("null");
        ASSERT_TRUE(OpenClient(*m_preview, 160, 120));
    }
    void TearDown() override {
        m_preview.reset();
        static_cast<void>(SetRegistryBackend(std::move(m_previousRegistry)));
    }

    // Records a one-second stream `name` with one small picture at its start and middle.
    std::string RecordOneSecond(const char* name) {
        const std::string path = m_temp.PathOf(name);
        LPic picture;
        for (int i = 0; i < 4; ++i) {
            LPicPoint point;
            point.Init(i * 0.1, 0.0, 0.0, 255, 255, 255, 0, false, 0, false);
            static_cast<void>(picture.Append(point));
        }
        auto image = std::make_unique<LLaserPreviewImage>();
        image->EncodePicture(picture, 0, 30000.0F, 0, 0.0F, 0.0F, 0, 0);
        LLaserPreviewStream stream;
        EXPECT_TRUE(stream.CreateFile(path.c_str()));
        const int64_t origin = LLaserPreviewStream::kTimeOrigin;
        stream.SetTimeRange(origin, origin + 1'000'000);
        EXPECT_TRUE(stream.WriteImage(0, 0, origin, image.get(), 0, 0));
        EXPECT_TRUE(stream.WriteImage(0, 0, origin + 500'000, image.get(), 0, 0));
        EXPECT_TRUE(stream.Close(false));
        return path;
    }

    // Moves the playback clock on and delivers the reports of a frame.
    void Run(uint32_t us) {
        PlaybackBarMicroseconds() += us;
        m_preview->RedrawNow();
        m_preview->Player().DeliverStatus();
    }

    [[nodiscard]] HWND Bar() const { return m_preview->GetPlaybackBar()->GetSafeHwnd(); }

    PluginResourcesScope m_resources;
    TempFolder m_temp;
    std::unique_ptr<RegistryBackend> m_previousRegistry;
    std::unique_ptr<LSuperPreview> m_preview;
};

TEST_F(PlaybackBarWindowTest, BarShowsTheWindowsPlayback) {
    // No stream: shown, by the window's "Playback Control" command, with everything disabled.
    EXPECT_NE(m_preview->OnCmdMsg(42068, 0, nullptr, nullptr), FALSE);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_NE(IsWindowVisible(Bar()), FALSE);
    EXPECT_EQ(EnabledControls(Bar()), "-------");

    // One file playing: Prev and Next disabled; the caption names it.
    ASSERT_TRUE(m_preview->Player().AddFile(RecordOneSecond("one.lpv").c_str()));
    Run(250'000);
    EXPECT_EQ(EnabledControls(Bar()), "-SBF--s");
    EXPECT_EQ(SliderPos(Bar()), 256);
    char caption[128] = {};
    GetWindowTextA(Bar(), caption, sizeof(caption));
    EXPECT_NE(std::string(caption).find("one.lpv"), std::string::npos);

    // Two files: Prev and Next enabled, and Next opens the second.
    ASSERT_TRUE(m_preview->Player().AddFile(RecordOneSecond("two.lpv").c_str()));
    Run(0);
    EXPECT_EQ(EnabledControls(Bar()), "-SBFpns");
    const POINT next = ControlCentre(Bar(), kPlaybackBarNextId);
    DriverClick(VK_LBUTTON, next.x, next.y);
    PumpBar();
    EXPECT_EQ(m_preview->Player().Playback().PlayList().CurrentIndex(), 1);

    // The slider at 512 seeks the middle of the stream; the next report moves the slider back
    // to the position played.
    Run(100'000);
    const HWND slider = GetDlgItem(Bar(), kPlaybackBarSliderId);
    SendMessageA(slider, TBM_SETPOS, TRUE, 512);
    SendMessageA(Bar(), WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider));
    m_preview->Pause();
    Run(0);
    EXPECT_NEAR(m_preview->Player().Playback().Position(), 0.5F, 1e-3F);
    EXPECT_EQ(SliderPos(Bar()), 512);
    SendMessageA(slider, TBM_SETPOS, TRUE, 900); // moved without a report: the next one wins
    SendMessageA(Bar(), WM_HSCROLL, TB_THUMBTRACK, reinterpret_cast<LPARAM>(slider));
    m_preview->SeekFraction(0.5F);
    Run(0);
    EXPECT_EQ(SliderPos(Bar()), 512);
}

TEST_F(PlaybackBarWindowTest, CloseBoxHidesAndShowingRestoresInPlace) {
    ASSERT_TRUE(m_preview->ShowPlaybackControl());
    CSuperPreviewPlaybackDlg* const bar = m_preview->GetPlaybackBar().Get();
    SetWindowPos(Bar(), nullptr, 210, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const RECT placed = BarScreenRect(Bar());
    SendMessageA(Bar(), WM_CLOSE, 0, 0);
    PumpBar();
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(IsWindowVisible(Bar()), FALSE);

    ASSERT_TRUE(m_preview->ShowPlaybackControl());
    EXPECT_EQ(m_preview->GetPlaybackBar().Get(), bar);
    EXPECT_NE(IsWindowVisible(Bar()), FALSE);
    const RECT again = BarScreenRect(Bar());
    EXPECT_EQ(again.left, placed.left);
    EXPECT_EQ(again.top, placed.top);
    EXPECT_EQ(again.right, placed.right);
    EXPECT_EQ(again.bottom, placed.bottom);
}

// The bar stays below the preview as the program sizes it (F3) and as it comes back from full
// screen: never over its picture.
TEST_F(PlaybackBarWindowTest, TheBarGoesBelowThePreviewAgainAsItsSizeChanges) {
    ASSERT_TRUE(m_preview->ShowPlaybackControl());
    const auto below = [&] {
        RECT preview{};
        GetWindowRect(m_preview->GetSafeHwnd(), &preview);
        const RECT bar = BarScreenRect(Bar());
        return bar.top >= preview.bottom && bar.left == preview.left;
    };
    EXPECT_TRUE(below());
    m_preview->SetClientSize(640, 480);
    EXPECT_TRUE(below()) << "after a size key";
    ASSERT_TRUE(m_preview->SetFullScreen(true));
    ASSERT_TRUE(m_preview->SetFullScreen(false));
    EXPECT_TRUE(below()) << "after full screen and back";
    m_preview->SetClientSize(320, 240);
    EXPECT_TRUE(below()) << "after a smaller size";
}

TEST_F(PlaybackBarWindowTest, NoBarWithoutAWindowOrATemplate) {
    LSuperPreview closed(false);
    EXPECT_FALSE(closed.ShowPlaybackControl());
    EXPECT_FALSE(closed.GetPlaybackBar());

    SetModuleResources(PluginResourcesScope::Module(), nullptr); // no template 2202
    EXPECT_FALSE(m_preview->ShowPlaybackControl());
    EXPECT_FALSE(m_preview->GetPlaybackBar());
    SetModuleResources(PluginResourcesScope::Module(),
                       &FindPluginResource); // the next call tries again
    EXPECT_TRUE(m_preview->ShowPlaybackControl());
}

} // namespace
