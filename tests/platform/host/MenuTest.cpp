/*
 * Checks how the host keeps action tables and menus, and how it writes the menus to a file and
 * reads them back. A menu item names its action by table and command id, and the tests follow that
 * link while tables are registered, replaced and dropped. The fixture's Table and BuildMenu play
 * the part of a plug-in at start-up, and resetting both managers stands for a new run of the host.
 * Loading is all or nothing: a bad file yields an error text and leaves the current menus in
 * place.
 */
#include "platform/host/Menu.h"

#include "platform/host/Interface.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Serves both as the id of the table and as the id of its context.
constexpr ActionTableId kTable = 0x4336508D;

// The first number is the command id by which the tests look up an action.
ActionDescription descriptions[] = {{40002, 1031, 1031, 1033}, {40005, 1035, 1035, 1033}};

class Commands final : public ActionCallback {
public:
    // Keeps the ids in the order in which they ran, so a test can see which command reached the
    // callback.
    BOOL ExecuteAction(int id) override {
        ran.push_back(id);
        return TRUE;
    }
    std::vector<int> ran;
};

class MenuTest : public testing::Test {
protected:
    // Both managers belong to the core and outlive a test, so tables and menus of an earlier one
    // are dropped first.
    void SetUp() override {
        actions->Reset();
        menus->Reset();
    }
    void TearDown() override {
        actions->Reset();
        menus->Reset();
    }

    /// Registers a table of the two commands and returns it.
    ActionTable* Table() {
        // Name, module and callback are null, which the first test relies on. The table is handed
        // to the manager and not deleted here.
        auto* table = new ActionTable(kTable, kTable, nullptr, nullptr, 2, descriptions, nullptr);
        EXPECT_TRUE(actions->RegisterActionTable(table));
        return table;
    }

    /// Builds the menu a plug-in builds at start-up: "vorPane" with a command, a separator and
    /// a sub-menu holding the other command, at the end of the main bar.
    void BuildMenu(ActionTable* table) {
        IMenu* menu = GetIMenu();
        menu->SetTitle("vorPane");
        // Registering is what makes FindMenu find a menu by its title. The sub-menu below is left
        // unregistered on purpose.
        ASSERT_TRUE(menus->RegisterMenu(menu));
        IMenuItem* command = GetIMenuItem();
        ASSERT_TRUE(command->SetActionItem(table->GetAction(40002)));
        menu->AddItem(command);
        IMenuItem* separator = GetIMenuItem();
        separator->ActAsSeparator();
        menu->AddItem(separator);
        IMenu* sub = GetIMenu();
        // Quotes and a tab would break a file that wrote titles as they are, so the title tests
        // the quoting in both directions.
        sub->SetTitle("More \"quoted\"\tstuff");
        IMenuItem* other = GetIMenuItem();
        other->SetActionItem(table->GetAction(40005));
        other->SetTitle("Viewport");
        sub->AddItem(other);
        IMenuItem* subItem = GetIMenuItem();
        subItem->SetSubMenu(sub);
        menu->AddItem(subItem);
        IMenuItem* barItem = GetIMenuItem();
        barItem->SetSubMenu(menu);
        menus->GetMainMenuBar()->AddItem(barItem);
        menus->UpdateMenuBar();
    }

    Interface* core = GetCOREInterface();
    IActionManager* actions = core->GetActionManager();
    IMenuManager* menus = core->GetMenuManager();
};

TEST_F(MenuTest, ActionsRunThroughTheirTable) {
    EXPECT_TRUE(actions->RegisterActionContext(kTable, nullptr));
    EXPECT_FALSE(actions->RegisterActionContext(kTable, "again"));
    ActionTable* table = Table();
    EXPECT_STREQ(table->GetName(), "") << "a null name reads as empty";
    EXPECT_EQ(table->Count(), 2);
    EXPECT_EQ(table->GetAction(40003), nullptr);
    // The index runs from 0 to 1 here; one past the end gives null, like an unknown command id.
    EXPECT_EQ((*table)[2], nullptr);
    EXPECT_FALSE(table->GetAction(40002)->ExecuteAction()) << "no callback yet";

    Commands commands;
    EXPECT_TRUE(actions->ActivateActionTable(&commands, kTable));
    // No table has the id 1, so there is nothing to activate.
    EXPECT_FALSE(actions->ActivateActionTable(&commands, 1));
    EXPECT_TRUE(actions->FindAction(kTable, 40005)->ExecuteAction());
    EXPECT_EQ(commands.ran, std::vector<int>{40005});
    // Starts with a text, so the empty result shows that the call cleared it.
    MSTR text = "old";
    table->GetAction(40002)->GetButtonText(text);
    EXPECT_EQ(text, "") << "a table without module has no texts";

    // A plug-in asked again builds a new table: it replaces the one the host had.
    auto* newer = new ActionTable(kTable, kTable, "newer", nullptr, 1, descriptions, nullptr);
    EXPECT_TRUE(actions->RegisterActionTable(newer));
    // The id is the same, so the count stays at 1 and the id now leads to the new table.
    EXPECT_EQ(actions->NumActionTables(), 1);
    EXPECT_EQ(actions->FindTable(kTable), newer);
}

TEST_F(MenuTest, TheMenuBarIsKeptBetweenRuns) {
    TempFolder folder;
    const std::string file = folder.PathOf("config/menus.txt");
    ActionTable* table = Table();
    BuildMenu(table);
    std::string error;
    ASSERT_TRUE(menus->SaveMenuFile(file, error)) << error;

    // The next run: the plug-in's table is registered anew before the file is read.
    actions->Reset();
    menus->Reset();
    // Makes sure that the menu found after loading comes from the file and not from the first run.
    EXPECT_EQ(menus->FindMenu("vorPane"), nullptr);
    table = Table();
    ASSERT_TRUE(menus->LoadMenuFile(file, error)) << error;
    IMenu* menu = menus->FindMenu("vorPane");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->NumItems(), 3) << "a plug-in finds its menu and adds no second one";
    // The file can hold only ids, so this shows that they lead to the action of the table
    // registered in this run.
    EXPECT_EQ(menu->GetItem(0)->GetActionItem(), table->GetAction(40002));
    EXPECT_TRUE(menu->GetItem(1)->IsSeparator());
    IMenu* sub = menu->GetItem(2)->GetSubMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->GetTitle(), "More \"quoted\"\tstuff");
    EXPECT_EQ(menus->FindMenu(sub->GetTitle()), nullptr) << "only reached as a sub-menu";
    EXPECT_STREQ(sub->GetItem(0)->GetTitle(), "Viewport");
    EXPECT_EQ(sub->GetItem(0)->GetActionItem(), table->GetAction(40005));
    IMenu* bar = menus->GetMainMenuBar();
    ASSERT_EQ(bar->NumItems(), 1);
    // The bar leads to the very menu object that FindMenu returns, not to a second copy of it.
    EXPECT_EQ(bar->GetItem(0)->GetSubMenu(), menu);

    // Without the plug-in the items stay, pointing nowhere, and are written back as they were.
    actions->Reset();
    // The same item gave an action before the reset, so the link is looked up when asked for and
    // does not keep a stale pointer. The command id is stored in the item and remains.
    EXPECT_EQ(menu->GetItem(0)->GetActionItem(), nullptr);
    EXPECT_EQ(menu->GetItem(0)->GetActionCommandId(), 40002);
    const std::string copy = folder.PathOf("copy.txt");
    ASSERT_TRUE(menus->SaveMenuFile(copy, error)) << error;
    std::ifstream a(file);
    std::ifstream b(copy);
    // Compares the two files in full: neither the trip through the file nor the missing table may
    // change what is written.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST_F(MenuTest, ABadFileLeavesTheMenusAlone) {
    TempFolder folder;
    const std::string file = folder.PathOf("menus.txt");
    // Puts a known menu in place, which must survive the bad files below.
    BuildMenu(Table());
    struct Row {
        const char* text;
        const char* error; ///< the end of the error text
    };
    // The number in an error is the line where the fault is noticed: a menu without an end is
    // reported at its opening line, a missing bar at the last line. A sub-menu that does not exist
    // has no line number, since it may be defined further down and is known to be missing only
    // after the whole file is read.
    const Row rows[] = {
        {"vorpane menus 2\n", ":1: not a menu file (the first line is not \"vorpane menus 1\")"},
        {"vorpane menus 1\nmenu 1 bar \"x\"\n", ":2: menu 1 has no end"},
        {"vorpane menus 1\nmenu 1 bar \"x\"\nend\nmenu 1 sub \"y\"\n", ":4: menu 1 comes twice"},
        {"vorpane menus 1\nmenu 1 bar \"x\"\n  action 1 \"t\"\nend\n",
         ":3: expected an item (separator, action, submenu, item) or end"},
        {"vorpane menus 1\nmenu 1 registered \"x\"\nend\n", ":3: no menu bar"},
        {"vorpane menus 1\nmenu 1 bar \"x\n", ":2: expected menu <number> <role> \"<title>\""},
        {"vorpane menus 1\nmenu 1 bar \"x\"\n  submenu 7 \"\"\nend\n",
         ": menu 1 names menu 7, which the file does not hold"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before it is loaded.
        std::ofstream(file, std::ios::trunc) << row.text;
        std::string error;
        EXPECT_FALSE(menus->LoadMenuFile(file, error));
        EXPECT_EQ(error, file + row.error);
        // The old menu is still there, even after rows whose first menu was read without fault.
        EXPECT_NE(menus->FindMenu("vorPane"), nullptr);
    }
    std::string error;
    // A missing file counts as success, so a first run without a saved menu reports no error.
    EXPECT_TRUE(menus->LoadMenuFile(folder.PathOf("none.txt"), error)) << "no file: no change";
    EXPECT_NE(menus->FindMenu("vorPane"), nullptr);
}

} // namespace
