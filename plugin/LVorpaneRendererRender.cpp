// The laser frames of a host frame: Render maps the host frame onto laser time and renders the
// laser frames that fall into it; UpdateFramePointBudget keeps a fixed-rate output in step.

#include "platform/host/Interface.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/base/SaturatingCast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

/// `value` as a 32-bit time, limited to its range (NaN: 0).
TimeValue ClampTime(double value) {
    return SaturateToInt32(value);
}

/// `value` truncated toward zero and limited to the 64-bit range (NaN: 0).
int64_t SaturateToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kLimit = 9223372036854775807.0; // 2^63, the first value beyond the range
    if (value >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

} // namespace

// One host frame as the pacing sees it: its laser time span [t, tEnd) (mapped into the custom
// range on that timeline) and its length `step`, whether its frames go to the laser, and what
// RenderLaserFrame is given besides.
struct LVorpaneRenderer::HostFrame {
    TimeValue t = 0;
    TimeValue tEnd = 0;
    double step = 0.0;
    bool sendLaser = true;
    bool swf = false;
    Bitmap* bitmap = nullptr;
    const FrameRendParams* frp = nullptr;
    HWND window = nullptr;
    RendProgressCallback* progress = nullptr;
    const ViewParams* view = nullptr;
};

int LVorpaneRenderer::Render(TimeValue t, Bitmap* bitmap, FrameRendParams& frp, HWND window,
                             RendProgressCallback* callback, ViewParams* view) {
    LRenderState& state = renderState;
    HostFrame frame;
    frame.bitmap = bitmap;
    frame.frp = &frp;
    frame.window = window;
    frame.progress = callback;
    frame.view = view;
    // The frames of an SWF-only render are neither sent nor counted.
    frame.sendLaser = !state.outputs.IsOnly(LRenderOutput::Swf);
    frame.swf = state.outputs.Has(LRenderOutput::Swf);
    const int nth = GetCOREInterface()->GetRendNThFrame();
    frame.step = static_cast<double>(GetTicksPerFrame()) * (nth > 1 ? nth : 1);
    frame.t = t;
    frame.tEnd = ClampTime(static_cast<double>(t) + frame.step);

    if (state.timeline == LLaserTimeline::CustomRange) {
        const LCustomRange& range = state.customRange;
        const auto map = [&range](double time) {
            return ClampTime(range.partStart +
                             range.partLength * (time - range.start) / range.length);
        };
        frame.t = map(t);
        frame.tEnd = map(static_cast<double>(frame.tEnd));
        frame.step = RoundHalfUp(frame.step / state.timeScale);
        if (t == state.rendParams.firstFrame) {
            state.laserTimeBase = frame.t;
            state.laserTime = frame.t;
        }
    }

    switch (state.pacing) {
    case LLaserPacing::Simple:
        state.laserTime = frame.t;
        return RenderSimple(frame);
    case LLaserPacing::FixedRate:
        return RenderAtRate(frame);
    case LLaserPacing::Dynamic:
        if (!frame.sendLaser && state.timeline == LLaserTimeline::HostTime) {
            // Nothing goes to the laser, so its output cannot pace the frames.
            return RenderSimple(frame);
        }
        return RenderDynamic(frame);
    }
    return 0;
}

bool LVorpaneRenderer::RenderPacedFrame(const HostFrame& frame, bool writeSwf, TimeValue at) {
    if (RenderLaserFrame(frame.sendLaser, writeSwf, at, frame.bitmap, *frame.frp, frame.window,
                         frame.progress, frame.view)) {
        return true;
    }
    ResetInteractiveResult();
    // The render did not run to its end: its files are kept apart (FinishOutputFiles).
    renderState.failed = true;
    return false;
}

bool LVorpaneRenderer::RenderSwfFrame(const HostFrame& frame) {
    HostFrame swfOnly = frame;
    swfOnly.sendLaser = false;
    return RenderPacedFrame(swfOnly, true, frame.t);
}

int LVorpaneRenderer::RenderSimple(const HostFrame& frame) {
    LRenderState& state = renderState;
    UpdateFramePointBudget();
    if (!RenderPacedFrame(frame, frame.swf, frame.t)) {
        return 0;
    }
    state.laserTime = std::max(state.laserTime, frame.tEnd);
    state.laserFrameCount += frame.sendLaser ? 1 : 0;
    ++state.pacingFrameCount;
    state.pointsOutput += state.framePointBudget;
    ++state.hostFrameCount;
    return 1;
}

int LVorpaneRenderer::RenderAtRate(const HostFrame& frame) {
    LRenderState& state = renderState;
    // Every laser frame of the host frame is an SWF frame.
    while (state.laserTime < frame.tEnd) {
        UpdateFramePointBudget();
        if (!RenderPacedFrame(frame, frame.swf, state.laserTime)) {
            return 0;
        }
        state.laserFrameCount += frame.sendLaser ? 1 : 0;
        ++state.pacingFrameCount;
        state.pointsOutput += state.framePointBudget;
        AdvanceLaserTime(static_cast<double>(state.pacingFrameCount) * kTicksPerSecond /
                         state.effectiveFrameRate / state.timeScale);
    }
    ++state.hostFrameCount;
    return 1;
}

int LVorpaneRenderer::RenderDynamic(const HostFrame& frame) {
    LRenderState& state = renderState;
    bool swfPending = frame.swf;
    if (swfPending && state.laserTime >= frame.tEnd) {
        // The laser is ahead of the whole host frame: only its SWF frame.
        if (!RenderSwfFrame(frame)) {
            return 0;
        }
        ++state.hostFrameCount;
        return 1;
    }

    // The SWF frame is the laser frame nearest to t, within a tenth of a host frame.
    const double swfWindow = std::trunc(frame.step / 10.0);
    const double pointRate = cvtPars.o_scp_freq * 1000.0;
    while (state.laserTime < frame.tEnd) {
        bool swfThis = false;
        if (swfPending) {
            if (std::fabs(static_cast<double>(frame.t) - state.laserTime) <= swfWindow) {
                swfThis = true;
                swfPending = false;
            } else if (state.laserTime >= frame.t) {
                if (!RenderSwfFrame(frame)) {
                    return 0;
                }
                swfPending = false;
            }
        }
        UpdateFramePointBudget();
        if (!RenderPacedFrame(frame, swfThis, state.laserTime)) {
            return 0;
        }
        state.laserFrameCount += frame.sendLaser ? 1 : 0;
        ++state.pacingFrameCount;

        const int32_t displayed = renderResult.displayedPointCount;
        if (displayed <= 0) {
            // Nothing was displayed, so the laser's clock cannot tell when the next frame is
            // due: the host frame ends here, and the clock goes on from its end.
            const double x = static_cast<double>(state.pointsOutput) * kTicksPerSecond / pointRate /
                             state.timeScale;
            state.laserTime = std::max(state.laserTime, frame.tEnd);
            state.laserTimeBase = ClampTime(static_cast<double>(state.laserTime) - RoundHalfUp(x));
            continue;
        }
        state.pointsOutput += displayed;
        AdvanceLaserTime(static_cast<double>(state.pointsOutput) * kTicksPerSecond / pointRate /
                         state.timeScale);
    }

    if (swfPending && !RenderSwfFrame(frame)) {
        return 0;
    }
    ++state.hostFrameCount;
    return 1;
}

void LVorpaneRenderer::AdvanceLaserTime(double x) {
    LRenderState& state = renderState;
    // Each laser frame moves the laser time on by at least one tick: a frame at the same tick
    // would show the same picture, and a loop that never moves on would never end. The base
    // follows such a step, so that the frames after it count from there.
    const double next = static_cast<double>(state.laserTimeBase) + RoundHalfUp(x);
    if (next > state.laserTime) {
        state.laserTime = ClampTime(next);
    } else {
        state.laserTime = ClampTime(static_cast<double>(state.laserTime) + 1.0);
        state.laserTimeBase = ClampTime(static_cast<double>(state.laserTime) - RoundHalfUp(x));
    }
}

void LVorpaneRenderer::UpdateFramePointBudget() {
    LRenderState& state = renderState;
    if (state.pacing == LLaserPacing::Dynamic) {
        state.framePointBudget = 0;
        return;
    }
    const double rate = cvtPars.o_scp_freq * 1000.0;
    const int64_t perFrame = SaturateToInt64(RoundHalfUp(rate / state.effectiveFrameRate));
    const double elapsed =
        (static_cast<double>(state.laserTime) - state.laserTimeBase) * state.timeScale;
    const int64_t due = SaturateToInt64(RoundHalfUp(rate * elapsed / kTicksPerSecond));
    const double budget = static_cast<double>(due) - static_cast<double>(state.pointsOutput) +
                          static_cast<double>(perFrame);
    state.framePointBudget = SaturateToInt32(budget);
}
