#pragma once

// The minimum output point count: blanked points appended at the end of a picture that stands for
// too few output points, each worth up to 16 of them (repeat count 15, the most an export record
// carries).

#include <cstdint>

class LPic;

/// Appends blanked points at the position of the last point (at the origin for an empty
/// picture), each with a repeat count of at most 15, worth `n` output points in all; the
/// last point itself first becomes blank with at least 1 repeat. Appended points have a new
/// point's fields. `n` <= 0 does nothing and succeeds. Returns false when the picture would
/// grow beyond kMaxOutputPoints points or memory is short; the picture is then unchanged.
[[nodiscard]] bool PadToMinimumPoints(LPic& picture, int32_t n) noexcept;
