/*
 * Connects the host's notifications to one installed shell object, which starts the plug-in, holds
 * conversion back while a scene is being replaced, and winds everything down at the end. The host
 * is given plain functions; they reach the shell through a file-level pointer and drop a
 * notification that finds no shell. Two global counters carry the hold to the conversion code:
 * scene events raise and lower one of them, start-up lowers both, and shut-down raises both
 * without a matching release. Start-up has to install the conversion's links before lowering the
 * counters, since that step may resume a deferred conversion at once.
 */
#include "plugin/PluginShell.h"

#include "controller/LControllerPreload.h"
#include "controller/LCvtConnectionLink.h"
#include "controller/LSelectZdvDialog.h"
#include "controller/LZdvLinkContext.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/engine/LConvertKicker.h"
#include "conversion/engine/LCvtLink.h"
#include "conversion/engine/LSuperPreviewHandOffInterface.h"
#include "conversion/record/LCvtPars.h"
#include "platform/classlib/Dlg.h"
#include "platform/controls/CommonControls.h"
#include "platform/user/Accelerators.h"
#include "platform/user/Resources.h"
#include "platform/user/StringResource.h"
#include "platform/win/Module.h"
#include "plugin/ManualPath.h"
#include "plugin/PluginActions.h"
#include "plugin/ResourceString.h"
#include "plugin/SuperPreviewHooks.h"
#include "resources/PluginResources.h"
#include "resources/StringTable.h"
#include "system/files/XAFsName.h"
#include "system/tasks/LMutex.h"

#include <algorithm>

namespace {

// Not an owner: the first shell constructed enters itself here, and only that shell's destructor
// clears it. A second shell alive at the same time leaves it unchanged.
LPluginShell* g_shell = nullptr;

// The title of the shell's entries in the host's log.
constexpr const char* kShellLogTitle = "vorPane max";

// Kept for the whole module because PluginDllMain does the same work for either reason and can
// therefore run more than once.
bool commonControlsInitialised = false;

// The controller library's preload hears the host's start-up and shut-down through the host's
// notification registry, with itself as the procedure's parameter.
class HostControllerNotify final : public LControllerNotifyInterface {
public:
    bool RegisterNotification(int code, LControllerPreload& preload) override {
        // The leading :: is needed, as the member of the same name would hide the host's function.
        // The procedure, the parameter and the code together identify the entry, so
        // UnregisterNotification has to pass the same three.
        return ::RegisterNotification(&Proc, &preload, code) != FALSE;
    }
    void UnregisterNotification(int code, LControllerPreload& preload) override {
        static_cast<void>(::UnRegisterNotification(&Proc, &preload, code));
    }

private:
    static void Proc(void* param, NotifyInfo* info) {
        if (param != nullptr && info != nullptr) {
            // The cast is valid because RegisterNotification stored exactly an LControllerPreload
            // pointer as the parameter.
            static_cast<LControllerPreload*>(param)->Notify(info->intcode);
        }
    }
};

// The preload keeps it until the process ends.
HostControllerNotify hostControllerNotify;

// Publishes the working record with interactive rendering off.
void PublishInteractiveOff(LCvtParManager& manager) {
    LCvtPars record = manager.GetWorkingRecord();
    record.o_max_interactive_rendering = false;
    manager.PublishRecord(record);
}

} // namespace

BOOL MyExitMAXCallback::Exit(HWND) {
    GetCOREInterface()->UnRegisterExitMAXCallback(this);
    return TRUE;
}

LPluginShell::LPluginShell() noexcept {
    if (g_shell == nullptr) {
        g_shell = this;
    }
}

LPluginShell::~LPluginShell() {
    if (g_shell == this) {
        g_shell = nullptr;
    }
}

bool LPluginShell::IsInstalled() const noexcept {
    return g_shell == this;
}

void LPluginShell::OnNotify(int code) {
    LCvtParManager* manager = GetCvtParManager();
    switch (code) {
    case NOTIFY_SYSTEM_STARTUP:
        OnSystemStartup();
        break;
    case NOTIFY_SYSTEM_PRE_RESET:
        if (manager != nullptr) {
            // Published before the hold and the reset. Release later reads the switch afresh, so
            // it asks for a redraw only if interactive rendering is on again by then.
            PublishInteractiveOff(*manager);
        }
        HoldBack();
        if (manager != nullptr) {
            manager->ResetAllSets(true);
        }
        if (LConvertKicker* kicker = GetConvertKicker()) {
            kicker->Cancel();
        }
        break;
    case NOTIFY_FILE_PRE_OPEN:
        // The hold comes before the reset, so the suppress counter is already raised while the
        // sets change.
        HoldBack();
        if (manager != nullptr) {
            manager->ResetAllSets(false);
        }
        break;
    case NOTIFY_SYSTEM_PRE_NEW:
    case NOTIFY_FILE_PRE_MERGE:
    case NOTIFY_PRE_IMPORT:
    case kNotifyPre70:
        HoldBack();
        break;
    case NOTIFY_SYSTEM_POST_RESET:
    case NOTIFY_SYSTEM_POST_NEW:
    case NOTIFY_FILE_POST_OPEN:
    case NOTIFY_FILE_POST_MERGE:
    case NOTIFY_POST_IMPORT:
    // A failed import ends the hold as a successful one does; without this case conversion would
    // stay suppressed after the failure.
    case NOTIFY_IMPORT_FAILED:
    case kNotifyPost71:
        Release();
        break;
    default:
        break;
    }
}

// The two counts rise together so that Release knows how much of the shared suppress counter is
// the shell's own share.
void LPluginShell::HoldBack() noexcept {
    ++m_sceneEventNesting;
    ++ConversionSuppressCount;
}

void LPluginShell::Release() {
    // A "post" event without a "pre" must not lower the counter, or it would use up a hold taken
    // elsewhere, such as the one from load time that OnSystemStartup releases.
    if (m_sceneEventNesting <= 0) {
        return;
    }
    // One "post" event ends all nested holds. After two "pre" events on a counter of 0, both
    // counts are 2, and two rounds bring both to 0. The guard above ensures at least one round is
    // due.
    do {
        ConversionSuppressCount = std::max(ConversionSuppressCount - 1, 0);
        --m_sceneEventNesting;
    } while (m_sceneEventNesting != 0);
    LCvtParManager* manager = GetCvtParManager();
    // Checked after the counter has come down, so that the request is not made under the shell's
    // own hold.
    if (manager != nullptr && manager->GetWorkingRecord().o_max_interactive_rendering) {
        manager->RequestConversion(true, false);
    }
}

void LPluginShell::OnShutdownNotify(int code) {
    if (code != NOTIFY_SYSTEM_SHUTDOWN) {
        return;
    }
    // Both procedures are removed before the shut-down work, so no later scene event can reach
    // OnNotify and lower the counters again.
    UnRegisterNotification(ShutdownNotifyProc, nullptr);
    UnRegisterNotification(PluginNotifyProc, nullptr);
    OnSystemShutdown();
}

void LPluginShell::OnSystemStartup() {
    if (m_startupDone) {
        return;
    }
    // Set before the work begins, so a start-up notification arriving during it returns at once.
    m_startupDone = true;
    LSuperPreviewHooks* hooks = GetSuperPreviewHooks();
    if (hooks != nullptr) {
        hooks->InstallControlColorOverrides();
    }
    if (LPluginCommands* commands = GetPluginCommands()) {
        commands->BuildMainMenu();
    }
    if (LConvertKicker* kicker = GetConvertKicker()) {
        kicker->EnsureRegistered();
    }
    if (LCvtParManager* manager = GetCvtParManager()) {
        manager->SetOwnerWindow(GetCOREInterface()->GetMAXHWnd());
        // The device choice runs the controller link's dialog, unless another one was given.
        if (manager->GetDeviceSelector() == nullptr) {
            // A selector given earlier is kept; this one only fills the gap.
            manager->SetDeviceSelector(&GetZdvDeviceSelector());
        }
        manager->EnsureRegistered();
    }
    // The controller and the window take converted pictures from now on; nothing converts before
    // the holds below are released.
    static_cast<void>(SetCvtLink(&GetCvtConnectionLink()));
    if (hooks != nullptr) {
        static_cast<void>(SetSuperPreviewHandOff(hooks));
    }
    // Only the step that brings the counter to 0 resumes the conversion: 1 becomes 0 and resumes,
    // 2 becomes 1 and does not, and 0 is left alone.
    if (ConversionDeferCount != 0) {
        --ConversionDeferCount;
        if (ConversionDeferCount <= 0) {
            ResumeDeferredConversion();
        }
    }
    // Gives up one hold only. If a scene event is open during start-up, the counter goes from 2 to
    // 1 and Release takes the rest.
    if (ConversionSuppressCount != 0) {
        ConversionSuppressCount = std::max(ConversionSuppressCount - 1, 0);
    }
    // A discovery setting the controller link cannot take keeps its default (the link reads
    // them again when it first connects); the user hears of it in the host's log.
    LZdvLinkContext::Settings discovery;
    // The settings read here are discarded; the call serves to find out whether they can be read.
    if (const CError error = ReadZdvDiscoverySettings(discovery, nullptr); error.IsError()) {
        // The error text is passed as an argument to "%s", so a percent sign in it is not taken
        // for a format.
        GetCOREInterface()->Log()->LogEntry(SYSLOG_WARN, FALSE, kShellLogTitle, "%s",
                                            error.GetErrorText().CStr());
    }
}

// The order matters: the preview, the dialog and the interactive switch are dealt with first, then
// the counters go up, and only then is the worker stopped. The hand-off is removed last, because a
// conversion still running may use it.
void LPluginShell::OnSystemShutdown() {
    LSuperPreviewHooks* hooks = GetSuperPreviewHooks();
    if (hooks != nullptr) {
        hooks->SuperPreviewKill();
    }
    if (LPluginCommands* commands = GetPluginCommands()) {
        commands->CloseParametersDialog();
    }
    if (LCvtParManager* manager = GetCvtParManager()) {
        PublishInteractiveOff(*manager);
    }
    // Never released again in this process.
    ++ConversionSuppressCount;
    ++ConversionDeferCount;
    UnregisterExitCallback();
    if (LConvertKicker* kicker = GetConvertKicker()) {
        kicker->Shutdown();
    }
    if (hooks != nullptr) {
        // The worker has stopped (or ends at its next look at its stop flag, without converting
        // again); the hooks outlive it either way, as globals of the plug-in.
        LSuperPreviewHandOffInterface* installed = SetSuperPreviewHandOff(nullptr);
        // The setter returns the hand-off that was installed. If that was not the shell's own, it
        // is put back, so another owner's hand-off survives.
        if (installed != hooks) {
            static_cast<void>(SetSuperPreviewHandOff(installed));
        }
    }
}

void LPluginShell::StartControllerPreload(LControllerPreload& preload) {
    if (!m_preloadStarted) {
        m_preloadStarted = true;
        preload.Start(hostControllerNotify);
    }
}

void LPluginShell::RegisterExitCallback() {
    if (!m_exitCallbackRegistered) {
        m_exitCallbackRegistered = true;
        GetCOREInterface()->RegisterExitMAXCallback(&m_exitCallback);
    }
}

// Clearing the flag makes a second call do nothing and lets RegisterExitCallback register the hook
// again.
void LPluginShell::UnregisterExitCallback() {
    if (m_exitCallbackRegistered) {
        m_exitCallbackRegistered = false;
        GetCOREInterface()->UnRegisterExitMAXCallback(&m_exitCallback);
    }
}

XAString<char> LPluginShell::FindManualPath() {
    // A separate flag is needed because an empty path is a valid result; testing the path itself
    // would repeat a search that found nothing.
    if (m_manualPathKnown) {
        return m_manualPath;
    }
    SystemLockGuard lock;
    m_manualPathKnown = true;
    // Without a module of its own the plug-in has no folder to search (null names the host
    // program).
    const HINSTANCE module = GetModuleInstance();
    m_manualPath = SearchManualPath(module != nullptr ? XAString<char>(GetModuleFolder(module))
                                                      : XAString<char>());
    return m_manualPath;
}

LPluginShell* GetPluginShell() noexcept {
    return g_shell;
}

// The host's parameter is unused; the shell is looked up at each call, so a notification after its
// destruction is ignored.
void PluginNotifyProc(void*, NotifyInfo* info) {
    if (info != nullptr && g_shell != nullptr) {
        g_shell->OnNotify(info->intcode);
    }
}

void ShutdownNotifyProc(void*, NotifyInfo* info) {
    if (info != nullptr && g_shell != nullptr) {
        g_shell->OnShutdownNotify(info->intcode);
    }
}

void RegisterPluginNotifications() {
    for (const int code : kPluginNotificationCodes) {
        static_cast<void>(RegisterNotification(PluginNotifyProc, nullptr, code));
    }
    // Shut-down has a procedure of its own, and its code is not in the list above, so OnNotify
    // does not receive it from this registration.
    static_cast<void>(RegisterNotification(ShutdownNotifyProc, nullptr, NOTIFY_SYSTEM_SHUTDOWN));
}

BOOL PluginDllMain(HINSTANCE instance, int) {
    // Recorded first: FindManualPath later takes the module from here to find the folder it
    // searches.
    SetModuleInstance(instance);
    SetModuleStringTable(instance, [](UINT id) { return FindStringResource(id); });
    SetModuleAcceleratorTables(instance, &FindPluginAccelerators);
    SetModuleResources(instance, &FindPluginResource);
    AfxSetResourceHandle(instance);
    static_cast<void>(DisableThreadLibraryCalls(instance));
    if (!commonControlsInitialised) {
        commonControlsInitialised = true;
        InitCommonControls();
    }
    return TRUE;
}

// Without a shell the path is empty, which also makes IsItemVisible hide the manual's menu item.
XAString<char> FindManualPath() {
    return g_shell != nullptr ? g_shell->FindManualPath() : XAString<char>();
}
