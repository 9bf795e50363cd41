#pragma once

// The scanner model of the scanner-simulation anchors (`LPic::SimulateScanner` and the anchor
// passes built on it, declared in LPic.h and defined in ScannerSimulationAnchors.cpp).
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

/// What `LPic::AnchorStrokeByScanSim` returns when a simulation would exceed kMaxScanSimPoints.
inline constexpr int32_t kScanSimTooLong = -2;

/// The notice of a conversion in which strokes got no scanner-simulation anchors because their
/// simulation would have exceeded kMaxScanSimPoints (a format with the number of strokes); the
/// picture goes out with the other strokes anchored.
inline constexpr const char* kScanSimCapNotice =
    "Scanner-simulation anchors were left out on %d stroke(s): a simulation would have had more "
    "than 16777216 points.";
