#pragma once

// The thresholds of the Super Preview window, in one place so that one threshold means one thing
// everywhere: when a light counts as on, when a length or a size counts as none, how long the
// overlay's rates average and how long an edit shows. Values the user tunes are preview
// parameters, not constants; these are the fixed ones that decide the edge cases.

/// An intensity above this is visible: a fog, beam, graphics or beam-table set at or below it
/// draws nothing, the test plane shows no fog, and fog at or below it does not keep the frame
/// timer running (it cannot move anything the eye sees).
inline constexpr float kPreviewVisibleIntensity = 0.001F;

/// Whether `intensity` is visible (above kPreviewVisibleIntensity).
[[nodiscard]] constexpr bool IsPreviewIntensityVisible(float intensity) noexcept {
    return intensity > kPreviewVisibleIntensity;
}

/// A line shorter than this keeps its length instead of a unit direction, and a beam depth
/// below it has no far plane: dividing by it would only magnify rounding.
inline constexpr float kPreviewShortestLength = 1e-6F;

/// A speed ratio below this gives the largest dynamic graphics factor, kPreviewLargestSpeedFactor,
/// instead of its inverse.
inline constexpr float kPreviewLeastSpeedRatio = 0.001F;
inline constexpr float kPreviewLargestSpeedFactor = 1000.0F;

/// A projector dot smaller than this (in view units) is not drawn; nor is one whose brightest
/// colour component is below kPreviewDarkDot.
inline constexpr float kPreviewLeastDotSize = 0.0001F;
inline constexpr float kPreviewDarkDot = 0.001F;

/// The keys' intensity steps: a value above kPreviewStepFull is at the top of its range, one
/// below kPreviewStepEmpty at the bottom, so that the next step starts again.
inline constexpr float kPreviewStepFull = 0.999F;
inline constexpr float kPreviewStepEmpty = 0.001F;
/// A wrapped step past one end of its range by more than this starts at the other end.
inline constexpr float kPreviewStepWrapSlack = 0.001F;

/// The wheel's zoom: a size below kPreviewZoomFineBelow moves by kPreviewZoomFineStep per notch
/// (a factor would never leave 0); a zoomed size never drops below kPreviewShortestLength.
inline constexpr float kPreviewZoomFineBelow = 0.01F;
inline constexpr float kPreviewZoomFineStep = 0.001F;

/// The overlay's rates: a frame interval at or below this many seconds gives the highest rate,
/// and no rate shown is above kPreviewHighestRate.
inline constexpr float kPreviewShortestFrameSeconds = 0.001F;
inline constexpr float kPreviewHighestRate = 999.9F;
/// The PC rate averages over windows of more than this many ticks (1/100 s); a frame that comes
/// later than that after the one before restarts the laser rate.
inline constexpr int kPreviewRateWindowTicks = 24;
/// The laser rate is taken over images of more than this many seconds.
inline constexpr float kPreviewLaserRateWindowSeconds = 0.25F;
/// The longest step of the frame clock, in seconds: larger steps (a long pause, a clock that
/// jumps) would only spin the fog without showing anything.
inline constexpr float kPreviewLongestFrameStep = 1.0F;

/// An edit of the view shows its values in the overlay for this many ticks (1/100 s).
inline constexpr int kPreviewEditShowTicks = 100;
/// A notice for the user (where a screenshot went) shows in the overlay for this many ticks.
inline constexpr int kPreviewNoticeShowTicks = 500;
/// An edited size or position that differs from its neutral value by more than this is shown.
inline constexpr float kPreviewInfoValueTolerance = 1e-6F;

/// The near and far planes of the perspective projection (the picture lies at distance 1).
inline constexpr double kPreviewNearPlane = 0.001;
inline constexpr double kPreviewFarPlane = 10.0;

/// A press becomes a drag once the pointer is this many pixels away on an axis, or when it moves
/// later than kPreviewDragDelay milliseconds (message time) after the press.
inline constexpr int kPreviewDragDistance = 16;
inline constexpr int kPreviewDragDelay = 333;

/// Ticks a shown cursor stays without a move before it is hidden in full screen (2 s).
inline constexpr int kPreviewCursorHideDelay = 200;
/// A shown cursor moved by more than this many pixels on an axis starts its time again.
inline constexpr int kPreviewCursorJitter = 2;
/// A hidden cursor moved by more than this many pixels from where it rests comes back.
inline constexpr int kPreviewCursorReveal = 32;
/// A hidden cursor that keeps moving for more than this many ticks rests where it is.
inline constexpr int kPreviewCursorRest = 25;
