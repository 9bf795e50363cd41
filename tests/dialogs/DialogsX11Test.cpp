// A two-page stack of bound controls on a real X server (tests/scripts/with-xvfb.sh), clicked
// through XTest and read back with XGetImage.

#include "dialogs/LDialogManager.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "tests/dialogs/DialogsFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

class DialogsX11Test : public DialogsFixture {
protected:
    void SetUp() override {
        ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
        DialogsFixture::SetUp();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        DialogsFixture::TearDown();
    }
    // A click of the first button through the X server at the screen point.
    void ServerClick(POINT point) {
        const int screen = DefaultScreen(display);
        XTestFakeMotionEvent(display, screen, point.x, point.y, CurrentTime);
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        XFlush(display);
    }
    // Runs the thread's messages, waiting for the server's input, until `done` holds.
    static void RunUntil(const std::function<bool()>& done) {
        MSG message{};
        while (!done() && GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        DriverPumpUntilIdle();
    }

    Display* display = nullptr;
};

TEST_F(DialogsX11Test, ClicksOnACheckBoxAndAHeaderAndTheServersPicture) {
    // The picture kept for review shows the default colours.
    LGlobalOverridesForControls::SetOverride(nullptr);
    RecordingHandler handler(LValueInt(0, 0, 1, 1, 0, true, true));
    handler.Register("Test.flag", nullptr);
    LDialogManager manager;
    ASSERT_TRUE(manager.Create(kDialogManagerTemplateId, CWnd::FromHandle(host)));
    manager.MoveWindow(0, 0, 260, 300);
    XRef<TestPage> first;
    XRef<TestPage> second;
    ASSERT_NE(first.New(), nullptr);
    ASSERT_NE(second.New(), nullptr);
    first->checkboxPath = "Test.flag";
    second->checkboxPath = "Test.flag";
    ASSERT_TRUE(manager.AddPage(first, kTestPageTemplate, "Laser", true));
    ASSERT_TRUE(manager.AddPage(second, kTestPageTemplate, "Second laser", false));
    DriverPumpUntilIdle();
    XSync(display, False);

    ServerClick(CentreOf(first->checkbox));
    RunUntil([&] { return handler.Live() == 1; });
    EXPECT_EQ(handler.sent, std::vector<std::string>{"7:10408:1:0"});
    EXPECT_EQ(first->checkbox.GetShownValue(), 1);
    EXPECT_EQ(second->checkbox.GetShownValue(), 1);

    ServerClick(CentreOf(manager.GetHeader(1)->m_hWnd));
    RunUntil([&] { return manager.GetHeader(1)->IsOpen(); });
    EXPECT_TRUE(second->IsWindowVisible());

    XSync(display, False);
    RECT client{};
    GetClientRect(manager.m_hWnd, &client);
    POINT origin{0, 0};
    ClientToScreen(manager.m_hWnd, &origin);
    XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x, origin.y,
                              static_cast<unsigned>(client.right),
                              static_cast<unsigned>(client.bottom), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    HBITMAP picture = CaptureWindow(manager.m_hWnd);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    int differing = 0;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const COLORREF shown = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            differing += shown != GetPixel(dc, x, y) ? 1 : 0;
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    XDestroyImage(image);
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(CaptureWindowToPng(manager.m_hWnd, "dialogs-x11.png"));
    manager.DestroyWindow();
}

} // namespace
