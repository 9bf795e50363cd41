/*
 * Drives a rollup window with window messages and simulated mouse and keyboard input, checking
 * layout, spinner behaviour and closing. Dialog templates come from Lookup, which the tests that
 * add pages register for Module() first and take away at their end. AddRollupPage passes the
 * address of a PageState to PageProc as the parameter of WM_INITDIALOG; PageProc sets up the
 * spinner there and later records its changes in the same object. The tests pump messages after
 * injected input and before they check its effect.
 */
#include "platform/host/Rollup.h"

#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/UiDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The address of a static serves as the module handle: it is not null and is the same on each
// call, so resources registered under it can be found again by AddRollupPage.
HINSTANCE Module() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The ids 1071 and 1080 must match those PageProc gives to SetupFloatSpinner. The button 1001 is
// there to take the focus away from the edit field.
const DialogItemResource kItems[] = {
    {"STATIC", "Fps:", 1000, kChild, 0, 4, 6, 20, 8},
    {"CustEdit", "", 1071, kChild | WS_TABSTOP, 0, 26, 4, 30, 12},
    {"SpinnerControl", "", 1080, kChild, 0, 57, 4, 7, 12},
    {"BUTTON", "Other", 1001, kChild | WS_TABSTOP, 0, 70, 4, 40, 12},
};
// The closing 4 is the length of kItems and has to change with it.
const DialogResource kPage = {DS_SETFONT,      0,      0, 0, 120, 30, "", nullptr, 8,
                              "MS Sans Serif", kItems, 4};

// A page wider and taller than the window it goes into.
const DialogResource kLargePage = {DS_SETFONT,      0,      0, 0, 320, 400, "", nullptr, 8,
                                   "MS Sans Serif", kItems, 4};

// Answers with a pointer to a DialogResource structure rather than template bytes. An id other
// than 171 and 173 gives null and leaves `size` untouched.
const void* Lookup(UINT type, UINT id, DWORD& size) {
    if (type == 5 && (id == 171 || id == 173)) {
        size = sizeof(DialogResource);
        return id == 171 ? &kPage : &kLargePage;
    }
    return nullptr;
}

// The page: its procedure sets up the spinner from its parameter and records the changes.
struct PageState {
    // Must be set before the page is added, because PageProc uses it without a check when a mouse
    // message arrives.
    IRendParams* rollup = nullptr;
    ISpinnerControl* spinner = nullptr;
    std::vector<float> changes;
    LPARAM initParameter = 0;
};

// The state pointer travels in the window's user data: WM_INITDIALOG stores it, and later messages
// read it back.
INT_PTR PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<PageState*>(GetWindowLongPtrA(page, GWLP_USERDATA));
    if (message == WM_INITDIALOG) {
        state = reinterpret_cast<PageState*>(lParam);
        SetWindowLongPtrA(page, GWLP_USERDATA, lParam);
        state->initParameter = lParam;
        // Range 0.1 to 1000, start value 30, step 0.1; the values expected in PageAndFloatSpinner
        // follow from these.
        state->spinner = SetupFloatSpinner(page, 1080, 1071, 0.1f, 1000.0f, 30.0f, 0.1f);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find no state yet.
    if (state == nullptr) {
        return FALSE;
    }
    // Passes the mouse on to the rollup and falls through, so the message still counts as not
    // handled.
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
        state->rollup->RollupMouseMessage(page, message, wParam, lParam);
    }
    if (message == CC_SPINNER_CHANGE) {
        EXPECT_EQ(LOWORD(wParam), 1080);
        state->changes.push_back(reinterpret_cast<ISpinnerControl*>(lParam)->GetFVal());
        return TRUE;
    }
    if (message == WM_DESTROY) {
        // Gives back what SetupFloatSpinner returned, while the page's window still exists.
        ReleaseISpinner(state->spinner);
        state->spinner = nullptr;
    }
    return FALSE;
}

// The window grows to hold its pages whole, below each other, with "OK" in its lower right
// corner under them; a page that fits leaves the window as it was.
TEST(RollupTest, TheWindowGrowsToHoldItsPages) {
    SetModuleResources(Module(), Lookup);
    RenderSetupRollup rollup;
    ASSERT_TRUE(rollup.Create(nullptr));
    // Measured before any page is added, as the reference for both later comparisons.
    RECT before{};
    GetClientRect(rollup.Window(), &before);
    PageState small;
    small.rollup = &rollup;
    ASSERT_NE(rollup.AddRollupPage(Module(), MAKEINTRESOURCEA(171), &PageProc, "small",
                                   reinterpret_cast<LPARAM>(&small)),
              nullptr);
    RECT client{};
    GetClientRect(rollup.Window(), &client);
    EXPECT_EQ(client.right, before.right);
    EXPECT_EQ(client.bottom, before.bottom);
    PageState large;
    large.rollup = &rollup;
    HWND page = rollup.AddRollupPage(Module(), MAKEINTRESOURCEA(173), &PageProc, "large",
                                     reinterpret_cast<LPARAM>(&large));
    ASSERT_NE(page, nullptr);
    GetClientRect(rollup.Window(), &client);
    RECT placed{};
    GetWindowRect(page, &placed);
    // GetWindowRect gives screen coordinates. The count of 2 converts the rectangle as two points,
    // its upper left and lower right corners.
    MapWindowPoints(nullptr, rollup.Window(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_GT(client.right, before.right);
    // The window ends 4 pixels right of the page; the button checked below keeps 8 pixels from the
    // right and bottom edges.
    EXPECT_EQ(client.right, placed.right + 4);
    RECT ok{};
    GetWindowRect(GetDlgItem(rollup.Window(), IDOK), &ok);
    MapWindowPoints(nullptr, rollup.Window(), reinterpret_cast<POINT*>(&ok), 2);
    EXPECT_EQ(ok.right, client.right - 8);
    EXPECT_EQ(ok.bottom, client.bottom - 8);
    EXPECT_GE(ok.top, placed.bottom + 4) << "OK below the pages";
    SetModuleResources(Module(), nullptr);
}

// A rollup page with a float spinner: steps per click and per pixel of drag, typed values taken
// on Enter or focus loss, clamping, CC_SPINNER_CHANGE after each, and a silent SetValue.
TEST(RollupTest, PageAndFloatSpinner) {
    SetModuleResources(Module(), Lookup);
    RenderSetupRollup rollup;
    ASSERT_TRUE(rollup.Create(nullptr));
    ShowWindow(rollup.Window(), SW_SHOW);
    PageState state;
    state.rollup = &rollup;
    HWND page = rollup.AddRollupPage(Module(), MAKEINTRESOURCEA(171), &PageProc, "vorPane max",
                                     reinterpret_cast<LPARAM>(&state));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(state.initParameter, reinterpret_cast<LPARAM>(&state));
    ASSERT_NE(state.spinner, nullptr);
    // Lookup knows no dialog 172, so adding it fails; the page count of 1 checked near the end
    // shows that nothing was left behind.
    EXPECT_EQ(rollup.AddRollupPage(Module(), MAKEINTRESOURCEA(172), &PageProc, "", 0), nullptr);
    DriverPumpUntilIdle();
    HWND spin = GetDlgItem(page, 1080);
    HWND edit = GetDlgItem(page, 1071);
    RECT rect{};
    GetWindowRect(spin, &rect);
    const int x = (rect.left + rect.right) / 2;
    auto pump = [] { DriverPumpUntilIdle(); };
    // Steps of 0.1 are not exact in binary floating point, so values are compared with a
    // tolerance.
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };

    // A click near the top steps up, 30.0 to 30.1; the next one, near the bottom, steps back down
    // to 30.0.
    DriverClick(VK_LBUTTON, x, rect.top + 2);
    pump();
    DriverClick(VK_LBUTTON, x, rect.bottom - 2);
    pump();
    // The press itself steps to 30.1. Moving from top + 2 to top - 3 is 5 pixels upwards, adding 5
    // x 0.1 for 30.6. The release adds no change, hence four in all.
    DriverMouseButton(VK_LBUTTON, true, x, rect.top + 2);
    pump();
    DriverMoveMouse(x, rect.top - 3);
    pump();
    DriverMouseButton(VK_LBUTTON, false, x, rect.top - 3);
    pump();
    ASSERT_EQ(state.changes.size(), 4u);
    EXPECT_TRUE(near(state.changes[0], 30.1f));
    EXPECT_TRUE(near(state.changes[1], 30.0f));
    EXPECT_TRUE(near(state.changes[2], 30.1f));
    EXPECT_TRUE(near(state.changes[3], 30.6f));
    char text[32] = {};
    GetWindowTextA(edit, text, sizeof(text));
    EXPECT_STREQ(text, "30.6");

    struct Row {
        const char* typed;
        int commit; // VK_RETURN, or VK_TAB to move the focus away
        bool notified;
        float value;
    };
    // 2000 and 0 are clamped to the ends of the range. "abc" is no number, so the value of the row
    // before it stays and no change is reported; the order of the rows matters for that.
    const Row rows[] = {{"2000", VK_RETURN, true, 1000.0f},
                        {"0", VK_TAB, true, 0.1f},
                        {"12.5", VK_RETURN, true, 12.5f},
                        {"abc", VK_TAB, false, 12.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // Cleared for each row, so that the count below belongs to this row's commit alone.
        state.changes.clear();
        SetFocus(edit);
        SetWindowTextA(edit, row.typed);
        if (row.commit == VK_TAB) {
            SetFocus(GetDlgItem(page, 1001));
        } else {
            DriverKeyStroke(VK_RETURN);
        }
        pump();
        EXPECT_EQ(state.changes.size(), row.notified ? 1u : 0u);
        EXPECT_TRUE(near(state.spinner->GetFVal(), row.value));
    }
    state.changes.clear();
    state.spinner->SetValue(5.0f, FALSE);
    EXPECT_TRUE(state.changes.empty());
    EXPECT_TRUE(near(state.spinner->GetFVal(), 5.0f));
    // Clamping applies to values set by code too: -3 becomes 0.1, and TRUE asks for the
    // notification.
    state.spinner->SetValue(-3.0f, TRUE);
    ASSERT_EQ(state.changes.size(), 1u);
    EXPECT_TRUE(near(state.changes[0], 0.1f));

    RECT pageRect{};
    GetWindowRect(page, &pageRect);
    // A spot in the page's lower right corner, clear of its controls, so the page itself gets the
    // mouse.
    DriverClick(VK_LBUTTON, pageRect.right - 3, pageRect.bottom - 3);
    pump();
    // Just the three messages of this click: the earlier clicks and the drag on the spinner did
    // not reach the page.
    EXPECT_EQ(rollup.MouseMessages(),
              (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(rollup.Pages().size(), 1u);
    rollup.DeleteRollupPage(page);
    EXPECT_FALSE(IsWindow(page));
    EXPECT_TRUE(rollup.Pages().empty());
    SetModuleResources(Module(), nullptr);
}

// The window's "OK" button closes it as its close box does: hidden, the rollup marked closed.
TEST(RollupTest, OkClosesTheWindow) {
    // No resources are registered here, since the button belongs to the window and not to a page.
    RenderSetupRollup rollup;
    ASSERT_TRUE(rollup.Create(nullptr));
    ShowWindow(rollup.Window(), SW_SHOW);
    DriverPumpUntilIdle();
    HWND ok = GetDlgItem(rollup.Window(), IDOK);
    ASSERT_NE(ok, nullptr);
    char text[8] = {};
    GetWindowTextA(ok, text, sizeof(text));
    EXPECT_STREQ(text, "OK");
    RECT rect{};
    GetWindowRect(ok, &rect);
    DriverClick(VK_LBUTTON, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    DriverPumpUntilIdle();
    // Closing hides the window without destroying it, so its handle can still be asked for its
    // visibility.
    EXPECT_TRUE(rollup.Closed());
    EXPECT_FALSE(IsWindowVisible(rollup.Window()));
}

} // namespace
