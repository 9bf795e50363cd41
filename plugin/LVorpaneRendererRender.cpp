// The laser frames of a host frame: Render maps the host frame onto laser time and renders the
// laser frames that fall into it; UpdateFramePointBudget keeps a fixed-rate output in step.

#include "platform/host/Interface.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/defines/SaturatingCast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kTicksPerSecond = 4800.0;

/// x + 0.5 truncated toward zero, in double.
double RoundHalfUp(double x) {
    return std::trunc(x + 0.5);
}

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

int LVorpaneRenderer::Render(TimeValue t, Bitmap* bitmap, FrameRendParams& frp, HWND window,
                             RendProgressCallback* callback, ViewParams* view) {
    const auto renderFrame = [&](bool send, bool swf, TimeValue at) {
        if (RenderLaserFrame(send, swf, at, bitmap, frp, window, callback, view)) {
            return true;
        }
        ResetInteractiveResult();
        // The render did not run to its end: its files are kept apart (FinishOutputFiles).
        renderFailed = 1;
        return false;
    };
    Interface* core = GetCOREInterface();
    const bool sendLaser = !(swfActive != 0 && swfOnly != 0);
    bool swfPending = swfActive != 0;
    const int nth = core->GetRendNThFrame();
    double step = static_cast<double>(GetTicksPerFrame()) * (nth > 1 ? nth : 1);
    TimeValue tEnd = ClampTime(static_cast<double>(t) + step);

    customRangeActive = 0;
    timeScale = 1.0;
    if (previewRender == 0 && outputSettings.durationGiven != 0) {
        customRangeActive = 1;
        const Interval range = core->GetAnimRange();
        const double s = range.Start();
        const double len = std::max(static_cast<double>(range.End()) - s, 1.0);
        const double b = s + RoundHalfUp(len * outputSettings.timeRelStart);
        const double d = std::max(s + RoundHalfUp(len * outputSettings.timeRelEnd) - b, 1.0);
        const TimeValue m = ClampTime(b + d * (static_cast<double>(t) - s) / len);
        const TimeValue mEnd = ClampTime(b + d * (static_cast<double>(tEnd) - s) / len);
        timeScale = outputSettings.timeDuration / (d / kTicksPerSecond);
        if (!(timeScale > 0.0) || !std::isfinite(timeScale)) {
            timeScale = 1.0;
        }
        step = RoundHalfUp(step / timeScale);
        if (t == rendParams.firstFrame) {
            laserTimeBase = m;
            laserTime = m;
        }
        t = m;
        tEnd = mEnd;
    } else if (dynamicActive == 0 && fixedRateActive == 0) {
        laserTime = t;
    }

    if (customRangeActive == 0 && !(dynamicActive != 0 && sendLaser) && fixedRateActive == 0) {
        UpdateFramePointBudget();
        if (!renderFrame(sendLaser, swfPending, t)) {
            return 0;
        }
        laserTime = std::max(laserTime, tEnd);
        laserFrameCount += sendLaser ? 1 : 0;
        ++pacingFrameCount;
        pointsOutput += framePointBudget;
        ++hostFrameCount;
        return 1;
    }

    if (swfPending && dynamicActive != 0 && laserTime >= tEnd) {
        if (!renderFrame(false, true, t)) {
            return 0;
        }
        ++hostFrameCount;
        return 1;
    }

    // The SWF frame of dynamic pacing is the laser frame nearest to t, within a tenth of a host
    // frame.
    const double swfWindow = std::trunc(step / 10.0);
    while (laserTime < tEnd) {
        bool swfThis = false;
        if (swfPending) {
            if (dynamicActive != 0) {
                if (std::fabs(static_cast<double>(t) - laserTime) <= swfWindow) {
                    swfThis = true;
                    swfPending = false;
                } else if (laserTime >= t) {
                    if (!renderFrame(false, true, t)) {
                        return 0;
                    }
                    swfPending = false;
                }
            } else {
                swfThis = true;
            }
        }
        UpdateFramePointBudget();
        if (!renderFrame(sendLaser, swfThis, laserTime)) {
            return 0;
        }
        laserFrameCount += sendLaser ? 1 : 0;
        ++pacingFrameCount;

        double x = 0.0;
        if (dynamicActive != 0) {
            if (displayedPointCount <= 0) {
                // Nothing was displayed, so the laser's clock cannot tell when the next frame is
                // due: the host frame ends here, and the clock goes on from its end.
                x = static_cast<double>(pointsOutput) * kTicksPerSecond /
                    (cvtPars.o_scp_freq * 1000.0);
                if (customRangeActive != 0) {
                    x /= timeScale;
                }
                laserTime = std::max(laserTime, tEnd);
                laserTimeBase = ClampTime(static_cast<double>(laserTime) - RoundHalfUp(x));
                continue;
            }
            pointsOutput += displayedPointCount;
            x = static_cast<double>(pointsOutput) * kTicksPerSecond / (cvtPars.o_scp_freq * 1000.0);
        } else {
            pointsOutput += framePointBudget;
            if (customRangeActive == 0 && fixedRateActive == 0) {
                laserTime = std::max(laserTime, tEnd);
                continue;
            }
            x = static_cast<double>(pacingFrameCount) * kTicksPerSecond / effectiveFrameRate;
        }
        if (customRangeActive != 0) {
            x /= timeScale;
        }
        // Each laser frame moves the laser time on by at least one tick: a frame at the same
        // tick would show the same picture, and a loop that never moves on would never end. The
        // base follows such a step, so that the frames after it count from there.
        const double next = static_cast<double>(laserTimeBase) + RoundHalfUp(x);
        if (next > laserTime) {
            laserTime = ClampTime(next);
        } else {
            laserTime = ClampTime(static_cast<double>(laserTime) + 1.0);
            laserTimeBase = ClampTime(static_cast<double>(laserTime) - RoundHalfUp(x));
        }
    }

    if (swfPending && dynamicActive != 0) {
        if (!renderFrame(false, true, t)) {
            return 0;
        }
    }
    ++hostFrameCount;
    return 1;
}

void LVorpaneRenderer::UpdateFramePointBudget() {
    if (dynamicActive != 0) {
        framePointBudget = 0;
        return;
    }
    const double rate = cvtPars.o_scp_freq * 1000.0;
    const int64_t perFrame = SaturateToInt64(RoundHalfUp(rate / effectiveFrameRate));
    double elapsed = static_cast<double>(laserTime) - laserTimeBase;
    if (customRangeActive != 0) {
        elapsed *= timeScale;
    }
    const int64_t due = SaturateToInt64(RoundHalfUp(rate * elapsed / kTicksPerSecond));
    const double budget = static_cast<double>(due) - static_cast<double>(pointsOutput) +
                          static_cast<double>(perFrame);
    framePointBudget = SaturateToInt32(budget);
}
