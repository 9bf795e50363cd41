#pragma once

// The plug-in's commands: 21 actions registered with the host's action system (so that the user
// can put them on toolbars, quad menus and shortcuts), the product menu "vorPane" in the host's
// main menu bar, the handler that runs each command, their check marks and visibility, and the
// parameter window "vorPane max Parameters" with the host-side services it calls back.
//
//     CreateActionTable     on each request of the renderer's class descriptor: a new
//                           MyActionTable (context 0x4336508D, string 1033, accelerator table
//                           108), the notification procedures and the exit callback registered
//     BuildMainMenu         once, at the host's start-up: the menu from kMenuItems
//     ExecuteAction         a command (most flip one switch of the working record: copy, change,
//                           publish through the parameter manager)
//     IsChecked, IsItemVisible
//
// The command objects are one of the plug-in's ordered globals (LPluginCommands), whose members
// are the globals of this part in their order: the parameter window's callback object, the
// parameter window's holder and the action callback. Its construction installs it as the
// process's one (GetPluginCommands), through which the renderer's class descriptor reaches
// CreateActionTable. The parameter manager and the conversion kicker are the installed ones
// (GetCvtParManager, GetConvertKicker); without them the commands that need them do nothing and
// nothing is checked.
//
// Invariants:
// - The action table is owned by the host (which deletes it when a newer one replaces it, or
//   when it ends); GetActionTable is the newest table CreateActionTable made while that table
//   lives, else null.
// - The menu is built at most once per commands object, even when building it failed.
// - The parameter window exists from the first "vorPane Parameters" until
//   CloseParametersDialog; closing it with its close box only hides it.
// - Used on the host's user-interface thread only. Command 40019 edits and restores the
//   conversion kicker's job under the SystemLock, which the conversion worker takes to copy it.

#include "platform/gdi/UiTypes.h"
#include "platform/host/Action.h"
#include "platform/user/Accelerators.h"
#include "plugin/PluginWindows.h"
#include "system/base/XRef.h"

#include <functional>
#include <iterator>
#include <utility>

class LCvtPars;
class LPluginCommands;

/// The commands of the action table.
namespace PluginCommand {
inline constexpr int Parameters = 40002;
inline constexpr int DisplayInViews = 40005;
inline constexpr int LoadRealTimeDefaults = 40006;
inline constexpr int LoadRenderDefaults = 40007;
inline constexpr int RenderSetActive = 40008;
inline constexpr int InteractiveRendering = 40009;
inline constexpr int ClearBackground = 40010;
inline constexpr int LaserDisplay = 40011;
inline constexpr int RepeatsInViews = 40013;
inline constexpr int LockToView = 40014;
inline constexpr int DisplayTiming = 40015;
inline constexpr int About = 40016;
inline constexpr int AllPointsInViews = 40017;
inline constexpr int Manual = 40018;
inline constexpr int DisableLaserOutput = 40019;
inline constexpr int EditInTavro = 40021;
inline constexpr int SelectLaserDevice = 40022;
inline constexpr int SuperPreview = 40023;
inline constexpr int SuperPreviewParameters = 40024;
inline constexpr int SuperPreviewKill = 40025;
inline constexpr int InteractiveShading = 40026;
} // namespace PluginCommand

/// The id of the action table and of its context.
inline constexpr ActionTableId kActionTableId = 0x4336508D;
/// The string that names the table, its context and every command's category: "vorPane Renderer".
inline constexpr int kActionTableNameString = 1033;
/// The accelerator table of the default shortcuts.
inline constexpr int kActionAcceleratorTable = 108;
/// The menu-bar context and the product menu's title.
inline constexpr const char* kMenuBarContextName = "vorPaneMax";
inline constexpr const char* kMenuTitle = "vorPane";
/// The messages of a menu that cannot be built.
inline constexpr const char* kNoMainMenuBar = "vorPane max: can't get main menu bar\n";
inline constexpr const char* kNoActionTable = "vorPane max: can't get action table\n";
/// The parameter window's caption and page set (the renderer's pages included).
inline constexpr const char* kParametersTitle = "vorPane max Parameters";
inline constexpr int kParametersPages = 1;
/// How long the blank frame of 40019 may take: 3 s.
inline constexpr int kBlankFrameWait = 300;
/// The filter of the settings-file dialogs.
inline constexpr char kSettingsFilter[] =
    "vorPane max Settings (*.kfx)\0*.kfx\0All Files (*.*)\0*.*\0";

/// The action descriptions, in the order the host lists them: {command, description string,
/// short-name string (the same), category string 1033}.
inline constexpr ActionDescription kActionDescriptions[] = {
    {40002, 1031, 1031, 1033}, {40005, 1035, 1035, 1033}, {40006, 1036, 1036, 1033},
    {40007, 1037, 1037, 1033}, {40008, 1038, 1038, 1033}, {40009, 1039, 1039, 1033},
    {40010, 1040, 1040, 1033}, {40011, 1047, 1047, 1033}, {40019, 1107, 1107, 1033},
    {40021, 1108, 1108, 1033}, {40013, 1050, 1050, 1033}, {40014, 1075, 1075, 1033},
    {40015, 1090, 1090, 1033}, {40018, 1104, 1104, 1033}, {40016, 1099, 1099, 1033},
    {40017, 1100, 1100, 1033}, {40022, 1109, 1109, 1033}, {40023, 1111, 1111, 1033},
    {40024, 1112, 1112, 1033}, {40025, 1113, 1113, 1033}, {40026, 1114, 1114, 1033},
};
inline constexpr int kActionCount = static_cast<int>(std::size(kActionDescriptions));
static_assert(kActionCount == 21, "the action table has 21 commands");

/// The product menu: command ids, kMenuSeparator for a separator, kMenuEnd at the end.
inline constexpr int kMenuSeparator = -2;
inline constexpr int kMenuEnd = -1;
inline constexpr int kMenuItems[] = {
    40002, -2,    40008, 40006, 40007, -2,    40009, 40014, -2,    40026, -2,    40005, 40010,
    40013, 40017, 40015, 40023, -2,    40011, 40021, -2,    40022, -2,    40018, 40016, -1,
};

/// The parameter window's callback object: the host-side services the window calls. The Super
/// Preview's callback object shares the first four.
class LCvtParsDialogManagerCallbackInterface {
public:
    virtual ~LCvtParsDialogManagerCallbackInterface() = default;

    /// A control got the focus: when it takes typed text, the host's keyboard shortcuts are
    /// switched off (DisableAccelerators), so that typing does not trigger them.
    virtual void OnControlFocused(bool takesText);
    /// That control lost the focus: when it takes typed text, the shortcuts come back.
    virtual void OnControlLostFocus(bool takesText);
    /// The window was opened: the host passes keyboard messages to it (RegisterDlgWnd), and its
    /// file dialogs and boxes open over it.
    virtual void OnWindowOpened(HWND window);
    /// The window is about to be destroyed: the host forgets it (UnRegisterDlgWnd).
    virtual void OnWindowDestroyed(HWND window);
    /// The parameter manager's default set: set 0 for kind 1, set 1 for kind 2, the active set
    /// for any other kind.
    virtual void LoadDefaults(int kind);
    /// The "Open" dialog for settings files (*.kfx); a chosen file is loaded
    /// (LCvtParManager::LoadSettingsFile).
    virtual void OnOpen();
    /// The "Save As" dialog for settings files, asking before it replaces a file; the working
    /// record is saved to the chosen file (LCvtParManager::SaveSettingsFile).
    virtual void OnSave();

private:
    /// The window the dialogs and their boxes open over: the opened window while it lives, else
    /// the host's main window.
    [[nodiscard]] HWND DialogOwner() const;

    /// The window of the last OnWindowOpened until it is destroyed; null for none.
    HWND m_window = nullptr;
};

/// The plug-in's action table: its check marks and visibility, those of the installed commands
/// object (none without one); everything else is the host's.
class MyActionTable final : public ActionTable {
public:
    MyActionTable(const char* name, HACCEL shortcuts, HINSTANCE module);
    /// The installed commands object forgets the table when it is its newest.
    ~MyActionTable() override;

    /// LPluginCommands::IsChecked.
    BOOL IsChecked(int command) override;
    /// LPluginCommands::IsItemVisible.
    BOOL IsItemVisible(int command) override;
};

/// Runs the commands through its commands object.
class MyActionCallback final : public ActionCallback {
public:
    explicit MyActionCallback(LPluginCommands& commands) noexcept : m_commands(commands) {}
    /// LPluginCommands::ExecuteAction.
    BOOL ExecuteAction(int command) override;

private:
    LPluginCommands& m_commands;
};

class LPluginCommands {
public:
    /// Waits at most the given ticks for the conversion's result, discarding it; true when it
    /// came. The program's is FetchConversionResult; tests give their own.
    using ConversionFetch = std::function<bool(int ticks)>;

    /// No window, no table, no menu; installs the object when none is installed.
    LPluginCommands() noexcept;
    LPluginCommands(const LPluginCommands&) = delete;
    LPluginCommands& operator=(const LPluginCommands&) = delete;
    /// Uninstalls it when installed; its action table (still the host's) forgets it.
    ~LPluginCommands();

    /// True while this object is the one GetPluginCommands gives.
    [[nodiscard]] bool IsInstalled() const noexcept;

    /// A new action table (see the file comment), or null when memory runs out; the notification
    /// procedures and the exit callback are registered either way (the installed shell's).
    /// The caller (the host) owns the table.
    [[nodiscard]] ActionTable* CreateActionTable();

    /// Builds the product menu once (activates the table for the action callback, registers the
    /// menu-bar context, and, unless a non-empty "vorPane" menu is there already, puts a new one
    /// with the items of kMenuItems at the end of the main menu bar). Without a main menu bar or
    /// an action table the menu stays empty and the reason goes to the log (printff).
    void BuildMainMenu();

    /// Creates the parameter window when there is none (over the host's main window, titled
    /// "vorPane max Parameters"), then brings it to the front. Nothing when it cannot be made.
    void ShowParametersDialog();

    /// Drops the parameter window; the last reference destroys it.
    void CloseParametersDialog();

    /// Keeps the parameter window from taking input while `held` (a final render runs: one
    /// render is made with one set of parameters), or lets it take input again; a window made
    /// meanwhile starts without input too.
    void HoldParametersDialog(bool held);
    [[nodiscard]] bool IsParametersDialogHeld() const noexcept { return m_parametersHeld; }

    /// Runs `command`; TRUE always, also for commands the table does not have.
    BOOL ExecuteAction(int command);
    /// Whether `command` shows a check mark, read from the working record now.
    [[nodiscard]] BOOL IsChecked(int command);
    /// Whether `command` shows in menus: never 40015; 40018 only with a manual; 40021 not for
    /// the LD2000 output.
    [[nodiscard]] BOOL IsItemVisible(int command);

    /// 40019: converts and sends an empty picture to the laser only, through the kicker's job,
    /// whose record and do-not-keep-history flag are changed and restored under the SystemLock;
    /// waits at most 300 ticks for it.
    void SendBlankFrame();

    /// 40021: with a device chosen, publishes the working record with the picture-editor output
    /// and interactive rendering on, redraws when interactive rendering was on already, and
    /// publishes both switches back.
    void EditInTavro();

    /// The newest action table while it lives, else null.
    [[nodiscard]] MyActionTable* GetActionTable() const noexcept { return m_actionTable; }
    /// The table forgets its commands object (its destructor).
    void ForgetActionTable(const MyActionTable* table) noexcept;
    /// True once BuildMainMenu ran.
    [[nodiscard]] bool IsMenuBuilt() const noexcept { return m_menuBuilt; }
    /// The parameter window; empty while there is none.
    [[nodiscard]] const XRef<LParametersWindowInterface>& GetParametersDialog() const noexcept {
        return m_parametersDialog;
    }
    [[nodiscard]] LCvtParsDialogManagerCallbackInterface& GetParametersCallback() noexcept {
        return m_parametersCallback;
    }

    /// How 40019 waits for its result.
    void SetConversionFetch(ConversionFetch fetch) { m_fetch = std::move(fetch); }

private:
    // Copies the working record, flips the switch `field` in the copy and publishes it.
    void Toggle(bool LCvtPars::*field);

    // The plug-in's globals of this part, in their order.
    LCvtParsDialogManagerCallbackInterface m_parametersCallback;
    XRef<LParametersWindowInterface> m_parametersDialog;
    MyActionCallback m_actionCallback;

    MyActionTable* m_actionTable = nullptr;
    bool m_menuBuilt = false;
    // The parameter window takes no input (a final render runs).
    bool m_parametersHeld = false;
    ConversionFetch m_fetch;
};

/// The installed commands object, or null.
[[nodiscard]] LPluginCommands* GetPluginCommands() noexcept;

/// The plug-in's accelerator tables (the window layer's look-up of its module): table 108, the
/// shortcuts of resources/Accelerators.def; null for any other id.
[[nodiscard]] const ACCEL* FindPluginAccelerators(UINT id, int& count);

/// The installed commands object's CreateActionTable; null without one.
[[nodiscard]] ActionTable* CreateActionTable();
