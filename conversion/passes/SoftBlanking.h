#pragma once

// Soft blanking: at the free ends of open strokes the beam travels dark over a given path length
// into the stroke before it switches on, and dark again over a given length at the end after it
// switches off, with repeats at the switching points and at two optional points in between.
//
//     first        A (on)      B                      C          D (off)       last
//       o- - - - - -*----------*---- ... stroke ... ---*----------*- - - - - - -o
//       vboffRep    S    U     nboffRep                vbonRep  V    W         nbonRep
//       dark                                                                   dark
//
// S = vboffDist, U = nboffDist, V = vbonDist, W = nbonDist; when S + 2U + 2V + W is longer than
// the stroke all four shrink by the same factor. A position is an existing point when one lies
// within 5 % of the target path length, else a point interpolated on the move that reaches past
// it (copying the fields of the move's start).
//
// An end stays hard when the stroke is closed or starts with a blank point, when soft blanking is
// not allowed at its first point (attribute bit 1, which governs both ends), when it is not
// anchored (a start other than the picture's first point needs repeats; an end other than the
// picture's last point needs the blank flag and repeats), when a line passes within `mindist` of
// it at an angle between `minangle` and 180 - `minangle` degrees (with `checkGroup` only a line of
// its own group; the stroke's own first and last `minlen` of path never count), or, with
// `checkBound`, when it lies outside the box shrunk by `mindist`. The crossing lines are found in
// the one cell of a proximity grid (radius `mindist`) that holds the end.

#include "conversion/record/LCvtPars.h"

#include <cstdint>

class LCvtCtx;
class LPic;

/// The arguments of `SoftBlank`.
struct LSoftBlankPars {
    double mindist = 0.0;
    double minlen = 0.0;
    /// Degrees.
    double minangle = 0.0;
    bool checkGroup = false;
    bool checkBound = false;
    double xmin = -1.0;
    double xmax = 1.0;
    double ymin = -1.0;
    double ymax = 1.0;
    double zmin = -1.0;
    double zmax = 1.0;
    double vboffDist = 0.0;
    int32_t vboffRep = 0;
    double nboffDist = 0.0;
    int32_t nboffRep = 0;
    double vbonDist = 0.0;
    int32_t vbonRep = 0;
    double nbonDist = 0.0;
    int32_t nbonRep = 0;

    /// The pipeline's arguments: the `o_soft_` parameters, checkGroup = `o_check_grp` and
    /// `o_soft_mindist_grp`, and no bound check (the job has no frame box, so
    /// `o_soft_check_bound` has no effect) with the box -1 .. 1 on every axis.
    [[nodiscard]] static LSoftBlankPars FromPars(const LCvtPars& pars) noexcept;
};

/// Moves the switch-on and switch-off points of the free ends of open strokes into the strokes
/// (`LSoftBlankPars` says how far and with which repeats, and which ends stay hard;
/// above). Returns the number of stroke ends softened, 0 for an empty picture, -1
/// when memory is short (the picture is then unchanged).
int32_t SoftBlank(LPic& picture, const LCvtCtx& context, const LSoftBlankPars& pars) noexcept;

/// The summed lengths of the moves from point a to point b; 0 when b <= a.
[[nodiscard]] double PathLength(const LPic& picture, int32_t a, int32_t b) noexcept;

/// The position at path length (lo + hi) / 2 from point `first` along first .. last: an
/// existing point whose path length lies within lo .. hi (fraction 0), else the exact place
/// inside the move that reaches past hi (index of its start, fraction along it). Returns
/// false with `last` and fraction 0 when the stroke is shorter than lo, and with `first` and
/// fraction 0 for a range that is not inside the picture.
bool PositionFromStart(const LPic& picture, int32_t first, int32_t last, double lo, double hi,
                       int32_t& r_index, double& r_fraction) noexcept;

/// The same measured back from point `last`; the fraction is still measured forwards, from
/// point r_index towards r_index + 1. Returns false with `first` and fraction 0 when the
/// stroke is shorter than lo.
bool PositionFromEnd(const LPic& picture, int32_t first, int32_t last, double lo, double hi,
                     int32_t& r_index, double& r_fraction) noexcept;
