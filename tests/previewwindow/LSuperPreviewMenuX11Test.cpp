// The window's context menu on a real X server (tests/scripts/with-xvfb.sh): a right click
// through XTest opens it at the pointer as the server draws it, and a click on its first item
// ("Clear", present while a live picture is shown) clears the picture. The open menu is kept
// for review.

#include "platform/controls/Dialog.h"
#include "platform/user/Menus.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/previewwindow/PluginResourcesScope.h"
#include "tests/previewwindow/PreviewImageBuilder.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/TestPictures.h"
#include "tests/support/XTestInput.h"

#include <gtest/gtest.h>

#include <chrono>

// After gtest: X11's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace preview_window_test;
using namespace std::chrono_literals;

struct MenuX11Click {
    Display* display = nullptr;
    bool clicked = false;
    bool captured = false;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 10s;
};

// Once the menu shows: keep its picture, then click its first item. A menu still open after
// 10 s is closed with Escape, so that lost input fails the case instead of hanging it.
bool MenuX11Idle(HWND, void* data) {
    auto& click = *static_cast<MenuX11Click*>(data);
    const HWND menu = TrackedMenuWindow(0);
    if (menu != nullptr && std::chrono::steady_clock::now() > click.deadline) {
        const KeyCode escape = XKeysymToKeycode(click.display, XK_Escape);
        XTestFakeKeyEvent(click.display, escape, True, CurrentTime);
        XTestFakeKeyEvent(click.display, escape, False, CurrentTime);
        XFlush(click.display);
        click.deadline += 10s;
        return false;
    }
    if (click.clicked || menu == nullptr) {
        return false;
    }
    click.captured =
        CaptureWindowToPng(
            menu, test_support::TestPicturePath("preview-context-menu-x11.png").c_str()) != FALSE;
    RECT at{};
    GetWindowRect(menu, &at);
    XSync(click.display, False);
    test_support::XTestClickAt(click.display, POINT{at.left + 12, at.top + 7});
    click.clicked = true;
    return false;
}

TEST(LSuperPreviewMenuX11Test, AClickOnTheDrawnMenuRunsItsCommand) {
    ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    {
        const PluginResourcesScope resources;
        LSuperPreviewParsGlobals globals;
        auto preview = MakePreview();
        ASSERT_TRUE(OpenClient(*preview, 320, 240));
        preview->LivePicture().SetPendingPicture(
            MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, 0, false}}),
            LLivePictureValues{1.0F, 0.75F, 30000.0F, 0, 0.0F, 0.0F});
        preview->RedrawNow();
        ASSERT_FALSE(preview->LivePicture().Current().IsNull());

        // A right click over the window: the menu opens at the pointer on the release and runs
        // until its item is picked.
        MenuX11Click click{display};
        SetModalIdleHook(&MenuX11Idle, &click);
        test_support::XTestClickAt(display, POINT{200, 180}, Button3);
        EXPECT_TRUE(test_support::RunMessagesUntil([&] { return click.clicked; }));
        SetModalIdleHook(nullptr, nullptr);
        EXPECT_TRUE(click.clicked);
        EXPECT_TRUE(click.captured);
        EXPECT_TRUE(test_support::RunMessagesUntil([&] {
            preview->RedrawNow();
            return preview->LivePicture().Current().IsNull();
        }));
        EXPECT_EQ(preview->GetModalNesting(), 0);
        preview.reset();
    }
    XCloseDisplay(display);
}

} // namespace
