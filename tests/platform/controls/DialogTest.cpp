#include "platform/controls/Dialog.h"

#include "platform/classlib/Dlg.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/Text.h"
#include "platform/user/BesideWindows.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/UiDriver.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

Names g_dialogLog;
bool g_endOnCommand = false;

// Records every command a dialog hears as "id:code" (focus notifications left out); IDOK and
// IDCANCEL end it when g_endOnCommand is set.
INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        const WORD code = HIWORD(wParam);
        if (code != EN_SETFOCUS && code != EN_KILLFOCUS) {
            g_dialogLog.push_back(std::to_string(LOWORD(wParam)) + ":" + std::to_string(code));
        }
        if (g_endOnCommand && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            EndDialog(dialog, LOWORD(wParam));
        }
        return TRUE;
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// An edit that wants every key and records Enter.
WNDPROC g_editProc = nullptr;
LRESULT WantsAllKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) {
        return DLGC_WANTALLKEYS;
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        g_dialogLog.push_back(std::to_string(GetDlgCtrlID(window)) + " took Enter");
    }
    return CallWindowProcA(g_editProc, window, message, wParam, lParam);
}

constexpr DWORD kPage = DS_CONTROL | DS_SETFONT | WS_CHILD | WS_VISIBLE;

// Page A: a labelled edit, a check box and a group of three radio buttons.
const DialogItemResource kPageAItems[] = {
    {"STATIC", "&Name:", 100, kChild, 0, 4, 4, 30, 8},
    {"EDIT", "", 101, kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 40, 2, 60, 12},
    {"BUTTON", "&Check", 102, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 20, 60, 10},
    {"BUTTON", "One", 103, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 4, 34, 60, 10},
    {"BUTTON", "Two", 104, kChild | BS_AUTORADIOBUTTON, 0, 4, 46, 60, 10},
    {"BUTTON", "Three", 105, kChild | BS_AUTORADIOBUTTON, 0, 4, 58, 60, 10},
};
const DialogResource kPageA = {kPage,           0,           0, 0, 110, 70, nullptr, nullptr, 8,
                               "MS Sans Serif", kPageAItems, 6};

// Page B: a push button and an edit that wants all keys.
const DialogItemResource kPageBItems[] = {
    {"BUTTON", "&Apply", 201, kChild | WS_TABSTOP | WS_GROUP, 0, 4, 4, 50, 14},
    {"EDIT", "", 202, kChild | WS_TABSTOP, WS_EX_CLIENTEDGE, 4, 22, 60, 12},
};
const DialogResource kPageB = {kPage,           0,           110, 0, 80, 70, nullptr, nullptr, 8,
                               "MS Sans Serif", kPageBItems, 2};

// The main dialog: OK (the default) and Cancel below the two pages.
const DialogItemResource kMainItems[] = {
    {"BUTTON", "OK", IDOK, kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 80, 76, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, kChild | WS_TABSTOP, 0, 136, 76, 50, 14},
};
const DialogResource kMain = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                                  WS_VISIBLE,
                              0,
                              20,
                              20,
                              200,
                              96,
                              "Keys",
                              nullptr,
                              8,
                              "MS Sans Serif",
                              kMainItems,
                              2};

// Runs the calling thread's messages through the dialog's keys until none is left for a pass.
void PumpDialog(HWND dialog) {
    MSG message{};
    MessagePass pass;
    while (pass.Next(&message) != FALSE) {
        if (IsDialogMessageA(dialog, &message) == FALSE) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

struct TwoPages {
    HWND main = nullptr;
    HWND pageA = nullptr;
    HWND pageB = nullptr;

    TwoPages() {
        main = CreateDialogIndirectParamA(nullptr, &kMain, nullptr, &RecordingProc, 0);
        pageA = CreateDialogIndirectParamA(nullptr, &kPageA, main, &RecordingProc, 0);
        pageB = CreateDialogIndirectParamA(nullptr, &kPageB, main, &RecordingProc, 0);
        // The pages come first in z-order, then the buttons: that is the tab order.
        SetWindowPos(pageA, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(pageB, pageA, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        g_editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(Item(202), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WantsAllKeys)));
        SetForegroundWindow(main);
    }
    ~TwoPages() { DestroyWindow(main); }
    HWND Item(int id) const {
        for (HWND parent : {main, pageA, pageB}) {
            if (HWND item = GetDlgItem(parent, id)) {
                return item;
            }
        }
        return nullptr;
    }
};

// The dialog keys over two DS_CONTROL pages: Tab order into the pages, groups, Enter with and
// without a control that wants all keys, Esc, mnemonics.
TEST(DialogTest, KeysOverTwoPages) {
    TwoPages fixture;
    ASSERT_NE(fixture.pageA, nullptr);
    ASSERT_NE(fixture.pageB, nullptr);
    EXPECT_NE(GetWindowLongPtrA(fixture.pageA, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
    const int shift[] = {VK_SHIFT, 0};
    const int alt[] = {VK_MENU, 0};
    struct Row {
        const char* name;
        int from;
        int key;
        const int* modifiers;
        int focus;
        Names log;
    };
    const Row rows[] = {
        {"tab into the check box", 101, VK_TAB, nullptr, 102, {}},
        {"tab onto the group's stop", 102, VK_TAB, nullptr, 103, {}},
        {"tab into the next page", 103, VK_TAB, nullptr, 201, {}},
        {"tab leaves a group from any member", 105, VK_TAB, nullptr, 201, {}},
        {"shift+tab back into the pages", IDOK, VK_TAB, shift, 202, {}},
        {"tab wraps", IDCANCEL, VK_TAB, nullptr, 101, {}},
        {"shift+tab wraps back", 101, VK_TAB, shift, IDCANCEL, {}},
        {"shift+tab back into a page", 201, VK_TAB, shift, 103, {}},
        {"down clicks the next radio", 103, VK_DOWN, nullptr, 104, {"104:0"}},
        {"up wraps in the group", 103, VK_UP, nullptr, 105, {"105:0"}},
        {"enter presses the default", 101, VK_RETURN, nullptr, 101, {"1:0"}},
        {"enter presses a focused button", 201, VK_RETURN, nullptr, 201, {"201:0"}},
        {"enter goes to a control wanting all keys",
         202,
         VK_RETURN,
         nullptr,
         202,
         {"202 took Enter"}},
        {"esc cancels", 102, VK_ESCAPE, nullptr, 102, {"2:0"}},
        {"alt+mnemonic of a label focuses its field", 201, 'N', alt, 101, {}},
        {"mnemonic clicks a check box", 201, 'C', nullptr, 102, {"102:0"}},
        {"an edit takes the character", 101, 'C', nullptr, 101, {"101:1024", "101:768"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetFocus(fixture.Item(row.from));
        PumpDialog(fixture.main);
        g_dialogLog.clear();
        DriverKeyStroke(row.key, row.modifiers);
        PumpDialog(fixture.main);
        EXPECT_EQ(GetFocus(), fixture.Item(row.focus));
        EXPECT_EQ(g_dialogLog, row.log);
    }
    EXPECT_EQ(IsDlgButtonChecked(fixture.pageA, 102), BST_CHECKED);
    char text[16] = {};
    GetDlgItemTextA(fixture.pageA, 101, text, sizeof(text));
    EXPECT_STREQ(text, "c");
    // Tab into an edit selects its text.
    SetFocus(fixture.Item(IDCANCEL));
    DriverKeyStroke(VK_TAB);
    PumpDialog(fixture.main);
    DWORD start = 9;
    DWORD end = 9;
    SendMessageA(fixture.Item(101), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u);
    // A message of another window is not the dialog's.
    MSG other{};
    EXPECT_FALSE(IsDialogMessageA(fixture.pageA, &other));
}

// The arrows go round a group's radio buttons past the label and field between them (a custom
// rate between its choices), clicking each radio button they reach; Tab reaches the group at its
// checked button.
TEST(DialogTest, ArrowsGoRoundTheRadioButtonsOfAGroup) {
    const DialogItemResource items[] = {
        {"BUTTON", "Host rate", 301, kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 4, 4,
         80, 10},
        {"BUTTON", "This rate", 302, kChild | BS_AUTORADIOBUTTON, 0, 4, 16, 60, 10},
        {"STATIC", "Fps:", 303, kChild, 0, 66, 17, 16, 8},
        {"EDIT", "", 304, kChild | WS_TABSTOP, WS_EX_CLIENTEDGE, 84, 15, 30, 12},
        {"BUTTON", "Dynamic", 305, kChild | BS_AUTORADIOBUTTON, 0, 4, 28, 60, 10},
        {"BUTTON", "Limit", 306, kChild | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 40, 60,
         10},
    };
    const DialogResource resource = {WS_POPUP | DS_SETFONT | WS_VISIBLE,
                                     0,
                                     0,
                                     0,
                                     120,
                                     54,
                                     "Rates",
                                     nullptr,
                                     8,
                                     "MS Sans Serif",
                                     items,
                                     6};
    HWND dialog = CreateDialogIndirectParamA(nullptr, &resource, nullptr, &RecordingProc, 0);
    ASSERT_NE(dialog, nullptr);
    SetForegroundWindow(dialog);
    struct Row {
        const char* name;
        int from;
        int key;
        int focus;
        Names log;
    };
    const Row rows[] = {
        {"down to the next radio button", 301, VK_DOWN, 302, {"302:0"}},
        {"down past the label and the field", 302, VK_DOWN, 305, {"305:0"}},
        {"down wraps to the first", 305, VK_DOWN, 301, {"301:0"}},
        {"up wraps to the last", 301, VK_UP, 305, {"305:0"}},
        {"up past the field", 305, VK_UP, 302, {"302:0"}},
        {"tab on to the rate's field", 302, VK_TAB, 304, {}},
        {"tab back onto the checked radio button", 306, VK_TAB, 302, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetFocus(GetDlgItem(dialog, row.from));
        PumpDialog(dialog);
        g_dialogLog.clear();
        DriverKeyStroke(row.key);
        PumpDialog(dialog);
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, row.focus));
        EXPECT_EQ(g_dialogLog, row.log);
    }
    EXPECT_EQ(IsDlgButtonChecked(dialog, 302), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 301), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 305), BST_UNCHECKED);
    DestroyWindow(dialog);
}

// A template's rectangles come out in pixels of the base units of its font, which for 8 point
// "MS Sans Serif" (DejaVu Sans Condensed at 12 pixels) are 7 x 14: the average advance of the 52
// letters, rounded as Win32 rounds it, and the cell height. Its controls come in template order
// with the template's font.
TEST(DialogTest, TemplateRectanglesOrderAndFont) {
    const DialogItemResource items[] = {
        {"BUTTON", "OK", IDOK, WS_TABSTOP, 0, 7, 7, 50, 14},
        {"STATIC", "", 10, SS_ETCHEDHORZ, 0, 7, 30, 186, 1},
        {"EDIT", "text", 11, WS_TABSTOP, 0, 70, 7, 123, 14},
    };
    const DialogResource resource = {WS_POPUP | WS_CAPTION | DS_SETFONT,
                                     0,
                                     10,
                                     20,
                                     200,
                                     100,
                                     "Fixture",
                                     nullptr,
                                     8,
                                     "MS Sans Serif",
                                     items,
                                     3};
    HWND dialog = CreateDialogIndirectParamA(nullptr, &resource, nullptr, &RecordingProc, 0);
    ASSERT_NE(dialog, nullptr);
    RECT client{};
    GetClientRect(dialog, &client);
    // The base units, measured here apart from the layer.
    const auto dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(dialogFont, nullptr);
    HDC measure = CreateCompatibleDC(nullptr);
    SelectObject(measure, dialogFont);
    SIZE letters{};
    const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    ASSERT_TRUE(GetTextExtentPoint32A(measure, kLetters, 52, &letters));
    TEXTMETRICA metrics{};
    ASSERT_TRUE(GetTextMetricsA(measure, &metrics));
    DeleteDC(measure);
    EXPECT_EQ((letters.cx / 26 + 1) / 2, 7);
    EXPECT_EQ(metrics.tmHeight, 14);
    EXPECT_EQ(client.right, 350);
    EXPECT_EQ(client.bottom, 175);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    EXPECT_EQ(origin.x, 18);
    EXPECT_EQ(origin.y, 35);
    struct Expected {
        int id;
        RECT rect;
    };
    // x 7 -> 12.25, y 7 -> 12.25, 50 x 14 -> 87.5 x 24.5, ...: MulDiv rounds half away from 0.
    const Expected expected[] = {
        {IDOK, {12, 12, 100, 37}}, {10, {12, 53, 338, 55}}, {11, {123, 12, 338, 37}}};
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.id);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetDlgCtrlID(child), row.id);
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, row.rect.left);
        EXPECT_EQ(rect.top, row.rect.top);
        EXPECT_EQ(rect.right, row.rect.right);
        EXPECT_EQ(rect.bottom, row.rect.bottom);
        const auto font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTA logical{};
        GetObjectA(font, sizeof(logical), &logical);
        EXPECT_EQ(logical.lfHeight, -11);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, font);
        char face[64] = {};
        GetTextFaceA(dc, sizeof(face), face);
        EXPECT_STREQ(face, "DejaVu Sans");
        DeleteDC(dc);
        child = GetWindow(child, GW_HWNDNEXT);
    }
    RECT units{4, 8, 8, 16};
    EXPECT_TRUE(MapDialogRect(dialog, &units));
    EXPECT_EQ(units.left, 7);
    EXPECT_EQ(units.top, 14);
    EXPECT_EQ(units.right, 14);
    EXPECT_EQ(units.bottom, 28);
    EXPECT_FALSE(MapDialogRect(dialog, nullptr));
    DestroyWindow(dialog);
}

// The base units follow the font: a larger point size gives larger units, a template without a
// font (and a window that is no dialog) the system font's 6 x 13.
TEST(DialogTest, BaseUnitsFollowTheTemplateFont) {
    const DialogItemResource items[] = {
        {"BUTTON", "OK", IDOK, WS_TABSTOP, 0, 0, 0, 40, 16},
    };
    struct Row {
        const char* name;
        DWORD style;
        WORD points;
        LONG width;  // Of the button, 40 units.
        LONG height; // 16 units.
    };
    const Row rows[] = {
        {"8 point", DS_SETFONT, 8, 70, 28},
        // 16 points: 21 pixels asked, 23 drawn; the 52 letters average 13, the cell is 26 high.
        {"16 point", DS_SETFONT, 16, 130, 52},
        {"no font", 0, 8, 60, 26},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DialogResource resource = {
            WS_POPUP | row.style, 0,     0, 0, 100, 50, "Units", nullptr, row.points,
            "MS Sans Serif",      items, 1};
        HWND dialog = CreateDialogIndirectParamA(nullptr, &resource, nullptr, &RecordingProc, 0);
        ASSERT_NE(dialog, nullptr);
        RECT rect{};
        GetWindowRect(GetDlgItem(dialog, IDOK), &rect);
        EXPECT_EQ(rect.right - rect.left, row.width);
        EXPECT_EQ(rect.bottom - rect.top, row.height);
        RECT mapped{0, 0, 40, 16};
        EXPECT_TRUE(MapDialogRect(dialog, &mapped));
        EXPECT_EQ(mapped.right, row.width);
        EXPECT_EQ(mapped.bottom, row.height);
        DestroyWindow(dialog);
    }
    RECT system{0, 0, 4, 8};
    EXPECT_TRUE(MapDialogRect(nullptr, &system));
    EXPECT_EQ(system.right, kDialogBaseUnitX);
    EXPECT_EQ(system.bottom, kDialogBaseUnitY);
}

HINSTANCE DialogModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

const DialogItemResource kMissingIconItems[] = {
    {"BUTTON", "OK", IDOK, WS_TABSTOP, 0, 7, 7, 50, 14},
    {"STATIC", MAKEINTRESOURCEA(4242), 10, SS_ICON, 0, 7, 30, 20, 20},
};
const DialogItemResource kUnknownClassItems[] = {
    {"BUTTON", "OK", IDOK, WS_TABSTOP, 0, 7, 7, 50, 14},
    {"NoSuchClass", "", 10, 0, 0, 7, 30, 20, 20},
};
const DialogResource kMissingIcon = {WS_POPUP,          0, 0, 0, 100, 60, "", nullptr, 0, nullptr,
                                     kMissingIconItems, 2};
const DialogResource kUnknownClass = {WS_POPUP,           0, 0, 0, 100, 60, "", nullptr, 0, nullptr,
                                      kUnknownClassItems, 2};

const void* DialogResources(UINT type, UINT id, DWORD& size) {
    if (type == 5 && id == 300) {
        size = sizeof(kMissingIcon);
        return &kMissingIcon;
    }
    if (type == 5 && id == 301) {
        size = sizeof(kUnknownClass);
        return &kUnknownClass;
    }
    return nullptr;
}

// A template naming a missing template, icon or class fails whole: no window is left.
TEST(DialogTest, BadTemplatesLeaveNothing) {
    SetModuleResources(DialogModule(), DialogResources);
    // The system's window classes load their shared cursors with the first window; count after.
    InitCommonControls();
    const uint32_t before = LiveWindowCount();
    struct Row {
        const char* name;
        WORD id;
        DWORD error;
    };
    const Row rows[] = {
        {"missing template", 399, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"missing icon", 300, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"unknown class", 301, ERROR_CLASS_DOES_NOT_EXIST},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(0);
        EXPECT_EQ(CreateDialogParamA(DialogModule(), MAKEINTRESOURCEA(row.id), nullptr,
                                     &RecordingProc, 0),
                  nullptr);
        EXPECT_EQ(GetLastError(), row.error);
        EXPECT_EQ(
            DialogBoxParamA(DialogModule(), MAKEINTRESOURCEA(row.id), nullptr, &RecordingProc, 0),
            -1);
        EXPECT_EQ(LiveWindowCount(), before);
    }
    SetModuleResources(DialogModule(), nullptr);
}

// What the modal runs saw from the idle hook.
struct ModalScript {
    HWND owner = nullptr;
    int calls = 0;
    bool ownerEnabled = true;
    int key = 0; // 0: click OK
};

bool PlayDialogScript(HWND dialog, void* data) {
    auto* script = static_cast<ModalScript*>(data);
    if (script->calls++ > 0) {
        return false;
    }
    script->ownerEnabled = IsWindowEnabled(script->owner) != FALSE;
    if (script->key != 0) {
        DriverKeyStroke(script->key);
        return true;
    }
    RECT rect{};
    GetWindowRect(GetDlgItem(dialog, IDOK), &rect);
    DriverClick(VK_LBUTTON, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    return true;
}

INT_PTR EndsAtOnce(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 42);
        return TRUE;
    }
    if (message == WM_SHOWWINDOW && dialog != nullptr) {
        g_dialogLog.push_back("shown");
    }
    return FALSE;
}

// A modal run disables the owner and pumps until EndDialog; without input headless it ends as
// IDCANCEL; EndDialog inside WM_INITDIALOG ends it before it is shown.
TEST(DialogTest, ModalRuns) {
    HWND owner = CreateWindowExA(0, "#32770", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    const uint32_t before = LiveWindowCount();
    ModalScript script;
    script.owner = owner;
    g_endOnCommand = true;
    SetModalIdleHook(&PlayDialogScript, &script);
    g_dialogLog.clear();
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kMain, owner, &RecordingProc, 0), IDOK);
    EXPECT_FALSE(script.ownerEnabled);
    EXPECT_EQ(g_dialogLog, (Names{"1:0"}));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(LiveWindowCount(), before);

    script = ModalScript{owner, 0, true, VK_ESCAPE};
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kMain, owner, &RecordingProc, 0), IDCANCEL);
    EXPECT_EQ(script.calls, 1);

    // A modeless dialog follows the same rule: answerable while input is played, else not.
    HWND modeless = CreateDialogIndirectParamA(nullptr, &kMain, owner, &RecordingProc, 0);
    ASSERT_NE(modeless, nullptr);
    EXPECT_TRUE(DialogCanBeAnswered(modeless));

    SetModalIdleHook(nullptr, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DialogCanBeAnswered(modeless));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "dialog \"Keys\": no input to answer it, taken as cancelled"),
              std::string::npos);
    DestroyWindow(modeless);

    testing::internal::CaptureStderr();
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kMain, owner, &RecordingProc, 0), IDCANCEL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"Keys\""), std::string::npos);

    g_dialogLog.clear();
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kMain, owner, &EndsAtOnce, 0), 42);
    EXPECT_EQ(g_dialogLog, Names{});
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(LiveWindowCount(), before);
    g_endOnCommand = false;
    DestroyWindow(owner);
}

// What a modal run over a window held by another saw: the dialog's owner and whether the window
// that held the input was disabled meanwhile.
struct HeldScript {
    HWND holder = nullptr;
    HWND owner = nullptr;
    bool holderEnabled = true;
};

bool RecordHeldOwner(HWND dialog, void* data) {
    auto* script = static_cast<HeldScript*>(data);
    script->owner = GetWindow(dialog, GW_OWNER);
    script->holderEnabled = IsWindowEnabled(script->holder) != FALSE;
    EndDialog(dialog, IDOK);
    return true;
}

// A box asked over a window that takes no input, because a window it owns holds the input (a
// progress window over it, topmost), goes over that window, and over the one that holds that
// one in turn, where it can be answered (AnswerableOwner): owned by it and above it, topmost
// over a topmost one. The modal run holds that window, and gives it its input back. An owner that
// takes input, or that owns no shown window with a caption, stays the owner. A modeless dialog
// (a window the user opens) keeps the owner it is made with.
TEST(DialogTest, ADialogOverAHeldWindowGoesOverTheWindowThatHoldsIt) {
    const auto make = [](HWND owner, DWORD exStyle, DWORD style) {
        return CreateWindowExA(exStyle, "#32770", "", WS_POPUP | style, 0, 0, 300, 200, owner,
                               nullptr, nullptr, nullptr);
    };
    HWND main = make(nullptr, 0, WS_CAPTION | WS_VISIBLE);
    HWND holder = make(main, WS_EX_TOPMOST, WS_CAPTION | WS_VISIBLE);
    HWND inner = make(holder, 0, WS_CAPTION);
    // Captionless (a tip, a list), first of all: it never holds the input.
    HWND tool = make(main, WS_EX_TOPMOST, WS_VISIBLE);
    ASSERT_NE(tool, nullptr);
    const struct {
        const char* what;
        bool mainEnabled;
        bool holderEnabled;
        bool innerShown;
        HWND expected;
        bool topmost;
    } rows[] = {
        {"an owner that takes input", true, true, false, main, false},
        {"an owner held by a topmost window", false, true, false, holder, true},
        {"a holder held in turn (topmost as its owner)", false, false, true, inner, true},
        {"a held holder that owns no shown window", false, false, false, holder, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EnableWindow(main, row.mainEnabled ? TRUE : FALSE);
        EnableWindow(holder, row.holderEnabled ? TRUE : FALSE);
        ShowWindow(inner, row.innerShown ? SW_SHOWNA : SW_HIDE);

        EXPECT_EQ(AnswerableOwner(main), row.expected);
        HWND box =
            CreateDialogIndirectParamA(nullptr, &kMain, AnswerableOwner(main), &RecordingProc, 0);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(GetWindow(box, GW_OWNER), row.expected);
        EXPECT_EQ((GetWindowLongPtrA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, row.topmost);
        if (row.topmost) {
            EXPECT_EQ(GetTopWindow(nullptr), box) << "under the topmost window it goes over";
        }
        DestroyWindow(box);
        HWND modeless = CreateDialogIndirectParamA(nullptr, &kMain, main, &RecordingProc, 0);
        ASSERT_NE(modeless, nullptr);
        EXPECT_EQ(GetWindow(modeless, GW_OWNER), main) << "a modeless dialog changed its owner";
        DestroyWindow(modeless);

        const bool wasEnabled = IsWindowEnabled(row.expected) != FALSE;
        HeldScript script{row.expected};
        SetModalIdleHook(&RecordHeldOwner, &script);
        EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kMain, main, &RecordingProc, 0), IDOK);
        SetModalIdleHook(nullptr, nullptr);
        EXPECT_EQ(script.owner, row.expected);
        EXPECT_FALSE(script.holderEnabled);
        EXPECT_EQ(IsWindowEnabled(row.expected) != FALSE, wasEnabled);
        EXPECT_EQ(IsWindowEnabled(main) != FALSE, row.mainEnabled);
    }
    DestroyWindow(main);
}

// Work beside the windows: a pause with nothing waiting goes straight on; with messages waiting it
// hands the thread to the loop that entered it, and a modal run opened meanwhile goes on with the
// work at the work's timer, under the dialog, which ends as its own run says. Finish runs what is
// left in place, its pauses handing nothing back.
struct BesideScript {
    int steps = 0;
    bool done = false;
};

bool EndOnceTheWorkIsDone(HWND dialog, void* data) {
    if (static_cast<BesideScript*>(data)->done) {
        EndDialog(dialog, IDOK);
    } else {
        Sleep(1);
    }
    return true;
}

TEST(DialogTest, WorkBesideTheWindowsGoesOnUnderAModalRun) {
    EXPECT_FALSE(ui::BesideWindows::Pause()) << "no work to pause";
    ui::BesideWindows straight;
    bool ran = false;
    ASSERT_TRUE(straight.Begin([&] {
        EXPECT_TRUE(ui::BesideWindows::Pause());
        ran = true;
    })) << "no fiber could be made";
    EXPECT_TRUE(ran) << "a pause with nothing waiting handed the thread back";
    EXPECT_FALSE(straight.Running());

    BesideScript script;
    ui::BesideWindows beside;
    const auto work = [&] {
        for (; script.steps < 5; ++script.steps) {
            PostMessageA(nullptr, WM_NULL, 0, 0);
            EXPECT_TRUE(ui::BesideWindows::Pause());
        }
        script.done = true;
    };
    ASSERT_TRUE(beside.Begin(work));
    EXPECT_EQ(script.steps, 0) << "the work did not hand the thread back";
    EXPECT_TRUE(beside.Running());
    SetModalIdleHook(&EndOnceTheWorkIsDone, &script);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kMain, nullptr, &RecordingProc, 0), IDOK);
    SetModalIdleHook(nullptr, nullptr);
    EXPECT_EQ(script.steps, 5);
    EXPECT_FALSE(beside.Running());

    BesideScript rest;
    ui::BesideWindows finished;
    ASSERT_TRUE(finished.Begin([&] {
        for (; rest.steps < 3; ++rest.steps) {
            PostMessageA(nullptr, WM_NULL, 0, 0);
            ui::BesideWindows::Pause();
        }
    }));
    EXPECT_EQ(rest.steps, 0);
    finished.Finish();
    EXPECT_EQ(rest.steps, 3);
    EXPECT_FALSE(finished.Running());
    MSG left{};
    while (PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    }
}

// A timer due again as soon as its handler returns (a picture that draws all the time) does not
// keep the work beside the windows waiting: the work goes on under a plain loop of GetMessageA (the
// host's) that meets that timer at every turn, until the work is done (or 20 s passed).
void BusyTimer(HWND, UINT, UINT_PTR, DWORD) {
    Sleep(15);
}

TEST(DialogTest, WorkBesideTheWindowsGoesOnBesideATimerAlwaysDue) {
    BesideScript script;
    ui::BesideWindows beside;
    ASSERT_TRUE(beside.Begin([&] {
        for (; script.steps < 5; ++script.steps) {
            PostMessageA(nullptr, WM_NULL, 0, 0);
            ui::BesideWindows::Pause();
        }
        script.done = true;
    })) << "no fiber could be made";
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, &BusyTimer);
    ASSERT_NE(timer, 0u);
    const DWORD started = timeGetTime();
    MSG message{};
    while (!script.done && timeGetTime() - started < 20000 &&
           GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
    }
    KillTimer(nullptr, timer);
    EXPECT_TRUE(script.done) << "the work waited: " << script.steps << " steps";
    beside.Finish();
}

// After a modal run the keyboard focus is where it was before: on the owned window (not its
// owner) whose key handling asked the dialog, on a child control of a window, and on the dialog
// under a box asked over it.
class DialogFocusTest : public WindowTestBase {};

TEST_F(DialogFocusTest, ModalRunsGiveTheFocusBack) {
    HWND main = Make("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
    HWND owned = Make("owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 200, 150, main);
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, owned);
    ASSERT_NE(child, nullptr);
    g_endOnCommand = true;
    for (HWND had : {owned, child, main}) {
        SCOPED_TRACE(had == owned ? "owned" : had == child ? "child" : "main");
        SetFocus(had);
        ASSERT_EQ(GetFocus(), had);
        ModalScript script{GetAncestor(had, GA_ROOT), 0, true, VK_ESCAPE};
        SetModalIdleHook(&PlayDialogScript, &script);
        EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kMain, had, &RecordingProc, 0), IDCANCEL);
        SetModalIdleHook(nullptr, nullptr);
        EXPECT_EQ(GetFocus(), had);
        EXPECT_EQ(GetActiveWindow(), GetAncestor(had, GA_ROOT));
    }
    g_endOnCommand = false;

    // A window of its own (no owner) hidden or destroyed while active gives the activation to
    // the next shown window, whose focus goes back to the child that had it.
    SetFocus(child);
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        HWND tool = Make("tool", WS_POPUP | WS_CAPTION | WS_VISIBLE, 300, 40, 100, 100);
        SetFocus(tool);
        ASSERT_EQ(GetActiveWindow(), tool);
        if (destroy) {
            DestroyWindow(tool);
        } else {
            ShowWindow(tool, SW_HIDE);
        }
        EXPECT_EQ(GetActiveWindow(), owned);
        EXPECT_EQ(GetFocus(), child);
    }
}

// The class library's dialog: OnInitDialog attaches the controls (DDX_Control), Enter runs OnOK
// and Esc OnCancel; a modeless one takes the dialog keys through the pump's pre-translation.
class NameDialog : public CDialog {
public:
    CWnd name;
    int initialised = 0;

    BOOL OnInitDialog() override {
        ++initialised;
        CDialog::OnInitDialog();
        name.SetWindowText("initial");
        return TRUE;
    }
    void DoDataExchange(CDataExchange* exchange) override { DDX_Control(exchange, 101, name); }
};

TEST(DialogTest, ClassLibraryDialog) {
    struct Row {
        int key;
        INT_PTR result;
    };
    for (const Row row : {Row{VK_RETURN, IDOK}, Row{VK_ESCAPE, IDCANCEL}}) {
        SCOPED_TRACE(row.key);
        NameDialog dialog;
        dialog.m_lpDialogTemplate = &kPageA;
        ModalScript script;
        script.key = row.key;
        SetModalIdleHook(&PlayDialogScript, &script);
        EXPECT_EQ(dialog.DoModal(), row.result);
        SetModalIdleHook(nullptr, nullptr);
        EXPECT_EQ(dialog.initialised, 1);
        EXPECT_EQ(dialog.m_hWnd, nullptr);
    }
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "#32770", "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                              nullptr));
    NameDialog modeless;
    ASSERT_TRUE(modeless.CreateIndirect(&kPageA, &host));
    EXPECT_EQ(modeless.name.GetWindowText(), "initial");
    EXPECT_EQ(CWnd::FromHandlePermanent(GetDlgItem(modeless.m_hWnd, 101)), &modeless.name);
    modeless.ShowWindow(SW_SHOW);
    modeless.name.SetFocus();
    DriverKeyStroke(VK_TAB);
    DriverPumpUntilIdle();
    EXPECT_EQ(GetFocus(), GetDlgItem(modeless.m_hWnd, 102));
    modeless.DestroyWindow();
    host.DestroyWindow();
}

} // namespace
