// The greedy nearest-end order: a grid of the ends of one block at a time, searched in rings.

#include "conversion/passes/NearestEndOrder.h"

#include "conversion/picture/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The most cells per axis of a block's grid.
constexpr int32_t kMaxCellsPerAxis = 2048;

// An end: stroke 2e / 2 (its tail when e is odd).
constexpr int32_t StrokeOf(int32_t end) noexcept {
    return end / 2;
}
constexpr bool IsTail(int32_t end) noexcept {
    return end % 2 != 0;
}

// The nearest end found so far: of equal distances the lower stroke, then its head.
struct Nearest {
    int32_t end = -1;
    double distanceSq = 0.0;

    void Offer(int32_t candidate, double d2) noexcept {
        if (end < 0 || d2 < distanceSq || (d2 == distanceSq && candidate < end)) {
            end = candidate;
            distanceSq = d2;
        }
    }
};

// The ends of a run of strokes that are not placed yet, by grid cell, and the strokes themselves
// for the plain scan. Ends are numbered from the run's first stroke.
class BlockGrid {
public:
    explicit BlockGrid(const XArray<LOrderStroke>& strokes) noexcept : m_strokes(strokes) {}

    // Room for a block of up to `n` strokes.
    [[nodiscard]] bool Reserve(int32_t n) {
        const int32_t axis = CellsPerAxis(n);
        return m_slot.Reset(2 * n, 0) && m_items.Reset(2 * n, 0) &&
               m_cellStart.Reset(axis * axis + 1, 0) && m_cellCount.Reset(axis * axis, 0) &&
               m_remaining.Reset(n, 0) && m_remainingSlot.Reset(n, 0) &&
               m_cellOfEnd.Reset(2 * n, 0);
    }

    // Lists the ends of strokes first .. first + n - 1.
    void Build(int32_t first, int32_t n) noexcept {
        m_first = first;
        m_left = n;
        m_axis = CellsPerAxis(n);
        double x0 = std::numeric_limits<double>::infinity();
        double y0 = x0;
        double x1 = -x0;
        double y1 = -x0;
        for (int32_t e = 0; e < 2 * n; ++e) {
            const LVector3Dt<double>& p = End(e);
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        m_x0 = x0;
        m_y0 = y0;
        m_width = std::max(x1 - x0, y1 - y0) / m_axis;
        if (!(m_width > 0.0)) {
            m_width = 1.0;
        }
        const int32_t cells = m_axis * m_axis;
        std::fill(m_cellCount.begin(), m_cellCount.begin() + cells, 0);
        for (int32_t e = 0; e < 2 * n; ++e) {
            m_cellOfEnd[e] = CellOf(End(e));
            ++m_cellCount[m_cellOfEnd[e]];
        }
        int32_t start = 0;
        for (int32_t c = 0; c < cells; ++c) {
            m_cellStart[c] = start;
            start += m_cellCount[c];
            m_cellCount[c] = 0;
        }
        m_cellStart[cells] = start;
        for (int32_t e = 0; e < 2 * n; ++e) {
            const int32_t c = m_cellOfEnd[e];
            m_slot[e] = m_cellStart[c] + m_cellCount[c]++;
            m_items[m_slot[e]] = e;
        }
        for (int32_t s = 0; s < n; ++s) {
            m_remaining[s] = s;
            m_remainingSlot[s] = s;
        }
    }

    // Takes stroke `s` (of the block) out.
    void Take(int32_t s) noexcept {
        RemoveEnd(2 * s);
        RemoveEnd(2 * s + 1);
        const int32_t slot = m_remainingSlot[s];
        const int32_t last = m_remaining[--m_left];
        m_remaining[slot] = last;
        m_remainingSlot[last] = slot;
    }

    // The first stroke of the grid's strokes.
    [[nodiscard]] int32_t FirstStroke() const noexcept { return m_first; }

    // The end nearest to `from` among the strokes not taken (-1 when none is left); `from` lies
    // in the box of the strokes' ends.
    [[nodiscard]] int32_t NearestTo(const LVector3Dt<double>& from) const noexcept {
        Nearest best;
        const int32_t cx = ColumnOf(from.x);
        const int32_t cy = RowOf(from.y);
        for (int32_t r = 0;; ++r) {
            if (static_cast<int64_t>(2 * r + 1) * (2 * r + 1) > 4 * static_cast<int64_t>(m_left)) {
                // The rings have grown past the strokes left: look at them all.
                ScanAll(from, best);
                return best.end;
            }
            ScanRing(from, cx, cy, r, best);
            const bool everything =
                cx - r <= 0 && cy - r <= 0 && cx + r >= m_axis - 1 && cy + r >= m_axis - 1;
            if (everything) {
                return best.end;
            }
            if (best.end >= 0) {
                // Every end outside the square of rings 0 .. r lies at least this far away.
                const double left = from.x - (m_x0 + (cx - r) * m_width);
                const double right = m_x0 + (cx + r + 1) * m_width - from.x;
                const double below = from.y - (m_y0 + (cy - r) * m_width);
                const double above = m_y0 + (cy + r + 1) * m_width - from.y;
                const double reach = std::min(std::min(left, right), std::min(below, above));
                if (reach > 0.0 && reach * reach > best.distanceSq) {
                    return best.end;
                }
            }
        }
    }

    // The position of end e (of the block).
    [[nodiscard]] const LVector3Dt<double>& End(int32_t e) const noexcept {
        const LOrderStroke& s = m_strokes[m_first + StrokeOf(e)];
        return IsTail(e) ? s.tail : s.head;
    }

private:
    static int32_t CellsPerAxis(int32_t n) noexcept {
        return std::clamp(static_cast<int32_t>(std::sqrt(static_cast<double>(n))), 1,
                          kMaxCellsPerAxis);
    }

    // The cell index along an axis whose cells start at `origin`, clamped to the grid.
    [[nodiscard]] int32_t IndexOf(double v, double origin) const noexcept {
        const double k = std::floor((v - origin) / m_width);
        return k <= 0.0 ? 0 : k >= m_axis - 1 ? m_axis - 1 : static_cast<int32_t>(k);
    }
    [[nodiscard]] int32_t ColumnOf(double x) const noexcept { return IndexOf(x, m_x0); }
    [[nodiscard]] int32_t RowOf(double y) const noexcept { return IndexOf(y, m_y0); }

    [[nodiscard]] int32_t CellOf(const LVector3Dt<double>& p) const noexcept {
        return RowOf(p.y) * m_axis + ColumnOf(p.x);
    }

    void RemoveEnd(int32_t e) noexcept {
        const int32_t c = m_cellOfEnd[e];
        const int32_t lastSlot = m_cellStart[c] + --m_cellCount[c];
        const int32_t last = m_items[lastSlot];
        m_items[m_slot[e]] = last;
        m_slot[last] = m_slot[e];
    }

    void ScanCell(const LVector3Dt<double>& from, int32_t cell, Nearest& best) const noexcept {
        for (int32_t k = m_cellStart[cell]; k < m_cellStart[cell] + m_cellCount[cell]; ++k) {
            const int32_t e = m_items[k];
            best.Offer(e, DistanceSq(from, End(e)));
        }
    }

    void ScanRing(const LVector3Dt<double>& from, int32_t cx, int32_t cy, int32_t r,
                  Nearest& best) const noexcept {
        const int32_t x0 = std::max(cx - r, 0);
        const int32_t x1 = std::min(cx + r, m_axis - 1);
        for (int32_t y = std::max(cy - r, 0); y <= std::min(cy + r, m_axis - 1); ++y) {
            const bool edgeRow = y == cy - r || y == cy + r;
            for (int32_t x = x0; x <= x1; ++x) {
                if (edgeRow || x == cx - r || x == cx + r) {
                    ScanCell(from, y * m_axis + x, best);
                }
            }
        }
    }

    void ScanAll(const LVector3Dt<double>& from, Nearest& best) const noexcept {
        for (int32_t k = 0; k < m_left; ++k) {
            const int32_t s = m_remaining[k];
            best.Offer(2 * s, DistanceSq(from, End(2 * s)));
            best.Offer(2 * s + 1, DistanceSq(from, End(2 * s + 1)));
        }
    }

    const XArray<LOrderStroke>& m_strokes;
    int32_t m_first = 0;
    int32_t m_left = 0;
    int32_t m_axis = 1;
    double m_x0 = 0.0;
    double m_y0 = 0.0;
    double m_width = 1.0;
    // Per end its cell and its slot in m_items; per cell its first slot and its ends left.
    XArray<int32_t> m_cellOfEnd;
    XArray<int32_t> m_slot;
    XArray<int32_t> m_items;
    XArray<int32_t> m_cellStart;
    XArray<int32_t> m_cellCount;
    // The strokes left, in no order, and where each stands there.
    XArray<int32_t> m_remaining;
    XArray<int32_t> m_remainingSlot;
};

} // namespace

bool NearestEndOrder(const XArray<LOrderStroke>& strokes, XArray<LOrderStop>& r_order) {
    const int32_t n = strokes.GetCount();
    for (const LOrderStroke& s : strokes) {
        if (!IsFinitePoint(s.head) || !IsFinitePoint(s.tail)) {
            return false;
        }
    }
    // The blocks: runs of consecutive strokes of one block number.
    XArray<int32_t> blockOf;
    XArray<int32_t> blockStart;
    if (!blockOf.SetSize(n) || !blockStart.SetSize(n + 1)) {
        return false;
    }
    int32_t blocks = 0;
    int32_t largest = 0;
    for (int32_t first = 0; first < n;) {
        int32_t end = first + 1;
        while (end < n && strokes[end].block == strokes[first].block) {
            ++end;
        }
        blockStart[blocks] = first;
        for (int32_t s = first; s < end; ++s) {
            blockOf[s] = blocks;
        }
        ++blocks;
        largest = std::max(largest, end - first);
        first = end;
    }
    blockStart[blocks] = n;
    // Every stroke left, for the start of each block; the strokes of the block being visited.
    BlockGrid all(strokes);
    BlockGrid block(strokes);
    if (!all.Reserve(n) || (blocks > 1 && !block.Reserve(largest)) || !r_order.SetSize(n)) {
        return false;
    }
    all.Build(0, n);
    BlockGrid& within = blocks > 1 ? block : all;
    int32_t placed = 0;
    int32_t current = -1;
    int32_t leftInBlock = 0;
    LVector3Dt<double> at;
    while (placed < n) {
        int32_t s = 0;
        bool tail = false;
        if (leftInBlock == 0) {
            // A new block: the one whose stroke lies nearest to where the last was left.
            if (placed > 0) {
                const int32_t e = all.NearestTo(at);
                s = StrokeOf(e);
                tail = IsTail(e);
            }
            current = blockOf[s];
            leftInBlock = blockStart[current + 1] - blockStart[current];
            if (blocks > 1) {
                block.Build(blockStart[current], leftInBlock);
            }
        } else {
            const int32_t e = within.NearestTo(at);
            s = within.FirstStroke() + StrokeOf(e);
            tail = IsTail(e);
        }
        all.Take(s);
        if (blocks > 1) {
            block.Take(s - blockStart[current]);
        }
        --leftInBlock;
        r_order[placed++] = LOrderStop{s, tail};
        at = tail ? strokes[s].head : strokes[s].tail;
    }
    return true;
}
