// The commands of the action table: what each does, its check mark and its visibility.

#include "conversion/LCvtPars.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/engine/LConvertKicker.h"
#include "conversion/picture/LPic.h"
#include "platform/host/Interface.h"
#include "platform/win/Shell.h"
#include "plugin/InteractiveDisplay.h"
#include "plugin/PluginActions.h"
#include "plugin/PluginShell.h"
#include "plugin/SuperPreviewHooks.h"
#include "system/base/XRef.h"
#include "system/tasks/LMutex.h"

#include <algorithm>
#include <iterator>

namespace {

// The commands that flip one switch of the working record, which their check mark shows.
struct SwitchCommand {
    int command;
    // A pointer to member names the switch without naming a record, so the same entry can read the
    // manager's working record and change a copy of it.
    bool LCvtPars::*field;
};
// One entry gives a command its check mark through IsChecked and its flip through the default case
// of ExecuteAction. Interactive rendering and laser display are listed for the check mark only,
// because ExecuteAction handles them in a case of their own.
constexpr SwitchCommand kSwitchCommands[] = {
    {PluginCommand::DisplayInViews, &LCvtPars::o_max_display_in_views},
    {PluginCommand::InteractiveRendering, &LCvtPars::o_max_interactive_rendering},
    {PluginCommand::ClearBackground, &LCvtPars::o_max_clear_bg},
    {PluginCommand::LaserDisplay, &LCvtPars::o_max_enable_zdv_display},
    {PluginCommand::RepeatsInViews, &LCvtPars::o_max_repeat_in_views},
    {PluginCommand::DisplayTiming, &LCvtPars::o_max_display_timing},
    {PluginCommand::AllPointsInViews, &LCvtPars::o_max_all_points_in_views},
    {PluginCommand::InteractiveShading, &LCvtPars::o_max_interactive_shading},
};

// The switch of `command`, or null.
const SwitchCommand* FindSwitch(int command) {
    const auto* found =
        std::find_if(std::begin(kSwitchCommands), std::end(kSwitchCommands),
                     [command](const SwitchCommand& entry) { return entry.command == command; });
    // The end iterator points past the last entry and must not be read, so a command outside the
    // table becomes null, which both callers test.
    return found != std::end(kSwitchCommands) ? found : nullptr;
}

} // namespace

// The result is TRUE for every command, including an unknown one and one whose manager, hooks or
// display is missing; a caller cannot tell from it whether anything was done.
BOOL LPluginCommands::ExecuteAction(int command) {
    LCvtParManager* manager = GetCvtParManager();
    LSuperPreviewHooks* hooks = GetSuperPreviewHooks();
    switch (command) {
    case PluginCommand::Parameters:
        ShowParametersDialog();
        break;
    case PluginCommand::LoadRealTimeDefaults:
        if (manager != nullptr) {
            manager->LoadDefaultSet(LCvtParManager::kRealTimeSet);
        }
        break;
    case PluginCommand::LoadRenderDefaults:
        if (manager != nullptr) {
            manager->LoadDefaultSet(LCvtParManager::kRenderSet);
        }
        break;
    case PluginCommand::RenderSetActive:
        if (manager != nullptr) {
            // Steps to the next set and wraps round after the last one. With a set count of 2,
            // index 0 gives 1, while index 1 gives 2, which is no longer below the count and
            // becomes 0.
            const int32_t next = manager->GetActiveSetIndex() + 1;
            static_cast<void>(manager->SelectSet(next >= LCvtParManager::kSetCount ? 0 : next));
        }
        break;
    case PluginCommand::InteractiveRendering:
    case PluginCommand::LaserDisplay:
        if (manager != nullptr) {
            // Interactive rendering and laser display on together need a laser device.
            const bool interactive = command == PluginCommand::InteractiveRendering;
            // Both commands share this path: `field` is the switch to flip, `other` the one it may
            // have to run together with.
            bool LCvtPars::*field = interactive ? &LCvtPars::o_max_interactive_rendering
                                                : &LCvtPars::o_max_enable_zdv_display;
            bool LCvtPars::*other = interactive ? &LCvtPars::o_max_enable_zdv_display
                                                : &LCvtPars::o_max_interactive_rendering;
            const bool on = !(manager->GetWorkingRecord().*field);
            // The tests run from left to right, so ChooseDevice is called only when this switch is
            // going on while the other is on already. Switching off, or switching on alone, asks
            // for nothing. When the choice fails, the case ends before anything is published and
            // the switch stays off.
            if (on && manager->GetWorkingRecord().*other && !manager->ChooseDevice(false)) {
                break;
            }
            // The copy is taken after ChooseDevice has returned, so a change made to the working
            // record during that call is not overwritten by an older copy.
            LCvtPars record = manager->GetWorkingRecord();
            record.*field = on;
            manager->PublishRecord(record);
        }
        break;
    case PluginCommand::LockToView:
        if (LInteractiveDisplay* display = GetInteractiveDisplay()) {
            display->ToggleLockToCurrentView();
        }
        break;
    case PluginCommand::About:
        if (LPluginUiInterface* ui = GetPluginUi()) {
            ui->RunAboutBox(GetCOREInterface()->GetMAXHWnd());
        }
        break;
    case PluginCommand::Manual:
        if (const XAString<char> path = FindManualPath(); !path.IsEmpty()) {
            static_cast<void>(
                ShellExecuteA(nullptr, "open", path.CStr(), nullptr, nullptr, SW_SHOWMAXIMIZED));
        }
        break;
    case PluginCommand::DisableLaserOutput:
        SendBlankFrame();
        break;
    case PluginCommand::EditInTavro:
        EditInTavro();
        break;
    case PluginCommand::SelectLaserDevice:
        if (manager != nullptr) {
            // Passes true, where the other callers pass false. The result is dropped because no
            // further step here depends on a device.
            static_cast<void>(manager->ChooseDevice(true));
        }
        break;
    case PluginCommand::SuperPreview:
        if (hooks != nullptr) {
            hooks->SuperPreviewOpen();
        }
        break;
    case PluginCommand::SuperPreviewParameters:
        if (hooks != nullptr) {
            hooks->SuperPreviewShowParameters();
        }
        break;
    case PluginCommand::SuperPreviewKill:
        if (hooks != nullptr) {
            hooks->SuperPreviewKill();
        }
        break;
    default:
        // The remaining table commands land here; a command that is not in the table either is
        // ignored.
        if (const SwitchCommand* entry = FindSwitch(command)) {
            Toggle(entry->field);
        }
        break;
    }
    return TRUE;
}

BOOL LPluginCommands::IsChecked(int command) {
    // Answered before the manager is fetched, since this check mark depends on the dialog alone
    // and must work without a manager.
    if (command == PluginCommand::Parameters) {
        return m_parametersDialog && m_parametersDialog->IsVisible() ? TRUE : FALSE;
    }
    const LCvtParManager* manager = GetCvtParManager();
    if (manager == nullptr) {
        return FALSE;
    }
    if (command == PluginCommand::RenderSetActive) {
        return manager->GetActiveSetIndex() == LCvtParManager::kRenderSet ? TRUE : FALSE;
    }
    if (command == PluginCommand::LockToView) {
        const LInteractiveDisplay* display = GetInteractiveDisplay();
        return display != nullptr && display->IsViewLocked() ? TRUE : FALSE;
    }
    const SwitchCommand* entry = FindSwitch(command);
    // The null test comes first in the && and guards the member access, so a command without a
    // switch is shown unchecked.
    return entry != nullptr && manager->GetWorkingRecord().*(entry->field) ? TRUE : FALSE;
}

BOOL LPluginCommands::IsItemVisible(int command) {
    switch (command) {
    case PluginCommand::DisplayTiming:
        // Reachable by its shortcut only.
        return FALSE;
    case PluginCommand::Manual:
        // The item is offered only when a manual was found. The shell keeps the result of its
        // first search, so asking repeatedly does not search again.
        return FindManualPath().IsEmpty() ? FALSE : TRUE;
    case PluginCommand::EditInTavro:
        if (const LCvtParManager* manager = GetCvtParManager()) {
            // The item is hidden while the working record names an LD2000 device; without a
            // manager there is no name to test and it stays visible.
            return IsLD2000DeviceName(manager->GetWorkingRecord().o_zdv_addr_or_name.CStr()) ? FALSE
                                                                                             : TRUE;
        }
        return TRUE;
    default:
        return TRUE;
    }
}

void LPluginCommands::Toggle(bool LCvtPars::*field) {
    if (LCvtParManager* manager = GetCvtParManager()) {
        // The flip is made on a copy and handed over whole through PublishRecord; the manager's
        // own record is not written directly.
        LCvtPars record = manager->GetWorkingRecord();
        record.*field = !(record.*field);
        manager->PublishRecord(record);
    }
}

// Borrows the kicker's job for one empty picture: saves the settings, switches the job to laser
// output only, kicks, waits through m_fetch and puts the settings back. Without a kicker, or when
// the picture cannot be created, it returns before touching the job.
void LPluginCommands::SendBlankFrame() {
    LConvertKicker* kicker = GetConvertKicker();
    XRef<LPic> picture;
    if (kicker == nullptr || picture.New() == nullptr) {
        return;
    }
    // The worker copies the kicker's job under the SystemLock: the job is changed and restored
    // under it as well, so that no copy sees a record half changed.
    LCvtJob& job = kicker->GetJob();
    LCvtPars saved;
    bool savedKeepNoHistory = false;
    {
        // The lock ends with this block, before the kick. The worker needs it to copy the job, so
        // holding it any longer would keep the blank picture from being taken up.
        SystemLockGuard lock;
        // Every group is saved, and the same groups are assigned back below, so the restore does
        // not depend on which fields are changed in between.
        saved.Assign(job.context, LCvtPars::AllGroups);
        savedKeepNoHistory = job.keepNoHistory;
        // The blank picture goes to the laser only and does not become the previous picture of
        // the animation correlation.
        job.keepNoHistory = true;
        job.context.o_zdv_display = true;
        job.context.o_local_write = false;
        job.context.o_ilda_write = false;
        job.context.o_zdv_memory = false;
        job.context.o_zdv_cat_name = XAString<char>();
        job.context.o_zdv_pic_name = XAString<char>();
    }
    kicker->SetPictureAndKick(picture, 1.0f, 1.0f);
    // Must stay between the kick and the restore: a restore straight after the kick could let the
    // worker copy the old settings with the blank picture. The result is ignored because the
    // restore is due in either case.
    static_cast<void>(m_fetch(kBlankFrameWait));
    SystemLockGuard lock;
    job.context.Assign(saved, LCvtPars::AllGroups);
    job.keepNoHistory = savedKeepNoHistory;
}

void LPluginCommands::EditInTavro() {
    LCvtParManager* manager = GetCvtParManager();
    // Leaves before anything is published when no device is chosen, so there is nothing to undo on
    // this path.
    if (manager == nullptr || !manager->ChooseDevice(false)) {
        return;
    }
    LCvtPars record = manager->GetWorkingRecord();
    // The two switches are remembered before being forced on, because the same local record serves
    // for both publications.
    const bool tavro = record.o_zdv_tavro;
    const bool interactive = record.o_max_interactive_rendering;
    record.o_zdv_tavro = true;
    record.o_max_interactive_rendering = true;
    manager->PublishRecord(record);
    // Tests the remembered value, not the one just forced on: with interactive rendering off
    // before the command, no redraw is forced here.
    if (interactive) {
        // An interactive rendering runs with the picture-editor output on.
        GetCOREInterface()->ForceCompleteRedraw(TRUE);
    }
    // Only these two fields go back; the rest of the record is published again as it was copied
    // above. The redraw has to come first, or it would run with the switches already restored.
    record.o_zdv_tavro = tavro;
    record.o_max_interactive_rendering = interactive;
    manager->PublishRecord(record);
}
