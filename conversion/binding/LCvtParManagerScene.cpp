// The parameter manager's scene block and the environment overrides of what a scene brings.
//
// Load reads the whole block into scratch records before it changes anything, so a block that
// fails anywhere (a user set included) leaves the sets, the index and the published values as
// they were; and it copies only the stored groups out of what it read, so a block cannot reach
// the device, the viewport switches or the output files, whatever tags it carries.

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParManagerInternal.h"
#include "conversion/binding/LCvtParsTransfer.h"
#include "system/archive/LArchiveBase.h"

#include <array>
#include <cstddef>

using cvt_par_manager::IsSetIndex;
using cvt_par_manager::kProgrammatic;

namespace {

// The number of user sets the block carries.
constexpr int32_t kBlockSetCount = LCvtParManager::kSetCount;
// The block's trailing count; read and ignored.
constexpr int32_t kTrailingCount = 0;

// An index from the block, with one outside 0 .. 1 taken as set 0.
[[nodiscard]] int32_t ValidSetIndex(int32_t index) noexcept {
    return IsSetIndex(index) ? index : LCvtParManager::kRealTimeSet;
}

} // namespace

bool LCvtParManager::NeedsToSave() const noexcept {
    return m_activeSet != kRealTimeSet ||
           !m_working.Equals(m_defaultSets[kRealTimeSet], LCvtPars::AllGroups) ||
           !m_userSets[kRealTimeSet].Equals(m_defaultSets[kRealTimeSet], LCvtPars::AllGroups) ||
           !m_userSets[kRenderSet].Equals(m_defaultSets[kRenderSet], LCvtPars::AllGroups);
}

void LCvtParManager::Save(LArchiveBase& archive) const noexcept {
    archive.WriteVersion(kSceneVersion, kSceneOldestReader);
    archive.WriteCount(m_activeSet);
    m_working.Write(archive, LCvtPars::StoredGroups);
    archive.WriteCount(kBlockSetCount);
    for (const LCvtPars& set : m_userSets) {
        set.Write(archive, LCvtPars::StoredGroups);
    }
    archive.WriteCount(kTrailingCount);
}

void LCvtParManager::Load(LArchiveBase& archive) {
    // Before anything is read: the registration reads the device and may merge its kind's
    // defaults into the sets, which the records below start from.
    EnsureRegistered();

    int32_t version = 0;
    if (!archive.ReadSubVersionGet(kSceneVersion, kSceneOldestAccepted, version)) {
        return;
    }

    // The working record, read on top of the default set of its index (version 0 stores the
    // index after the record, which is then read on top of set 0's defaults).
    int32_t index = kRealTimeSet;
    LCvtPars main;
    if (version >= 1) {
        index = ValidSetIndex(archive.ReadCount());
        main = m_defaultSets[static_cast<std::size_t>(index)];
        main.Read(archive, false);
    } else {
        main = m_defaultSets[kRealTimeSet];
        main.Read(archive, false);
        index = ValidSetIndex(archive.ReadCount());
    }
    ApplyEnvironmentOverrides(main, index, true);
    if (archive.HasError()) {
        return;
    }

    // The user sets, into scratch copies: nothing is kept unless the whole block reads. Sets
    // the block lacks stay as they are; records past the second are read and dropped.
    std::array<LCvtPars, kSetCount> sets = m_userSets;
    const int32_t count = archive.ReadCount();
    for (int32_t i = 0; i < count && !archive.HasError(); ++i) {
        LCvtPars record = i < kSetCount ? m_defaultSets[static_cast<std::size_t>(i)] : LCvtPars();
        record.Read(archive, false);
        if (archive.HasError() || i >= kSetCount) {
            continue;
        }
        int32_t setIndex = i;
        ApplyEnvironmentOverrides(record, setIndex, false);
        static_cast<void>(record.CleanToTable(LCvtPars::AllGroups));
        sets[static_cast<std::size_t>(i)].Assign(record, LCvtPars::StoredGroups);
    }
    static_cast<void>(archive.ReadCount());
    if (archive.HasError()) {
        return;
    }

    // The published record: the block's stored groups over the working record, with the
    // session's device, viewport switches and controller colour switch.
    static_cast<void>(main.CleanToTable(LCvtPars::AllGroups));
    LCvtPars record(m_working);
    record.Assign(main, LCvtPars::StoredGroups);
    CopySessionFields(record, false, false, false);

    ConversionDeferGuard defer;
    m_userSets = sets;
    // Before the index is published, so that its change switches no set: a switch would save
    // the old working record over the user set just loaded.
    m_activeSet = index;
    m_working.Assign(record, LCvtPars::AllGroups);
    PublishActiveSetIndex();
    static_cast<void>(LCvtParsTransfer::SetAsReference(
        m_defaultSets[static_cast<std::size_t>(index)], LCvtPars::AllGroups, kProgrammatic));
    static_cast<void>(
        LCvtParsTransfer::WriteToHandlers(record, LCvtPars::AllGroups, kProgrammatic));
    RequestConversion(true, false);
}

void LCvtParManager::ApplyEnvironmentOverrides(LCvtPars& record, int32_t& index, bool applyIndex) {
    m_overrides.ReadOnce(m_environment);
    switch (m_overrides.GetResetMode()) {
    case LCvtParOverrides::ResetMode::Keep:
        break;
    case LCvtParOverrides::ResetMode::Defaults:
        record.Assign(m_defaultSets[static_cast<std::size_t>(ValidSetIndex(index))],
                      LCvtPars::AllGroups);
        break;
    case LCvtParOverrides::ResetMode::RealTimeDefaults:
        index = kRealTimeSet;
        record.Assign(m_defaultSets[kRealTimeSet], LCvtPars::AllGroups);
        break;
    case LCvtParOverrides::ResetMode::RenderDefaults:
        if (applyIndex) {
            index = kRenderSet;
        }
        record.Assign(m_defaultSets[static_cast<std::size_t>(ValidSetIndex(index))],
                      LCvtPars::AllGroups);
        break;
    }
    m_overrides.ApplyToFields(record);
}
