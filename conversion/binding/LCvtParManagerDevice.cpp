// The parameter manager's controller device (the registry value, the device kind's defaults, the
// device dialog) and its settings files.

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParManagerInternal.h"
#include "conversion/binding/LCvtParsTransfer.h"
#include "conversion/binding/LLaserDeviceSelectorInterface.h"
#include "platform/controls/MessageBox.h"
#include "system/base/StrHelpers.h"
#include "system/files/LRegKey.h"
#include "system/files/XAFsName.h"

using cvt_par_manager::kProgrammatic;

void LCvtParManager::ReadDeviceName(LCvtPars& record) const noexcept {
    LRegKey key(kDeviceKey, false);
    XAString<char> name;
    if (key.ReadString(kDeviceValue, &name)) {
        record.o_zdv_addr_or_name = name;
    }
}

void LCvtParManager::ApplyDeviceKindDefaults(LCvtPars& record) {
    const int32_t oldKind = m_working.IsLD2000();
    const int32_t newKind = record.IsLD2000();
    if (oldKind == newKind) {
        return;
    }
    ConversionDeferGuard defer;
    LCvtPars oldDefaults;
    oldDefaults.SetDefaults(LCvtPars::AllGroups, oldKind);
    LCvtPars newDefaults;
    newDefaults.SetDefaults(LCvtPars::AllGroups, newKind);
    // Fields the user changed away from the old kind's defaults keep their values.
    for (LCvtPars& set : m_defaultSets) {
        set.Merge(oldDefaults, newDefaults, LCvtPars::AllGroups);
    }
    static_cast<void>(LCvtParsTransfer::SetAsReference(
        m_defaultSets[static_cast<std::size_t>(m_activeSet)], LCvtPars::AllGroups, kProgrammatic));
    for (LCvtPars& set : m_userSets) {
        set.Merge(oldDefaults, newDefaults, LCvtPars::AllGroups);
    }
    record.Merge(oldDefaults, newDefaults, LCvtPars::AllGroups);
}

bool LCvtParManager::ChooseDevice(bool force) {
    if (!m_working.o_zdv_addr_or_name.IsEmpty() && !force) {
        return true;
    }
    LCvtPars record(m_working);
    XAString<char>& name = record.o_zdv_addr_or_name;

    // Remember is offered on when nothing is stored yet, or the stored name is this one.
    bool remember = true;
    {
        LRegKey key(kDeviceKey, false);
        XAString<char> stored;
        if (key.ReadString(kDeviceValue, &stored)) {
            remember = StrEqualNoCase(stored.CStr(), name.CStr());
        }
    }
    if (m_deviceSelector == nullptr ||
        !m_deviceSelector->SelectLaserDevice(m_ownerWindow, name, remember, false)) {
        return false;
    }
    if (remember) {
        LRegKey key(kDeviceKey, true);
        static_cast<void>(key.WriteString(kDeviceValue, name.CStr()));
    }
    ApplyDeviceKindDefaults(record);
    PublishRecord(record);
    return !m_working.o_zdv_addr_or_name.IsEmpty();
}

bool LCvtParManager::LoadSettingsFile(const char* path, HWND owner) {
    ConversionDeferGuard defer;
    EnsureRegistered();
    LCvtPars loaded;
    const CError error = loaded.LoadFromFile(path, true);
    if (error.IsError()) {
        ShowError(error, kLoadSettingsTitle, path, owner);
        return false;
    }
    // Only the stored groups come from the file: the session keeps its device, viewport
    // switches and output files, whatever tags the file carries.
    static_cast<void>(loaded.CleanToTable(LCvtPars::AllGroups));
    LCvtPars record(m_working);
    record.Assign(loaded, LCvtPars::StoredGroups);
    CopySessionFields(record, false, false, false);
    static_cast<void>(
        LCvtParsTransfer::WriteToHandlers(record, LCvtPars::AllGroups, kProgrammatic));
    return true;
}

bool LCvtParManager::SaveSettingsFile(const char* path, HWND owner) {
    const CError error = m_working.SaveToFile(path, LCvtPars::StoredGroups);
    if (error.IsError()) {
        ShowError(error, kSaveSettingsTitle, path, owner);
        return false;
    }
    return true;
}

void LCvtParManager::ShowError(const CError& error, const char* title, const char* path,
                               HWND owner) const noexcept {
    // Room for a long path in the box: its start and the end that names the file.
    constexpr int32_t kShownPathLength = 160;
    const XAString<char> text =
        XAFsName<char>(path != nullptr ? path : "").ShortenedForMessage(kShownPathLength) + "\n\n" +
        error.ErrorText();
    static_cast<void>(MessageBoxA(owner != nullptr ? owner : m_ownerWindow, text.CStr(), title,
                                  MB_OK | MB_ICONERROR));
}
