// `vorpane open` on a real X server (tests/scripts/with-xvfb.sh), driven from outside as a user
// drives it, with a fake laser controller on loopback as the laser device:
// - the four viewports show the example's wireframe;
// - Ctrl+Alt+I over a viewport switches the plug-in's interactive rendering on: the laser picture
//   appears over the followed viewport, on the scene's lines, and the other viewports stay as
//   they were;
// - the "vorPane" menu opens by a click on its title (below it) and by the keys (Alt, Right,
//   Down, Enter; Alt+V); "Lock To Current View" shows its check mark after the command and not
//   after the second; "About" opens the About box, which Enter closes;
// - a greyed item (of a plug-in no longer loaded, kept in the menu file) refuses a click: its
//   menu stays open;
// - Ctrl+Alt+P over a viewport opens the "Conversion Parameters" window; a value changed there
//   (its "Clear Background") shows at the next redraw: the followed viewport black;
// - "File", "Render" by the keys (Alt+F, Enter) renders the scene into --out;
// - closing the main window through the server ends the run with 0.
// Each stage keeps a PNG of what the server shows (vorpane-host-*.png in the case's own picture
// folder (TestPicturePath)).

#include "platform/host/HostMenuBar.h"
#include "platform/user/Menus.h"
#include "platform/user/Screen.h"
#include "tests/host/VorpaneProcess.h"
#include "tests/support/FakeZdvController.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using test_support::ServerWindow;

// Loading the plug-in and the scene, and a viewport's rendering, under the sanitizers.
constexpr std::chrono::seconds kRunWait{120};
constexpr std::chrono::seconds kInputWait{60};
// The controllers' control and discovery ports.
constexpr uint16_t kControlPort = 8204;
constexpr uint16_t kDiscoveryPort = 8201;
// The meshes' wire colour as the host paints it (the nodes' default).
constexpr uint32_t kWire = 0xB0B0B0;
// The status text of the interactive rendering stands in the viewport's top left corner, the
// view's name in its bottom left one.
constexpr int kTextCornerWidth = 420;
constexpr int kTextCornerHeight = 80;
// A table id no plug-in has: the menu file's item of a plug-in no longer loaded.
constexpr long long kGoneTable = 0x13572468;

using Pixels = std::vector<uint8_t>;

uint32_t PixelAt(const Pixels& rgb, const ServerWindow& area, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(area.width) + x) * 3;
    return (uint32_t{rgb[at]} << 16) | (uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
}

// The place of viewport `index` (0-3) in the main window's client area (the X window), below the
// bar, as the host lays out four viewports.
ServerWindow ViewportArea(const ServerWindow& main, int index) {
    const int bar = HostMenuBarHeight();
    const int width = main.width;
    const int height = main.height - bar;
    const bool right = index % 2 == 1;
    const bool lower = index / 2 == 1;
    ServerWindow area;
    area.x = main.x + (right ? width / 2 : 0);
    area.y = main.y + bar + (lower ? height / 2 : 0);
    area.width = right ? width - width / 2 : width / 2;
    area.height = lower ? height - height / 2 : height / 2;
    return area;
}

// Whether the point lies in a corner where the host or the plug-in writes texts.
bool InTextCorner(const ServerWindow& area, int x, int y) {
    return (x < kTextCornerWidth && y < kTextCornerHeight) ||
           (x < kTextCornerWidth && y >= area.height - kTextCornerHeight / 2);
}

// The pixels that differ between two pictures of the viewport, but for its frame (the active
// one's) and its text corners.
std::vector<POINT> Changed(const ServerWindow& area, const Pixels& was, const Pixels& now) {
    std::vector<POINT> changed;
    if (was.size() != now.size()) {
        return changed;
    }
    for (int y = 2; y < area.height - 2; ++y) {
        for (int x = 2; x < area.width - 2; ++x) {
            if (!InTextCorner(area, x, y) && PixelAt(now, area, x, y) != PixelAt(was, area, x, y)) {
                changed.push_back(POINT{x, y});
            }
        }
    }
    return changed;
}

// The laser lines lie on the scene's lines: most pixels that changed are within two pixels of
// the wireframe the viewport showed before.
void ExpectOnLines(const ServerWindow& area, const Pixels& wire, const Pixels& now) {
    const std::vector<POINT> laser = Changed(area, wire, now);
    size_t onLines = 0;
    for (const POINT& p : laser) {
        bool near = false;
        for (int dy = -2; dy <= 2 && !near; ++dy) {
            for (int dx = -2; dx <= 2 && !near; ++dx) {
                const int x = p.x + dx;
                const int y = p.y + dy;
                near = x >= 0 && y >= 0 && x < area.width && y < area.height &&
                       PixelAt(wire, area, x, y) == kWire;
            }
        }
        onLines += near ? 1 : 0;
    }
    EXPECT_GT(onLines * 10, laser.size() * 8) << onLines << " of " << laser.size() << " on lines";
}

int CountColour(const Pixels& rgb, const ServerWindow& area, uint32_t colour) {
    int count = 0;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            count += PixelAt(rgb, area, x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// The screen rectangle of title `index` of the bar whose titles are `titles`.
RECT TitleRect(const ServerWindow& main, const std::vector<std::string>& titles, int index) {
    const RECT title = MenuBarLayout(GiveMnemonics(titles))[static_cast<size_t>(index)];
    return RECT{title.left + main.x, title.top + main.y, title.right + main.x,
                title.bottom + main.y};
}

POINT Centre(const RECT& rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Rows of the "vorPane" menu as the plug-in's table makes it with no manual installed: its
// commands, 0 for a separator ("Display Timing" and "Manual" are hidden).
constexpr int kVorpaneRows[] = {40002, 0,     40008, 40006, 40007, 0,     40009, 40014,
                                0,     40026, 0,     40005, 40010, 40013, 40017, 40023,
                                0,     40011, 40021, 0,     40022, 0,     40016};

// The client rectangle of the row of `command` in the open "vorPane" menu: the layout of a menu
// of the same rows (the rows' heights do not depend on their texts).
RECT VorpaneRow(int command) {
    HMENU menu = CreatePopupMenu();
    int position = -1;
    for (int i = 0; i < static_cast<int>(std::size(kVorpaneRows)); ++i) {
        const int row = kVorpaneRows[i];
        AppendMenuA(menu, row == 0 ? MF_SEPARATOR : MF_STRING, static_cast<UINT_PTR>(row), "row");
        position = row == command ? i : position;
    }
    RECT rect{};
    EXPECT_TRUE(GetPopupMenuItemLayout(menu, position, &rect, nullptr));
    DestroyMenu(menu);
    return rect;
}

bool IsMapped(Display* display, ::Window id) {
    const std::vector<ServerWindow> shown = test_support::MappedTopLevelWindows(display);
    return std::any_of(shown.begin(), shown.end(),
                       [id](const ServerWindow& window) { return window.id == id; });
}

// The colour of a system colour index as the server shows it (0xRRGGBB).
uint32_t ServerColour(int index) {
    const COLORREF colour = GetSysColor(index);
    return (uint32_t{GetRValue(colour)} << 16) | (uint32_t{GetGValue(colour)} << 8) |
           GetBValue(colour);
}

// Runs `open` and waits for the menu it opens: a new top-level window, drawn in the menus'
// colour; an id of 0 when none came.
ServerWindow OpenedMenu(Display* display, const std::function<void()>& open, const char* how) {
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    open();
    const ServerWindow menu =
        test_support::WaitForNewTopWindow(display, before, kInputWait, [&](const ServerWindow& at) {
            return test_support::ShowsMostly(display, at, ServerColour(COLOR_MENU));
        });
    EXPECT_NE(menu.id, 0u) << how << " opens no menu";
    return menu;
}

// Waits until the window is gone from the screen.
void ExpectGone(Display* display, ::Window id, const char* what) {
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            const std::vector<ServerWindow> shown = test_support::MappedTopLevelWindows(display);
            return std::none_of(shown.begin(), shown.end(),
                                [id](const ServerWindow& window) { return window.id == id; });
        },
        kInputWait))
        << what << " stays";
}

// Whether the row shows a check mark: ink in the room left of its text.
bool RowChecked(Display* display, const ServerWindow& menu, const RECT& row) {
    ServerWindow mark{0, menu.x + row.left + 4, menu.y + row.top + 2, 10, row.bottom - row.top - 4};
    const Pixels rgb = test_support::ServerPixels(display, mark);
    const COLORREF background = GetSysColor(COLOR_MENU);
    int ink = 0;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
        ink += RGB(rgb[at], rgb[at + 1], rgb[at + 2]) != background ? 1 : 0;
    }
    return ink >= 6;
}

// Whether the bar shows the title highlighted (keyboard mode, or its menu open).
bool TitleLit(Display* display, const RECT& title) {
    const ServerWindow area{0, title.left + 2, title.top + 2, title.right - title.left - 4,
                            title.bottom - title.top - 4};
    const Pixels rgb = test_support::ServerPixels(display, area);
    const COLORREF lit = GetSysColor(COLOR_HIGHLIGHT);
    size_t count = 0;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
        count += RGB(rgb[at], rgb[at + 1], rgb[at + 2]) == lit ? 1 : 0;
    }
    return !rgb.empty() && count * 3 > rgb.size() / 3;
}

// The colour of the parameter window's empty background: its bottom left corner, below the
// last page header.
uint32_t BackgroundOf(const Pixels& rgb, const ServerWindow& window) {
    return PixelAt(rgb, window, 14, window.height - 10);
}

// The top rows (window coordinates) of the parameter window's page headers: bands of rows drawn
// (not the window's background) across a strip right of their titles and of the pages' boxes,
// left of the scroll bar, at least six rows high (an open page's frame is a line); a row or two
// of another colour inside a band (the focus's dotted frame) does not break it.
std::vector<int> HeaderRows(Display* display, const ServerWindow& window) {
    const Pixels rgb = test_support::ServerPixels(display, window);
    const int left = window.width * 80 / 100;
    const int right = window.width * 88 / 100;
    std::vector<int> tops;
    int start = -1;
    int last = -1;
    const uint32_t background = rgb.empty() ? 0 : BackgroundOf(rgb, window);
    for (int y = 0; !rgb.empty() && y <= window.height; ++y) {
        int dark = 0;
        for (int x = left; y < window.height && x < right; ++x) {
            dark += PixelAt(rgb, window, x, y) != background ? 1 : 0;
        }
        const bool header = dark * 10 > (right - left) * 9;
        if (header && (start < 0 || y - last > 3)) {
            if (start >= 0 && last - start >= 5) {
                tops.push_back(start);
            }
            start = y;
        }
        last = header ? y : last;
        if (y == window.height && start >= 0 && last - start >= 5) {
            tops.push_back(start);
        }
    }
    return tops;
}

// The middle rows of the boxes of the page between the header at `row` and the next header at
// `next`, from the top: bands of rows in which a good part of the page's width is drawn (a box's
// face), a few rows high; the header's own band and lines (the page's frame) left out.
std::vector<int> BoxRowsBelow(Display* display, const ServerWindow& window, int row, int next) {
    const Pixels rgb = test_support::ServerPixels(display, window);
    const int left = 40;
    const int right = std::min(window.width, 240);
    std::vector<int> middles;
    int start = -1;
    bool header = true;
    const int end = std::min(next, window.height);
    const uint32_t background = rgb.empty() ? 0 : BackgroundOf(rgb, window);
    for (int y = row; y <= end && !rgb.empty(); ++y) {
        int dark = 0;
        for (int x = left; y < end && x < right; ++x) {
            dark += PixelAt(rgb, window, x, y) != background ? 1 : 0;
        }
        const bool inBox = dark * 7 > right - left;
        if (inBox && start < 0) {
            start = y;
        } else if (!inBox && start >= 0) {
            if (header) {
                header = false;
            } else if (y - start > 4) {
                middles.push_back((start + y) / 2);
            }
            start = -1;
        }
    }
    return middles;
}

class VorpaneHostX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/scripts/with-xvfb.sh";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // A loopback address of this run's own for the fake controller.
        std::random_device seed;
        std::mt19937 pick(seed());
        for (int tries = 0; tries < 16 && (fake == nullptr || !fake->IsRunning()); ++tries) {
            const uint32_t address = 0x7F000000u | (1u + pick() % 254u) << 16 |
                                     (pick() % 256u) << 8 | (1u + pick() % 254u);
            fake = std::make_unique<FakeZdvController>(address, kControlPort, 1, kDiscoveryPort);
        }
        ASSERT_TRUE(fake->IsRunning()) << fake->GetSetupError();
        const uint32_t a = fake->GetAddress();
        device = std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
                 std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
    }
    void TearDown() override {
        fake.reset();
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    Display* display = nullptr;
    std::unique_ptr<FakeZdvController> fake;
    std::string device;
};

TEST_F(VorpaneHostX11Test, TheHostsWindowsOnAScreen) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string config = folder.PathOf("config");
    std::filesystem::create_directories(config);
    // The menu bar the last run kept: a menu of a plug-in no longer loaded.
    host_test::WriteFile(config + "/menus.txt", "vorpane menus 1\n"
                                                "menu 1 bar \"Main Menu Bar\"\n"
                                                "  submenu 2 \"\"\n"
                                                "end\n"
                                                "menu 2 registered \"Old\"\n"
                                                "  action " +
                                                    std::to_string(kGoneTable) +
                                                    " 7 \"Old Tool\"\n"
                                                    "end\n");
    setenv("VORPANE_CONFIG_DIR", config.c_str(), 1);
    host_test::DrawWithLlvmpipe();
    const std::string scene = std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene";
    const pid_t run =
        host_test::StartVorpane(dir, {"open", scene, "--out", dir + "/out", "--device", device,
                                      "--plugin", VP_PLUGIN_LIBRARY});
    ASSERT_GT(run, 0);
    // The bar: the host's menu first, the kept one, the plug-in's.
    const std::vector<std::string> titles = {"&File", "Old", "vorPane"};

    const ServerWindow main = test_support::WaitForClientWindow(
        display, "vorPane max host - " + scene, false, kRunWait,
        [&] { return host_test::ErrorOutputHolds(dir, "close the main window to end"); });
    ASSERT_NE(main.id, 0u) << "no main window; stderr:\n"
                           << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_TRUE(test_support::WriteServerPng(display, main, "vorpane-host-x11.png"));

    // The wireframe in each viewport; the three axis views each their own.
    std::vector<Pixels> before;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        const ServerWindow area = ViewportArea(main, i);
        before.push_back(test_support::ServerPixels(display, area));
        EXPECT_GT(CountColour(before.back(), area, kWire), 200) << "lines of the scene";
    }
    EXPECT_NE(before[0], before[1]);
    EXPECT_NE(before[1], before[2]);

    // Ctrl+Alt+I over the followed (active) viewport: the laser picture over it alone, on the
    // scene's lines. A click on another viewport makes it the active one: the picture moves.
    const auto area = [&main](int index) { return ViewportArea(main, index); };
    const auto click = [&](int index) {
        const ServerWindow at = area(index);
        test_support::XTestClickAt(display, POINT{at.x + at.width / 2, at.y + at.height / 2});
    };
    const auto waitForLaser = [&](int index) {
        Pixels now;
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                now = test_support::ServerPixels(display, area(index));
                return Changed(area(index), before[static_cast<size_t>(index)], now).size() > 100;
            },
            kInputWait))
            << "no laser picture over viewport " << index + 1 << "; stderr:\n"
            << host_test::ReadFile(dir + "/stderr.txt");
        return now;
    };
    const auto expectNoLaser = [&](int index) {
        const ServerWindow at = area(index);
        EXPECT_TRUE(
            Changed(at, before[static_cast<size_t>(index)], test_support::ServerPixels(display, at))
                .empty())
            << "viewport " << index + 1 << " shows more than the scene";
    };
    click(3);
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_i);
    Pixels laser = waitForLaser(3);
    EXPECT_TRUE(test_support::WriteServerPng(display, main, "vorpane-host-interactive-x11.png"));
    for (int i = 0; i < 3; ++i) {
        expectNoLaser(i);
    }
    ExpectOnLines(area(3), before[3], laser);
    click(0);
    laser = waitForLaser(0);
    EXPECT_TRUE(test_support::WriteServerPng(display, main, "vorpane-host-top-x11.png"));
    ExpectOnLines(area(0), before[0], laser);
    for (int i = 1; i < 4; ++i) {
        expectNoLaser(i);
    }
    const ServerWindow followed = area(0);

    // The "vorPane" menu by a click on its title: below the title; "About" opens the box.
    const RECT vorpane = TitleRect(main, titles, 2);
    ServerWindow menu = OpenedMenu(
        display, [&] { test_support::XTestClickAt(display, Centre(vorpane)); }, "a click");
    EXPECT_TRUE(test_support::WriteServerPng(display, menu, "vorpane-host-menu-x11.png"));
    EXPECT_EQ(menu.x, vorpane.left);
    EXPECT_EQ(menu.y, vorpane.bottom);
    const auto clickRow = [&](const RECT& row) {
        test_support::XTestClickAt(
            display, POINT{menu.x + row.left + 30, menu.y + (row.top + row.bottom) / 2});
    };
    clickRow(VorpaneRow(40016));
    ServerWindow box;
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            box = test_support::MappedWindowNamed(display, "About vorPane max ZDV");
            return box.id != 0 && !IsMapped(display, menu.id);
        },
        kInputWait))
        << "no About box";
    EXPECT_TRUE(test_support::WriteServerPng(display, box, "vorpane-host-about-x11.png"));
    test_support::XTestStrokeKey(display, XK_Return);
    ExpectGone(display, box.id, "the About box");

    // "Lock To Current View" by the keys: Alt alone, Right twice to "vorPane", Down opens it on
    // its first row, Down five times to the command (the separators skipped), Enter. Keys go to
    // the window that has the focus as they come: each waits for the one before.
    const auto keyThenLit = [&](KeySym key, int title) {
        test_support::XTestStrokeKey(display, key);
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return TitleLit(display, TitleRect(main, titles, title)); }, kInputWait))
            << "title " << title << " is not highlighted";
    };
    keyThenLit(XK_Alt_L, 0);
    keyThenLit(XK_Right, 1);
    keyThenLit(XK_Right, 2);
    menu = OpenedMenu(
        display, [&] { test_support::XTestStrokeKey(display, XK_Down); }, "Down");
    // In the menu's loop every key is the menu's.
    for (int i = 0; i < 5; ++i) {
        test_support::XTestStrokeKey(display, XK_Down);
    }
    test_support::XTestStrokeKey(display, XK_Return);
    ExpectGone(display, menu.id, "the menu");
    const RECT lock = VorpaneRow(40014);
    const auto altV = [&] { test_support::XTestStrokeKeys(display, {XK_Alt_L}, XK_v); };
    menu = OpenedMenu(display, altV, "Alt+V");
    EXPECT_TRUE(RowChecked(display, menu, lock)) << "no check mark after the command";
    EXPECT_TRUE(test_support::WriteServerPng(display, menu, "vorpane-host-locked-x11.png"));
    // Once more, by the mouse: the mark goes.
    clickRow(lock);
    ExpectGone(display, menu.id, "the menu");
    menu = OpenedMenu(display, altV, "Alt+V");
    EXPECT_FALSE(RowChecked(display, menu, lock)) << "the check mark stays";
    test_support::XTestStrokeKey(display, XK_Escape);
    ExpectGone(display, menu.id, "the menu");

    // The kept item of a plug-in no longer loaded is greyed: a click leaves its menu open, so the
    // pointer over the next title then opens that title's menu in its place.
    const ServerWindow kept = OpenedMenu(
        display, [&] { test_support::XTestClickAt(display, Centre(TitleRect(main, titles, 1))); },
        "the kept title");
    EXPECT_TRUE(test_support::WriteServerPng(display, kept, "vorpane-host-greyed-x11.png"));
    menu = OpenedMenu(
        display,
        [&] {
            test_support::XTestClickAt(display, POINT{kept.x + 30, kept.y + kept.height / 2});
            test_support::XTestMoveTo(display, Centre(vorpane));
        },
        "the pointer over the next title");
    EXPECT_FALSE(IsMapped(display, kept.id));
    test_support::XTestStrokeKey(display, XK_Escape);
    ExpectGone(display, menu.id, "the menu");

    // Ctrl+Alt+P over the viewport: the parameter window.
    click(0);
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_p);
    ServerWindow parameters;
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            parameters = test_support::MappedWindowNamed(display, "vorPane max Parameters");
            return parameters.id != 0;
        },
        kInputWait))
        << "Ctrl+Alt+P opens no parameter window";
    // Its first page, "Interactive Rendering": a click on its header (the topmost dark bar of
    // the window, once the window has drawn its headers) opens it; a click on its fourth box
    // from the top, "Clear Background", checks it. The next redraw clears the followed viewport
    // black under the picture.
    // The window lays its pages out as it shows: the ten headers, closed, once it is done.
    int header = -1;
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            parameters = test_support::MappedWindowNamed(display, "vorPane max Parameters");
            const std::vector<int> headers = HeaderRows(display, parameters);
            header = headers.size() == 10 ? headers.front() : -1;
            return header >= 0;
        },
        kInputWait))
        << "the parameter window shows no page headers";
    EXPECT_TRUE(
        test_support::WriteServerPng(display, parameters, "vorpane-host-parameters-x11.png"));
    test_support::XTestClickAt(
        display, POINT{parameters.x + parameters.width / 3, parameters.y + header + 4});
    // Open, the page stands between its header and the next one: its seven boxes, in the order
    // of their rows.
    std::vector<int> boxes;
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            const std::vector<int> headers = HeaderRows(display, parameters);
            boxes = headers.size() == 10 && headers[0] == header
                        ? BoxRowsBelow(display, parameters, header, headers[1])
                        : std::vector<int>{};
            return boxes.size() == 7;
        },
        kInputWait))
        << "the first page does not open";
    ASSERT_EQ(boxes.size(), 7u);
    test_support::XTestClickAt(display, POINT{parameters.x + 120, parameters.y + boxes[3]});
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            return CountColour(test_support::ServerPixels(display, followed), followed, 0) * 2 >
                   followed.width * followed.height;
        },
        kInputWait))
        << "the followed viewport is not cleared";
    EXPECT_TRUE(test_support::WriteServerPng(display, main, "vorpane-host-cleared-x11.png"));

    // The host's own menu by its keys, back in the main window: Alt+F opens "File" on "Render",
    // Enter renders the scene into --out, which the render tells as the command does. The
    // renderer leaves the host's render time output at a single frame whenever it opens (the
    // interactive rendering opened it), so the render is of the current frame.
    click(0);
    OpenedMenu(
        display, [&] { test_support::XTestStrokeKeys(display, {XK_Alt_L}, XK_f); }, "Alt+F");
    test_support::XTestStrokeKey(display, XK_Return);
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            return host_test::ReadFile(dir + "/stdout.txt").find("rendered 1 frame into") !=
                   std::string::npos;
        },
        kRunWait))
        << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_TRUE(std::filesystem::exists(dir + "/out/frames/primitives0000.png"));

    test_support::SendCloseRequest(display, main.id);
    const host_test::Run ended = host_test::FinishVorpane(run, dir, kRunWait);
    EXPECT_EQ(ended.code, 0) << ended.err;
}

} // namespace
