/*
 * Turns tick readings, in hundredths of a second, into the figures a preview frame is drawn with.
 * BeginFrame opens a frame, fixes the step that AdvanceFog scales its movement by, and zeroes the
 * image duration. RaiseImageDuration then lifts that duration and AccumulateLaserRate folds it
 * into the laser rate, so these calls belong after BeginFrame and in that order. The edit and
 * notice displays run on the same clock, where a stored tick of 0 means nothing is shown.
 */
#include "previewwindow/LPreviewFrameClock.h"

#include "previewwindow/PreviewTolerances.h"
#include "previewwindow/PreviewWindowMath.h"
#include "system/tasks/SysTime.h"

#include <cmath>
#include <cstdlib>
#include <utility>

void LPreviewFrameClock::SetTickSource(int (*ticks)()) noexcept {
    m_ticks = ticks;
}

int LPreviewFrameClock::Now() const {
    return m_ticks != nullptr ? m_ticks() : GetSysTicks();
}

// The step follows the caller's time, while the rates and the pause test follow the real tick, so
// a supplied time changes the movement but not the measured rates.
void LPreviewFrameClock::BeginFrame(int time) {
    m_phase = LPreviewFramePhase::Begun;
    ++m_frameCounter;
    const int now = Now();
    if (time < 0) {
        time = now;
    }
    // The optional tells a first frame from one at tick 0. Times 250 and then 254 give a step of
    // 0.04 s.
    float step = m_lastFrameTime ? static_cast<float>(time - *m_lastFrameTime) / 100.0F : 0.0F;
    if (!(step > 0.0F)) {
        step = 0.0F;
    }
    m_frameStep = step > kPreviewLongestFrameStep ? kPreviewLongestFrameStep : step;
    m_lastFrameTime = time;

    const float d = static_cast<float>(std::abs(now - m_lastRealTick)) / 100.0F;
    m_lastRealTick = now;
    // Two frames on the same tick give d = 0, which must take the first branch instead of dividing
    // by zero.
    m_pcRate = d <= kPreviewShortestFrameSeconds ? kPreviewHighestRate : 1.0F / d;

    if (m_averageStartTick == 0) {
        m_averageStartCount = m_frameCounter;
        m_averageStartTick = now;
        m_averagedPcRate = m_pcRate;
    } else if (std::abs(now - m_averageStartTick) > kPreviewRateWindowTicks) {
        const int frames = m_frameCounter - m_averageStartCount;
        const int ticks = std::abs(now - m_averageStartTick);
        m_averageStartCount = m_frameCounter;
        m_averageStartTick = now;
        // Ticks are scaled to seconds here: 30 frames in 120 ticks give 25 per second.
        m_averagedPcRate = ticks > 0
                               ? static_cast<float>(frames) * 100.0F / static_cast<float>(ticks)
                               : kPreviewHighestRate;
    }

    m_imageDuration = 0.0F;
    m_laserRestart = false;
    // After a long gap the old sums no longer describe the display. The flag lets
    // AccumulateLaserRate publish a rate from this frame's image alone, without waiting for its
    // window to fill.
    if (std::abs(now - m_previousFrameTick) > kPreviewRateWindowTicks) {
        m_laserRestart = true;
        m_accumulatedDuration = 0.0F;
        m_accumulatedCount = 0;
        m_laserRate = 0.0F;
    }
    m_previousFrameTick = now;
}

void LPreviewFrameClock::AdvanceFog(float a, float b, float speed) noexcept {
    const float v = speed;
    // The three direction factors form a unit vector, so the angles change only the direction and
    // not the distance moved before wrapping.
    m_fogOffset[0] = WrapPreviewFogOffset(m_fogOffset[0], m_frameStep * std::cos(a) * v);
    m_fogOffset[1] =
        WrapPreviewFogOffset(m_fogOffset[1], m_frameStep * std::sin(a) * std::cos(b) * v);
    m_fogOffset[2] =
        WrapPreviewFogOffset(m_fogOffset[2], m_frameStep * std::sin(a) * std::sin(b) * v);
}

void LPreviewFrameClock::RaiseImageDuration(float seconds) noexcept {
    if (seconds > m_imageDuration) {
        m_imageDuration = seconds;
    }
}

void LPreviewFrameClock::AccumulateLaserRate() noexcept {
    const float d = m_imageDuration;
    if (d > 0.0F) {
        m_accumulatedDuration += d;
        ++m_accumulatedCount;
        // Until the window is passed the previous rate stands. Durations of 0.02, 0.03 and 0.05 s
        // give 3 / 0.1 = 30 per second.
        if (m_laserRestart || m_accumulatedDuration > kPreviewLaserRateWindowSeconds) {
            const float rate = static_cast<float>(m_accumulatedCount) / m_accumulatedDuration;
            m_laserRate = rate > kPreviewHighestRate ? kPreviewHighestRate : rate;
            m_accumulatedDuration = 0.0F;
            m_accumulatedCount = 0;
        }
    } else {
        m_accumulatedDuration = 0.0F;
        m_accumulatedCount = 0;
        m_laserRate = 0.0F;
    }
}

// Only a caller that got true may call LeaveTimer; otherwise a tick still being handled could be
// entered again.
bool LPreviewFrameClock::EnterTimer() noexcept {
    if (m_inTimer) {
        return false;
    }
    m_inTimer = true;
    return true;
}

void LPreviewFrameClock::ShowNotice(std::string text) {
    m_notice = std::move(text);
    // 0 stands for none.
    const int now = Now();
    m_noticeTime = now != 0 ? now : 1;
}

// Nothing expires by itself, so this has to be called regularly. The distance is absolute, so a
// clock that falls far back also ends a display.
void LPreviewFrameClock::ExpireEdit() {
    if (m_editTime != 0 && std::abs(Now() - m_editTime) > kPreviewEditShowTicks) {
        m_editTime = 0;
    }
    if (m_noticeTime != 0 && std::abs(Now() - m_noticeTime) > kPreviewNoticeShowTicks) {
        m_noticeTime = 0;
        m_notice.clear();
    }
}

bool LPreviewFrameClock::IsShown(LPreviewOverlayItem item) const noexcept {
    switch (item) {
    case LPreviewOverlayItem::Infos:
        return m_displayInfos;
    case LPreviewOverlayItem::PcFps:
        return m_displayInfosPcFps;
    case LPreviewOverlayItem::LaserFps:
        return m_displayInfosLaserFps;
    case LPreviewOverlayItem::ZdvTimecode:
        return m_displayInfosZdvTimecode;
    }
    return false;
}

void LPreviewFrameClock::Show(LPreviewOverlayItem item, bool on) noexcept {
    switch (item) {
    case LPreviewOverlayItem::Infos:
        m_displayInfos = on;
        return;
    case LPreviewOverlayItem::PcFps:
        m_displayInfosPcFps = on;
        return;
    case LPreviewOverlayItem::LaserFps:
        m_displayInfosLaserFps = on;
        return;
    case LPreviewOverlayItem::ZdvTimecode:
        m_displayInfosZdvTimecode = on;
        return;
    }
}

void LPreviewFrameClock::SetGlInfoLevel(int level) noexcept {
    m_glInfoLevel = level < 0 ? 0 : (level > 2 ? 2 : level);
}

void LPreviewFrameClock::SetDriverTexts(std::string vendor, std::string renderer,
                                        std::string version, std::string extensions) {
    m_vendor = std::move(vendor);
    m_renderer = std::move(renderer);
    m_version = std::move(version);
    m_extensions = std::move(extensions);
    // Built from the members, because the parameters have already been moved from.
    m_glInfoLine = m_vendor + " " + m_renderer + " " + m_version;
    m_extensionLines = WrapPreviewExtensionLines(m_extensions.c_str());
}

void LPreviewFrameClock::AppendInfoLine(const std::string& line) {
    // The separator goes before a new line, not after the old one, so AppendInfo can still extend
    // the last line.
    if (!m_frameInfo.empty()) {
        m_frameInfo += '\r';
    }
    m_frameInfo += line;
}
