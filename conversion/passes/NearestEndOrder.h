#pragma once

// The greedy nearest-end order of strokes, where the path optimiser starts its runs: from the
// first stroke, entered at its head, the next stroke is always the one with an end nearest (in
// 3-D) to where the last one was left, entered at that end. Strokes of a block (a group that is
// kept together) are visited one after the other: once a block is done, the next is the one
// with the stroke nearest to where it was left, and the order goes on inside that block.
//
// The ends are found through grids over x and y (about two ends per cell; one of every stroke,
// one of the block being visited) searched in growing rings around the point left, so an order
// of n strokes costs about n times a few cells, not n squared; once few strokes are left a grid
// scans them instead of emptier and emptier rings.

#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"

#include <cstdint>

/// One stroke as the order sees it: its two ends and the block of strokes it stays in.
struct LOrderStroke {
    LVector3Dt<double> head;
    LVector3Dt<double> tail;
    /// The strokes of a block are consecutive and keep together; a block is a run of strokes of
    /// one number.
    int32_t block = 0;
};

/// A place of the order: the stroke, and whether it is entered at its tail.
struct LOrderStop {
    int32_t stroke = 0;
    bool reversed = false;
};

/// Writes the greedy nearest-end order of `strokes` into `r_order` (as many stops): of equal
/// distances the lower stroke wins, and of its two ends the head. The order starts at the head
/// of stroke 0 and visits its block first; each further block starts at the stroke nearest to
/// where the block before was left, among the blocks not visited. Returns false, `r_order`
/// untouched, when memory is short or a coordinate is not finite (no order can be told then).
[[nodiscard]] bool NearestEndOrder(const XArray<LOrderStroke>& strokes,
                                   XArray<LOrderStop>& r_order);
