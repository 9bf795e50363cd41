// The About box on a real X server (tests/scripts/with-xvfb.sh): the server shows what the box
// painted, every text whole in its control, and OK clicked through XTest ends it. Its picture is
// kept for review (about-box-x11.png in the case's own picture folder (TestPicturePath)).

#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/Text.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "plugin/CAboutDlg.h"
#include "resources/PluginResources.h"
#include "tests/support/TestPictures.h"
#include "tests/support/XServerPicture.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

HINSTANCE AboutX11Module() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

struct AboutOnServer {
    Display* display = nullptr;
    bool clicked = false;
    int differing = -1;
    bool kept = false;
    std::vector<std::string> cut;
};

// On the first dry queue of the box's modal loop: the server's picture against the box's own,
// the texts against their controls, then a click on OK through the server.
bool WatchAboutBox(HWND box, void* data) {
    auto* about = static_cast<AboutOnServer*>(data);
    if (about->clicked) {
        return false;
    }
    about->differing = test_support::PixelsDifferingFromServer(about->display, box);
    about->kept = CaptureWindowToPng(
                      box, test_support::TestPicturePath("about-box-x11.png").c_str()) != FALSE;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char text[128] = {};
        GetWindowTextA(child, text, sizeof(text));
        if (text[0] == '\0' || text[0] == '#') {
            continue;
        }
        RECT rect{};
        GetClientRect(child, &rect);
        HDC dc = GetDC(child);
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)));
        SIZE extent{};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
        ReleaseDC(child, dc);
        if (extent.cx > rect.right || extent.cy > rect.bottom) {
            about->cut.emplace_back(text);
        }
    }
    RECT ok{};
    GetWindowRect(GetDlgItem(box, IDOK), &ok);
    test_support::XTestClickAt(about->display,
                               POINT{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
    about->clicked = true;
    return true;
}

TEST(CAboutDlgX11Test, TheBoxOnTheServerAndOkThroughIt) {
    ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
    AboutOnServer about;
    about.display = XOpenDisplay(nullptr);
    ASSERT_NE(about.display, nullptr);
    SetModuleResources(AboutX11Module(), &FindPluginResource);
    AfxSetResourceHandle(AboutX11Module());
    SetModalIdleHook(&WatchAboutBox, &about);
    RunAboutDialog(nullptr);
    SetModalIdleHook(nullptr, nullptr);
    AfxSetResourceHandle(nullptr);
    SetModuleResources(AboutX11Module(), nullptr);
    DriverPumpUntilIdle();
    XCloseDisplay(about.display);
    EXPECT_TRUE(about.clicked);
    EXPECT_EQ(about.differing, 0);
    EXPECT_TRUE(about.kept);
    EXPECT_EQ(about.cut, std::vector<std::string>{});
}

} // namespace
