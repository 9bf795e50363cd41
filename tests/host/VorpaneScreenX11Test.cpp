// `vorpane` on a screen 1600 x 1000 pixels (an X server of the test's own) under a window manager
// (openbox), driven through XTest as a user drives it, every window judged where the manager
// shows it:
// - the host's main window, whose viewports at their own size do not fit, has its whole frame on
//   the screen;
// - in the playing Super Preview, the playback bar (E) and the parameter window (P) open apart:
//   neither covers the preview or the other, and the bar is no wider than the preview;
// - a settings file that does not load from the "Conversion Parameters" window's Open shows its
//   box over that window, and a damaged --settings file its box over the Super Preview;
// - on a screen of 800 x 480 the "vorPane max Parameters" window opens whole on it;
// - on a screen of 1280 x 800 the viewports are framed from the first paint as after a resize;
// - File > Render shows the frame it renders in the main window's title, then a box with what it
//   said (a laser device that does not answer), and the title comes back;
// - File > Render of a scene into a folder whose frames are another scene's set asks in its box
//   whether to move that folder aside and render: No (clicked) keeps it and renders nothing, the
//   main window's title saying why, Yes moves it whole to the place the box names and renders;
// - what File > Render raises comes above its progress window (the stacking read from the
//   server) with the focus and answers its key: the renderer's box of a movie that cannot be
//   written, which says the file's Linux path and the reason in the system's words ("Not a
//   directory", read from the clipboard after Ctrl+C in the box; the console answers nothing),
//   the laser device dialog, and the renderer's modeless Retry/Cancel box of frames the laser
//   device does not take (copied by Ctrl+C too); then the render's box says what failed, not an
//   exit code, and a Cancel the user chose (Esc in the Retry/Cancel box, the device dialog) in
//   the user's words;
// - `open` of a damaged scene shows the error in a box of the host's over the main window before
//   the run ends;
// - the X server stopped during File > Render: the render goes on to its end, its frames put in
//   place, and the run ends with 6 (the display lost).
// Each window is kept as a PNG in the case's own picture folder (TestPicturePath)
// (vorpane-screen-*.png).

#include "tests/host/VorpaneProcess.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XCopyByKeys.h"
#include "tests/support/XSelectionPeers.h"
#include "tests/support/XServerManagedScreen.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbScope.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <string>
#include <vector>

namespace {

using test_support::FrameOf;
using test_support::Overlap;
using test_support::ServerWindow;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
constexpr std::chrono::seconds kRunWait{120};
constexpr std::chrono::seconds kInputWait{60};
// A message box's button in pixels (its width and height), the gap between two and the margin
// under the row, as the box's font lays them out (read from vorpane-screen-move-aside.png).
constexpr POINT kBoxButton{88, 25};
constexpr int kBoxButtonGap = 9;
constexpr int kBoxButtonBelow = 12;

class VorpaneScreenX11Test : public test_support::ManagedScreenTest {
protected:
    void SetUp() override { StartScreen(kScreenWidth, kScreenHeight); }
    // An X server of the test's own, `width` x `height` pixels, under the window manager.
    void StartScreen(int width, int height) {
        screenWidth = width;
        screenHeight = height;
        server = std::make_unique<test_support::XvfbScope>(width, height);
        ASSERT_TRUE(server->Running()) << "no Xvfb of the test's own";
        OpenScreen(kInputWait);
        host_test::DrawWithLlvmpipe();
    }
    void TearDown() override {
        // A run a failed case left behind ends with its case, not headless after its server.
        if (started > 0) {
            kill(started, SIGTERM);
            static_cast<void>(host_test::FinishVorpane(started, ".", kRunWait));
        }
        CloseScreen();
        server.reset();
    }

    // Starts `vorpane` with `args` in `folder` (its configuration folder there too) and waits for
    // its window named `name` (a prefix) once it has said `ready` on stderr; the run's process
    // id (0 when it did not start) and the window in `shown`.
    pid_t Start(const TempFolder& folder, const std::vector<std::string>& args,
                const std::string& name, const std::string& ready, ServerWindow& shown) {
        const std::string dir = folder.Path().string();
        const std::string config = folder.PathOf("config");
        std::filesystem::create_directories(config);
        setenv("VORPANE_CONFIG_DIR", config.c_str(), 1);
        std::vector<std::string> words = args;
        words.insert(words.end(), {"--plugin", VP_PLUGIN_LIBRARY});
        const pid_t run = host_test::StartVorpane(dir, words);
        started = run;
        shown = run > 0 ? test_support::WaitForClientWindow(
                              display, name, true, kRunWait,
                              [&] { return host_test::ErrorOutputHolds(dir, ready); })
                        : ServerWindow{};
        EXPECT_NE(shown.id, 0u) << "no window \"" << name << "\"; stderr:\n"
                                << host_test::ReadFile(dir + "/stderr.txt");
        return shown.id != 0 ? run : 0;
    }

    // Waits for the client window named `name`.
    ServerWindow WaitForWindow(const std::string& name) {
        const ServerWindow found =
            test_support::WaitForClientWindow(display, name, false, kInputWait);
        EXPECT_NE(found.id, 0u) << "no window \"" << name << "\"";
        return found;
    }

    // Closes the run's window through the manager and expects the run to end with 0.
    void Close(pid_t run, const TempFolder& folder, const ServerWindow& window) {
        test_support::SendCloseRequest(display, window.id);
        const host_test::Run ended =
            host_test::FinishVorpane(run, folder.Path().string(), kRunWait);
        started = 0;
        EXPECT_EQ(ended.code, 0) << ended.err;
    }

    // Clicks at `point` of the client window `client` and waits until the keyboard's focus is
    // there (the manager gives it in its own time): the keys typed next reach the window.
    void ClickAndWaitForFocus(const ServerWindow& client, POINT point) {
        test_support::XTestClickAt(display, point);
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return test_support::FocusWithin(display, client.id); }, kInputWait))
            << "a click gives the window no focus";
    }

    // Expects the frame round `client` whole on the test's screen.
    void ExpectOnScreen(const ServerWindow& client, const char* what) {
        const ServerWindow frame = FrameOf(display, client.id);
        EXPECT_GE(frame.x, 0) << what;
        EXPECT_GE(frame.y, 0) << what;
        EXPECT_LE(frame.x + frame.width, screenWidth) << what;
        EXPECT_LE(frame.y + frame.height, screenHeight) << what;
    }

    // Starts `vorpane open` of the primitives scene in `folder` and opens its "vorPane max
    // Parameters" window from the main window (Ctrl+Alt+P): the run's process id (0 when it did
    // not start), the main window in `main` and the parameters window in `conversion`.
    pid_t OpenTheConversionParameters(const TempFolder& folder, ServerWindow& main,
                                      ServerWindow& conversion) {
        const pid_t run = Start(folder, {"open", VP_SOURCE_DIR "/examples/primitives.vpscene"},
                                "vorPane max host", "close the main window to end", main);
        if (run <= 0) {
            return 0;
        }
        ClickAndWaitForFocus(main, POINT{main.x + main.width / 4, main.y + main.height / 3});
        test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_p);
        conversion = WaitForWindow("vorPane max Parameters");
        return run;
    }

    // Runs File > Render by the keys (Alt+F, Enter), the focus on the main window as the host's
    // own tests give it for its menu's keys.
    void RenderFromTheFileMenu(const ServerWindow& main) {
        XSetInputFocus(display, main.id, RevertToParent, CurrentTime);
        const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
        test_support::XTestStrokeKey(display, XK_f, XK_Alt_L);
        ASSERT_NE(test_support::WaitForNewTopWindow(display, before, kInputWait).id, 0u)
            << "Alt+F opens no menu";
        test_support::XTestStrokeKey(display, XK_Return);
    }

    // The middle of button `index` (from 0, left to right) of the `count` buttons of the message
    // box `box` (its client window): in a row centred at the bottom of the box, each
    // kBoxButton wide with kBoxButtonGap between, kBoxButtonBelow above the box's edge.
    static POINT BoxButton(const ServerWindow& box, int index, int count) {
        const int row = count * kBoxButton.x + (count - 1) * kBoxButtonGap;
        return POINT{box.x + (box.width - row) / 2 + index * (kBoxButton.x + kBoxButtonGap) +
                         kBoxButton.x / 2,
                     box.y + box.height - kBoxButtonBelow - kBoxButton.y / 2};
    }

    // Ctrl+C in the focused box: what it put on the clipboard.
    std::string CopyBox() { return test_support::CopyByCtrlC(display, kInputWait); }

    std::unique_ptr<test_support::XvfbScope> server;
    int screenWidth = 0;
    int screenHeight = 0;
    // The run started and not yet ended; 0 for none.
    pid_t started = 0;
};

// The main window's frame round two rows of viewports 480 pixels high and the menu bar is more
// than 1000 pixels high: the window is made smaller, its frame whole on the screen.
TEST_F(VorpaneScreenX11Test, TheMainWindowIsWholeOnTheScreen) {
    TempFolder folder;
    ServerWindow main;
    const pid_t run = Start(folder, {"open", VP_SOURCE_DIR "/examples/primitives.vpscene"},
                            "vorPane max host", "close the main window to end", main);
    ASSERT_GT(run, 0);
    const ServerWindow frame = FrameOf(display, main.id);
    EXPECT_TRUE(test_support::WriteServerPng(
        display, ServerWindow{0, 0, 0, kScreenWidth, kScreenHeight}, "vorpane-screen-main.png"));
    ExpectOnScreen(main, "the main window");
    EXPECT_GT(frame.height, main.height) << "no frame round the main window";
    Close(run, folder, main);
}

// The playback bar opens below the preview, no wider than it; the parameter window opens beside
// both; no frame covers another.
TEST_F(VorpaneScreenX11Test, TheBarAndTheParameterWindowOpenApart) {
    TempFolder folder;
    ASSERT_TRUE(test_support::RecordSquareStream(folder.PathOf("A.lpv"), 60'000'000));
    ServerWindow preview;
    const pid_t run = Start(folder, {"preview", "--play", folder.PathOf("A.lpv")},
                            "SuperPreview - A.lpv", "window plays; close it to end", preview);
    ASSERT_GT(run, 0);
    const ServerWindow previewFrame = FrameOf(display, preview.id);
    const POINT inPreview{preview.x + preview.width / 2, preview.y + preview.height / 2};

    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    ClickAndWaitForFocus(preview, inPreview);
    test_support::XTestStrokeKey(display, XK_e);
    const ServerWindow barFrame = test_support::WaitForNewTopWindow(display, before, kInputWait);
    ASSERT_NE(barFrame.id, 0u) << "no playback bar";
    ClickAndWaitForFocus(preview, inPreview);
    test_support::XTestStrokeKey(display, XK_p);
    const ServerWindow parameters = WaitForWindow("SuperPreview Properties");
    ASSERT_NE(parameters.id, 0u);

    // The manager maps a frame where it puts new windows and moves it where the window asks
    // when it handles that request: the frames as they settle.
    std::vector<ServerWindow> frames;
    const auto apart = [&] {
        frames.clear();
        for (const ServerWindow& shown : test_support::MappedTopLevelWindows(display)) {
            if (shown.id == previewFrame.id || shown.id == barFrame.id ||
                shown.id == FrameOf(display, parameters.id).id) {
                frames.push_back(shown);
            }
        }
        bool clear = frames.size() == 3;
        for (size_t a = 0; a < frames.size(); ++a) {
            for (size_t b = a + 1; b < frames.size(); ++b) {
                clear = clear && !Overlap(frames[a], frames[b]);
            }
        }
        return clear;
    };
    const bool settled = test_support::WaitForServer(display, apart, std::chrono::seconds(10));
    EXPECT_TRUE(test_support::WriteServerPng(
        display, ServerWindow{0, 0, 0, kScreenWidth, kScreenHeight}, "vorpane-screen-preview.png"));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(settled) << "the preview at " << frames[0].x << "," << frames[0].y << " "
                         << frames[0].width << "x" << frames[0].height << ", " << frames[1].x << ","
                         << frames[1].y << " " << frames[1].width << "x" << frames[1].height << ", "
                         << frames[2].x << "," << frames[2].y << " " << frames[2].width << "x"
                         << frames[2].height << " overlap";
    for (const ServerWindow& frame : frames) {
        if (frame.id == barFrame.id) {
            EXPECT_LE(frame.width, previewFrame.width) << "the bar is wider than the preview";
        }
        EXPECT_GE(frame.x, 0);
        EXPECT_GE(frame.y, 0);
        EXPECT_LE(frame.x + frame.width, kScreenWidth);
        EXPECT_LE(frame.y + frame.height, kScreenHeight);
    }
    Close(run, folder, preview);
}

// A damaged settings file named by --settings on a screen: its box opens over the Super Preview
// window, as every box of a run with windows does, and the console asks nothing; answered, the run
// ends saying the file did not load.
TEST_F(VorpaneScreenX11Test, ADamagedSettingsFileOnTheCommandLineShowsItsBox) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ASSERT_TRUE(test_support::RecordSquareStream(folder.PathOf("A.lpv"), 60'000'000));
    const std::string damaged = folder.PathOf("damaged.lpp");
    host_test::WriteFile(damaged, "not a settings file");
    ServerWindow box;
    const pid_t run =
        Start(folder, {"preview", "--play", folder.PathOf("A.lpv"), "--settings", damaged},
              "Load failed!", "", box);
    ASSERT_GT(run, 0);
    const ServerWindow preview = test_support::ClientWindowNamed(display, "SuperPreview");
    ASSERT_NE(preview.id, 0u);
    EXPECT_EQ(test_support::TransientFor(display, box.id), preview.id);
    ExpectOnScreen(box, "the box");
    EXPECT_TRUE(test_support::WriteServerPng(display, box, "vorpane-screen-settings-box.png"));
    EXPECT_EQ(host_test::ReadFile(dir + "/stderr.txt").find("no one to ask"), std::string::npos);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, box.id); }, kInputWait))
        << "the box has no focus; " << test_support::FocusDescription(display);
    test_support::XTestStrokeKey(display, XK_Return);
    const host_test::Run ended = host_test::FinishVorpane(run, dir, kRunWait);
    started = 0;
    EXPECT_EQ(ended.code, 3) << ended.err;
    // With the box's reason, as the box says it.
    EXPECT_NE(ended.err.find("vorpane: cannot load the settings file '" + damaged + "': "),
              std::string::npos)
        << ended.err;
    EXPECT_EQ(ended.err.find("no one to ask"), std::string::npos) << ended.err;
}

// Open in the "Conversion Parameters" window, a file that is no settings file: the box that says
// so opens over that window, whole on the screen.
TEST_F(VorpaneScreenX11Test, ASettingsFilesBoxOpensOverTheConversionParameters) {
    TempFolder folder;
    host_test::WriteFile(folder.PathOf("bad.kfx"), "no settings here");
    ServerWindow main;
    ServerWindow conversion;
    const pid_t run = OpenTheConversionParameters(folder, main, conversion);
    ASSERT_GT(run, 0);
    ASSERT_NE(conversion.id, 0u);
    // The toolbar's second button opens a settings file.
    static_cast<void>(test_support::WaitForServer(
        display,
        [&] {
            const ServerWindow frame = FrameOf(display, conversion.id);
            return frame.id != conversion.id && frame.y >= 0;
        },
        std::chrono::seconds(10)));
    const ServerWindow settled = test_support::ClientWindowNamed(display, "vorPane max Parameters");
    test_support::XTestClickAt(display, POINT{settled.x + 50, settled.y + 16});
    const ServerWindow open = WaitForWindow("Open");
    ASSERT_NE(open.id, 0u) << "the toolbar's Open opens no dialog";
    test_support::XTestType(display, folder.PathOf("bad.kfx"));
    test_support::XTestStrokeKey(display, XK_Return);
    const ServerWindow box = WaitForWindow("Load vorPane max Settings");
    ASSERT_NE(box.id, 0u);
    const ServerWindow boxFrame = FrameOf(display, box.id);
    const ServerWindow conversionFrame = FrameOf(display, settled.id);
    EXPECT_TRUE(test_support::WriteServerPng(display,
                                             ServerWindow{0, 0, 0, kScreenWidth, kScreenHeight},
                                             "vorpane-screen-settings.png"));
    const int middleX = boxFrame.x + boxFrame.width / 2;
    const int middleY = boxFrame.y + boxFrame.height / 2;
    EXPECT_TRUE(middleX > conversionFrame.x &&
                middleX < conversionFrame.x + conversionFrame.width &&
                middleY > conversionFrame.y && middleY < conversionFrame.y + conversionFrame.height)
        << "the box is not over the Conversion Parameters window";
    ExpectOnScreen(box, "the box");
    test_support::XTestStrokeKey(display, XK_Return);
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            return test_support::ClientWindowNamed(display, "Load vorPane max Settings").id == 0;
        },
        kInputWait));
    Close(run, folder, main);
}

// `open` refused (an output folder with a character the renderer's names cannot take) says why
// in a box over the main window, its error a sentence of the box.
TEST_F(VorpaneScreenX11Test, OpenRefusedSaysWhyInASentence) {
    TempFolder folder;
    ServerWindow main;
    const std::string out = folder.PathOf("\xD0\xA0\xD0\xB0\xD0\xB1");
    const pid_t run =
        Start(folder, {"open", VP_SOURCE_DIR "/examples/primitives.vpscene", "--out", out},
              "vorPane max host - ", "cannot be given to the renderer", main);
    ASSERT_GT(run, 0);
    const ServerWindow box = WaitForWindow("vorPane max host");
    ASSERT_NE(box.id, 0u);
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, box.id); }, kInputWait))
        << "the box has no focus; " << test_support::FocusDescription(display);
    const std::string said = CopyBox();
    // Its text follows the caption between two rules.
    EXPECT_NE(said.find("-\r\nThe output folder '"), std::string::npos) << said;
    test_support::XTestStrokeKey(display, XK_Return);
    const host_test::Run ended = host_test::FinishVorpane(run, folder.Path().string(), kRunWait);
    started = 0;
    EXPECT_EQ(ended.code, 5) << ended.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// File > Render (Alt+F, Enter): the main window's title names each frame as the render reaches
// it, a box then tells where the frames went and what the render said on the console (the laser
// device did not answer), and the title comes back when it closes.
TEST_F(VorpaneScreenX11Test, FileRenderShowsItsFramesAndWhatItSaid) {
    TempFolder folder;
    const std::string scene = std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene";
    ServerWindow main;
    const pid_t run =
        Start(folder, {"open", scene, "--out", folder.PathOf("out"), "--device", "127.0.0.1"},
              "vorPane max host", "close the main window to end", main);
    ASSERT_GT(run, 0);
    const std::string title = test_support::ServerWindowName(display, main.id);
    XSelectInput(display, main.id, PropertyChangeMask);
    XSync(display, False);

    RenderFromTheFileMenu(main);

    // Every change of the title, as the server tells it, until the box shows.
    int changes = 0;
    std::set<std::string> titles;
    ServerWindow box;
    const auto deadline = std::chrono::steady_clock::now() + kRunWait;
    while (box.id == 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd news{ConnectionNumber(display), POLLIN, 0};
        static_cast<void>(poll(&news, 1, 50));
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == main.id &&
                event.xproperty.atom == XA_WM_NAME) {
                ++changes;
                titles.insert(test_support::ServerWindowName(display, main.id));
            }
        }
        box = test_support::ClientWindowNamed(display, "Render");
    }
    ASSERT_NE(box.id, 0u) << "no box after the render; stderr:\n"
                          << host_test::ReadFile(folder.PathOf("stderr.txt"));
    EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, box.id),
                                             "vorpane-screen-render-box.png"));
    // Four frames (0, 10, 20, 30), and the title given back.
    EXPECT_GE(changes, 5);
    bool named = false;
    for (const std::string& shown : titles) {
        named = named || (shown.starts_with("Rendering frame ") &&
                          shown.find(" of 4) - " + title) != std::string::npos);
    }
    EXPECT_TRUE(named) << "no title named a frame of the render";
    EXPECT_EQ(test_support::ServerWindowName(display, main.id), title);
    ExpectOnScreen(box, "the render's box");
    EXPECT_NE(host_test::ReadFile(folder.PathOf("stderr.txt")).find("did not answer"),
              std::string::npos);
    // The box says where the frames went, then the warning.
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, box.id); }, kInputWait))
        << "the render's box has no focus; " << test_support::FocusDescription(display);
    const std::string ended = CopyBox();
    const size_t where =
        ended.find("\nrendered 4 frames into '" + folder.PathOf("out/frames") + "'\r\n");
    EXPECT_NE(where, std::string::npos) << ended;
    EXPECT_LT(where, ended.find("did not answer")) << ended;

    test_support::XTestStrokeKey(display, XK_Return);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::ClientWindowNamed(display, "Render").id == 0; },
        kInputWait));
    Close(run, folder, main);
}

// The entries of the folder `folder`, each with its bytes ("/" for a folder in it).
std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> found;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
        found[entry.path().filename().string()] =
            entry.is_directory() ? std::string("/") : host_test::ReadFile(entry.path().string());
    }
    return found;
}

// The scene whose frames stand in out/frames, and the name its folder is moved aside to.
struct OtherScenesSet {
    const char* scene;
    const char* aside;
};

class VorpaneMoveAsideX11Test : public VorpaneScreenX11Test,
                                public testing::WithParamInterface<OtherScenesSet> {};

// File > Render of a scene "shot" into a folder whose frames are the set of another scene
// (rendered there on the console): its box asks whether to move that folder aside and render,
// naming both paths. "No" (clicked) renders nothing and raises no box, the main window's title
// saying why: the folder stays as it was; "Yes" moves it whole to the place named and renders,
// and the box at the end says both.
TEST_P(VorpaneMoveAsideX11Test, FileRenderAsksToMoveItAside) {
    const std::string other = GetParam().scene;
    const std::string aside = GetParam().aside;
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string out = folder.PathOf("out");
    for (const std::string& scene : {other, std::string("shot")}) {
        host_test::WriteFile(folder.PathOf((scene + ".vpscene").c_str()),
                             "box A 1 1 1\nrender size 160 120 frames 0 2\n");
    }
    std::filesystem::create_directories(folder.PathOf("config"));
    setenv("VORPANE_CONFIG_DIR", folder.PathOf("config").c_str(), 1);
    const host_test::Run first =
        host_test::Vorpane(dir, {"render", folder.PathOf((other + ".vpscene").c_str()), "--out",
                                 out, "--device", "127.0.0.1", "--plugin", VP_PLUGIN_LIBRARY});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::map<std::string, std::string> set = FolderContents(out + "/frames");
    ASSERT_EQ(set.size(), 4u) << "three frames and the record";
    const std::map<std::string, std::string> before = FolderContents(out);

    ServerWindow main;
    const pid_t run = Start(
        folder, {"open", folder.PathOf("shot.vpscene"), "--out", out, "--device", "127.0.0.1"},
        "vorPane max host", "close the main window to end", main);
    ASSERT_GT(run, 0);
    // The question, read by Ctrl+C, and the box's button `index` (0: "Yes", 1: "No") clicked.
    const auto answer = [&](int index, const char* png) {
        const ServerWindow asked =
            test_support::WaitForClientWindow(display, "Render", false, kRunWait);
        EXPECT_NE(asked.id, 0u) << "no question; stderr:\n"
                                << host_test::ReadFile(dir + "/stderr.txt");
        if (asked.id == 0) {
            return false;
        }
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return test_support::FocusWithin(display, asked.id); }, kInputWait))
            << "the question has no focus; " << test_support::FocusDescription(display);
        EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, asked.id), png));
        const std::string question = CopyBox();
        for (const std::string& line :
             {"'" + out + "/frames' holds the pictures of the scene '" + other +
                  "' (3 pictures), which this render did not make",
              "Move '" + out + "/frames' to '" + out + "/" + aside + "', where it stays whole, " +
                  "and render?",
              std::string("Yes   No")}) {
            EXPECT_NE(question.find(line), std::string::npos) << question;
        }
        EXPECT_TRUE(ClickAt(BoxButton(asked, index, 2), kInputWait));
        // The question goes; after a Yes the render's own box, of the same title, may follow it
        // at once.
        return test_support::WaitForServer(
            display,
            [&] { return test_support::ClientWindowNamed(display, "Render").id != asked.id; },
            kInputWait);
    };

    RenderFromTheFileMenu(main);
    ASSERT_TRUE(answer(1, "vorpane-screen-move-aside.png"));
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] { return host_test::ErrorOutputHolds(dir, "\"File\" menu ended with code 5"); },
        kRunWait))
        << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_EQ(test_support::ClientWindowNamed(display, "Render").id, 0u)
        << "a box after the user's No";
    // The main window's title says why nothing was rendered.
    const std::string noted =
        "Not rendered: the other scene's pictures were left in place - vorPane max host - ";
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] { return test_support::ServerWindowName(display, main.id).starts_with(noted); },
        kInputWait))
        << test_support::ServerWindowName(display, main.id);
    EXPECT_EQ(FolderContents(out), before);
    EXPECT_EQ(FolderContents(out + "/frames"), set);

    RenderFromTheFileMenu(main);
    ASSERT_TRUE(answer(0, "vorpane-screen-move-aside-again.png"));
    const ServerWindow end = test_support::WaitForClientWindow(display, "Render", false, kRunWait);
    ASSERT_NE(end.id, 0u) << "no box after the render; stderr:\n"
                          << host_test::ReadFile(dir + "/stderr.txt");
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, end.id); }, kInputWait))
        << "the render's box has no focus; " << test_support::FocusDescription(display);
    EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, end.id),
                                             "vorpane-screen-move-aside-end.png"));
    const std::string ended = CopyBox();
    const size_t moved =
        ended.find("moved '" + out + "/frames' to '" + out + "/" + aside +
                   "', where the pictures of the scene '" + other + "' stay whole\r\n");
    EXPECT_NE(moved, std::string::npos) << ended;
    EXPECT_LT(moved, ended.find("rendered 3 frames into '" + out + "/frames'\r\n")) << ended;
    test_support::XTestStrokeKey(display, XK_Return);
    // The next render took the note away.
    EXPECT_EQ(test_support::ServerWindowName(display, main.id).find("Not rendered"),
              std::string::npos);
    EXPECT_EQ(FolderContents(out + "/" + aside), set) << "moved whole";
    std::set<std::string> frames;
    for (const auto& [name, bytes] : FolderContents(out + "/frames")) {
        frames.insert(name);
    }
    EXPECT_EQ(frames, (std::set<std::string>{".vorpane-set", "shot0000.png", "shot0001.png",
                                             "shot0002.png"}));
    Close(run, folder, main);
}

INSTANTIATE_TEST_SUITE_P(FileRender, VorpaneMoveAsideX11Test,
                         testing::Values(
                             // The place the refusal names.
                             OtherScenesSet{"shot2", "frames.shot2"},
                             // Never the partial frames' folder, which the render writes into.
                             OtherScenesSet{"partial", "frames.partial-2"}),
                         [](const testing::TestParamInfo<OtherScenesSet>& info) {
                             return std::string(info.param.scene);
                         });

// What File > Render raises before it ends: a window (by its name) that the user answers with a
// key, the lines it says (Ctrl+C; none for a dialog), and the lines of the render's box at the
// end. Paths are the Linux paths of the run's folder ("@" stands for it).
struct RaisedByRender {
    // The case's name.
    const char* name;
    // The scene's text, written as sc/show.vpscene with a plain file sc/plain where a folder of
    // its movie would be; empty: the example scene.
    const char* scene;
    // Whether the run names the laser device (--device): without it the render asks for one.
    bool device;
    const char* window;
    KeySym answer;
    std::vector<std::string> says;
    std::vector<std::string> endSays;
};

class VorpaneRenderRaisesX11Test : public VorpaneScreenX11Test,
                                   public testing::WithParamInterface<RaisedByRender> {
protected:
    // Where `frame` stands among the top-level windows, from the bottom; -1 when not mapped.
    int StackedAt(::Window frame) {
        const std::vector<ServerWindow> stack = test_support::MappedTopLevelWindows(display);
        for (size_t at = 0; at < stack.size(); ++at) {
            if (stack[at].id == frame) {
                return static_cast<int>(at);
            }
        }
        return -1;
    }
};

// The window comes above the render's progress window with the focus, whatever the stacking of
// the program's other windows, and answers its key; the render's box at the end says what failed
// in the user's words, not the program's exit code; every path in the Linux form.
TEST_P(VorpaneRenderRaisesX11Test, AboveTheProgressWindowAndAnswered) {
    const RaisedByRender& row = GetParam();
    TempFolder folder;
    const std::string dir = folder.Path().string();
    std::string scene = std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene";
    if (*row.scene != '\0') {
        std::filesystem::create_directories(folder.PathOf("sc"));
        host_test::WriteFile(folder.PathOf("sc/plain"), "a file");
        scene = folder.PathOf("sc/show.vpscene");
        host_test::WriteFile(scene, row.scene);
    }
    std::vector<std::string> args = {"open", scene, "--out", folder.PathOf("out")};
    if (row.device) {
        args.insert(args.end(), {"--device", "127.0.0.1"});
    }
    ServerWindow main;
    const pid_t run = Start(folder, args, "vorPane max host", "close the main window to end", main);
    ASSERT_GT(run, 0);
    RenderFromTheFileMenu(main);

    const ServerWindow raised =
        test_support::WaitForClientWindow(display, row.window, false, kRunWait);
    ASSERT_NE(raised.id, 0u) << "no window \"" << row.window << "\"; stderr:\n"
                             << host_test::ReadFile(dir + "/stderr.txt");
    // The progress window: named "Rendering ..." as the main window is while the render runs.
    ServerWindow progress;
    for (const ServerWindow& named :
         test_support::ClientWindowsNamed(display, "Rendering ", true)) {
        progress = named.id != main.id ? named : progress;
    }
    ASSERT_NE(progress.id, 0u) << "no progress window:\n"
                               << test_support::DescribeTopLevelWindows(display);
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, raised.id); }, kInputWait))
        << "no focus in \"" << row.window << "\"; " << test_support::FocusDescription(display);
    EXPECT_GT(StackedAt(FrameOf(display, raised.id).id),
              StackedAt(FrameOf(display, progress.id).id))
        << "\"" << row.window << "\" under the progress window:\n"
        << test_support::DescribeTopLevelWindows(display);
    EXPECT_TRUE(
        test_support::WriteServerPng(display, ServerWindow{0, 0, 0, kScreenWidth, kScreenHeight},
                                     std::string("vorpane-screen-raised-") + row.name + ".png"));
    ExpectOnScreen(raised, row.window);
    const auto inFolder = [&](std::string line) {
        for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at)) {
            line.replace(at, 1, dir);
        }
        return line;
    };
    if (!row.says.empty()) {
        const std::string copied = CopyBox();
        for (const std::string& line : row.says) {
            EXPECT_NE(copied.find(inFolder(line)), std::string::npos) << copied;
        }
        EXPECT_EQ(copied.find('\\'), std::string::npos) << copied;
    }
    test_support::XTestStrokeKey(display, row.answer);

    const ServerWindow end = test_support::WaitForClientWindow(display, "Render", false, kRunWait);
    ASSERT_NE(end.id, 0u) << "no box after the render; stderr:\n"
                          << host_test::ReadFile(dir + "/stderr.txt");
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, end.id); }, kInputWait))
        << "the render's box has no focus; " << test_support::FocusDescription(display);
    const std::string ended = CopyBox();
    for (const std::string& line : row.endSays) {
        EXPECT_NE(ended.find(inFolder(line)), std::string::npos) << ended;
    }
    EXPECT_EQ(ended.find("exit code"), std::string::npos) << ended;
    EXPECT_EQ(ended.find('\\'), std::string::npos) << ended;
    test_support::XTestStrokeKey(display, XK_Return);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::ClientWindowNamed(display, "Render").id == 0; },
        kInputWait));
    const std::string said = host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_EQ(said.find("no one to ask"), std::string::npos) << said;
    Close(run, folder, main);
}

INSTANTIATE_TEST_SUITE_P(
    FileRender, VorpaneRenderRaisesX11Test,
    testing::Values(
        // The movie goes into a folder that is a plain file: the renderer's box of the file,
        // with the reason in the system's words, as the console says it.
        RaisedByRender{"RenderersBox",
                       "box A 1 1 1\nrender size 160 120\n"
                       "renderer swfOutput=on swfFile=\"plain/show.swf\"\n",
                       true,
                       "vorPane max Renderer",
                       XK_Return,
                       {"---------------------------\r\nvorPane max Renderer\r\n",
                        "Writing '@/sc/plain/show.swf'", "Not a directory"},
                       {"The render could not write its outputs:",
                        "cannot write '@/sc/plain/show.swf': Not a directory"}},
        // No laser device remembered nor named: the render asks for one; Esc refuses, and the
        // render's box says so in the words of the dialog's user.
        RaisedByRender{"DeviceDialog",
                       "",
                       false,
                       "Select Merovantis ZDV",
                       XK_Escape,
                       {},
                       {"The render failed:",
                        "a render needs a laser device, and none was chosen in the device "
                        "dialog"}},
        // The frames go to a laser device that does not answer: after its silent retries the
        // renderer asks in its modeless box whether to retry (Ctrl+C copies it as every box);
        // Esc answers "Cancel", which cancels the render as the user asked.
        RaisedByRender{"RetryBox",
                       "box A 1 1 1\nrender size 160 120\nenv vorPaneMaxZdv 1\n",
                       true,
                       "vorPane max",
                       XK_Escape,
                       {"---------------------------\r\nvorPane max\r\n",
                        "Rendering failed:", "Retry   Cancel"},
                       {"The render was cancelled before its first frame"}}),
    [](const testing::TestParamInfo<RaisedByRender>& info) {
        return std::string(info.param.name);
    });

// `open` of a scene that does not load: the main window is there, and the error comes in a box of
// the host's over it, with the text said on the console, the path in its own characters (in a
// folder "café日本": 'café', and '?' for each character the windows' code page lacks, read back
// by Ctrl+C), as the main window's title has it; answered, the run ends with 3.
TEST_F(VorpaneScreenX11Test, OpenOfADamagedSceneShowsTheErrorInABox) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    std::filesystem::create_directories(folder.PathOf("café日本"));
    const std::string scene = folder.PathOf("café日本/damaged.vpscene");
    // A box that loads, then one that does not: the windows show no part of the scene.
    host_test::WriteFile(scene, "box A 40 40 40\nbox B 1 1\n");
    const std::string config = folder.PathOf("config");
    std::filesystem::create_directories(config);
    setenv("VORPANE_CONFIG_DIR", config.c_str(), 1);
    started = host_test::StartVorpane(dir, {"open", scene, "--plugin", VP_PLUGIN_LIBRARY});
    ASSERT_GT(started, 0);
    const ServerWindow box =
        test_support::WaitForClientWindow(display, "vorPane max host", false, kRunWait);
    ASSERT_NE(box.id, 0u) << "no box; stderr:\n" << host_test::ReadFile(dir + "/stderr.txt");
    const ServerWindow main = test_support::ClientWindowNamed(display, "vorPane max host - ", true);
    ASSERT_NE(main.id, 0u);
    EXPECT_EQ(test_support::TransientFor(display, box.id), main.id);
    ExpectOnScreen(box, "the box");
    EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, box.id),
                                             "vorpane-screen-scene-box.png"));
    static_cast<void>(test_support::SteadyPicture(display, FrameOf(display, main.id), kInputWait));
    EXPECT_TRUE(test_support::WriteServerPng(display, FrameOf(display, main.id),
                                             "vorpane-screen-scene-box-main.png"));
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, box.id); }, kInputWait))
        << "the box has no focus; " << test_support::FocusDescription(display);
    const std::string shown = folder.PathOf("café?"
                                            "?/damaged.vpscene");
    const std::string copied = CopyBox();
    EXPECT_NE(copied.find(shown), std::string::npos) << copied;
    EXPECT_EQ(copied.find("Ã"), std::string::npos) << copied;
    // The title's name in UTF-8 (_NET_WM_NAME).
    std::string title;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, main.id, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(display, "UTF8_STRING", False), &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    EXPECT_EQ(title, "vorPane max host - " + shown);
    test_support::XTestStrokeKey(display, XK_Return);
    const host_test::Run ended = host_test::FinishVorpane(started, dir, kRunWait);
    started = 0;
    EXPECT_EQ(ended.code, 3) << ended.err;
    EXPECT_NE(ended.err.find("vorpane: " + scene), std::string::npos) << ended.err;
    EXPECT_EQ(ended.err.find("no one to ask"), std::string::npos) << ended.err;
}

} // namespace

namespace {

// A screen of 1280 x 800 pixels, on which the main window is made smaller in both directions.
class VorpaneSmallScreenX11Test : public VorpaneScreenX11Test {
protected:
    void SetUp() override { StartScreen(1280, 800); }
};

// The viewports are framed from the first paint: the main window's picture as it opens equals
// its picture after a resize that ends at the same size (the views then laid out anew).
TEST_F(VorpaneSmallScreenX11Test, TheViewportsAreFramedFromTheFirstPaint) {
    TempFolder folder;
    ServerWindow main;
    const pid_t run = Start(folder, {"open", VP_SOURCE_DIR "/examples/primitives.vpscene"},
                            "vorPane max host", "close the main window to end", main);
    ASSERT_GT(run, 0);
    const auto client = [&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, main.id, &attributes);
        ::Window child = 0;
        int x = 0;
        int y = 0;
        XTranslateCoordinates(display, main.id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return ServerWindow{main.id, x, y, attributes.width, attributes.height};
    };
    const ServerWindow opened = client();
    const std::vector<uint8_t> first = test_support::SteadyPicture(display, opened, kInputWait);
    EXPECT_TRUE(test_support::WriteServerPng(display, opened, "vorpane-screen-small-first.png"));

    XResizeWindow(display, main.id, static_cast<unsigned>(opened.width - 60),
                  static_cast<unsigned>(opened.height - 60));
    XFlush(display);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return client().height == opened.height - 60; }, kInputWait));
    static_cast<void>(test_support::SteadyPicture(display, client(), kInputWait));
    XResizeWindow(display, main.id, static_cast<unsigned>(opened.width),
                  static_cast<unsigned>(opened.height));
    XFlush(display);
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            const ServerWindow now = client();
            return now.width == opened.width && now.height == opened.height;
        },
        kInputWait));
    // The manager may have moved the window: the same size is read where it now stands.
    const ServerWindow again = client();
    const std::vector<uint8_t> resized = test_support::SteadyPicture(display, again, kInputWait);
    EXPECT_TRUE(test_support::WriteServerPng(display, again, "vorpane-screen-small-resized.png"));
    ASSERT_EQ(first.size(), resized.size());
    size_t differing = 0;
    for (size_t at = 0; at < first.size(); ++at) {
        differing += first[at] != resized[at] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "the first layout differs from the same size laid out again";
    Close(run, folder, main);
}

} // namespace

namespace {

// A screen of 1024 x 600 pixels, a netbook's: every window fits it, its buttons in reach.
constexpr int kSmallestWidth = 1024;
constexpr int kSmallestHeight = 600;

class VorpaneSmallestScreenX11Test : public VorpaneScreenX11Test {
protected:
    void SetUp() override { StartScreen(kSmallestWidth, kSmallestHeight); }
};

// The screen areas of the Super Preview's windows as they stand: the frames of the preview (its
// client window named `previewName`), of its playback bar (the frame `bar`) and of its parameter
// window, with the strip of each that keeps it in reach (its title bar and the row of its client
// area below it, a toolbar's buttons).
struct PreviewWindows {
    ServerWindow preview;
    ServerWindow bar;
    ServerWindow parameters;
    ServerWindow conversion;
};

// The strip of the frame round `client` down to `depth` pixels into its client area (32: a
// toolbar's row; 56: the parameter window's first heading, "Main", below its toolbar).
ServerWindow ReachOf(Display* display, ::Window client, int depth = 32) {
    const ServerWindow frame = FrameOf(display, client);
    ::Window child = 0;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return ServerWindow{frame.id, frame.x, frame.y, frame.width, y + depth - frame.y};
}

// The client window named `name` that the frame `bar` does not hold: the preview, whose playback
// bar takes its caption.
ServerWindow PreviewNamed(Display* display, const std::string& name, ::Window bar) {
    for (const ServerWindow& found : test_support::ClientWindowsNamed(display, name, false)) {
        if (FrameOf(display, found.id).id != bar) {
            return found;
        }
    }
    return ServerWindow{};
}

// A line for a failure's message: the area's place and size.
std::string Describe(const char* what, const ServerWindow& area) {
    return std::string(what) + " at " + std::to_string(area.x) + "," + std::to_string(area.y) +
           " " + std::to_string(area.width) + "x" + std::to_string(area.height) + "; ";
}

// Render Setup, which was made taller than this screen, has its frame on the screen and its "OK"
// in reach: a click on it closes the window and ends the run.
TEST_F(VorpaneSmallestScreenX11Test, RenderSetupFitsWithItsOkInReach) {
    TempFolder folder;
    ServerWindow setup;
    const pid_t run = Start(folder, {"setup", VP_SOURCE_DIR "/examples/primitives.vpscene"},
                            "Render Setup", "close it to go on", setup);
    ASSERT_GT(run, 0);
    static_cast<void>(test_support::SteadyPicture(display, FrameOf(display, setup.id), kInputWait));
    setup = test_support::ClientWindowNamed(display, "Render Setup");
    ExpectOnScreen(setup, "Render Setup");
    EXPECT_TRUE(test_support::WriteServerPng(display,
                                             ServerWindow{0, 0, 0, kSmallestWidth, kSmallestHeight},
                                             "vorpane-screen-smallest-setup.png"));
    // "OK" is 75 x 23 pixels, 8 pixels in from the client area's lower right corner.
    test_support::XTestClickAt(
        display, POINT{setup.x + setup.width - 8 - 37, setup.y + setup.height - 8 - 11});
    const host_test::Run ended = host_test::FinishVorpane(run, folder.Path().string(), kRunWait);
    started = 0;
    EXPECT_EQ(ended.code, 0) << ended.err;
}

// The Super Preview's parameter window keeps clear of the "Conversion Parameters" window on the
// main window's right, shorter where the screen has no room for it whole; both on the screen.
TEST_F(VorpaneSmallestScreenX11Test, TheParameterWindowsKeepApart) {
    TempFolder folder;
    ServerWindow main;
    ServerWindow conversion;
    const pid_t run = OpenTheConversionParameters(folder, main, conversion);
    ASSERT_GT(run, 0);
    ASSERT_NE(conversion.id, 0u);
    ClickAndWaitForFocus(main, POINT{main.x + main.width / 4, main.y + main.height / 3});
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_f);
    const ServerWindow preview = WaitForWindow("SuperPreview");
    ASSERT_NE(preview.id, 0u);
    ClickAndWaitForFocus(preview,
                         POINT{preview.x + preview.width / 2, preview.y + preview.height / 2});
    test_support::XTestStrokeKey(display, XK_p);
    const ServerWindow parameters = WaitForWindow("SuperPreview Properties");
    ASSERT_NE(parameters.id, 0u);
    // The frames as they settle.
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            const ServerWindow a = FrameOf(display, conversion.id);
            const ServerWindow b = FrameOf(display, parameters.id);
            const ServerWindow c = FrameOf(display, preview.id);
            return a.id != conversion.id && b.id != parameters.id && !Overlap(a, b) &&
                   !Overlap(b, c);
        },
        kInputWait))
        << test_support::DescribeTopLevelWindows(display);
    const ServerWindow screen{0, 0, 0, kSmallestWidth, kSmallestHeight};
    static_cast<void>(test_support::SteadyPicture(display, screen, kInputWait));
    EXPECT_TRUE(
        test_support::WriteServerPng(display, screen, "vorpane-screen-smallest-parameters.png"));
    ExpectOnScreen(test_support::ClientWindowNamed(display, "vorPane max Parameters"),
                   "the Conversion Parameters");
    ExpectOnScreen(test_support::ClientWindowNamed(display, "SuperPreview Properties"),
                   "the Super Preview's parameter window");
    Close(run, folder, main);
}

// The frames of the preview named `previewName`, its playback bar `bar` and its parameter
// window as they settle: each whole on the screen, the bar and the parameter window clear of each
// other, and none over the title bar and the row below it (a toolbar) of another; with `apart`
// none over another at all. `step` names the moment for the failure's message and the PNG.
void ExpectPreviewWindowsInReach(Display* display, const std::string& previewName, ::Window bar,
                                 bool apart, const std::string& step) {
    const ServerWindow screen{0, 0, 0, kSmallestWidth, kSmallestHeight};
    std::string shown;
    const auto inReach = [&] {
        const ::Window clients[] = {
            PreviewNamed(display, previewName, bar).id, test_support::ClientOf(display, bar),
            test_support::ClientWindowNamed(display, "SuperPreview Properties").id};
        std::vector<ServerWindow> frames;
        std::vector<ServerWindow> reach;
        for (const ::Window client : clients) {
            frames.push_back(FrameOf(display, client));
            reach.push_back(ReachOf(display, client));
        }
        shown = Describe("the preview", frames[0]) + Describe("the bar", frames[1]) +
                Describe("the parameter window", frames[2]);
        // Where each stands in the stacking order, bottom to top.
        const std::vector<ServerWindow> stacked = test_support::MappedTopLevelWindows(display);
        const auto level = [&](const ServerWindow& frame) {
            return std::find_if(stacked.begin(), stacked.end(),
                                [&](const ServerWindow& s) { return s.id == frame.id; }) -
                   stacked.begin();
        };
        bool ok = !Overlap(frames[1], frames[2]);
        for (size_t a = 0; a < frames.size(); ++a) {
            const ServerWindow& f = frames[a];
            ok = ok && f.id != 0 && f.x >= 0 && f.y >= 0 && f.x + f.width <= screen.width &&
                 f.y + f.height <= screen.height;
            for (size_t b = 0; b < frames.size(); ++b) {
                const bool above = level(f) > level(frames[b]);
                ok = ok && (a == b || ((!above || !Overlap(f, reach[b])) &&
                                       (!apart || !Overlap(f, frames[b]))));
            }
        }
        return ok;
    };
    const bool settled = test_support::WaitForServer(display, inReach, std::chrono::seconds(10));
    EXPECT_TRUE(test_support::WriteServerPng(display, screen,
                                             "vorpane-screen-smallest-preview-" + step + ".png"));
    EXPECT_TRUE(settled) << step << ": " << shown << "\n"
                         << test_support::DescribeTopLevelWindows(display);
}

// On a netbook's screen the playing Super Preview's playback bar (E) and parameter window (P)
// open whole on the screen, clear of the preview and of each other. F3 makes the preview
// 640 x 480: the bar goes beside it (the screen has no room below it) and the parameter window,
// which then has no room anywhere, over the preview's picture, shorter, clear of the bar, every
// title bar in reach; so again after full screen and back.
TEST_F(VorpaneSmallestScreenX11Test, TheBarAndTheParameterWindowStayInReach) {
    TempFolder folder;
    ASSERT_TRUE(test_support::RecordSquareStream(folder.PathOf("A.lpv"), 60'000'000));
    const std::string name = "SuperPreview - A.lpv";
    ServerWindow preview;
    const pid_t run = Start(folder, {"preview", "--play", folder.PathOf("A.lpv")}, name,
                            "window plays; close it to end", preview);
    ASSERT_GT(run, 0);
    // The preview as it stands (full screen and back make it anew); the bar takes its caption.
    ::Window bar = 0;
    const auto now = [&] { return PreviewNamed(display, name, bar); };
    const auto inPreview = [&] {
        const ServerWindow shown = now();
        ClickAndWaitForFocus(shown, POINT{shown.x + shown.width / 2, shown.y + shown.height / 2});
    };
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    inPreview();
    test_support::XTestStrokeKey(display, XK_e);
    bar = test_support::WaitForNewTopWindow(display, before, kInputWait).id;
    ASSERT_NE(bar, 0u) << "no playback bar";
    inPreview();
    test_support::XTestStrokeKey(display, XK_p);
    ASSERT_NE(WaitForWindow("SuperPreview Properties").id, 0u);
    ExpectPreviewWindowsInReach(display, name, bar, true, "opened");

    inPreview();
    test_support::XTestStrokeKey(display, XK_F3);
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return now().width == 640 && now().height == 480; }, kInputWait))
        << "F3 makes no 640 x 480 picture";
    ExpectPreviewWindowsInReach(display, name, bar, false, "f3");

    inPreview();
    test_support::XTestStrokeKey(display, XK_Return, XK_Alt_L);
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return now().width == kSmallestWidth; }, kInputWait))
        << "Alt+Enter makes no full-screen preview";
    inPreview();
    test_support::XTestStrokeKey(display, XK_Escape);
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return now().width == 640; }, kInputWait))
        << "Esc does not end full screen";
    ExpectPreviewWindowsInReach(display, name, bar, false, "back");
    Close(run, folder, now());
}

// With the "Conversion Parameters" window open on the main window's right, P then E in the
// Super Preview: the parameter window and the bar open whole on the screen, clear of the preview,
// and the bar covers no title bar and no toolbar of the others, nor the parameter window's first
// heading ("Main", its toggle), so each stays in reach.
TEST_F(VorpaneSmallestScreenX11Test, TheBarLeavesThePropertiesTitleBarInReach) {
    TempFolder folder;
    ServerWindow main;
    ServerWindow conversion;
    const pid_t run = OpenTheConversionParameters(folder, main, conversion);
    ASSERT_GT(run, 0);
    ASSERT_NE(conversion.id, 0u);
    ClickAndWaitForFocus(main, POINT{main.x + main.width / 4, main.y + main.height / 3});
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_f);
    const ServerWindow preview = WaitForWindow("SuperPreview");
    ASSERT_NE(preview.id, 0u);
    const POINT inPreview{preview.x + preview.width / 2, preview.y + preview.height / 2};
    ClickAndWaitForFocus(preview, inPreview);
    test_support::XTestStrokeKey(display, XK_p);
    const ServerWindow parameters = WaitForWindow("SuperPreview Properties");
    ASSERT_NE(parameters.id, 0u);
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    ClickAndWaitForFocus(preview, inPreview);
    test_support::XTestStrokeKey(display, XK_e);
    const ServerWindow bar = test_support::WaitForNewTopWindow(display, before, kInputWait);
    ASSERT_NE(bar.id, 0u) << "no playback bar";

    std::string shown;
    const auto inReach = [&] {
        const ServerWindow barFrame = FrameOf(display, bar.id);
        const ServerWindow previewFrame = FrameOf(display, preview.id);
        const ServerWindow parametersFrame = FrameOf(display, parameters.id);
        const ServerWindow reach[] = {ReachOf(display, preview.id),
                                      ReachOf(display, parameters.id, 56),
                                      ReachOf(display, conversion.id)};
        shown = Describe("the bar", barFrame) + Describe("the preview", previewFrame) +
                Describe("the parameter window", parametersFrame) +
                Describe("the Conversion Parameters", FrameOf(display, conversion.id));
        bool ok = !Overlap(parametersFrame, previewFrame) && !Overlap(barFrame, previewFrame);
        for (const ServerWindow& strip : reach) {
            ok = ok && !Overlap(barFrame, strip);
        }
        for (const ServerWindow& frame : {barFrame, parametersFrame}) {
            ok = ok && frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= kSmallestWidth &&
                 frame.y + frame.height <= kSmallestHeight;
        }
        return ok;
    };
    const bool settled = test_support::WaitForServer(display, inReach, std::chrono::seconds(10));
    const ServerWindow screen{0, 0, 0, kSmallestWidth, kSmallestHeight};
    static_cast<void>(test_support::SteadyPicture(display, screen, kInputWait));
    EXPECT_TRUE(
        test_support::WriteServerPng(display, screen, "vorpane-screen-smallest-bar-last.png"));
    EXPECT_TRUE(settled) << shown << "\n" << test_support::DescribeTopLevelWindows(display);

    // Ctrl+Alt+F, the plug-in's "Super Preview" shortcut, hides the window from inside it too,
    // with its bar and parameter window, as it does from the main window.
    ClickAndWaitForFocus(preview, inPreview);
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_f);
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            return test_support::ClientWindowNamed(display, "SuperPreview").id == 0 &&
                   test_support::ClientWindowNamed(display, "SuperPreview Properties").id == 0;
        },
        kInputWait))
        << "Ctrl+Alt+F in the Super Preview leaves it shown\n"
        << test_support::DescribeTopLevelWindows(display);
    Close(run, folder, main);
}

// A screen of 800 x 480 pixels, smaller than a netbook's.
class VorpaneTinyScreenX11Test : public VorpaneScreenX11Test {
protected:
    void SetUp() override { StartScreen(800, 480); }
};

// The "vorPane max Parameters" window, taller than that screen, opens whole on it, shorter.
TEST_F(VorpaneTinyScreenX11Test, TheConversionParametersOpenWholeOnTheScreen) {
    TempFolder folder;
    ServerWindow main;
    ServerWindow conversion;
    const pid_t run = OpenTheConversionParameters(folder, main, conversion);
    ASSERT_GT(run, 0);
    ASSERT_NE(conversion.id, 0u);
    const ServerWindow screen{0, 0, 0, 800, 480};
    static_cast<void>(test_support::SteadyPicture(display, screen, kInputWait));
    EXPECT_TRUE(
        test_support::WriteServerPng(display, screen, "vorpane-screen-tiny-conversion.png"));
    ExpectOnScreen(test_support::ClientWindowNamed(display, "vorPane max Parameters"),
                   "the Conversion Parameters");
    Close(run, folder, main);
}

// Whether a 24-bit BMP file `bytes`, `width` x `height` pixels (a negative height: rows top-down),
// has a light pixel in its top left 100 x 30 pixels, where the overlay writes the picture's size
// after a resize: a picture drawn at an older, smaller size has none there.
bool TopLeftIsDrawn(const std::string& bytes, int32_t width, int32_t height) {
    if (bytes.size() < 54 || width <= 0 || height == 0) {
        return false;
    }
    uint32_t offset = 0;
    uint16_t bits = 0;
    std::memcpy(&offset, bytes.data() + 10, 4);
    std::memcpy(&bits, bytes.data() + 28, 2);
    const size_t pixel = bits / 8U;
    const size_t stride = (static_cast<size_t>(width) * pixel + 3) / 4 * 4;
    const int rows = std::abs(height);
    for (int y = 0; y < std::min(rows, 30); ++y) {
        const size_t row = static_cast<size_t>(height > 0 ? rows - 1 - y : y);
        for (int x = 0; x < std::min(width, 100); ++x) {
            const size_t at = offset + row * stride + static_cast<size_t>(x) * pixel;
            if (pixel >= 3 && at + 2 < bytes.size() && static_cast<uint8_t>(bytes[at]) > 160 &&
                static_cast<uint8_t>(bytes[at + 1]) > 160 &&
                static_cast<uint8_t>(bytes[at + 2]) > 160) {
                return true;
            }
        }
    }
    return false;
}

// Ctrl+Alt+A in a 320 x 240 Super Preview on a netbook's screen: one picture for each listed
// size that fits the screen and one at the screen's size, each as large as its folder and its
// name say and drawn at that size, the window's own size once.
TEST_F(VorpaneSmallestScreenX11Test, EveryScreenshotIsTheSizeItsNameSays) {
    TempFolder folder;
    ASSERT_TRUE(test_support::RecordSquareStream(folder.PathOf("A.lpv"), 60'000'000));
    const std::filesystem::path temp = folder.Path() / "temp";
    std::filesystem::create_directories(temp);
    setenv("TMP", temp.c_str(), 1);
    const std::string name = "SuperPreview - A.lpv";
    ServerWindow preview;
    const pid_t run = Start(folder, {"preview", "--play", folder.PathOf("A.lpv")}, name,
                            "window plays; close it to end", preview);
    unsetenv("TMP");
    ASSERT_GT(run, 0);
    ASSERT_EQ(preview.width, 320);
    ClickAndWaitForFocus(preview, POINT{preview.x + 160, preview.y + 120});
    test_support::XTestStrokeKey(display, XK_space); // paused: every shot has the same name
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_a);

    const std::filesystem::path bmp = temp / "SuperPreview" / "Bmp";
    const std::set<std::string> sizes = {"160x120", "320x240", "640x480", "800x600", "1024x600"};
    std::map<std::string, std::string> shots; // size folder -> the picture's own size
    std::map<std::string, bool> drawn;        // size folder -> the overlay's size line is there
    const auto written = [&] {
        shots.clear();
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(bmp, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file() || it->path().extension() != ".bmp") {
                continue;
            }
            const std::string bytes = host_test::ReadFile(it->path().string());
            int32_t width = 0;
            int32_t height = 0;
            if (bytes.size() >= 26) {
                std::memcpy(&width, bytes.data() + 18, 4);
                std::memcpy(&height, bytes.data() + 22, 4);
            }
            const std::string size = it->path().parent_path().filename().string();
            EXPECT_TRUE(it->path().filename().string().ends_with("-" + size + ".bmp"))
                << it->path();
            shots[size] = std::to_string(width) + "x" + std::to_string(std::abs(height));
            drawn[size] = TopLeftIsDrawn(bytes, width, height);
        }
        return shots.size() == sizes.size();
    };
    EXPECT_TRUE(test_support::WaitForServer(display, written, kRunWait))
        << shots.size() << " shots written";
    // The overlay's notice says where they went, all of it within the picture.
    const ServerWindow now = test_support::ClientWindowNamed(display, name);
    EXPECT_EQ(now.width, 320) << "the window has its size back";
    static_cast<void>(test_support::SteadyPicture(display, now, kInputWait));
    EXPECT_TRUE(test_support::WriteServerPng(display, now, "vorpane-screen-smallest-shots.png"));
    for (const std::string& size : sizes) {
        EXPECT_EQ(shots[size], size) << "the picture in " << size << "/";
        EXPECT_TRUE(drawn[size]) << "the picture in " << size << "/ is not drawn at its size";
    }
    Close(run, folder, now);
}

// The X server stopped during File > Render: the render goes on without it to its end and puts
// its frames in place, one line says that the connection was lost, and the run then ends with 6
// (no window is left to close).
TEST_F(VorpaneScreenX11Test, TheServerStoppedDuringAFileRenderEndsTheRunOnceItFinished) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string scene = folder.PathOf("lost.vpscene");
    std::ofstream(scene) << "fps 30\nrange 0 399\nrender frames range\nbox A 1 1 1\n";
    ServerWindow main;
    const pid_t run = Start(folder, {"open", scene, "--out", dir + "/out", "--device", "127.0.0.1"},
                            "vorPane max host", "close the main window to end", main);
    ASSERT_GT(run, 0);
    RenderFromTheFileMenu(main);
    ASSERT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            const std::string title = test_support::ServerWindowName(display, main.id);
            return title.starts_with("Rendering frame ") &&
                   !title.starts_with("Rendering frame 0 ");
        },
        kRunWait))
        << "the render does not start; stderr:\n"
        << host_test::ReadFile(dir + "/stderr.txt");
    ASSERT_FALSE(std::filesystem::exists(dir + "/out/frames/lost0399.png")) << "done already";
    CloseScreen();
    server.reset();

    const host_test::Run ended = host_test::FinishVorpane(run, dir, kRunWait);
    started = 0;
    EXPECT_EQ(ended.code, 6) << ended.err;
    EXPECT_NE(ended.err.find("the connection to the X server was lost"), std::string::npos)
        << ended.err;
    for (int frame = 0; frame <= 399; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/out/frames/lost%04d.png", frame);
        EXPECT_TRUE(std::filesystem::exists(dir + name)) << name << "\n" << ended.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/frames.partial"));
}

} // namespace
