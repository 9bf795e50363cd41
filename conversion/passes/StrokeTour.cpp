// The path optimiser's tour: segments of a pool of items, with reversal bits.

#include "conversion/passes/StrokeTour.h"

#include <algorithm>
#include <cmath>

namespace {

// Segments are about the square root of the tour long, at least this.
constexpr int32_t kMinSegmentLength = 8;

} // namespace

// Sets up an empty tour for up to `count` items, a negative count being taken as 0. The count and
// pool pointers are cleared first and set again only once every array has its memory, so a failed
// call leaves a tour of no items.
bool LStrokeTour::Reserve(int32_t count) {
    m_count = 0;
    m_segmentCount = 0;
    m_items = nullptr;
    m_spare = nullptr;
    const int32_t n = std::max(count, 0);
    m_segmentLength =
        std::max(kMinSegmentLength, static_cast<int32_t>(std::sqrt(static_cast<double>(n))));
    // Rounded up: 100 items give segments of 10, 10 of them and a limit of 28; 20 items give
    // segments of 8, 3 of them and a limit of 14.
    const int32_t even = (n + m_segmentLength - 1) / m_segmentLength;
    m_segmentLimit = 2 * even + kMinSegmentLength;
    // A reversal cuts twice before the tour is rebalanced.
    if (!m_pools[0].Reset(n, 0) || !m_pools[1].Reset(n, 0) ||
        !m_segments.Reset(m_segmentLimit + 2, 0) || !m_firsts.Reset(m_segmentLimit + 2, 0)) {
        static_cast<void>(m_pools[0].SetSize(0));
        static_cast<void>(m_pools[1].SetSize(0));
        static_cast<void>(m_segments.SetSize(0));
        static_cast<void>(m_firsts.SetSize(0));
        return false;
    }
    m_items = m_pools[0].GetData();
    m_spare = m_pools[1].GetData();
    m_count = n;
    // One segment per item until the filled tour is rebalanced, so that Fill's order is the
    // tour's.
    m_segmentCount = n > 0 ? 1 : 0;
    if (n > 0) {
        m_segments[0] = Segment{0, n, false};
        m_firsts[0] = 0;
    }
    return true;
}

// Copies the items in tour order to the spare pool, since writing in place would overwrite items
// not yet read. Each item takes over its effective direction, so the new segments can all start
// unreversed: 20 items at length 8 become segments of 8, 8 and 4. Cursors and item pointers
// obtained earlier no longer fit afterwards.
void LStrokeTour::Rebalance() noexcept {
    int32_t k = 0;
    ForEach([this, &k](const Stop& stop) {
        Item& item = m_spare[k++];
        item = *stop.item;
        item.reversed = stop.reversed;
    });
    std::swap(m_items, m_spare);
    m_segmentCount = (m_count + m_segmentLength - 1) / m_segmentLength;
    for (int32_t s = 0; s < m_segmentCount; ++s) {
        const int32_t first = s * m_segmentLength;
        m_segments[s] = Segment{first, std::min(m_segmentLength, m_count - first), false};
        m_firsts[s] = first;
    }
}

// Needs a tour that is not empty and a position inside it. With firsts 0, 8, 16 and position 17,
// base goes 0, 1, 2 and the cursor is segment 2, offset 1.
LStrokeTour::Cursor LStrokeTour::Locate(int32_t position) const noexcept {
    // The last segment that starts at or before the position; the halving has no branch to
    // mispredict.
    const int32_t* firsts = m_firsts.GetData();
    int32_t base = 0;
    for (int32_t n = m_segmentCount; n > 1;) {
        const int32_t half = n / 2;
        base = firsts[base + half] <= position ? base + half : base;
        n -= half;
    }
    return Cursor{base, position - firsts[base]};
}

int32_t LStrokeTour::PoolIndex(const Cursor& cursor) const noexcept {
    const Segment& seg = m_segments[cursor.segment];
    // A reversed segment is read from its far end: start 8, count 4, offset 1 gives index 10.
    return seg.reversed ? seg.start + seg.count - 1 - cursor.offset : seg.start + cursor.offset;
}

LStrokeTour::Stop LStrokeTour::At(const Cursor& cursor) const noexcept {
    const Item& item = m_items[PoolIndex(cursor)];
    // The two bits cancel, so a reversed item in a reversed segment is passed forwards.
    return Stop{&item, item.reversed != m_segments[cursor.segment].reversed};
}

LStrokeTour::Cursor LStrokeTour::Next(const Cursor& cursor) const noexcept {
    if (cursor.offset + 1 < m_segments[cursor.segment].count) {
        return Cursor{cursor.segment, cursor.offset + 1};
    }
    // Wraps from the last position to the first. Offset 0 always exists because no segment is
    // empty.
    return Cursor{cursor.segment + 1 < m_segmentCount ? cursor.segment + 1 : 0, 0};
}

LStrokeTour::Cursor LStrokeTour::Prev(const Cursor& cursor) const noexcept {
    if (cursor.offset > 0) {
        return Cursor{cursor.segment, cursor.offset - 1};
    }
    const int32_t s = cursor.segment > 0 ? cursor.segment - 1 : m_segmentCount - 1;
    return Cursor{s, m_segments[s].count - 1};
}

void LStrokeTour::Swap(int32_t a, int32_t b) noexcept {
    if (a != b) {
        Exchange(Locate(a), Locate(b), false);
    }
}

void LStrokeTour::Swap(const Cursor& a, const Cursor& b) noexcept {
    if (a.segment != b.segment || a.offset != b.offset) {
        Exchange(a, b, false);
    }
}

// Exchanges two items, keeping the direction each is passed in, or turning both when `flip` is
// set. Segments stay as they are, so cursors remain valid.
void LStrokeTour::Exchange(const Cursor& from, const Cursor& to, bool flip) noexcept {
    const bool rf = m_segments[from.segment].reversed;
    const bool rt = m_segments[to.segment].reversed;
    Item& a = m_items[PoolIndex(from)];
    Item& b = m_items[PoolIndex(to)];
    // The ends each is entered at, read against its new segment's bit.
    const bool enteredA = (a.reversed != rf) != flip;
    const bool enteredB = (b.reversed != rt) != flip;
    std::swap(a, b);
    a.reversed = enteredB != rf;
    b.reversed = enteredA != rt;
}

void LStrokeTour::FlipAt(const Cursor& cursor) noexcept {
    Item& item = m_items[PoolIndex(cursor)];
    item.reversed = !item.reversed;
}

// Makes a segment begin at `position` and returns its index, or the segment count for a position
// past the end. Splits only inside a segment, so both parts hold at least one item.
int32_t LStrokeTour::Cut(int32_t position) noexcept {
    if (position >= m_count) {
        return m_segmentCount;
    }
    const Cursor c = Locate(position);
    if (c.offset == 0) {
        return c.segment;
    }
    const Segment seg = m_segments[c.segment];
    Segment* segments = m_segments.GetData();
    int32_t* firsts = m_firsts.GetData();
    std::copy_backward(segments + c.segment + 1, segments + m_segmentCount,
                       segments + m_segmentCount + 1);
    std::copy_backward(firsts + c.segment + 1, firsts + m_segmentCount,
                       firsts + m_segmentCount + 1);
    ++m_segmentCount;
    const int32_t rest = seg.count - c.offset;
    // The first `offset` positions read the pool's range from its start forwards, or from its
    // end backwards.
    if (seg.reversed) {
        // Start 8, count 8, cut at offset 3: the first part reads 15 to 13 (start 13), the second
        // 12 to 8 (start 8).
        segments[c.segment] = Segment{seg.start + rest, c.offset, true};
        segments[c.segment + 1] = Segment{seg.start, rest, true};
    } else {
        segments[c.segment] = Segment{seg.start, c.offset, false};
        segments[c.segment + 1] = Segment{seg.start + c.offset, rest, false};
    }
    firsts[c.segment + 1] = position;
    return c.segment + 1;
}

void LStrokeTour::Reverse(int32_t a, int32_t b) noexcept {
    const int32_t length = b - a + 1;
    if (length <= 0) {
        return;
    }
    if (length <= m_segmentLength) {
        // Short: the items exchange places pairwise from both ends; a middle one turns.
        Cursor from = Locate(a);
        Cursor to = Locate(b);
        for (int32_t i = 0; i < length / 2; ++i) {
            Exchange(from, to, true);
            from = Next(from);
            to = Prev(to);
        }
        if (length % 2 != 0) {
            FlipAt(from);
        }
        return;
    }
    const int32_t first = Cut(a);
    // Cut after `a`, because this cut inserts only behind `first` and leaves that index valid.
    const int32_t end = Cut(b + 1);
    Segment* segments = m_segments.GetData();
    std::reverse(segments + first, segments + end);
    int32_t position = a;
    for (int32_t s = first; s < end; ++s) {
        // Reordering changes where the segments begin: counts 3, 8, 5 from position 5 become 5, 8,
        // 3, starting at 5, 10, 18. Later segments keep their starts.
        m_firsts[s] = position;
        segments[s].reversed = !segments[s].reversed;
        position += segments[s].count;
    }
    if (m_segmentCount > m_segmentLimit) {
        Rebalance();
    }
}
