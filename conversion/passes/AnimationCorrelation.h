#pragma once

// Animation correlation: the strokes of a new frame ordered like the strokes of the previous
// frame's picture that they lie on, so that an animation does not flicker.
//
//     previous (Q):  a ---> b ---> c          new (P):  c' b' <--- a'
//     result:        a' ---> b' c'            (b' turned, each stroke where its match was)
//
// Both pictures are worked on as copies. In each, every point records the first and last index
// of its stroke in its first and second link and takes the group of its stroke's first point (0
// when groups are not matched); then both are resampled (`SmartInterpolate`, lit moves only,
// step `o_animation_maxdist_d`). The previous copy's points of lit moves enter a proximity grid
// (cell radius `o_animation_epsilon_grp`, entry radius `o_animation_epsilon_pts`).
//
// A move b -> b + 1 of P is matched in the grid cell that holds point b: every listed point h of Q
// gives the pairs (h, h - 1) and (h, h + 1) that are lit moves, with the error |Q[h] - P[b]|^2 +
// |Q[h -/+ 1] - P[b + 1]|^2; the first candidate is taken, later ones only when strictly better.
// A move without candidates has the error 2 x `o_animation_epsilon_pts`. A stroke of one point is
// matched as a move of length 0 from its point to itself. A stroke's error against a stroke (or
// group) of Q is the length-weighted mean of its moves' errors (their plain sum when its length is
// 0); it runs the other way when more than half its length matched reversed pairs.
//
// Runs of consecutive strokes of P with one group are matched against a partner group of Q: with
// `o_animation_korr_max_grp` the group with the nearest number (a run whose group number Q lacks
// is not matched: its strokes count with 1.333333 x the threshold), else the group with the
// smallest error, the first in Q's order on ties. Each stroke then takes the stroke of the
// partner group with the smallest error (the first on ties), and is placed where that match
// begins. Only strokes of Q that lie in the grid cells of a stroke's moves can match any of them;
// every other stroke of the group has every move unmatched and so the same error, which one
// representative (the first of them) stands for. So a stroke is compared with the strokes near it
// and the result is that of comparing it with every stroke.

#include "conversion/picture/LPic.h"
#include "system/base/XArray.h"

#include <cstdint>

class LCvtCtx;

/// One stroke of the new picture matched against the previous frame.
struct FrameMatch {
    /// First index of the stroke in the resampled new picture.
    int32_t strokeStart = 0;
    /// Its group (0 when groups are not matched).
    int32_t currentGroup = 0;
    /// Where its match begins in the resampled previous picture.
    int32_t previousStart = 0;
    /// The group of the previous picture it was matched against.
    int32_t previousGroup = 0;
    /// Draw the stroke the other way round.
    bool reverse = false;
    /// The stroke's matching error.
    double error = 0.0;
};

/// The most strokes a picture may have to be correlated.
inline constexpr int32_t kMaxFrameMatches = 16384;

/// The order of the match records: when two records have different previous groups and
/// different previous starts, the smaller previous start first; otherwise by current group, then
/// previous start, then stroke start. This is not a strict weak order for every set of records.
[[nodiscard]] bool FrameMatchBefore(const FrameMatch& a, const FrameMatch& b) noexcept;

/// Sorts the records by `FrameMatchBefore` with a merge sort, which is safe for any comparison:
/// the records are permuted, never lost or repeated, and where the comparison is a strict weak
/// order the result is sorted by it. Returns false when memory for the scratch copy is short; the
/// records are then unchanged.
[[nodiscard]] bool SortFrameMatches(XArray<FrameMatch>& records) noexcept;

/// True when `previous` is given, both point counts reach `minimum`, and they differ by at
/// most `tolerance` times the larger.
[[nodiscard]] bool IsSimilarPointCount(const LPic& picture, const LPic* previous, int32_t minimum,
                                       double tolerance) noexcept;

/// Orders the strokes of `picture` after the strokes of `previous` that they lie on, and
/// turns a stroke that runs against its match (the top of this header says how they are
/// matched). Returns true when the picture was reordered; false, with the picture unchanged,
/// when there is no previous picture, either picture is empty, this one has more than
/// kMaxFrameMatches strokes, memory is short, the abort flag is raised, or the mean matching
/// error exceeds `threshold`.
[[nodiscard]] bool MatchPreviousFrame(LPic& picture, const LCvtCtx& context, const LPic* previous,
                                      bool maxGroup, double resampleStep, double cellRadius,
                                      double pointRadius, double threshold) noexcept;
