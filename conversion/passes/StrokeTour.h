#pragma once

// The tour of the path optimiser: a sequence of strokes, each entered at its head or its tail,
// addressed by position, in which two positions exchange their strokes in constant time and a
// run of positions is reversed (each of its strokes then entered from its other end) in time
// that grows with the square root of the tour's length, not with the run.
//
//     positions:  0 1 2 3 4 5 6 7 8 9 ...
//     segments:   [0 1 2][3 4 5 6][7 8 9 ...]     each: a range of the pool, a reversal bit
//     pool:       items (stroke, its two ends, its group span, a direction bit)
//
// A segment reads its range of the pool forwards, or backwards when its reversal bit is set;
// an item is entered at its tail when its own direction bit differs from its segment's bit. A
// long reversal cuts the segments at its two ends (a cut makes two segments of one range, nothing
// moves) and turns the order of the segments between around, toggling their bits; a short one
// (up to a segment's length) exchanges the items pairwise. Once the cuts have doubled the
// segments, the pool is written out in tour order and cut into even segments again.
//
// Invariants:
// - The segments' lengths add up to the tour's length, each is at least 1, and the first
//   position of each is the sum of the lengths before it.
// - Reserve allocates everything the tour ever uses: moves never allocate.

#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"

#include <cstdint>

class LStrokeTour {
public:
    /// One stroke of the tour.
    struct Item {
        LVector3Dt<double> head;
        LVector3Dt<double> tail;
        int32_t stroke = 0;
        int32_t span = -1;
        /// Entered at its tail when this differs from its segment's bit.
        bool reversed = false;
    };

    /// A position of the tour as the tour stands: its item, and whether it is entered at its
    /// tail.
    struct Stop {
        const Item* item = nullptr;
        bool reversed = false;

        [[nodiscard]] const LVector3Dt<double>& Entry() const noexcept {
            return reversed ? item->tail : item->head;
        }
        [[nodiscard]] const LVector3Dt<double>& Exit() const noexcept {
            return reversed ? item->head : item->tail;
        }
        /// The same stroke entered from its other end.
        [[nodiscard]] Stop Flipped() const noexcept { return Stop{item, !reversed}; }
    };

    /// A position found in the segments: its segment and its offset there.
    struct Cursor {
        int32_t segment = 0;
        int32_t offset = 0;
    };

    /// Makes room for a tour of `count` items, all default; false when memory is short (the tour
    /// is then empty).
    [[nodiscard]] bool Reserve(int32_t count);

    /// The item at `position` while the tour is being filled: call Rebalance after filling,
    /// before anything else. Items are filled in tour order, with their own direction.
    [[nodiscard]] Item& Fill(int32_t position) noexcept { return m_items[position]; }

    /// Writes the pool out in tour order and cuts it into even segments.
    void Rebalance() noexcept;

    [[nodiscard]] int32_t GetCount() const noexcept { return m_count; }

    [[nodiscard]] Cursor Locate(int32_t position) const noexcept;
    [[nodiscard]] Stop At(const Cursor& cursor) const noexcept;
    [[nodiscard]] Stop At(int32_t position) const noexcept { return At(Locate(position)); }
    /// The position after (before) the cursor's, the first after the last (and back).
    [[nodiscard]] Cursor Next(const Cursor& cursor) const noexcept;
    [[nodiscard]] Cursor Prev(const Cursor& cursor) const noexcept;

    /// Exchanges the strokes at positions a and b, each keeping the end it is entered at.
    void Swap(int32_t a, int32_t b) noexcept;
    /// The same at two cursors of the tour as it stands.
    void Swap(const Cursor& a, const Cursor& b) noexcept;

    /// Reverses the run of positions a .. b (a <= b): its order turns around and each of its
    /// strokes is entered from its other end.
    void Reverse(int32_t a, int32_t b) noexcept;

    /// Calls `visit(stop)` for every position in order.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (int32_t s = 0; s < m_segmentCount; ++s) {
            const Segment& seg = m_segments[s];
            if (seg.reversed) {
                for (int32_t k = seg.start + seg.count - 1; k >= seg.start; --k) {
                    visit(Stop{&m_items[k], !m_items[k].reversed});
                }
            } else {
                for (int32_t k = seg.start; k < seg.start + seg.count; ++k) {
                    visit(Stop{&m_items[k], m_items[k].reversed});
                }
            }
        }
    }

private:
    // A segment: its range of the pool and its reversal bit; its first position is kept apart
    // (m_firsts), where Locate searches.
    struct Segment {
        int32_t start = 0;
        int32_t count = 0;
        bool reversed = false;
    };

    [[nodiscard]] int32_t PoolIndex(const Cursor& cursor) const noexcept;
    // Makes `position` the first of a segment (nothing at the tour's end); returns that
    // segment's index (the segment count at the end).
    int32_t Cut(int32_t position) noexcept;
    // Puts the stroke of `from` at `to` and the stroke of `to` at `from`, each entered from its
    // other end when `flip` is set.
    void Exchange(const Cursor& from, const Cursor& to, bool flip) noexcept;
    void FlipAt(const Cursor& cursor) noexcept;

    // Two pools: the items of the tour, and where Rebalance writes them out in order.
    XArray<Item> m_pools[2];
    Item* m_items = nullptr;
    Item* m_spare = nullptr;
    XArray<Segment> m_segments;
    XArray<int32_t> m_firsts;
    int32_t m_count = 0;
    int32_t m_segmentCount = 0;
    // The length of the even segments, and how many segments the cuts may make before the tour
    // is rebalanced.
    int32_t m_segmentLength = 1;
    int32_t m_segmentLimit = 1;
};
