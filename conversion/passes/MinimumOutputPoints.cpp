// The minimum output point count: blanked points appended at the end of a picture that stands for
// too few output points, each worth up to 16 of them (repeat count 15, the most an export record
// carries).

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"

#include <algorithm>
#include <cstdint>

namespace {

// The largest repeat count of an appended point.
constexpr int32_t kMaxPadRepeat = 15;

} // namespace

bool LPic::PadToMinimumPoints(int32_t n) noexcept {
    if (n <= 0) {
        return true;
    }
    const int64_t points = (static_cast<int64_t>(n) + kMaxPadRepeat) / (kMaxPadRepeat + 1);
    if (m_count + points > kMaxOutputPoints) {
        return false;
    }
    const int32_t old = m_count;
    LPicPoint pad;
    if (old > 0) {
        pad.x = m_data[old - 1].x;
        pad.y = m_data[old - 1].y;
        pad.z = m_data[old - 1].z;
    }
    pad.blank = true;
    if (!Grow(static_cast<int32_t>(points))) {
        return false;
    }
    if (old > 0) {
        LPicPoint& last = m_data[old - 1];
        last.repeat = std::max(last.repeat, 1);
        last.blank = true;
    }
    for (int32_t i = old; n > 0; ++i) {
        pad.repeat = std::min(n - 1, kMaxPadRepeat);
        m_data[i] = pad;
        n -= pad.repeat + 1;
    }
    return true;
}
