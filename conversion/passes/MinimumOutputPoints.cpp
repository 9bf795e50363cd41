// The minimum output point count: blanked points appended at the end of a picture that stands for
// too few output points, each worth up to 16 of them (repeat count 15, the most an export record
// carries).

#include "conversion/passes/MinimumOutputPoints.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"

#include <algorithm>
#include <cstdint>

namespace {

// The largest repeat count of an appended point.
constexpr int32_t kMaxPadRepeat = 15;

} // namespace

bool PadToMinimumPoints(LPic& picture, int32_t n) noexcept {
    if (n <= 0) {
        return true;
    }
    const int64_t points = (static_cast<int64_t>(n) + kMaxPadRepeat) / (kMaxPadRepeat + 1);
    if (picture.GetCount() + points > LPic::kMaxOutputPoints) {
        return false;
    }
    const int32_t old = picture.GetCount();
    LPicPoint pad;
    if (old > 0) {
        pad.x = picture[old - 1].x;
        pad.y = picture[old - 1].y;
        pad.z = picture[old - 1].z;
    }
    pad.blank = true;
    // The padding is made beside the picture and appended in one step, so that a shortage of
    // memory leaves the picture as it was.
    LPic padding;
    if (!padding.SetSizeForOverwrite(static_cast<int32_t>(points), 0)) {
        return false;
    }
    for (int32_t i = 0; n > 0; ++i) {
        pad.repeat = std::min(n - 1, kMaxPadRepeat);
        padding[i] = pad;
        n -= pad.repeat + 1;
    }
    if (!picture.AppendPoints(padding.GetPoints(), padding.GetCount())) {
        return false;
    }
    if (old > 0) {
        LPicPoint& last = picture[old - 1];
        last.repeat = std::max(last.repeat, 1);
        last.blank = true;
    }
    return true;
}
