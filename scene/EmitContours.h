#pragma once

// Contours: the iso-lines of a scalar per vertex (a texture coordinate U, V or W, or an object-
// or world-space X, Y or Z) at the values of an evenly spaced series, drawn across the faces a
// contour set applies to. The edge pass runs them after a node's mesh edges; each segment, one
// per face and level, goes through EmitEdgeSegment like any other line.
//
// Series of a set S: step = (maxAt - minAt) / steps, base = minAt + shift x step, level k has
// the value base + k x step. A step of magnitude below 0.0001 becomes 0.0001 with its sign (0
// counts as positive) and its reciprocal r then 10000 with that sign. A face with corner values
// lo <= mid <= hi has the level coordinates a = (lo - base) r and c = (hi - base) r and draws the
// levels from ceil(min(a, c)) to floor(max(a, c)): a negative step (maxAt below minAt) draws the
// same series counted from the other end. Unless S is infinite only the levels 0..steps exist;
// a face draws at most 100 levels, the lowest ones. The level numbers are worked out in double
// and clamped before they become integers, so values far beyond the series (a step of 0.0001
// on world coordinates in millimetres) neither overflow nor wrap; a face whose level
// coordinates are not finite draws nothing.
//
// A level strictly between a face's lowest and highest value crosses two of its edges: the
// segment runs from the edge lo-hi to edge lo-mid (value up to mid's) or mid-hi. A level at the
// lowest value is a point, which the minimum length drops; one at the highest value runs along
// edge mid-hi when mid and hi are equal.
//
// Colour: the set's base colour once per face, before its first segment; with a shaded colour
// source (5, 6, 7) and shaded colours the segment runs between the colours interpolated at its
// ends, then likewise with the vertex colours when the set uses them (the last one wins).

#include <cstdint>

class LEmissionContext;
struct LContourData;

/// The most levels one face draws of one set.
inline constexpr int32_t kContourLevelsPerFace = 100;

/// The smallest magnitude of a contour step.
inline constexpr double kContourMinStep = 0.0001;

/// Draws the contours of every contour record of node `nodeNumber`, in order; stops after a
/// record when the abort byte is set. Nothing when the node has no records.
void EmitNodeContours(LEmissionContext& context, int32_t nodeNumber);

/// Draws the contours of `contour` on node `nodeNumber` (see the file comment): nothing when
/// the record has no values or triples, the node no vertices or faces, or the set fewer than 1
/// step. Tests the abort byte before every face.
void EmitContours(LEmissionContext& context, int32_t nodeNumber, const LContourData& contour);

/// EmitContours for the node's faces `firstFace` to `endFace` - 1 only (a chunk of the edge
/// pass); the faces outside the node's are left out.
void EmitContours(LEmissionContext& context, int32_t nodeNumber, const LContourData& contour,
                  int32_t firstFace, int32_t endFace);

/// The levels a face of level coordinates `a` and `c` draws of a series of `steps` steps
/// (`infinite`: unbounded): `r_count` levels (1 to `kContourLevelsPerFace`) from the whole
/// number `r_first` on. Returns false, setting nothing, when there is none or a coordinate is
/// not finite.
[[nodiscard]] bool ContourLevelRange(double a, double c, int32_t steps, bool infinite,
                                     double& r_first, int32_t& r_count) noexcept;
