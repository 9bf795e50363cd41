#pragma once

// The steps of a few Super Preview values that keys make: the fog and the graphics intensity
// through their forced states, the line width and the cloud mix around their ranges, and each
// back to its default. Pure functions of the record; the window sends the result to the values.

#include "preview/LSuperPreviewPars.h"

/// The values a key steps.
enum class LPreviewSteppedValue { Fog, Graphics, LineWidth, CloudMix };

/// `current` with `value` stepped by `x` (x > 0 up, else down):
/// - Fog: from not forced, forced on at 0.1 (down: both full); up, the intensity rises to full,
///   then the minimum, then the fog goes back to its default; down the reverse;
/// - Graphics: as the fog with the intensity alone;
/// - LineWidth (0.5..10) and CloudMix (0..1): past one end the value starts again at the other.
[[nodiscard]] LSuperPreviewPars SteppedPreviewValue(const LSuperPreviewPars& current,
                                                    LPreviewSteppedValue value, float x);

/// `current` with `value` back at its default: the fog and the graphics forced to their default
/// state at full intensity, the line width and the cloud mix at the reference record's.
[[nodiscard]] LSuperPreviewPars ResetPreviewValue(const LSuperPreviewPars& current,
                                                  LPreviewSteppedValue value);
