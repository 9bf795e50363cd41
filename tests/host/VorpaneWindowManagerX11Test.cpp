// `vorpane` under a window manager (openbox, started on the test's X server for these cases),
// driven from outside through XTest as a user drives it:
// - in the playing Super Preview, Ctrl+O opens the file dialog, Esc closes it, and Ctrl+O opens
//   it again: the window has its keys back after the dialog; the same after its parameter window
//   (P) is closed by the manager;
// - the file dialog's box over it (a name no file has) gives the focus back to the dialog as it
//   goes: Esc then closes the dialog, not reaching the preview under it;
// - its playback bar (E) opens below it, clear of its title bar and picture; closing the window
//   through the manager while the bar is open ends `--play` with 0;
// - the host's main window and every window opened has its frame's title bar on the screen;
// - on a second run, with the menu file the first run kept, the main window's menu bar shows its
//   titles from its first paint, and the file keeps the bar's titles;
// - File > Save Scene As by the keys (Alt+F, A): the path typed in the Linux form
//   goes into the dialog's name field, and Enter saves the scene to that very file, which the
//   host says in the Linux form; closing the main window through the manager ends the run with 0;
// - `vorpane setup`: Esc closes the Render Setup window once a click on its title bar has given
//   it the focus, and the run ends with 0;
// - the "Conversion Parameters" window (Ctrl+Alt+P) and the Super Preview's parameter window
//   (Ctrl+Alt+G) open with frames apart;
// - Render Setup's "Time Output" by the mouse: each choice and each field of the range and the
//   step clicked through the group box over them, and the render makes the frames they name;
// - "All White" clicked in the plug-in's parameter window during File > Render: no frame of the
//   render changes (the window takes no input until the render ends);
// - File > Render twice, with the time output set back to the animation range in Render Setup
//   (Alt+A) in between, as the render leaves it on the current frame: the second renders the
//   range too;
// - a long File > Render cancelled by Esc in its progress window: the frames of before stay, what
//   it made is kept apart, and the main window has its title back; one cancelled by closing the
//   main window the same, and the run then ends with 0 once its box is answered; one of a sparse
//   range cancelled by Esc within its first frame, which holds 100000 frames' laser frames;
// - the progress window of a File > Render with a long title shows the title whole in its bar;
// - the Super Preview's parameter window and Open dialog opened during a File > Render, its fog
//   moving: the frames go on while the dialog is up, Esc in the progress window is heard, and both
//   windows are there after the render, the focus back on the dialog; the main window closed
//   over the dialog as without it (more of the windows during a render:
//   VorpaneRenderWindowsX11Test.cpp);
// - SIGTERM or SIGINT during a long File > Render stops it as on the console, and the run ends
//   with 143 or 130, asking nothing;
// - Alt+F in the main window opens its "File" menu while the Super Preview's Open dialog is up.
// Each window is kept as a PNG in the case's own picture folder (TestPicturePath)
// (vorpane-wm-*.png).

#include "platform/host/HostMenuBar.h"
#include "platform/user/Menus.h"
#include "platform/user/Screen.h"
#include "tests/host/VorpaneProcess.h"
#include "tests/host/VorpaneWindowManagerFixture.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerManagedScreen.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbScope.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace vorpane_wm_test;

// The most of a frame's left border that may stand off the screen (the main window's frame is
// wider than the test's screen).
constexpr int kFrameBorder = 4;

// Every frame the manager shows (the root's mapped children) has its title bar on the screen: its
// top on it, its left on it but for the border of a frame wider than the screen, and at least
// half of it left of the screen's right edge.
void ExpectFramesOnScreen(Display* display, const char* when) {
    for (const ServerWindow& frame : test_support::MappedTopLevelWindows(display)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, frame.id, &attributes) == 0 ||
            attributes.override_redirect != False) {
            continue; // not a frame of the manager's (menus, the manager's own windows)
        }
        EXPECT_GE(frame.x, -kFrameBorder) << when << ": frame " << frame.id;
        EXPECT_LE(frame.x + frame.width / 2, DisplayWidth(display, DefaultScreen(display)))
            << when << ": frame " << frame.id;
        EXPECT_GE(frame.y, 0) << when << ": frame " << frame.id;
    }
}

// The label of the title bar the manager (openbox) drew round `client`: the largest window of its
// frame's above the client, then the largest of that bar's as tall as half of it; 0 for none.
::Window TitleLabelOf(Display* display, ::Window client) {
    const auto largest = [display](::Window parent, const auto& fits) {
        ::Window root = 0;
        ::Window up = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        ::Window found = 0;
        long area = 0;
        if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
            return found;
        }
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes at{};
            if (XGetWindowAttributes(display, children[i], &at) != 0 &&
                at.map_state == IsViewable && fits(at) &&
                static_cast<long>(at.width) * at.height > area) {
                area = static_cast<long>(at.width) * at.height;
                found = children[i];
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    };
    bool top = false;
    const ::Window frame = test_support::ParentOf(display, client, top);
    XWindowAttributes inFrame{};
    if (frame == 0 || top || XGetWindowAttributes(display, client, &inFrame) == 0) {
        return 0;
    }
    const ::Window bar =
        largest(frame, [&](const XWindowAttributes& at) { return at.y + at.height <= inFrame.y; });
    XWindowAttributes barAt{};
    if (bar == 0 || XGetWindowAttributes(display, bar, &barAt) == 0) {
        return 0;
    }
    return largest(bar, [&](const XWindowAttributes& at) { return 2 * at.height >= barAt.height; });
}

// The width the caption's letters take in the title bar the manager drew round `client`: from the
// first to the last column of its label with a pixel unlike the label's first column's in its row
// (the bar's own shading); 0 without a label or letters. A caption cut short ("1...0000") takes
// less than the same caption whole.
int TitleInkWidth(Display* display, ::Window client) {
    const ::Window label = TitleLabelOf(display, client);
    XWindowAttributes at{};
    if (label == 0 || XGetWindowAttributes(display, label, &at) == 0) {
        return 0;
    }
    XImage* image = XGetImage(display, label, 0, 0, static_cast<unsigned>(at.width),
                              static_cast<unsigned>(at.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    int first = -1;
    int last = -1;
    for (int x = 0; x < at.width; ++x) {
        for (int y = 0; y < at.height; ++y) {
            if (XGetPixel(image, x, y) != XGetPixel(image, 0, y)) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    XDestroyImage(image);
    return first < 0 ? 0 : last - first + 1;
}

TEST_F(VorpaneWindowManagerX11Test, ThePlayingPreviewKeepsItsKeysAndEndsWithItsWindow) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow preview;
    const pid_t run = StartPlayingPreview(folder, preview);
    ASSERT_GT(run, 0);
    ASSERT_NE(preview.id, 0u);
    EXPECT_TRUE(test_support::WriteServerPng(display, preview, "vorpane-wm-preview.png"));
    ExpectFramesOnScreen(display, "the preview");

    // The file dialog, twice in a row: the window's keys work again after it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
        const ServerWindow open = WaitForWindow("Open");
        // A dialog that comes later would be taken for the windows the case opens next.
        ASSERT_NE(open.id, 0u);
        EXPECT_TRUE(test_support::WriteServerPng(display, open, "vorpane-wm-open.png"));
        ExpectFramesOnScreen(display, "the file dialog");
        test_support::XTestStrokeKey(display, XK_Escape);
        WaitGone("Open");
        ExpectFocusBack(preview.id);
    }

    // The parameter window, opened by P beside the preview and closed through the manager: the
    // keys are back too.
    test_support::XTestStrokeKey(display, XK_p);
    const ServerWindow parameters = WaitForWindow("SuperPreview Properties");
    if (parameters.id != 0) {
        EXPECT_TRUE(test_support::WriteServerPng(display, parameters, "vorpane-wm-properties.png"));
        EXPECT_TRUE(WaitApart(parameters.id, preview.id)) << "the parameter window covers it";
        ExpectFramesOnScreen(display, "the parameter window");
        test_support::SendCloseRequest(display, parameters.id);
        WaitGone("SuperPreview Properties");
        ExpectFocusBack(preview.id);
        test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
        ASSERT_NE(WaitForWindow("Open").id, 0u);
        test_support::XTestStrokeKey(display, XK_Escape);
        WaitGone("Open");
        ExpectFocusBack(preview.id);
    }

    // The playback bar opens below the preview, clear of it and of its title bar. It is the new
    // frame round a window other than the preview with the bar's caption, or the stream's title
    // the preview gives it.
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    test_support::XTestStrokeKey(display, XK_e);
    ServerWindow bar = test_support::WaitForNewTopWindow(
        display, before, kInputWait, [&](const ServerWindow& frame) {
            const ::Window client = test_support::ClientOf(display, frame.id);
            const std::string name = test_support::ServerWindowName(display, client);
            return client != 0 && client != frame.id && client != preview.id &&
                   (name == "Super Preview" || name == "SuperPreview - A.lpv");
        });
    EXPECT_NE(bar.id, 0u) << "no playback bar; the windows shown:\n"
                          << test_support::DescribeTopLevelWindows(display);
    if (bar.id != 0) {
        // The manager maps the bar's frame where it puts new windows and moves it to the place
        // the bar asks for when it handles that request: look at where it settles.
        const ::Window barClient = test_support::ClientOf(display, bar.id);
        static_cast<void>(test_support::WaitForServer(
            display,
            [&] {
                bar = FrameOf(display, barClient);
                return bar.y >= preview.y + preview.height;
            },
            kPlacementWait));
        EXPECT_TRUE(test_support::WriteServerPng(display, bar, "vorpane-wm-playback-bar.png"));
        EXPECT_GE(bar.y, preview.y + preview.height)
            << "the bar covers the preview; the windows shown:\n"
            << test_support::DescribeTopLevelWindows(display);
        ExpectFramesOnScreen(display, "the playback bar");
    }

    // Closing the preview ends the run, the bar open or not.
    test_support::SendCloseRequest(display, preview.id);
    ExpectRunEndsWell(run, dir);
}

TEST_F(VorpaneWindowManagerX11Test, TheMainWindowOnScreenAndItsMenuBarFromTheFirstPaint) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string config = UseConfigFolder(folder);
    const std::vector<std::string> titles = {"&File", "vorPane"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const pid_t run =
            host_test::StartVorpane(dir, {"open", VP_SOURCE_DIR "/examples/primitives.vpscene",
                                          "--out", dir + "/out", "--plugin", VP_PLUGIN_LIBRARY});
        ASSERT_GT(run, 0);
        const ServerWindow main =
            WaitForRunWindow(dir, "vorPane max host", "close the main window to end");
        const bool shown = main.id != 0;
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
        ExpectRunEndsWell(run, dir);
    }
    // The file keeps the titles the bar shows.
    const std::string kept = host_test::ReadFile(config + "/menus.txt");
    EXPECT_NE(kept.find("\"&File\"\n"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("submenu 2 \"\""), std::string::npos) << kept;
}

TEST_F(VorpaneWindowManagerX11Test, SaveSceneAsByTheKeysWritesTheTypedPath) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    UseConfigFolder(folder);
    const std::string shows = folder.PathOf("my shows");
    std::filesystem::create_directories(shows);
    const std::string scene = std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene";
    // The run works in the folder, where the dialog opens.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const pid_t run = host_test::StartVorpane(dir, {"open", scene, "--plugin", VP_PLUGIN_LIBRARY});
    std::filesystem::current_path(working);
    ASSERT_GT(run, 0);
    const ServerWindow main =
        WaitForRunWindow(dir, "vorPane max host - " + scene, "close the main window to end");
    ASSERT_NE(main.id, 0u) << "no main window; stderr:\n"
                           << host_test::ReadFile(dir + "/stderr.txt");

    // "File" by Alt+F, then A, the letter of "Save Scene As..." (S is "Render Setup..."'s).
    // Each key waits for what the one before opened.
    XSetInputFocus(display, main.id, RevertToParent, CurrentTime);
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    test_support::XTestStrokeKey(display, XK_f, XK_Alt_L);
    ASSERT_NE(test_support::WaitForNewTopWindow(display, before, kInputWait).id, 0u)
        << "Alt+F opens no menu";
    test_support::XTestStrokeKey(display, XK_a);
    const ServerWindow dialog =
        test_support::WaitForClientWindow(display, "Save Scene As", false, kInputWait);
    ASSERT_NE(dialog.id, 0u) << "no \"Save Scene As\" dialog; stderr:\n"
                             << host_test::ReadFile(dir + "/stderr.txt");

    // The name field has the focus: a Linux path, with a blank in it, typed whole.
    const std::string typed = shows + "/scene1.vpscene";
    test_support::XTestType(display, typed);
    // The dialog's picture once the typing has landed.
    WaitForSteadyPicture(dialog);
    EXPECT_TRUE(test_support::WriteServerPng(display, dialog, "vorpane-wm-save-scene.png"));
    ExpectFramesOnScreen(display, "the Save Scene As dialog");
    test_support::XTestStrokeKey(display, XK_Return);
    const std::string said = "saved '" + typed + "'";
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] { return host_test::ReadFile(dir + "/stdout.txt").find(said) != std::string::npos; },
        kRunWait))
        << "stdout:\n"
        << host_test::ReadFile(dir + "/stdout.txt") << "stderr:\n"
        << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_TRUE(std::filesystem::is_regular_file(typed)) << typed;
    EXPECT_GT(std::filesystem::file_size(typed), 0u);
    // Nothing of a Windows form beside it in the working folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();
    }
    // The save is over: the folders it held while it wrote are free again while the run goes
    // on (a render of another run may take them).
    for (const std::string& held : {shows, dir}) {
        const int fd = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << held;
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0)
            << "'" << held << "' is still held after the save: " << std::strerror(errno);
        ::close(fd);
    }

    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
}

// A box the file dialog shows over itself (a name no file has) hands the focus back to the
// dialog when it goes, not to the preview under the modal dialog: Esc then closes the dialog,
// and the preview's keys open it again.
TEST_F(VorpaneWindowManagerX11Test, ABoxOverTheFileDialogGivesTheFocusBackToTheDialog) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow preview;
    const pid_t run = StartPlayingPreview(folder, preview);
    ASSERT_GT(run, 0);
    ASSERT_NE(preview.id, 0u);

    test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
    const ServerWindow open = WaitForWindow("Open");
    ASSERT_NE(open.id, 0u) << "Ctrl+O opens no file dialog";
    const ServerWindow openFrame = FrameOf(display, open.id);

    // The name field has the focus: a name no file in the folder has, and Enter. The dialog's
    // box comes up as a window of its own, above the dialog and centred on it.
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    test_support::XTestType(display, "missing.lpv");
    test_support::XTestStrokeKey(display, XK_Return);
    const ServerWindow box = test_support::WaitForNewTopWindow(display, before, kInputWait);
    ASSERT_NE(box.id, 0u) << "no box over the dialog; stderr:\n"
                          << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_NE(box.id, openFrame.id);
    EXPECT_LT(box.width, openFrame.width);
    const int boxMiddleX = box.x + box.width / 2;
    const int boxMiddleY = box.y + box.height / 2;
    EXPECT_TRUE(boxMiddleX > openFrame.x && boxMiddleX < openFrame.x + openFrame.width &&
                boxMiddleY > openFrame.y && boxMiddleY < openFrame.y + openFrame.height)
        << "the box is not over the dialog";
    WaitForSteadyPicture(box);
    EXPECT_TRUE(test_support::WriteServerPng(display, box, "vorpane-wm-open-box.png"));
    ExpectFramesOnScreen(display, "the box over the file dialog");

    // Enter answers the box; the dialog stays, with the focus.
    test_support::XTestStrokeKey(display, XK_Return);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return !Shown(box.id); }, kInputWait))
        << "Enter leaves the box";
    EXPECT_EQ(test_support::ClientWindowNamed(display, "Open").id, open.id)
        << "the dialog went with its box";
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return FocusWithin(open.id); }, kInputWait))
        << "the focus is not back on the dialog";
    WaitForSteadyPicture(openFrame);
    EXPECT_TRUE(test_support::WriteServerPng(display, openFrame, "vorpane-wm-open-after-box.png"));

    // Esc reaches the dialog and closes it; Ctrl+O then reaches the preview and opens it again.
    test_support::XTestStrokeKey(display, XK_Escape);
    WaitGone("Open");
    test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
    const ServerWindow again = WaitForWindow("Open");
    if (again.id != 0) {
        EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, again.id),
                                                 "vorpane-wm-open-again.png"));
        test_support::XTestStrokeKey(display, XK_Escape);
        WaitGone("Open");
    }

    test_support::SendCloseRequest(display, preview.id);
    ExpectRunEndsWell(run, dir);
}

// `vorpane setup`: Esc with the focus on the Render Setup window closes it, and the run ends.
TEST_F(VorpaneWindowManagerX11Test, EscClosesRenderSetup) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    UseConfigFolder(folder);
    const pid_t run =
        host_test::StartVorpane(dir, {"setup", VP_SOURCE_DIR "/examples/primitives.vpscene",
                                      "--plugin", VP_PLUGIN_LIBRARY});
    ASSERT_GT(run, 0);
    const ServerWindow setup =
        WaitForRunWindow(dir, "Render Setup", "the Render Setup window is shown");
    ASSERT_NE(setup.id, 0u) << "no Render Setup window; stderr:\n"
                            << host_test::ReadFile(dir + "/stderr.txt");
    const ServerWindow frame = FrameOf(display, setup.id);
    WaitForSteadyPicture(frame);
    EXPECT_TRUE(test_support::WriteServerPng(display, frame, "vorpane-wm-render-setup.png"));
    ExpectFramesOnScreen(display, "Render Setup");

    // The focus on the window as a user gives it: a click on its title bar.
    test_support::XTestClickAt(display, POINT{setup.x + setup.width / 2, (frame.y + setup.y) / 2});
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return FocusWithin(setup.id); }, kInputWait))
        << "a click on its title bar gives the window no focus";
    test_support::XTestStrokeKey(display, XK_Escape);
    WaitGone("Render Setup");
    ExpectRunEndsWell(run, dir);
}

// The plug-in's two parameter windows, "Conversion Parameters" (Ctrl+Alt+P) and the Super
// Preview's (Ctrl+Alt+G, which opens the preview too), open apart: neither frame covers the
// other.
TEST_F(VorpaneWindowManagerX11Test, TheTwoParameterWindowsOpenApart) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    UseConfigFolder(folder);
    const pid_t run =
        host_test::StartVorpane(dir, {"open", VP_SOURCE_DIR "/examples/primitives.vpscene", "--out",
                                      dir + "/out", "--plugin", VP_PLUGIN_LIBRARY});
    ASSERT_GT(run, 0);
    const ServerWindow main =
        WaitForRunWindow(dir, "vorPane max host", "close the main window to end");
    ASSERT_NE(main.id, 0u) << "no main window; stderr:\n"
                           << host_test::ReadFile(dir + "/stderr.txt");

    // A click in the top left viewport, then the two windows' keys.
    test_support::XTestClickAt(display, POINT{main.x + main.width / 4, main.y + main.height / 3});
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_p);
    const ServerWindow conversion = WaitForWindow("vorPane max Parameters");
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_g);
    const ServerWindow preview = WaitForWindow("SuperPreview Properties");
    ASSERT_NE(conversion.id, 0u);
    ASSERT_NE(preview.id, 0u);
    WaitForSteadyPicture(conversion);
    WaitForSteadyPicture(preview);
    static_cast<void>(WaitApart(conversion.id, preview.id));
    const ServerWindow conversionFrame = FrameOf(display, conversion.id);
    const ServerWindow previewFrame = FrameOf(display, preview.id);
    EXPECT_TRUE(test_support::WriteServerPng(display, conversionFrame,
                                             "vorpane-wm-conversion-parameters.png"));
    EXPECT_TRUE(
        test_support::WriteServerPng(display, previewFrame, "vorpane-wm-preview-properties.png"));
    ServerWindow screen{0, 0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)};
    EXPECT_TRUE(test_support::WriteServerPng(display, screen, "vorpane-wm-parameter-windows.png"));
    EXPECT_FALSE(Overlap(conversionFrame, previewFrame))
        << "Conversion Parameters at " << conversionFrame.x << "," << conversionFrame.y << " "
        << conversionFrame.width << "x" << conversionFrame.height << ", SuperPreview Properties at "
        << previewFrame.x << "," << previewFrame.y << " " << previewFrame.width << "x"
        << previewFrame.height;
    ExpectFramesOnScreen(display, "the parameter windows");

    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
}

// The renderer leaves the host's time output on the current frame at the end of each render:
// Render Setup shows it, Alt+A there sets the animation range back, and the second File > Render
// renders the range again.
TEST_F(VorpaneWindowManagerX11Test, FileRenderTwiceWithTheRangeSetBackInRenderSetup) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenWithAFrameRange(folder, "four", 3, main);
    ASSERT_GT(run, 0);
    const std::string range = "render: frames 0 to 3 (4)";

    FileMenu(main, {XK_Return});
    CloseRenderBox();
    ASSERT_TRUE(WaitForOutput(dir, "rendered 4 frames", 1))
        << host_test::ReadFile(dir + "/stdout.txt") << host_test::ReadFile(dir + "/stderr.txt");

    // "Render Setup...", one row below "Render"; its time output shows the current frame now.
    FileMenu(main, {XK_Down, XK_Return});
    const ServerWindow setup = WaitForWindow("Render Setup");
    ASSERT_NE(setup.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
    FocusByTitleBar(setup);
    WaitForSteadyPicture(FrameOf(display, setup.id));
    EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, setup.id),
                                             "vorpane-wm-time-output.png"));
    test_support::XTestStrokeKey(display, XK_a, XK_Alt_L);
    test_support::XTestStrokeKey(display, XK_Escape);
    WaitGone("Render Setup");

    FileMenu(main, {XK_Return});
    CloseRenderBox();
    EXPECT_TRUE(WaitForOutput(dir, "rendered 4 frames", 2))
        << host_test::ReadFile(dir + "/stdout.txt") << host_test::ReadFile(dir + "/stderr.txt");
    const std::string out = host_test::ReadFile(dir + "/stdout.txt");
    EXPECT_NE(out.find(range, out.find(range) + 1), std::string::npos) << out;
    EXPECT_EQ(out.find("render: frames 0 to 0 (1)"), std::string::npos) << out;

    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
    started = 0;
}

// Render Setup's "Time Output" answers the mouse under the group box that frames it: a click on
// each choice picks it and a click into a field of the range or the step types there; the next
// File > Render makes the frames they name.
TEST_F(VorpaneWindowManagerX11Test, TheTimeOutputAnswersTheMouse) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenWithAFrameRange(folder, "clicked", 3, main);
    ASSERT_GT(run, 0);
    // Where the choices and the fields lie in the window's client area (the time output is its
    // first page): each on its text.
    constexpr POINT kSingle{55, 37};
    constexpr POINT kActive{80, 59};
    constexpr POINT kRange{50, 81};
    constexpr POINT kFrom{140, 82};
    constexpr POINT kTo{240, 82};
    constexpr POINT kNth{450, 35};
    struct Click {
        POINT at;
        KeySym typed; // NoSymbol: a choice, nothing typed.
    };
    struct Row {
        const char* what;
        std::vector<Click> clicks;
        const char* frames; // As the render names them on stdout.
    };
    const Row rows[] = {
        {"Single", {{kSingle, NoSymbol}}, "render: frames 0 to 0 (1)"},
        {"Range 1 to 2",
         {{kRange, NoSymbol}, {kFrom, XK_1}, {kTo, XK_2}},
         "render: frames 1 to 2 (2)"},
        {"Active Time Segment, every 2nd",
         {{kActive, NoSymbol}, {kNth, XK_2}},
         "render: frames 0 to 2 (2)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // "Render Setup...", one row below "Render".
        FileMenu(main, {XK_Down, XK_Return});
        ASSERT_NE(WaitForWindow("Render Setup").id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
        // Where the manager placed it, once its picture holds still.
        WaitForSteadyPicture(FrameOf(display, WaitForWindow("Render Setup").id));
        const ServerWindow setup = WaitForWindow("Render Setup");
        for (const Click& click : row.clicks) {
            EXPECT_TRUE(ClickAt(POINT{setup.x + click.at.x, setup.y + click.at.y}, kInputWait))
                << "the manager keeps the pointer";
            if (click.typed != NoSymbol) {
                // The field's number goes, the new one takes its place.
                test_support::XTestStrokeKey(display, XK_End);
                for (int i = 0; i < 4; ++i) {
                    test_support::XTestStrokeKey(display, XK_BackSpace);
                }
                test_support::XTestStrokeKey(display, click.typed);
            }
        }
        WaitForSteadyPicture(FrameOf(display, setup.id));
        EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, setup.id),
                                                 "vorpane-wm-time-output-clicked-" +
                                                     std::to_string(&row - rows) + ".png"));
        test_support::XTestStrokeKey(display, XK_Escape);
        WaitGone("Render Setup");
        FileMenu(main, {XK_Return});
        CloseRenderBox();
        EXPECT_TRUE(WaitForOutput(dir, row.frames, 1))
            << host_test::ReadFile(dir + "/stdout.txt") << host_test::ReadFile(dir + "/stderr.txt");
    }

    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
    started = 0;
}

// One render is made with one set of parameters: "All White" clicked in the plug-in's parameter
// window while File > Render runs changes none of its frames (a still red box: every frame the
// same picture).
TEST_F(VorpaneWindowManagerX11Test, AParameterClickedDuringARenderChangesNoFrame) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    UseConfigFolder(folder);
    const std::string scene = folder.PathOf("red.vpscene");
    std::ofstream(scene) << "fps 30\nrange 0 150\nrender frames range\n"
                            "material Red diffuse 1 0 0\nbox A 1 1 1 material Red\n";
    started = host_test::StartVorpane(dir, {"open", scene, "--out", dir + "/out", "--device",
                                            "127.0.0.1", "--plugin", VP_PLUGIN_LIBRARY});
    ASSERT_GT(started, 0);
    const ServerWindow main =
        WaitForRunWindow(dir, "vorPane max host", "close the main window to end");
    ASSERT_NE(main.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");

    // The parameter window (Ctrl+Alt+P over a viewport) with its "General" page open.
    test_support::XTestClickAt(display, POINT{main.x + main.width / 4, main.y + main.height / 3});
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_p);
    const ServerWindow parameters = WaitForWindow("vorPane max Parameters");
    ASSERT_NE(parameters.id, 0u);
    WaitForSteadyPicture(parameters);
    // Where the page's header and its "All White" lie in the window's client area.
    constexpr POINT kGeneral{60, 69};
    constexpr POINT kAllWhite{44, 276};
    test_support::XTestClickAt(display,
                               POINT{parameters.x + kGeneral.x, parameters.y + kGeneral.y});
    WaitForSteadyPicture(parameters);

    FileMenu(main, {XK_Return});
    ASSERT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            return test_support::ServerWindowName(display, main.id).starts_with("Rendering frame ");
        },
        kRunWait))
        << host_test::ReadFile(dir + "/stderr.txt");
    test_support::XTestClickAt(display,
                               POINT{parameters.x + kAllWhite.x, parameters.y + kAllWhite.y});
    // The click came while the render ran.
    XSync(display, False);
    EXPECT_TRUE(test_support::ServerWindowName(display, main.id).starts_with("Rendering frame "));
    EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, parameters.id),
                                             "vorpane-wm-parameters-during-render.png"));
    CloseRenderBox();
    ASSERT_TRUE(WaitForOutput(dir, "rendered 151 frames", 1))
        << host_test::ReadFile(dir + "/stdout.txt") << host_test::ReadFile(dir + "/stderr.txt");
    const std::string first = host_test::ReadFile(dir + "/out/frames/red0000.png");
    ASSERT_FALSE(first.empty());
    int differ = 0;
    for (int frame = 1; frame <= 150; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/out/frames/red%04d.png", frame);
        differ += host_test::ReadFile(dir + name) != first ? 1 : 0;
    }
    EXPECT_EQ(differ, 0) << "frames made with another set of parameters";

    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(started, dir);
    started = 0;
}

// A File > Render of 3001 frames shows its frames in a window of its own while the main window's
// title names the frame; Esc there cancels it before its next frame: the frames of an earlier
// render stay as they were, what it made is kept apart, the end box says so, and the main
// window has its title back.
TEST_F(VorpaneWindowManagerX11Test, EscCancelsALongFileRender) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenALongRender(folder, main);
    ASSERT_GT(run, 0);
    const std::string title = test_support::ServerWindowName(display, main.id);

    const ServerWindow progress = StartTheLongRender(main, dir);
    ASSERT_NE(progress.id, 0u);
    FocusByTitleBar(progress);
    // Its picture changes with every frame: as it is now.
    EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, progress.id),
                                             "vorpane-wm-render-progress.png"));
    test_support::XTestStrokeKey(display, XK_Escape);

    const ServerWindow box = test_support::WaitForClientWindow(display, "Render", false, kRunWait);
    ASSERT_NE(box.id, 0u) << "no box after the render; stderr:\n"
                          << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_EQ(test_support::ClientWindowNamed(display, "Rendering frames", true).id, 0u)
        << "the progress window stays";
    EXPECT_EQ(test_support::ServerWindowName(display, main.id), title);
    const std::string said = host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_NE(said.find("vorpane: cancelled after frame "), std::string::npos) << said;
    EXPECT_NE(said.find("the earlier outputs are left as they were"), std::string::npos) << said;
    // The console names the command and says the cancel as a cancel, without an exit code.
    AnswerTheRenderBox(dir, "vorpane: the render of the \"File\" menu was cancelled after frame ");
    EXPECT_FALSE(host_test::ErrorOutputHolds(dir, "ended with code"))
        << host_test::ReadFile(dir + "/stderr.txt");

    ExpectTheEarlierFramesKept(dir);

    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
    started = 0;
}

// A File > Render of four frames 100000 frames apart, paced by the laser's output (the
// renderer's default): each of its host frames holds the laser frames of 100000 frames' time.
// Esc in its progress window, pressed while the first one runs, is heard within it: the render
// ends before its first frame is made, and says so.
TEST_F(VorpaneWindowManagerX11Test, EscCancelsASparseRenderWithinItsFirstFrame) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenWithAFrameRange(folder, "sparse", 30, main, "0 300000 nth 100000");
    ASSERT_GT(run, 0);

    const ServerWindow progress = StartFileRender(
        main, dir, "Rendering frames 0 to 300000, every 100000th (4 frames)",
        [](const std::string& title) { return title.starts_with("Rendering frame 0 "); });
    ASSERT_NE(progress.id, 0u);
    FocusByTitleBar(progress);
    test_support::XTestStrokeKey(display, XK_Escape);

    const ServerWindow box = test_support::WaitForClientWindow(display, "Render", false, kRunWait);
    ASSERT_NE(box.id, 0u) << "no box after the render; stderr:\n"
                          << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_TRUE(host_test::ErrorOutputHolds(dir, "vorpane: cancelled at frame 0 (0 frames done)"))
        << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/frames/sparse0000.png"));
    AnswerTheRenderBox(
        dir, "vorpane: the render of the \"File\" menu was cancelled before its first frame");

    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
    started = 0;
}

// A File > Render whose title names a sparse range at length shows it whole in the title bar as
// the window manager draws it, icon and buttons beside it: its letters take as much of the bar
// as the same caption takes on a window as wide as the screen; Esc then cancels it.
TEST_F(VorpaneWindowManagerX11Test, TheProgressWindowShowsItsLongTitleWhole) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenWithAFrameRange(folder, "long", 30, main, "-1000000 1000000 nth 99999");
    ASSERT_GT(run, 0);
    const std::string title = "Rendering frames -1000000 to 999980, every 99999th (21 frames)";
    const ServerWindow progress = StartFileRender(main, dir, title, [](const std::string& named) {
        return named.starts_with("Rendering frame ");
    });
    ASSERT_NE(progress.id, 0u);
    // The letters' width in the bar of `client` once the manager has drawn them.
    const auto drawnInk = [this](::Window client) {
        int width = 0;
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                width = TitleInkWidth(display, client);
                return width > 0;
            },
            kInputWait));
        return width;
    };
    const int shown = drawnInk(progress.id);
    EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, progress.id),
                                             "vorpane-wm-render-progress-long-title.png"));

    // The same caption on a window of the test's own, as wide as the screen allows.
    const int screen = DisplayWidth(display, DefaultScreen(display));
    const ::Window wide =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                            static_cast<unsigned>(screen - 100), 60, 0, 0, 0xFFFFFF);
    XStoreName(display, wide, title.c_str());
    XMapWindow(display, wide);
    const int whole = drawnInk(wide);
    XDestroyWindow(display, wide);
    XSync(display, False);
    EXPECT_GT(whole, 0);
    // A cut title loses a letter at least (and gains an ellipsis); the two bars may differ by
    // the edge of a smoothed letter, as the manager draws the focused window's title in other
    // colours than the others'.
    EXPECT_NEAR(shown, whole, 2) << "the title is cut";

    FocusByTitleBar(progress);
    test_support::XTestStrokeKey(display, XK_Escape);
    const ServerWindow box = test_support::WaitForClientWindow(display, "Render", false, kRunWait);
    ASSERT_NE(box.id, 0u) << "no box after the render; stderr:\n"
                          << host_test::ReadFile(dir + "/stderr.txt");
    AnswerTheRenderBox(dir, "vorpane: the render of the \"File\" menu was cancelled");
    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
    started = 0;
}

// The main window closed through the manager during a long File > Render cancels it as the
// progress window's Cancel does: the render stops before its next frame, the frames of before
// stay, the render's box says so, and answered, the run ends as closing ends it, with 0; the same
// with the Super Preview's Open dialog up.
TEST_F(VorpaneWindowManagerX11Test, ClosingTheMainWindowCancelsALongFileRender) {
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "with the Super Preview's Open dialog up" : "alone");
        TempFolder folder;
        const std::string dir = folder.Path().string();
        ServerWindow main;
        const pid_t run = OpenALongRender(folder, main);
        ASSERT_GT(run, 0);
        const ServerWindow preview = dialog ? OpenSuperPreview(main) : ServerWindow{};
        ASSERT_EQ(preview.id != 0, dialog) << host_test::ReadFile(dir + "/stderr.txt");

        ASSERT_NE(StartTheLongRender(main, dir).id, 0u);
        if (dialog) {
            FocusByTitleBar(preview);
            test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
            ASSERT_NE(WaitForWindow("Open").id, 0u);
        }
        test_support::SendCloseRequest(display, main.id);

        const ServerWindow box =
            test_support::WaitForClientWindow(display, "Render", false, kRunWait);
        ASSERT_NE(box.id, 0u) << "no box after the render; stderr:\n"
                              << host_test::ReadFile(dir + "/stderr.txt");
        const std::string said = host_test::ReadFile(dir + "/stderr.txt");
        EXPECT_NE(said.find("vorpane: cancelled after frame "), std::string::npos) << said;
        EXPECT_NE(said.find("the earlier outputs are left as they were"), std::string::npos)
            << said;
        test_support::XTestStrokeKey(display, XK_Return);
        ExpectRunEndsWell(run, dir);
        started = 0;
        const std::string ended = host_test::ReadFile(dir + "/stderr.txt");
        EXPECT_EQ(ended.find("no one to ask"), std::string::npos) << ended;
        ExpectTheEarlierFramesKept(dir);
    }
}

// The Super Preview and its own windows stay live and the user's through a File > Render: the
// preview drawing all the time (moving fog, F: its frame timer due again as soon as a frame is
// drawn), its parameter window (P) and its Open dialog (Ctrl+O), opened while the render runs,
// leave the render going (the main window's title names later frames while the dialog is up);
// Esc in the
// progress window is heard with the dialog still up, and the render's box shows over it; after
// the render the dialog and the parameter window are still there (the parameter window never
// belonged to the progress window), the focus back on the dialog, which closes by Esc.
TEST_F(VorpaneWindowManagerX11Test, TheSuperPreviewsWindowsLiveThroughAFileRender) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenALongRender(folder, main);
    ASSERT_GT(run, 0);
    const ServerWindow preview = OpenSuperPreview(main);
    ASSERT_NE(preview.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
    FocusByTitleBar(preview);
    for (int step = 0; step < 5; ++step) {
        test_support::XTestStrokeKey(display, XK_f);
    }
    // The steps' fog is made behind a box of the preview's, which gives the preview the focus
    // back as it goes: the render starts once the run has done with them.
    WaitSettledOn(preview);
    const ServerWindow progress = StartTheLongRender(main, dir);
    ASSERT_NE(progress.id, 0u);

    FocusByTitleBar(preview);
    test_support::XTestStrokeKey(display, XK_p);
    const ServerWindow properties = WaitForWindow("SuperPreview Properties");
    ASSERT_NE(properties.id, 0u);
    EXPECT_NE(test_support::TransientFor(display, properties.id), progress.id)
        << "the parameter window belongs to the progress window";

    FocusByTitleBar(preview);
    test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
    ASSERT_NE(WaitForWindow("Open").id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
    const int at = FrameInTitle(test_support::ServerWindowName(display, main.id));
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] { return FrameInTitle(test_support::ServerWindowName(display, main.id)) > at + 1; },
        kRunWait))
        << "no frame is made while the dialog is up: "
        << test_support::ServerWindowName(display, main.id);
    EXPECT_TRUE(test_support::WriteServerPng(
        display, ServerWindow{0, 0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)},
        "vorpane-wm-open-during-render.png"));

    // The preview, as large as the screen, covers the progress window: the manager's window
    // switch brings it up.
    FocusByTheManager(progress);
    test_support::XTestStrokeKey(display, XK_Escape);
    const ServerWindow box = test_support::WaitForClientWindow(display, "Render", false, kRunWait);
    ASSERT_NE(box.id, 0u) << "Cancel is not heard with the dialog up; stderr:\n"
                          << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_NE(test_support::ClientWindowNamed(display, "Open").id, 0u) << "the dialog went";
    AnswerTheRenderBox(dir, "vorpane: the render of the \"File\" menu was cancelled after frame ");
    ExpectTheEarlierFramesKept(dir);

    EXPECT_NE(test_support::ClientWindowNamed(display, "SuperPreview Properties").id, 0u)
        << "the parameter window went with the render";
    const ServerWindow open = test_support::ClientWindowNamed(display, "Open");
    ASSERT_NE(open.id, 0u) << "the dialog went with the render";
    // The focus went back to the dialog the user came to the progress window from.
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return FocusWithin(open.id); }, kPlacementWait))
        << "the focus is not back on the dialog; " << test_support::FocusDescription(display);
    FocusByTitleBar(open);
    test_support::XTestStrokeKey(display, XK_Escape);
    WaitGone("Open");
    EXPECT_NE(test_support::ClientWindowNamed(display, "SuperPreview Properties").id, 0u);

    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
    started = 0;
}

// SIGTERM or SIGINT during a long File > Render stops it at its next step as it stops a render of
// the console (the line names the signal, the earlier frames stay, what it made is kept apart),
// and the run then ends with the signal's code, without the box that ends the render: no one may
// be there to answer it. The same with the Super Preview's Open dialog up (its loop ends).
TEST_F(VorpaneWindowManagerX11Test, AStopSignalDuringAFileRenderEndsTheRunWithItsCode) {
    const struct {
        int signal;
        const char* name;
        int code;
        bool dialog;
    } kSignals[] = {{SIGTERM, "SIGTERM", 143, false},
                    {SIGINT, "SIGINT", 130, false},
                    {SIGTERM, "SIGTERM", 143, true}};
    for (const auto& stop : kSignals) {
        SCOPED_TRACE(std::string(stop.name) + (stop.dialog ? " with the Open dialog up" : ""));
        TempFolder folder;
        const std::string dir = folder.Path().string();
        ServerWindow main;
        const pid_t run = OpenALongRender(folder, main);
        ASSERT_GT(run, 0);
        const ServerWindow preview = stop.dialog ? OpenSuperPreview(main) : ServerWindow{};
        ASSERT_EQ(preview.id != 0, stop.dialog) << host_test::ReadFile(dir + "/stderr.txt");
        ASSERT_NE(StartTheLongRender(main, dir).id, 0u);
        if (stop.dialog) {
            FocusByTitleBar(preview);
            test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
            ASSERT_NE(WaitForWindow("Open").id, 0u);
        }
        kill(run, stop.signal);
        const host_test::Run ended = host_test::FinishVorpane(run, dir, kRunWait);
        started = 0;
        EXPECT_EQ(ended.code, stop.code) << ended.err;
        EXPECT_NE(ended.err.find(std::string("vorpane: stopped by ") + stop.name + " after frame "),
                  std::string::npos)
            << ended.err;
        EXPECT_EQ(ended.err.find("ended with code"), std::string::npos) << ended.err;
        ExpectTheEarlierFramesKept(dir);
    }
}

// With the Super Preview's Open dialog up (its own modal loop runs), the main window activated by
// a click on its title bar opens its "File" menu by Alt+F, as a click on "File" does.
TEST_F(VorpaneWindowManagerX11Test, AltFOpensTheFileMenuWhileAPreviewDialogIsUp) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenWithAFrameRange(folder, "menu", 30, main);
    ASSERT_GT(run, 0);
    const ServerWindow preview = OpenSuperPreview(main);
    ASSERT_NE(preview.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
    FocusByTitleBar(preview);
    test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
    const ServerWindow open = WaitForWindow("Open");
    ASSERT_NE(open.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return FocusWithin(open.id); }, kInputWait))
        << test_support::FocusDescription(display);

    FocusByTitleBar(main);
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    test_support::XTestStrokeKey(display, XK_f, XK_Alt_L);
    const ServerWindow menu = test_support::WaitForNewTopWindow(display, before, kPlacementWait);
    EXPECT_NE(menu.id, 0u) << "Alt+F opens no menu; " << test_support::FocusDescription(display);
    EXPECT_TRUE(test_support::WriteServerPng(
        display, ServerWindow{0, 0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)},
        "vorpane-wm-file-menu-over-dialog.png"));
    if (menu.id != 0) {
        test_support::XTestStrokeKey(display, XK_Escape);
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return !Shown(menu.id); }, kInputWait))
            << "Esc leaves the menu";
    }
    test_support::SendCloseRequest(display, open.id);
    WaitGone("Open");
    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
    started = 0;
}

// A scene in a folder whose name has characters beyond the code page (café日本), opened from
// outside it: File > Save Scene As starts in the scene's folder ("café??" as the window shows
// it), and a name typed there is refused as the file it would be, with its ".vpscene".
TEST_F(VorpaneWindowManagerX11Test, SaveSceneAsStartsInAFolderBeyondTheCodePage) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    UseConfigFolder(folder);
    const std::string beyond = folder.PathOf("caf\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC");
    std::filesystem::create_directories(beyond);
    const std::string scene = beyond + "/shot.vpscene";
    std::ofstream(scene) << "box A 1 1 1\n";
    // The run works in the folder above the scene's.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const pid_t run = host_test::StartVorpane(dir, {"open", scene, "--plugin", VP_PLUGIN_LIBRARY});
    std::filesystem::current_path(working);
    ASSERT_GT(run, 0);
    started = run;
    const ServerWindow main =
        WaitForRunWindow(dir, "vorPane max host", "close the main window to end");
    ASSERT_NE(main.id, 0u) << "no main window; stderr:\n"
                           << host_test::ReadFile(dir + "/stderr.txt");

    FileMenu(main, {XK_a});
    const ServerWindow dialog =
        test_support::WaitForClientWindow(display, "Save Scene As", false, kInputWait);
    ASSERT_NE(dialog.id, 0u) << "no \"Save Scene As\" dialog; stderr:\n"
                             << host_test::ReadFile(dir + "/stderr.txt");
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return FocusWithin(dialog.id); }, kInputWait))
        << test_support::FocusDescription(display);
    // The name field has the focus.
    test_support::XTestType(display, "again");
    test_support::XTestStrokeKey(display, XK_Return);
    ServerWindow box;
    ASSERT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            for (const ServerWindow& named :
                 test_support::ClientWindowsNamed(display, "Save Scene As", false)) {
                box = named.id != dialog.id ? named : box;
            }
            return box.id != 0 && FocusWithin(box.id);
        },
        kInputWait))
        << "no box over the dialog; " << test_support::DescribeTopLevelWindows(display);
    const std::string said = CopyFocused();
    EXPECT_NE(said.find("\r\n" + dir + "/caf\xC3\xA9?\?/again.vpscene\r\n"), std::string::npos)
        << said;
    test_support::XTestStrokeKey(display, XK_Return);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return FocusWithin(dialog.id); }, kInputWait));
    test_support::XTestStrokeKey(display, XK_Escape);
    WaitGone("Save Scene As");
    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
    started = 0;
}

} // namespace
