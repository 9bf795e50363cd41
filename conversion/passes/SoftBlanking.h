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

/// The arguments of `LPic::SoftBlank`.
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
