// `vorpane` under a window manager (openbox, started on the test's X server for these cases),
// driven from outside through XTest as a user drives it:
// - in the playing Super Preview, Ctrl+O opens the file dialog, Esc closes it, and Ctrl+O opens
//   it again: the window has its keys back after the dialog; the same after its parameter window
//   (P) is closed by the manager;
// - its playback bar (E) opens below it, clear of its title bar and picture; closing the window
//   through the manager while the bar is open ends `--play` with 0;
// - the host's main window and every window opened has its frame's title bar on the screen;
// - on a second run, with the menu file the first run kept, the main window's menu bar shows its
//   titles from its first paint, and the file keeps the bar's titles.
// Each window is kept as a PNG in the test's folder (vorpane-wm-*.png).

#include "platform/host/HostMenuBar.h"
#include "platform/user/Menus.h"
#include "platform/user/Screen.h"
#include "tests/host/VorpaneProcess.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowManagerScope.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::ServerWindow;

constexpr std::chrono::seconds kRunWait{120};
constexpr std::chrono::seconds kInputWait{20};
// The most of a frame's left border that may stand off the screen (the main window's frame is
// wider than the test's screen).
constexpr int kFrameBorder = 4;

// Every frame the manager shows (the root's mapped children) has its title bar on the screen: its
// top on it, its left on it but for the border of a frame wider than the screen.
void ExpectFramesOnScreen(Display* display, const char* when) {
    for (const ServerWindow& frame : test_support::MappedTopLevelWindows(display)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, frame.id, &attributes) == 0 ||
            attributes.override_redirect != False) {
            continue; // not a frame of the manager's (menus, the manager's own windows)
        }
        EXPECT_GE(frame.x, -kFrameBorder) << when << ": frame " << frame.id;
        EXPECT_LT(frame.x, DisplayWidth(display, DefaultScreen(display)) / 2)
            << when << ": frame " << frame.id;
        EXPECT_GE(frame.y, 0) << when << ": frame " << frame.id;
    }
}

// Whether two windows' areas on the screen overlap.
bool Overlap(const ServerWindow& a, const ServerWindow& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

class VorpaneWindowManagerX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/scripts/with-xvfb.sh";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // Windows come and go while the tests walk the server's tree.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        manager = std::make_unique<test_support::WindowManagerScope>();
        ASSERT_TRUE(manager->Managing()) << "openbox does not run";
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LP_NUM_THREADS", "1", 1);
    }
    void TearDown() override {
        manager.reset();
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    // Waits for the client window named `name` (its prefix with `prefix`).
    ServerWindow WaitForWindow(const std::string& name, bool prefix = false) {
        ServerWindow found;
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                found = test_support::ClientWindowNamed(display, name, prefix);
                return found.id != 0;
            },
            kInputWait))
            << "no window \"" << name << "\"";
        return found;
    }

    // Waits until no client window is named `name`.
    void WaitGone(const std::string& name) {
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return test_support::ClientWindowNamed(display, name).id == 0; },
            kInputWait))
            << "\"" << name << "\" stays";
    }

    Display* display = nullptr;
    std::unique_ptr<test_support::WindowManagerScope> manager;
};

TEST_F(VorpaneWindowManagerX11Test, ThePlayingPreviewKeepsItsKeysAndEndsWithItsWindow) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ASSERT_TRUE(test_support::RecordSquareStream(folder.PathOf("A.lpv"), 60'000'000));
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    const pid_t run = host_test::StartVorpane(
        dir, {"preview", "--play", folder.PathOf("A.lpv"), "--plugin", VP_PLUGIN_LIBRARY});
    ASSERT_GT(run, 0);
    ServerWindow preview;
    const bool playing = test_support::WaitForServer(
        display,
        [&] {
            preview = test_support::ClientWindowNamed(display, "SuperPreview - A.lpv", true);
            return preview.id != 0 &&
                   host_test::ReadFile(dir + "/stderr.txt").find("window plays; close it to end") !=
                       std::string::npos;
        },
        kRunWait);
    ASSERT_TRUE(playing) << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_TRUE(test_support::WriteServerPng(display, preview, "vorpane-wm-preview.png"));
    ExpectFramesOnScreen(display, "the preview");

    // The file dialog, twice in a row: the window's keys work again after it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
        const ServerWindow open = WaitForWindow("Open");
        if (open.id == 0) {
            break;
        }
        EXPECT_TRUE(test_support::WriteServerPng(display, open, "vorpane-wm-open.png"));
        ExpectFramesOnScreen(display, "the file dialog");
        test_support::XTestStrokeKey(display, XK_Escape);
        WaitGone("Open");
    }

    // The parameter window, opened by P beside the preview and closed through the manager: the
    // keys are back too.
    test_support::XTestStrokeKey(display, XK_p);
    const ServerWindow parameters = WaitForWindow("SuperPreview Properties");
    if (parameters.id != 0) {
        EXPECT_TRUE(test_support::WriteServerPng(display, parameters, "vorpane-wm-properties.png"));
        EXPECT_FALSE(Overlap(parameters, preview));
        ExpectFramesOnScreen(display, "the parameter window");
        test_support::SendCloseRequest(display, parameters.id);
        WaitGone("SuperPreview Properties");
        test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
        if (WaitForWindow("Open").id != 0) {
            test_support::XTestStrokeKey(display, XK_Escape);
            WaitGone("Open");
        }
    }

    // The playback bar opens below the preview, clear of it and of its title bar.
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    test_support::XTestStrokeKey(display, XK_e);
    ServerWindow bar;
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            bar = test_support::NewTopWindow(display, before);
            return bar.id != 0;
        },
        kInputWait))
        << "no playback bar";
    if (bar.id != 0) {
        EXPECT_TRUE(test_support::WriteServerPng(display, bar, "vorpane-wm-playback-bar.png"));
        EXPECT_GE(bar.y, preview.y + preview.height) << "the bar covers the preview";
        ExpectFramesOnScreen(display, "the playback bar");
    }

    // Closing the preview ends the run, the bar open or not.
    test_support::SendCloseRequest(display, preview.id);
    const host_test::Run ended = host_test::FinishVorpane(run, dir, kRunWait);
    EXPECT_EQ(ended.code, 0) << ended.err;
}

TEST_F(VorpaneWindowManagerX11Test, TheMainWindowOnScreenAndItsMenuBarFromTheFirstPaint) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string config = folder.PathOf("config");
    std::filesystem::create_directories(config);
    setenv("VORPANE_CONFIG_DIR", config.c_str(), 1);
    const std::vector<std::string> titles = {"&File", "vorPane"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const pid_t run =
            host_test::StartVorpane(dir, {"open", VP_SOURCE_DIR "/examples/primitives.vpscene",
                                          "--out", dir + "/out", "--plugin", VP_PLUGIN_LIBRARY});
        ASSERT_GT(run, 0);
        ServerWindow main;
        const bool shown = test_support::WaitForServer(
            display,
            [&] {
                main = test_support::ClientWindowNamed(display, "vorPane max host", true);
                return main.id != 0 &&
                       host_test::ReadFile(dir + "/stderr.txt")
                               .find("close the main window to end") != std::string::npos;
            },
            kRunWait);
        EXPECT_TRUE(shown) << host_test::ReadFile(dir + "/stderr.txt");
        if (shown) {
            ExpectFramesOnScreen(display, "the main window");
            ServerWindow shownPart = main;
            shownPart.x = std::max(main.x, 0);
            shownPart.width = std::min(main.width, DisplayWidth(display, 0) - shownPart.x);
            shownPart.height = std::min(main.height, DisplayHeight(display, 0) - main.y);
            EXPECT_TRUE(test_support::WriteServerPng(
                display, shownPart, "vorpane-wm-main-" + std::to_string(round + 1) + ".png"));
            // Each title shows ink on the bar's colour, untouched since the window showed.
            const std::vector<RECT> rects = MenuBarLayout(GiveMnemonics(titles));
            const COLORREF face = GetSysColor(COLOR_MENU);
            for (size_t i = 0; i < rects.size(); ++i) {
                const ServerWindow area{0, main.x + rects[i].left, main.y + rects[i].top,
                                        rects[i].right - rects[i].left,
                                        rects[i].bottom - rects[i].top};
                const std::vector<uint8_t> rgb = test_support::ServerPixels(display, area);
                int ink = 0;
                for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
                    ink += RGB(rgb[at], rgb[at + 1], rgb[at + 2]) != face ? 1 : 0;
                }
                EXPECT_GT(ink, 10) << "no title \"" << titles[i] << "\" drawn";
            }
            test_support::SendCloseRequest(display, main.id);
        }
        const host_test::Run ended = host_test::FinishVorpane(run, dir, kRunWait);
        EXPECT_EQ(ended.code, 0) << ended.err;
    }
    // The file keeps the titles the bar shows.
    const std::string kept = host_test::ReadFile(config + "/menus.txt");
    EXPECT_NE(kept.find("\"&File\"\n"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("submenu 2 \"\""), std::string::npos) << kept;
}

} // namespace
