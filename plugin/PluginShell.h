#pragma once

// The shell that makes the library a plug-in of the host: the entry of the library's module, the
// host notifications it listens to, its start-up and shut-down, the host exit hook, and the
// search for the PDF manual that the menu offers.
//
//     PluginDllMain        as the library loads and unloads: its module handle, its string and
//                          accelerator tables for the window layer
//     PluginNotifyProc     start-up (80): OnSystemStartup; the scene events (5-12, 24-26, 70,
//                          71): conversion and interactive rendering held back between a "pre"
//                          and the next "post" notification
//     ShutdownNotifyProc   shut-down (73): both procedures unregistered, OnSystemShutdown
//
// Conversion is held back by the two counters of ConversionCounters.h, both 1 as the library
// loads: OnSystemStartup releases them once, each "pre" scene event raises the suppress counter,
// the next "post" event releases every suspension taken since the last release, and
// OnSystemShutdown raises both for good.
//
// The shell's state is one of the plug-in's ordered globals (LPluginShell, the first of the
// shell's objects: the exit hook, then the plain state). Its construction installs it as the
// process's one (GetPluginShell), which the notification procedures and the commands reach. The
// parameter manager, the conversion kicker, the commands and the Super Preview hooks are the
// installed ones; a missing one is passed over.
//
// Invariants:
// - startupDone goes from false to true once, by OnSystemStartup.
// - sceneEventNesting counts the "pre" notifications whose suspension is still held; a "post"
//   notification brings it back to 0.
// - exitCallbackRegistered is set while the exit hook is registered by RegisterExitCallback and
//   not yet unregistered by UnregisterExitCallback (the hook's own Exit leaves it set).
// - The manual is searched at most once per shell: the result, empty too, is kept.
// - Used on the host's user-interface thread only; FindManualPath takes the SystemLock while it
//   searches.

#include "platform/host/Interface.h"
#include "platform/host/Notify.h"
#include "system/base/XAString.h"

class LControllerPreload;

#include <iterator>

/// The host notification that comes before a scene event known here only by its code, and the
/// one after it.
inline constexpr int kNotifyPre70 = 70;
inline constexpr int kNotifyPost71 = 71;

/// The codes PluginNotifyProc is registered for, in the order of registration.
inline constexpr int kPluginNotificationCodes[] = {
    NOTIFY_SYSTEM_STARTUP, NOTIFY_SYSTEM_PRE_RESET, NOTIFY_SYSTEM_POST_RESET,
    NOTIFY_SYSTEM_PRE_NEW, NOTIFY_SYSTEM_POST_NEW,  NOTIFY_FILE_PRE_OPEN,
    NOTIFY_FILE_POST_OPEN, NOTIFY_FILE_PRE_MERGE,   NOTIFY_FILE_POST_MERGE,
    NOTIFY_PRE_IMPORT,     NOTIFY_POST_IMPORT,      NOTIFY_IMPORT_FAILED,
    kNotifyPre70,          kNotifyPost71,
};
static_assert(std::size(kPluginNotificationCodes) == 14);

/// The reasons of PluginDllMain.
inline constexpr int kDllProcessDetach = 0;
inline constexpr int kDllProcessAttach = 1;

/// The host exit hook.
class MyExitMAXCallback final : public ExitMAXCallback {
public:
    /// Unregisters itself from the host (the shell's registered flag stays set) and returns
    /// TRUE, so that the host may exit.
    BOOL Exit(HWND window) override;
};

class LPluginShell {
public:
    /// Nothing started, nothing registered; installs the shell when none is installed.
    LPluginShell() noexcept;
    LPluginShell(const LPluginShell&) = delete;
    LPluginShell& operator=(const LPluginShell&) = delete;
    /// Uninstalls it when installed.
    ~LPluginShell();

    /// True while this shell is the one GetPluginShell gives.
    [[nodiscard]] bool IsInstalled() const noexcept;

    /// PluginNotifyProc's work for the notification `code`:
    ///   80                        OnSystemStartup
    ///   5 (pre-reset)             the working record published with interactive rendering off;
    ///                             held back; every set reset but the device
    ///                             (LCvtParManager::ResetAllSets(true)); the conversion cancelled
    ///   9 (pre-open)              held back; every set reset but the device and the viewport
    ///                             switches (ResetAllSets(false))
    ///   7, 11, 24, 70             held back
    ///   6, 8, 10, 12, 25, 26, 71  with something held back: every suspension released, then a
    ///                             redraw asked for (RequestConversion(true, false)) when
    ///                             interactive rendering is on; otherwise nothing
    /// "Held back" is: sceneEventNesting + 1 and ConversionSuppressCount + 1.
    void OnNotify(int code);

    /// ShutdownNotifyProc's work: for 73, unregisters both procedures from every code and runs
    /// OnSystemShutdown; other codes do nothing.
    void OnShutdownNotify(int code);

    /// Once per shell: the control colours installed, the menu built, the conversion kicker and
    /// the parameter manager registered (the manager's owner window the host's main window), the
    /// controller link (GetCvtConnectionLink) and the Super Preview hooks installed for the
    /// conversion, and the load-time holds released (the defer counter first, which may run a
    /// remembered conversion, then the suppress counter; neither below 0).
    void OnSystemStartup();

    /// The Super Preview destroyed, the parameter window closed, the working record published
    /// with interactive rendering off, both counters raised for good, the exit hook
    /// unregistered, the conversion worker stopped (which stops the Send Task, which shuts the
    /// controller connections and the controller library down through the link) and the
    /// hand-off uninstalled. The link stays installed: it holds no state and is never
    /// destroyed, so a worker that ends after the stop's wait still shuts the library down.
    void OnSystemShutdown();

    /// pn's work: the first call starts `preload` (the program's controller-library preload:
    /// its task, and its notification procedure for 80 and 73 registered with the host's
    /// registry); later calls do nothing.
    void StartControllerPreload(LControllerPreload& preload);

    /// Registers the exit hook with the host unless this shell registered it already.
    void RegisterExitCallback();
    /// Unregisters the exit hook when this shell registered it.
    void UnregisterExitCallback();

    /// The full path of the PDF manual, or empty: searched once (SearchManualPath with the
    /// folder of the plug-in's module) under the SystemLock, then the kept result.
    [[nodiscard]] XAString<char> FindManualPath();

    [[nodiscard]] bool IsStartupDone() const noexcept { return m_startupDone; }
    [[nodiscard]] bool IsExitCallbackRegistered() const noexcept {
        return m_exitCallbackRegistered;
    }
    [[nodiscard]] int GetSceneEventNesting() const noexcept { return m_sceneEventNesting; }
    [[nodiscard]] MyExitMAXCallback& GetExitCallback() noexcept { return m_exitCallback; }

private:
    // A "pre" notification: one more suspension.
    void HoldBack() noexcept;
    // A "post" notification: every suspension released; a redraw when interactive rendering is
    // on. Nothing without a suspension.
    void Release();

    MyExitMAXCallback m_exitCallback;
    bool m_preloadStarted = false;
    bool m_startupDone = false;
    bool m_exitCallbackRegistered = false;
    int m_sceneEventNesting = 0;
    bool m_manualPathKnown = false;
    XAString<char> m_manualPath;
};

/// The installed shell, or null.
[[nodiscard]] LPluginShell* GetPluginShell() noexcept;

/// The host's notification procedures (`param` is null): LPluginShell::OnNotify and
/// OnShutdownNotify of the installed shell.
void PluginNotifyProc(void* param, NotifyInfo* info);
void ShutdownNotifyProc(void* param, NotifyInfo* info);

/// Registers PluginNotifyProc for kPluginNotificationCodes and ShutdownNotifyProc for 73, each
/// with a null parameter (a registration that exists already stays as it is).
void RegisterPluginNotifications();

/// The module entry, for both reasons alike: records `instance` as the plug-in's module
/// (SetModuleInstance), gives the window layer the module's string table and accelerator
/// tables, switches the thread notifications off (DisableThreadLibraryCalls) and, the first time
/// only, initialises the common controls. TRUE.
BOOL PluginDllMain(HINSTANCE instance, int reason);

/// The installed shell's FindManualPath; empty without one.
[[nodiscard]] XAString<char> FindManualPath();
