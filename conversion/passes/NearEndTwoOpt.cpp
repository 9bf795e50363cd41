// 2-opt over the nearest ends: the neighbour lists of one block at a time, then reversals found
// through them, the strokes to look at kept in a queue.

#include "conversion/passes/NearEndTwoOpt.h"

#include "conversion/picture/Geometry.h"
#include "conversion/record/CvtTolerances.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The most cells per axis of a block's neighbour grid.
constexpr int32_t kNeighbourGridMaxAxis = 2048;

// Reversals per stroke of a block after which its 2-opt ends even if more would shorten it: a
// bound no picture comes near (2-opt from the greedy order makes a fraction of one per stroke),
// kept so that the time stays bounded whatever the rounding does.
constexpr int32_t kTwoOptMaxMovesPerStroke = 64;
// The same for the visits of a block (each a 2-opt of it) in a tour of several blocks; a block is
// visited again after the block before or after it changed the jump between them.
constexpr int32_t kTwoOptMaxVisitsPerBlock = 64;

// An end found near another (stroke end / 2, its tail when end is odd) and its squared distance;
// nearer first, of equal distances the lower end.
struct NearEnd {
    double distanceSq = 0.0;
    int32_t end = 0;

    bool operator<(const NearEnd& other) const noexcept {
        return distanceSq < other.distanceSq || (distanceSq == other.distanceSq && end < other.end);
    }
};

// The order being shortened, the working memory of the blocks, and the moves.
class TwoOptWork {
public:
    TwoOptWork(const XArray<LOrderStroke>& strokes, XArray<LOrderStop>& order) noexcept
        : m_strokes(strokes), m_order(order), m_count(order.GetCount()) {}

    // Room for blocks of up to `largest` strokes.
    [[nodiscard]] bool Reserve(int32_t largest) {
        const int32_t axis = GridAxis(largest);
        return m_position.Reset(m_count, 0) &&
               m_neighbours.Reset(2 * largest * kNearEndNeighbours, 0) &&
               m_cellStart.Reset(axis * axis + 1, 0) && m_cellEnds.Reset(2 * largest, 0) &&
               m_found.Reset(2 * largest, 0) && m_queue.Reset(largest, 0) &&
               m_queued.Reset(largest, 0);
    }

    // Whether the reversals of a block joined its first (last) stroke to a new one: the jump
    // into (out of) the block changed.
    struct Edges {
        bool first = false;
        bool last = false;
    };

    // Shortens the block at positions lo .. hi; `closed` when it is the whole tour.
    Edges ShortenBlock(int32_t lo, int32_t hi, bool closed) noexcept {
        m_edges = Edges();
        m_lo = lo;
        m_hi = hi;
        m_closed = closed;
        m_firstStroke = m_order[lo].stroke;
        for (int32_t k = lo; k <= hi; ++k) {
            m_firstStroke = std::min(m_firstStroke, m_order[k].stroke);
            m_position[m_order[k].stroke] = k;
        }
        const int32_t size = hi - lo + 1;
        ListNeighbours(size);
        // Every stroke of the block is looked at, in tour order, then those a reversal touched;
        // once none is left, all again unless that round made no reversal (a reversal can open
        // one at strokes it did not touch, joining them to the ends it moved).
        int64_t moves = 0;
        const int64_t maxMoves = int64_t{kTwoOptMaxMovesPerStroke} * size;
        for (int64_t roundStart = -1; roundStart < moves && moves < maxMoves;) {
            roundStart = moves;
            int32_t head = 0;
            int32_t waiting = size;
            for (int32_t k = 0; k < size; ++k) {
                m_queue[k] = m_order[lo + k].stroke - m_firstStroke;
                m_queued[k] = 1;
            }
            while (waiting > 0 && moves < maxMoves) {
                const int32_t local = m_queue[head];
                head = head + 1 == size ? 0 : head + 1;
                --waiting;
                m_queued[local] = 0;
                if (Improve(m_position[m_firstStroke + local], head, waiting)) {
                    ++moves;
                }
            }
        }
        return m_edges;
    }

    void SetPosition(int32_t position) noexcept { m_position[m_order[position].stroke] = position; }

private:
    static int32_t GridAxis(int32_t n) noexcept {
        return std::clamp(static_cast<int32_t>(std::sqrt(static_cast<double>(n))), 1,
                          kNeighbourGridMaxAxis);
    }

    [[nodiscard]] const LVector3Dt<double>& EndPoint(int32_t end) const noexcept {
        const LOrderStroke& s = m_strokes[end / 2];
        return end % 2 != 0 ? s.tail : s.head;
    }
    // The end where the stroke at `position` is entered (left).
    [[nodiscard]] int32_t EntryEnd(int32_t position) const noexcept {
        const LOrderStop& stop = m_order[position];
        return 2 * stop.stroke + (stop.reversed ? 1 : 0);
    }
    [[nodiscard]] int32_t ExitEnd(int32_t position) const noexcept {
        const LOrderStop& stop = m_order[position];
        return 2 * stop.stroke + (stop.reversed ? 0 : 1);
    }
    [[nodiscard]] int32_t Next(int32_t position) const noexcept {
        return position + 1 == m_count ? 0 : position + 1;
    }
    [[nodiscard]] int32_t Prev(int32_t position) const noexcept {
        return position == 0 ? m_count - 1 : position - 1;
    }
    [[nodiscard]] double Gap(int32_t endA, int32_t endB) const noexcept {
        return Distance(EndPoint(endA), EndPoint(endB));
    }

    // The kNearEndNeighbours nearest ends of other strokes of the block for every end of it
    // (-1 where the block has fewer), nearest first, of equal distances the lower end first.
    void ListNeighbours(int32_t size) noexcept {
        const int32_t ends = 2 * size;
        const auto endOf = [this](int32_t local) { return 2 * m_firstStroke + local; };
        double x0 = EndPoint(endOf(0)).x;
        double y0 = EndPoint(endOf(0)).y;
        double x1 = x0;
        double y1 = y0;
        for (int32_t e = 1; e < ends; ++e) {
            const LVector3Dt<double>& p = EndPoint(endOf(e));
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        const int32_t axis = GridAxis(size);
        double width = std::max(x1 - x0, y1 - y0) / axis;
        if (!(width > 0.0)) {
            width = 1.0;
        }
        const auto index = [&](double v, double origin) {
            const double k = std::floor((v - origin) / width);
            return k <= 0.0 ? 0 : k >= axis - 1 ? axis - 1 : static_cast<int32_t>(k);
        };
        const auto cellOf = [&](const LVector3Dt<double>& p) {
            return index(p.y, y0) * axis + index(p.x, x0);
        };
        // The ends by cell: counted, then placed from the back, so that each cell's ends come
        // out ascending and m_cellStart[c + 1] falls back to the first slot of cell c.
        const int32_t cells = axis * axis;
        std::fill(m_cellStart.begin(), m_cellStart.begin() + cells + 1, 0);
        for (int32_t e = 0; e < ends; ++e) {
            ++m_cellStart[cellOf(EndPoint(endOf(e))) + 1];
        }
        for (int32_t c = 0; c < cells; ++c) {
            m_cellStart[c + 1] += m_cellStart[c];
        }
        for (int32_t e = ends - 1; e >= 0; --e) {
            m_cellEnds[--m_cellStart[cellOf(EndPoint(endOf(e))) + 1]] = e;
        }
        for (int32_t c = 0; c < cells; ++c) {
            m_cellStart[c] = m_cellStart[c + 1];
        }
        m_cellStart[cells] = ends;
        for (int32_t e = 0; e < ends; ++e) {
            const LVector3Dt<double>& p = EndPoint(endOf(e));
            const int32_t cx = index(p.x, x0);
            const int32_t cy = index(p.y, y0);
            int32_t found = 0;
            for (int32_t r = 0; r < axis; ++r) {
                for (int32_t y = std::max(cy - r, 0); y <= std::min(cy + r, axis - 1); ++y) {
                    const bool edgeRow = y == cy - r || y == cy + r;
                    for (int32_t x = std::max(cx - r, 0); x <= std::min(cx + r, axis - 1); ++x) {
                        if (!edgeRow && x != cx - r && x != cx + r) {
                            continue;
                        }
                        const int32_t cell = y * axis + x;
                        for (int32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                            const int32_t f = m_cellEnds[k];
                            if (f / 2 != e / 2) {
                                m_found[found++] =
                                    NearEnd{DistanceSq(p, EndPoint(endOf(f))), endOf(f)};
                            }
                        }
                    }
                }
                // Ends outside rings 0 .. r lie at least r cells away in x or y.
                if (found >= kNearEndNeighbours) {
                    std::nth_element(m_found.begin(), m_found.begin() + kNearEndNeighbours - 1,
                                     m_found.begin() + found);
                    const double reach = r * width;
                    if (reach * reach >= m_found[kNearEndNeighbours - 1].distanceSq) {
                        break;
                    }
                }
            }
            const int32_t kept = std::min(found, kNearEndNeighbours);
            std::partial_sort(m_found.begin(), m_found.begin() + kept, m_found.begin() + found);
            int32_t* list = &m_neighbours[e * kNearEndNeighbours];
            for (int32_t k = 0; k < kNearEndNeighbours; ++k) {
                list[k] = k < kept ? m_found[k].end : -1;
            }
        }
    }

    // Looks for a reversal that joins an end of the stroke at `t` to a near end, or, inside a
    // block between others, the run from `t` to the block's edge (its new jump then joins an end
    // of the stroke before or after the block); makes the first that shortens the tour and
    // queues the strokes it touched. True when one was made.
    bool Improve(int32_t t, int32_t& head, int32_t& waiting) noexcept {
        if (!m_closed &&
            (TryReversal(m_lo, t, head, waiting) || TryReversal(t, m_hi, head, waiting))) {
            return true;
        }
        for (const bool exits : {true, false}) {
            const int32_t own = exits ? ExitEnd(t) : EntryEnd(t);
            const int32_t local = own - 2 * m_firstStroke;
            for (int32_t k = 0; k < kNearEndNeighbours; ++k) {
                const int32_t c = m_neighbours[local * kNearEndNeighbours + k];
                if (c < 0) {
                    break;
                }
                const int32_t x = m_position[c / 2];
                if (c != (exits ? ExitEnd(x) : EntryEnd(x))) {
                    continue;
                }
                // Two exits joined: the run after the earlier up to the later is reversed. Two
                // entries: the run from the earlier up to the one before the later.
                int32_t first = t;
                int32_t second = x;
                if (!m_closed && x < t) {
                    std::swap(first, second);
                }
                if (TryReversal(exits ? Next(first) : first, exits ? second : Prev(second), head,
                                waiting)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Reverses the run i .. j when that shortens the tour by more than kNearEndMinGain, and
    // queues the strokes at its ends and next to them.
    bool TryReversal(int32_t i, int32_t j, int32_t& head, int32_t& waiting) noexcept {
        const int32_t p = Prev(i);
        const int32_t q = Next(j);
        const double gain = Gap(ExitEnd(p), EntryEnd(i)) + Gap(ExitEnd(j), EntryEnd(q)) -
                            Gap(ExitEnd(p), ExitEnd(j)) - Gap(EntryEnd(i), EntryEnd(q));
        if (!(gain > kNearEndMinGain)) {
            return false;
        }
        m_edges.first = m_edges.first || i == m_lo;
        m_edges.last = m_edges.last || j == m_hi;
        Reverse(i, j);
        for (const int32_t touched : {p, i, j, q}) {
            Queue(touched, head, waiting);
        }
        return true;
    }

    // Queues the stroke at `position` when it belongs to the block and is not waiting already.
    void Queue(int32_t position, int32_t head, int32_t& waiting) noexcept {
        if (position < m_lo || position > m_hi) {
            return;
        }
        const int32_t local = m_order[position].stroke - m_firstStroke;
        if (m_queued[local] != 0) {
            return;
        }
        const int32_t size = m_hi - m_lo + 1;
        int32_t tail = head + waiting;
        if (tail >= size) {
            tail -= size;
        }
        m_queue[tail] = local;
        m_queued[local] = 1;
        ++waiting;
    }

    // Reverses the run i .. j (round the tour when j < i, or its complement when that is shorter
    // on a closed tour: the same tour travelled the other way round).
    void Reverse(int32_t i, int32_t j) noexcept {
        int32_t length = (j - i + m_count) % m_count + 1;
        if (m_closed && 2 * length > m_count) {
            const int32_t after = Next(j);
            j = Prev(i);
            i = after;
            length = m_count - length;
        }
        for (int32_t k = 0; k < length / 2; ++k) {
            std::swap(m_order[i], m_order[j]);
            m_order[i].reversed = !m_order[i].reversed;
            m_order[j].reversed = !m_order[j].reversed;
            SetPosition(i);
            SetPosition(j);
            i = Next(i);
            j = Prev(j);
        }
        if (length % 2 != 0) {
            m_order[i].reversed = !m_order[i].reversed;
        }
    }

    const XArray<LOrderStroke>& m_strokes;
    XArray<LOrderStop>& m_order;
    int32_t m_count;
    // The block being shortened: its positions, whether it is the closed tour, its lowest stroke
    // (its strokes are numbered from there, its ends from twice that).
    int32_t m_lo = 0;
    int32_t m_hi = 0;
    bool m_closed = false;
    int32_t m_firstStroke = 0;
    Edges m_edges;
    // Per stroke its position in the order.
    XArray<int32_t> m_position;
    // Per end of the block (numbered from the block's first) its near ends, kNearEndNeighbours.
    XArray<int32_t> m_neighbours;
    // The grid: per cell its first slot in m_cellEnds (one more entry closes the last).
    XArray<int32_t> m_cellStart;
    XArray<int32_t> m_cellEnds;
    XArray<NearEnd> m_found;
    // The strokes (of the block) to look at, a ring; and whether each waits there.
    XArray<int32_t> m_queue;
    XArray<uint8_t> m_queued;
};

} // namespace

bool NearEndTwoOpt(const XArray<LOrderStroke>& strokes, XArray<LOrderStop>& r_order) {
    const int32_t n = r_order.GetCount();
    for (const LOrderStop& stop : r_order) {
        const LOrderStroke& s = strokes[stop.stroke];
        if (!IsFinitePoint(s.head) || !IsFinitePoint(s.tail)) {
            return false;
        }
    }
    if (n < 2) {
        return true;
    }
    // The blocks: runs of positions whose strokes have one block number.
    XArray<int32_t> starts;
    int32_t largest = 0;
    for (int32_t lo = 0; lo < n;) {
        int32_t hi = lo;
        while (hi + 1 < n &&
               strokes[r_order[hi + 1].stroke].block == strokes[r_order[lo].stroke].block) {
            ++hi;
        }
        largest = std::max(largest, hi - lo + 1);
        if (!starts.Append(lo)) {
            return false;
        }
        lo = hi + 1;
    }
    const int32_t blocks = starts.GetCount();
    TwoOptWork work(strokes, r_order);
    XArray<int32_t> waiting;
    XArray<uint8_t> queued;
    if (!starts.Append(n) || !work.Reserve(largest) || !waiting.Reset(blocks, 0) ||
        !queued.Reset(blocks, 0)) {
        return false;
    }
    if (blocks == 1) {
        work.ShortenBlock(0, n - 1, true);
        return true;
    }
    // Every block in order, then again each whose stroke before or after it a reversal at its
    // edge joined anew (that stroke's block is the one to look at again).
    for (int32_t b = 0; b < blocks; ++b) {
        waiting[b] = b;
        queued[b] = 1;
    }
    int32_t head = 0;
    int32_t count = blocks;
    int64_t visits = 0;
    const int64_t maxVisits = int64_t{kTwoOptMaxVisitsPerBlock} * blocks;
    while (count > 0 && visits < maxVisits) {
        const int32_t b = waiting[head];
        head = head + 1 == blocks ? 0 : head + 1;
        --count;
        queued[b] = 0;
        ++visits;
        const TwoOptWork::Edges edges = work.ShortenBlock(starts[b], starts[b + 1] - 1, false);
        for (const auto& [touched, other] : {std::pair{edges.first, b == 0 ? blocks - 1 : b - 1},
                                             std::pair{edges.last, b + 1 == blocks ? 0 : b + 1}}) {
            if (touched && queued[other] == 0) {
                waiting[(head + count) % blocks] = other;
                queued[other] = 1;
                ++count;
            }
        }
    }
    return true;
}
