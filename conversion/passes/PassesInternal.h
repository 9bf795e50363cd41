#pragma once

// Helpers shared by the pass files of this folder.

#include "conversion/picture/LPic.h"

#include <cstdint>
#include <limits>

/// The distance of nothing found, above every real one.
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// Calls `visit(first, last)` for every stroke of `picture` in picture order, with that stroke in
/// the picture's stroke cache; the stroke finder must be set up (`LPic::SetClosedEpsilon`). The
/// walk goes on after the stroke's last point as the cache holds it when `visit` returns, so a
/// visit may change points but must leave the stroke where it was. `visit` returns false to end
/// the walk. Returns false when a visit ended it.
template <class Visit>
bool ForEachStroke(LPic& picture, Visit visit) {
    for (int32_t i = 0; i < picture.GetCount();) {
        picture.FindStroke(i);
        const int32_t last = picture.GetStrokeLast();
        if (!visit(picture.GetStrokeFirst(), last)) {
            return false;
        }
        i = last + 1;
    }
    return true;
}

/// A colour tolerance squared, as `LZdvXColor::IsNear` takes it, saturated to the 32-bit range (no
/// squared RGB distance comes near it).
[[nodiscard]] inline int32_t SquaredColorTolerance(int32_t tolerance) noexcept {
    const int64_t square = int64_t{tolerance} * tolerance;
    return square > INT32_MAX ? INT32_MAX : static_cast<int32_t>(square);
}
