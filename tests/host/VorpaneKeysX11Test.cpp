// The Super Preview of `vorpane preview --play` under a window manager (openbox, started on the
// test's X server for these cases), driven from outside through XTest as a user drives it:
// - with the playback bar and the parameter window open, Ctrl+F3 (the first full screen of the
//   run) and Alt+Enter give the full-screen picture the focus: E (the bar, behind the picture)
//   does not take it, Space pauses and plays, Esc leaves full screen without reaching the windows
//   hidden behind, and the focus comes back to the preview, not to the main window;
// - with no stream open, what the file dialog and the "OpenLpv failed!" box covered is drawn
//   again when they close: the picture's pixels are those it had before;
// - a box from the parameter window (its toolbar's Open, a file that is no settings file) is
//   transient for that window and has the focus, with its dialog; the window takes no input
//   while the box is up (a click on it does not take the keys from the box), and it has the
//   focus again when the box goes.
// Each case keeps PNGs of its windows in the case's own picture folder (TestPicturePath)
// (vorpane-keys-*.png).

#include "tests/host/VorpaneProcess.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerManagedScreen.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using test_support::ServerWindow;

constexpr std::chrono::seconds kRunWait{120};
constexpr std::chrono::seconds kInputWait{60};
// The preview's caption while it plays the test's stream (the playback bar has it too).
constexpr char kPlaying[] = "SuperPreview - A.lpv";
// The text of the playback bar's Play button, in the bar's client area: black while the button
// is enabled (the stream paused), grey while it is greyed (the stream plays).
constexpr int kPlayTextLeft = 12;
constexpr int kPlayTextTop = 48;
constexpr int kPlayTextWidth = 36;
constexpr int kPlayTextHeight = 18;
// The parameter window's toolbar button "Open", in its client area.
constexpr POINT kPropertiesOpen{57, 12};

class VorpaneKeysX11Test : public test_support::ManagedScreenTest {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/scripts/with-xvfb.sh";
        // The server starts afresh as the last program of the case before leaves it: the
        // connection is made once it takes connections again.
        OpenScreen(kInputWait);
        host_test::DrawWithLlvmpipe();
    }
    void TearDown() override { CloseScreen(); }

    // Starts `vorpane preview --play` on a stream of its own in the folder and waits for its
    // playing window; the run's process id.
    pid_t StartPlayingPreview(const TempFolder& folder) {
        const std::string dir = folder.Path().string();
        EXPECT_TRUE(test_support::RecordSquareStream(folder.PathOf("A.lpv"), 600'000'000));
        setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
        const pid_t run = host_test::StartVorpane(
            dir, {"preview", "--play", folder.PathOf("A.lpv"), "--plugin", VP_PLUGIN_LIBRARY});
        const ServerWindow shown =
            test_support::WaitForClientWindow(display, kPlaying, false, kRunWait, [&] {
                return host_test::ErrorOutputHolds(dir, "window plays; close it to end");
            });
        EXPECT_NE(shown.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
        return shown.id != 0 ? run : -1;
    }

    // The preview's window (named as it plays, the playback bar's height excluded): full screen
    // or not; an id of 0 when it does not show so.
    ServerWindow Preview(bool fullScreen) {
        const int screenWidth = DisplayWidth(display, DefaultScreen(display));
        for (const ServerWindow& window :
             test_support::ClientWindowsNamed(display, kPlaying, false)) {
            if (window.height > 150 && (window.width >= screenWidth) == fullScreen) {
                return window;
            }
        }
        return ServerWindow{};
    }

    // Waits for the preview to show (full screen or not) with the server's keyboard focus.
    ServerWindow WaitForFocusedPreview(bool fullScreen) {
        ServerWindow preview;
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                preview = Preview(fullScreen);
                return preview.id != 0 && test_support::FocusWithin(display, preview.id);
            },
            kInputWait))
            << (fullScreen ? "the full-screen picture" : "the preview")
            << " does not show with the focus";
        return preview;
    }

    // The playback bar (the window named as the preview, the bar's height); id 0 when none.
    ServerWindow Bar() {
        for (const ServerWindow& window :
             test_support::ClientWindowsNamed(display, kPlaying, false)) {
            if (window.height <= 150) {
                return window;
            }
        }
        return ServerWindow{};
    }

    // Whether the bar's Play button shows enabled: the stream is paused.
    bool ShowsPaused() {
        const ServerWindow bar = Bar();
        if (bar.id == 0) {
            return false;
        }
        const ServerWindow text{0, bar.x + kPlayTextLeft, bar.y + kPlayTextTop, kPlayTextWidth,
                                kPlayTextHeight};
        const std::vector<uint8_t> rgb = test_support::ServerPixels(display, text);
        int black = 0;
        for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
            black += rgb[at] < 80 && rgb[at + 1] < 80 && rgb[at + 2] < 80 ? 1 : 0;
        }
        return black > 20;
    }

    // Waits until the bar shows the stream paused (or playing).
    void ExpectPaused(bool paused, const char* when) {
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return ShowsPaused() == paused; }, kInputWait))
            << when << ": the stream does not " << (paused ? "pause" : "play");
    }

    // Clicks the middle of the window and waits until it has the focus.
    void ClickInto(const ServerWindow& window) {
        test_support::XTestClickAt(
            display, POINT{window.x + window.width / 2, window.y + window.height / 2});
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return test_support::FocusWithin(display, window.id); }, kInputWait))
            << "a click gives window " << window.id << " no focus";
    }

    std::vector<uint8_t> SteadyPicture(const ServerWindow& area) {
        return test_support::SteadyPicture(display, area, kInputWait);
    }

    // Ends the run through the preview's close button and expects it to end with 0.
    void CloseAndFinish(pid_t run, const std::string& dir, const ServerWindow& preview) {
        test_support::SendCloseRequest(display, preview.id);
        const host_test::Run ended = host_test::FinishVorpane(run, dir, kRunWait);
        EXPECT_EQ(ended.code, 0) << ended.err;
    }
};

TEST_F(VorpaneKeysX11Test, TheFullScreenPictureHoldsTheKeys) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const pid_t run = StartPlayingPreview(folder);
    ASSERT_GT(run, 0);

    // The playback bar and the parameter window open; a click gives the preview the keys back.
    ServerWindow preview = WaitForFocusedPreview(false);
    test_support::XTestStrokeKey(display, XK_e);
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return Bar().id != 0; }, kInputWait))
        << "E opens no playback bar";
    ClickInto(preview);
    test_support::XTestStrokeKey(display, XK_p);
    const ServerWindow properties =
        test_support::WaitForClientWindow(display, "SuperPreview Properties", false, kInputWait);
    ASSERT_NE(properties.id, 0u) << "P opens no parameter window";
    ClickInto(preview);
    ExpectPaused(false, "at the start");

    // The first full screen of the run by Ctrl+F3, the second by Alt+Enter: each time the
    // picture has the focus, Space pauses or plays, Esc leaves full screen and the preview has
    // the focus again, with the bar and the parameter window still open.
    struct Round {
        KeySym key;
        const char* name;
    };
    const Round rounds[] = {{XK_F3, "Ctrl+F3"}, {XK_Return, "Alt+Enter"}};
    bool paused = false;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        test_support::XTestStrokeKey(display, round.key,
                                     round.key == XK_F3 ? XK_Control_L : XK_Alt_L);
        const ServerWindow full = WaitForFocusedPreview(true);
        ASSERT_NE(full.id, 0u);
        EXPECT_TRUE(test_support::WriteServerPng(
            display, full, std::string("vorpane-keys-full-") + (paused ? "2" : "1") + ".png"));
        // E asks for the bar behind the picture: it does not take the keys that follow.
        test_support::XTestStrokeKey(display, XK_e);
        test_support::XTestStrokeKey(display, XK_space);
        test_support::XTestStrokeKey(display, XK_Escape);
        preview = WaitForFocusedPreview(false);
        ASSERT_NE(preview.id, 0u);
        paused = !paused;
        ExpectPaused(paused, "Space in full screen");
        EXPECT_NE(test_support::ClientWindowNamed(display, "SuperPreview Properties").id, 0u)
            << "Esc reached the parameter window behind the picture";
        EXPECT_NE(Bar().id, 0u) << "Esc reached the playback bar behind the picture";
    }

    // The preview's keys work at once after full screen.
    test_support::XTestStrokeKey(display, XK_space);
    ExpectPaused(!paused, "Space after full screen");
    CloseAndFinish(run, dir, preview);
}

TEST_F(VorpaneKeysX11Test, WhatADialogOrABoxCoveredIsDrawnAgain) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    // A stream file that does not open.
    host_test::WriteFile(folder.PathOf("bad.lpv"), "not a stream at all");
    const pid_t run = StartPlayingPreview(folder);
    ASSERT_GT(run, 0);
    const ServerWindow preview = WaitForFocusedPreview(false);
    ASSERT_NE(preview.id, 0u);

    // Every file closed: the window shows its empty background, and nothing moves in it.
    test_support::XTestStrokeKey(display, XK_z, XK_Control_L);
    const std::vector<uint8_t> before = SteadyPicture(preview);
    EXPECT_TRUE(test_support::WriteServerPng(display, preview, "vorpane-keys-empty.png"));

    // The file dialog over it, closed by Esc; then the dialog again, a stream that does not
    // open, and its box answered by Enter.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "the box" : "the dialog");
        test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
        const ServerWindow open =
            test_support::WaitForClientWindow(display, "Open", false, kInputWait);
        ASSERT_NE(open.id, 0u) << "Ctrl+O opens no file dialog";
        if (!answer) {
            test_support::XTestStrokeKey(display, XK_Escape);
        } else {
            test_support::XTestType(display, folder.PathOf("bad.lpv"));
            test_support::XTestStrokeKey(display, XK_Return);
            const ServerWindow box =
                test_support::WaitForClientWindow(display, "OpenLpv failed!", false, kInputWait);
            ASSERT_NE(box.id, 0u) << "no box for the stream that does not open; stderr:\n"
                                  << host_test::ReadFile(dir + "/stderr.txt");
            EXPECT_TRUE(test_support::WaitForServer(
                display, [&] { return test_support::FocusWithin(display, box.id); }, kInputWait))
                << "the box has no focus; " << test_support::FocusDescription(display);
            test_support::XTestStrokeKey(display, XK_Return);
            EXPECT_TRUE(test_support::WaitForServer(
                display,
                [&] { return test_support::ClientWindowNamed(display, "OpenLpv failed!").id == 0; },
                kInputWait))
                << "Enter leaves the box";
        }
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return test_support::ClientWindowNamed(display, "Open").id == 0; },
            kInputWait))
            << "the file dialog stays";
        // The pixels the dialog and the box covered are the picture's again.
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return test_support::ServerPixels(display, preview) == before; },
            kInputWait))
            << "the preview keeps pixels of what covered it";
        EXPECT_TRUE(test_support::WriteServerPng(display, preview,
                                                 std::string("vorpane-keys-after-") +
                                                     (answer ? "box" : "dialog") + ".png"));
    }
    CloseAndFinish(run, dir, preview);
}

TEST_F(VorpaneKeysX11Test, ABoxFromTheParameterWindowIsModalToIt) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    host_test::WriteFile(folder.PathOf("not-settings.lpp"), "not a settings file");
    const pid_t run = StartPlayingPreview(folder);
    ASSERT_GT(run, 0);
    const ServerWindow preview = WaitForFocusedPreview(false);
    ASSERT_NE(preview.id, 0u);
    test_support::XTestStrokeKey(display, XK_p);
    const ServerWindow properties =
        test_support::WaitForClientWindow(display, "SuperPreview Properties", false, kInputWait);
    ASSERT_NE(properties.id, 0u) << "P opens no parameter window";
    SteadyPicture(properties);

    // The toolbar's Open: its dialog belongs to the parameter window.
    const POINT open{properties.x + kPropertiesOpen.x, properties.y + kPropertiesOpen.y};
    test_support::XTestClickAt(display, open);
    const ServerWindow dialog =
        test_support::WaitForClientWindow(display, "Open", false, kInputWait);
    ASSERT_NE(dialog.id, 0u) << "the toolbar's Open opens no file dialog";
    EXPECT_TRUE(test_support::WriteServerPng(
        display, ServerWindow{0, 0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)},
        "vorpane-keys-properties-open.png"));
    EXPECT_EQ(test_support::TransientFor(display, dialog.id), properties.id);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, dialog.id); }, kInputWait))
        << "the dialog has no focus; " << test_support::FocusDescription(display);

    // A file that is no settings file: the box belongs to the parameter window too, centred on
    // it, with the focus.
    test_support::XTestType(display, folder.PathOf("not-settings.lpp"));
    test_support::XTestStrokeKey(display, XK_Return);
    const ServerWindow box =
        test_support::WaitForClientWindow(display, "Load failed!", false, kInputWait);
    ASSERT_NE(box.id, 0u) << "no box for the file; stderr:\n"
                          << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_EQ(test_support::TransientFor(display, box.id), properties.id);
    const int middleX = box.x + box.width / 2;
    const int middleY = box.y + box.height / 2;
    EXPECT_TRUE(middleX > properties.x && middleX < properties.x + properties.width &&
                middleY > properties.y && middleY < properties.y + properties.height)
        << "the box is not over the parameter window";
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, box.id); }, kInputWait))
        << "the box has no focus; " << test_support::FocusDescription(display);
    SteadyPicture(box);
    EXPECT_TRUE(test_support::WriteServerPng(display, box, "vorpane-keys-properties-box.png"));

    // A click on the parameter window's Open again, as a user tries: the window takes no input
    // while the box is up, and the box keeps the focus; Enter answers it, and no second dialog
    // comes. (The manager holds the click until it has handed on the focus: Enter waits for it.)
    EXPECT_TRUE(ClickAt(open, kInputWait)) << "the manager keeps the pointer";
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, box.id); }, kInputWait))
        << "the box lost the focus to the parameter window";
    test_support::XTestStrokeKey(display, XK_Return);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::ClientWindowNamed(display, "Load failed!").id == 0; },
        kInputWait))
        << "Enter does not reach the box";
    EXPECT_EQ(test_support::ClientWindowNamed(display, "Open").id, 0u)
        << "a second dialog opened behind the box";
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::FocusWithin(display, properties.id); }, kInputWait))
        << "the focus is not back on the parameter window";
    CloseAndFinish(run, dir, preview);
}

} // namespace
