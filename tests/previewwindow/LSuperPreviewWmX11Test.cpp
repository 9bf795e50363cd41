// The Super Preview window under a window manager (openbox on the program's own Xvfb,
// tests/scripts/with-xvfb.sh --wm), driven as a user drives it through the server: resized by
// the manager, full screen and back, its open and save dialogs, files dragged from another
// program, and the clipboard shared with another program. Each case keeps a PNG of the window.

#include "platform/controls/Dialog.h"
#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gl/Wgl.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "platform/win/Find.h"
#include "platform/win/RegistryBackend.h"
#include "platform/win/Time.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "tests/previewwindow/PluginResourcesScope.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

// After gtest and the window's headers: X11's macros (None, Bool) would clash with their names.
#include "tests/support/TestPictures.h"
#include "tests/support/XSelectionPeers.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace preview_window_test;
using test_support::ServerWindow;

constexpr std::chrono::seconds kServerWait{30};
// The most messages one look at the queue runs: a window that plays has always a frame due.
constexpr int kPumpLimit = 200;
// The messages run between two looks at the server while a window is waited for: few, since
// each may draw a frame of the whole screen.
constexpr int kPumpStep = 8;

class LSuperPreviewWmX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh --wm";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
        globals = std::make_unique<LSuperPreviewParsGlobals>();
        // The published values the window takes: the tests' drawing switches (no fog to build
        // at each new window).
        LSuperPreviewPars pars;
        pars.ReadFromValues();
        SetDrawingSwitches(pars);
        pars.PushToValues(0xFFFF);
        preview = MakePreview();
        // The window's own clock: the overlay's edit display ends and the cursor hides on time,
        // after which the frame timer stops (a manual clock would keep it running).
        preview->FrameClock().SetTickSource([] { return static_cast<int>(timeGetTime() / 10); });
        preview->Player().Sound().SetDevice("null");
        ASSERT_TRUE(OpenClient(*preview, 320, 240, 100, 120));
        preview->SetTitle("SuperPreview");
        ASSERT_NE(Shown().id, 0u) << "the manager shows no window";
        // Wakes the message loops, so that they look at the server's news at least every 50 ms.
        wake = SetTimer(nullptr, 0, 50, nullptr);
    }
    void TearDown() override {
        KillTimer(nullptr, wake);
        KillTimer(nullptr, userTimer);
        PlayingUser() = nullptr;
        preview.reset();
        DriverPumpUntilIdle(kPumpLimit);
        globals.reset();
        static_cast<void>(SetRegistryBackend(std::move(previousRegistry)));
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    // The window's X window as the manager shows it.
    ServerWindow Shown() {
        ServerWindow found;
        test_support::WaitForServer(
            display,
            [&] {
                DriverPumpUntilIdle(kPumpStep);
                found = test_support::ClientWindowNamed(display, "SuperPreview", true);
                return found.id != 0;
            },
            kServerWait);
        return found;
    }

    // Runs the thread's messages until `done` holds (the fixture's timer wakes the wait every
    // 50 ms); false, and a failure, when it does not within 30 s.
    static bool Until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kServerWait;
        MSG message{};
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline ||
                GetMessageA(&message, nullptr, 0, 0) <= 0) {
                ADD_FAILURE() << "not within 30 s";
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return true;
    }

    // Records a stream file of a minute in the folder; its path.
    std::string Stream(const std::string& name) {
        const std::string path = folder.PathOf(name.c_str());
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(test_support::RecordSquareStream(path, 60'000'000));
        return path;
    }

    // A key stroke through the server, with modifiers held around it.
    void Stroke(KeySym key, std::initializer_list<KeySym> held = {}) {
        for (KeySym modifier : held) {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
        }
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
        for (auto it = held.end(); it != held.begin();) {
            --it;
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
        }
        XFlush(display);
    }

    // Gives the window the keyboard: a click makes it the active window (the stream files
    // written before may have left the keyboard with none of its windows), the focus follows.
    void Focus() {
        const ServerWindow shown = Shown();
        test_support::XTestClickAt(display, POINT{shown.x + 5, shown.y + 5});
        EXPECT_TRUE(Until([&] { return GetActiveWindow() == preview->GetSafeHwnd(); }));
        SetFocus(preview->GetSafeHwnd());
    }

    // How many pixels of the server's rectangle are lit (any channel above 40).
    int Lit(const ServerWindow& area) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                                  static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return -1;
        }
        int lit = 0;
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                lit += ((pixel & 0xFF) > 40 || ((pixel >> 8) & 0xFF) > 40 ||
                        ((pixel >> 16) & 0xFF) > 40)
                           ? 1
                           : 0;
            }
        }
        XDestroyImage(image);
        return lit;
    }

    // The screen rectangle of a dialog's control (or of its list's row showing `row`).
    static POINT CentreOf(HWND dialog, int id, const std::string& row = "") {
        HWND control = GetDlgItem(dialog, id);
        RECT rect{};
        if (row.empty()) {
            GetClientRect(control, &rect);
        } else {
            const auto index = SendMessageA(control, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(row.c_str()));
            SendMessageA(control, LB_GETITEMRECT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&rect));
        }
        POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(control, &centre);
        return centre;
    }

    // A user at the server: the next step is played once its condition holds in the active
    // window (a dialog or a box over it), each step input through the server; after the last,
    // nothing more, and after 30 s the window is cancelled.
    struct Step {
        std::function<bool(HWND)> ready;
        std::function<void(HWND)> act;
    };
    struct User {
        LSuperPreviewWmX11Test* test = nullptr;
        std::vector<Step> steps;
        size_t next = 0;
        std::chrono::steady_clock::time_point deadline;
    };
    static bool PlayUser(HWND window, void* data) {
        auto* user = static_cast<User*>(data);
        if (user->next >= user->steps.size()) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= user->deadline) {
            // A step that never became ready: the dialog goes, so that the case ends.
            ADD_FAILURE() << "step " << user->next << " never came, in \"" << Caption(window)
                          << "\"";
            user->next = user->steps.size();
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        // A step waits until the window it works in is shown on the server, where it clicks.
        if (user->test->OnServer(window) && user->steps[user->next].ready(window)) {
            user->steps[user->next++].act(window);
        }
        return false; // The input comes through the server.
    }
    // Whether the server shows the window where the layer has it.
    bool OnServer(HWND window) {
        const ServerWindow shown = test_support::ClientWindowNamed(display, Caption(window));
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        return shown.id != 0 && shown.x == origin.x && shown.y == origin.y;
    }
    // The steps run from a thread timer, which the modal loops dispatch also while the window
    // behind keeps drawing (its frame timer may never leave their queue dry).
    void Play(User& user, std::vector<Step> steps) {
        user.test = this;
        user.next = 0;
        user.steps = std::move(steps);
        user.deadline = std::chrono::steady_clock::now() + kServerWait;
        PlayingUser() = &user;
        KillTimer(nullptr, userTimer);
        userTimer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            if (PlayingUser() != nullptr && GetActiveWindow() != nullptr) {
                static_cast<void>(PlayUser(GetActiveWindow(), PlayingUser()));
            }
        });
    }
    static User*& PlayingUser() {
        static User* user = nullptr;
        return user;
    }
    static std::string Caption(HWND window) {
        char text[256] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
    static std::string Text(HWND dialog, int id) {
        char text[MAX_PATH] = {};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    void Click(POINT at, int clicks = 1) {
        for (int i = 0; i < clicks; ++i) {
            test_support::XTestClickAt(display, at);
        }
    }

    Display* display = nullptr;
    std::unique_ptr<RegistryBackend> previousRegistry;
    std::unique_ptr<LSuperPreviewParsGlobals> globals; // the published values the window uses
    std::unique_ptr<LSuperPreview> preview;
    TempFolder folder;
    UINT_PTR wake = 0;
    UINT_PTR userTimer = 0;
};

// Resized by the manager, the window's GL picture (a grey background of the window's shape)
// fills the new client area on the server, and the frame's size shows the new size.
TEST_F(LSuperPreviewWmX11Test, ThePictureFillsTheWindowTheManagerResized) {
    const ImageBytes png = EncodeFlatRgbPng(40, 30, 160);
    const std::string grey = folder.PathOf("grey.png");
    std::ofstream(grey, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    XArray<XAString<char>> list;
    ASSERT_TRUE(list.Append(XAString<char>(grey.c_str())));
    ASSERT_TRUE(preview->Player().OpenDroppedFiles(list, true));
    const ServerWindow before = Shown();
    // The size text shows for a second after the window is sized: the window's clock stands
    // still from here, so that a loaded machine's slow resize cannot hide it before it is read.
    static int frozenTicks;
    frozenTicks = static_cast<int>(timeGetTime() / 10);
    preview->FrameClock().SetTickSource([] { return frozenTicks; });
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = before.id;
    event.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
    event.xclient.format = 32;
    constexpr long kStaticGravity = 10;
    constexpr long kSizeFields = (1L << 10) | (1L << 11);
    event.xclient.data.l[0] = kStaticGravity | kSizeFields | (2L << 12);
    event.xclient.data.l[3] = 640;
    event.xclient.data.l[4] = 480;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    EXPECT_TRUE(Until([&] {
        RECT client{};
        GetClientRect(preview->GetSafeHwnd(), &client);
        return client.right == 640 && client.bottom == 480;
    }));
    preview->RedrawNow();
    EXPECT_EQ(preview->FrameClock().GetFrameInfoText(), "640 x 480");
    preview->FrameClock().SetTickSource([] { return static_cast<int>(timeGetTime() / 10); });
    const ServerWindow after{before.id, before.x, before.y, 640, 480};
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return Lit(after) > 640 * 480 * 95 / 100; }, kServerWait))
        << Lit(after) << " of " << 640 * 480 << " lit";
    const ServerWindow corner{before.id, before.x + 320, before.y + 240, 320, 240};
    EXPECT_GT(Lit(corner), 320 * 240 * 95 / 100) << "the part the window grew by";
    EXPECT_TRUE(CaptureWindowToPng(
        preview->GetSafeHwnd(), test_support::TestPicturePath("preview-wm-resized.png").c_str()));
}

// Full screen and back three times (Alt+Enter and Esc, Ctrl+F3 and Esc through the server): the
// window runs on with its play-list and its pause; the manager is asked for full screen; a size
// the screen does not offer shows the picture at that size in the middle.
TEST_F(LSuperPreviewWmX11Test, FullScreenAndBackKeepThePlayList) {
    ASSERT_TRUE(preview->Player().AddFile(Stream("a.lpv").c_str()));
    ASSERT_TRUE(preview->Player().AddFile(Stream("b.lpv").c_str()));
    preview->Pause();
    ASSERT_EQ(preview->Player().GetPlayListCount(), 2);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Row {
        const char* name;
        KeySym key;
        std::initializer_list<KeySym> held;
        bool centred; // the picture at 640 x 480 in the middle of the screen
    };
    const Row rows[] = {
        {"Alt+Enter", XK_Return, {XK_Alt_L}, false},
        {"Ctrl+F3", XK_F3, {XK_Control_L}, true},
        {"Alt+Enter again", XK_Return, {XK_Alt_L}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Focus();
        Stroke(row.key, row.held);
        ServerWindow full;
        EXPECT_TRUE(Until([&] {
            full = test_support::ClientWindowNamed(display, "SuperPreview", true);
            return ShowsFullScreen(*preview) && full.width == screenWidth &&
                   full.height == screenHeight;
        }));
        preview->RedrawNow();
        if (row.centred) {
            // Black around the picture, whose middle shows the stream's status line.
            const ServerWindow above{full.id, 0, 0, screenWidth, (screenHeight - 480) / 2};
            const ServerWindow middle{full.id, (screenWidth - 640) / 2, (screenHeight - 480) / 2,
                                      640, 480};
            EXPECT_EQ(Lit(above), 0);
            EXPECT_GT(Lit(middle), 0);
            EXPECT_TRUE(CaptureWindowToPng(
                preview->GetSafeHwnd(),
                test_support::TestPicturePath("preview-wm-centred.png").c_str()));
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, full.id, XInternAtom(display, "_NET_WM_STATE", False), 0, 16,
                           False, XA_ATOM, &type, &format, &count, &after, &data);
        bool fullScreenState = false;
        for (unsigned long i = 0; data != nullptr && i < count; ++i) {
            fullScreenState =
                fullScreenState || reinterpret_cast<Atom*>(data)[i] ==
                                       XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        }
        if (data != nullptr) {
            XFree(data);
        }
        EXPECT_TRUE(fullScreenState);

        Focus();
        Stroke(XK_Escape);
        EXPECT_TRUE(Until([&] {
            const ServerWindow back =
                test_support::ClientWindowNamed(display, "SuperPreview", true);
            return !ShowsFullScreen(*preview) && back.width == 320 && back.height == 240;
        }));
        EXPECT_EQ(preview->Player().GetPlayListCount(), 2);
        EXPECT_TRUE(preview->Player().Playback().IsOpen());
        EXPECT_TRUE(preview->Player().IsPaused());
    }
    EXPECT_TRUE(CaptureWindowToPng(preview->GetSafeHwnd(),
                                   test_support::TestPicturePath("preview-wm-back.png").c_str()));
}

// A client area the size of the screen (F8 here) keeps the frame inside the work area, the window
// smaller and moved as little as it needs; a small one after it (F2) puts the window back where
// it was, not at the screen's corner.
TEST_F(LSuperPreviewWmX11Test, ClientSizesKeepTheFrameInsideTheWorkArea) {
    RECT before{};
    ::GetWindowRect(preview->GetSafeHwnd(), &before);
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    Focus();
    Stroke(XK_F8);
    RECT frame{};
    EXPECT_TRUE(Until([&] {
        const ServerWindow shown = test_support::ClientWindowNamed(display, "SuperPreview", true);
        ::GetWindowRect(preview->GetSafeHwnd(), &frame);
        return frame.right - frame.left == screen.right && shown.width > 320 &&
               shown.y + shown.height <= screen.bottom && shown.x + shown.width <= screen.right;
    }));
    EXPECT_GE(frame.left, screen.left);
    EXPECT_GE(frame.top, screen.top);
    EXPECT_LE(frame.right, screen.right);
    EXPECT_LE(frame.bottom, screen.bottom);
    Focus();
    Stroke(XK_F2);
    EXPECT_TRUE(Until([&] {
        const ServerWindow shown = test_support::ClientWindowNamed(display, "SuperPreview", true);
        ::GetWindowRect(preview->GetSafeHwnd(), &frame);
        return shown.width == 320 && shown.height == 240;
    }));
    EXPECT_EQ(frame.left, before.left);
    EXPECT_EQ(frame.top, before.top);
}

// The playback bar and the parameter window opened while the picture is full screen go, when full
// screen ends, where they open beside the windowed window (another window at the same place
// shows where); hiding the window hides them, and showing it shows them again where they were.
TEST_F(LSuperPreviewWmX11Test, TheOwnedWindowsFollowTheirWindow) {
    const PluginResourcesScope resources;
    std::unique_ptr<LSuperPreview> windowed = MakePreview();
    ASSERT_TRUE(OpenClient(*windowed, 320, 240, 100, 120));
    ASSERT_TRUE(windowed->ShowPlaybackControl());
    ASSERT_TRUE(windowed->OpenParameterWindow());
    RECT barBeside{};
    RECT parametersBeside{};
    GetWindowRect(windowed->GetPlaybackBar()->GetSafeHwnd(), &barBeside);
    GetWindowRect(windowed->GetParameterWindow()->GetSafeHwnd(), &parametersBeside);
    windowed.reset();

    ASSERT_TRUE(preview->SetFullScreen(true));
    EXPECT_TRUE(Until([&] { return ShowsFullScreen(*preview); }));
    ASSERT_TRUE(preview->ShowPlaybackControl());
    ASSERT_TRUE(preview->OpenParameterWindow());
    const HWND bar = preview->GetPlaybackBar()->GetSafeHwnd();
    const HWND parameters = preview->GetParameterWindow()->GetSafeHwnd();
    Focus();
    Stroke(XK_Escape);
    EXPECT_TRUE(Until([&] { return !ShowsFullScreen(*preview); }));
    const auto expectPlaces = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::pair<HWND, RECT> places[] = {{bar, barBeside}, {parameters, parametersBeside}};
        for (const auto& [window, beside] : places) {
            RECT at{};
            GetWindowRect(window, &at);
            EXPECT_EQ(std::make_pair(at.left, at.top), std::make_pair(beside.left, beside.top));
        }
    };
    expectPlaces("full screen ended");

    // Hidden with the window (as the host's Ctrl+Alt+F hides it), and shown with it.
    preview->DestroyOrHide(false);
    EXPECT_EQ(IsWindowVisible(bar), FALSE);
    EXPECT_EQ(IsWindowVisible(parameters), FALSE);
    ASSERT_TRUE(preview->Open(nullptr, nullptr));
    EXPECT_NE(IsWindowVisible(bar), FALSE);
    EXPECT_NE(IsWindowVisible(parameters), FALSE);
    expectPlaces("shown again");
}

// E opens the playback bar and leaves the keys with the picture: P then opens the parameter
// window.
TEST_F(LSuperPreviewWmX11Test, TheKeysStayWithThePictureAsTheBarOpens) {
    const PluginResourcesScope resources;
    Focus();
    Stroke(XK_e);
    EXPECT_TRUE(Until([&] {
        return preview->GetPlaybackBar() &&
               IsWindowVisible(preview->GetPlaybackBar()->GetSafeHwnd()) != FALSE;
    }));
    Stroke(XK_p);
    EXPECT_TRUE(Until([&] { return static_cast<bool>(preview->GetParameterWindow()); }))
        << "P did not reach the picture";
}

// Ctrl+O opens the dialog on the server: a folder entered by a double click (its row and the
// folder shown in the Linux form), a file clicked, Open clicked, and the file plays; Cancel
// changes nothing.
TEST_F(LSuperPreviewWmX11Test, TheOpenDialogChoosesAStreamThroughTheServer) {
    Stream("shows/b.lpv");
    Stream("shows/a.lpv");
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    User user;
    Play(user, {{[](HWND dialog) { return Caption(dialog) == "Open"; },
                 [&](HWND dialog) { Click(CentreOf(dialog, lst1, "shows/"), 2); }},
                // The folder reads as a Linux path.
                {[&](HWND dialog) { return Text(dialog, stc1) == folder.PathOf("shows"); },
                 [&](HWND dialog) { Click(CentreOf(dialog, lst1, "b.lpv")); }},
                {[](HWND dialog) { return Text(dialog, edt1) == "b.lpv"; },
                 [&](HWND dialog) {
                     EXPECT_TRUE(CaptureWindowToPng(
                         dialog, (before + "/preview-wm-open-dialog.png").c_str()));
                     Click(CentreOf(dialog, IDOK));
                 }}});
    Focus();
    Stroke(XK_o, {XK_Control_L});
    EXPECT_TRUE(Until([&] { return preview->Player().Playback().IsOpen(); }));
    EXPECT_EQ(user.next, 3u);
    EXPECT_EQ(preview->GetCaption(), "SuperPreview - b.lpv");

    Play(user, {{[](HWND dialog) { return Caption(dialog) == "Open"; },
                 [&](HWND dialog) { Click(CentreOf(dialog, IDCANCEL)); }}});
    Focus();
    Stroke(XK_o, {XK_Control_L});
    EXPECT_TRUE(Until([&] { return user.next == 1; }));
    DriverPumpUntilIdle(kPumpLimit);
    EXPECT_EQ(preview->GetCaption(), "SuperPreview - b.lpv");
    EXPECT_EQ(preview->Player().GetPlayListCount(), 1);
    std::filesystem::current_path(before);
    EXPECT_TRUE(CaptureWindowToPng(preview->GetSafeHwnd(),
                                   test_support::TestPicturePath("preview-wm-opened.png").c_str()));
}

// Saving the settings over a file asks first: "No" keeps the dialog and the file, Cancel then
// saves nothing; "Yes" replaces it.
TEST_F(LSuperPreviewWmX11Test, TheSaveDialogAsksBeforeItReplacesAFile) {
    const std::string look = folder.PathOf("look.lpp");
    std::ofstream(look) << "old";
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const auto choose = [&](HWND dialog) {
        return Caption(dialog) == "Save As" && GetDlgItem(dialog, lst1) != nullptr;
    };
    const auto isBox = [](HWND box) {
        return Caption(box) == "Save As" && GetDlgItem(box, lst1) == nullptr;
    };
    User user;
    Play(user, {{choose, [&](HWND dialog) { Click(CentreOf(dialog, lst1, "look.lpp")); }},
                {[](HWND dialog) { return Text(dialog, edt1) == "look.lpp"; },
                 [&](HWND dialog) { Click(CentreOf(dialog, IDOK)); }},
                {isBox, [&](HWND box) { Click(CentreOf(box, IDNO)); }},
                {choose, [&](HWND dialog) { Click(CentreOf(dialog, IDCANCEL)); }}});
    EXPECT_FALSE(preview->SaveSettings(""));
    EXPECT_EQ(user.next, 4u);
    std::ifstream kept(look);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");

    Play(user, {{choose, [&](HWND dialog) { Click(CentreOf(dialog, lst1, "look.lpp")); }},
                {[](HWND dialog) { return Text(dialog, edt1) == "look.lpp"; },
                 [&](HWND dialog) { Click(CentreOf(dialog, IDOK)); }},
                {isBox, [&](HWND box) { Click(CentreOf(box, IDYES)); }}});
    EXPECT_TRUE(preview->SaveSettings(""));
    EXPECT_EQ(user.next, 3u);
    EXPECT_GT(std::filesystem::file_size(look), 3u);
    std::filesystem::current_path(before);
}

// A stream typed in the Open dialog under a folder that is a file is refused in the system's
// words, in a box over the dialog on the server; the dialog stays, and its Cancel opens nothing.
TEST_F(LSuperPreviewWmX11Test, TheOpenDialogSaysAFolderThatIsAFile) {
    const std::string stream = Stream("a.lpv");
    const auto isDialog = [](HWND dialog) {
        return Caption(dialog) == "Open" && GetDlgItem(dialog, lst1) != nullptr;
    };
    std::string said;
    User user;
    Play(user,
         {{isDialog,
           [&](HWND dialog) {
               SetDlgItemTextA(dialog, edt1, (stream + "/b.lpv").c_str());
               Click(CentreOf(dialog, IDOK));
           }},
          {[](HWND box) { return Caption(box) == "Open" && GetDlgItem(box, lst1) == nullptr; },
           [&](HWND box) {
               said = Text(box, 0xFFFF);
               EXPECT_TRUE(CaptureWindowToPng(
                   box,
                   test_support::TestPicturePath("preview-wm-open-not-a-directory.png").c_str()));
               Click(CentreOf(box, IDOK));
           }},
          {isDialog, [&](HWND dialog) { Click(CentreOf(dialog, IDCANCEL)); }}});
    Focus();
    Stroke(XK_o, {XK_Control_L});
    EXPECT_TRUE(
        Until([&] { return user.next == 3 && GetActiveWindow() == preview->GetSafeHwnd(); }));
    EXPECT_EQ(said, stream + "\nNot a directory.\nCheck the path and try again.");
    EXPECT_FALSE(preview->Player().Playback().IsOpen());
}

// Two stream files and a folder dragged from another program: the play-list holds them all in
// natural order.
TEST_F(LSuperPreviewWmX11Test, FilesDroppedByAnotherProgramFormThePlayList) {
    const std::string show10 = Stream("show10.lpv");
    const std::string show9 = Stream("show9.lpv");
    const std::string a2 = Stream("more/a2.lpv");
    const std::string a1 = Stream("more/a1.lpv");
    const ServerWindow shown = Shown();
    const std::string uris =
        "file://" + show10 + "\r\nfile://" + show9 + "\r\nfile://" + folder.PathOf("more") + "\r\n";
    auto drag = std::async(std::launch::async, [&] {
        return test_support::DragFiles(shown.id, shown.x + 50, shown.y + 50, uris);
    });
    EXPECT_TRUE(Until([&] {
        return drag.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
               preview->Player().GetPlayListCount() == 4;
    }));
    EXPECT_TRUE(drag.get().succeeded);
    std::vector<std::string> played;
    for (int i = 0; i < preview->Player().GetPlayListCount(); ++i) {
        played.emplace_back(preview->Player().Playback().PlayList().Entry(i).path.CStr());
    }
    EXPECT_EQ(played, (std::vector<std::string>{WindowsPath(a1), WindowsPath(a2),
                                                WindowsPath(show9), WindowsPath(show10)}));
    EXPECT_TRUE(CaptureWindowToPng(
        preview->GetSafeHwnd(), test_support::TestPicturePath("preview-wm-dropped.png").c_str()));
}

// Ctrl+C puts the window's picture on the server's clipboard, which another program reads as a
// PNG of the same pixels; a PNG another program copied pastes (Ctrl+V) as background 1.
TEST_F(LSuperPreviewWmX11Test, TheClipboardCarriesPicturesBothWays) {
    // The driver's line stays on the picture (the size shown after an edit ends on the clock).
    preview->FrameClock().ShowInfos(true, false, false);
    preview->FrameClock().SetGlInfoLevel(1);
    preview->RedrawNow();
    Focus();
    Stroke(XK_c, {XK_Control_L});
    EXPECT_TRUE(Until([&] {
        return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) != None;
    }));
    const PreviewPicture shown = Capture(*preview);
    auto read =
        std::async(std::launch::async, [] { return test_support::ReadClipboard("image/png"); });
    EXPECT_TRUE(
        Until([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const test_support::ClipboardRead png = read.get();
    ASSERT_TRUE(png.answered);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, png.data.data(), png.data.size()), 0);
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    ASSERT_EQ(static_cast<int>(image.width), shown.width);
    ASSERT_EQ(static_cast<int>(image.height), shown.height);
    int differences = 0;
    int lit = 0;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const uint8_t* got = pixels.data() + (static_cast<size_t>(y) * shown.width + x) * 4;
            differences += std::memcmp(got, shown.At(x, y), 3) != 0 ? 1 : 0;
            lit += shown.Lit(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(lit, 50) << "the overlay's text";

    {
        const ImageBytes copied = EncodeFlatRgbPng(64, 48, 120);
        test_support::ClipboardOwner owner("image/png", copied);
        ASSERT_TRUE(owner.Owns());
        Focus();
        Stroke(XK_v, {XK_Control_L});
        EXPECT_TRUE(Until([&] { return preview->Textures().UserBackground(0).HasData(); }));
        EXPECT_EQ(owner.Served(), 1);
    }
    EXPECT_TRUE(CaptureWindowToPng(preview->GetSafeHwnd(),
                                   test_support::TestPicturePath("preview-wm-pasted.png").c_str()));
}

} // namespace
