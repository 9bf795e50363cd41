/*
 * Puts the host's menu in the main menu bar and routes its commands to a HostCommandTarget.
 * InstallHostMenu registers an action table first, then builds menu items that name only that
 * table and a command id. The table asks the target whether a command can run, and the callback it
 * holds asks again before running it. Both keep a reference to the target, so it must outlive
 * them.
 */
#include "host/HostCommands.h"

#include "platform/host/Interface.h"
#include "platform/host/Menu.h"

#include <cstring>
#include <iterator>
#include <new>

namespace host {
namespace {

/// The menu's items: a command, or 0 for a separator.
constexpr int kHostMenuItems[] = {
    static_cast<int>(HostCommand::Render),    static_cast<int>(HostCommand::RenderSetup),
    static_cast<int>(HostCommand::SaveScene), 0,
    static_cast<int>(HostCommand::Exit),
};

// These ids match the menu's, less the separator. A new command needs an entry here, one in
// kHostMenuItems and a text in HostCommandText.
ActionDescription kHostActions[] = {
    {static_cast<int>(HostCommand::Render), 0, 0, 0},
    {static_cast<int>(HostCommand::RenderSetup), 0, 0, 0},
    {static_cast<int>(HostCommand::SaveScene), 0, 0, 0},
    {static_cast<int>(HostCommand::Exit), 0, 0, 0},
};

bool IsHostCommand(int id) {
    // Relies on the enum's values running without gaps from Render (1) to Exit (4): 0, the
    // separator's mark, and 5 are both refused.
    return id >= static_cast<int>(HostCommand::Render) && id <= static_cast<int>(HostCommand::Exit);
}

/// Runs the commands through the target.
class HostActionCallback final : public ActionCallback {
public:
    explicit HostActionCallback(HostCommandTarget& target) : m_target(target) {}
    BOOL ExecuteAction(int id) override {
        // The range test comes first and short-circuits, so the target is not asked about an id
        // outside the enum.
        if (!IsHostCommand(id) || !m_target.CanRunHostCommand(static_cast<HostCommand>(id))) {
            return FALSE;
        }
        m_target.RunHostCommand(static_cast<HostCommand>(id));
        return TRUE;
    }

private:
    HostCommandTarget& m_target;
};

/// The host's table: texts of its own (the host has no string resources) and the target's say on
/// which command can run. It owns its callback.
class HostActionTable final : public ActionTable {
public:
    explicit HostActionTable(HostCommandTarget& target)
        : ActionTable(kHostActionTable, kHostActionTable, "vorPane max host", nullptr,
                      static_cast<int>(std::size(kHostActions)), kHostActions, nullptr),
          m_target(target), m_callback(target) {
        // The callback is a member and so is built after the base class; it can only be handed
        // over here, in the body.
        SetCallback(&m_callback);
    }

    BOOL IsEnabled(int id) override {
        return IsHostCommand(id) && m_target.CanRunHostCommand(static_cast<HostCommand>(id))
                   ? TRUE
                   : FALSE;
    }
    BOOL GetButtonText(int id, MSTR& text) override {
        text = IsHostCommand(id) ? HostCommandText(static_cast<HostCommand>(id)) : "";
        return text.empty() ? FALSE : TRUE;
    }
    BOOL GetMenuText(int id, MSTR& text) override { return GetButtonText(id, text); }
    BOOL GetDescriptionText(int id, MSTR& text) override { return GetButtonText(id, text); }

private:
    HostCommandTarget& m_target;
    HostActionCallback m_callback;
};

/// Whether the main bar holds the host's menu.
bool BarHasHostMenu(const IMenu& bar) {
    for (int i = 0; i < bar.NumItems(); ++i) {
        const IMenu* menu = bar.GetItem(i)->GetSubMenu();
        if (menu != nullptr && std::strcmp(menu->GetTitle(), kHostMenuTitle) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

const char* HostCommandText(HostCommand command) {
    switch (command) {
    case HostCommand::Render:
        return "&Render";
    case HostCommand::RenderSetup:
        return "Render &Setup...";
    case HostCommand::SaveScene:
        return "Save Scene &As...";
    case HostCommand::Exit:
        return "E&xit";
    }
    return "";
}

bool InstallHostMenu(HostCommandTarget& target) {
    Interface* core = GetCOREInterface();
    auto* table = new (std::nothrow) HostActionTable(target);
    if (table == nullptr) {
        return false;
    }
    if (table->Count() != static_cast<int>(std::size(kHostActions)) ||
        core->GetActionManager()->RegisterActionTable(table) == FALSE) {
        // Until registration succeeds the table belongs to this function; afterwards the action
        // manager owns it, so the later failures do not delete it.
        delete table;
        return false;
    }
    IMenuManager* menus = core->GetMenuManager();
    IMenu* bar = menus->GetMainMenuBar();
    if (bar == nullptr) {
        return false;
    }
    // Tested only after the table is registered: a menu kept from an earlier run still needs the
    // table for its commands.
    if (BarHasHostMenu(*bar)) {
        return true;
    }
    IMenu* menu = menus->NewMenu();
    IMenuItem* barItem = menus->NewMenuItem();
    if (menu == nullptr || barItem == nullptr) {
        return false;
    }
    menu->SetTitle(kHostMenuTitle);
    for (const int id : kHostMenuItems) {
        IMenuItem* item = menus->NewMenuItem();
        if (item == nullptr) {
            return false;
        }
        if (id == 0) {
            item->ActAsSeparator();
        } else {
            item->SetActionIds(kHostActionTable, id);
        }
        menu->AddItem(item);
    }
    static_cast<void>(menus->RegisterMenu(menu));
    barItem->SetSubMenu(menu);
    // The bar is first changed here, so a failure while the items were being made leaves it as it
    // was. Position 0 puts the menu first.
    bar->AddItem(barItem, 0);
    menus->UpdateMenuBar();
    return true;
}

} // namespace host
