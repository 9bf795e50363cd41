// The X11 backend on a real X server: tests/scripts/with-xvfb.sh runs this program under an Xvfb
// of its own with VORPANE_UI=x11. Without a display every test fails (never skips).

#include "platform/controls/Controls.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "tests/support/WindowFixtures.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Where the fixture window's client area lies on the screen.
constexpr int kLeft = 200;
constexpr int kTop = 150;
constexpr int kWidth = 240;
constexpr int kHeight = 160;

// One logged message with its parameters (times differ between runs and are left out).
struct Seen {
    std::string name;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.name << "(" << seen.wParam << ", " << seen.lParam << ")";
}

class X11BackendTest : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // The fixture window paints a known picture and only records WM_CLOSE.
        WindowLog::Get().hook = [](HWND window, UINT message, WPARAM, LPARAM, LRESULT& result) {
            if (message == WM_CLOSE) {
                result = 0;
                return true;
            }
            if (message != WM_PAINT) {
                return false;
            }
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            HBRUSH blue = CreateSolidBrush(RGB(20, 40, 200));
            const RECT all{0, 0, kWidth, kHeight};
            FillRect(dc, &all, blue);
            HBRUSH red = CreateSolidBrush(RGB(230, 10, 10));
            const RECT box{20, 20, 90, 60};
            FillRect(dc, &box, red);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 0));
            TextOutA(dc, 30, 80, "Xvfb 1280x1024", 14);
            const RECT focus{100, 20, 200, 60};
            DrawFocusRect(dc, &focus);
            MoveToEx(dc, 0, kHeight - 1, nullptr);
            LineTo(dc, kWidth, 0);
            DeleteObject(blue);
            DeleteObject(red);
            EndPaint(window, &paint);
            result = 0;
            return true;
        };
        window = Make("w", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        SetFocus(window);
        DriverPumpUntilIdle();
    }
    void TearDown() override {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        WindowTestBase::TearDown();
    }

    // The X window that holds the client area of the fixture window.
    ::Window Native() { return NativeAt(kLeft, kTop); }

    // The viewable X window of the screen whose top left is at (`x`, `y`); 0 for none.
    ::Window NativeAt(int x, int y) {
        ::Window root = DefaultRootWindow(display);
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        ::Window found = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                    attributes.x == x && attributes.y == y && attributes.map_state == IsViewable) {
                    found = children[i];
                }
            }
            XFree(children);
        }
        return found;
    }

    // Asks the window to close through the X server: the WM_CLOSE that comes back marks the end
    // of everything the server sent before it.
    void SendCloseRequest() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Native();
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
        XFlush(display);
    }

    // Runs the queue until the window got WM_CLOSE (a post, so it comes before the input queued
    // with it), then until the queue is dry; the messages but the close and painting.
    std::vector<Seen> RunUntilClose() {
        std::vector<Seen> seen;
        WindowLog::Get().Clear();
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (message.message == WM_CLOSE) {
                break;
            }
        }
        DriverPumpUntilIdle();
        for (const LoggedMessage& entry : WindowLog::Get().entries) {
            if (entry.message != WM_CLOSE && entry.message != WM_PAINT &&
                entry.message != WM_ERASEBKGND) {
                seen.push_back(
                    Seen{LoggedMessages().at(entry.message), entry.wParam, entry.lParam});
            }
        }
        return seen;
    }

    KeyCode Code(KeySym symbol) { return XKeysymToKeycode(display, symbol); }

    // Takes the requests the layer's windows have sent to the manager, in order, without
    // granting any. The test's connection must have taken the root window's
    // SubstructureRedirectMask.
    std::vector<XEvent> Requests() {
        FlushWindowSurfaces(); // The backend's requests have reached the server.
        XSync(display, False);
        std::vector<XEvent> requests;
        XEvent event{};
        while (XCheckMaskEvent(display, SubstructureRedirectMask, &event) != False) {
            requests.push_back(event);
        }
        return requests;
    }

    // Plays a window manager's part for the requests the layer's windows have sent: grants every
    // placement asked, and returns the window whose mapping was asked (0 when none was). The
    // test's connection must have taken the root window's SubstructureRedirectMask.
    ::Window TakeRequests() {
        ::Window client = 0;
        for (const XEvent& event : Requests()) {
            if (event.type == ConfigureRequest) {
                const XConfigureRequestEvent& request = event.xconfigurerequest;
                XWindowChanges changes{};
                changes.x = request.x;
                changes.y = request.y;
                changes.width = request.width;
                changes.height = request.height;
                XConfigureWindow(display, request.window,
                                 static_cast<unsigned>(request.value_mask) &
                                     (CWX | CWY | CWWidth | CWHeight),
                                 &changes);
            } else if (event.type == MapRequest) {
                client = event.xmaprequest.window;
            }
        }
        return client;
    }

    // Tells `client` its client area is at (`x`, `y`) on the screen, `width` by `height`, as a
    // reparenting manager does with a notice of its own (ICCCM 4.1.5).
    void NoticeOfTheManager(::Window client, int x, int y, int width, int height) {
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = client;
        event.xconfigure.window = client;
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        event.xconfigure.width = width;
        event.xconfigure.height = height;
        XSendEvent(display, client, False, StructureNotifyMask, &event);
    }

    // Puts `client` into a frame of the test's at (`x`, `y`), 10 pixels in and 30 down, and maps
    // the client, not yet the frame; the frame.
    ::Window Frame(::Window client, int x, int y) {
        const ::Window frame =
            XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 340, 260, 0, 0, 0);
        XReparentWindow(display, client, frame, 10, 30);
        XMapWindow(display, client);
        return frame;
    }

    Display* display = nullptr;
    HWND window = nullptr;
};

// What the X server shows of the window is, pixel for pixel, the window's picture.
TEST_F(X11BackendTest, ServerPictureEqualsCaptureWindow) {
    ASSERT_NE(Native(), 0u);
    XImage* image = XGetImage(display, DefaultRootWindow(display), kLeft, kTop, kWidth, kHeight,
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    HBITMAP picture = CaptureWindow(window);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    int differing = 0;
    int coloured = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const COLORREF shown = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            const COLORREF captured = GetPixel(dc, x, y);
            differing += shown != captured ? 1 : 0;
            coloured += captured == RGB(230, 10, 10) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(coloured, 70 * 40); // The red box.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    XDestroyImage(image);
}

// Clicks, the wheel and keys through XTest (the server's real input path) arrive as the same
// messages as the test driver's input of the same gestures.
TEST_F(X11BackendTest, XTestInputEqualsTheDriversInput) {
    const int x = kLeft + 50;
    const int y = kTop + 40;
    const int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, screen, x, y, CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XTestFakeMotionEvent(display, screen, x + 20, y + 10, CurrentTime);
    XTestFakeButtonEvent(display, Button3, True, CurrentTime);
    XTestFakeButtonEvent(display, Button3, False, CurrentTime);
    XTestFakeButtonEvent(display, Button4, True, CurrentTime);
    XTestFakeButtonEvent(display, Button4, False, CurrentTime);
    XTestFakeButtonEvent(display, Button5, True, CurrentTime);
    XTestFakeButtonEvent(display, Button5, False, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_a), True, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_a), False, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_Shift_L), True, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_b), True, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_b), False, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_Shift_L), False, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_Return), True, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_Return), False, CurrentTime);
    XSync(display, False);
    SendCloseRequest();
    const std::vector<Seen> fromServer = RunUntilClose();

    DriverMoveMouse(x, y);
    DriverClick(VK_LBUTTON, x, y);
    DriverMoveMouse(x + 20, y + 10);
    DriverClick(VK_RBUTTON, x + 20, y + 10);
    DriverWheel(WHEEL_DELTA, x + 20, y + 10);
    DriverWheel(-WHEEL_DELTA, x + 20, y + 10);
    DriverKeyStroke('A');
    const int shift[] = {VK_SHIFT, 0};
    DriverKeyStroke('B', shift);
    DriverKeyStroke(VK_RETURN);
    PostMessageA(window, WM_CLOSE, 0, 0);
    const std::vector<Seen> fromDriver = RunUntilClose();

    EXPECT_EQ(fromServer, fromDriver);
    std::vector<std::string> names;
    for (const Seen& seen : fromServer) {
        names.push_back(seen.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"MOUSEMOVE", "LBUTTONDOWN", "LBUTTONUP", "MOUSEMOVE",
                                        "RBUTTONDOWN", "RBUTTONUP", "MOUSEWHEEL", "MOUSEWHEEL",
                                        "KEYDOWN", "CHAR", "KEYUP", "KEYDOWN", "KEYDOWN", "CHAR",
                                        "KEYUP", "KEYUP", "KEYDOWN", "CHAR", "KEYUP"}));
}

// Keys read from the server together go to the window that has the focus as each is taken: a
// key that moves the focus sends the ones typed after it to the window it moved to, though the
// server's events were all read while the first window had the focus.
TEST_F(X11BackendTest, KeysTypedAfterAFocusChangeReachTheNewFocus) {
    HWND first = Make("first", WS_CHILD | WS_VISIBLE, 10, 10, 80, 30, window);
    HWND second = Make("second", WS_CHILD | WS_VISIBLE, 10, 60, 80, 30, window);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SetFocus(first);
    DriverPumpUntilIdle();
    auto paint = WindowLog::Get().hook;
    WindowLog::Get().hook = [&, paint](HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
        if (message == WM_KEYDOWN && wParam == VK_TAB && target == first) {
            SetFocus(second);
        }
        return paint(target, message, wParam, lParam, result);
    };
    XTestFakeKeyEvent(display, Code(XK_Tab), True, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_Tab), False, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_x), True, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_x), False, CurrentTime);
    XSync(display, False);
    SendCloseRequest();
    static_cast<void>(RunUntilClose());

    std::vector<std::string> keys;
    for (const LoggedMessage& entry : WindowLog::Get().entries) {
        if (entry.message == WM_KEYDOWN || entry.message == WM_CHAR || entry.message == WM_KEYUP) {
            keys.push_back(entry.window + " " + LoggedMessages().at(entry.message) + " " +
                           std::to_string(entry.wParam));
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"first KEYDOWN 9", "first CHAR 9", "second KEYUP 9",
                                              "second KEYDOWN 88", "second CHAR 120",
                                              "second KEYUP 88"}));
}

// The answer to the layer's focus request that comes while another client holds the keyboard (a
// window manager in a grab of its own) is still the answer: a later focus change of the server's
// (the manager's, or another program's) activates the window it gives the focus to, and the keys
// typed then reach that window.
TEST_F(X11BackendTest, TheFocusGivenWhileTheKeyboardIsGrabbedLeavesLaterFocusChangesTheServers) {
    HWND other = Make("other", WS_POPUP | WS_VISIBLE, 600, kTop, 100, 100);
    ASSERT_NE(other, nullptr);
    SetActiveWindow(window);
    DriverPumpUntilIdle();
    const ::Window root = DefaultRootWindow(display);
    ASSERT_EQ(XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(display, False);
    SetActiveWindow(other);
    DriverPumpUntilIdle();
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    FlushWindowSurfaces();
    DriverPumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), other);

    XSetInputFocus(display, Native(), RevertToParent, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_x), True, CurrentTime);
    XTestFakeKeyEvent(display, Code(XK_x), False, CurrentTime);
    XSync(display, False);
    SendCloseRequest();
    static_cast<void>(RunUntilClose());
    EXPECT_EQ(GetActiveWindow(), window);
    std::vector<std::string> keys;
    for (const LoggedMessage& entry : WindowLog::Get().entries) {
        if (entry.message == WM_KEYDOWN || entry.message == WM_CHAR || entry.message == WM_KEYUP) {
            keys.push_back(entry.window + " " + LoggedMessages().at(entry.message));
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"w KEYDOWN", "w CHAR", "w KEYUP"}));
}

// Focus changes of the server's that the program reads late (the manager gave one window the
// focus and then another before the program took either) leave the focus where the server put it
// last: the window activated for the earlier change does not ask the server for the focus again.
TEST_F(X11BackendTest, FocusChangesReadLateLeaveTheFocusWhereTheServerPutItLast) {
    HWND other = Make("other", WS_POPUP | WS_VISIBLE, 600, kTop, 100, 100);
    ASSERT_NE(other, nullptr);
    SetActiveWindow(window);
    DriverPumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), window);

    XSetInputFocus(display, NativeAt(600, kTop), RevertToParent, CurrentTime);
    XSetInputFocus(display, Native(), RevertToParent, CurrentTime);
    XSync(display, False);
    SendCloseRequest();
    static_cast<void>(RunUntilClose());
    EXPECT_EQ(GetActiveWindow(), window);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    EXPECT_EQ(focus, Native()) << "the focus was taken back for the earlier change";
}

// A press and a release on a button are one click however the server's events were read: a
// release read with its press goes to the window the press then gave the capture (a release off
// the button clicks nothing and leaves no capture behind), a click on another button read with
// the release of a press read earlier is that button's, and focus changes between the press and
// the release that keep the focus in the window (the manager's FocusOut and FocusIn of it, late
// for a window the press activated) or that the layer refuses (a disabled window: a modal dialog's
// owner) cancel nothing. The manager's focus on another window of the program cancels the press: no
// click, and no capture left.
TEST_F(X11BackendTest, APressAndItsReleaseAreOneClickWhateverIsReadWithThem) {
    HWND a = CreateWindowExA(0, "BUTTON", "A", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 80,
                             30, window, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND b = CreateWindowExA(0, "BUTTON", "B", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 90, 80,
                             30, window, reinterpret_cast<HMENU>(2), nullptr, nullptr);
    constexpr int kOtherLeft = 600;
    HWND other = Make("other", WS_POPUP | WS_VISIBLE, kOtherLeft, kTop, 100, 100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(other, nullptr);
    std::vector<int> clicked;
    auto paint = WindowLog::Get().hook;
    WindowLog::Get().hook = [&, paint](HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            clicked.push_back(LOWORD(wParam));
        }
        return paint(target, message, wParam, lParam, result);
    };
    const int screen = DefaultScreen(display);
    const POINT onA{kLeft + 60, kTop + 35};
    const POINT onB{kLeft + 60, kTop + 105};
    enum class Step {
        kPressA,
        kReleaseA,
        kReleaseOnB,
        kClickB,
        kFocusOutAndIn,
        kFocusOther,
        kRead
    };
    auto play = [&](Step step) {
        switch (step) {
        case Step::kPressA:
        case Step::kReleaseA:
            XTestFakeMotionEvent(display, screen, onA.x, onA.y, CurrentTime);
            XTestFakeButtonEvent(display, Button1, step == Step::kPressA, CurrentTime);
            break;
        case Step::kReleaseOnB:
        case Step::kClickB:
            XTestFakeMotionEvent(display, screen, onB.x, onB.y, CurrentTime);
            if (step == Step::kClickB) {
                XTestFakeButtonEvent(display, Button1, True, CurrentTime);
            }
            XTestFakeButtonEvent(display, Button1, False, CurrentTime);
            break;
        case Step::kFocusOutAndIn:
            XSetInputFocus(display, DefaultRootWindow(display), RevertToParent, CurrentTime);
            XSetInputFocus(display, Native(), RevertToParent, CurrentTime);
            break;
        case Step::kFocusOther:
            XSetInputFocus(display, NativeAt(kOtherLeft, kTop), RevertToParent, CurrentTime);
            break;
        case Step::kRead:
            // Everything before the close request is read at once, and run.
            XSync(display, False);
            SendCloseRequest();
            static_cast<void>(RunUntilClose());
            break;
        }
    };
    using enum Step;
    struct Row {
        const char* what;
        bool otherEnabled;
        std::vector<Step> steps;
        std::vector<int> clicked;
    };
    const Row rows[] = {
        {"a press and its release off the button read together, then a click on the other",
         true,
         {kPressA, kReleaseOnB, kRead, kClickB, kRead},
         {2}},
        {"a press read alone, then its release read with a click on the other",
         true,
         {kPressA, kRead, kReleaseA, kClickB, kRead},
         {1, 2}},
        {"the manager's FocusOut and FocusIn of the window between",
         true,
         {kPressA, kRead, kFocusOutAndIn, kReleaseA, kRead},
         {1}},
        {"a press that activates the window (the layer's focus request echoed), then the "
         "manager's late FocusOut and FocusIn of it between",
         true,
         {kFocusOther, kRead, kPressA, kRead, kFocusOutAndIn, kReleaseA, kRead},
         {1}},
        {"the manager's focus on a disabled window (a modal dialog's owner) between",
         false,
         {kPressA, kRead, kFocusOther, kReleaseA, kRead},
         {1}},
        {"the manager's focus on another window between",
         true,
         {kPressA, kRead, kFocusOther, kReleaseA, kRead},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EnableWindow(other, row.otherEnabled ? TRUE : FALSE);
        SetFocus(window);
        play(kRead);
        clicked.clear();
        for (const Step step : row.steps) {
            play(step);
        }
        EXPECT_EQ(clicked, row.clicked);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

// Moving and hiding a window moves and unmaps its X window; the pointer follows SetCursorPos.
TEST_F(X11BackendTest, PlacementAndPointerFollowTheLayer) {
    SetWindowPos(window, nullptr, kLeft + 30, kTop + 20, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    DriverPumpUntilIdle();
    XSync(display, False);
    EXPECT_EQ(Native(), 0u); // No longer at the old place.
    SetWindowPos(window, nullptr, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    DriverPumpUntilIdle();
    XSync(display, False);
    EXPECT_NE(Native(), 0u);
    ShowWindow(window, SW_HIDE);
    DriverPumpUntilIdle();
    XSync(display, False);
    EXPECT_EQ(Native(), 0u);
    ShowWindow(window, SW_SHOW);
    SetCursorPos(kLeft + 7, kTop + 9);
    DriverPumpUntilIdle();
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY,
                  &mask);
    EXPECT_EQ(rootX, kLeft + 7);
    EXPECT_EQ(rootY, kTop + 9);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
}

// Under a reparenting window manager a window is mapped before its frame: a focus asked for it in
// between waits until the frame shows, and then reaches it.
TEST_F(X11BackendTest, TheFocusAskedBeforeTheFrameShowsReachesTheWindow) {
    // The test's connection plays the manager: it takes the top-level windows' map requests.
    const ::Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureRedirectMask);
    XSync(display, False);
    HWND managed = Make("managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 400, 200, 120);
    ASSERT_NE(managed, nullptr);
    DriverPumpUntilIdle();
    const ::Window client = TakeRequests();
    ASSERT_NE(client, 0u) << "no map request";
    const ::Window frame = Frame(client, 490, 370);
    XSync(display, False);
    // The layer has heard the window mapped, not viewable yet; the focus goes to another window
    // and is asked back.
    FlushWindowSurfaces();
    DriverPumpUntilIdle();
    SetActiveWindow(window);
    SetActiveWindow(managed);
    DriverPumpUntilIdle();
    XMapWindow(display, frame);
    XSync(display, False);
    FlushWindowSurfaces();
    DriverPumpUntilIdle();
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    EXPECT_EQ(focus, client) << "the focus asked before the frame showed was lost";
    XSelectInput(display, root, NoEventMask);
    DestroyWindow(managed);
    XDestroyWindow(display, frame);
    XSync(display, False);
}

// A window placed before a reparenting window manager frames it keeps the place it asked for: the
// server's notice of that placement, read after the window went into the frame, says where it
// was put, not where the frame then lies.
TEST_F(X11BackendTest, AWindowKeepsItsPlaceAsTheManagerFramesIt) {
    // The test's connection plays the manager: it takes the top-level windows' requests.
    const ::Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureRedirectMask);
    XSync(display, False);
    HWND framed = Make("framed", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
    ASSERT_NE(framed, nullptr);
    SetWindowPos(framed, nullptr, 400, 300, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    POINT asked{0, 0};
    ClientToScreen(framed, &asked);
    DriverPumpUntilIdle();
    // The manager grants the placement, then frames the window and shows it.
    const ::Window client = TakeRequests();
    ASSERT_NE(client, 0u) << "no map request";
    const ::Window frame = Frame(client, 0, 0);
    XMapWindow(display, frame);
    XSync(display, False);
    FlushWindowSurfaces();
    DriverPumpUntilIdle();
    POINT now{0, 0};
    ClientToScreen(framed, &now);
    EXPECT_EQ(now.x, asked.x);
    EXPECT_EQ(now.y, asked.y);
    XSelectInput(display, root, NoEventMask);
    DestroyWindow(framed);
    XDestroyWindow(display, frame);
    XSync(display, False);
}

// A window moved twice while hidden and then shown keeps the place it was last given, whatever a
// reparenting manager does with its requests and whatever it tells in which order: the hints it
// reads at the map give that place, and a place of its own choosing as it takes the window on
// is overruled (the window asks its place again) before the layer hears of it. Only a place
// partly off the screen gives way to the manager's.
TEST_F(X11BackendTest, AWindowMovedBeforeItShowsKeepsItsPlaceWhateverTheManagerDoesFirst) {
    enum class Manager {
        kGrantsTheMovesThenFramesAtItsOwnPlace,  // the moves while unmanaged, then its own place
        kFramesWhereTheHintsSayAndDropsTheMoves, // the moves, stale once it manages, are lost
        kFramesAtItsOwnPlaceThenGrantsTheMoves,  // the moves applied to its frame afterwards
    };
    struct Case {
        const char* name;
        Manager manager;
        POINT last; // where the second move puts the window
        bool kept;  // whether it stays there (else it is at the manager's own place)
    };
    const Case cases[] = {
        {"grants the moves, then frames at its own place",
         Manager::kGrantsTheMovesThenFramesAtItsOwnPlace,
         {500, 400},
         true},
        {"frames where the hints say and drops the moves",
         Manager::kFramesWhereTheHintsSayAndDropsTheMoves,
         {500, 400},
         true},
        {"frames at its own place, then grants the moves",
         Manager::kFramesAtItsOwnPlaceThenGrantsTheMoves,
         {500, 400},
         true},
        {"moves a window partly off the screen onto it",
         Manager::kGrantsTheMovesThenFramesAtItsOwnPlace,
         {-40, 400},
         false},
    };
    // Where the manager puts new windows: its frame at (0, 20), the client 10 in and 30 down.
    constexpr POINT kFrameAt{0, 20};
    constexpr POINT kOwnPlace{kFrameAt.x + 10, kFrameAt.y + 30};
    const ::Window root = DefaultRootWindow(display);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The test's connection plays the manager: it takes the top-level windows' requests.
        XSelectInput(display, root, SubstructureRedirectMask);
        XSync(display, False);
        HWND moved = Make("moved", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
        ASSERT_NE(moved, nullptr);
        SetWindowPos(moved, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(moved, nullptr, test.last.x, test.last.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(moved, SW_SHOWNOACTIVATE);
        POINT asked{0, 0};
        ClientToScreen(moved, &asked);
        RECT client{};
        GetClientRect(moved, &client);
        DriverPumpUntilIdle();
        WindowLog::Get().Clear();

        // The manager reads the requests: two moves and the map.
        ::Window window = 0;
        std::vector<XConfigureRequestEvent> moves;
        for (const XEvent& request : Requests()) {
            if (request.type == ConfigureRequest &&
                (request.xconfigurerequest.value_mask & (CWX | CWY)) != 0) {
                moves.push_back(request.xconfigurerequest);
            } else if (request.type == MapRequest) {
                window = request.xmaprequest.window;
            }
        }
        ASSERT_NE(window, 0u) << "no map request";
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves.back().x, asked.x);
        EXPECT_EQ(moves.back().y, asked.y);
        // As it takes the window on, the hints give the place it was last given.
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_NE(XGetWMNormalHints(display, window, &hints, &supplied), 0);
        EXPECT_NE(hints.flags & USPosition, 0);
        EXPECT_EQ(hints.x, asked.x);
        EXPECT_EQ(hints.y, asked.y);

        const int width = static_cast<int>(client.right);
        const int height = static_cast<int>(client.bottom);
        auto grant = [&](const XConfigureRequestEvent& move) {
            XWindowChanges changes{};
            changes.x = move.x;
            changes.y = move.y;
            XConfigureWindow(display, move.window, CWX | CWY, &changes);
        };
        ::Window frame = 0;
        // Frames the window with its client at (x, y) and shows it, telling it where it is.
        auto frameAt = [&](int x, int y) {
            frame = Frame(window, x - 10, y - 30);
            // The window's requests come to the manager from its frame too.
            XSelectInput(display, frame, SubstructureRedirectMask);
            XMapWindow(display, frame);
            NoticeOfTheManager(window, x, y, width, height);
        };
        // Moves the framed window's client to (x, y) (static gravity), telling it.
        auto moveFrame = [&](int x, int y) {
            XMoveWindow(display, frame, x - 10, y - 30);
            NoticeOfTheManager(window, x, y, width, height);
        };
        switch (test.manager) {
        case Manager::kGrantsTheMovesThenFramesAtItsOwnPlace:
            for (const XConfigureRequestEvent& move : moves) {
                grant(move);
            }
            frameAt(kOwnPlace.x, kOwnPlace.y);
            break;
        case Manager::kFramesWhereTheHintsSayAndDropsTheMoves:
            frameAt(hints.x, hints.y);
            break;
        case Manager::kFramesAtItsOwnPlaceThenGrantsTheMoves:
            frameAt(kOwnPlace.x, kOwnPlace.y);
            for (const XConfigureRequestEvent& move : moves) {
                moveFrame(move.x, move.y);
            }
            break;
        }
        XSync(display, False);
        // From now on the manager grants every move the window asks, in its frame.
        for (int round = 0; round < 3; ++round) {
            FlushWindowSurfaces();
            DriverPumpUntilIdle();
            for (const XEvent& request : Requests()) {
                if (request.type == ConfigureRequest &&
                    (request.xconfigurerequest.value_mask & (CWX | CWY)) != 0) {
                    moveFrame(request.xconfigurerequest.x, request.xconfigurerequest.y);
                }
            }
            XSync(display, False);
        }

        // The server and the layer have it where it was put (or where the manager put it), and
        // the layer never heard of the manager's own place for a window it kept.
        const POINT expected = test.kept ? asked : kOwnPlace;
        int x = 0;
        int y = 0;
        ::Window child = 0;
        ASSERT_NE(XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child), 0);
        EXPECT_EQ(x, expected.x);
        EXPECT_EQ(y, expected.y);
        POINT now{0, 0};
        ClientToScreen(moved, &now);
        EXPECT_EQ(now.x, expected.x);
        EXPECT_EQ(now.y, expected.y);
        for (const LoggedMessage& entry :
             test.kept ? WindowLog::Get().entries : std::vector<LoggedMessage>{}) {
            EXPECT_FALSE(entry.message == WM_MOVE &&
                         entry.lParam == MAKELPARAM(kOwnPlace.x, kOwnPlace.y))
                << "the layer took the manager's own place";
        }
        XSelectInput(display, root, NoEventMask);
        DestroyWindow(moved);
        XDestroyWindow(display, frame);
        XSync(display, False);
    }
}

// The frame a window manager puts round a window is known once the manager has answered, however
// late: an answer that comes after the layer stopped waiting for it reaches the later placements
// without the manager being asked again. A window's frame that changes from the one it had (a new
// theme) asks the manager again, and another manager is asked afresh. The test's connection plays
// the manager, busy, answering only when the test says; a thread of its own plays the new one,
// answering at once.
TEST_F(X11BackendTest, TheManagersFrameIsKnownFromItsAnswerHoweverLate) {
    // The manager's frame round a window: left, right, top and bottom (_NET_FRAME_EXTENTS).
    struct Extents {
        LONG left, right, top, bottom;
    };
    const ::Window root = DefaultRootWindow(display);
    const Atom requestAtom = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extentsAtom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const Atom workAreaAtom = XInternAtom(display, "_NET_WORKAREA", False);
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
    const Atom managerAtom = XInternAtom(display, selection.c_str(), False);
    // The manager's work area: the screen less a panel 24 high along the bottom.
    constexpr RECT kWork{0, 0, 1280, 1000};

    // The manager takes the screen: it holds WM_Sn, says its work area and hears what windows
    // send it on the root window (SubstructureNotify: without a redirect, windows map as asked).
    auto takeScreen = [&] {
        const ::Window owner = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, managerAtom, owner, CurrentTime);
        const long work[4] = {kWork.left, kWork.top, kWork.right - kWork.left,
                              kWork.bottom - kWork.top};
        XChangeProperty(display, root, workAreaAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(work), 4);
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
        return owner;
    };
    // The windows whose frame the layer has asked the manager for since the last call.
    auto frameRequests = [&] {
        FlushWindowSurfaces(); // The layer's requests have reached the server.
        XSync(display, False);
        std::vector<::Window> asked;
        XEvent event{};
        while (XCheckTypedEvent(display, ClientMessage, &event) != False) {
            if (event.xclient.message_type == requestAtom) {
                asked.push_back(event.xclient.window);
            }
        }
        return asked;
    };
    auto setExtents = [&](Display* on, ::Window window, const Extents& extents) {
        const long numbers[4] = {extents.left, extents.right, extents.top, extents.bottom};
        XChangeProperty(on, window, extentsAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(numbers), 4);
        XSync(on, False);
    };
    // The layer reads what the server has told it by now.
    auto hear = [] {
        FlushWindowSurfaces();
        DriverPumpUntilIdle();
    };
    // A framed window placed in the work area at its top-left and at its bottom-right corner has
    // the manager's whole frame on the manager's work area, up against its edges.
    HWND placed = Make("placed", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
    ASSERT_NE(placed, nullptr);
    auto expectFrameInWorkArea = [&](const Extents& extents) {
        for (const POINT corner : {POINT{-5000, -5000}, POINT{5000, 5000}}) {
            SCOPED_TRACE(corner.x < 0 ? "top left" : "bottom right");
            const RECT at = PlaceInWorkArea(placed, corner, 300, 200);
            SetWindowPos(placed, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            RECT client{};
            GetClientRect(placed, &client);
            MapWindowPoints(placed, nullptr, reinterpret_cast<POINT*>(&client), 2);
            const RECT frame{client.left - extents.left, client.top - extents.top,
                             client.right + extents.right, client.bottom + extents.bottom};
            if (corner.x < 0) {
                EXPECT_EQ(frame.left, kWork.left);
                EXPECT_EQ(frame.top, kWork.top);
            } else {
                EXPECT_EQ(frame.right, kWork.right);
                EXPECT_EQ(frame.bottom, kWork.bottom);
            }
        }
    };

    ::Window manager = takeScreen();
    // The first placement asks the manager, which answers only after the layer stopped waiting.
    static_cast<void>(WorkAreaNear(placed));
    const std::vector<::Window> probes = frameRequests();
    ASSERT_EQ(probes.size(), 1u) << "the manager was not asked for its frame";
    const ::Window probe = probes[0];
    constexpr Extents kFrame{6, 6, 30, 10};
    setExtents(display, probe, kFrame);
    hear();
    {
        SCOPED_TRACE("an answer after the wait");
        expectFrameInWorkArea(kFrame);
        EXPECT_TRUE(frameRequests().empty()) << "a frame known was asked again";
    }

    // A window of ours gets a frame, and then another one (a new theme): the manager is asked
    // again, its old frame holding until it answers.
    const ::Window ours = Native();
    ASSERT_NE(ours, 0u);
    setExtents(display, ours, Extents{1, 1, 1, 1});
    hear();
    EXPECT_TRUE(frameRequests().empty()) << "a window's first frame asked again";
    setExtents(display, ours, Extents{2, 2, 2, 2});
    hear();
    EXPECT_EQ(frameRequests(), std::vector<::Window>{probe}) << "a new frame was not asked";
    {
        SCOPED_TRACE("before the manager answers again");
        expectFrameInWorkArea(kFrame);
    }
    constexpr Extents kThemed{8, 8, 40, 12};
    setExtents(display, probe, kThemed);
    hear();
    {
        SCOPED_TRACE("a new theme");
        expectFrameInWorkArea(kThemed);
    }

    // Another manager takes the screen and answers as soon as it is asked, from a connection of
    // its own (in the layer's wait or after it).
    XDestroyWindow(display, manager);
    manager = takeScreen();
    constexpr Extents kReplaced{5, 5, 25, 5};
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XSelectInput(other, root, SubstructureNotifyMask);
    XSync(other, False);
    std::thread answering([&] {
        // Until the layer asks, or for at most 10 seconds (the test then fails, not hangs).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(other) > 0) {
                XEvent event{};
                XNextEvent(other, &event);
                if (event.type == ClientMessage && event.xclient.message_type == requestAtom) {
                    setExtents(other, event.xclient.window, kReplaced);
                    return;
                }
            }
            pollfd news{ConnectionNumber(other), POLLIN, 0};
            static_cast<void>(poll(&news, 1, 100));
        }
    });
    static_cast<void>(WorkAreaNear(placed));
    answering.join();
    XCloseDisplay(other);
    EXPECT_EQ(frameRequests(), std::vector<::Window>{probe}) << "another manager was not asked";
    hear();
    {
        SCOPED_TRACE("another manager");
        expectFrameInWorkArea(kReplaced);
    }

    XSelectInput(display, root, NoEventMask);
    XDeleteProperty(display, root, workAreaAtom);
    XDestroyWindow(display, manager);
    DestroyWindow(placed);
    XSync(display, False);
}

} // namespace
