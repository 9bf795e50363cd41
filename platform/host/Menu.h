#pragma once

// Menus: the host's main menu bar, the menus plug-ins register, and their items, which are
// separators, sub-menus or actions.
//
// Ownership: menus and items come from the menu manager (GetIMenu, GetIMenuItem), which keeps
// them until it is reset; nobody deletes them. An action item is kept as its table id and
// command id and looked up in the action manager when asked for, so an item never points into
// a table that is gone, and an item whose table is not registered (yet) is kept as it is.
//
// The host keeps the menu bar between runs: LoadMenuFile and SaveMenuFile read and write the
// registered menus and the main bar as text in the configuration folder (see Menu.cpp for the
// format).

#include "platform/host/Action.h"

#include <memory>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

using MenuContextId = DWORD;

class IMenu;

class IMenuItem {
public:
    /// Makes the item a separator (no action, no sub-menu).
    void ActAsSeparator();
    BOOL IsSeparator() const { return kind == Kind::Separator; }
    /// Binds the item to an action (null makes it an empty item); FALSE for an item without
    /// table.
    BOOL SetActionItem(ActionItem* item);
    /// The action of the item, looked up in the host's action manager; null when the item has
    /// none or its table is not registered.
    ActionItem* GetActionItem() const;
    BOOL HasAction() const { return kind == Kind::Action; }
    ActionTableId GetActionTableId() const { return tableId; }
    int GetActionCommandId() const { return commandId; }
    /// Host: binds the item to command `cmdId` of table `id`, registered or not.
    void SetActionIds(ActionTableId id, int cmdId);
    void SetSubMenu(IMenu* menu);
    IMenu* GetSubMenu() const { return kind == Kind::SubMenu ? subMenu : nullptr; }
    /// The item's own title (null counts as empty).
    void SetTitle(const char* text) { title = text ? text : ""; }
    const char* GetTitle() const { return title.c_str(); }

private:
    enum class Kind { Empty, Separator, Action, SubMenu };
    Kind kind = Kind::Empty;
    ActionTableId tableId = 0;
    int commandId = 0;
    IMenu* subMenu = nullptr;
    std::string title;
};

class IMenu {
public:
    void SetTitle(const char* text) { title = text ? text : ""; }
    const char* GetTitle() const { return title.c_str(); }
    int NumItems() const { return static_cast<int>(items.size()); }
    /// Item i, or null.
    IMenuItem* GetItem(int i) const;
    /// Puts the item at `position` (-1 or past the end: at the end). Nothing for null.
    void AddItem(IMenuItem* item, int position = -1);

private:
    std::string title;
    std::vector<IMenuItem*> items;
};

/// The host's menus.
class IMenuManager {
public:
    IMenuManager();
    IMenuManager(const IMenuManager&) = delete;
    IMenuManager& operator=(const IMenuManager&) = delete;
    ~IMenuManager();

    /// Registers a menu-bar context; FALSE when `id` is registered already.
    BOOL RegisterMenuBarContext(MenuContextId id, const char* name);
    /// The first registered menu titled `title` (case matters), or null.
    IMenu* FindMenu(const char* title) const;
    /// FALSE when the menu is not registered.
    BOOL UnRegisterMenu(IMenu* menu);
    /// FALSE for null, a menu registered already, or when memory runs out.
    BOOL RegisterMenu(IMenu* menu, DWORD flags = 0);
    int NumRegisteredMenus() const { return static_cast<int>(registered.size()); }
    IMenu* GetRegisteredMenu(int i) const;
    /// The main menu bar; null while the host has none.
    IMenu* GetMainMenuBar() { return mainBar; }
    /// Host: makes `bar` (one of the manager's menus) the main menu bar; null: the host has no
    /// main menu bar until the next Reset.
    void SetMainMenuBar(IMenu* bar) { mainBar = bar; }
    /// Shows the changed menu bar: the host's bar paints again (HostMenuBar.h); the calls are
    /// counted.
    void UpdateMenuBar();
    int UpdateCount() const { return updates; }

    /// A new menu or item that the manager keeps; null when memory runs out.
    IMenu* NewMenu();
    IMenuItem* NewMenuItem();

    /// Host: the file in the configuration folder that keeps the menu bar between runs (empty
    /// when the host knows no configuration folder).
    static std::string DefaultMenuFile();
    /// Host: replaces the registered menus and the main bar by those of the file. A missing file
    /// is no error (the bar stays as it is); a file that cannot be read or parsed leaves the
    /// menus unchanged and returns FALSE with `error` naming file and line.
    BOOL LoadMenuFile(const std::string& path, std::string& error);
    /// Host: writes the registered menus and the main bar (through a temporary file and a
    /// rename); FALSE with `error` set when that fails.
    BOOL SaveMenuFile(const std::string& path, std::string& error) const;
    /// Host: forgets every menu and item, with an empty main bar.
    void Reset();

private:
    std::vector<std::unique_ptr<IMenu>> menus;
    std::vector<std::unique_ptr<IMenuItem>> menuItems;
    std::vector<IMenu*> registered;
    std::vector<std::pair<MenuContextId, std::string>> contexts;
    IMenu* mainBar = nullptr;
    int updates = 0;
};

/// A new menu or item from the host's menu manager; null when memory runs out.
IMenu* GetIMenu();
IMenuItem* GetIMenuItem();

#pragma GCC visibility pop
