// `vorpane open` ends, whatever window, box or menu is up, when its X server goes (exit 6) or a
// stop signal comes (128 + the signal: 143 SIGTERM, 130 SIGINT, 129 SIGHUP), each on an X server
// of the case's own under openbox, driven through XTest as a user drives it. One table of states
// by stops; each row waits for its state (a window's name, the process stopped at its stop point),
// stops the run, and waits for its end:
// - the box at the end of a File > Render (its frames in place), File > Render's question to move
//   another scene's set aside, the File menu open, Render Setup open and the Super Preview's Open
//   dialog, each with no render at all, the server killed: every loop ends, not the first alone;
// - the Super Preview's Open dialog up, or the Super Preview shown, during a File > Render, the
//   server killed: the render goes on to its end, its frames in place (with the preview shown,
//   no exit from within a call of the GL layer's, whose lock it holds);
// - the renderer's box of a movie named as a folder that exists (which says "Is a directory"),
//   the laser device dialog, and the renderer's Retry/Cancel box: the server killed, or a stop
//   signal, answers the box as Esc does, and the render ends as at any other moment;
// - File > Render stopped while it puts its set in place (VORPANE_TEST_STOP_AT_REPLACE): a stop
//   signal then is not lost: the set goes in place whole, the console says the render was stopped
//   after that, and the run ends with the signal's code.
// Outputs are whole after each: the other scene's set as it was, a user's folder kept, a set of
// the render's own either all there or not in place at all.

#include "tests/host/VorpaneProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XCopyByKeys.h"
#include "tests/support/XServerManagedScreen.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbScope.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::FrameOf;
using test_support::ServerWindow;

constexpr std::chrono::seconds kRunWait{120};
constexpr std::chrono::seconds kInputWait{60};
// How long a run may take to end once stopped: a render under way goes on to its end first.
constexpr std::chrono::seconds kEndWait{90};

// What is up when the run is stopped.
enum class State {
    kEndBox,           // the box that ends a File > Render
    kMoveAside,        // File > Render's question to move another scene's set aside
    kFileMenu,         // the File menu open
    kRenderSetup,      // Render Setup open
    kOpenDialog,       // the Super Preview's Open dialog, no render
    kOpenDuringRender, // the Super Preview's Open dialog during a File > Render
    kPreviewRendering, // the Super Preview shown during a File > Render
    kRenderersBox,     // the renderer's box of a movie named as a folder that exists
    kDeviceDialog,     // the laser device dialog of a render
    kRetryBox,         // the renderer's Retry/Cancel box of frames the device does not take
    kCommit,           // File > Render stopped while it puts its set in place
};

// How the run is stopped: its X server killed, or a signal.
constexpr int kServerKilled = 0;

struct Row {
    const char* name;
    State state;
    int stop; // kServerKilled or the signal
    int code;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The frames of the short scene "shot" (frames 0 to 2) and of the long one "long" (0 to 149).
constexpr int kShortFrames = 3;
constexpr int kLongFrames = 150;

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

// The pictures (*.png) in the folder `folder`; 0 where it is missing.
int PicturesIn(const std::string& folder) {
    int pictures = 0;
    for (const auto& [name, bytes] : FolderContents(folder)) {
        pictures += name.ends_with(".png") ? 1 : 0;
    }
    return pictures;
}

// Whether the process `pid` is stopped (SIGSTOP): its state in /proc is "T".
bool ProcessStopped(pid_t pid) {
    const std::string stat = host_test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

// Whether the folder `frames` holds the `count` frames of the scene `stem` from frame 0.
bool AllFramesIn(const std::string& frames, const char* stem, int count) {
    for (int frame = 0; frame < count; ++frame) {
        char name[64];
        std::snprintf(name, sizeof name, "/%s%04d.png", stem, frame);
        if (!std::filesystem::exists(frames + name)) {
            return false;
        }
    }
    return true;
}

class VorpaneEndingX11Test : public test_support::ManagedScreenTest,
                             public testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        server = std::make_unique<test_support::XvfbScope>(1280, 1024);
        ASSERT_TRUE(server->Running()) << "no Xvfb of the test's own";
        OpenScreen(kInputWait);
        host_test::DrawWithLlvmpipe();
    }
    void TearDown() override {
        // A run that did not end (the fault under test) ends with its case.
        if (started > 0) {
            kill(started, SIGKILL);
            static_cast<void>(host_test::FinishVorpane(started, "."));
        }
        unsetenv("VORPANE_TEST_STOP_AT_REPLACE");
        CloseScreen();
        server.reset();
    }

    // Starts `vorpane open` of `scene` in `dir` (its configuration folder dir/config) with
    // `extra` arguments; its main window, once it is shown (id 0 when it is not).
    ServerWindow Open(const std::string& dir, const std::string& scene,
                      const std::vector<std::string>& extra) {
        std::filesystem::create_directories(dir + "/config");
        setenv("VORPANE_CONFIG_DIR", (dir + "/config").c_str(), 1);
        std::vector<std::string> words = {"open",       scene,      "--out",
                                          dir + "/out", "--plugin", VP_PLUGIN_LIBRARY};
        words.insert(words.end(), extra.begin(), extra.end());
        started = host_test::StartVorpane(dir, words);
        const ServerWindow main =
            started > 0
                ? test_support::WaitForClientWindow(display, "vorPane max host", true, kRunWait,
                                                    [&] {
                                                        return host_test::ErrorOutputHolds(
                                                            dir, "close the main window to end");
                                                    })
                : ServerWindow{};
        EXPECT_NE(main.id, 0u) << "no main window; stderr:\n"
                               << host_test::ReadFile(dir + "/stderr.txt");
        return main;
    }

    // Opens the File menu by Alt+F with the focus on `main`, and presses `keys` in it (the
    // menu opens on "Render"; "Render Setup..." is one row below); whether the menu opened.
    bool FileMenu(const ServerWindow& main, const std::vector<KeySym>& keys) {
        XSetInputFocus(display, main.id, RevertToParent, CurrentTime);
        const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
        test_support::XTestStrokeKey(display, XK_f, XK_Alt_L);
        if (test_support::WaitForNewTopWindow(display, before, kInputWait).id == 0) {
            return false;
        }
        for (const KeySym key : keys) {
            test_support::XTestStrokeKey(display, key);
        }
        return true;
    }

    // Starts `vorpane open` of `scene` (Open) and File > Render in it, and waits for the client
    // window named `window` the render raises (none for ""); that window (id 0 when it did not
    // come, or none was asked for).
    ServerWindow OpenAndRenderUntil(const std::string& dir, const std::string& scene,
                                    const std::vector<std::string>& extra,
                                    const std::string& window) {
        const ServerWindow main = Open(dir, scene, extra);
        if (main.id == 0) {
            return main;
        }
        EXPECT_TRUE(FileMenu(main, {XK_Return})) << "Alt+F opens no menu";
        return window.empty() ? ServerWindow{} : WaitFor(window, dir);
    }

    // Waits for the client window named `name` (a prefix when `prefix`).
    ServerWindow WaitFor(const std::string& name, const std::string& dir, bool prefix = false) {
        const ServerWindow found =
            test_support::WaitForClientWindow(display, name, prefix, kRunWait);
        EXPECT_NE(found.id, 0u) << "no window \"" << name << "\"; stderr:\n"
                                << host_test::ReadFile(dir + "/stderr.txt");
        return found;
    }

    // Opens the Super Preview over a viewport of `main` (Ctrl+Alt+F); its window.
    ServerWindow OpenSuperPreview(const ServerWindow& main, const std::string& dir) {
        test_support::XTestClickAt(display,
                                   POINT{main.x + main.width / 4, main.y + main.height / 3});
        test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_f);
        const ServerWindow preview = WaitFor("SuperPreview", dir, true);
        if (preview.id != 0) {
            static_cast<void>(test_support::SteadyPicture(display, preview, kInputWait));
        }
        return preview;
    }

    // Opens the Super Preview's Open dialog by Ctrl+O, the focus given to `preview` by a click
    // on its title bar; whether it came.
    bool OpenTheOpenDialog(const ServerWindow& preview, const std::string& dir) {
        const ServerWindow frame = FrameOf(display, preview.id);
        test_support::XTestClickAt(display,
                                   POINT{preview.x + preview.width / 2, (frame.y + preview.y) / 2});
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return test_support::FocusWithin(display, preview.id); }, kInputWait))
            << "a click on its title bar gives the preview no focus";
        test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
        return WaitFor("Open", dir).id != 0;
    }

    // Whether the main window's title says that a File > Render is past its first frame.
    bool PastFirstFrame(const ServerWindow& main) {
        const std::string title = test_support::ServerWindowName(display, main.id);
        return title.starts_with("Rendering frame ") && !title.starts_with("Rendering frame 0 ");
    }

    // Starts File > Render and waits until it is past its first frame; whether it got there.
    bool RenderUnderWay(const ServerWindow& main, const std::string& dir) {
        EXPECT_TRUE(FileMenu(main, {XK_Return})) << "Alt+F opens no menu";
        const bool under = test_support::WaitForServer(
            display, [&] { return PastFirstFrame(main); }, kRunWait);
        EXPECT_TRUE(under) << "the render does not start; stderr:\n"
                           << host_test::ReadFile(dir + "/stderr.txt");
        return under;
    }

    // Ctrl+C in the box `box` once it has the focus: what it put on the clipboard.
    std::string CopyBox(const ServerWindow& box) {
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return test_support::FocusWithin(display, box.id); }, kInputWait))
            << "the box has no focus; " << test_support::FocusDescription(display);
        return test_support::CopyByCtrlC(display, kInputWait);
    }

    std::unique_ptr<test_support::XvfbScope> server;
    // The run started and not yet ended; 0 for none.
    pid_t started = 0;
};

TEST_P(VorpaneEndingX11Test, EndsWithItsCodeItsOutputsWhole) {
    const Row& row = GetParam();
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string out = dir + "/out";
    const std::string shot = dir + "/shot.vpscene";
    host_test::WriteFile(shot, "box A 1 1 1\nrender size 160 120 frames 0 2\n");
    const std::vector<std::string> device = {"--device", "127.0.0.1"};
    // What stands in the output folder before the run, where the row looks at it after.
    std::map<std::string, std::string> before;
    ServerWindow main;
    switch (row.state) {
    case State::kEndBox: {
        // The laser device on loopback does not answer: the box at the end says so.
        ASSERT_NE(OpenAndRenderUntil(dir, shot, device, "Render").id, 0u);
        break;
    }
    case State::kMoveAside: {
        // Another scene's set (rendered on the console) is where the frames go.
        host_test::WriteFile(dir + "/other.vpscene",
                             "box A 1 1 1\nrender size 160 120 frames 0 2\n");
        std::filesystem::create_directories(dir + "/config");
        setenv("VORPANE_CONFIG_DIR", (dir + "/config").c_str(), 1);
        const host_test::Run first =
            host_test::Vorpane(dir, {"render", dir + "/other.vpscene", "--out", out, "--device",
                                     "127.0.0.1", "--plugin", VP_PLUGIN_LIBRARY});
        ASSERT_EQ(first.code, 0) << first.err;
        before = FolderContents(out + "/frames");
        ASSERT_NE(OpenAndRenderUntil(dir, shot, device, "Render").id, 0u);
        break;
    }
    case State::kFileMenu:
        main = Open(dir, shot, device);
        ASSERT_NE(main.id, 0u);
        ASSERT_TRUE(FileMenu(main, {})) << "Alt+F opens no menu";
        break;
    case State::kRenderSetup:
        main = Open(dir, shot, device);
        ASSERT_NE(main.id, 0u);
        ASSERT_TRUE(FileMenu(main, {XK_Down, XK_Return}));
        ASSERT_NE(WaitFor("Render Setup", dir).id, 0u);
        break;
    case State::kOpenDialog: {
        main = Open(dir, shot, device);
        ASSERT_NE(main.id, 0u);
        const ServerWindow preview = OpenSuperPreview(main, dir);
        ASSERT_NE(preview.id, 0u);
        ASSERT_TRUE(OpenTheOpenDialog(preview, dir));
        break;
    }
    case State::kOpenDuringRender:
    case State::kPreviewRendering: {
        const std::string scene = dir + "/long.vpscene";
        host_test::WriteFile(scene, "fps 30\nrange 0 " + std::to_string(kLongFrames - 1) +
                                        "\nrender frames range\nbox A 1 1 1\n");
        main = Open(dir, scene, device);
        ASSERT_NE(main.id, 0u);
        const ServerWindow preview = OpenSuperPreview(main, dir);
        ASSERT_NE(preview.id, 0u);
        ASSERT_TRUE(RenderUnderWay(main, dir));
        if (row.state == State::kOpenDuringRender) {
            ASSERT_TRUE(OpenTheOpenDialog(preview, dir));
        }
        // Still under way: the stop comes during the render.
        ASSERT_TRUE(PastFirstFrame(main)) << "the render ended before its stop";
        break;
    }
    case State::kRenderersBox: {
        // The movie is named as a folder of the user's, which the render must keep.
        std::filesystem::create_directories(dir + "/sc/mdir");
        host_test::WriteFile(dir + "/sc/mdir/notes.txt", "the user's");
        const std::string scene = dir + "/sc/show.vpscene";
        host_test::WriteFile(scene, "box A 1 1 1\nrender size 160 120 frames 0 2\n"
                                    "renderer swfOutput=on swfFile=\"mdir\"\n");
        const ServerWindow box = OpenAndRenderUntil(dir, scene, device, "vorPane max Renderer");
        ASSERT_NE(box.id, 0u);
        // In the words of the system it runs on: the name is a folder.
        const std::string said = CopyBox(box);
        EXPECT_NE(said.find("Writing '" + dir + "/sc/mdir'"), std::string::npos) << said;
        EXPECT_NE(said.find("Is a directory"), std::string::npos) << said;
        EXPECT_EQ(said.find("Access is denied"), std::string::npos) << said;
        break;
    }
    case State::kDeviceDialog:
        // No laser device named nor remembered: the render asks for one.
        ASSERT_NE(OpenAndRenderUntil(dir, shot, {}, "Select Merovantis ZDV").id, 0u);
        break;
    case State::kRetryBox: {
        // The device does not take the frames: the renderer asks whether to retry.
        const std::string scene = dir + "/retry.vpscene";
        host_test::WriteFile(scene, "box A 1 1 1\nrender size 160 120\nenv vorPaneMaxZdv 1\n");
        ASSERT_NE(OpenAndRenderUntil(dir, scene, device, "vorPane max").id, 0u);
        break;
    }
    case State::kCommit: {
        // The process stops itself (SIGSTOP) as its set starts to go in place.
        setenv("VORPANE_TEST_STOP_AT_REPLACE", "1", 1);
        OpenAndRenderUntil(dir, shot, device, "");
        unsetenv("VORPANE_TEST_STOP_AT_REPLACE");
        const pid_t run = started;
        ASSERT_GT(run, 0);
        ASSERT_TRUE(test_support::WaitForServer(
            display, [&] { return ProcessStopped(run); }, kRunWait))
            << "the render does not stop at its commit; stderr:\n"
            << host_test::ReadFile(dir + "/stderr.txt");
        break;
    }
    }

    const pid_t run = started;
    if (row.stop == kServerKilled) {
        CloseScreen();
        server.reset();
    } else {
        ASSERT_EQ(kill(run, row.stop), 0);
    }
    if (row.state == State::kCommit) {
        ASSERT_EQ(kill(run, SIGCONT), 0);
    }
    const host_test::Run ended = host_test::FinishVorpane(run, dir, kEndWait);
    started = 0;
    EXPECT_EQ(ended.code, row.code) << ended.err;

    // The outputs are whole.
    const bool framesThere = std::filesystem::exists(out + "/frames");
    switch (row.state) {
    case State::kEndBox:
    case State::kCommit:
        EXPECT_TRUE(AllFramesIn(out + "/frames", "shot", kShortFrames)) << ended.err;
        EXPECT_FALSE(std::filesystem::exists(out + "/frames.partial")) << ended.err;
        break;
    case State::kMoveAside:
        EXPECT_EQ(FolderContents(out + "/frames"), before) << ended.err;
        break;
    case State::kOpenDuringRender:
    case State::kPreviewRendering:
        // The render went on to its end.
        EXPECT_TRUE(AllFramesIn(out + "/frames", "long", kLongFrames)) << ended.err;
        EXPECT_FALSE(std::filesystem::exists(out + "/frames.partial")) << ended.err;
        break;
    case State::kRenderersBox:
        EXPECT_EQ(FolderContents(dir + "/sc/mdir"),
                  (std::map<std::string, std::string>{{"notes.txt", "the user's"}}));
        EXPECT_TRUE(!framesThere || AllFramesIn(out + "/frames", "show", kShortFrames))
            << ended.err;
        break;
    case State::kDeviceDialog:
    case State::kRetryBox:
    case State::kFileMenu:
    case State::kRenderSetup:
    case State::kOpenDialog:
        // No frame went in place.
        EXPECT_EQ(PicturesIn(out + "/frames"), 0) << ended.err;
        break;
    }
    if (row.stop == kServerKilled) {
        EXPECT_NE(ended.err.find("the connection to the X server was lost"), std::string::npos)
            << ended.err;
    } else {
        const char* name = row.stop == SIGTERM  ? "SIGTERM"
                           : row.stop == SIGINT ? "SIGINT"
                                                : "SIGHUP";
        EXPECT_NE(ended.err.find(std::string("stopped by ") + name), std::string::npos)
            << ended.err;
    }
    if (row.state == State::kCommit) {
        EXPECT_NE(ended.err.find("after the render's outputs were put in place"), std::string::npos)
            << ended.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    StatesByStops, VorpaneEndingX11Test,
    testing::Values(
        // The server killed: every loop ends, with no render at all too.
        Row{"EndBoxServerKilled", State::kEndBox, kServerKilled, 6},
        Row{"MoveAsideServerKilled", State::kMoveAside, kServerKilled, 6},
        Row{"FileMenuServerKilled", State::kFileMenu, kServerKilled, 6},
        Row{"RenderSetupServerKilled", State::kRenderSetup, kServerKilled, 6},
        Row{"OpenDialogServerKilled", State::kOpenDialog, kServerKilled, 6},
        // The server killed during a render: it goes on to its end first.
        Row{"OpenDuringRenderServerKilled", State::kOpenDuringRender, kServerKilled, 6},
        Row{"PreviewDuringRenderServerKilled", State::kPreviewRendering, kServerKilled, 6},
        // A box of the render's: answered as Esc answers it, by the server killed or a signal.
        Row{"RenderersBoxServerKilled", State::kRenderersBox, kServerKilled, 6},
        Row{"RenderersBoxSigterm", State::kRenderersBox, SIGTERM, 143},
        Row{"RenderersBoxSigint", State::kRenderersBox, SIGINT, 130},
        Row{"RenderersBoxSighup", State::kRenderersBox, SIGHUP, 129},
        Row{"DeviceDialogSigterm", State::kDeviceDialog, SIGTERM, 143},
        Row{"RetryBoxServerKilled", State::kRetryBox, kServerKilled, 6},
        // The commit: the set goes in place whole, then the signal ends the run.
        Row{"CommitSigterm", State::kCommit, SIGTERM, 143},
        Row{"CommitSigint", State::kCommit, SIGINT, 130},
        Row{"CommitSighup", State::kCommit, SIGHUP, 129}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
