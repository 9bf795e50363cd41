#pragma once

// Actions: the commands a plug-in offers the host, in tables by id, run through the table's
// callback; and the host's keyboard accelerators.
//
// Ownership: the action manager owns the tables registered with it and deletes them when it is
// reset (before the plug-ins that made them go). A table owns its items.
//
// Texts: a table's descriptions name its texts by string resource id; the host reads them from
// the table's module (LoadStringA), so a module without a string table has empty texts. The
// keyboard shortcuts are an accelerator table of the module's resources (HACCEL).

#include "platform/host/HostTypes.h"

#include <memory>
#include <vector>

#pragma GCC visibility push(default)

using ActionTableId = DWORD;
using ActionContextId = DWORD;

/// One command of a table: its id and the string resources of its texts.
struct ActionDescription {
    int mCmdID;
    int mDescriptionResourceID;
    int mShortNameResourceID;
    int mCategoryResourceID;
};

/// Runs the commands of a table.
class ActionCallback {
public:
    virtual ~ActionCallback() = default;
    /// Runs command `id`; TRUE when it ran.
    virtual BOOL ExecuteAction(int id) = 0;
};

class ActionTable;

/// One command of a table as the host shows it.
class ActionItem {
public:
    ActionItem(ActionTable* table, const ActionDescription& description);

    int GetId() const { return description.mCmdID; }
    int GetDescriptionId() const { return description.mDescriptionResourceID; }
    int GetShortNameId() const { return description.mShortNameResourceID; }
    int GetCategoryId() const { return description.mCategoryResourceID; }
    ActionTable* GetTable() const { return table; }
    /// Runs the command through the table's callback; FALSE when the table has none.
    BOOL ExecuteAction();
    BOOL IsChecked();
    BOOL IsItemVisible();
    BOOL IsEnabled();
    void GetButtonText(MSTR& text);
    void GetMenuText(MSTR& text);
    void GetDescriptionText(MSTR& text);

private:
    ActionTable* table;
    ActionDescription description;
};

class ActionTable : public MaxHeapOperators {
public:
    /// A table of `count` commands described by `descriptions` (copied). A null name counts as
    /// empty; null descriptions or a count below 1 make an empty table, as does running out of
    /// memory.
    ActionTable(ActionTableId id, ActionContextId contextId, const char* name, HACCEL shortcuts,
                int count, ActionDescription* descriptions, HINSTANCE module);
    ActionTable(const ActionTable&) = delete;
    ActionTable& operator=(const ActionTable&) = delete;
    virtual ~ActionTable();

    ActionTableId GetId() const { return id; }
    ActionContextId GetContextId() const { return contextId; }
    const char* GetName() const { return name.c_str(); }
    HACCEL GetHAccel() const { return shortcuts; }

    int Count() const { return static_cast<int>(items.size()); }
    /// Item i, or null.
    ActionItem* operator[](int i) const;
    ActionItem* GetActionByIndex(int i) const { return (*this)[i]; }
    /// The item of command `cmdId`, or null.
    ActionItem* GetAction(int cmdId) const;

    void SetCallback(ActionCallback* value) { callback = value; }
    ActionCallback* GetCallback() const { return callback; }

    virtual BOOL IsChecked(int) { return FALSE; }
    virtual BOOL IsItemVisible(int) { return TRUE; }
    virtual BOOL IsEnabled(int) { return TRUE; }
    /// The texts of a command from the module's string resources: the button and menu texts are
    /// the short-name string, the description the description string. Empty, FALSE, for a
    /// command the table does not hold or a string the module does not have.
    virtual BOOL GetButtonText(int cmdId, MSTR& text);
    virtual BOOL GetMenuText(int cmdId, MSTR& text);
    virtual BOOL GetDescriptionText(int cmdId, MSTR& text);

private:
    ActionTableId id;
    ActionContextId contextId;
    std::string name;
    HACCEL shortcuts;
    HINSTANCE module;
    std::vector<std::unique_ptr<ActionItem>> items;
    ActionCallback* callback = nullptr;
};

/// The host's register of action contexts and tables.
class IActionManager {
public:
    IActionManager() = default;
    IActionManager(const IActionManager&) = delete;
    IActionManager& operator=(const IActionManager&) = delete;
    ~IActionManager();

    /// Registers a context; FALSE when one with `id` exists already. A null name counts as empty.
    BOOL RegisterActionContext(ActionContextId id, const char* name);
    BOOL IsContextRegistered(ActionContextId id) const;
    /// Makes `callback` run the commands of the registered table `id`; FALSE when there is none.
    BOOL ActivateActionTable(ActionCallback* callback, ActionTableId id);
    /// Host: takes the table over. A table of an id registered already replaces that table,
    /// which is deleted (a plug-in builds a new table each time it is asked and keeps the
    /// newest). FALSE (the caller keeps it) for null or when memory runs out.
    BOOL RegisterActionTable(ActionTable* table);
    int NumActionTables() const { return static_cast<int>(tables.size()); }
    ActionTable* GetTable(int i) const;
    ActionTable* FindTable(ActionTableId id) const;
    /// Host: the item of command `cmdId` of table `id`, or null.
    ActionItem* FindAction(ActionTableId id, int cmdId) const;
    /// Host: deletes every table and forgets the contexts.
    void Reset();

private:
    std::vector<std::pair<ActionContextId, std::string>> contexts;
    std::vector<ActionTable*> tables;
};

/// Switches the host's keyboard shortcuts off (while a plug-in's control takes typing) and on
/// again; the calls nest, so shortcuts run only when every disable was matched.
void DisableAccelerators();
void EnableAccelerators();
BOOL AcceleratorsEnabled();

#pragma GCC visibility pop
