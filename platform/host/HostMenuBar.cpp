/*
 * Draws and runs the main window's menu bar, a child window whose titles are read afresh from the
 * host's main menu for each paint, hit test and key, so a changed menu needs only a repaint.
 * TranslateHostKeys takes key messages and tries the shortcut tables first, then Alt, F10 and Alt
 * with a letter for the bar. TrackTitle opens one popup after another, while MenuHook, called from
 * within the popup's message loop, tells it through the variables below which title comes next.
 * CreateHostMenuBar has to run before keys or titles have an effect.
 */
#include "platform/host/HostMenuBar.h"

#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/host/Interface.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "platform/win/Thread.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <utility>

namespace {

constexpr const char* kBarClass = "VorpaneHostMenuBar";
// A title's room beside its text, each side; the room before the first title.
constexpr int kTitlePad = 7;
constexpr int kBarLeft = 2;
// A row of the menu font is its height and this much.
constexpr int kRowExtra = 6;

// The state of the bar. Used on the user-interface thread only.
HWND g_bar = nullptr;
// The title drawn highlighted: in keyboard mode, or while its menu is open; -1 for none.
int g_lit = -1;
// Keyboard mode: the bar has the focus, taken from `g_focusBefore`.
bool g_keyboardMode = false;
// Null when the bar itself or no window had the focus. The window may be destroyed during the
// mode, so IsWindow is asked before the focus goes back.
HWND g_focusBefore = nullptr;
// Alt went down with no other key or press since: its release enters keyboard mode.
bool g_altArmed = false;
// While a title's menu is open: that title, where the hook moves next (-1: nowhere), whether
// it moves by the keyboard, and whether the item highlighted last opens a sub-menu.
int g_tracked = -1;
int g_switchTo = -1;
bool g_switchByKey = false;
bool g_selectedHasSub = false;
// The action table whose shortcut TranslateAcceleratorA runs; null otherwise.
ActionTable* g_shortcutTable = nullptr;

// A stock font, which needs no deleting. Layout, height and painting all take it from here, so the
// measured rectangles fit the drawn text.
HFONT MenuFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// One title of the bar: its text and what it opens (a menu, or the item's action).
struct BarEntry {
    std::string title;
    const IMenu* menu = nullptr;
    const IMenuItem* item = nullptr;
};

// A title is the item's own, else its sub-menu's, else its action's menu text; separators and
// items with none of these are left out. An index into the result is therefore a position on the
// bar, which can differ from the item's index in the menu. The pointers refer to the host's menu
// objects and are not owned.
std::vector<BarEntry> BarEntries() {
    std::vector<BarEntry> entries;
    const IMenu* bar = GetCOREInterface()->GetMenuManager()->GetMainMenuBar();
    if (bar == nullptr) {
        return entries;
    }
    for (int i = 0; i < bar->NumItems(); ++i) {
        const IMenuItem* item = bar->GetItem(i);
        if (item->IsSeparator()) {
            continue;
        }
        BarEntry entry;
        entry.item = item;
        entry.menu = item->GetSubMenu();
        entry.title = item->GetTitle();
        if (entry.title.empty() && entry.menu != nullptr) {
            entry.title = entry.menu->GetTitle();
        }
        if (entry.title.empty()) {
            if (ActionItem* action = item->GetActionItem()) {
                action->GetMenuText(entry.title);
            }
        }
        if (entry.title.empty()) {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Mnemonics depend on the whole list, so they are given here for all titles at once; painting,
// layout and key search then agree on the marked letters.
std::vector<std::string> TitlesOf(const std::vector<BarEntry>& entries) {
    std::vector<std::string> raw;
    for (const BarEntry& entry : entries) {
        raw.push_back(entry.title);
    }
    return GiveMnemonics(raw);
}

// The titles' rectangles of the bar as it stands now.
std::vector<RECT> MapTitles() {
    return MenuBarLayout(TitlesOf(BarEntries()));
}

// The mnemonic of a text ("&x", lower case), 0 for none.
char MnemonicOf(const std::string& text) {
    // "&&" shows one "&" and marks nothing.
    for (size_t at = text.find('&'); at != std::string::npos && at + 1 < text.size();
         at = text.find('&', at + 2)) {
        // In "A&&B&c" the "&" at 1 is followed by another, so the search goes on from 3, finds the
        // "&" at 4 and returns 'c'. A single "&" at the very end marks nothing.
        if (text[at + 1] != '&') {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
        }
    }
    return 0;
}

// The title whose mnemonic is `key`, or -1.
int TitleOfKey(const std::vector<std::string>& titles, WPARAM key) {
    const char wanted = static_cast<char>(std::tolower(static_cast<int>(key & 0xFF)));
    for (size_t i = 0; i < titles.size(); ++i) {
        // MnemonicOf gives 0 for a title without a mnemonic, so a key of 0 has to be kept from
        // matching it. Where two titles mark the same letter, the first one wins.
        if (wanted != 0 && MnemonicOf(titles[i]) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The title under the screen point, or -1.
int TitleAt(POINT screen) {
    if (g_bar == nullptr) {
        return -1;
    }
    ScreenToClient(g_bar, &screen);
    const std::vector<RECT> rects = MapTitles();
    for (size_t i = 0; i < rects.size(); ++i) {
        // The right and bottom edges are outside, so a point on the border between two neighbours
        // belongs to the right-hand title alone.
        if (screen.x >= rects[i].left && screen.x < rects[i].right && screen.y >= rects[i].top &&
            screen.y < rects[i].bottom) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Repaint() {
    if (g_bar != nullptr) {
        InvalidateRect(g_bar, nullptr, FALSE);
        // Paints at once instead of when the queue is next empty, so the new highlight shows
        // before TrackTitle enters the menu's loop.
        UpdateWindow(g_bar);
    }
}

void EnterKeyboardMode() {
    if (g_keyboardMode || g_bar == nullptr || BarEntries().empty()) {
        return;
    }
    const HWND focus = GetFocus();
    // Read before SetFocus moves the focus. The bar is not recorded as the window to go back to,
    // or leaving the mode would give the focus to the bar again.
    g_focusBefore = focus != g_bar ? focus : nullptr;
    g_keyboardMode = true;
    g_lit = 0;
    SetFocus(g_bar);
    Repaint();
}

void LeaveKeyboardMode(bool restoreFocus) {
    if (!g_keyboardMode) {
        return;
    }
    // Cleared before the SetFocus below: that call sends the bar WM_KILLFOCUS, whose handler would
    // otherwise enter this function a second time.
    g_keyboardMode = false;
    g_lit = -1;
    Repaint();
    const HWND back = std::exchange(g_focusBefore, nullptr);
    if (restoreFocus && back != nullptr && IsWindow(back) != FALSE) {
        SetFocus(back);
    }
}

// Alt alone and F10 enter keyboard mode, or leave it.
void ToggleKeyboardMode() {
    if (g_keyboardMode) {
        LeaveKeyboardMode(true);
    } else {
        EnterKeyboardMode();
    }
}

// Runs a command the user chose, unless its table says it is not enabled now.
void RunCommand(const HostMenuCommand& chosen) {
    // The choice is kept as a pair of ids and looked up only now, so no action pointer has to
    // outlast the menu. If the lookup finds nothing, nothing runs.
    ActionItem* action =
        GetCOREInterface()->GetActionManager()->FindAction(chosen.table, chosen.command);
    if (action != nullptr && action->IsEnabled() != FALSE) {
        static_cast<void>(action->ExecuteAction());
    }
}

// Hears what the menu's loop takes while a title's menu is open: moves to another title, or
// closes the menu on its own title.
LRESULT MenuHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code != MSGF_MENU || g_tracked < 0) {
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    const MSG& message = *reinterpret_cast<const MSG*>(lParam);
    const int count = static_cast<int>(BarEntries().size());
    // EndMenu makes TrackPopupMenuEx return without a choice, and TrackTitle then reads
    // g_switchTo: a title to open next, or -1 to stop. The result 1 tells the menu's loop that the
    // message is used up.
    const auto moveTo = [](int title, bool byKey) {
        g_switchTo = title;
        g_switchByKey = byKey;
        EndMenu();
        return LRESULT{1};
    };
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Left changes the title only while TrackedMenuWindow(1) is null; otherwise the key stays
        // with the menu. Adding count keeps the value from going negative: from title 0 of 5, (0 +
        // 5 - 1) % 5 is 4.
        if (count > 1 && message.wParam == static_cast<WPARAM>(VK_LEFT) &&
            TrackedMenuWindow(1) == nullptr) {
            return moveTo((g_tracked + count - 1) % count, true);
        }
        // On an item with a sub-menu, Right is left to the menu, which opens it. Elsewhere it
        // moves on and wraps round: from title 4 of 5, (4 + 1) % 5 is 0.
        if (count > 1 && message.wParam == static_cast<WPARAM>(VK_RIGHT) && !g_selectedHasSub) {
            return moveTo((g_tracked + 1) % count, true);
        }
        if (message.wParam == static_cast<WPARAM>(VK_MENU) ||
            message.wParam == static_cast<WPARAM>(VK_F10)) {
            return moveTo(-1, false);
        }
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        POINT screen{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
        // The point is relative to the window the message is for, which need not be the bar, so it
        // goes to TitleAt in screen coordinates.
        ClientToScreen(message.hwnd, &screen);
        const int title = TitleAt(screen);
        // While a menu is open, moving the mouse over another title is enough to switch to it; no
        // press is needed, and no item is highlighted in the new menu.
        if (title >= 0 && title != g_tracked) {
            return moveTo(title, false);
        }
        if (title == g_tracked && message.message != WM_MOUSEMOVE) {
            // A press on the open title closes its menu.
            return moveTo(-1, false);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// Opens the menu of title `index` (by the keyboard: its first item highlighted) and follows the
// user from title to title until a menu closes without moving on; then runs what was chosen.
void TrackTitle(int index, bool byKeyboard) {
    // A g_tracked of 0 or more means that a popup's loop is already running further up the call
    // stack; a second one is not started inside it.
    if (g_tracked >= 0 || g_bar == nullptr) {
        return;
    }
    // The saved window moves into this local and the mode ends before any popup opens. A
    // WM_KILLFOCUS during the menu then finds no mode to leave, and the focus still goes back at
    // the end.
    const HWND focusBack = g_keyboardMode ? g_focusBefore : nullptr;
    g_keyboardMode = false;
    g_focusBefore = nullptr;
    // One hook on this thread serves the whole run from title to title. If it cannot be set, the
    // menu still opens, but the bar does not hear the keys and mouse moves that switch titles.
    HHOOK hook = SetWindowsHookExA(WH_MSGFILTER, &MenuHook, nullptr, GetCurrentThreadId());
    HostMenuCommand chosen;
    bool haveChosen = false;
    int next = index;
    bool byKey = byKeyboard;
    while (next >= 0) {
        // Read again for every popup, since the host's menu may have changed while the last one
        // was open; the index is therefore checked against the new list.
        const std::vector<BarEntry> entries = BarEntries();
        if (next >= static_cast<int>(entries.size())) {
            break;
        }
        const int current = std::exchange(next, -1);
        g_lit = current;
        Repaint();
        const BarEntry& entry = entries[static_cast<size_t>(current)];
        if (entry.menu == nullptr) {
            // A command of its own in the bar.
            if (entry.item->HasAction()) {
                chosen = {entry.item->GetActionTableId(), entry.item->GetActionCommandId()};
                haveChosen = true;
            }
            break;
        }
        std::vector<HostMenuCommand> commands;
        HMENU popup = BuildHostPopupMenu(*entry.menu, commands);
        if (popup == nullptr) {
            break;
        }
        const std::vector<RECT> rects = MapTitles();
        RECT title = rects[static_cast<size_t>(current)];
        // A RECT is laid out as two POINTs, so a count of 2 maps both corners. The null target
        // means the screen, whose coordinates TrackPopupMenuEx expects.
        MapWindowPoints(g_bar, nullptr, reinterpret_cast<POINT*>(&title), 2);
        g_tracked = current;
        g_switchTo = -1;
        g_selectedHasSub = false;
        // The key is posted, not sent: it waits in the queue until the loop inside
        // TrackPopupMenuEx takes it. Sent now, it would reach the bar before there is a menu to
        // act on it.
        if (byKey) {
            // Opened from the keyboard: the menu's first item is highlighted, as a Down does.
            PostMessageA(g_bar, WM_KEYDOWN, static_cast<WPARAM>(VK_DOWN), 1);
        }
        // Gives the title's rectangle as the area the popup should not cover.
        TPMPARAMS params{sizeof(TPMPARAMS), title};
        const auto id = static_cast<UINT>(
            TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL,
                             title.left, title.bottom, g_bar, &params));
        DestroyMenu(popup);
        g_tracked = -1;
        // Ids count from 1, and 0 means that nothing was chosen. The third command built has id 3
        // and is commands[2].
        if (id >= 1 && id <= commands.size()) {
            chosen = commands[id - 1];
            haveChosen = true;
            break;
        }
        // Set to -1 before the popup opened, so a menu that closes by itself, as on Escape, ends
        // the loop; a value from MenuHook's moveTo opens the next title.
        next = g_switchTo;
        byKey = g_switchByKey;
    }
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
    g_lit = -1;
    Repaint();
    if (focusBack != nullptr && IsWindow(focusBack) != FALSE) {
        SetFocus(focusBack);
    }
    // Runs last, when the hook is gone, the highlight is off and the focus is back: a command may
    // open a window or take the focus, and must not find the bar half way through tracking.
    if (haveChosen) {
        RunCommand(chosen);
    }
}

void PaintBar(HWND window, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    const RECT line{client.left, client.bottom - 1, client.right, client.bottom};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    const std::vector<std::string> titles = TitlesOf(BarEntries());
    // Laid out from the very list that is drawn, so rects[i] belongs to titles[i] even if the menu
    // changes between two paints.
    const std::vector<RECT> rects = MenuBarLayout(titles);
    for (size_t i = 0; i < titles.size(); ++i) {
        RECT rect = rects[i];
        // Stops the highlight one pixel short of the bottom, where the shadow line was drawn
        // above.
        rect.bottom = std::min(rect.bottom, client.bottom - 1);
        const bool lit = static_cast<int>(i) == g_lit;
        if (lit) {
            FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        SetTextColor(dc, GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        DrawTextA(dc, titles[i].c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

LRESULT BarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        if (dc != nullptr) {
            PaintBar(window, dc);
            EndPaint(window, &paint);
        }
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // The paint covers every pixel.
    case WM_LBUTTONDOWN: {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(window, &screen);
        const int title = TitleAt(screen);
        if (title >= 0) {
            TrackTitle(title, false);
        } else {
            LeaveKeyboardMode(true);
        }
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const int count = static_cast<int>(BarEntries().size());
        if (!g_keyboardMode || count == 0) {
            break;
        }
        switch (static_cast<int>(wParam)) {
        case VK_LEFT:
            // With 5 titles, Left on title 0 gives (0 + 5 - 1) % 5 = 4. A g_lit of -1 counts as 0
            // here; for Right, -1 + 1 gives the first title without such help.
            g_lit = (std::max(g_lit, 0) + count - 1) % count;
            Repaint();
            return 0;
        case VK_RIGHT:
            g_lit = (g_lit + 1) % count;
            Repaint();
            return 0;
        case VK_DOWN:
        case VK_UP:
        case VK_RETURN:
            // The menu may have lost titles since g_lit was set, so it is brought into range
            // first. Down, Up and Enter all open the menu with its first item highlighted.
            TrackTitle(std::clamp(g_lit, 0, count - 1), true);
            return 0;
        case VK_ESCAPE:
            LeaveKeyboardMode(true);
            return 0;
        // Other keys are used up without effect while the mode lasts; a letter takes effect
        // through the WM_CHAR that follows it.
        default:
            return 0;
        }
    }
    case WM_CHAR:
        if (g_keyboardMode) {
            const int title = TitleOfKey(TitlesOf(BarEntries()), wParam);
            if (title >= 0) {
                TrackTitle(title, true);
            }
            return 0;
        }
        break;
    case WM_KILLFOCUS:
        // The focus is already on its way to another window, so it is not restored: that would
        // take it away from the window just receiving it.
        if (g_keyboardMode && g_tracked < 0) {
            LeaveKeyboardMode(false);
        }
        return 0;
    case WM_COMMAND:
        // A shortcut of the table TranslateHostKeys runs.
        if (HIWORD(wParam) == 1 && g_shortcutTable != nullptr) {
            // The message carries a command id but not its table, so the table comes from
            // g_shortcutTable, set around the translating call. A high word of 1 marks a command
            // that came from an accelerator.
            ActionItem* action = g_shortcutTable->GetAction(LOWORD(wParam));
            if (action != nullptr && action->IsEnabled() != FALSE) {
                static_cast<void>(action->ExecuteAction());
            }
        }
        return 0;
    case WM_MENUSELECT:
        // A high word of 0xFFFF announces that the menu closed. It has every bit set, MF_POPUP
        // too, so it must be ruled out before the flag is tested.
        g_selectedHasSub =
            HIWORD(wParam) != 0xFFFF && (HIWORD(wParam) & static_cast<WORD>(MF_POPUP)) != 0;
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterBarClass() {
    // Tried once, at the first call; the outcome is kept, so a failure is not tried again either.
    static const bool registered = [] {
        WNDCLASSA bar{};
        bar.lpfnWndProc = BarProcedure;
        bar.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        bar.lpszClassName = kBarClass;
        return RegisterClassA(&bar) != 0;
    }();
    return registered;
}

// Whether keys of `window` reach the host: a window of the main window's tree or of a dialog
// window registered with the host.
bool IsHostKeyWindow(HWND window) {
    if (window == nullptr || IsWindow(window) == FALSE) {
        return false;
    }
    Interface* core = GetCOREInterface();
    const HWND root = GetAncestor(window, GA_ROOT);
    // The null test keeps a window without a root from matching a main window that is null as
    // well. Registration is asked for both the root and the window itself, as either may be the
    // registered one.
    return (root != nullptr && root == core->GetMAXHWnd()) ||
           core->IsDlgWndRegistered(root) != FALSE || core->IsDlgWndRegistered(window) != FALSE;
}

std::string KeyName(const ACCEL& entry) {
    const int key = entry.key;
    // Without FVIRTKEY the entry holds a character code, not a virtual key, and is shown as that
    // character.
    if ((entry.fVirt & FVIRTKEY) == 0) {
        return std::string(1, static_cast<char>(key));
    }
    // The virtual keys of letters and digits equal their ASCII codes, so the code itself is the
    // name.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        return std::string(1, static_cast<char>(key));
    }
    if (key >= VK_F1 && key <= VK_F24) {
        return "F" + std::to_string(key - VK_F1 + 1);
    }
    static const struct {
        int key;
        const char* name;
    } kNames[] = {{VK_BACK, "Backspace"}, {VK_TAB, "Tab"},     {VK_RETURN, "Enter"},
                  {VK_ESCAPE, "Esc"},     {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"},
                  {VK_NEXT, "PgDn"},      {VK_END, "End"},     {VK_HOME, "Home"},
                  {VK_LEFT, "Left"},      {VK_UP, "Up"},       {VK_RIGHT, "Right"},
                  {VK_DOWN, "Down"},      {VK_INSERT, "Ins"},  {VK_DELETE, "Del"}};
    for (const auto& name : kNames) {
        if (name.key == key) {
            return name.name;
        }
    }
    char text[16];
    // A key without a name shows its code in hexadecimal, so 0xBA becomes "Key BA". The code has
    // at most four digits, which the buffer holds with room to spare.
    std::snprintf(text, sizeof text, "Key %02X", static_cast<unsigned>(key));
    return text;
}

} // namespace

HWND CreateHostMenuBar(HWND main) {
    // One bar exists at a time: while it lives, it is returned whatever `main` is passed.
    if (g_bar != nullptr && IsWindow(g_bar) != FALSE) {
        return g_bar;
    }
    if (!RegisterBarClass()) {
        return nullptr;
    }
    RECT client{};
    GetClientRect(main, &client);
    g_bar = CreateWindowExA(0, kBarClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                            client.right, HostMenuBarHeight(), main, nullptr, nullptr, nullptr);
    // Clears what a destroyed earlier bar may have left, so that the new one does not start
    // highlighted, in keyboard mode or with Alt armed.
    g_lit = -1;
    g_keyboardMode = false;
    g_focusBefore = nullptr;
    g_altArmed = false;
    return g_bar;
}

HWND HostMenuBarWindow() {
    // The bar is destroyed along with its parent window, which leaves a stale handle here; it is
    // dropped when someone next asks.
    if (g_bar != nullptr && IsWindow(g_bar) == FALSE) {
        g_bar = nullptr;
    }
    return g_bar;
}

int HostMenuBarHeight() {
    // Measured once in a memory device context, which needs no window, and then kept. A font
    // height of 13 gives 13 + 6 = 19.
    static const int height = [] {
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, MenuFont());
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        DeleteDC(dc);
        return static_cast<int>(metrics.tmHeight) + kRowExtra;
    }();
    return height;
}

void UpdateHostMenuBar() {
    if (HostMenuBarWindow() != nullptr) {
        // Marking the window is enough, since the paint reads the titles from the host's menu
        // again.
        InvalidateRect(g_bar, nullptr, FALSE);
    }
}

std::vector<std::string> HostMenuBarTitles() {
    return TitlesOf(BarEntries());
}

// The first pass collects the letters already marked, so that an earlier title cannot be given one
// that a later title claims. The second marks the first free letter or digit of each other title.
// For "File", "&Fit" and "Edit", 'f' is taken from the start, so the result is "F&ile", "&Fit" and
// "&Edit". A title with no free letter stays unmarked.
std::vector<std::string> GiveMnemonics(const std::vector<std::string>& titles) {
    std::vector<std::string> given = titles;
    std::string taken;
    for (const std::string& title : titles) {
        if (const char key = MnemonicOf(title); key != 0) {
            taken += key;
        }
    }
    for (std::string& title : given) {
        if (MnemonicOf(title) != 0) {
            continue;
        }
        for (size_t at = 0; at < title.size(); ++at) {
            const auto c = static_cast<unsigned char>(title[at]);
            if (title[at] == '&') {
                ++at; // "&&" shows one "&".
                continue;
            }
            const char key = static_cast<char>(std::tolower(c));
            if (std::isalnum(c) != 0 && taken.find(key) == std::string::npos) {
                title.insert(at, 1, '&');
                taken += key;
                break;
            }
        }
    }
    return given;
}

// Titles stand side by side without gaps, each as wide as its text and 7 pixels on both sides. A
// first text 20 wide takes 20 + 14 = 34 and runs from 2 to 36, where the next title begins.
std::vector<RECT> MenuBarLayout(const std::vector<std::string>& titles) {
    std::vector<RECT> rects;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, MenuFont());
    int x = kBarLeft;
    const int height = HostMenuBarHeight();
    for (const std::string& title : titles) {
        RECT text{0, 0, 0, 0};
        DrawTextA(dc, title.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
        const int width = text.right + 2 * kTitlePad;
        rects.push_back(RECT{x, 0, x + width, height});
        x += width;
    }
    DeleteDC(dc);
    return rects;
}

namespace {

// BuildHostPopupMenu with the menus it is inside of: a sub-menu among them is not entered again.
HMENU BuildPopup(const IMenu& menu, std::vector<HostMenuCommand>& r_commands,
                 std::vector<const IMenu*>& path) {
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr) {
        return nullptr;
    }
    // The path holds the menus from the outermost down to this one, not every menu met so far. A
    // sub-menu may thus stand in two places, while one that contains itself gets a greyed entry
    // instead of endless recursion. The entry is taken off again at the end for the caller's sake.
    path.push_back(&menu);
    for (int i = 0; i < menu.NumItems(); ++i) {
        const IMenuItem* item = menu.GetItem(i);
        std::string title = item->GetTitle();
        if (item->IsSeparator()) {
            AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
        } else if (const IMenu* sub = item->GetSubMenu()) {
            if (title.empty()) {
                title = sub->GetTitle();
            }
            HMENU child = std::find(path.begin(), path.end(), sub) == path.end()
                              ? BuildPopup(*sub, r_commands, path)
                              : nullptr;
            // Once appended, the child belongs to the popup and is destroyed with it. A child that
            // could not be attached has no such owner and is destroyed here; its title still
            // appears, greyed.
            if (child == nullptr || AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(child),
                                                title.c_str()) == FALSE) {
                if (child != nullptr) {
                    DestroyMenu(child);
                }
                AppendMenuA(popup, MF_STRING | MF_GRAYED, 0, title.c_str());
            }
        } else if (ActionItem* action = item->GetActionItem()) {
            // A hidden action is skipped before it gets an entry in r_commands, so it uses up no
            // id.
            if (action->IsItemVisible() == FALSE) {
                continue;
            }
            std::string text;
            action->GetMenuText(text);
            if (text.empty()) {
                text = !title.empty() ? title : "Command " + std::to_string(action->GetId());
            }
            std::string shown = text;
            const ActionTable* table = action->GetTable();
            const std::string shortcut = ShortcutText(table->GetHAccel(), action->GetId());
            if (!shortcut.empty()) {
                // The tab sets the shortcut apart from the text, in the menu's right-hand column.
                shown += "\t" + shortcut;
            }
            UINT flags = MF_STRING;
            if (action->IsChecked() != FALSE) {
                flags |= MF_CHECKED;
            }
            if (action->IsEnabled() == FALSE || table->GetCallback() == nullptr) {
                flags |= MF_GRAYED;
            }
            // Pushed first, so that the new size is the item's id: the first command gets 1, which
            // leaves 0 for "nothing chosen". Sub-menus fill the same list, so an id is unique
            // across the whole popup. Greyed commands take an id too.
            r_commands.push_back({table->GetId(), action->GetId()});
            AppendMenuA(popup, flags, r_commands.size(), shown.c_str());
        } else {
            // An action of a table that is not registered, or an empty item: shown, never run.
            if (title.empty()) {
                title = item->HasAction() ? "Command " + std::to_string(item->GetActionCommandId())
                                          : std::string("(empty)");
            }
            AppendMenuA(popup, MF_STRING | MF_GRAYED, 0, title.c_str());
        }
    }
    path.pop_back();
    return popup;
}

} // namespace

// The caller owns the returned menu and finds the command of id n at r_commands[n - 1]. When
// memory runs out the result is null, though the list may already have grown.
HMENU BuildHostPopupMenu(const IMenu& menu, std::vector<HostMenuCommand>& r_commands) {
    std::vector<const IMenu*> path;
    try {
        return BuildPopup(menu, r_commands, path);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::string ShortcutText(HACCEL table, int command) {
    if (table == nullptr) {
        return {};
    }
    // With no buffer the call just counts the entries; the second call copies them, and the vector
    // is cut to the number really copied.
    const int count = CopyAcceleratorTableA(table, nullptr, 0);
    if (count <= 0) {
        return {};
    }
    std::vector<ACCEL> entries(static_cast<size_t>(count));
    entries.resize(static_cast<size_t>(CopyAcceleratorTableA(table, entries.data(), count)));
    // The first entry of the command wins when it has several shortcuts. The modifiers come in a
    // fixed order, so 'S' with FSHIFT and FCONTROL reads "Ctrl+Shift+S".
    for (const ACCEL& entry : entries) {
        if (entry.cmd != command) {
            continue;
        }
        std::string text;
        if ((entry.fVirt & FCONTROL) != 0) {
            text += "Ctrl+";
        }
        if ((entry.fVirt & FALT) != 0) {
            text += "Alt+";
        }
        if ((entry.fVirt & FSHIFT) != 0) {
            text += "Shift+";
        }
        return text + KeyName(entry);
    }
    return {};
}

// True means the message is used up here; false leaves it to the caller's usual handling.
bool TranslateHostKeys(MSG& message) {
    const UINT kind = message.message;
    const bool key = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN || kind == WM_KEYUP ||
                     kind == WM_SYSKEYUP || kind == WM_CHAR || kind == WM_SYSCHAR;
    // Stands before the early return because a mouse press is no key message. Without it,
    // releasing Alt after a click with Alt held would enter keyboard mode.
    if (kind == WM_LBUTTONDOWN || kind == WM_RBUTTONDOWN || kind == WM_MBUTTONDOWN) {
        g_altArmed = false;
    }
    if (!key || g_bar == nullptr || !IsHostKeyWindow(message.hwnd)) {
        return false;
    }
    IActionManager* actions = GetCOREInterface()->GetActionManager();
    // Key releases are not offered to the shortcut tables. The tables are asked in their order,
    // and the first one that translates the message ends the search.
    if (kind != WM_KEYUP && kind != WM_SYSKEYUP && AcceleratorsEnabled() != FALSE) {
        for (int i = 0; i < actions->NumActionTables(); ++i) {
            ActionTable* table = actions->GetTable(i);
            if (table->GetHAccel() == nullptr) {
                continue;
            }
            // The translation sends WM_COMMAND to the bar before it returns, so the table is set
            // just for the length of the call.
            g_shortcutTable = table;
            const bool ran = TranslateAcceleratorA(g_bar, table->GetHAccel(), &message) != FALSE;
            g_shortcutTable = nullptr;
            if (ran) {
                g_altArmed = false;
                return true;
            }
        }
    }
    // The bar's keys come from the main window's windows only.
    if (GetAncestor(message.hwnd, GA_ROOT) != GetParent(g_bar)) {
        return false;
    }
    const auto vk = static_cast<int>(message.wParam);
    switch (kind) {
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
        if (vk == VK_MENU) {
            // Held down, Alt repeats: only its first press arms it.
            if ((message.lParam & (LPARAM{1} << 30)) == 0) {
                g_altArmed = true;
            }
            return false;
        }
        // Another key during Alt makes it a combination, so the release of Alt that follows does
        // not toggle the mode.
        g_altArmed = false;
        if (vk == VK_F10 && kind == WM_SYSKEYDOWN) {
            ToggleKeyboardMode();
            return true;
        }
        return false;
    case WM_SYSKEYUP:
    case WM_KEYUP:
        // The exchange disarms Alt as it tests it, so one press toggles the mode at most once. A
        // release that was not armed goes on to the window.
        if (vk == VK_MENU && std::exchange(g_altArmed, false)) {
            ToggleKeyboardMode();
            return true;
        }
        return false;
    case WM_SYSCHAR:
        return OpenHostMenuOfKey(message.wParam);
    default:
        return false;
    }
}

bool OpenHostMenuOfKey(WPARAM character) {
    if (g_bar == nullptr) {
        return false;
    }
    const int title = TitleOfKey(TitlesOf(BarEntries()), character);
    if (title < 0) {
        return false;
    }
    // Returns only after the menu has closed and the chosen command, if there was one, has run.
    // The result is true even when the user chose nothing, because the key found its title.
    TrackTitle(title, true);
    return true;
}
