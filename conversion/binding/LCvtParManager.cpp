#include "conversion/binding/LCvtParManager.h"

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/CvtParPath.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManagerInternal.h"
#include "conversion/binding/LCvtParsTransfer.h"
#include "conversion/binding/LInteractiveDisplayInterface.h"
#include "conversion/record/CvtParFields.h"
#include "conversion/record/CvtParsTable.h"
#include "system/base/XAString.h"
#include "system/values/LValue.h"
#include "system/values/LValueModifyMsg.h"

#include <cstddef>

using cvt_par_manager::IsSetIndex;
using cvt_par_manager::kProgrammatic;

namespace {

// The paths the manager listens at besides its own value.
constexpr const char* kConverterPath = "Converter";
constexpr const char* kMaxPath = "Converter.max";

// The set handler's value: the index 0 .. 1, step 0.1, fine step 0, reference marking off,
// enabled.
LValueInt MakeSetValue() noexcept {
    return LValueInt(LCvtParManager::kRealTimeSet, 0, LCvtParManager::kSetCount - 1, 0.1, 0.0,
                     false, true);
}

// Default set `set` (0 or 1): the record defaults of all groups (not the LD2000 ones) with the
// set's own defaults from the table's sets column.
LCvtPars MakeDefaultSet(std::size_t set) noexcept {
    LCvtPars pars;
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        const CvtParInfo& par = CvtParsTable[i];
        if (!par.sets.own[set]) {
            continue;
        }
        const double value = par.sets.value[set];
        const CvtParField& f = CvtParFields[i];
        switch (par.kind) {
        case CvtParKind::Bool:
            pars.*f.boolField = value != 0.0;
            break;
        case CvtParKind::Int:
            pars.*f.intField = static_cast<int32_t>(value);
            break;
        case CvtParKind::Double:
            pars.*f.doubleField = value;
            break;
        case CvtParKind::String:
            // The table gives strings no set defaults (checked in CvtParsTable.cpp).
            break;
        }
    }
    return pars;
}

// True when `message` was delivered through `ref`, which stamps what it passes on.
[[nodiscard]] bool CameThrough(const LMsg& message, const LMsgRegistryFromRef& ref) noexcept {
    return message.GetSenderStamp() == &ref;
}

// True for an intermediate step of an interactive change that asks to be acted on at its final
// step only.
[[nodiscard]] bool IsIntermediateOfFinalOnly(const LValueNotifyMsg& message) noexcept {
    const uint32_t flags = message.GetFlags();
    return (flags & LValueMsg::kFlagFinalStepOnly) != 0 &&
           (flags & LValueMsg::kFlagPhaseFinal) == 0;
}

// The installed manager; written only by the constructor and destructor of LCvtParManager.
constinit LCvtParManager* g_installedManager = nullptr;

} // namespace

LCvtParManager::LCvtParManager() noexcept : m_setHandler(MakeSetValue()) {
    for (std::size_t i = 0; i < m_defaultSets.size(); ++i) {
        m_defaultSets[i] = MakeDefaultSet(i);
    }
    for (std::size_t i = 0; i < m_userSets.size(); ++i) {
        m_userSets[i].Assign(m_defaultSets[i], LCvtPars::AllGroups);
    }
    m_activeSet = kRealTimeSet;
    m_working.Assign(m_userSets[kRealTimeSet], LCvtPars::AllGroups);
    if (g_installedManager == nullptr) {
        g_installedManager = this;
    }
}

LCvtParManager::~LCvtParManager() {
    if (g_installedManager == this) {
        g_installedManager = nullptr;
    }
    // While the manager is whole: its references let it go before they do.
    LMsgReceiverMS::DisconnectAll();
}

bool LCvtParManager::IsInstalled() const noexcept {
    return g_installedManager == this;
}

const LCvtPars& LCvtParManager::GetUserSet(int32_t index) const noexcept {
    return m_userSets[static_cast<std::size_t>(index)];
}

const LCvtPars& LCvtParManager::GetDefaultSet(int32_t index) const noexcept {
    return m_defaultSets[static_cast<std::size_t>(index)];
}

void LCvtParManager::EnsureRegistered() {
    if (m_registered) {
        return;
    }
    RegisterCvtParHandlers(nullptr);
    m_setHandler.Register(kSetPath, nullptr);
    static_cast<void>(m_converterRef.Connect(this, kConverterPath, nullptr));
    static_cast<void>(m_maxRef.Connect(this, kMaxPath, nullptr));
    static_cast<void>(m_setRef.Connect(this, kSetPath, nullptr));
    // Marked before the publishing below, whose operations register first.
    m_registered = true;

    // The start-up's publishing converts nothing and redraws nothing.
    ConversionSuppressGuard suppress;
    PublishActiveSetIndex();
    const LCvtPars& defaults = m_defaultSets[static_cast<std::size_t>(m_activeSet)];
    static_cast<void>(
        LCvtParsTransfer::SetAsReference(defaults, LCvtPars::AllGroups, kProgrammatic));
    static_cast<void>(
        LCvtParsTransfer::WriteToHandlers(defaults, LCvtPars::AllGroups, kProgrammatic));
    // The device is the user's, from the registry; the sets follow its kind.
    LCvtPars record(m_working);
    ReadDeviceName(record);
    ApplyDeviceKindDefaults(record);
    PublishRecord(record);
}

void LCvtParManager::PublishActiveSetIndex() {
    static_cast<void>(m_setRef.SendInt(kProgrammatic, m_activeSet, kValueFieldCurrent));
}

int32_t LCvtParManager::SelectSet(int32_t index) {
    EnsureRegistered();
    const int32_t previous = m_activeSet;
    if (index != previous) {
        static_cast<void>(m_setRef.SendInt(kProgrammatic, index, kValueFieldCurrent));
    }
    return previous;
}

void LCvtParManager::ResetAllSets(bool deviceOnly) {
    ConversionDeferGuard defer;
    EnsureRegistered();
    m_userSets = m_defaultSets;
    // Before the index is published, so that its change switches no set.
    m_activeSet = kRealTimeSet;
    LCvtPars record(m_userSets[kRealTimeSet]);
    CopySessionFields(record, false, false, deviceOnly);
    PublishActiveSetIndex();
    static_cast<void>(LCvtParsTransfer::SetAsReference(m_defaultSets[kRealTimeSet],
                                                       LCvtPars::AllGroups, kProgrammatic));
    static_cast<void>(
        LCvtParsTransfer::WriteToHandlers(record, LCvtPars::AllGroups, kProgrammatic));
    RequestConversion(true, true);
}

void LCvtParManager::LoadDefaultSet(int32_t index) {
    if (!IsSetIndex(index)) {
        return;
    }
    ConversionDeferGuard defer;
    EnsureRegistered();
    LCvtPars record(m_defaultSets[static_cast<std::size_t>(index)]);
    // The controller colour switch is not carried over: it takes the default set's value.
    CopySessionFields(record, false, true, false);
    static_cast<void>(
        LCvtParsTransfer::WriteToHandlers(record, LCvtPars::AllGroups, kProgrammatic));
}

void LCvtParManager::PublishRecord(const LCvtPars& record) {
    ConversionDeferGuard defer;
    EnsureRegistered();
    static_cast<void>(
        LCvtParsTransfer::WriteToHandlers(record, LCvtPars::AllGroups, kProgrammatic));
}

void LCvtParManager::CopySessionFields(LCvtPars& record, bool extended, bool keepZdvColor,
                                       bool deviceOnly) const noexcept {
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        bool carried = false;
        switch (CvtParsTable[i].session) {
        case CvtParSession::None:
            break;
        case CvtParSession::Device:
            carried = true;
            break;
        case CvtParSession::Viewport:
            carried = !deviceOnly;
            break;
        case CvtParSession::ZdvColor:
            carried = !deviceOnly && !keepZdvColor;
            break;
        case CvtParSession::Extended:
            carried = !deviceOnly && extended;
            break;
        }
        if (carried) {
            record.AssignPar(m_working, static_cast<int32_t>(i));
        }
    }
}

void LCvtParManager::RequestConversion(bool redraw, bool force) {
    if (ConversionSuppressCount > 0) {
        return;
    }
    if (ConversionDeferCount > 0 || m_display == nullptr) {
        m_requestPending = true;
        if (redraw) {
            m_pendingRedraw = true;
            // A complete redraw asked for once stays asked for until it runs.
            m_pendingForce = m_pendingForce || force;
        }
        return;
    }
    m_requestPending = false;
    m_pendingRedraw = false;
    m_pendingForce = false;
    m_display->SetInteractiveDisplay(redraw, m_working.o_max_interactive_rendering, force);
}

void LCvtParManager::RunPendingConversion() {
    if (m_requestPending) {
        RequestConversion(m_pendingRedraw, m_pendingForce);
    }
}

void LCvtParManager::OnValueChanging(const LValueNotifyMsg& message) {
    if (IsIntermediateOfFinalOnly(message) || !CameThrough(message, m_setRef)) {
        return;
    }
    const int32_t index = m_setHandler.GetWorkingValue().GetIntValue(kValueFieldCurrent);
    if (!IsSetIndex(index) || index == m_activeSet) {
        return;
    }
    // The old set keeps what the user made of it.
    m_userSets[static_cast<std::size_t>(m_activeSet)].Assign(m_working, LCvtPars::AllGroups);
    // These sends join the running transaction: the index, the reference and the values commit
    // or roll back together.
    static_cast<void>(LCvtParsTransfer::SetAsReference(
        m_defaultSets[static_cast<std::size_t>(index)], LCvtPars::AllGroups, kProgrammatic));
    LCvtPars record(m_userSets[static_cast<std::size_t>(index)]);
    CopySessionFields(record, true, false, false);
    static_cast<void>(
        LCvtParsTransfer::WriteToHandlers(record, LCvtPars::AllGroups, kProgrammatic));
}

void LCvtParManager::OnValueRolledBack(const LValueNotifyMsg& message) {
    if (!CameThrough(message, m_setRef)) {
        return;
    }
    // The reference record must hold the active set's defaults: the overlap rule takes its
    // ratios from it.
    const LCvtParHandlers* handlers = GetCvtParHandlers();
    const LCvtPars& defaults = m_defaultSets[static_cast<std::size_t>(m_activeSet)];
    if (handlers != nullptr && !handlers->GetReference().Equals(defaults, LCvtPars::AllGroups)) {
        static_cast<void>(
            LCvtParsTransfer::SetAsReference(defaults, LCvtPars::AllGroups, kProgrammatic));
    }
}

void LCvtParManager::OnValueCommitted(const LValueNotifyMsg& message) {
    if (IsIntermediateOfFinalOnly(message)) {
        return;
    }
    if (CameThrough(message, m_setRef)) {
        const int32_t index = m_setHandler.GetLiveValue().GetIntValue(kValueFieldCurrent);
        if (IsSetIndex(index)) {
            m_activeSet = index;
        }
        return;
    }
    const bool throughConverter = CameThrough(message, m_converterRef);
    if (!throughConverter && !CameThrough(message, m_maxRef)) {
        return;
    }
    static_cast<void>(LCvtParsTransfer::ReadFromHandlers(m_working, LCvtPars::AllGroups));
    // A transaction notifies every node above a changed value once, so one that changed an
    // o_max_... value is heard through both references; it asks for one redraw, through
    // "Converter".
    if (throughConverter) {
        RequestConversion(true, false);
    }
}

LCvtParManager* GetCvtParManager() noexcept {
    return g_installedManager;
}
