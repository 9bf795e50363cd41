// Windows whole on the screen under a window manager (openbox on the program's own Xvfb), judged
// by what the server shows:
// - the work area the layer gives follows the manager's (a dock along the bottom edge takes its
//   height off it), and a window whose rectangle fills it has the manager's frame on that area;
// - a message box is as wide as its caption needs: the manager shows the caption on the box's
//   title bar as it does on a wide window, not cut short;
// - the error, question, warning and information boxes show the icon of their kind, pixel for
//   pixel as the icon draws.
// The boxes are kept as PNG files (screen-fit-*.png).

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "tests/support/WindowFixtures.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using test_support::ServerWindow;

constexpr std::chrono::seconds kServerWait{20};

using test_support::FrameOf;

// The work area the manager says (_NET_WORKAREA of the first desktop); empty when it says none.
RECT ManagersWorkArea(Display* display) {
    RECT area{0, 0, 0, 0};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 4) {
        const auto* numbers = reinterpret_cast<const long*>(data);
        area = RECT{static_cast<LONG>(numbers[0]), static_cast<LONG>(numbers[1]),
                    static_cast<LONG>(numbers[0] + numbers[2]),
                    static_cast<LONG>(numbers[1] + numbers[3])};
    }
    if (data != nullptr) {
        XFree(data);
    }
    return area;
}

// Which pixels of rows `top` to `bottom` (screen rows) between `left` and `right` differ from
// their row's colour at `background` (a column of the title bar without text): the caption's
// ink, whatever colour the manager draws it in.
std::vector<std::vector<bool>> Ink(Display* display, int left, int right, int top, int bottom,
                                   int background) {
    std::vector<std::vector<bool>> ink;
    for (int y = top; y < bottom; ++y) {
        const std::vector<uint8_t> row =
            test_support::ServerPixels(display, ServerWindow{0, left, y, right - left, 1});
        const std::vector<uint8_t> base =
            test_support::ServerPixels(display, ServerWindow{0, background, y, 1, 1});
        std::vector<bool> line(static_cast<size_t>(right - left), false);
        for (size_t x = 0; base.size() == 3 && x < line.size() && 3 * x + 2 < row.size(); ++x) {
            int difference = 0;
            for (size_t c = 0; c < 3; ++c) {
                difference = std::max(difference, std::abs(int{row[3 * x + c]} - int{base[c]}));
            }
            line[x] = difference > 48;
        }
        ink.push_back(std::move(line));
    }
    return ink;
}

class ScreenFitX11Test : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh --wm";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // Windows come and go while the tests walk the server's tree.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        WindowTestBase::TearDown();
    }

    // The managed X window of the layer's window named `name`, once the manager has framed it
    // where the layer put it.
    ServerWindow Managed(HWND window, const std::string& name) {
        ServerWindow found;
        test_support::WaitForServer(
            display,
            [&] {
                DriverPumpUntilIdle();
                found = test_support::ClientWindowNamed(display, name);
                POINT origin{0, 0};
                ClientToScreen(window, &origin);
                return found.id != 0 && found.x == origin.x && found.y == origin.y &&
                       FrameOf(display, found.id).id != found.id;
            },
            kServerWait);
        return found;
    }

    // What a test looks at on a box: given the box, its client window on the server and whether
    // the time is up, it says whether the server shows what it waits for (the manager and the
    // layer draw in their own time), and judges it when it does or when the time is up.
    using Look = std::function<bool(HWND box, const ServerWindow& client, bool last)>;

    // Shows a box of `type` with `caption` and, once the server shows it where the layer put it,
    // lets `look` look at it at every tick of a timer until it has seen what it waits for, then
    // answers it with `answer`.
    void ShowBox(const char* caption, UINT type, int answer, const Look& look) {
        struct Watch {
            Display* display;
            std::string caption;
            const Look* look;
            int answer;
            std::chrono::steady_clock::time_point deadline;
            bool looked = false;
        };
        static Watch* watching = nullptr;
        Watch watch{display, caption, &look, answer,
                    std::chrono::steady_clock::now() + kServerWait};
        watching = &watch;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            Watch* watch = watching;
            HWND box = GetActiveWindow();
            if (watch == nullptr || box == nullptr || watch->looked) {
                return;
            }
            char shownCaption[128] = {};
            GetWindowTextA(box, shownCaption, sizeof shownCaption);
            const ServerWindow shown =
                test_support::ClientWindowNamed(watch->display, shownCaption);
            POINT origin{0, 0};
            ClientToScreen(box, &origin);
            const bool placed = watch->caption == shownCaption && shown.id != 0 &&
                                shown.x == origin.x && shown.y == origin.y &&
                                FrameOf(watch->display, shown.id).id != shown.id;
            const bool last = std::chrono::steady_clock::now() > watch->deadline;
            if (placed && (*watch->look)(box, shown, last)) {
                watch->looked = true;
                EndDialog(box, watch->answer);
            } else if (last) {
                EndDialog(box, watch->answer);
            }
        });
        EXPECT_EQ(MessageBoxA(nullptr, "The show file could not be read.", caption, type), answer);
        KillTimer(nullptr, timer);
        watching = nullptr;
        EXPECT_TRUE(watch.looked) << "the box \"" << caption << "\" did not show";
        DriverPumpUntilIdle();
    }

    Display* display = nullptr;
};

// A dock along the bottom edge takes its height off the manager's work area and off the layer's;
// a window that fills the layer's work area has the manager's whole frame on the manager's.
TEST_F(ScreenFitX11Test, TheWorkAreaIsTheManagersWithItsFrame) {
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    constexpr int kDock = 40;
    for (const bool docked : {false, true}) {
        SCOPED_TRACE(docked ? "with a dock" : "without a dock");
        ::Window dock = 0;
        if (docked) {
            dock = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, height - kDock,
                                       static_cast<unsigned>(width), kDock, 0, 0, 0);
            Atom dockType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
            XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                            XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&dockType), 1);
            long strut[12] = {0, 0, 0, kDock, 0, 0, 0, 0, 0, 0, 0, width - 1};
            XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                            XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(strut), 12);
            XMapWindow(display, dock);
        }
        RECT managers{};
        ASSERT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                managers = ManagersWorkArea(display);
                return managers.bottom == height - (docked ? kDock : 0);
            },
            kServerWait))
            << "the manager's work area ends at " << managers.bottom;

        MONITORINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(
            GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
        const RECT work = info.rcWork;
        EXPECT_GE(work.left, managers.left);
        EXPECT_GE(work.top, managers.top);
        EXPECT_LE(work.right, managers.right);
        EXPECT_LE(work.bottom, managers.bottom);
        // The layer gives no more than the manager's frame takes beyond its own.
        EXPECT_GT(work.bottom, managers.bottom - 2 * GetSystemMetrics(SM_CYFRAME));

        const std::string name = docked ? "filling, docked" : "filling";
        HWND filling = Make(name, WS_OVERLAPPEDWINDOW | WS_VISIBLE, work.left, work.top,
                            work.right - work.left, work.bottom - work.top);
        ASSERT_NE(filling, nullptr);
        const ServerWindow client = Managed(filling, name);
        ASSERT_NE(client.id, 0u);
        const ServerWindow frame = FrameOf(display, client.id);
        EXPECT_GE(frame.x, managers.left);
        EXPECT_GE(frame.y, managers.top);
        EXPECT_LE(frame.x + frame.width, managers.right);
        EXPECT_LE(frame.y + frame.height, managers.bottom);
        DestroyWindow(filling);
        DriverPumpUntilIdle();
        if (dock != 0) {
            XDestroyWindow(display, dock);
            XSync(display, False);
            EXPECT_TRUE(test_support::WaitForServer(
                display, [&] { return ManagersWorkArea(display).bottom == height; }, kServerWait));
        }
    }
}

// The manager shows a box's caption on its title bar as it shows the same caption on a window
// wide enough for any caption: centred, whole.
TEST_F(ScreenFitX11Test, ABoxShowsItsCaptionWhole) {
    const char* const captions[] = {"OpenLpv failed!", "Load vorPane max Settings", "Render",
                                    "Unexpected OpenGL failure in the Super Preview"};
    int row = 0;
    for (const char* caption : captions) {
        SCOPED_TRACE(caption);
        ++row;
        // The caption on a wide window: its ink, centred on the title bar, once the manager
        // has drawn it (two looks alike).
        HWND wide = Make(caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 500, 1000, 60);
        ASSERT_NE(wide, nullptr);
        const ServerWindow wideClient = Managed(wide, caption);
        ASSERT_NE(wideClient.id, 0u);
        const ServerWindow wideFrame = FrameOf(display, wideClient.id);
        const int titleTop = wideFrame.y + 2;
        const int titleBottom = wideClient.y - 2;
        const int wideMiddle = wideFrame.x + wideFrame.width / 2;
        // Wide of the icon and the buttons, the bar holds the caption alone.
        std::vector<std::vector<bool>> wideInk;
        std::vector<std::vector<bool>> lastInk;
        int inked = 0;
        static_cast<void>(test_support::WaitForServer(
            display,
            [&] {
                lastInk = std::move(wideInk);
                wideInk = Ink(display, wideFrame.x + 100, wideFrame.x + wideFrame.width - 100,
                              titleTop, titleBottom, wideFrame.x + 60);
                inked = 0;
                for (const std::vector<bool>& line : wideInk) {
                    inked += static_cast<int>(std::count(line.begin(), line.end(), true));
                }
                return inked > 20 && wideInk == lastInk;
            },
            kServerWait));
        int first = -1;
        int last = -1;
        for (const std::vector<bool>& line : wideInk) {
            for (size_t x = 0; x < line.size(); ++x) {
                if (line[x]) {
                    first = first < 0 ? static_cast<int>(x) : std::min(first, static_cast<int>(x));
                    last = std::max(last, static_cast<int>(x));
                }
            }
        }
        ASSERT_GT(inked, 20) << "no caption on the wide window";
        const int half = std::max(wideMiddle - (wideFrame.x + 100 + first),
                                  wideFrame.x + 100 + last - wideMiddle) +
                         2;
        const std::vector<std::vector<bool>> expected =
            Ink(display, wideMiddle - half, wideMiddle + half + 1, titleTop, titleBottom,
                wideFrame.x + 60);
        DestroyWindow(wide);
        DriverPumpUntilIdle();

        // The same caption on the box: the same ink about the middle of its title bar (a pixel
        // either way for a frame of the other parity).
        ShowBox(caption, MB_OK | MB_ICONERROR, IDOK,
                [&](HWND, const ServerWindow& client, bool lastLook) {
                    const ServerWindow frame = FrameOf(display, client.id);
                    const int middle = frame.x + frame.width / 2;
                    int fewest = inked;
                    for (int shift = -1; shift <= 1; ++shift) {
                        const std::vector<std::vector<bool>> shown =
                            Ink(display, middle - half + shift, middle + half + 1 + shift,
                                frame.y + 2, client.y - 2, frame.x + (frame.width - 2 * half) / 4);
                        int differing = 0;
                        for (size_t y = 0; y < expected.size() && y < shown.size(); ++y) {
                            for (size_t x = 0; x < expected[y].size() && x < shown[y].size(); ++x) {
                                differing += expected[y][x] != shown[y][x] ? 1 : 0;
                            }
                        }
                        fewest = std::min(fewest, differing);
                    }
                    const bool whole = fewest <= inked / 20;
                    if (!whole && !lastLook) {
                        return false;
                    }
                    EXPECT_TRUE(test_support::WriteServerPng(
                        display, frame, "screen-fit-caption-" + std::to_string(row) + ".png"));
                    EXPECT_TRUE(whole) << fewest << " pixels of " << inked
                                       << " differ: the manager cut the caption short";
                    return true;
                });
    }
}

// Each kind of box shows the system icon of its kind, drawn on the box as the icon draws itself.
TEST_F(ScreenFitX11Test, BoxesShowTheIconOfTheirKind) {
    struct Row {
        const char* caption;
        UINT type;
        int answer;
        LPCSTR icon;
        COLORREF inside; // the colour of the icon's shape at (10, 16)
    };
    const Row rows[] = {
        {"An error", MB_OK | MB_ICONERROR, IDOK, IDI_ERROR, RGB(0xD4, 0x20, 0x20)},
        {"A question", MB_YESNO | MB_ICONQUESTION, IDYES, IDI_QUESTION, RGB(0x28, 0x68, 0xC8)},
        {"A warning", MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK, IDI_WARNING, RGB(0xFF, 0xD8, 0x00)},
        {"Some information", MB_OK | MB_ICONINFORMATION, IDOK, IDI_INFORMATION,
         RGB(0x28, 0x68, 0xC8)},
    };
    std::vector<std::vector<uint8_t>> seen;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        const HICON icon = LoadIconA(nullptr, row.icon);
        ASSERT_NE(icon, nullptr);
        ShowBox(
            row.caption, row.type, row.answer,
            [&](HWND box, const ServerWindow& client, bool last) {
                HWND control = nullptr;
                for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
                     child = GetWindow(child, GW_HWNDNEXT)) {
                    if (SendMessageA(child, STM_GETICON, 0, 0) != 0) {
                        control = child;
                    }
                }
                EXPECT_NE(control, nullptr) << "no icon on the box";
                if (control == nullptr) {
                    return true;
                }
                EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0)), icon);
                RECT place{};
                GetWindowRect(control, &place);
                // The icon drawn by itself over the box's face.
                HDC dc = CreateCompatibleDC(nullptr);
                HBITMAP surface = CreateBitmap(32, 32, 1, 32, nullptr);
                HGDIOBJ old = SelectObject(dc, surface);
                const RECT square{0, 0, 32, 32};
                FillRect(dc, &square, GetSysColorBrush(COLOR_BTNFACE));
                DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
                const std::vector<uint8_t> shown = test_support::ServerPixels(
                    display, ServerWindow{0, place.left, place.top, 32, 32});
                int differing = shown.size() == 32u * 32u * 3u ? 0 : 32 * 32;
                for (int y = 0; y < 32 && differing == 0; ++y) {
                    for (int x = 0; x < 32; ++x) {
                        const size_t at = static_cast<size_t>(y * 32 + x) * 3;
                        differing +=
                            RGB(shown[at], shown[at + 1], shown[at + 2]) != GetPixel(dc, x, y) ? 1
                                                                                               : 0;
                    }
                }
                const COLORREF inside = GetPixel(dc, 10, 16);
                SelectObject(dc, old);
                DeleteObject(surface);
                DeleteDC(dc);
                if (differing != 0 && !last) {
                    return false; // not drawn on the server yet
                }
                EXPECT_EQ(inside, row.inside);
                EXPECT_EQ(differing, 0) << "the server shows another icon";
                seen.push_back(shown);
                const std::string name = row.caption;
                EXPECT_TRUE(test_support::WriteServerPng(
                    display, FrameOf(display, client.id),
                    "screen-fit-icon-" + name.substr(name.find(' ') + 1) + ".png"));
                return true;
            });
    }
    // Four icons of their own.
    ASSERT_EQ(seen.size(), 4u);
    for (size_t a = 0; a < seen.size(); ++a) {
        for (size_t b = a + 1; b < seen.size(); ++b) {
            EXPECT_NE(seen[a], seen[b]) << a << " and " << b;
        }
    }
}

} // namespace
