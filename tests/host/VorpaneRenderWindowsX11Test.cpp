// `vorpane` under a window manager (openbox) during a File > Render, driven from outside
// through XTest as a user drives it:
// - the render's box at the end takes its click with the Super Preview's context menu open, and
//   closing the main window while it is up leaves it to be answered;
// - a Super Preview closed during the render comes back by Ctrl+Alt+F in the progress window;
// - the progress window minimised comes back, and the main window it took along with it;
// - an Esc typed after activating the main window cancels nothing;
// - the Super Preview's parameter window keeps its size after full screen and back;
// - on a screen of 1024 x 600, the Super Preview's Open dialog and the boxes it raises come above
//   the progress window with the focus, their buttons clicked.
// Each window is kept as a PNG in the case's own picture folder (TestPicturePath)
// (vorpane-wm-*.png).

#include "tests/host/VorpaneWindowManagerFixture.h"
#include "tests/support/XvfbScope.h"

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using namespace vorpane_wm_test;

// The cases of the windows during a long File > Render (OpenALongRender).
class VorpaneRenderWindowsX11Test : public VorpaneWindowManagerX11Test {
protected:
    // Opens a scene of 3001 frames in `folder` (OpenALongRender), its Super Preview, runs
    // `first` (nothing when empty; it says whether it went well) and starts its File > Render:
    // the run (0 when any of it failed), its windows in `main`, `preview` and `progress`.
    pid_t StartALongRenderBesideThePreview(const TempFolder& folder, ServerWindow& main,
                                           ServerWindow& preview, ServerWindow& progress,
                                           const std::function<bool()>& first = {}) {
        const std::string dir = folder.Path().string();
        const pid_t run = OpenALongRender(folder, main);
        if (run <= 0) {
            return 0;
        }
        preview = OpenSuperPreview(main);
        EXPECT_NE(preview.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
        progress =
            preview.id != 0 && (!first || first()) ? StartTheLongRender(main, dir) : ServerWindow{};
        return progress.id != 0 ? run : 0;
    }
    // Cancels the render of the run `run` in `dir` by Esc in its progress window, answers its box,
    // expects the earlier frames kept, closes the main window and expects the run to end with 0.
    void CancelAndClose(pid_t run, const std::string& dir, const ServerWindow& main,
                        const ServerWindow& progress) {
        // Through the manager: a Super Preview shown meanwhile may lie over its title bar.
        FocusByTheManager(progress);
        test_support::XTestStrokeKey(display, XK_Escape);
        ASSERT_NE(test_support::WaitForClientWindow(display, "Render", false, kRunWait).id, 0u)
            << "Cancel is not heard; stderr:\n"
            << host_test::ReadFile(dir + "/stderr.txt");
        AnswerTheRenderBox(dir,
                           "vorpane: the render of the \"File\" menu was cancelled after frame ");
        ExpectTheEarlierFramesKept(dir);
        test_support::SendCloseRequest(display, main.id);
        ExpectRunEndsWell(run, dir);
        started = 0;
    }
};

// With the Super Preview's context menu open (it holds the mouse) when a File > Render ends, the
// render's box takes the click on its "OK": the menu is gone as the box comes. The main window
// closed while the box is up leaves the box to be answered; the run ends after it, with 0.
TEST_F(VorpaneRenderWindowsX11Test, TheRendersBoxTakesItsClickOverTheContextMenu) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenWithAFrameRange(folder, "menu", 300, main);
    ASSERT_GT(run, 0);
    const ServerWindow preview = OpenSuperPreview(main);
    ASSERT_NE(preview.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
    const ServerWindow progress = StartFileRender(
        main, dir, "Rendering frames 0 to 300 (301 frames)",
        [](const std::string& title) { return title.starts_with("Rendering frame "); });
    ASSERT_NE(progress.id, 0u);

    FocusByTitleBar(preview);
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    test_support::XTestClickAt(
        display, POINT{preview.x + preview.width / 2, preview.y + preview.height / 2}, Button3);
    const ServerWindow menu = test_support::WaitForNewTopWindow(display, before, kInputWait);
    ASSERT_NE(menu.id, 0u) << "a right click opens no menu";
    ASSERT_EQ(test_support::ClientWindowNamed(display, "Render").id, 0u)
        << "the render ended before the menu opened";

    const ServerWindow box = test_support::WaitForClientWindow(display, "Render", false, kRunWait);
    ASSERT_NE(box.id, 0u) << "no box after the render; stderr:\n"
                          << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return !Shown(menu.id); }, kInputWait))
        << "the menu stays drawn over the box";
    EXPECT_TRUE(test_support::WriteServerPng(
        display, ServerWindow{0, 0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)},
        "vorpane-wm-render-box-over-menu.png"));
    EXPECT_TRUE(WaitForOutput(dir, "rendered 301 frames", 1))
        << host_test::ReadFile(dir + "/stdout.txt") << host_test::ReadFile(dir + "/stderr.txt");
    test_support::SendCloseRequest(display, main.id);
    // The manager's close, and what the run made of it, in their own time.
    usleep(1500 * 1000);
    ASSERT_EQ(test_support::ClientWindowNamed(display, "Render").id, box.id)
        << "closing the main window took the box away unanswered; stderr:\n"
        << host_test::ReadFile(dir + "/stderr.txt");
    // Its one button, 14 dialog units high, 7 units above the bottom of its client area (the
    // progress window's client area is 66 units high).
    test_support::XTestClickAt(
        display, POINT{box.x + box.width / 2, box.y + box.height - progress.height * 14 / 66});
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return test_support::ClientWindowNamed(display, "Render").id == 0; },
        kInputWait))
        << "a click on its \"OK\" leaves the box";
    ExpectRunEndsWell(run, dir);
    started = 0;
    const std::string ended = host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_EQ(ended.find("no one to ask"), std::string::npos) << ended;
}

// The Super Preview closed during a long File > Render comes back by its shortcut (Ctrl+Alt+F)
// typed in the progress window, as the main window's viewports and menus take no input then; the
// render goes on, and Esc there cancels it.
TEST_F(VorpaneRenderWindowsX11Test, TheSuperPreviewComesBackDuringARender) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenALongRender(folder, main);
    ASSERT_GT(run, 0);
    const ServerWindow preview = OpenSuperPreview(main);
    ASSERT_NE(preview.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
    const ServerWindow progress = StartTheLongRender(main, dir);
    ASSERT_NE(progress.id, 0u);

    test_support::SendCloseRequest(display, preview.id);
    WaitGone("SuperPreview");
    FocusByTitleBar(progress);
    test_support::XTestStrokeKeys(display, {XK_Control_L, XK_Alt_L}, XK_f);
    const ServerWindow back = WaitForWindow("SuperPreview");
    ASSERT_NE(back.id, 0u) << "Ctrl+Alt+F brings the Super Preview back no more; stderr:\n"
                           << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_TRUE(FirstFrameMade(test_support::ServerWindowName(display, main.id)))
        << "the render stopped: " << test_support::ServerWindowName(display, main.id);

    // The progress window activated once the preview is up keeps the focus, however late the
    // run hears that the preview is shown.
    FocusByTheManager(progress);
    usleep(1000 * 1000);
    EXPECT_TRUE(FocusWithin(progress.id))
        << "the Super Preview took the focus back; " << test_support::FocusDescription(display);
    CancelAndClose(run, dir, main, progress);
}

// During a long File > Render the progress window, which has no minimise box, asked to be
// minimised all the same (the manager then minimises the main window with it): both come back, so
// that a window of the program stays on the screen and the render can be cancelled; Esc in the
// progress window then cancels it.
TEST_F(VorpaneRenderWindowsX11Test, TheProgressWindowMinimisedComesBackWithTheMainWindow) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenALongRender(folder, main);
    ASSERT_GT(run, 0);
    const ServerWindow progress = StartTheLongRender(main, dir);
    ASSERT_NE(progress.id, 0u);
    const ::Window mainFrame = FrameOf(display, main.id).id;
    const ::Window progressFrame = FrameOf(display, progress.id).id;

    XIconifyWindow(display, progress.id, DefaultScreen(display));
    XSync(display, False);
    // The manager's minimise, which may be undone before it is seen.
    static_cast<void>(test_support::WaitForServer(
        display, [&] { return !Shown(progressFrame); }, std::chrono::seconds(2)));
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return Shown(mainFrame) && Shown(progressFrame); }, kPlacementWait))
        << "the windows stay minimised; " << test_support::DescribeTopLevelWindows(display);
    EXPECT_TRUE(FirstFrameMade(test_support::ServerWindowName(display, main.id)));

    CancelAndClose(run, dir, main, progress);
}

// The progress window minimised during a long File > Render, by a request of its own or of the
// main window's (the manager minimises both either way), with the Super Preview open or not,
// comes back with the focus: an Esc typed then, with nothing else done, cancels the render.
TEST_F(VorpaneRenderWindowsX11Test, TheProgressWindowMinimisedComesBackWithTheFocus) {
    struct Case {
        bool byMain;
        bool preview;
    };
    for (const Case row :
         {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string(row.byMain ? "the main window" : "the progress window") +
                     " minimised" + (row.preview ? ", the Super Preview open" : ""));
        const bool byMain = row.byMain;
        TempFolder folder;
        const std::string dir = folder.Path().string();
        ServerWindow main;
        const pid_t run = OpenALongRender(folder, main);
        ASSERT_GT(run, 0);
        if (row.preview) {
            ASSERT_NE(OpenSuperPreview(main).id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
        }
        const ServerWindow progress = StartTheLongRender(main, dir);
        ASSERT_NE(progress.id, 0u);
        ASSERT_TRUE(test_support::WaitForServer(
            display, [&] { return FocusWithin(progress.id); }, kInputWait))
            << test_support::FocusDescription(display);
        const ::Window mainFrame = FrameOf(display, main.id).id;
        const ::Window progressFrame = FrameOf(display, progress.id).id;

        XIconifyWindow(display, byMain ? main.id : progress.id, DefaultScreen(display));
        XSync(display, False);
        static_cast<void>(test_support::WaitForServer(
            display, [&] { return !Shown(progressFrame); }, std::chrono::seconds(2)));
        ASSERT_TRUE(test_support::WaitForServer(
            display,
            [&] { return Shown(mainFrame) && Shown(progressFrame) && FocusWithin(progress.id); },
            kPlacementWait))
            << "the progress window is not back with the focus; "
            << test_support::FocusDescription(display) << "\n"
            << test_support::DescribeTopLevelWindows(display);
        // The focus stays there once the run and the manager are done with the restore.
        WaitSettledOn(progress);
        test_support::XTestStrokeKey(display, XK_Escape);
        ASSERT_NE(test_support::WaitForClientWindow(display, "Render", false, kInputWait).id, 0u)
            << "an Esc after the windows came back cancels nothing; "
            << test_support::FocusDescription(display);
        AnswerTheRenderBox(dir,
                           "vorpane: the render of the \"File\" menu was cancelled after frame ");
        test_support::SendCloseRequest(display, main.id);
        ExpectRunEndsWell(run, dir);
        started = 0;
    }
}

// The main window activated during a long File > Render (a click on its title bar) keeps the
// focus, its keys going nowhere: an Esc typed then, meant for the main window, leaves the render
// going; the progress window given the focus again, Esc there cancels it.
TEST_F(VorpaneRenderWindowsX11Test, AnEscAfterActivatingTheMainWindowCancelsNothing) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    const pid_t run = OpenALongRender(folder, main);
    ASSERT_GT(run, 0);
    const ServerWindow progress = StartTheLongRender(main, dir);
    ASSERT_NE(progress.id, 0u);
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return FocusWithin(progress.id); }, kInputWait))
        << test_support::FocusDescription(display);

    // The main window's title bar, left of the progress window.
    const ServerWindow frame = FrameOf(display, main.id);
    test_support::XTestClickAt(display, POINT{main.x + 40, (frame.y + main.y) / 2});
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return FocusWithin(main.id); }, kInputWait))
        << "the main window takes no focus; " << test_support::FocusDescription(display);
    // Where the focus stays once the run has heard of it.
    usleep(1000 * 1000);
    EXPECT_TRUE(FocusWithin(main.id)) << test_support::FocusDescription(display);
    test_support::XTestStrokeKey(display, XK_Escape);
    const ServerWindow box =
        test_support::WaitForClientWindow(display, "Render", false, std::chrono::seconds(3));
    EXPECT_EQ(box.id, 0u) << "an Esc typed after activating the main window cancelled the render";
    EXPECT_TRUE(FirstFrameMade(test_support::ServerWindowName(display, main.id)));

    CancelAndClose(run, dir, main, progress);
}

// The Super Preview full screen (Alt+Enter) over the progress window of a long File > Render: the
// window manager's switcher (Alt+Tab) brings the progress window above it with the focus, and
// Esc there cancels the render.
TEST_F(VorpaneRenderWindowsX11Test, TheSwitcherReachesTheProgressWindowOverAFullScreenPreview) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    ServerWindow preview;
    ServerWindow progress;
    const pid_t run = StartALongRenderBesideThePreview(folder, main, preview, progress);
    ASSERT_GT(run, 0);

    FocusByTitleBar(preview);
    test_support::XTestStrokeKey(display, XK_Return, XK_Alt_L);
    // The full-screen picture, a window of its own.
    ServerWindow full;
    ASSERT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            for (const ServerWindow& named :
                 test_support::ClientWindowsNamed(display, "SuperPreview", true)) {
                if (named.width >= DisplayWidth(display, 0) && FocusWithin(named.id)) {
                    full = named;
                }
            }
            return full.id != 0;
        },
        kInputWait))
        << "Alt+Enter makes no full-screen preview; " << test_support::FocusDescription(display);
    SwitchByTheManager();
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return AnswerableOver(progress.id, full.id); }, kPlacementWait))
        << "the switcher does not bring the progress window with the focus; "
        << test_support::FocusDescription(display) << "\n"
        << test_support::DescribeTopLevelWindows(display);
    WaitSettledOn(progress);
    EXPECT_TRUE(test_support::WriteServerPng(
        display, ServerWindow{0, 0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)},
        "vorpane-wm-switch-over-full-screen.png"));
    // The main window, hidden under the picture and held by the progress window, switched to
    // (the manager's switcher, a task bar) hands its activation on to the progress window.
    FocusByTheManager(full);
    ActivateByTheManager(main);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return AnswerableOver(progress.id, full.id); }, kPlacementWait))
        << "the main window switched to leaves the progress window out of reach; "
        << test_support::FocusDescription(display) << "\n"
        << test_support::DescribeTopLevelWindows(display);
    WaitSettledOn(progress);
    test_support::XTestStrokeKey(display, XK_Escape);
    const ServerWindow box =
        test_support::WaitForClientWindow(display, "Render", false, kInputWait);
    ASSERT_NE(box.id, 0u) << "Esc in the progress window cancels nothing; "
                          << test_support::FocusDescription(display);
    // The render's box comes above the full-screen picture with the focus.
    ExpectAnswerableOver(box, full, "the render's box");
    AnswerTheRenderBox(dir, "vorpane: the render of the \"File\" menu was cancelled after frame ");
    ExpectTheEarlierFramesKept(dir);
    test_support::SendCloseRequest(display, main.id);
    ExpectRunEndsWell(run, dir);
    started = 0;
}

// A screen of 1024 x 600 pixels, a netbook's (an X server of the test's own).
class VorpaneSmallestScreenWindowManagerX11Test : public VorpaneRenderWindowsX11Test {
protected:
    void SetUp() override {
        server = std::make_unique<test_support::XvfbScope>(1024, 600);
        ASSERT_TRUE(server->Running()) << "no Xvfb of the test's own";
        VorpaneRenderWindowsX11Test::SetUp();
    }
    void TearDown() override {
        VorpaneRenderWindowsX11Test::TearDown();
        server.reset();
    }

    // The point of a dialog of `width` x `height` dialog units whose client area is `client`, at
    // (`x`, `y`) in those units.
    static POINT AtUnits(const ServerWindow& client, int width, int height, int x, int y) {
        return POINT{client.x + client.width * x / width, client.y + client.height * y / height};
    }

    // The client window `client` where the manager has put it once its picture is steady.
    ServerWindow Placed(const ServerWindow& client) {
        WaitForSteadyPicture(FrameOf(display, client.id));
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, client.id, &attributes);
        ServerWindow placed{client.id, 0, 0, attributes.width, attributes.height};
        ::Window child = 0;
        XTranslateCoordinates(display, client.id, DefaultRootWindow(display), 0, 0, &placed.x,
                              &placed.y, &child);
        return placed;
    }

    // Waits at most a second (many frames' time) for the server to show `client` otherwise than
    // `before` (its picture of ServerPixels): the window drew what it took.
    bool RedrawnWithinASecond(const ServerWindow& client, const std::vector<uint8_t>& before) {
        return test_support::WaitForServer(
            display, [&] { return test_support::ServerPixels(display, client) != before; },
            std::chrono::seconds(1));
    }

    // Ctrl+A and Ctrl+C in the focused field: the text it put on the clipboard.
    std::string CopyField() {
        test_support::XTestStrokeKeys(display, {XK_Control_L}, XK_a);
        return CopyFocused();
    }

    std::unique_ptr<test_support::XvfbScope> server;
};

// On that screen the Super Preview's Open dialog, opened during a long File > Render, comes above
// the progress window with the focus, its buttons in reach of the mouse, and so do the boxes of
// what it opens: a stream file that does not load ("OpenLpv failed!", the preview's) and a name no
// file has ("File not found", the dialog's own, the focus back in the dialog after it), each
// answered by a click on its "OK"; "Open" and "Cancel" are clicked. The render goes on
// throughout, and Esc in the progress window then cancels it.
TEST_F(VorpaneSmallestScreenWindowManagerX11Test, TheSuperPreviewsBoxesDuringARenderAreInReach) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    std::ofstream(folder.PathOf("damaged.lpv")) << "not a stream of laser frames";
    // The run works in the folder, where the dialog opens.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const pid_t run = OpenALongRender(folder, main);
    std::filesystem::current_path(working);
    ASSERT_GT(run, 0);
    const ServerWindow preview = OpenSuperPreview(main);
    ASSERT_NE(preview.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
    const ServerWindow progress = StartTheLongRender(main, dir);
    ASSERT_NE(progress.id, 0u);

    // The dialog is 280 x 176 dialog units: "Open" at (223, 137) and "Cancel" at (223, 155),
    // both 50 x 14. A box's one button, 14 units high, stands 7 units above the bottom of its
    // client area, in the middle.
    struct Case {
        const char* typed;
        const char* box;
        bool prefix;
        const char* png;
    };
    const Case cases[] = {
        {"damaged.lpv", "OpenLpv failed", true, "vorpane-wm-smallest-open-failed.png"},
        {"missing.lpv", "Open", false, "vorpane-wm-smallest-file-not-found.png"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.typed);
        FocusByTitleBar(preview);
        test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
        ServerWindow open = WaitForWindow("Open");
        ASSERT_NE(open.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
        ExpectAnswerableOver(open, progress, "the Open dialog");
        open = Placed(open);
        EXPECT_TRUE(test_support::WriteServerPng(display, ServerWindow{0, 0, 0, 1024, 600},
                                                 "vorpane-wm-smallest-open-during-render.png"));
        // The name field has the focus.
        test_support::XTestType(display, row.typed);
        test_support::XTestClickAt(display, AtUnits(open, 280, 176, 248, 144));
        ServerWindow box;
        EXPECT_TRUE(test_support::WaitForServer(
            display,
            [&] {
                for (const ServerWindow& named :
                     test_support::ClientWindowsNamed(display, row.box, row.prefix)) {
                    box = named.id != open.id ? named : box;
                }
                return box.id != 0;
            },
            kInputWait));
        ASSERT_NE(box.id, 0u) << "a click on \"Open\" raises no box; "
                              << test_support::DescribeTopLevelWindows(display);
        ExpectAnswerableOver(box, progress, "the box");
        box = Placed(box);
        const ::Window shown = FrameOf(display, box.id).id;
        EXPECT_TRUE(
            test_support::WriteServerPng(display, ServerWindow{0, 0, 0, 1024, 600}, row.png));
        test_support::XTestClickAt(
            display, POINT{box.x + box.width / 2, box.y + box.height - open.height * 14 / 176});
        EXPECT_TRUE(test_support::WaitForServer(
            display, [&] { return !Shown(shown); }, kInputWait))
            << "a click on its \"OK\" leaves the box";
        if (!row.prefix) {
            // The dialog's own box: the dialog stays, with the focus; "Cancel" closes it.
            EXPECT_TRUE(test_support::WaitForServer(
                display, [&] { return FocusWithin(open.id); }, kInputWait))
                << "the focus is not back on the dialog; "
                << test_support::FocusDescription(display);
            test_support::XTestClickAt(display, AtUnits(open, 280, 176, 248, 162));
        }
        WaitGone("Open");
    }
    const int at = FrameInTitle(test_support::ServerWindowName(display, main.id));
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] { return FrameInTitle(test_support::ServerWindowName(display, main.id)) > at; },
        kRunWait))
        << "the render stands still: " << test_support::ServerWindowName(display, main.id);
    CancelAndClose(run, dir, main, progress);
}

// The Super Preview's Open dialog, opened during a long File > Render, draws what it takes at
// once: a name typed shows in its field (and is there: Ctrl+C copies it), and Up shows the
// parent folder, each within a second, while the render goes on.
TEST_F(VorpaneSmallestScreenWindowManagerX11Test, TheOpenDialogDuringARenderDrawsWhatItTakes) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    ServerWindow preview;
    ServerWindow progress;
    // The run works in the folder, where the dialog opens.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const pid_t run = StartALongRenderBesideThePreview(folder, main, preview, progress);
    std::filesystem::current_path(working);
    ASSERT_GT(run, 0);

    FocusByTitleBar(preview);
    test_support::XTestStrokeKey(display, XK_o, XK_Control_L);
    ServerWindow open = WaitForWindow("Open");
    ASSERT_NE(open.id, 0u) << host_test::ReadFile(dir + "/stderr.txt");
    ExpectAnswerableOver(open, progress, "the Open dialog");
    open = Placed(open);
    std::vector<uint8_t> shown = test_support::ServerPixels(display, open);
    // The name field has the focus.
    test_support::XTestType(display, "typed.lpv");
    EXPECT_TRUE(RedrawnWithinASecond(open, shown)) << "the name typed is not drawn";
    EXPECT_EQ(CopyField(), "typed.lpv");
    WaitForSteadyPicture(open);
    shown = test_support::ServerPixels(display, open);
    // "Up" at (224, 5), 49 x 14 dialog units.
    test_support::XTestClickAt(display, AtUnits(open, 280, 176, 248, 12));
    EXPECT_TRUE(RedrawnWithinASecond(open, shown)) << "the parent folder is not drawn";
    EXPECT_TRUE(test_support::WriteServerPng(display, ServerWindow{0, 0, 0, 1024, 600},
                                             "vorpane-wm-smallest-open-drawn.png"));
    EXPECT_TRUE(FirstFrameMade(test_support::ServerWindowName(display, main.id)));
    // "Cancel" at (223, 155).
    test_support::XTestClickAt(display, AtUnits(open, 280, 176, 248, 162));
    WaitGone("Open");
    CancelAndClose(run, dir, main, progress);
}

// The Super Preview's context menu, opened during a long File > Render, moves its highlight with
// each Down at once.
TEST_F(VorpaneSmallestScreenWindowManagerX11Test, TheContextMenuDuringARenderDrawsItsHighlight) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    ServerWindow preview;
    ServerWindow progress;
    const pid_t run = StartALongRenderBesideThePreview(folder, main, preview, progress);
    ASSERT_GT(run, 0);

    FocusByTitleBar(preview);
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    test_support::XTestClickAt(
        display, POINT{preview.x + preview.width / 2, preview.y + preview.height / 2}, Button3);
    const ServerWindow menu = test_support::WaitForNewTopWindow(display, before, kInputWait);
    ASSERT_NE(menu.id, 0u) << "a right click opens no menu";
    WaitForSteadyPicture(menu);
    for (int down = 1; down <= 3; ++down) {
        SCOPED_TRACE(down);
        const std::vector<uint8_t> shown = test_support::ServerPixels(display, menu);
        test_support::XTestStrokeKey(display, XK_Down);
        EXPECT_TRUE(RedrawnWithinASecond(menu, shown)) << "the highlight does not move";
    }
    EXPECT_TRUE(test_support::WriteServerPng(display, ServerWindow{0, 0, 0, 1024, 600},
                                             "vorpane-wm-smallest-menu-drawn.png"));
    test_support::XTestStrokeKey(display, XK_Escape);
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return !Shown(menu.id); }, kInputWait))
        << "Esc leaves the menu";
    CancelAndClose(run, dir, main, progress);
}

// The Super Preview's parameter window (P), opened before a long File > Render, keeps its size
// when the preview goes full screen (Alt+Enter) and back (Esc) during the render: the progress
// window, over which it then lies in part, makes it no shorter.
TEST_F(VorpaneSmallestScreenWindowManagerX11Test, ThePropertiesKeepTheirSizeAfterFullScreen) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ServerWindow main;
    ServerWindow preview;
    ServerWindow progress;
    ServerWindow properties;
    const pid_t run = StartALongRenderBesideThePreview(folder, main, preview, progress, [&] {
        FocusByTitleBar(preview);
        test_support::XTestStrokeKey(display, XK_p);
        properties = WaitForWindow("SuperPreview Properties");
        properties = properties.id != 0 ? Placed(properties) : properties;
        return properties.id != 0;
    });
    ASSERT_GT(run, 0);

    FocusByTitleBar(preview);
    test_support::XTestStrokeKey(display, XK_Return, XK_Alt_L);
    // The preview, full screen or not, with the focus.
    const auto focused = [&](bool full) {
        for (const ServerWindow& named :
             test_support::ClientWindowsNamed(display, "SuperPreview", true)) {
            if ((named.width >= DisplayWidth(display, 0)) == full && FocusWithin(named.id)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return focused(true); }, kInputWait))
        << "Alt+Enter makes no full-screen preview; " << test_support::FocusDescription(display);
    test_support::XTestStrokeKey(display, XK_Escape);
    // The windowed preview made again takes the focus once the manager has shown it.
    ASSERT_TRUE(test_support::WaitForServer(
        display, [&] { return focused(false) && Shown(FrameOf(display, properties.id).id); },
        kInputWait))
        << "Esc does not end full screen; " << test_support::FocusDescription(display);
    // Its client window's size as the server has it.
    const auto size = [&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, properties.id, &attributes);
        return POINT{attributes.width, attributes.height};
    };
    EXPECT_TRUE(test_support::WaitForServer(
        display, [&] { return size().x == properties.width && size().y == properties.height; },
        kPlacementWait))
        << "the parameter window was " << properties.width << " x " << properties.height << "; now "
        << size().x << " x " << size().y << "\n"
        << test_support::DescribeTopLevelWindows(display);
    EXPECT_TRUE(test_support::WriteServerPng(display, ServerWindow{0, 0, 0, 1024, 600},
                                             "vorpane-wm-smallest-properties-back.png"));
    CancelAndClose(run, dir, main, progress);
}

} // namespace
