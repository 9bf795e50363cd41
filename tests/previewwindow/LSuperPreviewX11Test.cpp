// The Super Preview window as an X window under the X11 backend (tests/scripts/with-xvfb.sh runs
// this program under an Xvfb of its own): opened, drawn with its overlay and read back from the
// server with XGetImage, which agrees with the window's capture.

#include "platform/gl/Wgl.h"
#include "platform/user/Screen.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/previewwindow/PreviewWindowFixture.h"

#include <gtest/gtest.h>

// After gtest: X11's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

namespace {

using namespace preview_window_test;

TEST(LSuperPreviewX11Test, TheServerShowsTheCapturedFrame) {
    ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    ManualTicks() = 1000;
    std::unique_ptr<LSuperPreview> preview = MakePreview();
    preview->FrameClock().ShowInfos(true, false, false);
    ASSERT_TRUE(OpenClient(*preview, 320, 240, 60, 50));
    ASSERT_NE(gl::test::Subwindow(preview->Gl().GetDeviceContext()), 0u) << "an X subwindow";
    preview->SetViewport(320, 240);
    const PreviewPicture picture = [&] {
        preview->RedrawNow();
        return Capture(*preview);
    }();
    ASSERT_EQ(preview->FrameClock().GetFrameInfoText(), "320 x 240");
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    XSync(display, False);

    POINT origin{0, 0};
    ClientToScreen(preview->GetSafeHwnd(), &origin);
    XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x, origin.y, 320, 240,
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int lit = 0;
    int differences = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const uint8_t* captured = picture.At(x, y);
            const int blue = static_cast<int>(pixel & 0xFF);
            const int green = static_cast<int>((pixel >> 8) & 0xFF);
            const int red = static_cast<int>((pixel >> 16) & 0xFF);
            differences += blue != captured[0] || green != captured[1] || red != captured[2];
            lit += picture.Lit(x, y) ? 1 : 0;
        }
    }
    XDestroyImage(image);
    EXPECT_EQ(differences, 0);
    EXPECT_GT(lit, 50) << "the overlay's text";
    preview.reset();
    XCloseDisplay(display);
}

} // namespace
