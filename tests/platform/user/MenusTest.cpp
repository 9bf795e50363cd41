/*
 * Drives pop-up menus made from resources in memory: loads and edits them, then tracks them with
 * scripted keys and mouse and checks the commands, notifications, hooks and placement.
 * TrackPopupMenu returns only when the menu has closed, so the input cannot follow the call; a
 * Script's steps run from the modal idle hook instead, inside the menu's own loop. Chosen commands
 * are posted, and reach the owner's log only when the queue is pumped after tracking. The module's
 * resources, the idle hook and the logs are globals: a case sets them up before tracking and takes
 * the hook away before its script goes.
 */
#include "platform/user/Menus.h"

#include "platform/controls/Dialog.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The address of a static serves as a module handle that no other object shares; nothing here
// reads through it.
HINSTANCE MenuModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

// Menu 500: one pop-up with items, a separator, a greyed item and a sub-menu.
const MenuItemResource kSub[] = {
    {MF_STRING, 601, "Deep &One", nullptr, 0},
    {MF_STRING, 602, "Deep Two", nullptr, 0},
};
// The tests name these rows by position: 0 Open, 1 the separator, 2 Greyed, 3 Check, 4 More, 5
// Special. Moving a row changes what they click and expect.
const MenuItemResource kPopup[] = {
    {MF_STRING, 501, "&Open\tCtrl+O", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {MF_STRING | MF_GRAYED, 502, "&Greyed", nullptr, 0},
    {MF_STRING, 503, "&Check", nullptr, 0},
    {MF_POPUP, 0, "&More", kSub, 2},
    {MF_STRING, 504, "Special", nullptr, 0},
};
// The counts are written by hand: 6 rows in kPopup here, 1 in kMenu below, 2 of kSub in the
// "&More" row. A row added to an array needs its count raised too.
const MenuItemResource kTop[] = {{MF_POPUP, 0, "Dummy", kPopup, 6}};
const MenuResource kMenu = {kTop, 1};

// Knows one resource only. Any other id gives null and leaves `size` alone, which is how loading
// menu 501 comes to fail below.
const void* MenuResources(UINT type, UINT id, DWORD& size) {
    if (type == 4 && id == 500) {
        size = sizeof(kMenu);
        return &kMenu;
    }
    return nullptr;
}

// Loading, querying and changing by command and by position.
TEST(MenusTest, LoadQueryAndChange) {
    SetModuleResources(MenuModule(), MenuResources);
    HMENU menu = LoadMenuA(MenuModule(), MAKEINTRESOURCEA(500));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(LoadMenuA(MenuModule(), MAKEINTRESOURCEA(501)), nullptr);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 6);
    EXPECT_EQ(GetMenuItemID(popup, 0), 501u);
    EXPECT_EQ(GetMenuItemID(popup, 1), 0u);
    // An item that opens a sub-menu has no command id and answers -1, unlike the separator's 0.
    EXPECT_EQ(GetMenuItemID(popup, 4), static_cast<UINT>(-1));
    char text[32] = {};
    // The length leaves out the terminator: 5 for "&Open", 1 for the tab, 6 for "Ctrl+O".
    EXPECT_EQ(GetMenuStringA(popup, 501, text, sizeof(text), MF_BYCOMMAND), 12);
    EXPECT_STREQ(text, "&Open\tCtrl+O");
    // By command, the sub-menu's items are found too.
    EXPECT_EQ(CheckMenuItem(menu, 602, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(GetSubMenu(popup, 4), 1, MF_BYPOSITION) & MF_CHECKED, MF_CHECKED);
    // CheckMenuItem and EnableMenuItem answer the state from before the call, so each expected
    // value here is what an earlier step left: 602 was checked through the top menu, and is now
    // found checked through the pop-up.
    EXPECT_EQ(CheckMenuItem(popup, 602, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(popup, 502, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(popup, 502, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    // An unknown command gives -1, which cannot be taken for an earlier state, as 0 could.
    EXPECT_EQ(CheckMenuItem(popup, 999, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(EnableMenuItem(popup, 999, MF_BYCOMMAND), -1);
    // The pop-up's layout: rows one under the other, none past the last item.
    RECT first{};
    RECT separator{};
    SIZE size{};
    EXPECT_TRUE(GetPopupMenuItemLayout(popup, 0, &first, nullptr));
    EXPECT_TRUE(GetPopupMenuItemLayout(popup, 1, &separator, &size));
    EXPECT_EQ(separator.top, first.bottom);
    // A separator's row is thinner than an item's, so the whole pop-up is higher than six
    // separators.
    EXPECT_LT(separator.bottom - separator.top, first.bottom - first.top);
    EXPECT_GT(size.cy, 6 * (separator.bottom - separator.top));
    EXPECT_FALSE(GetPopupMenuItemLayout(popup, 6, &first, &size));
    EXPECT_FALSE(GetPopupMenuItemLayout(popup, -1, &first, &size));
    // Deleting by position destroys a sub-menu with its item.
    HMENU sub = GetSubMenu(popup, 4);
    // The sub-menu's handle was fetched beforehand, because once the item is gone there is no
    // position left to ask for it.
    EXPECT_TRUE(DeleteMenu(popup, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));
    // "Special" has moved up from position 5 to 4 by now; deleting by command finds it all the
    // same. Of 6 rows 4 remain.
    EXPECT_TRUE(DeleteMenu(popup, 504, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(popup, 504, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(popup), 4);
    // Destroying the top menu takes its pop-up along, so the pop-up needs no call of its own and
    // its handle is dead afterwards.
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(popup));
    SetLastError(0);
    EXPECT_EQ(GetMenuItemCount(popup), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(GetPopupMenuItemLayout(popup, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    SetModuleResources(MenuModule(), nullptr);
}

// The owner records the commands it is posted.
Names g_commands;

// Keeps the command id, the low word of wParam, as text, so that a row's expected commands compare
// as plain lists.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_commands.push_back(std::to_string(LOWORD(wParam)));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registers the class on the first call only; later cases get the name back without registering it
// a second time.
LPCSTR OwnerClass() {
    static const LPCSTR name = [] {
        WNDCLASSA registration{};
        registration.lpfnWndProc = &OwnerProc;
        registration.lpszClassName = "MenuOwner";
        RegisterClassA(&registration);
        return "MenuOwner";
    }();
    return name;
}

// A script played inside the menu's loop, one step per idle call.
struct Script {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
};

bool PlayMenuScript(HWND, void* data) {
    auto* script = static_cast<Script*>(data);
    // False says that no step was left to play.
    if (script->next >= script->steps.size()) {
        return false;
    }
    // The index moves on before the step runs, so a step that itself leads to another idle call
    // would play the next step, not itself again.
    script->steps[script->next++]();
    return true;
}

// The pop-up being tracked.
HMENU g_trackedMenu = nullptr;

// A point inside item `index` of the tracked level, where the menu's own layout puts it; the
// layout's size is the tracked window's.
POINT ItemPoint(int level, int index) {
    // The level's window exists only while that level is open, so this has to run inside a
    // script's step.
    HWND window = TrackedMenuWindow(level);
    RECT rect{};
    GetWindowRect(window, &rect);
    // Level 0 is the tracked pop-up, level 1 its "&More" (position 4).
    HMENU menu = level == 0 ? g_trackedMenu : GetSubMenu(g_trackedMenu, 4);
    RECT row{};
    SIZE size{};
    EXPECT_TRUE(GetPopupMenuItemLayout(menu, index, &row, &size));
    EXPECT_EQ(size.cx, rect.right - rect.left);
    EXPECT_EQ(size.cy, rect.bottom - rect.top);
    // The row is measured from the window's top: with the window at 100 and a row from 20 to 40, y
    // is 100 + 30 = 130, the middle of the row.
    return POINT{rect.left + 30, rect.top + (row.top + row.bottom) / 2};
}

void Click(POINT point) {
    DriverMouseButton(VK_LBUTTON, true, point.x, point.y);
    DriverMouseButton(VK_LBUTTON, false, point.x, point.y);
}

// Choosing, dismissing, keys, sub-menus; greyed items and separators are never chosen.
TEST(MenusTest, TrackChooseAndDismiss) {
    SetModuleResources(MenuModule(), MenuResources);
    HWND owner = CreateWindowExA(0, OwnerClass(), "owner", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SetForegroundWindow(owner);
    struct Row {
        const char* name;
        std::vector<std::function<void()>> steps;
        BOOL result;
        Names commands;
    };
    const auto key = [](int vk) { return [vk] { DriverKeyStroke(vk); }; };
    // The point is worked out when the step plays, not when the table is built, since no menu
    // window exists yet at that time.
    const auto move = [](int level, int index) {
        return [=] {
            const POINT point = ItemPoint(level, index);
            DriverMoveMouse(point.x, point.y);
        };
    };
    const auto click = [](int level, int index) { return [=] { Click(ItemPoint(level, index)); }; };
    // The steps of a row must end by closing the menu, through a choice or a dismissal, for
    // tracking to return. Down stops on a greyed item but passes the separator: three presses go
    // 501, 502, 503. Enter on 502 leaves the menu open, so that row still needs Esc. 'M' opens the
    // sub-menu with 601 highlighted, and one Down then reaches 602.
    const Row rows[] = {
        {"click an item", {click(0, 0)}, TRUE, {"501"}},
        {"click the separator, then outside",
         {click(0, 1),
          [] {
              // Outside the menu, which is tracked from (100, 100), and outside the owner, which
              // starts at (50, 50).
              Click(POINT{5, 5});
          }},
         FALSE,
         {}},
        {"click a greyed item, then esc", {click(0, 2), key(VK_ESCAPE)}, FALSE, {}},
        {"keys skip the separator",
         {key(VK_DOWN), key(VK_DOWN), key(VK_DOWN), key(VK_RETURN)},
         TRUE,
         {"503"}},
        {"enter on a greyed item chooses nothing",
         {key(VK_DOWN), key(VK_DOWN), key(VK_RETURN), key(VK_ESCAPE)},
         FALSE,
         {}},
        {"mnemonic", {key('C')}, TRUE, {"503"}},
        {"sub-menu by pointer", {move(0, 4), click(1, 1)}, TRUE, {"602"}},
        {"sub-menu by keys", {key('M'), key(VK_DOWN), key(VK_RETURN)}, TRUE, {"602"}},
        {"esc closes one level at a time", {key('M'), key(VK_ESCAPE), key(VK_ESCAPE)}, FALSE, {}},
        {"right steps into the sub-menu the pointer opened",
         {move(0, 4), key(VK_RIGHT), key(VK_RETURN)},
         TRUE,
         {"601"}},
        {"right on an item without a sub-menu does nothing",
         {key(VK_DOWN), key(VK_RIGHT), key(VK_RETURN)},
         TRUE,
         {"501"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HMENU menu = LoadMenuA(MenuModule(), MAKEINTRESOURCEA(500));
        // ItemPoint asks this menu for its layout, so it must be the one tracked below.
        g_trackedMenu = GetSubMenu(menu, 0);
        Script script{row.steps, 0};
        SetModalIdleHook(&PlayMenuScript, &script);
        g_commands.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN, 100, 100, 0, owner, nullptr),
                  row.result);
        // The captured text is dropped, but the capture has to end here: only one can be active at
        // a time, and the next row starts its own.
        testing::internal::GetCapturedStderr();
        SetModalIdleHook(nullptr, nullptr);
        EXPECT_EQ(TrackedMenuWindow(0), nullptr);
        // The choice is still a posted WM_COMMAND at this point; without the pump the log would be
        // empty.
        DriverPumpUntilIdle();
        EXPECT_EQ(g_commands, row.commands);
        DestroyMenu(menu);
    }
    // With TPM_RETURNCMD the id comes back and nothing is posted.
    HMENU menu = LoadMenuA(MenuModule(), MAKEINTRESOURCEA(500));
    Script script{{key('O')}, 0};
    SetModalIdleHook(&PlayMenuScript, &script);
    g_commands.clear();
    // 'O' is the mnemonic of "&Open", so the answer is its id, 501, in place of TRUE.
    EXPECT_EQ(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, 100, 100, 0, owner, nullptr), 501);
    DriverPumpUntilIdle();
    EXPECT_TRUE(g_commands.empty());
    // An owner destroyed while the menu is open dismisses it; nothing is posted.
    script = Script{{[owner] { DestroyWindow(owner); }}, 0};
    // The idle hook still points at `script`; the assignment gave it new steps and set its index
    // back to 0, so the hook need not be set again.
    EXPECT_EQ(TrackPopupMenu(GetSubMenu(menu, 0), 0, 100, 100, 0, owner, nullptr), FALSE);
    EXPECT_EQ(TrackedMenuWindow(0), nullptr);
    SetModalIdleHook(nullptr, nullptr);
    DestroyMenu(menu);
    SetModuleResources(MenuModule(), nullptr);
}

// What the owner hears of highlighted items ("id:flags" of WM_MENUSELECT, "closed" at the end)
// and what the hooks saw ("newest:key", "older:key").
Names g_heard;

LRESULT SelectOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MENUSELECT) {
        // The end of the menu is told by a flags word of 0xFFFF together with no menu handle;
        // anything else is an item being highlighted.
        g_heard.push_back(HIWORD(wParam) == 0xFFFF && lParam == 0
                              ? std::string("closed")
                              : std::to_string(LOWORD(wParam)) + ":" +
                                    std::to_string(HIWORD(wParam)));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HHOOK g_older = nullptr;
HHOOK g_newest = nullptr;

// Passes every key on; its answer is the older hook's.
LRESULT NewestHook(int code, WPARAM wParam, LPARAM lParam) {
    const MSG& message = *reinterpret_cast<const MSG*>(lParam);
    // Only key presses are noted; the other messages the filter sees would clutter the expected
    // list.
    if (code == MSGF_MENU && message.message == WM_KEYDOWN) {
        g_heard.push_back("newest:" + std::to_string(message.wParam));
    }
    // Handing back the older hook's answer matters: a fixed 0 here would let the menu have the
    // Right key that the older hook takes.
    return CallNextHookEx(g_newest, code, wParam, lParam);
}

// Takes Right from the menu and ends it at Left.
LRESULT OlderHook(int code, WPARAM, LPARAM lParam) {
    // Ends the chain, calling no further hook, so its answer is the one that decides.
    const MSG& message = *reinterpret_cast<const MSG*>(lParam);
    if (code != MSGF_MENU || message.message != WM_KEYDOWN) {
        return 0;
    }
    g_heard.push_back("older:" + std::to_string(message.wParam));
    // EndMenu is called from inside the menu's own loop. The answer for Left stays 0: the key is
    // not taken, and the menu closes because of EndMenu alone.
    if (message.wParam == static_cast<WPARAM>(VK_LEFT)) {
        EXPECT_TRUE(EndMenu());
    }
    return message.wParam == static_cast<WPARAM>(VK_RIGHT) ? 1 : 0;
}

// A menu bar of a program's own moves between its menus with these: the owner hears each item
// highlighted (a sub-menu's item by its position, with MF_POPUP), the hooks see every message
// before the menu and the newest first, a hook that answers non-zero takes it, and EndMenu ends
// the menu with nothing chosen.
TEST(MenusTest, HooksAndTheOwnerFollowTheMenu) {
    SetModuleResources(MenuModule(), MenuResources);
    static const LPCSTR kClass = [] {
        WNDCLASSA registration{};
        registration.lpfnWndProc = &SelectOwnerProc;
        registration.lpszClassName = "MenuSelectOwner";
        RegisterClassA(&registration);
        return "MenuSelectOwner";
    }();
    HWND owner = CreateWindowExA(0, kClass, "owner", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SetForegroundWindow(owner);
    EXPECT_FALSE(EndMenu()) << "no menu is tracked";
    // The order of these two calls is what the test is about: the hook set last is called first.
    g_older = SetWindowsHookExA(WH_MSGFILTER, &OlderHook, nullptr, GetCurrentThreadId());
    g_newest = SetWindowsHookExA(WH_MSGFILTER, &NewestHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_older, nullptr);
    ASSERT_NE(g_newest, nullptr);
    HMENU menu = LoadMenuA(MenuModule(), MAKEINTRESOURCEA(500));
    const auto key = [](int vk) { return [vk] { DriverKeyStroke(vk); }; };
    // Down highlights 501, Right is taken by the older hook, 'M' opens the sub-menu, Esc closes it
    // again, and Left ends the whole menu.
    Script script{{key(VK_DOWN), key(VK_RIGHT), key('M'), key(VK_ESCAPE), key(VK_LEFT)}, 0};
    SetModalIdleHook(&PlayMenuScript, &script);
    g_heard.clear();
    // With TPM_RETURNCMD, 0 means that nothing was chosen.
    EXPECT_EQ(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, 100, 100, 0, owner, nullptr), 0);
    SetModalIdleHook(nullptr, nullptr);
    EXPECT_EQ(TrackedMenuWindow(0), nullptr);
    // "&More" is reported by its position, 4, because an item with a sub-menu has no command id.
    const std::string more = "4:" + std::to_string(MF_POPUP);
    const std::string down = std::to_string(VK_DOWN);
    const std::string right = std::to_string(VK_RIGHT);
    const std::string escape = std::to_string(VK_ESCAPE);
    const std::string left = std::to_string(VK_LEFT);
    const std::string m = std::to_string('M');
    EXPECT_EQ(g_heard, (Names{"newest:" + down, "older:" + down, "501:0",
                              // Right is taken: nothing opens.
                              "newest:" + right, "older:" + right,
                              // The sub-menu opens with its first item highlighted.
                              "newest:" + m, "older:" + m, more, "601:0",
                              // Esc closes it: "&More" is highlighted again.
                              "newest:" + escape, "older:" + escape, more,
                              // Left ends the menu.
                              "newest:" + left, "older:" + left, "closed"}));
    DestroyMenu(menu);

    struct Row {
        const char* name;
        int kind;
        HOOKPROC procedure;
        DWORD thread;
        DWORD error;
    };
    // Each row has one argument wrong and the rest valid, so the error can come only from that
    // argument.
    const Row rows[] = {
        {"another kind", 2, &OlderHook, GetCurrentThreadId(), ERROR_INVALID_HOOK_FILTER},
        {"no procedure", WH_MSGFILTER, nullptr, GetCurrentThreadId(), ERROR_INVALID_PARAMETER},
        {"another thread", WH_MSGFILTER, &OlderHook, GetCurrentThreadId() + 1,
         ERROR_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SetWindowsHookExA(row.kind, row.procedure, nullptr, row.thread), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
    EXPECT_TRUE(UnhookWindowsHookEx(g_newest));
    EXPECT_TRUE(UnhookWindowsHookEx(g_older));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(UnhookWindowsHookEx(g_older)) << "removed already";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
    // A hook already removed has no next one: the answer is 0, and no procedure runs.
    EXPECT_EQ(CallNextHookEx(g_older, MSGF_MENU, 0, 0), 0);
    DestroyWindow(owner);
    SetModuleResources(MenuModule(), nullptr);
}

// TPM_VERTICAL with a rectangle to keep clear: the menu goes below it, or above when there is no
// room below; it stays on the screen.
TEST(MenusTest, PlacementAvoidsTheExcludedRectangle) {
    HWND owner = CreateWindowExA(0, OwnerClass(), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "One");
    AppendMenuA(menu, MF_STRING, 2, "Two");
    const int height = GetSystemMetrics(SM_CYSCREEN);
    struct Row {
        RECT exclude;
        int x;
        int y;
        bool below;
    };
    // In the first row y = 110 lies inside the rectangle, so the menu's top moves down to its
    // bottom edge, 122. In the second, on a screen 1024 high, the rectangle runs from 994 to 1016;
    // the 8 pixels below it are too few, and the menu's bottom edge goes to 994.
    const Row rows[] = {{{100, 100, 123, 122}, 100, 110, true},
                        {{100, height - 30, 123, height - 8}, 100, height - 20, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.below);
        RECT placed{};
        // One step both measures and dismisses: the window is gone once tracking returns, so its
        // place must be read while it is open.
        Script script{{[&placed] {
                          GetWindowRect(TrackedMenuWindow(0), &placed);
                          DriverKeyStroke(VK_ESCAPE);
                      }},
                      0};
        SetModalIdleHook(&PlayMenuScript, &script);
        // The structure starts with its own size, followed by the rectangle to keep clear.
        TPMPARAMS params{sizeof(TPMPARAMS), row.exclude};
        TrackPopupMenuEx(menu, TPM_VERTICAL, row.x, row.y, owner, &params);
        SetModalIdleHook(nullptr, nullptr);
        if (row.below) {
            EXPECT_EQ(placed.top, row.exclude.bottom);
        } else {
            EXPECT_EQ(placed.bottom, row.exclude.top);
        }
        // TPM_VERTICAL moves the menu up or down only, so its left edge stays at the x asked for.
        EXPECT_EQ(placed.left, row.x);
    }
    DestroyMenu(menu);
    DestroyWindow(owner);
}

} // namespace
