/*
 * Keeps a fixed grid of channel records and checks every index pair before it touches the grid, so
 * a bad group or channel yields false or null instead of an access outside the array.
 */
#include "stream/LLaserPreviewChannelTable.h"

#include <cstdint>

namespace {

bool InTable(int32_t group, int32_t channel) noexcept {
    return group >= 0 && group < LLaserPreviewChannelTable::kGroupCount && channel >= 0 &&
           channel < LLaserPreviewChannelTable::kChannelCount;
}

} // namespace

void LLaserPreviewChannelTable::SetDefaults() noexcept {
    for (auto& group : m_records) {
        for (LLaserPreviewChannelPars& record : group) {
            record.SetDefaults(true);
        }
    }
}

bool LLaserPreviewChannelTable::SetRecord(int32_t group, int32_t channel,
                                          const LLaserPreviewChannelPars& record) noexcept {
    if (!InTable(group, channel)) {
        return false;
    }
    m_records[group][channel] = record;
    return true;
}

const LLaserPreviewChannelPars*
LLaserPreviewChannelTable::GetRecord(int32_t group, int32_t channel) const noexcept {
    // The pointer leads into the table itself, not to a copy: a later SetRecord or SetDefaults
    // changes what it shows, and it must not outlive the table.
    return InTable(group, channel) ? &m_records[group][channel] : nullptr;
}
