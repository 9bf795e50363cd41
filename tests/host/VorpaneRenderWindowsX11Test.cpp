// `vorpane` under a window manager (openbox) during a File > Render, driven from outside
// through XTest as a user drives it:
// - the render's box at the end takes its click with the Super Preview's context menu open, and
//   closing the main window while it is up leaves it to be answered;
// - a Super Preview closed during the render comes back by Ctrl+Alt+F in the progress window;
// - the progress window minimised comes back, and the main window it took along with it;
// - an Esc typed after activating the main window cancels nothing;
// - on a screen of 1024 x 600, the Super Preview's Open dialog and the boxes it raises come above
//   the progress window with the focus, their buttons clicked.
// Each window is kept as a PNG in the test's folder (vorpane-wm-*.png).

#include "tests/host/VorpaneWindowManagerFixture.h"
#include "tests/support/XvfbScope.h"

#include <memory>
#include <unistd.h>

namespace {

using namespace vorpane_wm_test;

// The cases of the windows during a long File > Render (OpenALongRender).
class VorpaneRenderWindowsX11Test : public VorpaneWindowManagerX11Test {
protected:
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

} // namespace
