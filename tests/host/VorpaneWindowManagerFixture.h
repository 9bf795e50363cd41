#pragma once

// The fixture of the cases that drive `vorpane` under a window manager (openbox, started on the
// test's X server for each case) through XTest as a user drives it: runs of `vorpane open` and
// `preview --play` started and waited for, the host's "File" menu and File > Render by the keys,
// the Super Preview opened over a viewport, windows given the focus by a click on their title bar
// or by the manager's window switch, and what the server shows waited for.

#include "platform/user/Screen.h"
#include "tests/host/VorpaneProcess.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XSelectionPeers.h"
#include "tests/support/XServerManagedScreen.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vorpane_wm_test {

using test_support::FrameOf;
using test_support::Overlap;
using test_support::ServerWindow;

inline constexpr std::chrono::seconds kRunWait{120};
inline constexpr std::chrono::seconds kInputWait{60};
// How long a new window may take to settle where it asked to be, or the focus to come back.
inline constexpr std::chrono::seconds kPlacementWait{10};

class VorpaneWindowManagerX11Test : public test_support::ManagedScreenTest {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/scripts/with-xvfb.sh";
        OpenScreen(kInputWait);
        host_test::DrawWithLlvmpipe();
    }
    void TearDown() override {
        // A run a failed case left behind ends with its case, not on the next case's screen.
        if (started > 0) {
            kill(started, SIGTERM);
            static_cast<void>(host_test::FinishVorpane(started, ".", kRunWait));
        }
        CloseScreen();
    }

    // Waits for the client window named `name`.
    ServerWindow WaitForWindow(const std::string& name) {
        const ServerWindow found =
            test_support::WaitForClientWindow(display, name, false, kInputWait);
        EXPECT_NE(found.id, 0u) << "no window \"" << name << "\"";
        return found;
    }

    // Waits for the run's window whose name starts with `name` once the run has said `ready` on
    // stderr (it has started playing or loaded its scene, not still opening it).
    ServerWindow WaitForRunWindow(const std::string& dir, const std::string& name,
                                  const std::string& ready) {
        return test_support::WaitForClientWindow(
            display, name, true, kRunWait, [&] { return host_test::ErrorOutputHolds(dir, ready); });
    }

    // Waits until no client window is named `name`.
    void WaitGone(const std::string& name) {
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return test_support::ClientWindowNamed(display, name).id == 0; },
            kInputWait))
            << "\"" << name << "\" stays";
    }

    void WaitForSteadyPicture(const ServerWindow& area) {
        static_cast<void>(test_support::SteadyPicture(display, area, kInputWait));
    }

    // Starts `vorpane preview --play` on a stream of its own in `dir` and waits for its playing
    // window; the run's process id (the window's id is 0 when it does not show).
    pid_t StartPlayingPreview(const TempFolder& folder, ServerWindow& preview) {
        const std::string dir = folder.Path().string();
        EXPECT_TRUE(test_support::RecordSquareStream(folder.PathOf("A.lpv"), 60'000'000));
        setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
        const pid_t run = host_test::StartVorpane(
            dir, {"preview", "--play", folder.PathOf("A.lpv"), "--plugin", VP_PLUGIN_LIBRARY});
        preview =
            run > 0 ? WaitForRunWindow(dir, "SuperPreview - A.lpv", "window plays; close it to end")
                    : ServerWindow{};
        EXPECT_NE(preview.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
        return run;
    }

    // Waits until the manager's frames round the client windows `a` and `b` lie apart (it may
    // still be moving a new window to the place the window asked for); whether they do.
    bool WaitApart(::Window a, ::Window b) {
        return test_support::WaitForServer(
            display, [&] { return !Overlap(FrameOf(display, a), FrameOf(display, b)); },
            kPlacementWait);
    }

    // Whether the window of the server's keyboard focus is `client` or one of its children.
    bool FocusWithin(::Window client) { return test_support::FocusWithin(display, client); }

    // Expects the focus back in `preview` soon after a window over it went: the manager and the
    // window layer both hand the focus on when a window goes, and the preview must end up with it
    // before the user types.
    void ExpectFocusBack(::Window preview) {
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return FocusWithin(preview); }, kPlacementWait))
            << "the focus did not come back to the preview; "
            << test_support::FocusDescription(display);
    }

    // Makes the folder's "config" the configuration folder of the runs started after it; its path.
    static std::string UseConfigFolder(const TempFolder& folder) {
        const std::string config = folder.PathOf("config");
        std::filesystem::create_directories(config);
        setenv("VORPANE_CONFIG_DIR", config.c_str(), 1);
        return config;
    }

    // Waits for the run `run` started in `dir` to end, and expects it to end with 0.
    static void ExpectRunEndsWell(pid_t run, const std::string& dir) {
        const host_test::Run ended = host_test::FinishVorpane(run, dir, kRunWait);
        EXPECT_EQ(ended.code, 0) << ended.err;
    }

    // Writes folder/NAME.vpscene, a box whose animation range (frames 0 to `last`, at 30 frames a
    // second) is its render's frames (or the frames `frames` names: "0 60 nth 30"), and opens it in
    // `vorpane open` with --out folder/out and a laser device on loopback (which does not answer);
    // the run's process id (0 when it did not start) and its main window in `main`.
    pid_t OpenWithAFrameRange(const TempFolder& folder, const std::string& name, int last,
                              ServerWindow& main, const std::string& frames = "range") {
        const std::string dir = folder.Path().string();
        UseConfigFolder(folder);
        const std::string scene = folder.PathOf((name + ".vpscene").c_str());
        std::ofstream(scene) << "fps 30\nrange 0 " << last << "\nrender frames " << frames
                             << "\nbox A 1 1 1\n";
        const pid_t run =
            host_test::StartVorpane(dir, {"open", scene, "--out", dir + "/out", "--device",
                                          "127.0.0.1", "--plugin", VP_PLUGIN_LIBRARY});
        started = run;
        main = run > 0 ? WaitForRunWindow(dir, "vorPane max host", "close the main window to end")
                       : ServerWindow{};
        EXPECT_NE(main.id, 0u) << "no main window; stderr:\n"
                               << host_test::ReadFile(dir + "/stderr.txt");
        return main.id != 0 ? run : 0;
    }

    // Opens the host's "File" menu by its keys with the focus on `main` and presses the keys
    // `keys` in it (the menu opens on "Render").
    void FileMenu(const ServerWindow& main, const std::vector<KeySym>& keys) {
        XSetInputFocus(display, main.id, RevertToParent, CurrentTime);
        const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
        test_support::XTestStrokeKey(display, XK_f, XK_Alt_L);
        if (test_support::WaitForNewTopWindow(display, before, kInputWait).id == 0) {
            static_cast<void>(test_support::WriteServerPng(
                display, ServerWindow{0, 0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)},
                "vorpane-wm-file-menu-not-opened.png"));
            FAIL() << "Alt+F opens no menu; " << test_support::FocusDescription(display);
        }
        for (const KeySym key : keys) {
            test_support::XTestStrokeKey(display, key);
        }
    }

    // Waits until the focus has stayed on `client`, with no box of the Super Preview's ("Super
    // Preview") up, for a second: the run has done with the keys typed there.
    void WaitSettledOn(const ServerWindow& client) {
        auto since = std::chrono::steady_clock::now();
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                const auto now = std::chrono::steady_clock::now();
                if (!FocusWithin(client.id) ||
                    test_support::ClientWindowNamed(display, "Super Preview").id != 0) {
                    since = now;
                }
                return now - since >= std::chrono::seconds(1);
            },
            kRunWait))
            << "the focus does not settle; " << test_support::FocusDescription(display);
    }

    // Gives the window `client` the focus as a user does, by a click on its title bar.
    void FocusByTitleBar(const ServerWindow& client) {
        const ServerWindow frame = FrameOf(display, client.id);
        test_support::XTestClickAt(display,
                                   POINT{client.x + client.width / 2, (frame.y + client.y) / 2});
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return FocusWithin(client.id); }, kInputWait))
            << "a click on its title bar gives the window no focus";
    }

    // Gives the window `client` the focus as a task bar or the manager's window switch does
    // (_NET_ACTIVE_WINDOW): the way to a window that others of the program cover whole.
    void FocusByTheManager(const ServerWindow& client) {
        ActivateByTheManager(client);
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return FocusWithin(client.id); }, kInputWait))
            << "the manager gives the window no focus; " << test_support::FocusDescription(display);
    }

    // Asks the manager to activate the window `client` (_NET_ACTIVE_WINDOW), as a pager does.
    void ActivateByTheManager(const ServerWindow& client) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client.id;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        // Asked by a pager, as the user's own choice.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    // Switches to the next window by the manager's switcher (Alt+Tab, openbox's), as a user
    // does: Alt is let go once the switcher shows what it switches to (openbox takes the keyboard
    // only then, and waits for Alt to be let go).
    void SwitchByTheManager() {
        const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
        const KeyCode tab = XKeysymToKeycode(display, XK_Tab);
        const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
        XTestFakeKeyEvent(display, alt, True, CurrentTime);
        XTestFakeKeyEvent(display, tab, True, CurrentTime);
        XTestFakeKeyEvent(display, tab, False, CurrentTime);
        XFlush(display);
        EXPECT_NE(test_support::WaitForNewTopWindow(display, before, kInputWait).id, 0u)
            << "the switcher does not show";
        XTestFakeKeyEvent(display, alt, False, CurrentTime);
        XFlush(display);
    }

    // Ctrl+C in the focused window (a box's text, a field's selection): what it put on the
    // clipboard.
    std::string CopyFocused() {
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        XSetSelectionOwner(display, clipboard, None, CurrentTime);
        test_support::XTestStrokeKeys(display, {XK_Control_L}, XK_c);
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return XGetSelectionOwner(display, clipboard) != None; }, kInputWait))
            << "Ctrl+C puts nothing on the clipboard";
        const test_support::ClipboardRead copied = test_support::ReadClipboard("UTF8_STRING");
        return std::string(copied.data.begin(), copied.data.end());
    }

    // Waits until the run's stdout in `dir` holds `text` `times` times.
    bool WaitForOutput(const std::string& dir, const std::string& text, int times) {
        return test_support::WaitForServer(
            display,
            [&] {
                const std::string out = host_test::ReadFile(dir + "/stdout.txt");
                int found = 0;
                for (size_t at = out.find(text); at != std::string::npos;
                     at = out.find(text, at + 1)) {
                    ++found;
                }
                return found >= times;
            },
            kRunWait);
    }

    // Waits for the box a File > Render ends with ("Render": here the laser device on loopback
    // does not answer) and closes it by Enter.
    void CloseRenderBox() {
        const ServerWindow box =
            test_support::WaitForClientWindow(display, "Render", false, kRunWait);
        ASSERT_NE(box.id, 0u) << "no box after the render";
        test_support::XTestStrokeKey(display, XK_Return);
        WaitGone("Render");
    }

    // Whether the main window's title `title` says that a File > Render has made its first frame
    // (it names a later one).
    static bool FirstFrameMade(const std::string& title) {
        return title.starts_with("Rendering frame ") && !title.starts_with("Rendering frame 0 ");
    }

    // Starts File > Render in the run of `dir` whose main window is `main`: its progress window,
    // named `title`, once the main window's title is as `under way` wants it.
    ServerWindow StartFileRender(const ServerWindow& main, const std::string& dir,
                                 const std::string& title,
                                 const std::function<bool(const std::string&)>& underWay) {
        FileMenu(main, {XK_Return});
        const ServerWindow progress =
            test_support::WaitForClientWindow(display, title, false, kRunWait);
        EXPECT_NE(progress.id, 0u) << "no progress window; stderr:\n"
                                   << host_test::ReadFile(dir + "/stderr.txt");
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return underWay(test_support::ServerWindowName(display, main.id)); },
            kRunWait))
            << "the render does not start; stderr:\n"
            << host_test::ReadFile(dir + "/stderr.txt");
        return progress;
    }

    // Answers the box a File > Render of the run of `dir` ended with by Return, and waits for the
    // run to say `said` on the console after it.
    void AnswerTheRenderBox(const std::string& dir, const std::string& said) {
        test_support::XTestStrokeKey(display, XK_Return);
        WaitGone("Render");
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return host_test::ErrorOutputHolds(dir, said); }, kInputWait))
            << host_test::ReadFile(dir + "/stderr.txt");
    }

    // Opens a scene of 3001 frames (OpenWithAFrameRange) over the frames of an earlier render.
    pid_t OpenALongRender(const TempFolder& folder, ServerWindow& main) {
        std::filesystem::create_directories(folder.PathOf("out/frames"));
        std::ofstream(folder.PathOf("out/frames/long0000.png")) << "an earlier render's frame";
        return OpenWithAFrameRange(folder, "long", 3000, main);
    }

    // Starts File > Render of the scene OpenALongRender opened in `dir`: its progress window,
    // once the render has made its first frame.
    ServerWindow StartTheLongRender(const ServerWindow& main, const std::string& dir) {
        return StartFileRender(main, dir, "Rendering frames 0 to 3000 (3001 frames)",
                               FirstFrameMade);
    }

    // After the render of OpenALongRender in `dir` was cancelled: the earlier frame stays, what
    // the render made is kept apart, and the render did not finish.
    static void ExpectTheEarlierFramesKept(const std::string& dir) {
        EXPECT_EQ(host_test::ReadFile(dir + "/out/frames/long0000.png"),
                  "an earlier render's frame");
        EXPECT_TRUE(std::filesystem::exists(dir + "/out/frames.partial/long0000.png"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/out/frames/long3000.png"));
    }

    // Opens the Super Preview of the run whose main window is `main` (Ctrl+Alt+F over a
    // viewport); the window.
    ServerWindow OpenSuperPreview(const ServerWindow& main) {
        test_support::XTestClickAt(display,
                                   POINT{main.x + main.width / 4, main.y + main.height / 3});
        test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_f);
        const ServerWindow preview = WaitForWindow("SuperPreview");
        if (preview.id != 0) {
            WaitForSteadyPicture(preview);
        }
        return preview;
    }

    // The frame the main window's title `title` names ("Rendering frame 12 (13 of 3001) - ...");
    // -1 for none.
    static int FrameInTitle(const std::string& title) {
        int frame = -1;
        return std::sscanf(title.c_str(), "Rendering frame %d ", &frame) == 1 ? frame : -1;
    }

    // The run of OpenWithAFrameRange while it has not ended; 0 for none.
    pid_t started = 0;

    // Whether the client window `upper` has the focus and its frame stands above the frame of
    // `lower` on the server (the manager stacks frames, not clients): it can be seen and answered.
    bool AnswerableOver(::Window upper, ::Window lower) {
        if (!FocusWithin(upper)) {
            return false;
        }
        const ::Window upperFrame = test_support::FrameOf(display, upper).id;
        const ::Window lowerFrame = test_support::FrameOf(display, lower).id;
        int at = 0;
        int upperAt = -1;
        int lowerAt = -1;
        for (const ServerWindow& shown : test_support::MappedTopLevelWindows(display)) {
            upperAt = shown.id == upperFrame ? at : upperAt;
            lowerAt = shown.id == lowerFrame ? at : lowerAt;
            ++at;
        }
        return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
    }

    // Waits until AnswerableOver holds for `upper` (named `what`) over `lower`.
    void ExpectAnswerableOver(const ServerWindow& upper, const ServerWindow& lower,
                              const std::string& what) {
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return AnswerableOver(upper.id, lower.id); }, kInputWait))
            << what << " is not above the progress window with the focus; "
            << test_support::FocusDescription(display) << "\n"
            << test_support::DescribeTopLevelWindows(display);
    }

    // Whether the top-level window `id` is still mapped.
    bool Shown(::Window id) {
        const std::vector<ServerWindow> shown = test_support::MappedTopLevelWindows(display);
        return std::any_of(shown.begin(), shown.end(),
                           [id](const ServerWindow& window) { return window.id == id; });
    }
};

} // namespace vorpane_wm_test
