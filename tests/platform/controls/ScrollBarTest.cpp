// Scroll bars (a window's own and the control) and trackbars: ranges, gestures held and played
// from the modal idle hook, their repeats and keys, and what the parent hears.

#include "platform/controls/ScrollBar.h"

#include "platform/controls/CommonControls.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/user/Input.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "tests/support/ManualMilliseconds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Scroll and trackbar notifications a parent hears, as "code@position".
Names g_scrolls;

LRESULT ScrollRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
        g_scrolls.push_back(std::to_string(LOWORD(wParam)) + "@" + std::to_string(HIWORD(wParam)));
        // A scroll bar control is moved as a window moves its view: a line or a page at a time.
        if (auto* control = reinterpret_cast<HWND>(lParam)) {
            const int steps[] = {-1, 1, -10, 10};
            if (LOWORD(wParam) <= SB_PAGEDOWN) {
                SetScrollPos(control, SB_CTL, GetScrollPos(control, SB_CTL) + steps[LOWORD(wParam)],
                             TRUE);
            }
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LPCSTR ScrollClass() {
    static const LPCSTR name = [] {
        WNDCLASSA registration{};
        registration.lpfnWndProc = &ScrollRecorder;
        registration.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        registration.lpszClassName = "ScrollRecorder";
        RegisterClassA(&registration);
        return "ScrollRecorder";
    }();
    return name;
}

// Input played inside a modal gesture, one step per idle call: moves, then the release.
struct Gesture {
    std::vector<POINT> moves;
    POINT release{};
    size_t step = 0;
};

bool PlayGesture(HWND, void* data) {
    auto* gesture = static_cast<Gesture*>(data);
    if (gesture->step < gesture->moves.size()) {
        const POINT point = gesture->moves[gesture->step++];
        DriverMoveMouse(point.x, point.y);
        return true;
    }
    if (gesture->step == gesture->moves.size()) {
        ++gesture->step;
        DriverMouseButton(VK_LBUTTON, false, gesture->release.x, gesture->release.y);
        return true;
    }
    return false;
}

// A window's vertical bar: clamping, and the codes of each gesture.
TEST(ScrollBarTest, RangeClampingAndGestures) {
    HWND top = CreateWindowExA(0, ScrollClass(), "top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 240,
                               nullptr, nullptr, nullptr, nullptr);
    HWND pane = CreateWindowExA(0, ScrollClass(), "pane", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0,
                                117, 200, top, nullptr, nullptr, nullptr);
    ASSERT_NE(pane, nullptr);
    SetForegroundWindow(top);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 200, 0};
    EXPECT_EQ(SetScrollInfo(pane, SB_VERT, &info, TRUE), 90);
    info = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(pane, SB_VERT, &info));
    EXPECT_EQ(info.nMax, 99);
    EXPECT_EQ(info.nPage, 10u);
    EXPECT_EQ(info.nPos, 90);
    EXPECT_EQ(SetScrollPos(pane, SB_VERT, -5, FALSE), 90);
    EXPECT_EQ(GetScrollPos(pane, SB_VERT), 0);
    EXPECT_FALSE(GetScrollInfo(pane, SB_CTL, &info));
    // The bar is 17 pixels wide at x 100..117 of the top window's client, 200 high: arrows of 17,
    // a track of 166, a thumb of 16 at position 0.
    const int x = 100 + 108;
    struct Row {
        const char* name;
        int y; // Press, in the pane's client coordinates.
        std::vector<int> moves;
        Names codes;
    };
    const Row rows[] = {
        {"up arrow", 5, {}, {"0@0", "8@0"}},
        {"down arrow", 195, {}, {"1@0", "8@0"}},
        {"track below the thumb", 100, {}, {"3@0", "8@0"}},
        {"thumb dragged", 20, {30, 183}, {"5@6", "5@90", "4@90", "8@0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetScrollPos(pane, SB_VERT, 0, TRUE);
        g_scrolls.clear();
        Gesture gesture;
        for (int y : row.moves) {
            gesture.moves.push_back(POINT{x, 100 + y});
        }
        gesture.release = POINT{x, 100 + (row.moves.empty() ? row.y : row.moves.back())};
        SetModalIdleHook(&PlayGesture, &gesture);
        DriverMouseButton(VK_LBUTTON, true, x, 100 + row.y);
        DriverPumpUntilIdle();
        SetModalIdleHook(nullptr, nullptr);
        EXPECT_EQ(g_scrolls, row.codes);
    }
    DestroyWindow(top);
}

// Steps played inside a held press, one per idle call: the clock moved on (the repeat timer's
// WM_TIMER comes when due), the pointer moved, then the release.
struct HeldPress {
    struct Step {
        DWORD advance;
        POINT move; // {-1, -1}: stays
    };
    std::vector<Step> steps;
    POINT release{};
    size_t at = 0;
};

bool PlayHeldPress(HWND, void* data) {
    auto* held = static_cast<HeldPress*>(data);
    if (held->at < held->steps.size()) {
        const HeldPress::Step& step = held->steps[held->at++];
        if (step.move.x >= 0) {
            DriverMoveMouse(step.move.x, step.move.y);
        }
        ManualMilliseconds::Advance(step.advance);
        return true;
    }
    if (held->at++ == held->steps.size()) {
        DriverMouseButton(VK_LBUTTON, false, held->release.x, held->release.y);
        return true;
    }
    return false;
}

// A scroll bar control: its own range (empty at first) and messages, a held arrow and a held
// track repeating on the timer (the track until the thumb reaches the pointer), and its keys;
// the parent hears it all with the control in lParam.
TEST(ScrollBarTest, ControlMessagesAutoRepeatAndKeys) {
    ManualMilliseconds clock;
    HWND top = CreateWindowExA(0, ScrollClass(), "top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 240,
                               nullptr, nullptr, nullptr, nullptr);
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_VERT, 0,
                               0, 17, 200, top, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SetForegroundWindow(top);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &info));
    EXPECT_EQ(info.nMax, 0) << "a control's range starts empty";
    EXPECT_FALSE(GetScrollInfo(top, SB_CTL, &info)) << "no scroll bar control";
    EXPECT_EQ(SendMessageA(bar, SBM_SETRANGE, 0, 99), 0);
    info = SCROLLINFO{sizeof(SCROLLINFO), SIF_PAGE | SIF_POS, 0, 0, 10, 500, 0};
    EXPECT_EQ(SendMessageA(bar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info)), 90);
    int low = -1;
    int high = -1;
    SendMessageA(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 99);
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 0, TRUE), 90);
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 0);

    // The bar fills the control: arrows of 17, a track of 166, a thumb of 16 travelling 150
    // pixels over 90 positions.
    const int x = 100 + 8;
    struct Row {
        const char* name;
        int y; // Press, in the control's client coordinates.
        std::vector<HeldPress::Step> steps;
        int codes; // How many of the press's code the parent hears before SB_ENDSCROLL.
        int position;
    };
    const POINT stays{-1, -1};
    const Row rows[] = {
        {"down arrow held: repeats from 200 ms, every 50 ms, not off the arrow",
         195,
         {{199, stays},
          {1, stays},
          {50, stays},
          {0, POINT{x, 100 + 100}},
          {50, stays},
          {50, stays}},
         3,
         3},
        {"track held: pages until the thumb reaches the pointer",
         120,
         {{200, stays},
          {50, stays},
          {50, stays},
          {50, stays},
          {50, stays},
          {50, stays},
          {50, stays}},
         6,
         60},
        {"released before the first repeat", 5, {{150, stays}}, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetScrollPos(bar, SB_CTL, row.name[0] == 'r' ? 1 : 0, TRUE);
        g_scrolls.clear();
        HeldPress held;
        held.steps = row.steps;
        held.release = POINT{x, 100 + row.y};
        SetModalIdleHook(&PlayHeldPress, &held);
        DriverMouseButton(VK_LBUTTON, true, x, 100 + row.y);
        DriverPumpUntilIdle();
        SetModalIdleHook(nullptr, nullptr);
        ASSERT_EQ(g_scrolls.size(), static_cast<size_t>(row.codes) + 1) << g_scrolls.size();
        EXPECT_EQ(g_scrolls.back(), "8@0");
        EXPECT_EQ(std::count(g_scrolls.begin(), g_scrolls.end(), g_scrolls.front()), row.codes);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), row.position);
    }

    // Keys of the focused bar.
    EXPECT_EQ(GetFocus(), bar) << "a press focuses a bar with WS_TABSTOP";
    g_scrolls.clear();
    DriverKeyStroke(VK_NEXT);
    DriverKeyStroke(VK_HOME);
    DriverPumpUntilIdle();
    EXPECT_EQ(g_scrolls, (Names{"3@0", "8@0", "6@0", "8@0"}));
    DestroyWindow(top);
}

// A box that comes up while an arrow is held takes the capture away (a render's box does): the
// press ends there, no repeat follows as the time goes on, and the parent hears the end.
TEST(ScrollBarTest, ACaptureTakenAwayEndsAHeldPress) {
    ManualMilliseconds clock;
    HWND top = CreateWindowExA(0, ScrollClass(), "top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 240,
                               nullptr, nullptr, nullptr, nullptr);
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 17, 200,
                               top, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SetForegroundWindow(top);
    SendMessageA(bar, SBM_SETRANGE, 0, 99);
    g_scrolls.clear();
    int idle = 0;
    SetModalIdleHook(
        [](HWND, void* data) {
            if ((*static_cast<int*>(data))++ > 0) {
                return false;
            }
            ReleaseCapture();
            ManualMilliseconds::Advance(400);
            return true;
        },
        &idle);
    // The down arrow, held.
    DriverMouseButton(VK_LBUTTON, true, 100 + 8, 100 + 195);
    DriverPumpUntilIdle();
    SetModalIdleHook(nullptr, nullptr);
    EXPECT_EQ(g_scrolls, (Names{"1@0", "8@0"}));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 1);
    DriverMouseButton(VK_LBUTTON, false, 100 + 8, 100 + 195);
    DriverPumpUntilIdle();
    DestroyWindow(top);
}

// A list box with WS_VSCROLL keeps its bar on its view, and the bar scrolls it.
TEST(ScrollBarTest, ListBoxDrivesItsBar) {
    HWND top = CreateWindowExA(0, ScrollClass(), "top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 240,
                               nullptr, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 120,
                                100, top, nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    const int itemHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(itemHeight, 0);
    MoveWindow(list, 0, 0, 120, 5 * itemHeight, TRUE);
    SetForegroundWindow(top);
    for (int i = 0; i < 20; ++i) {
        const std::string text = "item " + std::to_string(i);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    auto bar = [&] {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
        GetScrollInfo(list, SB_VERT, &info);
        return std::to_string(info.nMin) + ".." + std::to_string(info.nMax) + " page " +
               std::to_string(info.nPage) + " at " + std::to_string(info.nPos);
    };
    EXPECT_EQ(bar(), "0..19 page 5 at 0");
    SendMessageA(list, LB_SETCURSEL, 12, 0);
    EXPECT_EQ(bar(), "0..19 page 5 at 8");
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 8);

    // The bar's down arrow, then its track above the thumb.
    const int x = 100 + 120 - 8;
    DriverClick(VK_LBUTTON, x, 100 + 5 * itemHeight - 3);
    DriverPumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 9);
    EXPECT_EQ(bar(), "0..19 page 5 at 9");
    DriverClick(VK_LBUTTON, x, 100 + 20);
    DriverPumpUntilIdle();
    EXPECT_EQ(bar(), "0..19 page 5 at 4");
    SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(bar(), "0..19 page 5 at 15");
    // Items go at the end: the list shows its last page full, the thumb within the range.
    for (int i = 19; i >= 14; --i) {
        SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    }
    EXPECT_EQ(bar(), "0..13 page 5 at 9");
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 9);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(bar(), "0..0 page 1 at 0");

    // Without a bar the same.
    HWND bare = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 120, 5 * itemHeight,
                                top, nullptr, nullptr, nullptr);
    ASSERT_NE(bare, nullptr);
    for (int i = 0; i < 20; ++i) {
        const std::string text = "item " + std::to_string(i);
        SendMessageA(bare, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageA(bare, LB_SETTOPINDEX, 15, 0);
    for (int i = 19; i >= 14; --i) {
        SendMessageA(bare, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    }
    EXPECT_EQ(SendMessageA(bare, LB_GETTOPINDEX, 0, 0), 9);
    DestroyWindow(top);
}

// The trackbar: set positions clamp silently; drags, channel presses and keys notify and move.
TEST(TrackbarTest, GesturesAndClamping) {
    InitCommonControls();
    g_scrolls.clear();
    HWND top = CreateWindowExA(0, ScrollClass(), "top", WS_POPUP | WS_VISIBLE, 100, 100, 240, 60,
                               nullptr, nullptr, nullptr, nullptr);
    HWND bar =
        CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | TBS_NOTICKS | TBS_BOTH, 0,
                        0, 216, 24, top, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SetForegroundWindow(top);
    SendMessageA(bar, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
    SendMessageA(bar, TBM_SETPAGESIZE, 0, 3);
    SendMessageA(bar, TBM_SETPOS, TRUE, 20);
    EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 10);
    SendMessageA(bar, TBM_SETPOS, TRUE, 0);
    EXPECT_TRUE(g_scrolls.empty());
    // The channel runs from x 8 to 208: 20 pixels a step. Input goes to the window that holds the
    // capture when it is played, so each step is pumped.
    DriverMouseButton(VK_LBUTTON, true, 108, 112);
    DriverPumpUntilIdle();
    DriverMoveMouse(148, 112);
    DriverPumpUntilIdle();
    DriverMoveMouse(400, 112);
    DriverPumpUntilIdle();
    DriverMouseButton(VK_LBUTTON, false, 400, 112);
    DriverPumpUntilIdle();
    EXPECT_EQ(g_scrolls, (Names{"5@2", "5@10", "4@10", "8@10"}));
    g_scrolls.clear();
    DriverClick(VK_LBUTTON, 110, 112);
    DriverPumpUntilIdle();
    EXPECT_EQ(g_scrolls, (Names{"2@7", "8@7"}));
    g_scrolls.clear();
    DriverKeyStroke(VK_RIGHT);
    DriverKeyStroke(VK_HOME);
    DriverPumpUntilIdle();
    EXPECT_EQ(g_scrolls, (Names{"1@8", "8@8", "6@0", "8@0"}));
    EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 0);
    DestroyWindow(top);
}

} // namespace
