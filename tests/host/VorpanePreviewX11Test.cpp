// `vorpane preview --play` on a real X server (tests/scripts/with-xvfb.sh), driven from outside
// as a user drives it: the playing window's pop-up menu opened by a right click, its "Next File"
// clicked where the menu's own layout puts the row, the caption then naming the second file,
// and the window closed through the server, which ends the run with 0; full screen and back,
// which make the window anew each time, keep the run playing. The playing window, the open menu,
// the window playing the second file and the one back from full screen are kept for review
// (vorpane-preview-x11.png, vorpane-preview-menu-x11.png, vorpane-preview-next-x11.png and
// vorpane-preview-back-x11.png in the case's own picture folder (TestPicturePath)). `preview
// --render --show` keeps the window open after the render until it is closed.

#include "platform/user/Menus.h"
#include "platform/user/Screen.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/host/VorpaneProcess.h"
#include "tests/previewwindow/PluginResourcesScope.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::ServerWindow;

constexpr std::chrono::seconds kPreviewWait{60};
constexpr std::chrono::seconds kInputWait{20};
// The window's context menu in the plug-in's resources.
constexpr WORD kPreviewMenuResource = 2195;

// Where the window's menu, as the window prepares it before it shows it, has its "Next File"
// row (client coordinates of the pop-up's window), and that window's size: the layout the
// platform's menus give it. A window just opened on two stream files, without a live picture,
// prepares the same rows as the fresh window here: only the live picture, the device selection
// and the "Special" item decide which rows there are.
struct PreviewMenuLayout {
    RECT row{};
    SIZE size{};
    bool found = false;
};

PreviewMenuLayout NextFileRow() {
    PreviewMenuLayout layout;
    const preview_window_test::PluginResourcesScope resources;
    const LSuperPreviewParsGlobals globals;
    LSuperPreview preview(false);
    const HMENU resource = LoadMenuA(preview_window_test::PluginResourcesScope::Module(),
                                     MAKEINTRESOURCEA(kPreviewMenuResource));
    const HMENU popup = resource != nullptr ? GetSubMenu(resource, 0) : nullptr;
    if (popup != nullptr && preview.PrepareContextMenu(popup)) {
        for (int at = 0; at < GetMenuItemCount(popup) && !layout.found; ++at) {
            char text[64] = {};
            GetMenuStringA(popup, static_cast<UINT>(at), text, sizeof text, MF_BYPOSITION);
            if (std::string(text).starts_with("Next File\t")) {
                layout.found =
                    GetPopupMenuItemLayout(popup, at, &layout.row, &layout.size) != FALSE;
            }
        }
    }
    if (resource != nullptr) {
        DestroyMenu(resource);
    }
    return layout;
}

// Whether the server shows the menu drawn: most of its pixels in the menu's colour.
bool MenuDrawn(Display* display, const ServerWindow& menu) {
    const COLORREF colour = GetSysColor(COLOR_MENU);
    return test_support::ShowsMostly(display, menu,
                                     (uint32_t{GetRValue(colour)} << 16) |
                                         (uint32_t{GetGValue(colour)} << 8) | GetBValue(colour));
}

// Records the stream files A.lpv and B.lpv in the folder and starts `vorpane preview --play` on
// them with the folder as its configuration, the host's time slider at a second (--seek), where
// the playback pauses: A.lpv stays the file shown however long the test drives the window. The
// process's id, or -1 when a file cannot be written or the run not started.
pid_t StartPlaying(const TempFolder& folder) {
    const std::string dir = folder.Path().string();
    if (!test_support::RecordSquareStream(folder.PathOf("A.lpv"), 60'000'000) ||
        !test_support::RecordSquareStream(folder.PathOf("B.lpv"), 60'000'000)) {
        return -1;
    }
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    host_test::DrawWithLlvmpipe();
    return host_test::StartVorpane(dir, {"preview", "--play", folder.PathOf("A.lpv"),
                                         folder.PathOf("B.lpv"), "--seek", "1", "--plugin",
                                         VP_PLUGIN_LIBRARY});
}

TEST(VorpanePreviewX11Test, TheMenuOfThePlayingWindowStepsToTheNextFile) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/scripts/with-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const PreviewMenuLayout layout = NextFileRow();
    ASSERT_TRUE(layout.found) << "the window's menu has no \"Next File\"";

    TempFolder folder;
    const std::string dir = folder.Path().string();
    const pid_t run = StartPlaying(folder);
    ASSERT_GT(run, 0);

    // Driven once the run has started playing on (what it said on stderr), not while it still
    // opens the files.
    const ServerWindow preview =
        test_support::WaitForClientWindow(display, "SuperPreview - A.lpv", true, kPreviewWait, [&] {
            return host_test::ErrorOutputHolds(dir, "window plays; close it to end");
        });
    const bool shown = preview.id != 0;
    EXPECT_TRUE(shown) << "no window plays A.lpv";
    if (shown) {
        XSelectInput(display, preview.id, PropertyChangeMask);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        EXPECT_TRUE(test_support::WriteServerPng(display, preview, "vorpane-preview-x11.png"));

        const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
        // A right click without a move opens the window's menu at the pointer.
        test_support::XTestClickAt(
            display, POINT{preview.x + preview.width / 2, preview.y + preview.height / 2}, Button3);
        ServerWindow menu;
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                menu = test_support::NewTopWindow(display, before);
                return menu.id != 0 && MenuDrawn(display, menu);
            },
            kInputWait))
            << "no menu drawn";
        EXPECT_TRUE(test_support::WriteServerPng(display, menu, "vorpane-preview-menu-x11.png"));
        // The menu the window shows has the rows laid out here.
        EXPECT_EQ(menu.width, layout.size.cx);
        EXPECT_EQ(menu.height, layout.size.cy);

        if (menu.id != 0) {
            test_support::XTestClickAt(display,
                                       POINT{menu.x + layout.row.left + 30,
                                             menu.y + (layout.row.top + layout.row.bottom) / 2});
        }
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                return test_support::ServerWindowName(display, preview.id)
                    .starts_with("SuperPreview - B.lpv");
            },
            kInputWait))
            << "caption: " << test_support::ServerWindowName(display, preview.id);
        EXPECT_TRUE(test_support::WriteServerPng(display, preview, "vorpane-preview-next-x11.png"));
        test_support::SendCloseRequest(display, preview.id);
    }
    const host_test::Run ended = host_test::FinishVorpane(run, dir, kPreviewWait);
    EXPECT_EQ(ended.code, 0) << ended.err;
    EXPECT_NE(ended.out.find("playing: SuperPreview - A.lpv (1 of 2)\n"), std::string::npos)
        << ended.out;
    XCloseDisplay(display);
}

// Full screen and back three times (Alt+Enter, then Esc), each a new window: the run plays on
// with its play-list until the window is closed, and then ends with 0.
TEST(VorpanePreviewX11Test, FullScreenAndBackKeepThePlayingRun) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/scripts/with-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const pid_t run = StartPlaying(folder);
    ASSERT_GT(run, 0);
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    ServerWindow preview = test_support::WaitForClientWindow(
        display, "SuperPreview - A.lpv (1 of 2)", false, kPreviewWait,
        [&] { return host_test::ErrorOutputHolds(dir, "window plays; close it to end"); });
    EXPECT_NE(preview.id, 0u) << "no window plays A.lpv";
    for (int round = 0; round < 3 && preview.id != 0; ++round) {
        SCOPED_TRACE(round);
        test_support::XTestStrokeKey(display, XK_Return, XK_Alt_L);
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                const ServerWindow full =
                    test_support::MappedWindowNamed(display, "SuperPreview - A.lpv (1 of 2)");
                return full.width == screenWidth && full.height == screenHeight;
            },
            kInputWait))
            << "not full screen";
        test_support::XTestStrokeKey(display, XK_Escape);
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                preview = test_support::MappedWindowNamed(display, "SuperPreview - A.lpv (1 of 2)");
                return preview.width == 320 && preview.height == 240;
            },
            kInputWait))
            << "not back";
    }
    if (preview.id != 0) {
        EXPECT_TRUE(test_support::WriteServerPng(display, preview, "vorpane-preview-back-x11.png"));
        test_support::SendCloseRequest(display, preview.id);
    }
    const host_test::Run ended = host_test::FinishVorpane(run, dir, kPreviewWait);
    EXPECT_EQ(ended.code, 0) << ended.err;
    XCloseDisplay(display);
}

// `vorpane preview --render --show` renders the example into the window and keeps the window
// open, showing the last frame's picture, until the server closes it; the run then ends with 0.
// The window as it stays is kept for review (vorpane-preview-show-x11.png).
TEST(VorpanePreviewX11Test, ShowKeepsTheRenderedPreviewOpenUntilClosed) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/scripts/with-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    host_test::DrawWithLlvmpipe();
    const pid_t run = host_test::StartVorpane(
        dir, {"preview", VP_SOURCE_DIR "/examples/primitives.vpscene", "--render", "--out",
              dir + "/out", "--device", "127.0.0.1", "--show", "--plugin", VP_PLUGIN_LIBRARY});
    ASSERT_GT(run, 0);
    const ServerWindow preview =
        test_support::WaitForClientWindow(display, "SuperPreview", false, kPreviewWait * 3, [&] {
            return host_test::ErrorOutputHolds(dir, "window is shown; close it to end");
        });
    const bool shown = preview.id != 0;
    EXPECT_TRUE(shown) << host_test::ReadFile(dir + "/stderr.txt");
    if (shown) {
        EXPECT_TRUE(test_support::WriteServerPng(display, preview, "vorpane-preview-show-x11.png"));
        const std::vector<uint8_t> rgb = test_support::ServerPixels(display, preview);
        size_t lit = 0;
        for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
            lit += std::max({rgb[at], rgb[at + 1], rgb[at + 2]}) >= 40 ? 1 : 0;
        }
        EXPECT_GT(lit, 300u) << "the last frame's picture";
        EXPECT_TRUE(std::filesystem::exists(dir + "/out/frames/primitives0030.png"));
        test_support::SendCloseRequest(display, preview.id);
    }
    const host_test::Run ended = host_test::FinishVorpane(run, dir, kPreviewWait);
    EXPECT_EQ(ended.code, 0) << ended.err;
    XCloseDisplay(display);
}

// `preview --render` puts DIR/preview in place as a whole with the frames, so that it holds one
// render's pictures: a user's file there, which would go with it, refuses the render and stays;
// a link there is refused, and what it leads to stays.
TEST(VorpanePreviewX11Test, ThePreviewFolderHoldsOneRendersPictures) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/scripts/with-xvfb.sh";
    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    host_test::DrawWithLlvmpipe();
    folder.MakeFile("out/preview/primitives0040.png", "a longer render's");
    folder.MakeFile("out/preview/notes.txt", "kept");
    folder.MakeFile("outside/primitives0000.png", "the user's");
    std::filesystem::create_directories(dir + "/linked");
    std::filesystem::create_directory_symlink(dir + "/outside", dir + "/linked/preview");
    const auto names = [](const std::string& at) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(at)) {
            // The render's record of its pictures lies beside them.
            if (entry.path().filename() != ".vorpane-set") {
                found.push_back(entry.path().filename().string());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto render = [&dir](const std::string& out) {
        return host_test::FinishVorpane(
            host_test::StartVorpane(dir, {"preview", VP_SOURCE_DIR "/examples/primitives.vpscene",
                                          "--render", "--out", out, "--device", "127.0.0.1",
                                          "--plugin", VP_PLUGIN_LIBRARY}),
            dir, kPreviewWait * 3);
    };
    host_test::Run run = render(dir + "/out");
    EXPECT_EQ(run.code, 5) << run.err;
    EXPECT_NE(run.err.find("'" + dir + "/out/preview/notes.txt' is not a picture of this render"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(host_test::ReadFile(dir + "/out/preview/notes.txt"), "kept");
    std::filesystem::remove(dir + "/out/preview/notes.txt");
    run = render(dir + "/out");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(names(dir + "/out/preview"),
              (std::vector<std::string>{"primitives0000.png", "primitives0010.png",
                                        "primitives0020.png", "primitives0030.png"}));
    run = render(dir + "/linked");
    EXPECT_NE(run.code, 0);
    EXPECT_NE(run.err.find("'" + dir + "/linked/preview' is a symbolic link"), std::string::npos)
        << run.err;
    EXPECT_EQ(names(dir + "/outside"), (std::vector<std::string>{"primitives0000.png"}));
    EXPECT_EQ(host_test::ReadFile(dir + "/outside/primitives0000.png"), "the user's");
}

} // namespace
