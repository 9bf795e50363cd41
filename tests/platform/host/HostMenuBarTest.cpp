/*
 * Checks the host's menu bar, popup menus and shortcuts by sending driver input to real host
 * windows and comparing which commands ran. The fixture registers one action table, hangs two
 * menus on the main bar and only then creates the windows. Commands that run add their ids to the
 * global g_ran, which the input tests clear before each row and compare after it. An open menu
 * runs its own modal loop, so a test cannot simply go on line by line: it queues a Script that
 * PlayScript feeds to that loop through the idle hook. Two tests without the fixture cover title
 * mnemonics, bar layout and shortcut texts.
 */
#include "platform/host/HostMenuBar.h"

#include "platform/controls/Dialog.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/UiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr ActionTableId kTestTable = 0x7E570001;

// The address of a function-local static serves as the module handle: it is never null and is the
// same on each call, so registering, loading and unregistering the shortcuts all name the same
// module.
HINSTANCE ShortcutModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

// Only resource 108 has a table, though count is set for any id, so a caller must look at the
// returned pointer first. The array is static because the pointer outlives the call.
const ACCEL* TestShortcuts(UINT id, int& count) {
    static constexpr ACCEL kShortcuts[] = {
        {FVIRTKEY | FCONTROL | FALT, 'P', 1},
        {FVIRTKEY | FSHIFT, VK_F10, 11},
        {FVIRTKEY, VK_DELETE, 12},
    };
    count = static_cast<int>(std::size(kShortcuts));
    return id == 108 ? kShortcuts : nullptr;
}

// What the commands of the test table did.
std::vector<int> g_ran;

// A table whose check marks, visibility and enabling a test sets; its texts are "Item <id>".
class TestTable final : public ActionTable {
public:
    explicit TestTable(HACCEL shortcuts)
        : ActionTable(kTestTable, kTestTable, "test", shortcuts, static_cast<int>(std::size(kRows)),
                      kRows, nullptr) {
        // The callback is a member and so is constructed after the ActionTable base; it can be
        // handed over only here in the body.
        SetCallback(&m_callback);
    }
    BOOL IsChecked(int id) override { return checked.count(id) != 0 ? TRUE : FALSE; }
    // The sets hold exceptions: with all of them empty, every item is visible, enabled and
    // unchecked.
    BOOL IsItemVisible(int id) override { return hidden.count(id) != 0 ? FALSE : TRUE; }
    BOOL IsEnabled(int id) override { return disabled.count(id) != 0 ? FALSE : TRUE; }
    BOOL GetMenuText(int id, MSTR& text) override {
        text = "Item " + std::to_string(id);
        return TRUE;
    }

    std::set<int> checked;
    std::set<int> hidden;
    std::set<int> disabled;

private:
    class Callback final : public ActionCallback {
    public:
        BOOL ExecuteAction(int id) override {
            g_ran.push_back(id);
            return TRUE;
        }
    };
    static inline ActionDescription kRows[] = {
        {1, 0, 0, 0}, {2, 0, 0, 0}, {11, 0, 0, 0}, {12, 0, 0, 0}, {13, 0, 0, 0},
    };
    Callback m_callback;
};

// The host's windows with a bar of two menus: "&File" (1, a separator, 2) and "Tools" (11, 12
// greyed), and the test table with its shortcuts.
class HostMenuBarTest : public ::testing::Test {
protected:
    // The order matters: the shortcut tables are registered before LoadAcceleratorsA asks for one,
    // and the bar is filled before the windows are created. A failed ASSERT here skips the test
    // body, but TearDown still runs.
    void SetUp() override {
        Interface* core = GetCOREInterface();
        core->GetActionManager()->Reset();
        core->GetMenuManager()->Reset();
        SetModuleAcceleratorTables(ShortcutModule(), TestShortcuts);
        table = new TestTable(LoadAcceleratorsA(ShortcutModule(), MAKEINTRESOURCEA(108)));
        ASSERT_TRUE(core->GetActionManager()->RegisterActionTable(table));
        table->disabled.insert(12);
        file = Menu("&File", {1, 0, 2});
        tools = Menu("Tools", {11, 12});
        IMenu* bar = core->GetMenuManager()->GetMainMenuBar();
        // This order fixes the title indexes that TitleCentre takes: 0 is "&File", 1 is "Tools".
        for (IMenu* menu : {file, tools}) {
            IMenuItem* item = GetIMenuItem();
            item->SetSubMenu(menu);
            bar->AddItem(item);
        }
        ASSERT_TRUE(CreateHostWindows("host"));
        ShowHostWindows();
        viewport = HostViewportWindow(core->GetActiveViewportIndex());
        SetFocus(viewport);
        PumpHostWindows();
        // g_ran is global and outlives each test, so whatever earlier tests or the start-up
        // pumping left in it is dropped last.
        g_ran.clear();
    }

    void TearDown() override {
        // The hook goes first because its data points to a Script on a test's stack; nothing
        // pumped during the clean-up may reach it.
        SetModalIdleHook(nullptr, nullptr);
        DestroyHostWindows();
        Interface* core = GetCOREInterface();
        core->GetActionManager()->Reset();
        core->GetMenuManager()->Reset();
        core->ResetScene();
        SetModuleAcceleratorTables(ShortcutModule(), nullptr);
        DriverPumpUntilIdle();
    }

    // A menu of the test table's commands (0 a separator).
    static IMenu* Menu(const char* title, std::initializer_list<int> commands) {
        IMenu* menu = GetIMenu();
        menu->SetTitle(title);
        for (const int command : commands) {
            IMenuItem* item = GetIMenuItem();
            if (command == 0) {
                item->ActAsSeparator();
            } else {
                item->SetActionIds(kTestTable, command);
            }
            menu->AddItem(item);
        }
        return menu;
    }

    // The screen centre of title `index` of the bar.
    static POINT TitleCentre(int index) {
        RECT title = MenuBarLayout(HostMenuBarTitles())[static_cast<size_t>(index)];
        // The layout is in the bar's own coordinates. Passing the RECT as two points converts both
        // corners to screen coordinates, which the driver's mouse calls use.
        MapWindowPoints(HostMenuBarWindow(), nullptr, reinterpret_cast<POINT*>(&title), 2);
        return POINT{(title.left + title.right) / 2, (title.top + title.bottom) / 2};
    }

    // A point in row `row` of the open menu of `menu`, where its layout puts it.
    static POINT RowPoint(const IMenu& menu, int row) {
        // Builds a second popup from the same menu just to measure it, so the table must answer as
        // it did when the open menu was built, or the rows would differ. Call it only while the
        // menu is open, since TrackedMenuWindow(0) supplies the origin. Separators count as rows:
        // in "&File" row 0 is command 1, row 1 the separator and row 2 command 2.
        std::vector<HostMenuCommand> commands;
        HMENU built = BuildHostPopupMenu(menu, commands);
        RECT rect{};
        EXPECT_TRUE(GetPopupMenuItemLayout(built, row, &rect, nullptr));
        DestroyMenu(built);
        RECT window{};
        GetWindowRect(TrackedMenuWindow(0), &window);
        return POINT{window.left + 30, window.top + (rect.top + rect.bottom) / 2};
    }

    TestTable* table = nullptr;
    IMenu* file = nullptr;
    IMenu* tools = nullptr;
    HWND viewport = nullptr;
};

// Played inside the menu's loop, one step each time its queue runs dry.
struct Script {
    std::vector<std::function<void()>> steps;
    // Index of the step to play next; it equals steps.size() once the script has run out, which
    // the test checks at the end.
    size_t next = 0;
};

bool PlayScript(HWND, void* data) {
    auto* script = static_cast<Script*>(data);
    if (script->next >= script->steps.size()) {
        return false;
    }
    // The index moves on before the step runs, so a step that itself led back into the hook would
    // get the following step, not the same one again.
    script->steps[script->next++]();
    return true;
}

void Stroke(int key, std::initializer_list<int> held = {}) {
    // Unused slots stay 0: Alt with a letter passes {VK_MENU, 0, 0, 0}. The loop does not check
    // the size, so held may have at most four keys.
    int modifiers[4] = {};
    int at = 0;
    for (const int modifier : held) {
        modifiers[at++] = modifier;
    }
    DriverKeyStroke(key, modifiers);
}

TEST(HostMenuBarTitlesTest, EveryTitleGetsAMnemonic) {
    using Titles = std::vector<std::string>;
    struct Row {
        Titles titles;
        Titles shown;
    };
    // Letters already marked are reserved across the whole bar before others are given out.
    // "Extra" cannot take E from "&Edit", nor X from "E&xit" although that comes later, so it gets
    // T. A doubled ampersand is literal text and not a mnemonic, and a title without letters stays
    // as it is.
    const Row rows[] = {
        {{"&File", "vorPane"}, {"&File", "&vorPane"}},
        {{"File", "Fun"}, {"&File", "F&un"}},
        {{"&Edit", "Extra", "E&xit"}, {"&Edit", "Ex&tra", "E&xit"}},
        {{"A&&B"}, {"&A&&B"}},
        {{"+ -"}, {"+ -"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.titles.front());
        EXPECT_EQ(GiveMnemonics(row.titles), row.shown);
    }
    const std::vector<RECT> rects = MenuBarLayout({"&File", "&vorPane"});
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].right, rects[1].left);
    EXPECT_EQ(rects[0].bottom, HostMenuBarHeight());
    EXPECT_GT(rects[1].right - rects[1].left, rects[0].right - rects[0].left);
}

TEST(HostMenuBarTitlesTest, ShortcutsAsMenusShowThem) {
    SetModuleAcceleratorTables(ShortcutModule(), TestShortcuts);
    const HACCEL shortcuts = LoadAcceleratorsA(ShortcutModule(), MAKEINTRESOURCEA(108));
    EXPECT_EQ(ShortcutText(shortcuts, 1), "Ctrl+Alt+P");
    EXPECT_EQ(ShortcutText(shortcuts, 11), "Shift+F10");
    EXPECT_EQ(ShortcutText(shortcuts, 12), "Del");
    // Command 2 has no entry in the table; that and a null handle both give an empty text rather
    // than an error.
    EXPECT_EQ(ShortcutText(shortcuts, 2), "");
    EXPECT_EQ(ShortcutText(nullptr, 1), "");
    SetModuleAcceleratorTables(ShortcutModule(), nullptr);
}

// A menu as the table answers now: checked, hidden, greyed items; an item of a table that is
// gone under its own title, greyed; a sub-menu that holds itself is not entered again.
TEST_F(HostMenuBarTest, PopupMenusFollowTheTable) {
    table->checked.insert(1);
    table->hidden.insert(2);
    IMenu* menu = Menu("Test", {1, 0, 2, 12});
    IMenuItem* stale = GetIMenuItem();
    stale->SetActionIds(0x999, 5);
    stale->SetTitle("Old Tool");
    menu->AddItem(stale);
    IMenu* sub = Menu("Sub", {13});
    IMenuItem* loop = GetIMenuItem();
    loop->SetSubMenu(sub);
    // The sub-menu now contains itself, so a builder that followed every sub-menu would never
    // finish.
    sub->AddItem(loop);
    IMenuItem* into = GetIMenuItem();
    into->SetSubMenu(sub);
    menu->AddItem(into);

    std::vector<HostMenuCommand> commands;
    HMENU popup = BuildHostPopupMenu(*menu, commands);
    ASSERT_NE(popup, nullptr);
    struct Row {
        const char* text;
        UINT flags;
        UINT id;
    };
    // A row's id is its position in commands plus one: Item 1 gets 1, the greyed Item 12 still
    // takes 2, and 13 in the sub-menu gets 3. Id 0 marks rows without a command, and GetMenuItemID
    // answers -1 for a row that opens a sub-menu. The hidden command 2 leaves no row, while the
    // separator before it stays.
    const Row rows[] = {
        {"Item 1\tCtrl+Alt+P", MF_CHECKED, 1},    {"", MF_SEPARATOR, 0},
        {"Item 12\tDel", MF_GRAYED, 2},           {"Old Tool", MF_GRAYED, 0},
        {"Sub", MF_POPUP, static_cast<UINT>(-1)},
    };
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(std::size(rows)));
    for (int at = 0; at < GetMenuItemCount(popup); ++at) {
        const Row& row = rows[at];
        SCOPED_TRACE(row.text);
        char text[64] = {};
        GetMenuStringA(popup, static_cast<UINT>(at), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, row.text);
        // For a sub-menu, GetMenuState also carries the item count from bit 8 up. The two items
        // here give 0x200, which the mask drops; a sub-menu of eight would give 0x800 and read as
        // MF_SEPARATOR.
        EXPECT_EQ(GetMenuState(popup, static_cast<UINT>(at), MF_BYPOSITION) &
                      (MF_CHECKED | MF_GRAYED | MF_SEPARATOR | MF_POPUP),
                  row.flags);
        EXPECT_EQ(GetMenuItemID(popup, at), row.id);
    }
    HMENU inner = GetSubMenu(popup, 4);
    ASSERT_EQ(GetMenuItemCount(inner), 2);
    EXPECT_EQ(GetMenuItemID(inner, 0), 3u);
    EXPECT_EQ(GetMenuState(inner, 1, MF_BYPOSITION) & (MF_GRAYED | MF_POPUP), MF_GRAYED)
        << "the sub-menu that holds itself";
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].command, 1);
    EXPECT_EQ(commands[1].command, 12);
    EXPECT_EQ(commands[2].command, 13);
    EXPECT_EQ(commands[2].table, kTestTable);
    DestroyMenu(popup);
}

// A shortcut runs its command wherever the host's windows have the focus (a viewport, a dialog
// window registered with the host), also for an item hidden in the menus; not while the
// shortcuts are switched off, not for a command the table does not enable, and not in another
// program window.
TEST_F(HostMenuBarTest, ShortcutsRunInTheHostsWindows) {
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 700, 700, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND dialog = CreateWindowExA(0, "STATIC", "dialog", WS_POPUP | WS_VISIBLE, 800, 700, 50, 50,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(GetCOREInterface()->RegisterDlgWnd(dialog));
    struct Row {
        const char* name;
        HWND focus;
        std::function<void()> before;
        std::function<void()> after;
        std::vector<int> ran;
    };
    // Each row's after undoes its before, so the rows do not depend on one another; a new row that
    // changes the table or switches shortcuts off must do the same.
    const Row rows[] = {
        {"over a viewport", viewport, [] {}, [] {}, {1}},
        {"hidden in the menus",
         viewport,
         [this] { table->hidden.insert(1); },
         [this] { table->hidden.clear(); },
         {1}},
        {"switched off", viewport, [] { DisableAccelerators(); }, [] { EnableAccelerators(); }, {}},
        {"not enabled",
         viewport,
         [this] { table->disabled.insert(1); },
         [this] { table->disabled.erase(1); },
         {}},
        {"a registered dialog", dialog, [] {}, [] {}, {1}},
        {"another window", other, [] {}, [] {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.before();
        // Activation applies to top-level windows, so the viewport's root is looked up first; the
        // two popup windows are their own roots.
        SetActiveWindow(GetAncestor(row.focus, GA_ROOT));
        SetFocus(row.focus);
        g_ran.clear();
        Stroke('P', {VK_CONTROL, VK_MENU});
        PumpHostWindows();
        EXPECT_EQ(g_ran, row.ran);
        row.after();
    }
    GetCOREInterface()->UnRegisterDlgWnd(dialog);
    DestroyWindow(dialog);
    DestroyWindow(other);
}

// The bar by the mouse and by the keyboard: a title's menu opens by a press, by Alt and its
// letter, or from keyboard mode (Alt alone); Left and Right and the pointer move between the
// menus; a greyed item refuses a click; Esc and a press on the open title close.
TEST_F(HostMenuBarTest, MenusOpenByMouseAndKeys) {
    // key and clickRow return closures, so the input is sent when the step plays and not when the
    // rows are built. clickRow needs this because its point exists only once the menu is open.
    // clickTitle acts at once, so the rows wrap it in a lambda.
    const auto key = [](int vk) { return [vk] { Stroke(vk); }; };
    const auto clickRow = [](const IMenu* menu, int row) {
        return [menu, row] {
            const POINT at = RowPoint(*menu, row);
            DriverClick(VK_LBUTTON, at.x, at.y);
        };
    };
    const auto clickTitle = [](int title) {
        const POINT at = TitleCentre(title);
        DriverClick(VK_LBUTTON, at.x, at.y);
    };
    struct Row {
        const char* name;
        std::function<void()> start;
        std::vector<std::function<void()>> inMenu;
        std::vector<int> ran;
    };
    const Row rows[] = {
        {"a click on a title, a click on an item",
         [&] { clickTitle(0); },
         {clickRow(file, 2)},
         {2}},
        // Keys go to the window that has the focus as they come: the bar's once it took it.
        {"Alt alone, Right, Down, Enter",
         [] {
             Stroke(VK_MENU);
             PumpHostWindows();
             Stroke(VK_RIGHT);
             PumpHostWindows();
             Stroke(VK_DOWN);
         },
         {key(VK_RETURN)},
         {11}},
        {"Alt and a title's letter", [] { Stroke('T', {VK_MENU}); }, {key(VK_RETURN)}, {11}},
        {"F10 as Alt",
         [] {
             // Enter opens "&File" with its first item already selected, so one Down passes over
             // the separator to command 2.
             Stroke(VK_F10);
             PumpHostWindows();
             Stroke(VK_RETURN);
         },
         {key(VK_DOWN), key(VK_RETURN)},
         {2}},
        {"Right moves to the next menu",
         [&] { clickTitle(0); },
         {key(VK_RIGHT), key(VK_RETURN)},
         {11}},
        {"Left from the first menu moves to the last",
         [&] { clickTitle(0); },
         {key(VK_LEFT), key(VK_RETURN)},
         {11}},
        {"the pointer over the other title",
         [&] { clickTitle(0); },
         {[] {
              const POINT at = TitleCentre(1);
              // Moving without a press is enough to switch menus; the next step then measures
              // against the "Tools" menu that has become the open one.
              DriverMoveMouse(at.x, at.y);
          },
          clickRow(tools, 0)},
         {11}},
        {"a greyed item refuses a click",
         [&] { clickTitle(1); },
         {clickRow(tools, 1), key(VK_ESCAPE)},
         {}},
        {"a press on the open title closes it",
         [&] { clickTitle(1); },
         {[&] { clickTitle(1); }},
         {}},
        {"Esc leaves keyboard mode",
         [] {
             Stroke(VK_MENU);
             PumpHostWindows();
             Stroke(VK_ESCAPE);
         },
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetFocus(viewport);
        PumpHostWindows();
        g_ran.clear();
        // The script must outlive the hook that points to it, so the hook is removed below before
        // this goes out of scope.
        Script script{row.inMenu, 0};
        SetModalIdleHook(&PlayScript, &script);
        // Output to stderr during the row is captured and dropped. Google Test allows one capture
        // at a time, so each capture must be ended before the next row begins.
        testing::internal::CaptureStderr();
        row.start();
        PumpHostWindows();
        testing::internal::GetCapturedStderr();
        SetModalIdleHook(nullptr, nullptr);
        // Steps play only while a menu's loop is idle, so this also shows that menus stayed open
        // long enough. Had the click on the greyed item closed "Tools", the Esc after it would
        // stay unplayed and next would be 1 instead of 2.
        EXPECT_EQ(script.next, script.steps.size()) << "every step played";
        EXPECT_EQ(TrackedMenuWindow(0), nullptr) << "no menu left open";
        EXPECT_EQ(g_ran, row.ran);
        EXPECT_EQ(GetFocus(), viewport) << "the focus back where it was";
    }
}

} // namespace
