#include "conversion/binding/LCvtParManager.h"

#include "conversion/CvtParsTable.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/CvtParPath.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManagerInternal.h"
#include "conversion/binding/LInteractiveDisplayInterface.h"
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

// The session fields, which belong to the session rather than to a set, by row.
constexpr int32_t kDeviceRow = CvtParRow("o_zdv_addr_or_name");
constexpr int32_t kZdvColorRow = CvtParRow("o_display_zdv_color");
constexpr int32_t kViewportRows[] = {
    CvtParRow("o_max_interactive_rendering"),
    CvtParRow("o_max_interactive_shading"),
    CvtParRow("o_max_interactive_shaded"),
    CvtParRow("o_max_interactive_illuminated"),
    CvtParRow("o_max_interactive_shadowed"),
    CvtParRow("o_max_display_in_views"),
    CvtParRow("o_max_clear_bg"),
    CvtParRow("o_max_repeat_in_views"),
    CvtParRow("o_max_all_points_in_views"),
    CvtParRow("o_max_enable_zdv_conversion"),
    CvtParRow("o_max_enable_zdv_display"),
    CvtParRow("o_max_display_timing"),
};
constexpr int32_t kExtendedRows[] = {
    CvtParRow("o_auto_maximize"),
    // The colour model.
    CvtParRow("o_color_none"),
    CvtParRow("o_map_black_to_white"),
    CvtParRow("o_map_black_to_blanking"),
    CvtParRow("o_map_black_to_white_thresh"),
    CvtParRow("o_color_16"),
    CvtParRow("o_color_hsv"),
    CvtParRow("o_ilda_palette"),
    CvtParRow("o_pangolin_palette"),
    // Stereo 3-D and preserved depth.
    CvtParRow("o_max_3d_enabled"),
    CvtParRow("o_max_3d_eye_dist"),
    CvtParRow("o_max_3d_plane_dist"),
    CvtParRow("o_max_3d_zorlavan"),
    CvtParRow("o_max_3d_anaglyph"),
    CvtParRow("o_max_3d_left_only"),
    CvtParRow("o_max_3d_right_only"),
    CvtParRow("o_preserve_z"),
    CvtParRow("o_preserve_z_scale"),
    CvtParRow("o_preserve_z_offset"),
    CvtParRow("o_preserve_z_auto_center"),
    CvtParRow("o_preserve_z_auto_scale_down"),
    // Soft blanking.
    CvtParRow("o_softblank"),
    CvtParRow("o_soft_mindist"),
    CvtParRow("o_soft_minlen"),
    CvtParRow("o_soft_minangle"),
    CvtParRow("o_soft_mindist_grp"),
    CvtParRow("o_soft_check_bound"),
    CvtParRow("o_soft_vboff_dist"),
    CvtParRow("o_soft_vboff_rep"),
    CvtParRow("o_soft_nboff_dist"),
    CvtParRow("o_soft_nboff_rep"),
    CvtParRow("o_soft_vbon_dist"),
    CvtParRow("o_soft_vbon_rep"),
    CvtParRow("o_soft_nbon_dist"),
    CvtParRow("o_soft_nbon_rep"),
};
static_assert(std::size(kViewportRows) == 12 && std::size(kExtendedRows) == 35);

// The changes both default sets make to the record defaults.
void ApplyCommonDefaults(LCvtPars& pars) noexcept {
    pars.o_check_grp = true;
    pars.o_map_black_to_white = false;
    pars.o_map_black_to_blanking = false;
    pars.o_max_anchor_min_max = true;
    pars.o_overlap_isplitup = false;
    pars.o_recombine_master = true;
    pars.o_recombine_epsilon_master = pars.o_recombine2_epsilon;
    pars.o_recombine = true;
    pars.o_recombine2 = true;
    pars.o_to_dot = true;
    pars.o_to_dot_size = 0.01;
    pars.o_to_dot_dist0 = true;
    pars.o_animation_korr_max_grp = true;
    pars.o_local_write = false;
    pars.o_zdv_display = true;
    pars.o_quiet = true;
}

// The changes of set 0, "Real-time Parameters": a short time limit and the slow passes off, so
// that the viewport follows the user.
void ApplyRealTimeDefaults(LCvtPars& pars) noexcept {
    pars.o_time_limit_en = true;
    pars.o_time_limit = 2.0;
    pars.o_overlap_removal = false;
    pars.o_overlap_passes_vec = 1;
    pars.o_keep_right = false;
    pars.o_anchor_by_scansim = false;
    pars.o_optimize_blanking = false;
    pars.o_reshuffle_pic = false;
    pars.o_animation_korrelation = false;
    pars.o_optimize_timeout = 100;
}

// The changes of set 1, "Render Parameters".
void ApplyRenderDefaults(LCvtPars& pars) noexcept {
    pars.o_time_limit_en = true;
    pars.o_time_limit = 10.0;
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
    LCvtPars common;
    ApplyCommonDefaults(common);
    for (LCvtPars& set : m_defaultSets) {
        set.Assign(common, LCvtPars::AllGroups);
    }
    ApplyRealTimeDefaults(m_defaultSets[kRealTimeSet]);
    ApplyRenderDefaults(m_defaultSets[kRenderSet]);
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
    static_cast<void>(defaults.SetAsReference(LCvtPars::AllGroups, kProgrammatic));
    static_cast<void>(defaults.WriteToHandlers(LCvtPars::AllGroups, kProgrammatic));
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
    static_cast<void>(
        m_defaultSets[kRealTimeSet].SetAsReference(LCvtPars::AllGroups, kProgrammatic));
    static_cast<void>(record.WriteToHandlers(LCvtPars::AllGroups, kProgrammatic));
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
    static_cast<void>(record.WriteToHandlers(LCvtPars::AllGroups, kProgrammatic));
}

void LCvtParManager::PublishRecord(const LCvtPars& record) {
    ConversionDeferGuard defer;
    EnsureRegistered();
    static_cast<void>(record.WriteToHandlers(LCvtPars::AllGroups, kProgrammatic));
}

void LCvtParManager::CopySessionFields(LCvtPars& record, bool extended, bool keepZdvColor,
                                       bool deviceOnly) const noexcept {
    record.AssignPar(m_working, kDeviceRow);
    if (deviceOnly) {
        return;
    }
    for (const int32_t row : kViewportRows) {
        record.AssignPar(m_working, row);
    }
    if (!keepZdvColor) {
        record.AssignPar(m_working, kZdvColorRow);
    }
    if (extended) {
        for (const int32_t row : kExtendedRows) {
            record.AssignPar(m_working, row);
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
    static_cast<void>(m_defaultSets[static_cast<std::size_t>(index)].SetAsReference(
        LCvtPars::AllGroups, kProgrammatic));
    LCvtPars record(m_userSets[static_cast<std::size_t>(index)]);
    CopySessionFields(record, true, false, false);
    static_cast<void>(record.WriteToHandlers(LCvtPars::AllGroups, kProgrammatic));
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
        static_cast<void>(defaults.SetAsReference(LCvtPars::AllGroups, kProgrammatic));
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
    static_cast<void>(m_working.ReadFromHandlers(LCvtPars::AllGroups));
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
