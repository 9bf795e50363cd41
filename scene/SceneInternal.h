#pragma once

// Helpers shared by the line extraction's files.

#include "conversion/picture/LVector3Dt.h"

#include <atomic>
#include <cmath>
#include <cstdint>

/// Whether all three coordinates of `p` are finite.
[[nodiscard]] inline bool IsFinite(const LVector3Dt<double>& p) noexcept {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

/// Whether the frame's abort flag is set; a null flag never aborts.
[[nodiscard]] inline bool Aborted(const std::atomic<uint8_t>* abortFlag) noexcept {
    return abortFlag != nullptr && abortFlag->load(std::memory_order_relaxed) != 0;
}
