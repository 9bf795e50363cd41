#include "conversion/picture/LPic.h"

#include "conversion/picture/Geometry.h"
#include "conversion/record/LCvtPars.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>

LPic::LPic(const LPic& other) noexcept {
    static_cast<void>(Assign(other));
}

LPic::LPic(const LPic& other, int32_t growStep) noexcept : m_growStep(growStep) {
    static_cast<void>(Assign(other));
}

LPic::LPic(LPic&& other) noexcept {
    TakeFrom(other);
}

LPic& LPic::operator=(const LPic& other) noexcept {
    static_cast<void>(Assign(other));
    return *this;
}

LPic& LPic::operator=(LPic&& other) noexcept {
    if (this != &other) {
        TakeFrom(other);
    }
    return *this;
}

bool LPic::Assign(const LPic& other) noexcept {
    if (this == &other) {
        return true;
    }
    if (!SetCountByStepForCopy(other.m_count)) {
        return false;
    }
    CopyElements(other.m_data, m_data, m_count);
    CopyHeader(other);
    return true;
}

void LPic::CopyHeader(const LPic& other) noexcept {
    m_pointEstimate = other.m_pointEstimate;
    m_strokeFirst = other.m_strokeFirst;
    m_strokeLast = other.m_strokeLast;
    m_strokeLength = other.m_strokeLength;
    m_strokeClosed = other.m_strokeClosed;
    m_closedThreshold = other.m_closedThreshold;
}

void LPic::TakeFrom(LPic& other) noexcept {
    // XArray has no move assignment; the member is rebuilt from the other's storage, which
    // leaves the other's array empty.
    XArray<LPicPoint> taken(std::move(other.m_points));
    m_points.~XArray<LPicPoint>();
    ::new (static_cast<void*>(&m_points)) XArray<LPicPoint>(std::move(taken));
    RefreshPointers();
    other.RefreshPointers();
    CopyHeader(other);
    other.CopyHeader(LPic());
}

bool LPic::SetSize(int32_t n, int32_t growStep) noexcept {
    m_growStep = growStep;
    const bool sized = m_points.Reset(n, SizedSlack(n));
    RefreshPointers();
    ResetStrokeCache();
    m_pointEstimate = 0;
    return sized && m_count == n;
}

bool LPic::SetSizeForOverwrite(int32_t n, int32_t growStep) noexcept {
    m_growStep = growStep;
    // Like SetSize, the old block goes first: none of its points is kept. The block has no
    // slack: a picture written whole is a pass's finished result, and slack would only be made
    // (and its pages touched) for nothing; a later growth moves it as it would move any block.
    static_cast<void>(m_points.Reset(0, 0));
    const bool sized = m_points.SetSizeAndReserveForOverwrite(n, 0);
    RefreshPointers();
    ResetStrokeCache();
    m_pointEstimate = 0;
    return sized && m_count == n;
}

void LPic::SetGrowStep(int32_t growStep) noexcept {
    m_growStep = growStep;
    static_cast<void>(SetCountByStep(m_count));
}

void LPic::RefreshPointers() noexcept {
    m_count = m_points.GetCount();
    m_data = m_count > 0 ? m_points.GetData() : nullptr;
}

int32_t LPic::SizedSlack(int32_t n) const noexcept {
    // The storage's reserve: a new block gets n + reserve / 2 slots, and a block is kept while it
    // has no more than the reserve of slack. The grow step bounds it, and so does the count: every
    // slot of a new block is a constructed point, so a small picture does not pay for the slack
    // of a large one.
    return std::clamp(n, 0, std::max(m_growStep, 0));
}

bool LPic::SetCountByStep(int32_t n) noexcept {
    const bool sized = m_points.SetSizeAndReserve(n, SizedSlack(n));
    RefreshPointers();
    return sized;
}

bool LPic::SetCountByStepForCopy(int32_t n) noexcept {
    const bool sized = m_points.SetSizeAndReserveForOverwrite(n, SizedSlack(n));
    RefreshPointers();
    return sized;
}

bool LPic::SetCountWithSlack(int32_t n) noexcept {
    // A reserve of n (at least kMinGrowthSlack, unless the grow step is smaller) lets the block
    // keep up to n points of slack, and a new block gets n + n / 2 slots: growth by half the
    // size, so appending point by point copies each point a bounded number of times, and a
    // small picture's block stays small. Growing keeps a block that has
    // room (one made by Reserve too). Shrinking keeps the block while it is at most twice the
    // count; when a smaller block cannot be had the old one stays, so it never fails.
    const int32_t room = m_points.GetCapacity() - n;
    const int32_t slack = std::max(n, std::min(m_growStep, kMinGrowthSlack));
    bool sized = m_points.SetSizeAndReserve(n, n >= m_count ? std::max(slack, room) : slack);
    if (!sized && n < m_points.GetCount()) {
        sized = m_points.SetSizeAndReserve(n, m_points.GetCapacity() - n);
    }
    RefreshPointers();
    return sized;
}

bool LPic::Reserve(int32_t n) noexcept {
    if (m_count == 0 || n <= m_points.GetCapacity()) {
        return true;
    }
    const int32_t count = m_count;
    // A block of exactly n slots, then the count back: the block has room for n.
    if (!m_points.SetSizeAndReserve(n, 0)) {
        return false;
    }
    const bool kept = m_points.SetSizeAndReserve(count, n - count);
    RefreshPointers();
    return kept;
}

bool LPic::Grow(int32_t n) noexcept {
    if (n > INT32_MAX - m_count) {
        return false;
    }
    return SetCountWithSlack(m_count + n);
}

int32_t LPic::IndexInStorage(const LPicPoint* p) const noexcept {
    const LPicPoint* first = m_points.GetData();
    if (first == nullptr) {
        return -1;
    }
    // Compared through std::less, which orders unrelated pointers too.
    const std::less<const LPicPoint*> before;
    if (before(p, first) || !before(p, first + m_points.GetCapacity())) {
        return -1;
    }
    return static_cast<int32_t>(p - first);
}

bool LPic::Append(const LPicPoint& point) noexcept {
    const LPicPoint copy = point;
    if (!Grow(1)) {
        return false;
    }
    m_data[m_count - 1] = copy;
    return true;
}

bool LPic::AppendPoints(const LPicPoint* source, int32_t n) noexcept {
    if (n <= 0) {
        return true;
    }
    const int32_t ownIndex = IndexInStorage(source);
    const int32_t oldCount = m_count;
    if (!Grow(n)) {
        return false;
    }
    // Growing may have moved this picture's points; a source among them moved with them.
    const LPicPoint* from = ownIndex >= 0 ? m_data + ownIndex : source;
    CopyElements(from, m_data + oldCount, n);
    return true;
}

void MovePoints(const LPicPoint* source, int32_t n, LPicPoint* destination) noexcept {
    CopyElements(source, destination, n);
}

void LPic::ResetStrokeCache() noexcept {
    ClearStroke();
    m_closedThreshold = kNoClosedThreshold;
}

void LPic::ClearStroke() noexcept {
    m_strokeFirst = -1;
    m_strokeLast = -1;
    m_strokeLength = 0;
    m_strokeClosed = false;
}

void LPic::SetClosedEpsilon(const LCvtPars& pars) noexcept {
    ResetStrokeCache();
    m_closedThreshold = pars.o_closed_contour_epsilon * pars.o_closed_contour_epsilon;
}

void LPic::FindStroke(int32_t i) noexcept {
    if (i < 0 || i >= m_count) {
        ClearStroke();
        return;
    }
    if (m_strokeFirst <= i && i <= m_strokeLast) {
        return;
    }
    int32_t first = i;
    while (first > 0 && !m_data[first - 1].blank) {
        --first;
    }
    int32_t last = first;
    while (last < m_count - 1 && !m_data[last].blank) {
        ++last;
    }
    m_strokeFirst = first;
    m_strokeLast = last;
    m_strokeLength = last - first;
    m_strokeClosed =
        m_strokeLength >= 1 && DistanceSq(m_data[first], m_data[last]) <= m_closedThreshold;
}

int32_t LPic::WrapIndex(int32_t i) const noexcept {
    if (m_strokeClosed && m_strokeLength > 0) {
        // In 64 bits, so that no index the caller passes can overflow the difference.
        const int64_t d = static_cast<int64_t>(i) - m_strokeFirst;
        const int64_t length = m_strokeLength;
        const int64_t offset = d >= 0 ? d % length : (length - (-d) % length) % length;
        return m_strokeFirst + static_cast<int32_t>(offset);
    }
    return m_strokeFirst <= i && i <= m_strokeLast ? i : -1;
}

void LPic::GetBounds(double& r_xmin, double& r_xmax, double& r_ymin, double& r_ymax, double& r_zmin,
                     double& r_zmax, LPicBoundsMode mode) const noexcept {
    r_xmin = r_xmax = r_ymin = r_ymax = r_zmin = r_zmax = 0.0;
    bool any = false;
    for (int32_t i = 0; i < m_count; ++i) {
        const LPicPoint& p = m_data[i];
        if (mode == LPicBoundsMode::LitPoints) {
            const bool litArrival = i > 0 && !m_data[i - 1].blank;
            const bool litDeparture = !p.blank && i < m_count - 1;
            if (!litArrival && !litDeparture) {
                continue;
            }
        }
        if (!any) {
            any = true;
            r_xmin = r_xmax = p.x;
            r_ymin = r_ymax = p.y;
            r_zmin = r_zmax = p.z;
            continue;
        }
        const auto widen = [](double v, double& lo, double& hi) {
            if (v < lo) {
                lo = v;
            } else if (v > hi) {
                hi = v;
            }
        };
        widen(p.x, r_xmin, r_xmax);
        widen(p.y, r_ymin, r_ymax);
        widen(p.z, r_zmin, r_zmax);
    }
}
