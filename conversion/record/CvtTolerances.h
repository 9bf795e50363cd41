#pragma once

// The tolerances of the laser picture and the conversion passes, in one place so that one
// epsilon means one thing everywhere. Tolerances that the user tunes (the closed-contour
// epsilon, the overlap distances) are conversion parameters, not constants; the values here are
// the fixed ones that decide the degenerate cases of the geometry.
//
// The degenerate tests compare against exactly zero on purpose: a nearly degenerate line or
// vector still gives finite, usable results (a long parameter, a cosine near 0), and the passes
// judge those results against their own parameters. Only a true zero would divide by zero.

#include <cstdint>

/// Squared length at or below which a line A-B counts as a single point: the projection onto it
/// gives t = 0, the distance to A and the foot A. Zero, because any positive length still
/// divides safely and a point-like segment keeps its true direction.
inline constexpr double kLineZeroLengthSq = 0.0;

/// Product of the squared lengths at or below which `CosAngle` has a zero vector and returns the
/// dot product (0) instead of dividing. Zero for the same reason as kLineZeroLengthSq.
inline constexpr double kVectorZeroLengthSqProduct = 0.0;

/// Absolute value of the xy determinant at or below which two lines count as parallel and do not
/// intersect. Zero: nearly parallel lines meet far away, with parameters s and u far outside
/// 0..1, which the callers reject by their own range tests; no epsilon could tell a long segment
/// at a shallow angle from a short one.
inline constexpr double kParallelDeterminant = 0.0;

/// Squared distance within which `KeepRight` takes a point as the same as the one before
/// it (0.001 apart): the direction between two nearly coincident points is noise, and its turn
/// could have any sign and size, so such duplicates make no turn of their own.
inline constexpr double kKeepRightSamePointSq = 1e-6;

/// Threshold of the path optimiser below which a sweep that found no better tour ends the run:
/// the threshold then admits no longer tours worth a blank move (a millionth of the picture
/// size), so further sweeps only repeat the tour found.
inline constexpr double kOptimizerThresholdFloor = 1e-6;
/// Relative widening of the cells of the run index of overlap removal beyond the overlap
/// distance. A point whose rounded squared distance to a query is at most the distance squared
/// may lie a few ulps farther than the distance in x or y; cells a millionth wider keep every such
/// point within one cell of the query's cell, where the search looks. Wider cells only add
/// candidates, which the exact distance test drops.
inline constexpr double kRunIndexCellSlack = 1e-6;

/// Smallest cell of the run index. With an overlap distance of 0 (or one below 1e-150) a squared
/// distance can still round to 0 for points up to about 1.5e-154 apart; cells of at least 1e-100
/// keep such points in neighbouring cells too.
inline constexpr double kRunIndexMinCell = 1e-100;

/// Relative widening of a query of the proximity grid that must see every segment within a
/// distance of a point: a segment's pieces end at cut points computed with rounding, so a piece
/// may be listed one cell beyond the cell its point lies in when that point lies on a border. The
/// query reaches this fraction of the cell sizes and of the point's coordinates beyond the
/// distance; the exact test of each segment drops the extra candidates.
inline constexpr double kGridQuerySlack = 1e-9;

/// The proximity grid's defence against far points. When the bounds along an axis would make its
/// cells wider than the grid's radius asks (the 512-cell cap binds) or are not finite, the grid
/// also measures the bulk of the finite coordinates: all but the 1/kGridOutlierShare smallest and
/// largest (at least one of each, from three coordinates on). When the bounds are more than
/// kGridOutlierSpread times wider than the bulk, the cells span the bulk and the few far points
/// fall into the edge cells; otherwise a picture simply larger than 512 cells keeps its bounds.
/// Without it one stray point far off the stage put every other point into one cell, and the passes
/// that search cells took quadratic time.
inline constexpr int32_t kGridOutlierShare = 256;
inline constexpr double kGridOutlierSpread = 8.0;

/// Least shortening for which the 2-opt of the optimiser's starting order reverses a run: the
/// two jumps it removes and the two it adds are each rounded, so a smaller gain may be rounding
/// alone, and runs reversed back and forth on it would never end. A millionth of
/// kOptimizerThresholdFloor, far below any blank move worth making.
inline constexpr double kNearEndMinGain = 1e-12;
