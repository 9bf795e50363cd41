// The playback bar on a real X server (tests/scripts/with-xvfb.sh): the user drags the slider's
// thumb to the middle through XTest and the bar seeks there; the bar's picture is kept for
// review.

#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "previewwindow/CSuperPreviewPlaybackDlg.h"
#include "resources/PluginResources.h"
#include "tests/previewwindow/PlaybackBarCommands.h"
#include "tests/support/TestPictures.h"
#include "tests/support/XTestInput.h"

#include <gtest/gtest.h>

// After gtest: X11's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>

#include <string>

namespace {

HINSTANCE PlaybackBarX11Module() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

TEST(CSuperPreviewPlaybackDlgX11Test, DraggingTheThumbSeeksTheMiddle) {
    ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    SetModuleResources(PlaybackBarX11Module(), &FindPluginResource);
    AfxSetResourceHandle(PlaybackBarX11Module());
    {
        preview_window_test::PlaybackBarCommands commands;
        CSuperPreviewPlaybackDlg bar;
        ASSERT_NE(bar.Create(kPlaybackBarTemplateId, nullptr), FALSE);
        bar.SetCommandTarget(&commands);
        bar.SetPlayState(3, true, true);
        bar.SetPosition(0.25F, 1.0F);
        bar.SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        DriverPumpUntilIdle();
        XSync(display, False);

        const HWND slider = GetDlgItem(bar.m_hWnd, kPlaybackBarSliderId);
        const auto [from, to] = preview_window_test::PlaybackBarThumbToMiddle(slider);
        const int screen = DefaultScreen(display);
        XTestFakeMotionEvent(display, screen, from.x, from.y, CurrentTime);
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XTestFakeMotionEvent(display, screen, (from.x + to.x) / 2, to.y, CurrentTime);
        XTestFakeMotionEvent(display, screen, to.x, to.y, CurrentTime);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        XFlush(display);
        // The release ends the tracking (the thumb lets the capture go) with the last seek.
        ASSERT_TRUE(test_support::RunMessagesUntil(
            [&] { return !commands.calls.empty() && GetCapture() == nullptr; }));
        const int dropped = static_cast<int>(SendMessageA(slider, TBM_GETPOS, 0, 0));
        EXPECT_NEAR(dropped, 512, 8);
        ASSERT_FALSE(commands.calls.empty());
        EXPECT_EQ(commands.calls.back(), "seek " + std::to_string(dropped / 1024.0F));
        for (const std::string& call : commands.calls) {
            EXPECT_EQ(call.rfind("seek ", 0), 0u) << call;
        }
        // The next report moves the slider back to the position played.
        bar.SetPosition(0.25F, 1.0F);
        EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 256);

        DriverPumpUntilIdle();
        EXPECT_TRUE(CaptureWindowToPng(
            bar.m_hWnd, test_support::TestPicturePath("playback-bar-x11.png").c_str()));
        bar.DestroyWindow();
    }
    AfxSetResourceHandle(nullptr);
    SetModuleResources(PlaybackBarX11Module(), nullptr);
    XCloseDisplay(display);
}

} // namespace
