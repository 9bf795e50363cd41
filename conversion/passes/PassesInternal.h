#pragma once

// Helpers shared by the pass files of this folder.

#include "conversion/picture/LPic.h"

#include <cstdint>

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
