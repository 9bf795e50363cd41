// Windows under a window manager (openbox, which tests/scripts/with-xvfb.sh --wm starts on the
// program's own Xvfb): the manager's moves, resizes, minimising, restoring and closing reach the
// windows as Win32 messages; pointer input lands where the window now is; the windows say to the
// manager what they are (full screen, above the others, their icon, menus apart); files dropped
// by another program arrive as WM_DROPFILES; the clipboard is the server's; message boxes are
// windows of their own over their owner, answered through the server.

#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Clipboard.h"
#include "platform/user/GlobalMemory.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "platform/win/Find.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPictures.h"
#include "tests/support/WindowFixtures.h"
#include "tests/support/XSelectionPeers.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::ServerWindow;

constexpr std::chrono::seconds kServerWait{20};
// How far above a client area a click lands in the manager's title bar (openbox's is about 20
// pixels high).
constexpr int kTitleClickAbove = 8;
const COLORREF kBlue = RGB(20, 40, 200);
const COLORREF kRed = RGB(230, 10, 10);

// The window's _MOTIF_WM_HINTS as the server keeps them: flags, functions, decorations, input
// mode, status; empty when the window has none.
std::vector<long> MotifHints(Display* display, ::Window window) {
    const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    std::vector<long> hints;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, 5, False, atom, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        const auto* longs = reinterpret_cast<const long*>(data);
        hints.assign(longs, longs + count);
        XFree(data);
    }
    return hints;
}

// A modal dialog's or a message box's hints: functions and decorations given; moving and closing;
// a title bar with its menu and a frame; no resizing, no minimise, no maximise.
const std::vector<long> kModalHints = {3, 4 | 32, 2 | 8 | 16, 0, 0};

class WindowManagerX11Test : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh --wm";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // Every window paints blue with a red box at (20, 20)-(60, 50) of its client area, and
        // only records WM_CLOSE.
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
            RECT client{};
            GetClientRect(window, &client);
            HBRUSH blue = CreateSolidBrush(kBlue);
            FillRect(dc, &client, blue);
            HBRUSH red = CreateSolidBrush(kRed);
            const RECT box{20, 20, 60, 50};
            FillRect(dc, &box, red);
            DeleteObject(blue);
            DeleteObject(red);
            EndPaint(window, &paint);
            result = 0;
            return true;
        };
    }
    void TearDown() override {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        WindowTestBase::TearDown();
    }

    // The managed X window of the layer's window named `name`, once the manager shows it.
    ServerWindow Managed(const std::string& name) {
        ServerWindow found;
        test_support::WaitForServer(
            display,
            [&] {
                DriverPumpUntilIdle();
                found = test_support::ClientWindowNamed(display, name);
                return found.id != 0;
            },
            kServerWait);
        return found;
    }

    // Sends a client message about `window` to the root window, as a pager or a task bar asks
    // the window manager.
    void AskManager(::Window window, const char* type, long l0, long l1 = 0, long l2 = 0,
                    long l3 = 0, long l4 = 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    // The atoms of a property of the window, by name.
    std::vector<std::string> AtomNames(::Window window, const char* property) {
        std::vector<std::string> names;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False,
                               XA_ATOM, &type, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
                names.emplace_back(name != nullptr ? name : "");
                XFree(name);
            }
        }
        if (data != nullptr) {
            XFree(data);
        }
        return names;
    }

    // How many pixels of the rectangle of the root window the server shows in the colour.
    int CountColour(const ServerWindow& area, COLORREF colour) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                                  static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return -1;
        }
        int count = 0;
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                count += RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF) == colour;
            }
        }
        XDestroyImage(image);
        return count;
    }

    // The logged messages of one kind.
    static std::vector<LoggedMessage> Logged(UINT message) {
        std::vector<LoggedMessage> found;
        for (const LoggedMessage& entry : WindowLog::Get().entries) {
            if (entry.message == message) {
                found.push_back(entry);
            }
        }
        return found;
    }

    Display* display = nullptr;
};

// The manager moves and resizes the window: WM_MOVE and WM_SIZE give the new client place and
// size, the rectangle follows, the window paints its new size on the server, and a click at
// the red box's new place lands on it.
TEST_F(WindowManagerX11Test, MovesAndResizesFromTheManagerReachTheWindow) {
    HWND window = Make("moved", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    ASSERT_NE(window, nullptr);
    const ServerWindow before = Managed("moved");
    ASSERT_NE(before.id, 0u);
    WindowLog::Get().Clear();
    // _NET_MOVERESIZE_WINDOW with x, y, width and height, static gravity (the client's place).
    constexpr long kStaticGravity = 10;
    constexpr long kAllFields = (1L << 8) | (1L << 9) | (1L << 10) | (1L << 11);
    AskManager(before.id, "_NET_MOVERESIZE_WINDOW", kStaticGravity | kAllFields | (2L << 12), 400,
               300, 500, 350);
    EXPECT_TRUE(test_support::RunMessagesUntil([&] {
        RECT client{};
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        return client.right == 500 && client.bottom == 350 && origin.x == 400 && origin.y == 300;
    }));
    const std::vector<LoggedMessage> moves = Logged(WM_MOVE);
    const std::vector<LoggedMessage> sizes = Logged(WM_SIZE);
    ASSERT_FALSE(moves.empty());
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(moves.back().lParam, MAKELPARAM(400, 300));
    EXPECT_EQ(sizes.back().wParam, SIZE_RESTORED);
    EXPECT_EQ(sizes.back().lParam, MAKELPARAM(500, 350));

    // The new size is painted: blue all over but the red box.
    const ServerWindow after{before.id, 400, 300, 500, 350};
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            DriverPumpUntilIdle();
            return CountColour(after, kBlue) == 500 * 350 - 40 * 30;
        },
        kServerWait));
    EXPECT_TRUE(CaptureWindowToPng(
        window, test_support::TestPicturePath("window-manager-moved.png").c_str()));

    WindowLog::Get().Clear();
    test_support::XTestClickAt(display, POINT{400 + 30, 300 + 25});
    EXPECT_TRUE(test_support::RunMessagesUntil([&] { return !Logged(WM_LBUTTONUP).empty(); }));
    const std::vector<LoggedMessage> presses = Logged(WM_LBUTTONDOWN);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].window, "moved");
    EXPECT_EQ(presses[0].lParam, MAKELPARAM(30, 25));
}

// A window that keeps its width (its WM_GETMINMAXINFO), maximised by the manager, is sized
// within what it keeps to: the server's window is the layer's, painted whole, its clicks its own
// down to its new bottom, its frame on the screen; restored, it is where it was.
TEST_F(WindowManagerX11Test, AMaximisedWindowKeepsItsLimitsAndPaintsWhole) {
    constexpr int kWidth = 300;
    auto painting = WindowLog::Get().hook;
    WindowLog::Get().hook = [painting](HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
        if (message == WM_GETMINMAXINFO) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = kWidth;
            info->ptMaxTrackSize.x = kWidth;
            info->ptMinTrackSize.y = 100;
            result = 0;
            return true;
        }
        return painting(window, message, wParam, lParam, result);
    };
    HWND window = Make("keeps-width", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, kWidth, 200);
    ASSERT_NE(window, nullptr);
    const ServerWindow before = Managed("keeps-width");
    ASSERT_NE(before.id, 0u);
    RECT restored{};
    GetClientRect(window, &restored);
    ASSERT_EQ(before.width, restored.right);

    constexpr long kAdd = 1;
    constexpr long kRemove = 0;
    const long vertical =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const long horizontal =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    AskManager(before.id, "_NET_WM_STATE", kAdd, vertical, horizontal, 1);
    ServerWindow shown;
    RECT client{};
    EXPECT_TRUE(test_support::RunMessagesUntil([&] {
        shown = test_support::ClientWindowNamed(display, "keeps-width");
        GetClientRect(window, &client);
        return client.bottom > 200 && shown.height == client.bottom;
    }));
    EXPECT_EQ(shown.width, client.right) << "the server's window is wider than the layer's";
    EXPECT_EQ(client.right, restored.right);
    const ServerWindow frame = test_support::FrameOf(display, shown.id);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.y + frame.height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            DriverPumpUntilIdle();
            return CountColour(shown, kBlue) == shown.width * shown.height - 40 * 30;
        },
        kServerWait))
        << "not painted whole";
    EXPECT_TRUE(test_support::WriteServerPng(display, shown, "window-manager-maximised.png"));
    WindowLog::Get().Clear();
    const POINT bottom{shown.x + shown.width - 5, shown.y + shown.height - 5};
    test_support::XTestClickAt(display, bottom);
    EXPECT_TRUE(test_support::RunMessagesUntil([&] { return !Logged(WM_LBUTTONUP).empty(); }));
    const std::vector<LoggedMessage> presses = Logged(WM_LBUTTONDOWN);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].window, "keeps-width");
    EXPECT_EQ(presses[0].lParam, MAKELPARAM(shown.width - 5, shown.height - 5));

    AskManager(before.id, "_NET_WM_STATE", kRemove, vertical, horizontal, 1);
    EXPECT_TRUE(test_support::RunMessagesUntil([&] {
        shown = test_support::ClientWindowNamed(display, "keeps-width");
        GetClientRect(window, &client);
        return client.bottom == restored.bottom && shown.height == restored.bottom;
    }));
    EXPECT_EQ(shown.x, before.x);
    EXPECT_EQ(shown.y, before.y);
    EXPECT_EQ(shown.width, before.width);
}

// Minimised and restored by the manager, the window hears it as WM_SIZE with SIZE_MINIMIZED and
// SIZE_RESTORED and IsIconic follows; the manager's close button gives WM_CLOSE.
TEST_F(WindowManagerX11Test, MinimiseRestoreAndCloseFromTheManager) {
    HWND window = Make("iconic", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 140, 240, 160);
    ASSERT_NE(window, nullptr);
    const ServerWindow shown = Managed("iconic");
    ASSERT_NE(shown.id, 0u);
    WindowLog::Get().Clear();
    constexpr long kIconicState = 3;
    AskManager(shown.id, "WM_CHANGE_STATE", kIconicState);
    EXPECT_TRUE(test_support::RunMessagesUntil([&] { return IsIconic(window) != FALSE; }));
    ASSERT_FALSE(Logged(WM_SIZE).empty());
    EXPECT_EQ(Logged(WM_SIZE).back().wParam, SIZE_MINIMIZED);

    // Activated from a task bar, the manager shows it again where it was.
    WindowLog::Get().Clear();
    AskManager(shown.id, "_NET_ACTIVE_WINDOW", 2);
    EXPECT_TRUE(test_support::RunMessagesUntil([&] { return IsIconic(window) == FALSE; }));
    ASSERT_FALSE(Logged(WM_SIZE).empty());
    EXPECT_EQ(Logged(WM_SIZE).back().wParam, SIZE_RESTORED);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x, shown.x);
    EXPECT_EQ(origin.y, shown.y);

    WindowLog::Get().Clear();
    AskManager(shown.id, "_NET_CLOSE_WINDOW", CurrentTime, 2);
    EXPECT_TRUE(test_support::RunMessagesUntil([&] { return !Logged(WM_CLOSE).empty(); }));
    EXPECT_TRUE(IsWindow(window)); // Closing is the window's own choice.
}

// A click on another window's title bar: the manager gives that window the focus, and the layer
// makes it the active window (WM_ACTIVATE), as a click on a frame does in Win32; the focus the
// layer itself gives a window changes nothing when its echo comes back.
TEST_F(WindowManagerX11Test, AClickOnATitleBarActivatesThatWindow) {
    HWND left = Make("left", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 120, 260, 180);
    HWND right = Make("right", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 420, 120, 260, 180);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    const ServerWindow shownLeft = Managed("left");
    const ServerWindow shownRight = Managed("right");
    ASSERT_NE(shownLeft.id, 0u);
    ASSERT_NE(shownRight.id, 0u);
    // The echoes of the layer's own changes, coming back after the last one, leave it standing.
    SetActiveWindow(right);
    SetActiveWindow(left);
    WindowLog::Get().Clear();
    for (int round = 0; round < 5; ++round) {
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        DriverPumpUntilIdle();
    }
    ASSERT_EQ(GetActiveWindow(), left);
    EXPECT_TRUE(Logged(WM_ACTIVATE).empty());

    WindowLog::Get().Clear();
    test_support::XTestClickAt(
        display, POINT{shownRight.x + shownRight.width / 2, shownRight.y - kTitleClickAbove});
    EXPECT_TRUE(test_support::RunMessagesUntil([&] { return GetActiveWindow() == right; }));
    const std::vector<LoggedMessage> activations = Logged(WM_ACTIVATE);
    ASSERT_FALSE(activations.empty());
    EXPECT_EQ(activations.back().window, "right");
    EXPECT_EQ(LOWORD(activations.back().wParam), WA_ACTIVE);
    EXPECT_TRUE(Logged(WM_LBUTTONDOWN).empty()); // the title bar is the manager's
    EXPECT_TRUE(CaptureWindowToPng(
        right, test_support::TestPicturePath("window-manager-title-click.png").c_str()));
}

// A window made active while hidden (as a dialog sets its focus before it shows) takes the
// server's focus as it shows, whether or not the manager gives it: here the manager does not, the
// window showing without activation while another window has the focus.
TEST_F(WindowManagerX11Test, AWindowActivatedWhileHiddenHasTheFocusOnceShown) {
    // Whether the server's focus comes to the window while the layer's messages run.
    const auto focusComes = [&](::Window window) {
        return test_support::WaitForServer(
            display,
            [&] {
                DriverPumpUntilIdle();
                return test_support::FocusWithin(display, window);
            },
            kServerWait);
    };
    HWND other = Make("other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 120, 260, 180);
    ASSERT_NE(other, nullptr);
    const ServerWindow shownOther = Managed("other");
    ASSERT_NE(shownOther.id, 0u);
    SetActiveWindow(other);
    ASSERT_TRUE(focusComes(shownOther.id)) << test_support::FocusDescription(display);

    HWND later = Make("later", WS_OVERLAPPEDWINDOW, 420, 120, 260, 180);
    ASSERT_NE(later, nullptr);
    SetActiveWindow(later);
    ShowWindow(later, SW_SHOWNA);
    const ServerWindow shownLater = Managed("later");
    ASSERT_NE(shownLater.id, 0u);
    EXPECT_TRUE(focusComes(shownLater.id)) << test_support::FocusDescription(display);
    EXPECT_EQ(GetActiveWindow(), later);
}

// The manager learns what each window is: a captionless window covering the screen is full
// screen, a topmost one stays above, the icon set with WM_SETICON is the window's icon; a
// menu-like pop-up passes the manager by, shown where it was asked.
TEST_F(WindowManagerX11Test, WindowsTellTheManagerWhatTheyAre) {
    HWND full = Make("full", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                     GetSystemMetrics(SM_CYSCREEN));
    HWND above =
        Make("above", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 200, 100, nullptr, WS_EX_TOPMOST);
    HWND menu = Make("menu", WS_POPUP | WS_VISIBLE, 300, 310, 90, 70, nullptr,
                     WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    ASSERT_TRUE(full != nullptr && above != nullptr && menu != nullptr);
    const HICON icon = LoadIconA(nullptr, IDI_WARNING);
    SendMessageA(above, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    const ServerWindow fullShown = Managed("full");
    const ServerWindow aboveShown = Managed("above");
    ASSERT_NE(fullShown.id, 0u);
    ASSERT_NE(aboveShown.id, 0u);
    auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            return has(AtomNames(fullShown.id, "_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN") &&
                   has(AtomNames(aboveShown.id, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE");
        },
        kServerWait));
    // _NET_WM_ICON: width, height, then the pixels as ARGB.
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, aboveShown.id,
                                 XInternAtom(display, "_NET_WM_ICON", False), 0, 4096, False,
                                 XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    SIZE size{};
    ASSERT_TRUE(GetIconSize(icon, &size));
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    EXPECT_EQ(count, 2u + static_cast<unsigned long>(size.cx * size.cy));
    EXPECT_EQ(longs[0], static_cast<unsigned long>(size.cx));
    EXPECT_EQ(longs[1], static_cast<unsigned long>(size.cy));
    XFree(data);

    // The pop-up stays a child of the root, without a frame, at its place.
    const ServerWindow popup = test_support::ClientWindowNamed(display, "menu");
    ASSERT_NE(popup.id, 0u);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned childCount = 0;
    ASSERT_NE(XQueryTree(display, popup.id, &root, &parent, &children, &childCount), 0);
    if (children != nullptr) {
        XFree(children);
    }
    EXPECT_EQ(parent, root);
    EXPECT_EQ(popup.x, 300);
    EXPECT_EQ(popup.y, 310);
}

// The manager's buttons and functions follow the window's styles: minimise and maximise only for
// WS_MINIMIZEBOX and WS_MAXIMIZEBOX, resizing only with a sizing frame.
TEST_F(WindowManagerX11Test, TheManagersButtonsFollowTheWindowsStyles) {
    struct Row {
        const char* name;
        DWORD style;
        std::vector<long> hints;
    };
    // Functions: resize 2, move 4, minimise 8, maximise 16, close 32. Decorations: border 2,
    // resize handles 4, title 8, menu 16, minimise 32, maximise 64.
    const std::vector<long> all = {3, 2 | 4 | 8 | 16 | 32, 2 | 4 | 8 | 16 | 32 | 64, 0, 0};
    const Row rows[] = {
        {"main", WS_OVERLAPPEDWINDOW, all},
        {"preview", WS_POPUP | WS_OVERLAPPEDWINDOW, all},
        {"modal", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, kModalHints},
        {"sized",
         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
         {3, 2 | 4 | 32, 2 | 4 | 8 | 16, 0, 0}},
        {"minimise-only",
         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
         {3, 4 | 8 | 32, 2 | 8 | 16 | 32, 0, 0}},
    };
    int at = 0;
    for (const Row& row : rows) {
        ASSERT_NE(Make(row.name, row.style | WS_VISIBLE, 40 + 30 * at, 40 + 30 * at, 200, 100),
                  nullptr);
        ++at;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ServerWindow shown = Managed(row.name);
        ASSERT_NE(shown.id, 0u);
        EXPECT_EQ(MotifHints(display, shown.id), row.hints);
    }
}

// Files dragged from another program and dropped on a window that takes files arrive as
// WM_DROPFILES, in the order of the drag, at the point of the drop; a window that takes no
// files refuses the drag.
TEST_F(WindowManagerX11Test, FilesDroppedByAnotherProgramArriveAsWmDropFiles) {
    TempFolder folder;
    std::ofstream(folder.PathOf("b 2.lpv")) << "x";
    std::ofstream(folder.PathOf("a.lpv")) << "x";
    std::filesystem::create_directories(folder.PathOf("shows"));
    HWND target = Make("target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200, 300, 200, nullptr,
                       WS_EX_ACCEPTFILES);
    HWND other = Make("other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 200, 300, 200);
    ASSERT_TRUE(target != nullptr && other != nullptr);
    const ServerWindow shown = Managed("target");
    const ServerWindow refusing = Managed("other");
    ASSERT_NE(shown.id, 0u);
    std::vector<std::string> dropped;
    POINT at{};
    WindowLog::Get().hook = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        if (message != WM_DROPFILES) {
            return false;
        }
        auto drop = reinterpret_cast<HDROP>(wParam);
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char name[MAX_PATH] = {};
            DragQueryFileA(drop, i, name, sizeof name);
            dropped.emplace_back(name);
        }
        DragQueryPoint(drop, &at);
        DragFinish(drop);
        result = 0;
        return true;
    };
    const std::string uris = "file://" + folder.PathOf("b%202.lpv") + "\r\nfile://" +
                             folder.PathOf("a.lpv") + "\r\n# a comment\r\nfile://" +
                             folder.PathOf("shows") + "\r\nhttp://example.invalid/x\r\n";
    auto drag = std::async(std::launch::async, [&] {
        return test_support::DragFiles(shown.id, shown.x + 40, shown.y + 30, uris);
    });
    EXPECT_TRUE(test_support::RunMessagesUntil([&] {
        return drag.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
               !dropped.empty();
    }));
    const test_support::DragResult result = drag.get();
    EXPECT_TRUE(result.accepted);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(dropped, (std::vector<std::string>{WindowsPath(folder.PathOf("b 2.lpv")),
                                                 WindowsPath(folder.PathOf("a.lpv")),
                                                 WindowsPath(folder.PathOf("shows"))}));
    EXPECT_EQ(at.x, 40);
    EXPECT_EQ(at.y, 30);

    auto refused = std::async(std::launch::async, [&] {
        return test_support::DragFiles(refusing.id, refusing.x + 10, refusing.y + 10, uris);
    });
    EXPECT_TRUE(test_support::RunMessagesUntil(
        [&] { return refused.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(refused.get().accepted);
}

// A packed bitmap of `width` x `height` with each pixel's colour given by its place.
std::vector<uint8_t> MakeDib(int width, int height) {
    std::vector<uint8_t> dib(40 + static_cast<size_t>(width) * height * 4, 0);
    const uint32_t header[] = {40, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    std::memcpy(dib.data(), header, sizeof header);
    dib[12] = 1;
    dib[14] = 32;
    const auto bytes = static_cast<uint32_t>(width * height * 4);
    std::memcpy(dib.data() + 20, &bytes, 4);
    for (int row = 0; row < height; ++row) { // bottom row first
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = dib.data() + 40 + (static_cast<size_t>(row) * width + x) * 4;
            // Noise, which no compression makes much smaller.
            const uint32_t noise = (static_cast<uint32_t>(x) * 2654435761u) ^
                                   (static_cast<uint32_t>(row) * 40503u) * 2246822519u;
            pixel[0] = static_cast<uint8_t>(noise >> 8);
            pixel[1] = static_cast<uint8_t>(noise >> 16);
            pixel[2] = static_cast<uint8_t>(noise >> 24);
        }
    }
    return dib;
}

// Puts the bitmap on the process's clipboard as CF_DIB.
bool CopyDib(const std::vector<uint8_t>& dib) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, dib.size());
    if (block == nullptr || OpenClipboard(nullptr) == FALSE) {
        return false;
    }
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    const bool put = EmptyClipboard() != FALSE && SetClipboardData(CF_DIB, block) != nullptr;
    CloseClipboard();
    return put;
}

// What is copied is on the server's CLIPBOARD: another program reads a picture as PNG (a large
// one in chunks) and BMP, and a text as UTF-8, also after the window that copied is gone; what
// another program copies is what the process pastes.
TEST_F(WindowManagerX11Test, TheClipboardIsTheServers) {
    HWND window = Make("copier", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 200, 100);
    ASSERT_NE(window, nullptr);
    const std::vector<uint8_t> small = MakeDib(40, 30);
    ASSERT_TRUE(CopyDib(small));
    DestroyWindow(window);
    auto read =
        std::async(std::launch::async, [] { return test_support::ReadClipboard("image/bmp"); });
    EXPECT_TRUE(test_support::RunMessagesUntil(
        [&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const test_support::ClipboardRead bmp = read.get();
    ASSERT_TRUE(bmp.answered);
    EXPECT_FALSE(bmp.incremental);
    EXPECT_NE(std::find(bmp.targets.begin(), bmp.targets.end(), "image/png"), bmp.targets.end());
    // The BMP file: "BM", its size, the rows past the 14 + 40 bytes of headers, the bitmap.
    ASSERT_EQ(bmp.data.size(), 14 + small.size());
    const uint8_t fileHeader[14] = {'B',
                                    'M',
                                    static_cast<uint8_t>(bmp.data.size()),
                                    static_cast<uint8_t>(bmp.data.size() >> 8),
                                    static_cast<uint8_t>(bmp.data.size() >> 16),
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    54,
                                    0,
                                    0,
                                    0};
    EXPECT_EQ(std::vector<uint8_t>(bmp.data.begin(), bmp.data.begin() + 14),
              std::vector<uint8_t>(fileHeader, fileHeader + 14));
    EXPECT_EQ(std::vector<uint8_t>(bmp.data.begin() + 14, bmp.data.end()), small);

    // A picture larger than a request travels in chunks and decodes to the same pixels.
    const std::vector<uint8_t> large = MakeDib(600, 500);
    ASSERT_TRUE(CopyDib(large));
    read = std::async(std::launch::async, [] { return test_support::ReadClipboard("image/png"); });
    EXPECT_TRUE(test_support::RunMessagesUntil(
        [&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const test_support::ClipboardRead png = read.get();
    ASSERT_TRUE(png.answered);
    EXPECT_TRUE(png.incremental);
    {
        // Pasted back from another program's copy of the same PNG: the same bitmap.
        test_support::ClipboardOwner owner("image/png", png.data);
        ASSERT_TRUE(owner.Owns());
        ASSERT_TRUE(OpenClipboard(nullptr));
        HANDLE pasted = GetClipboardData(CF_DIB);
        ASSERT_NE(pasted, nullptr);
        ASSERT_EQ(GlobalSize(pasted), large.size());
        EXPECT_EQ(std::memcmp(GlobalLock(pasted), large.data(), large.size()), 0);
        CloseClipboard();
        EXPECT_EQ(owner.Served(), 1);
    }

    // Text both ways, in the system's code page here and UTF-8 there.
    const char text[] = "caf\xE9 \x80";
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, sizeof text);
    std::memcpy(GlobalLock(block), text, sizeof text);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    read =
        std::async(std::launch::async, [] { return test_support::ReadClipboard("UTF8_STRING"); });
    EXPECT_TRUE(test_support::RunMessagesUntil(
        [&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const test_support::ClipboardRead utf8 = read.get();
    ASSERT_TRUE(utf8.answered) << testing::PrintToString(utf8.targets);
    EXPECT_EQ(std::string(utf8.data.begin(), utf8.data.end()), "caf\xC3\xA9 \xE2\x82\xAC");
    {
        const std::string other = "na\xC3\xAFve";
        test_support::ClipboardOwner owner("UTF8_STRING",
                                           std::vector<uint8_t>(other.begin(), other.end()));
        ASSERT_TRUE(OpenClipboard(nullptr));
        HANDLE pasted = GetClipboardData(CF_TEXT);
        ASSERT_NE(pasted, nullptr);
        EXPECT_STREQ(static_cast<const char*>(GlobalLock(pasted)), "na\xEFve");
        CloseClipboard();
    }
}

// What the user of a message box does once the server shows it, and what the box showed.
struct BoxUser {
    Display* display = nullptr;
    std::string name;         // of the PNG kept
    std::vector<KeySym> keys; // pressed in turn, one a tick
    size_t nextKey = 0;
    int click = 0; // the button clicked, when no keys
    bool acted = false;
    ServerWindow shown;        // the box's client area on the server
    ::Window transientFor = 0; // its WM_TRANSIENT_FOR
    std::vector<long> motif;   // its _MOTIF_WM_HINTS
    RECT box{};                // the layer's frame rectangles of the box and its owner
    RECT owner{};
    int darkPixels = 0; // of the text, drawn in black on the button face
    int lastDark = -1;  // the count the tick before: the box is judged once it holds still
    std::chrono::steady_clock::time_point deadline;
};

// Dark pixels of more than this many show the box's text drawn: its two lines alone give several
// hundred in the layer's font, the buttons' captions and a frame's edges fewer.
constexpr int kBoxTextDark = 100;

BoxUser*& PlayingBoxUser() {
    static BoxUser* user = nullptr;
    return user;
}

// A thread timer, dispatched by the box's modal loop: once the server shows the box with its
// text drawn, keeps its pixels and what the server knows of it, then clicks or presses its keys.
void PlayBoxUser(HWND, UINT, UINT_PTR, DWORD) {
    BoxUser* user = PlayingBoxUser();
    HWND box = GetActiveWindow();
    if (user == nullptr || box == nullptr) {
        return;
    }
    if (std::chrono::steady_clock::now() > user->deadline) {
        EndDialog(box, 0); // not shown, or not answered: the case fails on its answer
        return;
    }
    if (user->acted) {
        // One key a tick, as a user types: the layer gives a key to the control that has the
        // focus when the key arrives.
        if (user->nextKey < user->keys.size()) {
            const KeyCode code = XKeysymToKeycode(user->display, user->keys[user->nextKey++]);
            XTestFakeKeyEvent(user->display, code, True, CurrentTime);
            XTestFakeKeyEvent(user->display, code, False, CurrentTime);
            XSync(user->display, False);
        }
        return;
    }
    char caption[64] = {};
    GetWindowTextA(box, caption, sizeof caption);
    const ServerWindow shown = test_support::ClientWindowNamed(user->display, caption);
    POINT origin{0, 0};
    ClientToScreen(box, &origin);
    if (std::string(caption) != "Question" || shown.id == 0 || shown.x != origin.x ||
        shown.y != origin.y) {
        return;
    }
    const std::vector<uint8_t> pixels = test_support::ServerPixels(user->display, shown);
    int dark = 0;
    for (size_t at = 0; at + 2 < pixels.size(); at += 3) {
        dark += pixels[at] < 64 && pixels[at + 1] < 64 && pixels[at + 2] < 64;
    }
    if (dark <= kBoxTextDark || dark != user->lastDark) {
        user->lastDark = dark;
        return; // its text not drawn yet, or not whole on the server yet
    }
    user->acted = true;
    user->shown = shown;
    user->darkPixels = dark;
    XGetTransientForHint(user->display, shown.id, &user->transientFor);
    user->motif = MotifHints(user->display, shown.id);
    GetWindowRect(box, &user->box);
    GetWindowRect(GetWindow(box, GW_OWNER), &user->owner);
    EXPECT_TRUE(test_support::WriteServerPng(user->display, shown, user->name + ".png"));
    if (user->click != 0) {
        RECT button{};
        GetWindowRect(GetDlgItem(box, user->click), &button);
        test_support::XTestClickAt(
            user->display, {(button.left + button.right) / 2, (button.top + button.bottom) / 2});
        XSync(user->display, False);
    }
}

// A message box is a window of its own on the server, transient for its owner and centred on it,
// with its text drawn; Enter presses the default (or focused) button, the arrows move between the
// buttons, a button's underlined letter presses it, Esc answers Cancel (OK alone: OK; a Yes/No
// box: No), a click presses a button; afterwards the owner takes input and is active again.
// The box asks the manager for no minimise or maximise button.
TEST_F(WindowManagerX11Test, MessageBoxesShowAsWindowsAnsweredByKeysAndMouse) {
    struct Row {
        const char* name;
        UINT type;
        std::vector<KeySym> keys;
        int click;
        int answer;
    };
    const Row rows[] = {
        {"messagebox-enter", MB_OKCANCEL | MB_ICONEXCLAMATION, {XK_Return}, 0, IDOK},
        {"messagebox-escape", MB_OKCANCEL, {XK_Escape}, 0, IDCANCEL},
        {"messagebox-escape-ok", MB_OK | MB_ICONERROR, {XK_Escape}, 0, IDOK},
        {"messagebox-default-button", MB_YESNO | MB_DEFBUTTON2, {XK_Return}, 0, IDNO},
        {"messagebox-arrows", MB_YESNOCANCEL, {XK_Right, XK_Right, XK_Left, XK_Return}, 0, IDNO},
        {"messagebox-mnemonic", MB_YESNOCANCEL | MB_ICONQUESTION, {XK_n}, 0, IDNO},
        {"messagebox-escape-yes-no", MB_YESNO, {XK_Escape}, 0, IDNO},
        {"messagebox-click", MB_OKCANCEL | MB_ICONEXCLAMATION, {}, IDCANCEL, IDCANCEL},
    };
    HWND owner = Make("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 640, 480);
    ASSERT_NE(owner, nullptr);
    const ServerWindow ownerShown = Managed("owner");
    ASSERT_NE(ownerShown.id, 0u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BoxUser user;
        user.display = display;
        user.name = row.name;
        user.keys = row.keys;
        user.click = row.click;
        user.deadline = std::chrono::steady_clock::now() + kServerWait;
        PlayingBoxUser() = &user;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, PlayBoxUser);
        const int answer = MessageBoxA(owner,
                                       "The show file could not be read.\n\n"
                                       "Choose what to do with it.",
                                       "Question", row.type);
        KillTimer(nullptr, timer);
        PlayingBoxUser() = nullptr;
        EXPECT_EQ(answer, row.answer);
        ASSERT_TRUE(user.acted);
        EXPECT_EQ(user.transientFor, ownerShown.id);
        EXPECT_EQ(user.motif, kModalHints);
        EXPECT_GT(user.darkPixels, kBoxTextDark);
        const auto centre = [](const RECT& r) {
            return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        };
        EXPECT_NEAR(centre(user.box).x, centre(user.owner).x, 1);
        EXPECT_NEAR(centre(user.box).y, centre(user.owner).y, 1);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(GetActiveWindow(), owner);
        DriverPumpUntilIdle();
    }
}

} // namespace
