#include "host/RenderSetupWindow.h"

#include "host/ConsoleProgress.h"
#include "host/RenderProgressWindow.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/ScrollBar.h"
#include "platform/host/Interface.h"
#include "platform/host/Renderer.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

namespace {

HINSTANCE SetupPageModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

constexpr DWORD kSetupChild = WS_CHILD | WS_VISIBLE;
const DialogItemResource kSetupPageItems[] = {
    {"BUTTON", "Protect", 1118, kSetupChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 4, 60, 10},
    {"CustEdit", "", 1071, kSetupChild | WS_TABSTOP, 0, 4, 18, 30, 12},
    {"SpinnerControl", "", 1080, kSetupChild, 0, 35, 18, 7, 12},
};
const DialogResource kSetupPage = {
    DS_SETFONT, 0, 0, 0, 120, 34, "", nullptr, 8, "MS Sans Serif", kSetupPageItems, 3};

const void* SetupPageLookup(UINT type, UINT id, DWORD& size) {
    if (type == 5 && id == 171) {
        size = sizeof(kSetupPage);
        return &kSetupPage;
    }
    return nullptr;
}

struct SetupSettings {
    bool protect = false;
    float fps = 30.0f;
};

// A renderer's page: edits its own copy of the settings, which AcceptParams hands over.
class SetupPage final : public RendParamDlg {
public:
    SetupPage(IRendParams* rollup, SetupSettings& owner, int& deleted)
        : rollup(rollup), owner(owner), copy(owner), deleted(deleted) {
        window = rollup->AddRollupPage(SetupPageModule(), MAKEINTRESOURCEA(171), &Procedure,
                                       "Test Renderer", reinterpret_cast<LPARAM>(this));
    }
    void AcceptParams() override { owner = copy; }
    void DeleteThis() override {
        rollup->DeleteRollupPage(window);
        ++deleted;
        delete this;
    }

    static INT_PTR Procedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrA(page, GWLP_USERDATA, lParam);
            auto* self = reinterpret_cast<SetupPage*>(lParam);
            self->spinner = SetupFloatSpinner(page, 1080, 1071, 0.1f, 1000.0f, self->copy.fps);
            CheckDlgButton(page, 1118, self->copy.protect ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        }
        auto* self = reinterpret_cast<SetupPage*>(GetWindowLongPtrA(page, GWLP_USERDATA));
        if (self == nullptr) {
            return FALSE;
        }
        switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == 1118) {
                self->copy.protect = IsDlgButtonChecked(page, 1118) == BST_CHECKED;
            }
            return TRUE;
        case CC_SPINNER_CHANGE:
            self->copy.fps = reinterpret_cast<ISpinnerControl*>(lParam)->GetFVal();
            return TRUE;
        case WM_DESTROY:
            ReleaseISpinner(self->spinner);
            return TRUE;
        default:
            return FALSE;
        }
    }

    IRendParams* rollup;
    SetupSettings& owner;
    SetupSettings copy;
    int& deleted;
    HWND window = nullptr;
    ISpinnerControl* spinner = nullptr;
};

class SetupRenderer final : public Renderer {
public:
    explicit SetupRenderer(bool hasPage) : hasPage(hasPage) {}
    Class_ID ClassID() override { return Class_ID(0x5e7a1, 0x5e7a2); }
    void GetClassName(MSTR& name) override { name = "Setup Renderer"; }
    int Open(INode*, INode*, ViewParams*, RendParams&, HWND, DefaultLight*, int,
             RendProgressCallback*) override {
        return 1;
    }
    int Render(TimeValue, Bitmap*, FrameRendParams&, HWND, RendProgressCallback*,
               ViewParams*) override {
        return 1;
    }
    void Close(HWND, RendProgressCallback*) override {}
    void ResetParams() override {}
    RendParamDlg* CreateParamDialog(IRendParams* rollup, BOOL progress) override {
        asked = progress != FALSE ? 2 : 1;
        return hasPage ? new SetupPage(rollup, settings, deleted) : nullptr;
    }

    bool hasPage;
    SetupSettings settings;
    int asked = 0;
    int deleted = 0;
};

// The window holds the renderer's page; what the user changes there reaches the renderer only
// when the window is closed and the page accepted; the page goes with the window.
TEST(RenderSetupWindowTest, ThePageEditsACopyThatTheRendererTakesOnClosing) {
    SetModuleResources(SetupPageModule(), SetupPageLookup);
    SetupRenderer renderer(true);
    {
        host::RenderSetupWindow setup;
        ASSERT_TRUE(setup.Open(renderer, nullptr));
        EXPECT_EQ(renderer.asked, 1);
        ASSERT_NE(setup.Page(), nullptr);
        auto* page = static_cast<SetupPage*>(setup.Page());
        ASSERT_NE(page->window, nullptr);
        EXPECT_TRUE(IsChild(setup.Window(), page->window));
        ShowWindow(setup.Window(), SW_SHOW);
        DriverPumpUntilIdle();

        RECT box{};
        GetWindowRect(GetDlgItem(page->window, 1118), &box);
        DriverClick(VK_LBUTTON, box.left + 5, (box.top + box.bottom) / 2);
        RECT spin{};
        GetWindowRect(GetDlgItem(page->window, 1080), &spin);
        DriverClick(VK_LBUTTON, (spin.left + spin.right) / 2, spin.top + 2);
        // Headless, nobody closes the window: the run ends when the input is done.
        EXPECT_FALSE(setup.RunUntilClosed());
        EXPECT_FALSE(setup.Closed());
        EXPECT_TRUE(page->copy.protect);
        EXPECT_NEAR(page->copy.fps, 30.1f, 1e-3f);
        EXPECT_FALSE(renderer.settings.protect) << "taken before the page was accepted";
        // Closed as the X server closes it.
        PostMessageA(setup.Window(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(setup.RunUntilClosed());
        EXPECT_TRUE(setup.Closed());
        EXPECT_FALSE(IsWindowVisible(setup.Window()));
        setup.Accept();
        EXPECT_TRUE(renderer.settings.protect);
        EXPECT_NEAR(renderer.settings.fps, 30.1f, 1e-3f);
    }
    EXPECT_EQ(renderer.deleted, 1);

    host::RenderSetupWindow progress;
    ASSERT_TRUE(progress.Open(renderer, nullptr, true));
    EXPECT_EQ(renderer.asked, 2);
}

TEST(RenderSetupWindowTest, ARendererWithoutAPageLeavesTheWindowEmpty) {
    SetupRenderer renderer(false);
    host::RenderSetupWindow setup;
    ASSERT_TRUE(setup.Open(renderer, nullptr));
    EXPECT_EQ(setup.Page(), nullptr);
    // Only the window's own "OK" button beside its empty pane of pages.
    int children = 0;
    for (HWND child = GetWindow(setup.Window(), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        ++children;
        EXPECT_TRUE(child == GetDlgItem(setup.Window(), IDOK) ||
                    GetWindow(child, GW_CHILD) == nullptr);
    }
    EXPECT_EQ(children, 2);
    setup.Accept();
    PostMessageA(setup.Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(setup.RunUntilClosed());
}

// Esc closes the window as its close box does, wherever the focus is in it.
TEST(RenderSetupWindowTest, EscClosesTheWindow) {
    SetModuleResources(SetupPageModule(), SetupPageLookup);
    SetupRenderer renderer(true);
    for (const bool onPage : {false, true}) {
        SCOPED_TRACE(onPage ? "focus on the page" : "focus on the window");
        host::RenderSetupWindow setup;
        ASSERT_TRUE(setup.Open(renderer, nullptr));
        ShowWindow(setup.Window(), SW_SHOW);
        const auto* page = static_cast<SetupPage*>(setup.Page());
        ASSERT_NE(page, nullptr);
        SetFocus(onPage ? GetDlgItem(page->window, 1118) : setup.Window());
        DriverKeyStroke(VK_ESCAPE);
        EXPECT_TRUE(setup.RunUntilClosed());
        EXPECT_FALSE(IsWindowVisible(setup.Window()));
    }
}

// The program ending while the window is open (its main window closed: WM_QUIT) ends the
// window's loop, which leaves the quit to the loop that ends the program.
TEST(RenderSetupWindowTest, LeavesTheProgramsQuitToItsLoop) {
    SetModuleResources(SetupPageModule(), SetupPageLookup);
    SetupRenderer renderer(true);
    host::RenderSetupWindow setup;
    ASSERT_TRUE(setup.Open(renderer, nullptr));
    PostQuitMessage(7);
    EXPECT_FALSE(setup.RunUntilClosed());
    MSG message{};
    ASSERT_NE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE), FALSE)
        << "the window's loop took the program's quit";
    EXPECT_EQ(message.wParam, 7u);
}

// On a screen too short for its pages the window keeps its whole frame on the work area and
// "OK" in reach; the pages scroll under the "OK" row, by the wheel and by the bar, to the last
// one's bottom. A bad frame keeps the window open under a box that says it (Esc, OK and the
// close box alike) until it is put right.
TEST(RenderSetupWindowTest, FitsAShortScreenAndScrollsItsPages) {
    namespace ids = host::time_output;
    SetModuleResources(SetupPageModule(), SetupPageLookup);
    SetupRenderer renderer(true);
    DEVMODEA mode{};
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 200;
    ASSERT_EQ(ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr),
              DISP_CHANGE_SUCCESSFUL);
    struct Restore {
        ~Restore() { ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr); }
    } restore;
    host::RenderSetupWindow setup;
    ASSERT_TRUE(setup.Open(renderer, nullptr, false, host::SetupPages::kTimeOutputAndRenderer));
    ShowWindow(setup.Window(), SW_SHOW);
    DriverPumpUntilIdle();
    RECT frame{};
    GetWindowRect(setup.Window(), &frame);
    EXPECT_GE(frame.left, 0);
    EXPECT_GE(frame.top, 0);
    EXPECT_LE(frame.right, 640);
    EXPECT_LE(frame.bottom, 200);
    RECT ok{};
    GetWindowRect(GetDlgItem(setup.Window(), IDOK), &ok);
    EXPECT_GE(ok.top, frame.top);
    EXPECT_LE(ok.bottom, frame.bottom);
    const auto* page = static_cast<SetupPage*>(setup.Page());
    ASSERT_NE(page, nullptr);
    RECT pane{};
    GetWindowRect(GetParent(page->window), &pane);
    EXPECT_LE(pane.bottom, ok.top) << "the pages' pane above the \"OK\" row";
    RECT last{};
    GetWindowRect(page->window, &last);
    ASSERT_GT(last.bottom, pane.bottom) << "the pages are taller than the screen lets them be";

    // The wheel over a control of the page scrolls the pages up, the "OK" row stays.
    RECT box{};
    GetWindowRect(GetDlgItem(page->window, 1118), &box);
    const RECT before = last;
    DriverWheel(-WHEEL_DELTA, box.left + 2, (box.top + box.bottom) / 2);
    DriverPumpUntilIdle();
    GetWindowRect(page->window, &last);
    EXPECT_LT(last.top, before.top);
    RECT okNow{};
    GetWindowRect(GetDlgItem(setup.Window(), IDOK), &okNow);
    EXPECT_EQ(okNow.top, ok.top);
    // The bar to its end shows the last page's bottom.
    SendMessageA(GetParent(page->window), WM_VSCROLL, SB_BOTTOM, 0);
    GetWindowRect(page->window, &last);
    EXPECT_LE(last.bottom, pane.bottom);
    EXPECT_GT(last.bottom, pane.bottom - 16);

    // A step that is none: OK keeps the window open and says why.
    const HWND time = setup.TimeOutputPage();
    SetDlgItemTextA(time, ids::kNthEdit, "x");
    ScriptedResponder boxes({IDOK, IDOK});
    const ScopedResponder answering(boxes);
    SendMessageA(setup.Window(), WM_COMMAND, IDOK, 0);
    PostMessageA(setup.Window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(setup.RunUntilClosed());
    EXPECT_FALSE(setup.Closed());
    EXPECT_TRUE(IsWindowVisible(setup.Window()));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Render Setup");
    EXPECT_NE(boxes.Boxes()[0].text.find("Every Nth Frame 'x' is no whole number"),
              std::string::npos)
        << boxes.Boxes()[0].text;
    SetDlgItemTextA(time, ids::kNthEdit, "3");
    PostMessageA(setup.Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(setup.RunUntilClosed());
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

// The host's time output page stands above the renderer's and shows the host's frames; closing
// the window hands the host what it shows. A frame or a step that is no number, or a range that
// runs backwards, is refused with the reason and the host's frames stay; a range that is not
// rendered is not read.
TEST(RenderSetupWindowTest, TheTimeOutputPageShowsAndSetsTheHostsFrames) {
    namespace ids = host::time_output;
    SetModuleResources(SetupPageModule(), SetupPageLookup);
    SetupRenderer renderer(true);
    Interface* core = GetCOREInterface();
    core->ResetScene();
    const int tpf = GetTicksPerFrame();
    host::RenderFrames before;
    before.kind = host::RenderFrames::Kind::kRange;
    before.first = 2 * tpf;
    before.last = 8 * tpf;
    before.nth = 2;
    struct Case {
        const char* what;
        int radio;
        const char* first;
        const char* last;
        const char* nth;
        const char* error; // empty: taken
        host::RenderFrames::Kind kind;
        int firstFrame;
        int lastFrame;
        int step;
    };
    using K = host::RenderFrames::Kind;
    const Case cases[] = {
        {"a range that runs backwards", ids::kFramesRadio, "3", "-1", "1",
         "ends at frame -1, before its first frame 3", K::kRange, 2, 8, 2},
        {"a range taken", ids::kFramesRadio, " -3", "9 ", "1", "", K::kFrames, -3, 9, 1},
        {"the current frame", ids::kCurrentRadio, "x", "9", "5", "", K::kCurrent, 2, 8, 5},
        {"a first frame that is none", ids::kFramesRadio, "x", "9", "1",
         "The range's first frame 'x' is no whole number", K::kRange, 2, 8, 2},
        {"no step", ids::kRangeRadio, "2", "8", "0",
         "Every Nth Frame '0' is no whole number from 1", K::kRange, 2, 8, 2},
        {"a step too large", ids::kRangeRadio, "2", "8", "100001", "Every Nth Frame '100001'",
         K::kRange, 2, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        before.ToHost();
        host::RenderSetupWindow setup;
        ASSERT_TRUE(setup.Open(renderer, nullptr, false, host::SetupPages::kTimeOutputAndRenderer));
        const HWND page = setup.TimeOutputPage();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(setup.Page(), nullptr);
        RECT timeRect{};
        RECT rendererRect{};
        GetWindowRect(page, &timeRect);
        GetWindowRect(static_cast<SetupPage*>(setup.Page())->window, &rendererRect);
        EXPECT_LE(timeRect.bottom, rendererRect.top) << "above the renderer's page";
        // As the host holds them.
        EXPECT_EQ(IsDlgButtonChecked(page, ids::kRangeRadio), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(page, ids::kCurrentRadio), 0u);
        char text[32] = {};
        GetDlgItemTextA(page, ids::kRangeText, text, sizeof text);
        EXPECT_STREQ(text, "0 To 100");
        GetDlgItemTextA(page, ids::kFirstEdit, text, sizeof text);
        EXPECT_STREQ(text, "2");
        GetDlgItemTextA(page, ids::kLastEdit, text, sizeof text);
        EXPECT_STREQ(text, "8");
        GetDlgItemTextA(page, ids::kNthEdit, text, sizeof text);
        EXPECT_STREQ(text, "2");

        CheckRadioButton(page, ids::kCurrentRadio, ids::kFramesRadio, c.radio);
        SetDlgItemTextA(page, ids::kFirstEdit, c.first);
        SetDlgItemTextA(page, ids::kLastEdit, c.last);
        SetDlgItemTextA(page, ids::kNthEdit, c.nth);
        std::string error;
        EXPECT_EQ(setup.Accept(error), std::string(c.error).empty());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        const host::RenderFrames now = host::RenderFrames::FromHost();
        EXPECT_EQ(now.kind, c.kind);
        EXPECT_EQ(now.first, c.firstFrame * tpf);
        EXPECT_EQ(now.last, c.lastFrame * tpf);
        EXPECT_EQ(now.nth, c.step);
    }
    core->ResetScene();
}

// File > Render's progress window is at least as wide as its title, which names the render's
// frames, short or long; its texts and its button stay inside it. It is not topmost: a window of
// the Super Preview's the user works in, and the boxes it raises, come above it.
TEST(RenderProgressWindowTest, IsAsWideAsItsTitleAndNotTopmost) {
    for (const char* frames : {"frame 0", "frames 0 to 3000, every 2nd (1501 frames)",
                               "frames -1000000 to 1000000, every 1000th (2001 frames) of a long "
                               "show"}) {
        SCOPED_TRACE(frames);
        host::RenderProgressWindow progress(nullptr, frames);
        HWND window = progress.Window();
        ASSERT_NE(window, nullptr);
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_GE(client.right, CaptionClientWidth(window));
        for (const int id : {host::render_progress::kFrameText, host::render_progress::kFramesText,
                             host::render_progress::kStepText, IDCANCEL}) {
            RECT rect{};
            GetWindowRect(GetDlgItem(window, id), &rect);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
            EXPECT_GE(rect.left, 0) << id;
            EXPECT_LE(rect.right, client.right) << id;
        }
        EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    }
}

// Cancel pressed while a host frame runs is heard at the renderer's next step within it (a
// host frame of a sparse range paced by the laser's output holds thousands of laser frames,
// each a step that asks) once the window is asked again: the steps ask the window every 50 ms,
// not at each step, so steps on a clock that stands still go on, and the first step after the
// period aborts. The window says the frame under way was not made.
TEST(RenderProgressWindowTest, CancelIsHeardWithinAFrame) {
    std::FILE* null = std::fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    {
        ManualMilliseconds clock;
        host::ConsoleProgress console(null, true);
        host::RenderProgressWindow progress(nullptr, "frames 0 to 3000000, every 99999th");
        ASSERT_NE(progress.Window(), nullptr);
        console.SetWatcher(&progress);
        console.Start(31);
        console.Frame(0, 0);
        console.FrameDone();
        console.Frame(1, 99999);
        int steps = 0;
        for (; steps < 1000 && console.Progress(1, 100) == RENDPROG_CONTINUE; ++steps) {
            if (steps == 2) {
                PostMessageA(progress.Window(), WM_COMMAND, IDCANCEL, 0);
            }
        }
        EXPECT_EQ(steps, 1000) << "the window was asked again before its period";
        EXPECT_FALSE(progress.Cancelled());
        ManualMilliseconds::Advance(49);
        EXPECT_EQ(console.Progress(1, 100), RENDPROG_CONTINUE);
        ManualMilliseconds::Advance(1);
        EXPECT_EQ(console.Progress(1, 100), RENDPROG_ABORT);
        EXPECT_EQ(console.Progress(1, 100), RENDPROG_ABORT);
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_EQ(progress.FramesDone(), 1);
        EXPECT_EQ(progress.LastFrameDone(), 0);
        // A render that starts afterwards is not stopped by the earlier one's Cancel.
        host::RenderProgressWindow next(nullptr, "frames 0 to 3");
        console.SetWatcher(&next);
        console.Start(4);
        console.Frame(0, 0);
        EXPECT_EQ(console.Progress(1, 100), RENDPROG_CONTINUE);
        console.SetWatcher(nullptr);
    }
    std::fclose(null);
}

// The window shows the step the renderer names ("Rendering failed! Retry 3...") under the frames
// until the next frame starts, and counts the time it takes no input (a box of the render's over
// it).
TEST(RenderProgressWindowTest, ShowsTheStepAndCountsTheTimeHeld) {
    const auto text = [](HWND window, int id) {
        char said[256] = {};
        GetDlgItemTextA(window, id, said, sizeof said);
        return std::string(said);
    };
    host::RenderProgressWindow progress(nullptr, "frames 0 to 3 (4 frames)");
    HWND window = progress.Window();
    ASSERT_NE(window, nullptr);
    progress.FrameStarts(0, 4, 0);
    progress.StepNamed("Rendering failed! Retry 3...");
    EXPECT_EQ(text(window, host::render_progress::kStepText), "Rendering failed! Retry 3...");
    progress.FrameStarts(1, 4, 1);
    EXPECT_EQ(text(window, host::render_progress::kStepText), "");

    EXPECT_EQ(progress.TimeHeld().count(), 0);
    EnableWindow(window, FALSE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (progress.TimeHeld().count() == 0 && std::chrono::steady_clock::now() < deadline) {
    }
    EnableWindow(window, TRUE);
    const auto held = progress.TimeHeld();
    EXPECT_GT(held.count(), 0);
    EXPECT_EQ(progress.TimeHeld(), held) << "counted on once the window takes input again";
}

// A render's rate and the time a frame took leave out the time the render waited for the user
// in a box or a dialog it raised (the watcher's held time).
TEST(RenderProgressWindowTest, TheRateLeavesOutTheTimeInBoxes) {
    class HeldWatcher final : public host::RenderWatcher {
    public:
        void FrameStarts(int64_t, int64_t, int) override {}
        std::chrono::steady_clock::duration TimeHeld() override { return held; }
        std::chrono::steady_clock::duration held{};
    };
    std::FILE* said = std::tmpfile();
    ASSERT_NE(said, nullptr);
    {
        HeldWatcher watcher;
        host::ConsoleProgress console(said, false);
        console.SetWatcher(&watcher);
        console.Start(2);
        console.Frame(0, 0);
        // A box of 400 ms within the frame.
        constexpr auto kBox = std::chrono::milliseconds(400);
        const auto boxEnds = std::chrono::steady_clock::now() + kBox;
        while (std::chrono::steady_clock::now() < boxEnds) {
            std::this_thread::sleep_until(boxEnds);
        }
        watcher.held = kBox;
        console.FrameDone();
        console.SetWatcher(nullptr);
    }
    std::rewind(said);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, said), nullptr);
    std::fclose(said);
    double seconds = -1.0;
    ASSERT_EQ(std::sscanf(line, "frame 0 (1 of 2) rendered in %lf s", &seconds), 1) << line;
    EXPECT_LT(seconds, 0.2) << line;
}

} // namespace
