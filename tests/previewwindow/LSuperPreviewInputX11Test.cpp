// The window's wheel and keys on a real X server (tests/scripts/with-xvfb.sh): a wheel notch
// through XTest over the focused window zooms the picture by 1.1 in the published values, and a
// key of the key table ("I") switches the overlay.

#include "platform/user/Input.h"
#include "platform/user/Screen.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/XTestInput.h"

#include <gtest/gtest.h>

// After gtest: X11's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace preview_window_test;

// The picture's size as the published values hold it.
void InputX11Size(float& x, float& y) {
    LSuperPreviewPars read;
    read.ReadFromValues();
    x = read.o_graphics_size_x;
    y = read.o_graphics_size_y;
}

TEST(LSuperPreviewInputX11Test, WheelNotchZoomsAndAKeySwitchesTheOverlay) {
    ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    {
        LSuperPreviewParsGlobals globals;
        ManualTicks() = 1000;
        auto preview = MakePreview();
        ASSERT_TRUE(OpenClient(*preview, 320, 240, 80, 60));
        const HWND window = preview->GetSafeHwnd();
        ASSERT_NE(SetForegroundWindow(window), FALSE);
        XSync(display, False);
        ASSERT_TRUE(test_support::RunMessagesUntil([&] { return GetFocus() == window; }));
        float x0 = 0.0F;
        float y0 = 0.0F;
        InputX11Size(x0, y0);
        ASSERT_GT(x0, 0.0F);

        // One notch away from the user, the pointer over the client.
        POINT over{160, 120};
        ClientToScreen(window, &over);
        test_support::XTestClickAt(display, over, Button4);
        float x = x0;
        float y = y0;
        EXPECT_TRUE(test_support::RunMessagesUntil([&] {
            InputX11Size(x, y);
            return x != x0;
        }));
        EXPECT_NEAR(x, x0 * 1.1F, 1e-5F);
        EXPECT_NEAR(y, y0 * 1.1F, 1e-5F);
        EXPECT_EQ(preview->FrameClock().GetEditTime(), 1000);

        // Key I toggles the overlay.
        const bool infos = preview->FrameClock().IsShown(LPreviewOverlayItem::Infos);
        const KeyCode key = XKeysymToKeycode(display, XK_i);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        EXPECT_TRUE(test_support::RunMessagesUntil(
            [&] { return preview->FrameClock().IsShown(LPreviewOverlayItem::Infos) != infos; }));
        preview.reset();
    }
    XCloseDisplay(display);
}

} // namespace
