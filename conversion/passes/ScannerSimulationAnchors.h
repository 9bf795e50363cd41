#pragma once

// The scanner model of the scanner-simulation anchors (`SimulateScanner` and the anchor
// passes built on it).
//
// Each axis is simulated on its own as a damped second-order system that pulls the beam position
// P towards the current target T. With dt = 1 / (`o_scsim_oversample` x `o_scsim_freq` x 1000)
// seconds, one integration step is, per axis:
//
//     e = clamp(T - P, -kScanSimErrorLimit, kScanSimErrorLimit)
//     a = kScanSimStiffness e - kScanSimDamping v
//     P = clamp(P + v dt + 0.5 a dt^2, -kScanSimPositionLimit, kScanSimPositionLimit)
//     v = v + a dt
//
// The beam starts at rest on the first simulated point. Targets, per source point C (followed by
// N): repeat + 1 dwell targets at C (plus the switch dwell where the beam goes on or off), then
// trunc(|CN| / `o_scsim_maxdist`) travel targets evenly between C and N when the move is at least
// that long; each target is held for `o_scsim_oversample` steps, and every step gives one
// simulated point.

#include <cstdint>

class LCvtCtx;
class LPic;

/// The two base values of the model: a time constant of 1 / 30000 s and a scanner constant of
/// 0.09. With D = 0.09 / (1 / 30000) and E = D / (1 / 30000), the stiffness is E / (3 x 0.09),
/// the damping 0.9 x E / D and the error limit 280 x 0.09; the values below are these, as
/// exact decimals.
inline constexpr double kScanSimStiffness = 300000000.0;
inline constexpr double kScanSimDamping = 27000.0;
inline constexpr double kScanSimErrorLimit = 25.2;
/// The reach of the scanners in picture units (of the picture as scaled for the simulation).
inline constexpr double kScanSimPositionLimit = 100.0;

/// The most simulated points one simulation makes (2^24, 2 GiB of points): far more than a
/// stroke needs at any setting within the parameters' ranges; only absurd coordinates or repeat
/// counts reach it, and such a simulation is not made.
inline constexpr int64_t kMaxScanSimPoints = int64_t{1} << 24;

/// What `AnchorStrokeByScanSim` returns when a simulation would exceed kMaxScanSimPoints.
inline constexpr int32_t kScanSimTooLong = -2;

/// The notice of a conversion in which strokes got no scanner-simulation anchors because their
/// simulation would have exceeded kMaxScanSimPoints (a format with the number of strokes); the
/// picture goes out with the other strokes anchored.
inline constexpr const char* kScanSimCapNotice =
    "Scanner-simulation anchors were left out on %d stroke(s): a simulation would have had more "
    "than 16777216 points.";

/// Whether the scanner simulation dwells extra where the beam is switched on or off.
enum class LScanSimDwell {
    /// `o_scsim_bon` and `o_scsim_boff` extra dwell targets at points with repeats where the beam
    /// switches.
    WithSwitchDwell,
    /// The repeats alone.
    NoSwitchDwell,
};

/// Which points `ScanSimDeviation` may report as the worst.
enum class LScanSimWorst {
    AnyPoint,
    /// Points without the mark only.
    SkipMarked,
};

// The scanner model above drives a beam through source points a..b
// of the cached stroke (indices through `WrapIndex`, so a closed stroke may be simulated
// beyond its ends). Simulated points carry in their first link the source index they belong
// to (unwrapped); the deviation of a source point is its smallest squared distance to the
// simulated path near it, kept in its first scratch value. The mark flags points done with.

/// The simulated points of source points a..b (inclusive), a new picture with `picture`'s
/// header: each a new point with the simulated position, the blank flag and colour that drove
/// it and its source index in the first link. b < a gives no points. With
/// LScanSimDwell::NoSwitchDwell the extra dwell where the beam switches is left out. When the
/// simulation would exceed kMaxScanSimPoints, or memory is short, `r_ok` is set false and the
/// result holds no points; otherwise `r_ok` is set true.
[[nodiscard]] LPic SimulateScanner(const LPic& picture, const LCvtCtx& context, int32_t a,
                                   int32_t b, LScanSimDwell dwell, bool& r_ok) noexcept;

/// Simulates a..b, stores the deviation of every point of the cached stroke within a..b in its
/// first scratch value, and reports the worst of them (the first of equal ones) in `r_index`
/// and `r_deviation`: -1 and 0 when there is none above 0. With LScanSimWorst::SkipMarked,
/// marked points are not reported. Returns false (nothing stored) when the simulation cannot
/// be made (see `SimulateScanner`).
[[nodiscard]] bool ScanSimDeviation(LPic& picture, const LCvtCtx& context, int32_t a, int32_t b,
                                    LScanSimDwell dwell, int32_t& r_index, double& r_deviation,
                                    LScanSimWorst worst) noexcept;

/// Anchors the cached stroke: adds repeats, up to `repeat` per point, at the points that
/// deviate most from the path simulated over a..b, as long as a repeat lowers the deviation,
/// until no unmarked point deviates more than `high`; a point whose deviation has fallen below
/// `low` gets no further repeat for the moment. Leaves the marks of the stroke clear. Returns
/// the number of repeats added; 0 when the abort flag was seen (the repeats added stay);
/// kScanSimTooLong when a simulation would exceed kMaxScanSimPoints (or a..b lies outside
/// the stroke), -1 when memory is short (the repeats added so far stay).
int32_t AnchorStrokeByScanSim(LPic& picture, const LCvtCtx& context, int32_t a, int32_t b,
                              double high, double low, int32_t repeat) noexcept;

/// Anchors every stroke of two points or more: a closed stroke of more than two segments
/// whose ends have fewer than `o_scsim_swrepeat` repeats is simulated across its closure
/// (`o_scsim_overlap` points beyond both ends); any other stroke with its two end points
/// raised to `repeat1` + `repeat2` repeats during the run, so that its ends are never chosen,
/// and restored afterwards. A stroke whose simulation would exceed kMaxScanSimPoints keeps
/// what it had (it is counted in `r_tooLong` when given) and the strokes after it are
/// anchored as usual. Returns the number of repeats added; 0 when the abort flag was seen,
/// -1 when memory is short (then the strokes after it are not anchored; the repeats added
/// stay and the ends are restored).
int32_t AnchorByScannerSimulation(LPic& picture, const LCvtCtx& context, double high, double low,
                                  int32_t repeat1, int32_t repeat2,
                                  int32_t* r_tooLong = nullptr) noexcept;
