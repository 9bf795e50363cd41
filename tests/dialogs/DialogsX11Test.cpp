// A two-page stack of bound controls, a spinner, the ten conversion parameter pages and the whole
// "Conversion Parameters" window on a real X server (tests/scripts/with-xvfb.sh), clicked, dragged
// and typed into through XTest and read back with XGetImage.

#include "dialogs/LCvtParsDialog.h"
#include "dialogs/LCvtParsPages.h"
#include "dialogs/LDialogManager.h"
#include "dialogs/LModelessMessageBox.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/StringResource.h"
#include "resources/PluginResources.h"
#include "resources/StringTable.h"
#include "tests/conversion/record/CvtParsTesting.h"
#include "tests/dialogs/CvtParsPagesFixture.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/TestPictures.h"
#include "tests/support/XServerControls.h"
#include "tests/support/XServerPicture.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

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
    void ServerClick(POINT point) { test_support::XTestClickAt(display, point); }
    // Moves the server's pointer to the screen point, or presses or releases its first button.
    void ServerMove(POINT point) {
        XTestFakeMotionEvent(display, DefaultScreen(display), point.x, point.y, CurrentTime);
        XFlush(display);
    }
    void ServerButton(bool down) {
        XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
        XFlush(display);
    }
    // The server's pointer position.
    POINT ServerPointer() {
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX,
                      &windowY, &mask);
        return POINT{x, y};
    }
    static bool RunUntil(const std::function<bool()>& done) {
        return test_support::RunMessagesUntil(done);
    }
    // Presses and releases the key of `symbol` through the server, with Ctrl held when
    // `control`.
    void ServerKey(KeySym symbol, bool control = false) {
        const KeyCode controlKey = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode key = XKeysymToKeycode(display, symbol);
        if (control) {
            XTestFakeKeyEvent(display, controlKey, True, CurrentTime);
        }
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        if (control) {
            XTestFakeKeyEvent(display, controlKey, False, CurrentTime);
        }
        XFlush(display);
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

    EXPECT_EQ(test_support::PixelsDifferingFromServer(display, manager.m_hWnd), 0);
    EXPECT_TRUE(CaptureWindowToPng(manager.m_hWnd,
                                   test_support::TestPicturePath("dialogs-x11.png").c_str()));
    manager.DestroyWindow();
}

// A drag on a spinner: the server's pointer goes back to the spinner's centre after the movement
// and the warp's own motion is no step; the pointer is hidden for the drag and shown after it.
TEST_F(DialogsX11Test, ASpinnerDragThroughTheServer) {
    RecordingHandler handler(LValueInt(0, -1000, 1000, 1.0, 0.0, false, true));
    handler.Register("Test.count", nullptr);
    SpinPage page;
    page.spinPath = "Test.count";
    MakeSpinPage(page);
    XSync(display, False);
    const int shown = CursorDisplayCount();
    const POINT centre = ScreenOf(page.spin, 8, 10);
    ServerMove(ScreenOf(page.spin, 8, 9));
    RunUntil([&] {
        POINT at{};
        GetCursorPos(&at);
        return at.y == centre.y - 1;
    });
    ServerButton(true);
    RunUntil([&] { return page.spin.IsDragging(); });
    EXPECT_EQ(CursorDisplayCount(), shown - 1);

    ServerMove(ScreenOf(page.spin, 8, 6));
    RunUntil([&] { return !handler.sent.empty(); });
    XSync(display, False);
    // Anything the warp made has arrived once the server answered.
    DriverPumpUntilIdle();
    EXPECT_EQ(handler.sent, std::vector<std::string>{"6:10209:1:30"});
    const POINT held = ServerPointer();
    EXPECT_EQ(held.x, centre.x);
    EXPECT_EQ(held.y, centre.y);

    ServerButton(false);
    RunUntil([&] { return !page.spin.IsDragging(); });
    EXPECT_EQ(handler.sent, (std::vector<std::string>{"6:10209:1:30", "6:10409:1:0"}));
    EXPECT_EQ(handler.Live(), 30);
    EXPECT_EQ(CursorDisplayCount(), shown);
    XSync(display, False);
    const POINT after = ServerPointer();
    EXPECT_EQ(after.x, centre.x);
    EXPECT_EQ(after.y, centre.y);
    page.DestroyWindow();
}

// A value typed into an edit field through the server's keyboard: a click gives the field the
// focus, Ctrl+A selects its text, "42" and Enter replace and commit it; the field then shows the
// value off its reference in the marked colours, on the server's screen as well.
TEST_F(DialogsX11Test, AValueTypedThroughTheServer) {
    std::vector<std::string> sent;
    EditRecorder<LValueInt> handler(LValueInt(7, -1000, 1000, 1.0, 0.5, true, true), sent);
    handler.Register("Test.edit", nullptr);
    EditPage page;
    MakeEditPage(page);
    XSync(display, False);
    ServerClick(CentreOf(page.edit));
    ASSERT_TRUE(RunUntil([&] { return GetFocus() == page.edit.m_hWnd; }));
    ServerKey(XK_a, true);
    ServerKey(XK_4);
    ServerKey(XK_2);
    ServerKey(XK_Return);
    ASSERT_TRUE(RunUntil([&] { return sent.size() >= 3; }));
    EXPECT_EQ(sent, (std::vector<std::string>{"4:1030c:4", "4:1020c:42", "4:1040c:42"}));
    EXPECT_EQ(handler.GetLiveValue().GetIntValue(kValueFieldCurrent), 42);
    EXPECT_EQ(page.edit.GetWindowText(), "42");
    EXPECT_TRUE(page.commands.empty());

    XSync(display, False);
    RECT client{};
    GetClientRect(page.edit.m_hWnd, &client);
    const POINT inside = ScreenOf(page.edit.m_hWnd, client.right - 3, client.bottom / 2);
    XImage* image = XGetImage(display, DefaultRootWindow(display), inside.x, inside.y, 1, 1,
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    EXPECT_EQ(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF),
              RoleColours::Of(kControlColorFieldOffRef));
    page.DestroyWindow();
}

// The ten pages of the "Conversion Parameters" window on the server, "Stereo 3D" open: "Left
// Only" clicked through XTest while "Zorlavan (time multiplexed)" is on leaves only "Left Only"
// on, through the dependency rules, and the server shows what the controls painted.
TEST_F(DialogsX11Test, ConversionParameterPagesThroughTheServer) {
    LGlobalOverridesForControls::SetOverride(nullptr);
    PagesConversionGlobals conversion;
    ::SetWindowPos(host, nullptr, 40, 40, 420, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    LDialogManager manager;
    OpenCvtParsPages(manager, host, 420, 700, kStereo3dPage);
    XSync(display, False);
    auto& stereo = *static_cast<LCvtParsPage*>(manager.GetPage(kStereo3dPage));
    const LValue& zorlavan = conversion.HandlerOf("o_max_3d_zorlavan").GetLiveValue();
    const LValue& left = conversion.HandlerOf("o_max_3d_left_only").GetLiveValue();

    ServerClick(CentreOf(stereo.FindCheckbox(2260)->m_hWnd));
    RunUntil([&] { return zorlavan.GetIntValue(kValueFieldCurrent) == 1; });
    ServerClick(CentreOf(stereo.FindCheckbox(2262)->m_hWnd));
    RunUntil([&] { return left.GetIntValue(kValueFieldCurrent) == 1; });
    EXPECT_EQ(zorlavan.GetIntValue(kValueFieldCurrent), 0);
    EXPECT_EQ(stereo.FindCheckbox(2260)->GetShownValue(), 0);
    EXPECT_EQ(stereo.FindCheckbox(2262)->GetShownValue(), 1);
    EXPECT_EQ(stereo.FindCheckbox(2263)->GetShownValue(), 0);

    DriverPumpUntilIdle();
    XSync(display, False);
    EXPECT_EQ(test_support::PixelsDifferingFromServer(display, manager.m_hWnd), 0);
    EXPECT_TRUE(CaptureWindowToPng(
        manager.m_hWnd, test_support::TestPicturePath("cvt-pars-pages-x11.png").c_str()));
    manager.DestroyWindow();
    DriverPumpUntilIdle();
}

// The whole "Conversion Parameters" window on the server: "General" unfolded by a click on its
// header, a time limit typed into its field, the render set chosen with the toolbar's selector
// (the field then shows the render set's own limit); the server shows what the window painted.
TEST_F(DialogsX11Test, TheParameterWindowThroughTheServer) {
    LGlobalOverridesForControls::SetOverride(nullptr);
    SetModuleStringTable(
        DialogsTestModule(), +[](UINT id) { return FindStringResource(id); });
    PagesConversionGlobals conversion;
    LCvtParManager& parameters = *conversion.manager;
    auto window = std::make_unique<LCvtParsDialog>();
    ASSERT_TRUE(window->Create(CWnd::FromHandle(host), kCvtParsAllPages));
    window->SetWindowPos(nullptr, 40, 40, 0, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(window->BringToFront());
    DriverPumpUntilIdle();
    XSync(display, False);
    LDialogManager& pages = *window->GetDialogManager();
    auto& general = *static_cast<LCvtParsPage*>(pages.GetPage(kGeneralPage));
    const LValue& limit = conversion.HandlerOf("o_time_limit").GetLiveValue();
    LEditString& field = *general.FindEdit(2205);

    ServerClick(CentreOf(pages.GetHeader(kGeneralPage)->m_hWnd));
    ASSERT_TRUE(RunUntil([&] { return general.IsWindowVisible() != FALSE; }));
    ServerClick(CentreOf(field.m_hWnd));
    ASSERT_TRUE(RunUntil([&] { return GetFocus() == field.m_hWnd; }));
    ServerKey(XK_a, true);
    ServerKey(XK_7);
    ServerKey(XK_Return);
    ASSERT_TRUE(RunUntil([&] {
        return limit.GetDoubleValue(kValueFieldCurrent) == 7.0 && !field.IsLiveChangeOpen();
    }));
    EXPECT_EQ(field.GetWindowText(), "7.00");

    LComboboxInt& selector = window->GetToolBar()->GetSetSelector();
    ServerClick(CentreOf(selector.m_hWnd));
    ASSERT_TRUE(RunUntil([&] { return selector.SendMessage(CB_GETDROPPEDSTATE) != 0; }));
    {
        // The dropped list lies over the pages' controls below the selector (the header of the
        // open page among them): the server shows it whole, its items and its border.
        DriverPumpUntilIdle();
        CRect box;
        selector.GetWindowRect(&box);
        HWND list = WindowFromPoint(POINT{box.left + 4, box.bottom + 4});
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(GetAncestor(list, GA_ROOT), list) << "no drop-down list under the selector";
        RECT dropped{};
        GetWindowRect(list, &dropped);
        bool covers = false;
        for (int i = 0; i < pages.GetPageCount(); ++i) {
            RECT header{};
            GetWindowRect(pages.GetHeader(i)->m_hWnd, &header);
            covers = covers ||
                     (std::max(dropped.left, header.left) < std::min(dropped.right, header.right) &&
                      std::max(dropped.top, header.top) < std::min(dropped.bottom, header.bottom));
        }
        ASSERT_TRUE(covers) << "the list covers no header";
        EXPECT_EQ(test_support::PixelsDifferingFromServer(display, list), 0)
            << "the list's items are not above the controls under it";
        const test_support::ServerArea shown = test_support::ServerAreaOf(display, dropped);
        ASSERT_FALSE(shown.pixels.empty());
        const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
        int off = 0;
        for (int x = 0; x < shown.Width(); ++x) {
            off += (shown.At(x, 0) != frame) + (shown.At(x, shown.Height() - 1) != frame);
        }
        for (int y = 0; y < shown.Height(); ++y) {
            off += (shown.At(0, y) != frame) + (shown.At(shown.Width() - 1, y) != frame);
        }
        EXPECT_EQ(off, 0) << "the list's border is not whole";
    }
    ServerKey(XK_Down);
    ServerKey(XK_Return);
    ASSERT_TRUE(RunUntil([&] { return parameters.GetActiveSetIndex() == 1; }));
    EXPECT_EQ(selector.GetWindowText(), "Render Parameters");
    EXPECT_EQ(field.GetWindowText(), limit.GetTextValue(kValueFieldCurrent).CStr());
    EXPECT_NE(field.GetWindowText(), "7.00");

    DriverPumpUntilIdle();
    XSync(display, False);
    EXPECT_EQ(test_support::PixelsDifferingFromServer(display, window->m_hWnd), 0);
    EXPECT_TRUE(CaptureWindowToPng(
        window->m_hWnd, test_support::TestPicturePath("cvt-pars-window-x11.png").c_str()));
    // Reset, open and save show the images of bitmap 2151, not letters.
    DWORD size = 0;
    const auto* strip = static_cast<const ImageResource*>(FindPluginResource(2, 2151, size));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(test_support::ToolbarPixelsDifferingFromImages(display, window->GetToolBar()->m_hWnd,
                                                             *strip, 16, 15),
              0);
    window.reset();
    DriverPumpUntilIdle();
    SetModuleStringTable(DialogsTestModule(), nullptr);
}

// The "Conversion Parameters" window with every page open, as tall as the screen, kept as
// pictures for review from the top of its pages to their end (cvt-pars-all-pages-1-x11.png,
// -2, ...): each header opened by a click it takes as its own, then the stack scrolled a
// window's height at a time; the server shows what the window painted at each step.
TEST_F(DialogsX11Test, EveryConversionPageOpen) {
    LGlobalOverridesForControls::SetOverride(nullptr);
    SetModuleStringTable(
        DialogsTestModule(), +[](UINT id) { return FindStringResource(id); });
    PagesConversionGlobals conversion;
    auto window = std::make_unique<LCvtParsDialog>();
    ASSERT_TRUE(window->Create(CWnd::FromHandle(host), kCvtParsAllPages));
    window->SetWindowPos(nullptr, 20, 0, 0, GetSystemMetrics(SM_CYSCREEN) - 40,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(window->BringToFront());
    LDialogManager& pages = *window->GetDialogManager();
    for (int index = 0; index < pages.GetPageCount(); ++index) {
        pages.GetHeader(index)->SendMessage(BM_CLICK);
        DriverPumpUntilIdle();
        ASSERT_TRUE(pages.GetHeader(index)->IsOpen()) << index;
    }
    CRect client;
    pages.GetClientRect(&client);
    ASSERT_GT(pages.GetContentHeight(), client.Height()) << "the pages need scrolling";
    pages.ScrollBy(-pages.GetScrollPosition());
    int shot = 0;
    for (;;) {
        DriverPumpUntilIdle();
        XSync(display, False);
        SCOPED_TRACE(shot);
        EXPECT_EQ(test_support::PixelsDifferingFromServer(display, window->m_hWnd), 0);
        ++shot;
        const std::string name = "cvt-pars-all-pages-" + std::to_string(shot) + "-x11.png";
        EXPECT_TRUE(CaptureWindowToPng(window->m_hWnd, name.c_str()));
        const int before = pages.GetScrollPosition();
        pages.ScrollBy(client.Height());
        if (pages.GetScrollPosition() == before || shot > 20) {
            break;
        }
    }
    EXPECT_GE(shot, 2);
    window.reset();
    DriverPumpUntilIdle();
    SetModuleStringTable(DialogsTestModule(), nullptr);
}

// The plug-in's message box with three buttons on the server, kept as a picture for review: its
// text and buttons whole, the server showing what it painted.
TEST_F(DialogsX11Test, TheMessageBoxThroughTheServer) {
    LModelessMessageBox box;
    ASSERT_TRUE(box.Create("Save changes",
                           "The parameters were changed.\nSave them before closing?", "&Yes", "&No",
                           "Cancel", kWarningIconId));
    DriverPumpUntilIdle();
    XSync(display, False);
    EXPECT_EQ(test_support::PixelsDifferingFromServer(display, box.m_hWnd), 0);
    EXPECT_TRUE(CaptureWindowToPng(box.m_hWnd,
                                   test_support::TestPicturePath("message-box-x11.png").c_str()));
    // The text shows whole: its control is as wide as each line and as high as both.
    HWND text = GetDlgItem(box.m_hWnd, kMessageBoxTextId);
    ASSERT_NE(text, nullptr);
    RECT rect{};
    GetClientRect(text, &rect);
    HDC dc = GetDC(text);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)));
    for (const char* line : {"The parameters were changed.", "Save them before closing?"}) {
        SIZE extent{};
        GetTextExtentPoint32A(dc, line, static_cast<int>(std::strlen(line)), &extent);
        EXPECT_GE(rect.right, extent.cx) << line;
        EXPECT_GE(rect.bottom, 2 * extent.cy) << line;
    }
    ReleaseDC(text, dc);
    box.DestroyWindow();
}

} // namespace
