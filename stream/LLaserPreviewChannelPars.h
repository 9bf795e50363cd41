#pragma once

// The display record of one laser-preview channel: two sets of display adjustments, whether the
// channel uses only a part of the coordinate range (the view extents) and the frame rate it was
// recorded at, which the scanner simulation scales its timing by (30 / rate).
//
// Archive form:
//
//   count n                       adjustment sets that follow (a negative count ends the record)
//   version pair, then by version:
//     (0, 0)                      use view extents true, frame rate 30
//     (1, 1), count rate          use view extents true
//     (2, 2), bool, count rate    use view extents as stored
//   bool has-extents              then four floats: x min, x max, y min, y max
//   n adjustment sets             LLaserPreviewGfxPars; a reader keeps the first two
//
// Invariant: a record read from an archive has its frame rate in kMinFrameRate..kMaxFrameRate;
// a record set by code takes any rate.

#include "stream/LLaserPreviewGfxPars.h"

#include <cstdint>

class LArchiveBase;

class LLaserPreviewChannelPars {
public:
    /// The adjustment sets a record holds.
    static constexpr int32_t kSetCount = 2;

    /// The frame rate a channel is assumed to be recorded at, and the range a read rate is
    /// clamped to.
    static constexpr int32_t kDefaultFrameRate = 30;
    static constexpr int32_t kMinFrameRate = 5;
    static constexpr int32_t kMaxFrameRate = 100;

    /// The defaults with the first set enabled.
    LLaserPreviewChannelPars() noexcept = default;

    /// Every field to its default: the first set enabled as given, the second disabled, view
    /// extents in use over (-1, 1) x (-1, 1), frame rate 30.
    void SetDefaults(bool firstSetEnabled) noexcept;

    /// The sets a compact record writes: 2, or 1 when the second set is disabled, or 0 when both
    /// are.
    [[nodiscard]] int32_t UsedSetCount() const noexcept;

    /// Writes the record (the form above): with `compact`, only UsedSetCount sets, each written
    /// compactly, and the view extents; without it both sets in full and no extents.
    void Write(LArchiveBase& archive, bool compact) const noexcept;

    /// Reads a record written by Write into the defaults with both sets disabled; the frame rate
    /// is clamped to 5..100, sets beyond the second are read and dropped. A set count that the
    /// archive cannot hold, an unknown version or the end of the data records the archive's
    /// error and ends the read (the fields read so far stay).
    void Read(LArchiveBase& archive) noexcept;

    LLaserPreviewGfxPars gfx[kSetCount] = {LLaserPreviewGfxPars(true), LLaserPreviewGfxPars(false)};
    bool useViewExtents = true;
    int32_t referenceFrameRate = kDefaultFrameRate;
    float viewExtentsXMin = -1.0F;
    float viewExtentsXMax = 1.0F;
    float viewExtentsYMin = -1.0F;
    float viewExtentsYMax = 1.0F;
};
