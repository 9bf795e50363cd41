/*
 * Connects the plug-in's commands to the host: it supplies the action table and its shortcuts,
 * builds the product menu and runs the parameter window with its callbacks. A commands object
 * installs itself in `g_commands` when none is there, and the action tables, which belong to the
 * host and may outlive it, look it up on each query. A command the user picks goes from the host
 * to MyActionCallback and on to LPluginCommands::ExecuteAction. CreateActionTable has to run
 * before BuildMainMenu, because the menu takes its items from the newest table and is built a
 * single time.
 */
#include "plugin/PluginActions.h"

#include "conversion/binding/LCvtParManager.h"
#include "conversion/engine/LCvtWorker.h"
#include "platform/controls/FileDialog.h"
#include "platform/host/Interface.h"
#include "platform/host/Menu.h"
#include "platform/user/Window.h"
#include "plugin/PluginShell.h"
#include "plugin/ResourceString.h"
#include "system/base/XAString.h"
#include "system/tasks/Diagnostics.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {

// Not owned: the constructor sets it if it is null, and the destructor of that same object clears
// it. Users must expect null before and after.
LPluginCommands* g_commands = nullptr;

// Accelerator table 108.
constexpr ACCEL kAccelerators[] = {
#define VP_ACCELERATOR(command, key, modifiers)                                                    \
    ACCEL{static_cast<BYTE>(FVIRTKEY | (modifiers)), static_cast<WORD>(key),                       \
          static_cast<WORD>(command)},
#include "resources/Accelerators.def"
#undef VP_ACCELERATOR
};

// Every shortcut runs a command of the table.
constexpr bool ShortcutsRunCommands() {
    for (const ACCEL& entry : kAccelerators) {
        // Evaluated at compile time, so a shortcut whose command is missing from
        // kActionDescriptions stops the build instead of being a dead key.
        if (std::none_of(std::begin(kActionDescriptions), std::end(kActionDescriptions),
                         [&entry](const ActionDescription& d) { return d.mCmdID == entry.cmd; })) {
            return false;
        }
    }
    return true;
}
static_assert(ShortcutsRunCommands(), "Accelerators.def: a shortcut of no command");

// The room for a settings file's name.
constexpr int kPathRoom = 1024;

// Runs the settings-file dialog over `owner`; true with the chosen name in `file`.
bool ChooseSettingsFile(bool save, HWND owner, char (&file)[kPathRoom]) {
    // The dialog reads this buffer as the name to propose, so it must start as an empty string
    // rather than as leftover stack bytes.
    file[0] = '\0';
    OPENFILENAMEA dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = kSettingsFilter;
    dialog.lpstrFile = file;
    // The room includes the terminating null. A name that does not fit makes the dialog return
    // FALSE, which callers treat like a cancel.
    dialog.nMaxFile = kPathRoom;
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_ENABLESIZING;
    // Appended when the user types no extension: "show" becomes "show.kfx".
    dialog.lpstrDefExt = "kfx";
    if (save) {
        // The dialog refuses a folder that is missing or is none (a file on the way) and asks
        // again, rather than close on a name the save cannot take.
        dialog.Flags |= OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
        return GetSaveFileNameA(&dialog) != FALSE;
    }
    return GetOpenFileNameA(&dialog) != FALSE;
}

} // namespace

// --- The parameter window's callback object ---

void LCvtParsDialogManagerCallbackInterface::OnControlFocused(bool takesText) {
    // The window must pass the same `takesText` on gaining and on losing the focus, so that each
    // DisableAccelerators is matched by one EnableAccelerators.
    if (takesText) {
        DisableAccelerators();
    }
}

void LCvtParsDialogManagerCallbackInterface::OnControlLostFocus(bool takesText) {
    if (takesText) {
        EnableAccelerators();
    }
}

void LCvtParsDialogManagerCallbackInterface::OnWindowOpened(HWND window) {
    m_window = window;
    static_cast<void>(GetCOREInterface()->RegisterDlgWnd(window));
}

void LCvtParsDialogManagerCallbackInterface::OnWindowDestroyed(HWND window) {
    // Another window may have been opened since: after opening A and then B, destroying A leaves B
    // as the dialog owner. The host forgets A in either case.
    if (m_window == window) {
        m_window = nullptr;
    }
    static_cast<void>(GetCOREInterface()->UnRegisterDlgWnd(window));
}

HWND LCvtParsDialogManagerCallbackInterface::DialogOwner() const {
    // IsWindow guards against a handle whose window went without OnWindowDestroyed being called.
    return m_window != nullptr && IsWindow(m_window) ? m_window : GetCOREInterface()->GetMAXHWnd();
}

void LCvtParsDialogManagerCallbackInterface::LoadDefaults(int kind) {
    LCvtParManager* manager = GetCvtParManager();
    if (manager == nullptr) {
        return;
    }
    const int32_t set = kind == 1   ? LCvtParManager::kRealTimeSet
                        : kind == 2 ? LCvtParManager::kRenderSet
                                    : manager->GetActiveSetIndex();
    manager->LoadDefaultSet(set);
}

void LCvtParsDialogManagerCallbackInterface::OnOpen() {
    char file[kPathRoom];
    const HWND owner = DialogOwner();
    if (ChooseSettingsFile(false, owner, file)) {
        // Fetched after the dialog has closed, because the dialog runs its own message loop and
        // the manager could change meanwhile.
        if (LCvtParManager* manager = GetCvtParManager()) {
            static_cast<void>(manager->LoadSettingsFile(file, owner));
        }
    }
}

void LCvtParsDialogManagerCallbackInterface::OnSave() {
    char file[kPathRoom];
    const HWND owner = DialogOwner();
    if (ChooseSettingsFile(true, owner, file)) {
        if (LCvtParManager* manager = GetCvtParManager()) {
            static_cast<void>(manager->SaveSettingsFile(file, owner));
        }
    }
}

// --- The action table and the action callback ---

namespace {

// The descriptions as the host's constructor takes them (it copies them).
ActionDescription* Descriptions() {
    // The host's constructor takes a non-const pointer, which the constexpr table cannot give. The
    // one static array is refilled on each call, so an earlier caller's changes do not carry over.
    static ActionDescription copy[kActionCount];
    std::copy(std::begin(kActionDescriptions), std::end(kActionDescriptions), copy);
    return copy;
}

} // namespace

MyActionTable::MyActionTable(const char* name, HACCEL shortcuts, HINSTANCE module)
    : ActionTable(kActionTableId, kActionTableId, name, shortcuts, kActionCount, Descriptions(),
                  module) {}

MyActionTable::~MyActionTable() {
    // The host decides when the table dies, which may be after the commands object is gone.
    if (LPluginCommands* commands = GetPluginCommands()) {
        commands->ForgetActionTable(this);
    }
}

BOOL MyActionTable::IsChecked(int command) {
    LPluginCommands* commands = GetPluginCommands();
    return commands != nullptr ? commands->IsChecked(command) : FALSE;
}

BOOL MyActionTable::IsItemVisible(int command) {
    LPluginCommands* commands = GetPluginCommands();
    // Without a commands object items stay visible, though unchecked.
    return commands != nullptr ? commands->IsItemVisible(command) : TRUE;
}

BOOL MyActionCallback::ExecuteAction(int command) {
    return m_commands.ExecuteAction(command);
}

// --- The commands object ---

LPluginCommands::LPluginCommands() noexcept
    : m_actionCallback(*this), m_fetch([](int ticks) {
          return FetchConversionResult(ticks, nullptr, nullptr, nullptr, nullptr, nullptr);
      }) {
    if (g_commands == nullptr) {
        g_commands = this;
    }
}

LPluginCommands::~LPluginCommands() {
    // A second object that was never installed must not clear the pointer to the first.
    if (g_commands == this) {
        g_commands = nullptr;
    }
}

bool LPluginCommands::IsInstalled() const noexcept {
    return g_commands == this;
}

void LPluginCommands::ForgetActionTable(const MyActionTable* table) noexcept {
    // The host may delete an old table after a newer one was made; m_actionTable then already
    // points to the newer one and has to stay.
    if (m_actionTable == table) {
        m_actionTable = nullptr;
    }
}

ActionTable* LPluginCommands::CreateActionTable() {
    Interface* core = GetCOREInterface();
    // The name is copied: the string buffer serves every call.
    const char* loaded = GetResourceString(kActionTableNameString);
    const XAString<char> name(loaded != nullptr ? loaded : "");
    // A string that could not be loaded is passed on as null, not as an empty name.
    const char* nameOrNull = loaded != nullptr ? name.CStr() : nullptr;
    static_cast<void>(core->GetActionManager()->RegisterActionContext(kActionTableId, nameOrNull));
    const HACCEL shortcuts =
        LoadAcceleratorsA(GetModuleInstance(), MAKEINTRESOURCEA(kActionAcceleratorTable));
    auto* table = new (std::nothrow) MyActionTable(nameOrNull, shortcuts, GetModuleInstance());
    // Also stored when the allocation failed: null then replaces the previous table, and
    // BuildMainMenu reports that there is none.
    m_actionTable = table;
    if (table != nullptr) {
        table->SetCallback(&m_actionCallback);
    }
    // Done even without a table, since these registrations do not depend on it.
    RegisterPluginNotifications();
    if (LPluginShell* shell = GetPluginShell()) {
        shell->RegisterExitCallback();
    }
    return table;
}

void LPluginCommands::BuildMainMenu() {
    if (m_menuBuilt) {
        return;
    }
    // Set before the work starts, so that neither a failure further down nor a nested call builds
    // the menu again.
    m_menuBuilt = true;
    Interface* core = GetCOREInterface();
    // Has to come before the early return for a kept menu, whose commands need the active table in
    // this run too.
    static_cast<void>(
        core->GetActionManager()->ActivateActionTable(&m_actionCallback, kActionTableId));
    IMenuManager* menus = core->GetMenuManager();
    static_cast<void>(menus->RegisterMenuBarContext(kActionTableId, kMenuBarContextName));
    // The host keeps its menus between runs: a menu with items is ours from the last run.
    if (IMenu* kept = menus->FindMenu(kMenuTitle); kept != nullptr && kept->NumItems() > 0) {
        return;
    }
    // Clears empty menus of this title, looking the title up anew after each removal. A refused
    // removal ends the loop, which would otherwise find the same menu forever.
    for (IMenu* leftover = menus->FindMenu(kMenuTitle);
         leftover != nullptr && menus->UnRegisterMenu(leftover);
         leftover = menus->FindMenu(kMenuTitle)) {
    }
    IMenu* menu = GetIMenu();
    if (menu == nullptr) {
        return;
    }
    menu->SetTitle(kMenuTitle);
    static_cast<void>(menus->RegisterMenu(menu, 0));
    // The new menu is registered by now, so a return from the two checks below leaves it empty.
    // With no items it counts as a leftover in the next run and is replaced.
    IMenu* bar = menus->GetMainMenuBar();
    if (bar == nullptr) {
        printff(kNoMainMenuBar);
        return;
    }
    if (m_actionTable == nullptr) {
        printff(kNoActionTable);
        return;
    }
    for (const int command : kMenuItems) {
        if (command == kMenuEnd) {
            break;
        }
        if (command == kMenuSeparator) {
            if (IMenuItem* item = GetIMenuItem()) {
                item->ActAsSeparator();
                // Position -1 appends, so the menu keeps the order of kMenuItems.
                menu->AddItem(item, -1);
            }
            continue;
        }
        // Looks the command up by id, as the table's order differs from the menu's. Ids are unique
        // in kActionDescriptions, so at most one item is added; an id the table lacks adds
        // nothing.
        for (int i = 0; i < m_actionTable->Count(); ++i) {
            ActionItem* action = m_actionTable->GetActionByIndex(i);
            if (action->GetId() != command) {
                continue;
            }
            if (IMenuItem* item = GetIMenuItem()) {
                static_cast<void>(item->SetActionItem(action));
                menu->AddItem(item, -1);
            }
        }
    }
    // The menu is hung into the bar once it is filled, and UpdateMenuBar then makes the host show
    // the change.
    if (IMenuItem* item = GetIMenuItem()) {
        item->SetSubMenu(menu);
        bar->AddItem(item, -1);
    }
    menus->UpdateMenuBar();
}

void LPluginCommands::ShowParametersDialog() {
    if (!m_parametersDialog) {
        LPluginUiInterface* ui = GetPluginUi();
        if (ui == nullptr) {
            return;
        }
        XRef<LParametersWindowInterface> dialog = ui->NewParametersWindow();
        if (!dialog) {
            return;
        }
        // Set before Create, so that calls the window makes while it is being built already have a
        // receiver.
        dialog->SetCallback(&m_parametersCallback);
        // A window that could not be built is not kept, so that the next command tries again.
        if (!dialog->Create(GetCOREInterface()->GetMAXHWnd(), kParametersPages)) {
            return;
        }
        dialog->SetTitle(kParametersTitle);
        // A hold that began while there was no window was just recorded in the flag and is applied
        // here.
        if (m_parametersHeld) {
            dialog->EnableInput(false);
        }
        m_parametersDialog = dialog;
    }
    static_cast<void>(m_parametersDialog->BringToFront());
}

void LPluginCommands::HoldParametersDialog(bool held) {
    // Recorded even without a window, for ShowParametersDialog to apply later.
    m_parametersHeld = held;
    if (m_parametersDialog) {
        m_parametersDialog->EnableInput(!held);
    }
}

void LPluginCommands::CloseParametersDialog() {
    // The holder is empty before the window goes, which may report back.
    XRef<LParametersWindowInterface> dialog;
    // The local reference is dropped at the end of this function. A call back into this object
    // during that finds no window, and another holder's reference would keep the window alive.
    dialog.MoveFrom(m_parametersDialog);
}

LPluginCommands* GetPluginCommands() noexcept {
    return g_commands;
}

const ACCEL* FindPluginAccelerators(UINT id, int& count) {
    // `count` is left untouched for other ids, so callers must test the returned pointer first.
    if (id != static_cast<UINT>(kActionAcceleratorTable)) {
        return nullptr;
    }
    count = static_cast<int>(std::size(kAccelerators));
    return kAccelerators;
}

ActionTable* CreateActionTable() {
    // The host can ask for a table when no commands object is installed; it then gets null.
    return g_commands != nullptr ? g_commands->CreateActionTable() : nullptr;
}
