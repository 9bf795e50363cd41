#include "stream/LLaserPreviewChannelPars.h"

#include "stream/AnnouncedItems.h"
#include "system/archive/LArchiveBase.h"

#include <algorithm>
#include <cstdint>

namespace {

// Record versions: 1 adds the frame rate, 2 the use-view-extents flag.
constexpr int32_t kVersionFrameRate = 1;
constexpr int32_t kVersionExtentsFlag = 2;

// The fewest bytes an adjustment set takes: its enabled and has-data flags.
constexpr int32_t kMinSetBytes = 2;

} // namespace

void LLaserPreviewChannelPars::SetDefaults(bool firstSetEnabled) noexcept {
    *this = LLaserPreviewChannelPars();
    gfx[0].enabled = firstSetEnabled;
}

int32_t LLaserPreviewChannelPars::UsedSetCount() const noexcept {
    if (gfx[1].enabled) {
        return 2;
    }
    return gfx[0].enabled ? 1 : 0;
}

void LLaserPreviewChannelPars::Write(LArchiveBase& archive, bool compact) const noexcept {
    const int32_t sets = compact ? UsedSetCount() : kSetCount;
    archive.WriteCount(sets);
    if (!useViewExtents) {
        archive.WriteVersion(kVersionExtentsFlag, kVersionExtentsFlag);
        archive.WriteBool(useViewExtents);
        archive.WriteCount(referenceFrameRate);
    } else if (referenceFrameRate == kDefaultFrameRate) {
        archive.WriteVersion(0, 0);
    } else {
        archive.WriteVersion(kVersionFrameRate, kVersionFrameRate);
        archive.WriteCount(referenceFrameRate);
    }
    archive.WriteBool(compact);
    if (compact) {
        archive.WriteFloat(viewExtentsXMin);
        archive.WriteFloat(viewExtentsXMax);
        archive.WriteFloat(viewExtentsYMin);
        archive.WriteFloat(viewExtentsYMax);
    }
    for (int32_t i = 0; i < sets; ++i) {
        gfx[i].Write(archive, compact);
    }
}

void LLaserPreviewChannelPars::Read(LArchiveBase& archive) noexcept {
    SetDefaults(false);
    const int32_t sets = archive.ReadCount();
    if (sets < 0 || !CanArriveItems(archive, sets, kMinSetBytes, 0)) {
        return;
    }
    int32_t version = 0;
    if (!archive.ReadSubVersionGet(kVersionExtentsFlag, 0, version)) {
        return;
    }
    if (version >= kVersionExtentsFlag) {
        useViewExtents = archive.ReadBool();
    }
    if (version >= kVersionFrameRate) {
        referenceFrameRate = std::clamp(archive.ReadCount(), kMinFrameRate, kMaxFrameRate);
    }
    if (archive.ReadBool()) {
        viewExtentsXMin = archive.ReadFloat();
        viewExtentsXMax = archive.ReadFloat();
        viewExtentsYMin = archive.ReadFloat();
        viewExtentsYMax = archive.ReadFloat();
    }
    // Sets of a newer writer beyond the second are read to stay in step, and dropped. Each set
    // takes at least a byte, so the loop ends with the data at the latest.
    LLaserPreviewGfxPars dropped;
    for (int32_t i = 0; i < sets && !archive.HasError(); ++i) {
        (i < kSetCount ? gfx[i] : dropped).Read(archive);
    }
}
