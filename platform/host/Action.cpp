/*
 * Carries a command from the host to the plug-in that offers it: the manager finds a table by id,
 * the table finds the item by command id, and the item runs through the callback held by the
 * table. Items keep only their description and a pointer to the table, and send state and text
 * queries to its virtual methods, so a table subclass can change the answers for its items.
 * ActivateActionTable works only on a registered table, so registration comes first. The
 * accelerator switch is a separate counter that the tables do not consult.
 */
#include "platform/host/Action.h"

#include "platform/user/StringResource.h"

#include <algorithm>
#include <utility>

namespace {

/// Disables not yet matched by an enable.
int acceleratorsDisabled = 0;

/// String `id` of `module` into `text`; empty and FALSE when the module has no such string (or
/// `id` is negative).
BOOL ModuleString(HINSTANCE module, int id, MSTR& text) {
    text.clear();
    char buffer[1024];
    // The sign test comes first because the cast would turn -1, which the callers pass for an
    // unknown command, into a huge id. LoadStringA cuts a longer text to the buffer, so at most
    // 1023 bytes and the terminator arrive.
    if (id < 0 || LoadStringA(module, static_cast<UINT>(id), buffer, sizeof buffer) == 0) {
        return FALSE;
    }
    text = buffer;
    return TRUE;
}

} // namespace

ActionItem::ActionItem(ActionTable* owner, const ActionDescription& what)
    : table(owner), description(what) {}

BOOL ActionItem::ExecuteAction() {
    ActionCallback* callback = table->GetCallback();
    return callback ? callback->ExecuteAction(GetId()) : FALSE;
}

BOOL ActionItem::IsChecked() {
    return table->IsChecked(GetId());
}

BOOL ActionItem::IsItemVisible() {
    return table->IsItemVisible(GetId());
}

BOOL ActionItem::IsEnabled() {
    return table->IsEnabled(GetId());
}

void ActionItem::GetButtonText(MSTR& text) {
    table->GetButtonText(GetId(), text);
}

void ActionItem::GetMenuText(MSTR& text) {
    table->GetMenuText(GetId(), text);
}

void ActionItem::GetDescriptionText(MSTR& text) {
    table->GetDescriptionText(GetId(), text);
}

ActionTable::ActionTable(ActionTableId tableId, ActionContextId context, const char* tableName,
                         HACCEL keys, int count, ActionDescription* descriptions, HINSTANCE owner)
    : id(tableId), contextId(context), shortcuts(keys), module(owner) {
    try {
        name = tableName ? tableName : "";
        if (descriptions != nullptr && count > 0) {
            items.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                // Each item keeps a pointer back to this table, so the table must stay at its
                // address while its items live.
                items.push_back(std::make_unique<ActionItem>(this, descriptions[i]));
            }
        }
    } catch (const std::bad_alloc&) {
        // Drops the items made so far, so that a table holds either all its commands or none.
        items.clear();
    }
}

ActionTable::~ActionTable() = default;

ActionItem* ActionTable::operator[](int i) const {
    return i >= 0 && i < Count() ? items[static_cast<size_t>(i)].get() : nullptr;
}

ActionItem* ActionTable::GetAction(int cmdId) const {
    for (const auto& item : items) {
        if (item->GetId() == cmdId) {
            return item.get();
        }
    }
    return nullptr;
}

BOOL ActionTable::GetButtonText(int cmdId, MSTR& text) {
    const ActionItem* item = GetAction(cmdId);
    return ModuleString(module, item != nullptr ? item->GetShortNameId() : -1, text);
}

BOOL ActionTable::GetMenuText(int cmdId, MSTR& text) {
    // The call is virtual: a subclass that overrides only GetButtonText changes the menu text as
    // well.
    return GetButtonText(cmdId, text);
}

BOOL ActionTable::GetDescriptionText(int cmdId, MSTR& text) {
    const ActionItem* item = GetAction(cmdId);
    return ModuleString(module, item != nullptr ? item->GetDescriptionId() : -1, text);
}

IActionManager::~IActionManager() {
    Reset();
}

BOOL IActionManager::RegisterActionContext(ActionContextId id, const char* name) {
    if (IsContextRegistered(id)) {
        return FALSE;
    }
    try {
        contexts.emplace_back(id, name ? name : "");
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

BOOL IActionManager::IsContextRegistered(ActionContextId id) const {
    return std::any_of(contexts.begin(), contexts.end(),
                       [id](const auto& context) { return context.first == id; })
               ? TRUE
               : FALSE;
}

BOOL IActionManager::ActivateActionTable(ActionCallback* callback, ActionTableId id) {
    ActionTable* table = FindTable(id);
    if (table == nullptr) {
        return FALSE;
    }
    // The table only borrows the callback, which must outlive its use here. A null one leaves the
    // table registered, but its commands then return FALSE.
    table->SetCallback(callback);
    return TRUE;
}

BOOL IActionManager::RegisterActionTable(ActionTable* table) {
    if (table == nullptr) {
        return FALSE;
    }
    for (ActionTable*& registered : tables) {
        if (registered->GetId() == table->GetId()) {
            if (registered != table) {
                // The new table takes the slot, and so the index, of the old one before that is
                // deleted. The old table's callback is not carried over. Registering the same
                // pointer again skips this, since it would delete the table being kept.
                delete std::exchange(registered, table);
            }
            return TRUE;
        }
    }
    try {
        tables.push_back(table);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

ActionTable* IActionManager::GetTable(int i) const {
    return i >= 0 && i < NumActionTables() ? tables[static_cast<size_t>(i)] : nullptr;
}

ActionTable* IActionManager::FindTable(ActionTableId id) const {
    for (ActionTable* table : tables) {
        if (table->GetId() == id) {
            return table;
        }
    }
    return nullptr;
}

ActionItem* IActionManager::FindAction(ActionTableId id, int cmdId) const {
    ActionTable* table = FindTable(id);
    return table ? table->GetAction(cmdId) : nullptr;
}

void IActionManager::Reset() {
    std::vector<ActionTable*> owned;
    // Emptied before the deletes, so that a table's destructor that asks the manager finds no
    // half-deleted list.
    owned.swap(tables);
    for (ActionTable* table : owned) {
        delete table;
    }
    contexts.clear();
}

void DisableAccelerators() {
    ++acceleratorsDisabled;
}

void EnableAccelerators() {
    // An unmatched enable is ignored. Were the count to fall to -1, the next disable would bring
    // it to 0 and leave the shortcuts on.
    if (acceleratorsDisabled > 0) {
        --acceleratorsDisabled;
    }
}

BOOL AcceleratorsEnabled() {
    return acceleratorsDisabled == 0 ? TRUE : FALSE;
}
