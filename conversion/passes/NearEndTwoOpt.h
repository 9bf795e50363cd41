#pragma once

// 2-opt over the nearest ends: shortens an order of strokes (NearestEndOrder.h) by reversing runs
// of it, each stroke of a run then entered from its other end. A reversal replaces two jumps by
// two others; it is looked for only where one of the new jumps joins an end to one of the ends
// nearest to it, so a sweep costs about the strokes times a few neighbours, not their square.
//
//     before:  ... p ->[i  ...  j]-> q ...     the jumps p.exit -> i.entry, j.exit -> q.entry
//     after:   ... p ->[j  ...  i]-> q ...     the jumps p.exit -> j.exit,  i.entry -> q.entry
//
// Every end is given its kNearEndNeighbours nearest ends of other strokes of its block, found
// through a grid over x and y (about two ends per cell) searched in growing rings. In a block
// between others, the runs from a stroke to the block's first or last are tried as well (their
// new jump leads to or from the stroke outside). A stroke is looked at again after a reversal
// touched it, until none is left to look at.

#include "conversion/passes/NearestEndOrder.h"
#include "system/base/XArray.h"

#include <cstdint>

/// The nearest ends each end may be joined to.
inline constexpr int32_t kNearEndNeighbours = 10;

/// Shortens `r_order`, an order of `strokes` in which every block's strokes stand together (as
/// NearestEndOrder leaves it), by 2-opt over the nearest ends: the first reversal found that
/// shortens the tour by more than kNearEndMinGain is made, until none is left. With one block
/// the order is a closed tour (the jump from the last stroke back to the first counts) and a run
/// may wrap round; with several each block is shortened in turn as a path between the strokes
/// before and after it, its runs staying inside it, so the blocks keep their places (a block is
/// shortened again when its neighbour changed the stroke next to it). Orders of fewer than two
/// strokes stay as they are. Returns false, with `r_order` untouched, when memory is short or a
/// coordinate is not finite.
[[nodiscard]] bool NearEndTwoOpt(const XArray<LOrderStroke>& strokes, XArray<LOrderStop>& r_order);
