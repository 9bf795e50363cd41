#pragma once

// The steps of a few Super Preview values that keys make (the window sends the result to the
// values): the fog and the graphics intensity through their forced states, the line width and
// the cloud mix around their ranges, and each back to its default. Pure functions of the record.

#include "preview/LSuperPreviewPars.h"

/// `current` with the fog forced to its default state: forced (2), intensity and minimum full.
[[nodiscard]] LSuperPreviewPars ResetFog(const LSuperPreviewPars& current);
/// `current` with the fog stepped by `x` (x >= 0 up, else down): from not forced (1), forced on
/// at 0.1 (down: both full); up, the intensity rises to full, then the minimum, then the fog goes
/// back to ResetFog; down the reverse.
[[nodiscard]] LSuperPreviewPars StepFog(const LSuperPreviewPars& current, float x);
/// `current` with the graphics forced to their default state at full intensity.
[[nodiscard]] LSuperPreviewPars ResetGraphics(const LSuperPreviewPars& current);
/// `current` with the graphics intensity stepped by `x` as StepFog steps the fog's intensity.
[[nodiscard]] LSuperPreviewPars StepGraphics(const LSuperPreviewPars& current, float x);
/// `current` with the line width (the cloud mix) at the reference record's.
[[nodiscard]] LSuperPreviewPars ResetLineWidth(const LSuperPreviewPars& current);
[[nodiscard]] LSuperPreviewPars ResetCloudMix(const LSuperPreviewPars& current);
/// `current` with the line width (0.5..10) or the cloud mix (0..1) stepped by `x`; past one end
/// the value starts again at the other.
[[nodiscard]] LSuperPreviewPars StepLineWidth(const LSuperPreviewPars& current, float x);
[[nodiscard]] LSuperPreviewPars StepCloudMix(const LSuperPreviewPars& current, float x);
