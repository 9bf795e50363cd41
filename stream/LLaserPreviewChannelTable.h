#pragma once

// The display records of a laser-preview stream, one per channel: 4 server groups of 24
// channels each. Every record starts at its defaults with the first adjustment set enabled.

#include "stream/LLaserPreviewChannelPars.h"

#include <cstdint>

class LLaserPreviewChannelTable {
public:
    static constexpr int32_t kGroupCount = 4;
    static constexpr int32_t kChannelCount = 24;

    /// Every record at its defaults, first set enabled.
    LLaserPreviewChannelTable() noexcept = default;

    /// Every record to its defaults with the first set enabled.
    void SetDefaults() noexcept;

    /// Copies `record` into the slot of `group` (0..3) and `channel` (0..23); false, and nothing
    /// changes, outside those ranges.
    [[nodiscard]] bool SetRecord(int32_t group, int32_t channel,
                                 const LLaserPreviewChannelPars& record) noexcept;

    /// The record of `group` and `channel`; null outside the ranges of SetRecord.
    [[nodiscard]] const LLaserPreviewChannelPars* GetRecord(int32_t group,
                                                            int32_t channel) const noexcept;

private:
    LLaserPreviewChannelPars m_records[kGroupCount][kChannelCount];
};
