/*
 * Drives buttons, edits, list boxes, combo boxes, statics and tooltips with simulated input and
 * messages, and compares their state and the notifications their owner hears. Most tests use the
 * ControlsTest dialog: a Driver call supplies the input, DriverPumpUntilIdle delivers it, the
 * control notifies ParentProc, and ParentProc appends to global logs that the test reads. Those
 * logs outlive a test, so they are cleared before each step whose output is compared. The group
 * box test builds a dialog of its own, and the tooltip tests use plain owner windows, two of them
 * with a manual clock.
 */
#include "platform/controls/Controls.h"

#include "platform/classlib/Dlg.h"
#include "platform/classlib/Wnd.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/ScrollBar.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Clipboard.h"
#include "platform/user/GlobalMemory.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Entries are decimal "id:code" pairs in the order they arrive, so "10:0" is BN_CLICKED (0) from
// control 10. The code is read as an unsigned word: a negative one such as -2 appears as 65534.
Names g_commandLog;
// One itemState per WM_DRAWITEM. A button may be drawn more than once for one change, so the tests
// look at the last entry and not at the count.
std::vector<UINT> g_drawStates;
// The message and its lParam, which is the handle of the control asking. The fixture does not
// clear this list; a test that reads it has to clear it first.
std::vector<std::pair<UINT, LPARAM>> g_colourRequests;

// Records the commands the parent hears as "id:code" (focus notifications left out) and the
// states owner-drawn buttons are drawn in.
INT_PTR ParentProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const WORD code = HIWORD(wParam);
        // The filter compares only the code, not the class of the sender. It drops the focus codes
        // of edits, while LBN_SETFOCUS (4) and CBN_SETFOCUS (3) have other values and stay in the
        // log, which is why the list and combo tests expect them.
        if (code != EN_SETFOCUS && code != EN_KILLFOCUS) {
            g_commandLog.push_back(std::to_string(LOWORD(wParam)) + ":" + std::to_string(code));
        }
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        g_drawStates.push_back(item->itemState);
        FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
        return TRUE;
    }
    if (message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLOREDIT) {
        g_colourRequests.emplace_back(message, lParam);
        // FALSE from a dialog procedure means "not handled", so the control gets its default
        // colours; the request is only noted.
        return FALSE;
    }
    // TRUE for WM_INITDIALOG lets the dialog manager set the initial focus itself.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Positions and sizes are in dialog units. Radio buttons 12 and 13 form one group because WS_GROUP
// on 12 starts it and WS_GROUP on 14 starts the next. Field 21 is narrow and lacks ES_AUTOHSCROLL,
// so it can run out of room for typed text, unlike field 20.
const DialogItemResource kItems[] = {
    {"BUTTON", "Push", 10, kChild | WS_TABSTOP, 0, 4, 4, 50, 14},
    {"BUTTON", "Check", 11, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 22, 60, 10},
    {"BUTTON", "One", 12, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 4, 34, 60, 10},
    {"BUTTON", "Two", 13, kChild | BS_AUTORADIOBUTTON, 0, 4, 46, 60, 10},
    {"BUTTON", "Owner", 14, kChild | WS_TABSTOP | WS_GROUP | BS_OWNERDRAW, 0, 70, 4, 50, 14},
    {"EDIT", "", 20, kChild | WS_TABSTOP | ES_AUTOHSCROLL, 0, 70, 22, 60, 12},
    {"EDIT", "", 21, kChild | WS_TABSTOP, 0, 70, 38, 20, 12},
    {"EDIT", "fixed", 22, kChild | WS_TABSTOP | ES_READONLY, 0, 70, 54, 60, 12},
    {"STATIC", "", 30, kChild | SS_ETCHEDHORZ, 0, 4, 70, 120, 1},
    {"LISTBOX", "", 40, kChild | WS_TABSTOP | LBS_NOTIFY, WS_EX_CLIENTEDGE, 4, 76, 60, 40},
    {"COMBOBOX", "", 41, kChild | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 70, 76, 60, 60},
    {"COMBOBOX", "", 42, kChild | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 70, 96, 60, 60},
};
// The last member is the number of entries in kItems and is written by hand, so it has to change
// together with that table.
const DialogResource kControlsDialog = {WS_POPUP | WS_VISIBLE | DS_SETFONT,
                                        0,
                                        0,
                                        0,
                                        140,
                                        140,
                                        "Controls",
                                        nullptr,
                                        8,
                                        "MS Sans Serif",
                                        kItems,
                                        12};

// Gives each test a new dialog made from kControlsDialog, in the foreground and with empty command
// and draw logs, so no test depends on the checks, texts or items another one left.
class ControlsTest : public testing::Test {
protected:
    void SetUp() override {
        dialog = CreateDialogIndirectParamA(nullptr, &kControlsDialog, nullptr, &ParentProc, 0);
        ASSERT_NE(dialog, nullptr);
        SetForegroundWindow(dialog);
        DriverPumpUntilIdle();
        // Cleared only after the pump: creating and activating the dialog may already have sent
        // commands and drawn the owner-drawn button, and those entries would otherwise lead the
        // first comparison.
        g_commandLog.clear();
        g_drawStates.clear();
    }
    void TearDown() override {
        // Lets go of the button even when a failed assertion ended the test between press and
        // release, so that a held button is not carried into the next test.
        DriverMouseButton(VK_LBUTTON, false, 0, 0);
        DestroyWindow(dialog);
    }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    // The screen point at (dx, dy) from the control's top-left corner; negative: from the
    // bottom-right one.
    POINT At(int id, int dx, int dy) const {
        // Each axis picks its corner separately: At(20, -2, 5) is 2 left of the right edge and 5
        // below the top. The right and bottom of a window rectangle are exclusive, so -1 is the
        // last pixel still inside.
        RECT rect{};
        GetWindowRect(Item(id), &rect);
        return POINT{dx >= 0 ? rect.left + dx : rect.right + dx,
                     dy >= 0 ? rect.top + dy : rect.bottom + dy};
    }
    // Pumps after each half of a click, so a test can look at the control while the button is
    // still held.
    void Press(POINT point, bool down) {
        DriverMouseButton(VK_LBUTTON, down, point.x, point.y);
        DriverPumpUntilIdle();
    }

    HWND dialog = nullptr;
};

// Buttons: pushed while held over them, clicked on a release inside, nothing on a release
// outside; automatic checks and radio groups; states set by message never notify.
TEST_F(ControlsTest, ButtonStatesAndClicks) {
    // One press, a move out of the control, and a release either back inside or still outside.
    struct Row {
        const char* name;
        int id;
        bool releaseInside;
        Names log;
        UINT check; // After the release.
    };
    // The rows run on one dialog and build on each other: the first check box row leaves 11
    // checked, the second clears it again, and the third then shows that a release outside leaves
    // it unchecked.
    const Row rows[] = {
        {"push, released inside", 10, true, {"10:0"}, BST_UNCHECKED},
        {"push, released outside", 10, false, {}, BST_UNCHECKED},
        {"check box toggles", 11, true, {"11:0"}, BST_CHECKED},
        {"check box toggles back", 11, true, {"11:0"}, BST_UNCHECKED},
        {"check box released outside", 11, false, {}, BST_UNCHECKED},
        {"radio checked", 13, true, {"13:0"}, BST_CHECKED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_commandLog.clear();
        Press(At(row.id, 5, 5), true);
        EXPECT_NE(SendMessageA(Item(row.id), BM_GETSTATE, 0, 0) & BST_PUSHED, 0u);
        // The press alone moves the focus; no click has happened yet.
        EXPECT_EQ(GetFocus(), Item(row.id));
        // Leaving shows it released; coming back pushed again.
        DriverMoveMouse(At(row.id, -1, -1).x + 30, At(row.id, -1, -1).y + 30);
        DriverPumpUntilIdle();
        EXPECT_EQ(SendMessageA(Item(row.id), BM_GETSTATE, 0, 0) & BST_PUSHED, 0u);
        const POINT release = row.releaseInside ? At(row.id, 6, 6) : At(row.id, -1, -1);
        // For an outside release x becomes right - 1 + 30, which is 29 past the edge, while y
        // stays on the control's last row. The point is therefore outside in one direction only.
        Press(POINT{release.x + (row.releaseInside ? 0 : 30), release.y}, false);
        EXPECT_EQ(SendMessageA(Item(row.id), BM_GETSTATE, 0, 0) & BST_PUSHED, 0u);
        EXPECT_EQ(g_commandLog, row.log);
        EXPECT_EQ(SendMessageA(Item(row.id), BM_GETCHECK, 0, 0), row.check);
    }
    // The radio group: the other member was cleared; setting by message is silent.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 12), BST_UNCHECKED);
    g_commandLog.clear();
    CheckDlgButton(dialog, 12, BST_CHECKED);
    // Clears the range 12 to 13 and checks 12. This is the call that takes the check from 13,
    // which the last row of the table had set.
    CheckRadioButton(dialog, 12, 13, 12);
    SendMessageA(Item(10), BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 12), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 13), BST_UNCHECKED);
    EXPECT_TRUE(g_commandLog.empty());
    // Space presses and releases like the mouse.
    SetFocus(Item(11));
    // The table left check box 11 unchecked, so a single stroke must end in BST_CHECKED and a
    // single click.
    DriverKeyStroke(VK_SPACE);
    DriverPumpUntilIdle();
    EXPECT_EQ(g_commandLog, (Names{"11:0"}));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 11), BST_CHECKED);
}

// An owner-drawn button asks its parent to draw it in ODS_ states: selected while held, focused,
// disabled; a double click sends BN_DOUBLECLICKED only.
TEST_F(ControlsTest, OwnerDrawnButton) {
    // The button is held here. UpdateWindow then paints what is pending at once, so the new state
    // has reached the log before it is compared.
    Press(At(14, 5, 5), true);
    UpdateWindow(dialog);
    ASSERT_FALSE(g_drawStates.empty());
    EXPECT_EQ(g_drawStates.back(), ODS_SELECTED | ODS_FOCUS);
    Press(At(14, 5, 5), false);
    UpdateWindow(dialog);
    EXPECT_EQ(g_drawStates.back(), ODS_FOCUS);
    EXPECT_EQ(g_commandLog, (Names{"14:0"}));
    // A second press at once is a double click.
    g_commandLog.clear();
    // Same point, right after the first click. The press is reported as BN_DOUBLECLICKED (5) and
    // the release that follows adds no BN_CLICKED, so the log holds one entry.
    Press(At(14, 5, 5), true);
    Press(At(14, 5, 5), false);
    EXPECT_EQ(g_commandLog, (Names{"14:5"}));
    EnableWindow(Item(14), FALSE);
    UpdateWindow(dialog);
    // The comparison is exact: disabling the button also has to take ODS_FOCUS out of the drawn
    // state.
    EXPECT_EQ(g_drawStates.back(), ODS_DISABLED);
}

// A handled reflected click stops at the child; unhandled it reaches the parent.
class ReflectingButton : public CWnd {
public:
    // Chooses between the two outcomes under test; clicks counts how often the child's own handler
    // ran.
    bool handle = true;
    int clicks = 0;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // The base class looks the notification up in the reflection entries of the message map
        // and runs OnClicked. FALSE reports it as not handled, and it then goes on to the parent.
        return handle ? CWnd::OnChildNotify(message, wParam, lParam, result) : FALSE;
    }
    void OnClicked() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingButton, CWnd)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

// The parent's own object, so that reflection runs.
class ParentWnd : public CWnd {};

// Needs an object on both windows: the parent's object offers the notification back to the child,
// and the child's object takes or declines it. BM_CLICK makes the button click itself, without any
// pointer input.
TEST_F(ControlsTest, ReflectedClick) {
    ParentWnd parent;
    ASSERT_TRUE(parent.SubclassWindow(dialog));
    ReflectingButton button;
    ASSERT_TRUE(button.SubclassDlgItem(10, &parent));
    SendMessageA(Item(10), BM_CLICK, 0, 0);
    EXPECT_EQ(button.clicks, 1);
    EXPECT_TRUE(g_commandLog.empty());
    button.handle = false;
    SendMessageA(Item(10), BM_CLICK, 0, 0);
    // ParentWnd has no map entry for the command, so it falls through to the procedure the dialog
    // had before subclassing, and ParentProc logs it.
    EXPECT_EQ(g_commandLog, (Names{"10:0"}));
    // Both objects are locals while the dialog lives until TearDown, so the windows get their own
    // procedures back before the objects go.
    button.UnsubclassWindow();
    parent.UnsubclassWindow();
}

// Group boxes come first in their section, so they lie over the controls they frame in the
// stacking order, one inside another too: a click goes through them to the control beneath (it
// takes the focus and answers as a click on it would), and a click on a box's frame where no
// control lies reaches the dialog.
const DialogItemResource kGroupItems[] = {
    {"BUTTON", "Time Output", 60, kChild | BS_GROUPBOX, 0, 2, 2, 136, 110},
    {"BUTTON", "Inner", 61, kChild | BS_GROUPBOX, 0, 6, 58, 128, 50},
    {"BUTTON", "Single", 62, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 10, 14, 50,
     10},
    {"BUTTON", "Range", 63, kChild | BS_AUTORADIOBUTTON, 0, 10, 26, 50, 10},
    {"EDIT", "", 64, kChild | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 0, 70, 26, 40, 12},
    {"BUTTON", "Check", 65, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 42, 50, 10},
    {"BUTTON", "Push", 66, kChild | WS_TABSTOP, 0, 10, 72, 50, 14},
    {"EDIT", "", 67, kChild | WS_TABSTOP | ES_AUTOHSCROLL, 0, 70, 72, 40, 12},
    {"LISTBOX", "", 68, kChild | WS_TABSTOP | LBS_NOTIFY, WS_EX_CLIENTEDGE, 10, 90, 60, 14},
};

// Builds its own dialog from kGroupItems and so has to destroy it itself. In dialog units box 60
// spans (2, 2) to (138, 112) and box 61 spans (6, 58) to (134, 108): the push button at (10, 72)
// lies under both, the radio button at (10, 26) only under the outer one.
TEST(GroupBoxTest, ClicksGoThroughToTheControlsBeneath) {
    const DialogResource groups = {WS_POPUP | WS_VISIBLE | DS_SETFONT,
                                   0,
                                   0,
                                   0,
                                   140,
                                   116,
                                   "Groups",
                                   nullptr,
                                   8,
                                   "MS Sans Serif",
                                   kGroupItems,
                                   static_cast<int>(std::size(kGroupItems))};
    HWND dialog = CreateDialogIndirectParamA(nullptr, &groups, nullptr, &ParentProc, 0);
    ASSERT_NE(dialog, nullptr);
    // The list needs an item under the click; without one there would be no selection to change
    // and no LBN_SELCHANGE for the last row.
    SendDlgItemMessageA(dialog, 68, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
    SetForegroundWindow(dialog);
    // Starts the focus on a control other than the first one clicked, so the first row proves that
    // its click moved it.
    SetFocus(GetDlgItem(dialog, 66));
    DriverPumpUntilIdle();
    struct Row {
        const char* name;
        int id;      // The control clicked, at (5, 5) from its corner.
        int covered; // How many group boxes lie over it.
        Names log;   // What the dialog hears.
    };
    const Row rows[] = {
        {"radio button", 63, 1, {"63:0"}},
        {"edit", 64, 1, {}},
        {"check box", 65, 1, {"65:0"}},
        {"push button under two boxes", 66, 2, {"66:0"}},
        {"edit under two boxes", 67, 2, {}},
        {"list box under two boxes", 68, 2, {"68:4", "68:1"}}, // LBN_SETFOCUS, LBN_SELCHANGE
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_commandLog.clear();
        HWND control = GetDlgItem(dialog, row.id);
        RECT rect{};
        GetWindowRect(control, &rect);
        const POINT at{rect.left + 5, rect.top + 5};
        int boxes = 0;
        // Counts the boxes whose rectangle holds the point, leaving out the exclusive right and
        // bottom edges. This checks the layout itself: a control that no box covers would pass the
        // click checks without testing anything.
        for (const int box : {60, 61}) {
            RECT frame{};
            GetWindowRect(GetDlgItem(dialog, box), &frame);
            boxes +=
                at.x >= frame.left && at.x < frame.right && at.y >= frame.top && at.y < frame.bottom
                    ? 1
                    : 0;
        }
        EXPECT_EQ(boxes, row.covered);
        // The control is found although a box lies above it in the stacking order, so the hit test
        // has to pass through the box's whole area.
        EXPECT_EQ(WindowFromPoint(at), control);
        DriverMouseButton(VK_LBUTTON, true, at.x, at.y);
        DriverMouseButton(VK_LBUTTON, false, at.x, at.y);
        DriverPumpUntilIdle();
        EXPECT_EQ(GetFocus(), control);
        EXPECT_EQ(g_commandLog, row.log);
    }
    EXPECT_EQ(IsDlgButtonChecked(dialog, 63), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 65), BST_CHECKED);
    // The outer box's frame, left of every control: the dialog is under the point, and the
    // focus stays where it was.
    RECT outer{};
    GetWindowRect(GetDlgItem(dialog, 60), &outer);
    // Two pixels in from the outer box's left edge is still short of the inner box and of the
    // controls, which start further right.
    const POINT frame{outer.left + 2, outer.top + 40};
    EXPECT_EQ(WindowFromPoint(frame), dialog);
    g_commandLog.clear();
    DriverMouseButton(VK_LBUTTON, true, frame.x, frame.y);
    DriverMouseButton(VK_LBUTTON, false, frame.x, frame.y);
    DriverPumpUntilIdle();
    // List box 68 was the last row's control and still has the focus, since the click on the frame
    // reached only the dialog.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 68));
    EXPECT_TRUE(g_commandLog.empty());
    DestroyWindow(dialog);
}

// Keystrokes against an edit's text, selection and notifications.
TEST_F(ControlsTest, EditKeystrokes) {
    // Modifier lists are key codes ended by 0; a null pointer in a Stroke means that no modifier
    // is held.
    const int shift[] = {VK_SHIFT, 0};
    const int control[] = {VK_CONTROL, 0};
    struct Stroke {
        int key;
        const int* modifiers;
    };
    // Sets a text and a selection, sends the strokes, then compares the text, the selection and
    // the notifications. Equal start and end stand for a bare caret.
    struct Row {
        const char* name;
        int id;
        const char* text;
        int start;
        int end;
        std::vector<Stroke> strokes;
        const char* after;
        DWORD selStart;
        DWORD selEnd;
        int changes; // EN_UPDATE and EN_CHANGE pairs.
    };
    // Offsets are caret positions between characters. In "abcd" the selection 1 to 3 is "bc"; a
    // shifted X replaces it, giving "aXd" with the caret at 2 and one change. In "ab cd"
    // control+right from 0 passes the space as well and stops at 3. Keys without shift type small
    // letters.
    const Row rows[] = {
        {"typing at the end", 20, "ab", 2, 2, {{'C', nullptr}, {'1', nullptr}}, "abc1", 4, 4, 2},
        {"typing replaces the selection", 20, "abcd", 1, 3, {{'X', shift}}, "aXd", 2, 2, 1},
        {"backspace", 20, "abc", 3, 3, {{VK_BACK, nullptr}}, "ab", 2, 2, 1},
        {"backspace at the start", 20, "abc", 0, 0, {{VK_BACK, nullptr}}, "abc", 0, 0, 0},
        {"delete", 20, "abc", 0, 0, {{VK_DELETE, nullptr}}, "bc", 0, 0, 1},
        {"delete the selection", 20, "abcd", 1, 3, {{VK_DELETE, nullptr}}, "ad", 1, 1, 1},
        {"home and end", 20, "abc", 1, 1, {{VK_HOME, nullptr}}, "abc", 0, 0, 0},
        {"shift+end selects", 20, "abc", 1, 1, {{VK_END, shift}}, "abc", 1, 3, 0},
        {"shift+left extends",
         20,
         "abc",
         3,
         3,
         {{VK_LEFT, shift}, {VK_LEFT, shift}},
         "abc",
         1,
         3,
         0},
        {"left collapses a selection", 20, "abc", 1, 3, {{VK_LEFT, nullptr}}, "abc", 1, 1, 0},
        {"control+right skips a word", 20, "ab cd", 0, 0, {{VK_RIGHT, control}}, "ab cd", 3, 3, 0},
        {"read-only refuses",
         22,
         "fixed",
         5,
         5,
         {{'A', nullptr}, {VK_BACK, nullptr}},
         "fixed",
         5,
         5,
         0},
        {"a full narrow field refuses", 21, "WWWWW", 5, 5, {{'W', nullptr}}, "WWWWW", 5, 5, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HWND edit = Item(row.id);
        // Field 22 keeps the text from the dialog template, which is the same as its row's text.
        if (row.id != 22) {
            SetWindowTextA(edit, row.text);
        }
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(row.start), row.end);
        DriverPumpUntilIdle();
        // Cleared after the text is set, because SetWindowTextA itself sends EN_UPDATE and
        // EN_CHANGE and those are not counted in the row's changes.
        g_commandLog.clear();
        for (const Stroke& stroke : row.strokes) {
            DriverKeyStroke(stroke.key, stroke.modifiers);
        }
        DriverPumpUntilIdle();
        char text[64] = {};
        GetWindowTextA(edit, text, sizeof(text));
        EXPECT_STREQ(text, row.after);
        DWORD start = 0;
        DWORD end = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, row.selStart);
        EXPECT_EQ(end, row.selEnd);
        Names expected;
        // Each change notifies twice, EN_UPDATE first. Typing "c1" is two changes and so four
        // entries; a stroke that alters nothing, like backspace at the start, adds none.
        for (int change = 0; change < row.changes; ++change) {
            expected.push_back(std::to_string(row.id) + ":" + std::to_string(EN_UPDATE));
            expected.push_back(std::to_string(row.id) + ":" + std::to_string(EN_CHANGE));
        }
        // The only row on field 21 types into a field that is already full: the key is refused and
        // EN_MAXTEXT is sent in place of the pair.
        if (row.id == 21) {
            expected.push_back("21:" + std::to_string(EN_MAXTEXT));
        }
        EXPECT_EQ(g_commandLog, expected);
    }
}

// WM_SETTEXT notifies, EM_SETSEL does not; texts are cut at 64 KiB; an auto-scrolling field
// keeps the caret in view; the mouse places the caret and drags a selection.
TEST_F(ControlsTest, EditTextSelectionAndScrolling) {
    HWND edit = Item(20);
    SetWindowTextA(edit, "hello");
    // 1024 is EN_UPDATE and 768 is EN_CHANGE. SetUp has just emptied the log, so these two come
    // from setting the text.
    EXPECT_EQ(g_commandLog, (Names{"20:1024", "20:768"}));
    g_commandLog.clear();
    SendMessageA(edit, EM_SETSEL, 1, 3);
    EXPECT_TRUE(g_commandLog.empty());
    // A start of -1 drops the selection and leaves the caret at its end, so 1 to 3 becomes 3, 3.
    // An end of -1 means the end of the text, so 0, -1 selects all five characters of "hello".
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELPARAM(3, 3));
    SendMessageA(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELPARAM(0, 5));

    // Longer than the limit, so the stored length must come out as exactly kMaxControlText and not
    // as 70000.
    const std::string huge(70000, 'x');
    SetWindowTextA(edit, huge.c_str());
    EXPECT_EQ(GetWindowTextLengthA(edit), kMaxControlText);

    SetWindowTextA(edit, "");
    SetFocus(edit);
    // Forty wide letters do not fit the field, but field 20 has ES_AUTOHSCROLL: it takes them all
    // and scrolls, where field 21 would refuse.
    for (int typed = 0; typed < 40; ++typed) {
        DriverKeyStroke('M');
    }
    DriverPumpUntilIdle();
    EXPECT_EQ(GetWindowTextLengthA(edit), 40);
    EXPECT_GT(EditScrollOffset(edit), 0);
    DriverKeyStroke(VK_HOME);
    DriverPumpUntilIdle();
    EXPECT_EQ(EditScrollOffset(edit), 0);
    // Control 10 is a push button; the helper answers -1 for a window that is not an edit, which
    // keeps it apart from an unscrolled 0.
    EXPECT_EQ(EditScrollOffset(Item(10)), -1);

    SetWindowTextA(edit, "abcdef");
    // The press near the left edge puts the caret before "a". The drag ends near the right edge,
    // beyond the short text, so the selection runs to its end: 0 to 6.
    Press(At(20, 1, 5), true);
    DriverMoveMouse(At(20, -2, 5).x, At(20, -2, 5).y);
    Press(At(20, -2, 5), false);
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELPARAM(0, 6));
}

// The height of a line in the controls' default font.
int DefaultLineHeight() {
    // GetTextMetricsA describes the font selected into the DC, so the selection has to come first.
    // The stock font is shared and is not deleted here.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    DeleteDC(dc);
    return static_cast<int>(metrics.tmHeight);
}

std::string EditText(HWND edit) {
    // Leaves room for the terminator, then cuts the string to the count GetWindowTextA returns,
    // which excludes it: "ab" needs 3 bytes and ends with size 2. Line breaks stay in as "\r\n".
    std::string text(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
    text.resize(
        static_cast<size_t>(GetWindowTextA(edit, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Reads the ends through the two pointers as full 32-bit values; the packed return value has only
// 16 bits for each.
std::pair<DWORD, DWORD> EditSelection(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// A multi-line field: line breaks, the caret across lines (a break is one step, Up and Down keep
// the column), the lines scrolled to the caret and shown on the bar, the line messages, the mouse,
// and which keys it takes from a dialog.
TEST_F(ControlsTest, MultiLineEdit) {
    // The field below is created directly and not from the template, so its size is in pixels. It
    // has no border, and three line heights make it show exactly three lines, on which the scroll
    // checks depend.
    const int line = DefaultLineHeight();
    HWND edit = CreateWindowExA(
        0, "EDIT", "",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 140, 4, 120,
        3 * line, dialog, reinterpret_cast<HMENU>(23), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    // The letters are written as int{...} so that the braced list has a single element type;
    // letters mixed with the VK_ constants would not deduce one.
    for (int key : {int{'A'}, int{'B'}, VK_RETURN, int{'C'}, VK_RETURN, VK_RETURN, int{'D'}}) {
        DriverKeyStroke(key);
    }
    DriverPumpUntilIdle();
    // The two returns in a row leave an empty line between "c" and "d", which counts too: "ab",
    // "c", "" and "d" make 4.
    EXPECT_EQ(EditText(edit), "ab\r\nc\r\n\r\nd");
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 4);

    const int shift[] = {VK_SHIFT, 0};
    const int control[] = {VK_CONTROL, 0};
    struct Stroke {
        int key;
        const int* modifiers;
    };
    // Lines start at 0, 8, 11, 17 and 19.
    const std::string lines = "xxxxxx\r\nx\r\nxxxx\r\n\r\nxx";
    struct Row {
        const char* name;
        DWORD caret;
        std::vector<Stroke> strokes;
        std::string after; // Empty: unchanged.
        DWORD selStart;
        DWORD selEnd;
    };
    const Row rows[] = {
        {"up keeps the column", 15, {{VK_UP, nullptr}, {VK_UP, nullptr}}, "", 4, 4},
        {"down over an empty line", 13, {{VK_DOWN, nullptr}, {VK_DOWN, nullptr}}, "", 21, 21},
        {"right steps over a line break", 6, {{VK_RIGHT, nullptr}}, "", 8, 8},
        {"left steps back over it", 8, {{VK_LEFT, nullptr}}, "", 6, 6},
        {"backspace joins the lines", 8, {{VK_BACK, nullptr}}, "xxxxxxx\r\nxxxx\r\n\r\nxx", 6, 6},
        {"delete at a line's end", 6, {{VK_DELETE, nullptr}}, "xxxxxxx\r\nxxxx\r\n\r\nxx", 6, 6},
        {"home and end of the line",
         13,
         {{VK_HOME, nullptr}, {VK_RIGHT, nullptr}, {VK_END, nullptr}},
         "",
         15,
         15},
        {"control+end", 0, {{VK_END, control}}, "", 21, 21},
        {"shift+down selects", 0, {{VK_DOWN, shift}}, "", 0, 8},
        {"enter breaks the line",
         3,
         {{VK_RETURN, nullptr}},
         "xxx\r\nxxx\r\nx\r\nxxxx\r\n\r\nxx",
         5,
         5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The text is set again for each row, so no row sees the edits of the one before.
        SetWindowTextA(edit, lines.c_str());
        SendMessageA(edit, EM_SETSEL, row.caret, row.caret);
        for (const Stroke& stroke : row.strokes) {
            DriverKeyStroke(stroke.key, stroke.modifiers);
        }
        DriverPumpUntilIdle();
        EXPECT_EQ(EditText(edit), row.after.empty() ? lines : row.after);
        EXPECT_EQ(EditSelection(edit), std::make_pair(row.selStart, row.selEnd));
    }

    SetWindowTextA(edit, lines.c_str());
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 2, 0), 11);
    EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, 11, 0), 4);
    EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, 16, 0), 2);
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 9, 0), -1);
    // Shows the vertical bar as "last line page lines shown at first line", which lets one
    // comparison cover all three values.
    auto bar = [&] {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
        GetScrollInfo(edit, SB_VERT, &info);
        return std::to_string(info.nMax) + " page " + std::to_string(info.nPage) + " at " +
               std::to_string(info.nPos);
    };
    DriverKeyStroke(VK_END, control);
    DriverPumpUntilIdle();
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
    EXPECT_EQ(bar(), "4 page 3 at 2");
    SendMessageA(edit, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    EXPECT_EQ(bar(), "4 page 3 at 1");
    // Resizing alone must update the page, here from 3 to 2 lines, while the first visible line
    // stays at 1.
    MoveWindow(edit, 140, 4, 120, 2 * line, TRUE);
    EXPECT_EQ(bar(), "4 page 2 at 1");
    MoveWindow(edit, 140, 4, 120, 3 * line, TRUE);
    // A click on the second line shown (line 2) at its start.
    Press(At(23, 2, line + line / 2), true);
    Press(At(23, 2, line + line / 2), false);
    EXPECT_EQ(EditSelection(edit), std::make_pair(DWORD{11}, DWORD{11}));

    // The keys a dialog leaves to the field.
    HWND plain = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 140, 60, 120,
                                 3 * line, dialog, reinterpret_cast<HMENU>(24), nullptr, nullptr);
    struct Code {
        HWND field;
        int key;
        bool wantsAll;
    };
    // Enter is claimed only by the field with ES_WANTRETURN; the plain multi-line field and the
    // single-line one leave it to the dialog. Arrows and letters belong to a multi-line field,
    // while Tab and Esc stay with the dialog so that it can still be left by keyboard.
    const Code codes[] = {{edit, VK_RETURN, true}, {edit, VK_TAB, false},
                          {edit, 'A', true},       {plain, VK_RETURN, false},
                          {plain, VK_DOWN, true},  {Item(20), VK_RETURN, false},
                          {edit, VK_ESCAPE, false}};
    for (const Code& code : codes) {
        SCOPED_TRACE(code.key);
        // The request carries the key in wParam and the pending message in lParam, so the answer
        // can differ from one key to the next on the same field.
        MSG key{code.field, WM_KEYDOWN, static_cast<WPARAM>(code.key), 0, 0, POINT{}};
        const LRESULT answer =
            SendMessageA(code.field, WM_GETDLGCODE, static_cast<WPARAM>(code.key),
                         reinterpret_cast<LPARAM>(&key));
        EXPECT_EQ((answer & DLGC_WANTALLKEYS) != 0, code.wantsAll);
    }
}

// Puts the text on the clipboard (null: empties it) and reads it back.
void PutClipboardText(const char* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (text != nullptr) {
        // CF_TEXT is zero-terminated, so the terminator is counted and copied as well.
        const size_t size = std::strlen(text) + 1;
        HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
        std::memcpy(GlobalLock(block), text, size);
        GlobalUnlock(block);
        // From here the clipboard owns the block, so it is not freed. With a null text this is
        // skipped and the clipboard stays empty.
        SetClipboardData(CF_TEXT, block);
    }
    CloseClipboard();
}

// Answers "(none)" both for a clipboard without text and for one that cannot be opened. The text
// is copied into the string before the clipboard is closed, because the block belongs to the
// clipboard.
std::string ClipboardTextNow() {
    std::string text = "(none)";
    if (OpenClipboard(nullptr) == FALSE) {
        return text;
    }
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        text = static_cast<const char*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

// The clipboard keys and messages of edits: copy, cut, paste, select all; a read-only field only
// copies, a password field copies nothing, a single line takes the pasted text up to its first
// line break, many lines take it whole.
TEST_F(ControlsTest, EditClipboardKeys) {
    // For a child window the menu argument is its id, so Item(25) and Item(26) find these two
    // fields in the same way as those of the template.
    ASSERT_NE(CreateWindowExA(0, "EDIT", "hidden", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 140, 4, 60,
                              14, dialog, reinterpret_cast<HMENU>(25), nullptr, nullptr),
              nullptr);
    HWND lines = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 140, 20, 100,
                                 40, dialog, reinterpret_cast<HMENU>(26), nullptr, nullptr);
    ASSERT_NE(lines, nullptr);
    const int control[] = {VK_CONTROL, 0};
    const int shift[] = {VK_SHIFT, 0};
    struct Row {
        const char* name;
        int id;
        const char* text;
        int start;
        int end;
        const char* clipboard; // Before; null: empty.
        int key;
        const int* modifiers;
        const char* after;
        const char* clipboardAfter;
        DWORD selStart;
        DWORD selEnd;
    };
    // Each shortcut has its older twin: ctrl+insert, shift+insert and shift+delete. Pasting
    // "howdy" over 0 to 5 of "hello world" leaves the caret at 5, behind the pasted text.
    // "one\r\ntwo" becomes "one" in field 20 with the caret at 3, but stays whole in field 26 with
    // the caret at 8. A "(none)" row also shows that the key left the clipboard alone.
    const Row rows[] = {
        {"ctrl+c copies", 20, "hello world", 0, 5, nullptr, 'C', control, "hello world", "hello", 0,
         5},
        {"ctrl+insert copies", 20, "hello world", 6, 11, nullptr, VK_INSERT, control, "hello world",
         "world", 6, 11},
        {"ctrl+x cuts", 20, "hello world", 5, 11, nullptr, 'X', control, "hello", " world", 5, 5},
        {"shift+delete cuts", 20, "hello world", 0, 6, nullptr, VK_DELETE, shift, "world", "hello ",
         0, 0},
        {"ctrl+v pastes over the selection", 20, "hello world", 0, 5, "howdy", 'V', control,
         "howdy world", "howdy", 5, 5},
        {"shift+insert pastes", 20, "ab", 1, 1, "XY", VK_INSERT, shift, "aXYb", "XY", 3, 3},
        {"a single line stops at the break", 20, "", 0, 0, "one\r\ntwo", 'V', control, "one",
         "one\r\ntwo", 3, 3},
        {"many lines take it whole", 26, "", 0, 0, "one\r\ntwo", 'V', control, "one\r\ntwo",
         "one\r\ntwo", 8, 8},
        {"ctrl+a selects everything", 20, "hello", 2, 2, nullptr, 'A', control, "hello", "(none)",
         0, 5},
        {"read-only copies", 22, "fixed", 0, 3, nullptr, 'C', control, "fixed", "fix", 0, 3},
        {"read-only does not cut", 22, "fixed", 0, 3, nullptr, 'X', control, "fixed", "(none)", 0,
         3},
        {"read-only does not paste", 22, "fixed", 0, 0, "more", 'V', control, "fixed", "more", 0,
         0},
        {"a password copies nothing", 25, "hidden", 0, 6, "kept", 'C', control, "hidden", "kept", 0,
         6},
        {"an empty clipboard pastes nothing", 20, "ab", 1, 1, nullptr, 'V', control, "ab", "(none)",
         1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HWND edit = Item(row.id);
        SetWindowTextA(edit, row.text);
        // Text and clipboard are both set anew, so a copy made by one row cannot satisfy the next.
        PutClipboardText(row.clipboard);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(row.start), row.end);
        DriverKeyStroke(row.key, row.modifiers);
        DriverPumpUntilIdle();
        EXPECT_EQ(EditText(edit), row.after);
        EXPECT_EQ(ClipboardTextNow(), row.clipboardAfter);
        EXPECT_EQ(EditSelection(edit), std::make_pair(row.selStart, row.selEnd));
    }

    // The same through the messages.
    HWND edit = Item(20);
    // Copying "a" and pasting it at the end gives "abca". Cutting 0 to 2 puts "ab" on the
    // clipboard and leaves "ca". WM_CLEAR then removes "c" without touching the clipboard, which
    // still holds "ab".
    SetWindowTextA(edit, "abc");
    SendMessageA(edit, EM_SETSEL, 0, 1);
    SendMessageA(edit, WM_COPY, 0, 0);
    SendMessageA(edit, EM_SETSEL, 3, 3);
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(EditText(edit), "abca");
    SendMessageA(edit, EM_SETSEL, 0, 2);
    SendMessageA(edit, WM_CUT, 0, 0);
    EXPECT_EQ(ClipboardTextNow(), "ab");
    SendMessageA(edit, EM_SETSEL, 0, 1);
    SendMessageA(edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(EditText(edit), "a");
    EXPECT_EQ(ClipboardTextNow(), "ab");
    // The clipboard is shared beyond this dialog, so it is left empty for the tests that follow.
    PutClipboardText(nullptr);
}

// Statics: an etched line draws the shadow over the highlight colour.
TEST_F(ControlsTest, EtchedLine) {
    UpdateWindow(dialog);
    HBITMAP picture = CaptureWindow(dialog);
    ASSERT_NE(picture, nullptr);
    RECT rect{};
    GetWindowRect(Item(30), &rect);
    // Turns the control's screen rectangle into dialog coordinates. The dialog is a popup without
    // a frame, so these are also the coordinates in the captured picture.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, picture);
    EXPECT_EQ(GetPixel(dc, rect.left + 5, rect.top), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, rect.left + 5, rect.top + 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    // The DC goes first: a bitmap cannot be deleted while it is selected into one.
    DeleteDC(dc);
    DeleteObject(picture);
}

// Serves list and combo boxes alike, with LB_ADDSTRING or CB_ADDSTRING as the message. The answers
// are not looked at, so a test that expects a refusal sends the message itself.
void AddItems(HWND control, UINT message, std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        SendMessageA(control, message, 0, reinterpret_cast<LPARAM>(text));
    }
}

// A list box: prefix search after the start item, wrapping; clicks, double clicks and keys
// notify, LB_SETCURSEL does not (-1 clears); a refused item answers LB_ERRSPACE.
TEST_F(ControlsTest, ListBox) {
    HWND list = Item(40);
    AddItems(list, LB_ADDSTRING, {"Laser 1", "laser 10", "Beam", "Laser 2"});
    struct Find {
        int start;
        const char* text;
        UINT message;
        LRESULT found;
    };
    // The search begins one past the start item and comes round to the start item last. "laser 1"
    // after item 1 passes "Beam" and "Laser 2", wraps and finds item 0. The exact search for the
    // same text from 0 rejects "laser 10" and ends on item 0 itself.
    const Find finds[] = {
        {-1, "laser", LB_FINDSTRING, 0},       {0, "LASER", LB_FINDSTRING, 1},
        {3, "laser", LB_FINDSTRING, 0},        {1, "laser 1", LB_FINDSTRING, 0},
        {-1, "b", LB_FINDSTRING, 2},           {-1, "x", LB_FINDSTRING, LB_ERR},
        {0, "laser 1", LB_FINDSTRINGEXACT, 0}, {-1, "laser", LB_FINDSTRINGEXACT, LB_ERR},
    };
    for (const Find& find : finds) {
        SCOPED_TRACE(std::to_string(find.start) + " " + find.text);
        EXPECT_EQ(SendMessageA(list, find.message, static_cast<WPARAM>(find.start),
                               reinterpret_cast<LPARAM>(find.text)),
                  find.found);
    }
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 2, 0), 2);
    // LB_ERR is the normal answer when -1 clears the selection, so it does not signal a failure
    // here.
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_TRUE(g_commandLog.empty());
    RECT item{};
    // The item rectangle is in the list's client coordinates, while the driver takes screen
    // points; hence the conversion.
    SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    POINT point{item.left + 5, item.top + 2};
    ClientToScreen(list, &point);
    Press(point, true);
    Press(point, false);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    // The second click on the same point counts as a double click and adds LBN_DBLCLK (2). Down
    // then moves from item 1 to 2 and notifies with LBN_SELCHANGE (1).
    Press(point, true);
    Press(point, false);
    DriverKeyStroke(VK_DOWN);
    DriverKeyStroke('B');
    DriverPumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    // LBN_SETFOCUS first: the click gave it the focus. "B" finds the item already selected.
    EXPECT_EQ(g_commandLog, (Names{"40:4", "40:1", "40:2", "40:1"}));
    char text[32] = {};
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "Beam");

    g_commandLog.clear();
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // Two more items are accepted and the third is refused; -1 lifts the limit again. The refusal
    // is also notified: LBN_ERRSPACE is -2, which the log shows as 65534.
    DriverRefuseItemsAfter(2);
    AddItems(list, LB_ADDSTRING, {"a", "b"});
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("c")), LB_ERRSPACE);
    DriverRefuseItemsAfter(-1);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(g_commandLog, (Names{"40:65534"}));
}

// A combo box's exact search starts after the start item, ignores case and wraps.
TEST_F(ControlsTest, ComboFindStringExact) {
    HWND combo = Item(41);
    AddItems(combo, CB_ADDSTRING, {"abc", "ABC", "x", "Abc"});
    struct Row {
        int start;
        const char* text;
        LRESULT found;
    };
    // From item 1 the search passes "x" and finds "Abc" at 3; from 3 it wraps to 0. A mere prefix
    // such as "ab" does not match, and neither does an empty text.
    const Row rows[] = {{-1, "abc", 0}, {0, "abc", 1},      {1, "ABC", 3},   {3, "abc", 0},
                        {2, "X", 2},    {-1, "ab", CB_ERR}, {-1, "", CB_ERR}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.start) + " " + row.text);
        EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(row.start),
                               reinterpret_cast<LPARAM>(row.text)),
                  row.found);
    }
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRING, 2, reinterpret_cast<LPARAM>("a")), 3);
    // With 0 the very next item is refused. CBN_ERRSPACE is -1, hence 65535 in the log, and it is
    // the only entry: adding and searching notify nothing.
    DriverRefuseItemsAfter(0);
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("y")), CB_ERRSPACE);
    DriverRefuseItemsAfter(-1);
    EXPECT_EQ(g_commandLog, (Names{"41:65535"}));
}

// Picking, cancelling and typing in both drop-down styles, in the notifications' order.
TEST_F(ControlsTest, ComboPickCancelAndType) {
    // Box 41 is a pure drop-down list, box 42 has an edit part. The first half works on 41, the
    // last part on 42.
    HWND list = Item(41);
    HWND edit = Item(42);
    AddItems(list, CB_ADDSTRING, {"one", "two", "three"});
    AddItems(edit, CB_ADDSTRING, {"red", "green"});
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(g_commandLog.empty());
    RECT face{};
    GetWindowRect(list, &face);
    const POINT onFace{face.left + 10, face.top + 5};
    // Clicks the closed box and returns its open list, or null if none opened.
    auto open = [&] {
        Press(onFace, true);
        Press(onFace, false);
        return ComboDroppedList(list);
    };
    // Clicks an item of the open list. The list is a window of its own, so the item's rectangle is
    // converted from that window's coordinates and not from the box's.
    auto pick = [&](HWND dropped, int index) {
        RECT row{};
        SendMessageA(dropped, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&row));
        POINT point{row.left + 5, row.top + 2};
        ClientToScreen(dropped, &point);
        Press(point, true);
        Press(point, false);
    };
    const std::string d = "41:" + std::to_string(CBN_DROPDOWN);
    const std::string change = "41:" + std::to_string(CBN_SELCHANGE);
    const std::string ok = "41:" + std::to_string(CBN_SELENDOK);
    const std::string cancel = "41:" + std::to_string(CBN_SELENDCANCEL);
    const std::string closeUp = "41:" + std::to_string(CBN_CLOSEUP);
    const std::string setFocus = "41:" + std::to_string(CBN_SETFOCUS);

    HWND dropped = open();
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    pick(dropped, 2);
    EXPECT_EQ(ComboDroppedList(list), nullptr);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
    // CBN_SETFOCUS appears only this once, since the first click gives the box the focus and the
    // following rows find it there already.
    EXPECT_EQ(g_commandLog, (Names{setFocus, d, change, ok, closeUp}));

    struct Row {
        const char* name;
        int key;     // 0: a press outside the list
        int pickRow; // -1: none
        Names log;
        int selection;
    };
    // Picking item 2 while it is selected still ends in CBN_SELENDOK but sends no CBN_SELCHANGE.
    // Each way of closing sends either the OK or the cancel code, and then CBN_CLOSEUP.
    const Row rows[] = {
        {"picking the selected item", 0, 2, {d, ok, closeUp}, 2},
        {"esc cancels", VK_ESCAPE, -1, {d, cancel, closeUp}, 2},
        {"a press outside cancels", 0, -1, {d, cancel, closeUp}, 2},
        {"down then enter chooses", VK_DOWN, -1, {d, change, ok, closeUp}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The Down row starts with nothing selected, so one step lands on item 0 and counts as a
        // change. The others start at 2, which is what a cancel has to leave in place.
        SendMessageA(list, CB_SETCURSEL, row.key == VK_DOWN ? static_cast<WPARAM>(-1) : 2, 0);
        g_commandLog.clear();
        dropped = open();
        ASSERT_NE(dropped, nullptr);
        if (row.pickRow >= 0) {
            pick(dropped, row.pickRow);
        } else if (row.key == VK_DOWN) {
            DriverKeyStroke(VK_DOWN);
            DriverKeyStroke(VK_RETURN);
            DriverPumpUntilIdle();
        } else if (row.key != 0) {
            DriverKeyStroke(row.key);
            DriverPumpUntilIdle();
        } else {
            // Up and to the left of the closed box, so the press hits neither the box nor its
            // list.
            Press(POINT{face.left - 20, face.top - 20}, true);
            Press(POINT{face.left - 20, face.top - 20}, false);
        }
        EXPECT_EQ(ComboDroppedList(list), nullptr);
        EXPECT_EQ(g_commandLog, row.log);
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), row.selection);
    }
    // Closed: arrows and typed prefixes select with CBN_SELCHANGE.
    SetFocus(list);
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    DriverPumpUntilIdle();
    g_commandLog.clear();
    // Down goes from "one" to "two". T then looks for the next item with that prefix and finds
    // "three", so there are two changes and the selection is 2.
    DriverKeyStroke(VK_DOWN);
    DriverKeyStroke('T');
    DriverPumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(g_commandLog, (Names{change, change}));

    // The edit part: typing notifies, setting the selection fills it silently.
    g_commandLog.clear();
    SendMessageA(edit, CB_SETCURSEL, 1, 0);
    char text[32] = {};
    GetWindowTextA(edit, text, sizeof(text));
    EXPECT_STREQ(text, "green");
    EXPECT_TRUE(g_commandLog.empty());
    SetFocus(edit);
    // The focus set on the box is passed on to its edit part, which is the child with the id
    // kComboEditId.
    EXPECT_EQ(GetFocus(), GetDlgItem(edit, kComboEditId));
    // Selects the whole edit text (an end of -1 means its end), so the key typed next replaces
    // "green" and does not add to it.
    SendMessageA(edit, CB_SETEDITSEL, 0, MAKELPARAM(0, static_cast<WORD>(-1)));
    DriverKeyStroke('B');
    DriverPumpUntilIdle();
    GetWindowTextA(edit, text, sizeof(text));
    EXPECT_STREQ(text, "b");
    // Box 41 still had the focus from the previous part, so its loss is heard first. Then come the
    // focus of 42 and, for the one typed letter, the update and change pair.
    EXPECT_EQ(
        g_commandLog,
        (Names{"41:" + std::to_string(CBN_KILLFOCUS), "42:" + std::to_string(CBN_SETFOCUS),
               "42:" + std::to_string(CBN_EDITUPDATE), "42:" + std::to_string(CBN_EDITCHANGE)}));
    SendMessageA(edit, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(GetWindowTextLengthA(edit), 0);
}

// The colour requests of a combo box's parts reach its parent: the edit part's as
// WM_CTLCOLOREDIT, the open list's as WM_CTLCOLORLISTBOX.
TEST_F(ControlsTest, ComboPartsAskTheParentForColours) {
    HWND combo = Item(42);
    AddItems(combo, CB_ADDSTRING, {"red"});
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    HWND dropped = ComboDroppedList(combo);
    ASSERT_NE(dropped, nullptr);
    // Opening the list may already have painted something, so the requests are dropped here and
    // only those of the two forced paints count.
    g_colourRequests.clear();
    UpdateWindow(dialog);
    // The open list is a separate window, so updating the dialog alone would not make it paint.
    UpdateWindow(dropped);
    bool edit = false;
    bool list = false;
    for (const auto& [message, control] : g_colourRequests) {
        edit |= message == WM_CTLCOLOREDIT &&
                control == reinterpret_cast<LPARAM>(GetDlgItem(combo, kComboEditId));
        // The list's request names the combo box itself and not the dropped window, so a parent
        // can recognise it by the control it knows. The edit part's request names the edit child.
        list |= message == WM_CTLCOLORLISTBOX && control == reinterpret_cast<LPARAM>(combo);
    }
    EXPECT_TRUE(edit);
    EXPECT_TRUE(list);
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(ComboDroppedList(combo), nullptr);
}

// An object of the class library that subclasses a combo box leaves its parts working: the edit
// part still types and notifies, the open list is still the box's.
TEST_F(ControlsTest, SubclassedComboKeepsItsParts) {
    HWND combo = Item(42);
    AddItems(combo, CB_ADDSTRING, {"red"});
    CWnd object;
    // The object now stands in the box's message path. The edit part and the list are separate
    // windows that depend on the box to answer them, so their messages have to pass through the
    // object unharmed.
    ASSERT_TRUE(object.SubclassWindow(combo));
    SetFocus(combo);
    DriverPumpUntilIdle();
    g_commandLog.clear();
    DriverKeyStroke('B');
    DriverPumpUntilIdle();
    char text[8] = {};
    GetWindowTextA(combo, text, sizeof(text));
    EXPECT_STREQ(text, "b");
    EXPECT_EQ(g_commandLog, (Names{"42:" + std::to_string(CBN_EDITUPDATE),
                                   "42:" + std::to_string(CBN_EDITCHANGE)}));
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_NE(ComboDroppedList(combo), nullptr);
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(ComboDroppedList(combo), nullptr);
    // Detached before the local object ends, because the dialog and its combo box live on until
    // TearDown.
    object.UnsubclassWindow();
}

// Answers tooltip requests for the tools of ToolOwner: by the id (a child's id with
// TTF_IDISHWND), in the request's buffer or in a text of its own.
LRESULT ToolOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_NOTIFY) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Either a plain tool id or, with TTF_IDISHWND, a window handle. The handle is turned into the
    // child's control id below, so both kinds can be answered by number.
    UINT_PTR id = header->idFrom;
    if (header->code == TTN_NEEDTEXTA) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        if ((info->uFlags & TTF_IDISHWND) != 0) {
            id = static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(id)));
        }
        static char own[] = "Save Parameters";
        // Tool 2 answers by pointing at a string of the handler, which is static because the
        // tooltip reads it after this function has returned. The other tools write into the
        // request's own buffer.
        if (id == 2) {
            info->lpszText = own;
        } else {
            std::snprintf(info->szText, sizeof(info->szText), "tool %u", static_cast<unsigned>(id));
        }
    } else if (header->code == TTN_NEEDTEXTW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        // 79 or 80 characters; with 80 the buffer has no terminator left, and the bytes after it
        // are not zero either.
        const size_t count = id == 3 ? 79 : 80;
        for (size_t at = 0; at < 80; ++at) {
            info->szText[at] = at < count ? static_cast<WCHAR>(u'a' + at % 26) : u'\0';
        }
        std::memset(static_cast<void*>(&info->hinst), 0x41, sizeof(info->hinst));
    }
    return 0;
}

// Tooltips ask the tool's window for callback texts, in both kinds of request; a wide answer
// that fills the request's buffer is read to its end and no further.
TEST(TooltipTest, BothRequestKindsAndTheFullBuffer) {
    WNDCLASSA registration{};
    registration.lpfnWndProc = &ToolOwner;
    registration.lpszClassName = "ToolOwner";
    RegisterClassA(&registration);
    HWND owner = CreateWindowExA(0, "ToolOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "ToolOwner", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, owner,
                                 reinterpret_cast<HMENU>(42000), nullptr, nullptr);
    HWND tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0, owner,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(tooltip, nullptr);
    struct Row {
        const char* name;
        UINT message;
        UINT flags;
        UINT_PTR id;
        std::string shown;
    };
    // The same 80 letters ToolOwner writes for the wide request, running from a to z and starting
    // again; the last one, at 79, is "b" because 79 % 26 is 1.
    std::string full;
    for (size_t at = 0; at < 80; ++at) {
        full.push_back(static_cast<char>('a' + at % 26));
    }
    // The message that adds the tool decides which request comes later: TTM_ADDTOOLA leads to
    // TTN_NEEDTEXTA and TTM_ADDTOOLW to TTN_NEEDTEXTW. The ids pick the branch in ToolOwner: 3
    // leaves room for a terminator, 4 does not.
    const Row rows[] = {
        {"8-bit, in the buffer", TTM_ADDTOOLA, 0, 1, "tool 1"},
        {"8-bit, a text of the handler", TTM_ADDTOOLA, 0, 2, "Save Parameters"},
        {"8-bit, the id a window", TTM_ADDTOOLA, TTF_IDISHWND, reinterpret_cast<UINT_PTR>(child),
         "tool 42000"},
        {"wide, 79 characters", TTM_ADDTOOLW, 0, 3, full.substr(0, 79)},
        {"wide, the buffer full", TTM_ADDTOOLW, 0, 4, full},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One 8-bit record serves both add messages, since its text member holds the callback
        // marker and not a string whose width would matter.
        TOOLINFOA tool{sizeof(TOOLINFOA), row.flags,           owner, row.id, RECT{0, 0, 10, 10},
                       nullptr,           LPSTR_TEXTCALLBACKA, 0};
        EXPECT_TRUE(SendMessageA(tooltip, row.message, 0, reinterpret_cast<LPARAM>(&tool)));
        EXPECT_EQ(TooltipShowTool(tooltip, owner, row.id), row.shown);
    }
    TOOLINFOA fixed{sizeof(TOOLINFOA), 0, owner, 9, RECT{0, 0, 10, 10}, nullptr, nullptr, 0};
    char text[] = "Fixed";
    fixed.lpszText = text;
    SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&fixed));
    EXPECT_EQ(TooltipShowTool(tooltip, owner, 9), "Fixed");
    // A tool that was not added yields an empty text.
    EXPECT_EQ(TooltipShowTool(tooltip, owner, 77), "");
    DestroyWindow(owner);
}

// Tips on hover: a tool added with TTF_SUBCLASS relays its window's mouse messages by itself, a
// rectangle tool hears them through TTM_RELAYEVENT; the tip shows after the initial delay on the
// manual clock and hides on leaving, on a press and after the auto-pop time.
TEST(TooltipTest, HoverShowsAfterTheDelayAndHides) {
    ManualMilliseconds clock;
    // The owner's frameless client area starts at (300, 300) on the screen, which is why the steps
    // below add 300. The button covers x 100 to 160 and y 0 to 30 of it.
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "Go", WS_CHILD | WS_VISIBLE, 100, 0, 60, 30, owner,
                                  reinterpret_cast<HMENU>(5), nullptr, nullptr);
    HWND tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0, owner,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(tooltip, nullptr);
    // Kept to prove two things: that TTF_SUBCLASS replaces the button's procedure, and that
    // removing the tool restores this very one.
    const auto buttonProc = GetWindowLongPtrA(button, GWLP_WNDPROC);
    char go[] = "Go on";
    TOOLINFOA subclassed{sizeof(TOOLINFOA),
                         TTF_IDISHWND | TTF_SUBCLASS,
                         owner,
                         reinterpret_cast<UINT_PTR>(button),
                         RECT{},
                         nullptr,
                         go,
                         0};
    ASSERT_TRUE(SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&subclassed)));
    EXPECT_NE(GetWindowLongPtrA(button, GWLP_WNDPROC), buttonProc);
    char corner[] = "Corner";
    // Without TTF_SUBCLASS the tooltip does not hook the owner, so nothing happens in this corner
    // until the owner's mouse messages are relayed.
    TOOLINFOA area{sizeof(TOOLINFOA), 0, owner, 7, RECT{0, 0, 40, 40}, nullptr, corner, 0};
    ASSERT_TRUE(SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&area)));
    SetForegroundWindow(owner);

    // Pumps first, so that timers which came due with the last Advance have run before the window
    // is looked at.
    auto shown = [&] {
        DriverPumpUntilIdle();
        if (IsWindowVisible(tooltip) == FALSE) {
            return std::string("hidden");
        }
        char text[64] = {};
        GetWindowTextA(tooltip, text, sizeof(text));
        return std::string(text);
    };
    struct Step {
        const char* name;
        int x; // The pointer, in the owner's client coordinates; -1: stays.
        int y;
        DWORD advance;
        bool press;
        const char* expected;
    };
    // The steps form one story and depend on their order. 499 ms of rest shows nothing and 1 ms
    // more completes the 500 ms delay. Once off the button, the button itself hears no more moves,
    // so the tip has to notice within 100 ms. After a press even 1000 ms on the tool bring no tip;
    // the pointer has to leave and return first.
    const Step steps[] = {
        {"onto the button", 120, 10, 0, false, "hidden"},
        {"resting, not yet", -1, -1, 499, false, "hidden"},
        {"resting 500 ms", -1, -1, 1, false, "Go on"},
        {"moving on the button", 125, 12, 300, false, "Go on"},
        {"off the button: the watch hides it", 180, 60, 100, false, "hidden"},
        {"back on the button", 130, 10, 500, false, "Go on"},
        {"a press hides it", -1, -1, 0, true, "hidden"},
        {"no tip again while on the tool", 131, 10, 1000, false, "hidden"},
        {"left", 180, 60, 100, false, "hidden"},
        {"back", 130, 10, 500, false, "Go on"},
        {"the auto-pop time", -1, -1, 5000, false, "hidden"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.x >= 0) {
            DriverMoveMouse(300 + step.x, 300 + step.y);
            DriverPumpUntilIdle();
        }
        if (step.press) {
            // The pointer already rests at (130, 10) from the step before, so the press adds no
            // movement that could hide the tip for another reason.
            DriverMouseButton(VK_LBUTTON, true, 300 + 130, 300 + 10);
            DriverMouseButton(VK_LBUTTON, false, 300 + 130, 300 + 10);
            DriverPumpUntilIdle();
        }
        ManualMilliseconds::Advance(step.advance);
        EXPECT_EQ(shown(), step.expected);
    }

    // The owner relays its own messages for the rectangle tool.
    DriverMoveMouse(300 + 10, 300 + 10);
    DriverPumpUntilIdle();
    // Point (10, 10) lies inside the 40 x 40 corner tool. The real pointer was moved there as
    // well, so the relayed message and the pointer's position agree.
    MSG move{owner, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, POINT{310, 310}};
    SendMessageA(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    // Shortens the initial delay to 200 ms before the second move is relayed; the 500 ms that
    // follow are more than enough for it.
    SendMessageA(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(200, 0));
    move.lParam = MAKELPARAM(12, 10);
    SendMessageA(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    ManualMilliseconds::Advance(500);
    EXPECT_EQ(shown(), "Corner");

    // Taking the tool out gives the button its procedure back.
    SendMessageA(tooltip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&subclassed));
    EXPECT_EQ(GetWindowLongPtrA(button, GWLP_WNDPROC), buttonProc);
    DestroyWindow(owner);
}

// A tool window whose answer to a text request destroys the tooltip that asks.
LRESULT TipDestroyer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Answers any notification this way, not just a text request. The asking window is gone when
    // the handler returns, so the tooltip's code resumes with its own window destroyed.
    if (message == WM_NOTIFY) {
        DestroyWindow(reinterpret_cast<const NMHDR*>(lParam)->hwndFrom);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A tooltip destroyed by the handler of its own text request, on request and on hover: nothing
// of it is touched afterwards.
TEST(TooltipTest, DestroyedWhileAskingForItsText) {
    ManualMilliseconds clock;
    WNDCLASSA registration{};
    registration.lpfnWndProc = &TipDestroyer;
    registration.lpszClassName = "TipDestroyer";
    RegisterClassA(&registration);
    HWND owner = CreateWindowExA(0, "TipDestroyer", "", WS_POPUP | WS_VISIBLE, 300, 300, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    // A new tooltip is made for each pass, because the pass before ends with its own destroyed.
    for (bool hover : {false, true}) {
        SCOPED_TRACE(hover ? "on hover" : "on request");
        HWND tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0,
                                       owner, nullptr, nullptr, nullptr);
        TOOLINFOA tool{sizeof(TOOLINFOA),   0, owner, 1, RECT{0, 0, 50, 50}, nullptr,
                       LPSTR_TEXTCALLBACKA, 0};
        ASSERT_TRUE(SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
        if (hover) {
            DriverMoveMouse(310, 310);
            MSG move{owner, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, POINT{310, 310}};
            SendMessageA(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
            // Completes the initial delay; the pump then runs the timer, which asks for the text
            // and so destroys the tooltip in the middle of showing it.
            ManualMilliseconds::Advance(500);
            DriverPumpUntilIdle();
        } else {
            // The caller has to notice that the window died during the request and return an empty
            // text.
            EXPECT_EQ(TooltipShowTool(tooltip, owner, 1), "");
        }
        EXPECT_FALSE(IsWindow(tooltip));
    }
    DestroyWindow(owner);
}

} // namespace
