// Dialogs, controls and menus on a real X server (tests/scripts/with-xvfb.sh), driven by XTest
// and read back with XGetImage.

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/ScrollBar.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Menus.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "platform/win/Find.h"
#include "tests/support/ControlColourContrast.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPictures.h"
#include "tests/support/WindowFixtures.h"
#include "tests/support/XServerControls.h"
#include "tests/support/XServerPicture.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A page of every control kind, and OK and Cancel.
const DialogItemResource kItems[] = {
    {"STATIC", "&Name:", 100, kChild, 0, 7, 9, 30, 8},
    {"EDIT", "Laser 1", 101, kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 40, 7, 90, 12},
    {"BUTTON", "&Remember", 102, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 24, 70, 10},
    {"BUTTON", "One", 103, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 7, 36, 50, 10},
    {"BUTTON", "Two", 104, kChild | BS_AUTORADIOBUTTON, 0, 60, 36, 50, 10},
    {"LISTBOX", "", 105, kChild | WS_TABSTOP | LBS_NOTIFY, WS_EX_CLIENTEDGE, 7, 50, 80, 40},
    {"COMBOBOX", "", 106, kChild | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 95, 50, 60, 60},
    {"STATIC", "", 107, kChild | SS_ETCHEDHORZ, 0, 7, 96, 150, 1},
    {"BUTTON", "OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 50, 102, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, kChild | WS_TABSTOP, 0, 106, 102, 50, 14},
    {"SCROLLBAR", "", 108, kChild | SBS_VERT, 0, 162, 7, 10, 85},
};
const DialogResource kDialog = {WS_POPUP | WS_BORDER | DS_SETFONT,
                                0,
                                100,
                                60,
                                176,
                                122,
                                "Fixture",
                                nullptr,
                                8,
                                "MS Sans Serif",
                                kItems,
                                11};

INT_PTR FixtureProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (const char* text : {"Laser 1", "Laser 2", "Laser 10"}) {
            SendDlgItemMessageA(dialog, 105, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            SendDlgItemMessageA(dialog, 106, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendDlgItemMessageA(dialog, 105, LB_SETCURSEL, 1, 0);
        SendDlgItemMessageA(dialog, 106, CB_SETCURSEL, 0, 0);
        CheckDlgButton(dialog, 102, BST_CHECKED);
        CheckDlgButton(dialog, 103, BST_CHECKED);
        SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 30, 0};
        SetScrollInfo(GetDlgItem(dialog, 108), SB_CTL, &bar, FALSE);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class DialogX11Test : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        SetModalIdleHook(nullptr, nullptr);
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        WindowTestBase::TearDown();
    }
    // A click of the first button through the X server at the screen point.
    void Click(POINT point) { test_support::XTestClickAt(display, point); }

    Display* display = nullptr;
};

// Clicks through the X server on the first dry queue of a modal loop; the loop then waits for
// the server's events.
struct ServerClick {
    Display* display = nullptr;
    std::function<POINT()> where;
    bool played = false;
};

bool ClickOnce(HWND, void* data) {
    auto* click = static_cast<ServerClick*>(data);
    if (!click->played) {
        click->played = true;
        const POINT point = click->where();
        const int screen = DefaultScreen(click->display);
        XTestFakeMotionEvent(click->display, screen, point.x, point.y, CurrentTime);
        XTestFakeButtonEvent(click->display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(click->display, Button1, False, CurrentTime);
        XFlush(click->display);
    }
    return false;
}

POINT CentreOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// An XTest click on OK ends the modal run with IDOK.
TEST_F(DialogX11Test, ClickOnOkEndsTheModalRun) {
    ServerClick click{display, [] {
                          HWND dialog = GetActiveWindow();
                          return CentreOf(GetDlgItem(dialog, IDOK));
                      }};
    SetModalIdleHook(&ClickOnce, &click);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kDialog, nullptr, &FixtureProc, 0), IDOK);
    EXPECT_TRUE(click.played);
}

// An item of a pop-up menu chosen through the X server posts its command.
TEST_F(DialogX11Test, MenuItemChosenByXTestPostsItsCommand) {
    HWND owner = Make("owner", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100);
    ASSERT_NE(owner, nullptr);
    SetForegroundWindow(owner);
    DriverPumpUntilIdle();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 41001, "&First");
    AppendMenuA(menu, MF_STRING, 41002, "&Second");
    ServerClick click{display, [] {
                          RECT rect{};
                          GetWindowRect(TrackedMenuWindow(0), &rect);
                          // The second row: below the border and the first row.
                          HDC dc = CreateCompatibleDC(nullptr);
                          SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
                          TEXTMETRICA metrics{};
                          GetTextMetricsA(dc, &metrics);
                          DeleteDC(dc);
                          const int row = metrics.tmHeight + 6;
                          return POINT{rect.left + 30, rect.top + 3 + row + row / 2};
                      }};
    SetModalIdleHook(&ClickOnce, &click);
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTALIGN, 320, 320, 0, owner, nullptr));
    SetModalIdleHook(nullptr, nullptr);
    MSG message{};
    bool posted = false;
    while (PeekMessageA(&message, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE) != FALSE) {
        posted |= LOWORD(message.wParam) == 41002;
    }
    EXPECT_TRUE(posted);
    DestroyMenu(menu);
}

// The server's picture of one control.
test_support::ServerArea ServerPictureOf(Display* display, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    return test_support::ServerAreaOf(display, rect);
}

// Radio buttons and check boxes in every state, as the server shows them: a radio button's mark
// is round (the corners of its box are the background), with a dark dot only when checked; a
// check box's tick stands out from its box, in the third state too.
TEST_F(DialogX11Test, RadioButtonsAreRoundAndCheckMarksStandOut) {
    const DialogItemResource items[] = {
        {"BUTTON", "On", 201, kChild | WS_GROUP | BS_AUTORADIOBUTTON, 0, 7, 7, 50, 10},
        {"BUTTON", "Off", 202, kChild | BS_AUTORADIOBUTTON, 0, 7, 19, 50, 10},
        {"BUTTON", "Checked", 203, kChild | WS_GROUP | BS_AUTO3STATE, 0, 7, 31, 60, 10},
        {"BUTTON", "Third", 204, kChild | BS_AUTO3STATE, 0, 7, 43, 60, 10},
        {"BUTTON", "Clear", 205, kChild | BS_AUTO3STATE, 0, 7, 55, 60, 10},
    };
    const DialogResource resource = {WS_POPUP | WS_BORDER | DS_SETFONT,
                                     0,
                                     120,
                                     80,
                                     80,
                                     70,
                                     "Marks",
                                     nullptr,
                                     8,
                                     "MS Sans Serif",
                                     items,
                                     5};
    HWND dialog = CreateDialogIndirectParamA(nullptr, &resource, nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    CheckRadioButton(dialog, 201, 202, 201);
    CheckDlgButton(dialog, 203, BST_CHECKED);
    CheckDlgButton(dialog, 204, BST_INDETERMINATE);
    ShowWindow(dialog, SW_SHOW);
    DriverPumpUntilIdle();
    EXPECT_TRUE(
        CaptureWindowToPng(dialog, test_support::TestPicturePath("dialog-marks-x11.png").c_str()));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int id : {201, 202}) {
        SCOPED_TRACE(id);
        const test_support::ServerArea radio = ServerPictureOf(display, GetDlgItem(dialog, id));
        ASSERT_GE(radio.Height(), 13);
        const int top = (radio.Height() - 13) / 2;
        // The corners of the 12-pixel mark stay the face; the ring is lit at the middle of its
        // edges: shadow above and left, highlight below and right.
        for (const POINT corner : {POINT{0, 0}, POINT{11, 0}, POINT{0, 11}, POINT{11, 11}}) {
            EXPECT_EQ(radio.At(corner.x, top + corner.y), face) << corner.x << "," << corner.y;
        }
        EXPECT_EQ(radio.At(5, top), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(radio.At(0, top + 5), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(radio.At(6, top + 11), GetSysColor(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(radio.At(11, top + 6), GetSysColor(COLOR_BTNHIGHLIGHT));
        // Inside the ring: the window colour, the dot in the middle when checked.
        EXPECT_EQ(radio.At(3, top + 3), GetSysColor(COLOR_WINDOW));
        EXPECT_EQ(radio.At(5, top + 5), GetSysColor(id == 201 ? COLOR_WINDOWTEXT : COLOR_WINDOW));
        EXPECT_EQ(radio.At(6, top + 6), GetSysColor(id == 201 ? COLOR_WINDOWTEXT : COLOR_WINDOW));
    }
    for (int id : {203, 204, 205}) {
        SCOPED_TRACE(id);
        const test_support::ServerArea box = ServerPictureOf(display, GetDlgItem(dialog, id));
        ASSERT_GE(box.Height(), 13);
        const int top = (box.Height() - 13) / 2;
        // The box's inside, within its 2-pixel border: the brightest and darkest pixels.
        int darkest = 255;
        int brightest = 0;
        for (int y = 2; y < 11; ++y) {
            for (int x = 2; x < 11; ++x) {
                darkest = std::min(darkest, test_support::ColourBrightness(box.At(x, top + y)));
                brightest = std::max(brightest, test_support::ColourBrightness(box.At(x, top + y)));
            }
        }
        if (id == 205) {
            EXPECT_EQ(darkest, brightest) << "an empty box";
        } else {
            EXPECT_GE(brightest - darkest, 100) << "the tick stands out from its box";
        }
    }
    DestroyWindow(dialog);
}

// What the X server shows of a page of every control kind equals the window's own picture; the
// picture is kept as dialog-x11.png beside the test for review.
TEST_F(DialogX11Test, ServerPictureOfAPageEqualsCaptureWindow) {
    HWND dialog = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, &FixtureProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(GetDlgItem(dialog, 101));
    DriverPumpUntilIdle();
    EXPECT_EQ(test_support::PixelsDifferingFromServer(display, dialog), 0);
    EXPECT_TRUE(
        CaptureWindowToPng(dialog, test_support::TestPicturePath("dialog-x11.png").c_str()));
    DestroyWindow(dialog);
}

// Steps played on a modal loop's dry queue, each once its window is there: a step returns false
// while it waits. A thread timer wakes the loop, so that a step that never comes cancels the
// dialog at the deadline rather than hang the case.
struct ServerSteps {
    std::vector<std::function<bool(HWND)>> steps;
    size_t next = 0;
    std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

bool PlayWhenReady(HWND window, void* data) {
    auto* played = static_cast<ServerSteps*>(data);
    if (played->next < played->steps.size() && played->steps[played->next](window)) {
        ++played->next;
    } else if (std::chrono::steady_clock::now() > played->deadline) {
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    }
    return false;
}

std::string ItemText(HWND window, int id) {
    char text[MAX_PATH] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

std::vector<std::string> ListRows(HWND dialog) {
    std::vector<std::string> rows;
    const auto count = SendDlgItemMessageA(dialog, lst1, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[MAX_PATH] = {};
        SendDlgItemMessageA(dialog, lst1, LB_GETTEXT, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(text));
        rows.emplace_back(text);
    }
    return rows;
}

// The "Open" dialog started in a folder whose name has characters beyond Windows-1252 (the
// current folder), all through the server's input: "Look in" shows the folder, '?' for those
// characters, with what it holds; Up leads out of it; a file of such a name is listed as the
// window shows it and, chosen with a click and Enter, refused with a box that says why, and the
// dialog stays until Esc.
TEST_F(DialogX11Test, FileDialogInAFolderBeyondTheCodePageLetsTheUserOut) {
    TempFolder folder;
    const std::string top = folder.Path().string();
    const std::string beyond = folder.PathOf("caf\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC");
    std::filesystem::create_directories(beyond + "/inner");
    std::ofstream(beyond + "/s.lpv") << "x";
    std::ofstream(folder.PathOf("\xD0\xBA\xD0\xBE\xD0\xBF.lpv")) << "x";
    const std::filesystem::path current = std::filesystem::current_path();
    std::filesystem::current_path(beyond);
    std::vector<std::string> shown;
    std::vector<std::vector<std::string>> lists;
    std::string box;
    const auto isDialog = [](HWND window) { return GetDlgItem(window, stc1) != nullptr; };
    ServerSteps played;
    played.steps = {
        [&](HWND dialog) {
            if (!isDialog(dialog) || IsWindowVisible(dialog) == FALSE) {
                return false;
            }
            shown.push_back(ItemText(dialog, stc1));
            lists.push_back(ListRows(dialog));
            test_support::XTestClickAt(display, CentreOf(GetDlgItem(dialog, psh1)));
            return true;
        },
        [&](HWND dialog) {
            if (!isDialog(dialog) || ItemText(dialog, stc1) != top) {
                return false;
            }
            shown.push_back(ItemText(dialog, stc1));
            lists.push_back(ListRows(dialog));
            HWND list = GetDlgItem(dialog, lst1);
            const auto row = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>("???.lpv"));
            RECT item{};
            SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(std::max<LRESULT>(row, 0)),
                         reinterpret_cast<LPARAM>(&item));
            POINT at{item.left + 5, (item.top + item.bottom) / 2};
            ClientToScreen(list, &at);
            test_support::XTestClickAt(display, at);
            return true;
        },
        [&](HWND dialog) {
            if (!isDialog(dialog) || SendDlgItemMessageA(dialog, lst1, LB_GETCURSEL, 0, 0) < 0) {
                return false;
            }
            test_support::XTestStrokeKey(display, XK_Return);
            return true;
        },
        [&](HWND window) {
            if (isDialog(window)) {
                return false;
            }
            box = ItemText(window, 0xFFFF);
            test_support::XTestStrokeKey(display, XK_Return);
            return true;
        },
        [&](HWND dialog) {
            if (!isDialog(dialog)) {
                return false;
            }
            test_support::XTestStrokeKey(display, XK_Escape);
            return true;
        },
    };
    const UINT_PTR wake = SetTimer(nullptr, 0, 50, nullptr);
    SetModalIdleHook(&PlayWhenReady, &played);
    char file[MAX_PATH] = {};
    OPENFILENAMEA dialog;
    dialog.lpstrFilter = "Beyond (*.lpv)\0*.lpv\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.Flags = OFN_FILEMUSTEXIST;
    testing::internal::CaptureStderr();
    const BOOL chosen = GetOpenFileNameA(&dialog);
    testing::internal::GetCapturedStderr();
    SetModalIdleHook(nullptr, nullptr);
    KillTimer(nullptr, wake);
    std::filesystem::current_path(current);
    EXPECT_EQ(chosen, FALSE);
    EXPECT_EQ(played.next, played.steps.size()) << "steps left unplayed";
    EXPECT_EQ(shown, (std::vector<std::string>{top + "/caf\xE9??", top}));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (std::vector<std::string>{"inner/", "s.lpv"}));
    EXPECT_EQ(lists[1], (std::vector<std::string>{"caf\xE9?\?/", "???.lpv"}));
    EXPECT_EQ(box.rfind(top + "/???.lpv\n", 0), 0u) << box;
    EXPECT_NE(box.find("Windows-1252"), std::string::npos) << box;
}

} // namespace
