#pragma once

// The frame clock and overlay of the Super Preview window: the frame timer's id, the frame
// statistics (the step since the last frame, the PC rate and its average, the laser rate), the
// fog offsets, the time of the last view edit, the overlay's switches and the text it shows
// (the frame info text, the driver's identity texts and the GL info level).
//
// Invariants:
// - The frame step lies in [0, kPreviewLongestFrameStep]; the first frame's step is 0.
// - The fog offsets stay in [0, 1) whatever the speed, direction or step.
// - The rates shown lie in [0, kPreviewHighestRate].
// - The GL info level lies in 0..2; the timer id is 0 exactly while the timer does not run.
// - The frame info text is emptied when a frame renders and built again by its steps, lines
//   parted by '\r'.

#include "platform/gdi/UiTypes.h"

#include <optional>
#include <string>

/// The overlay's switches ("DisplayInfos", "DisplayInfosPcFps", "DisplayInfosLaserFps" and the
/// time code of the Z-buffered view).
enum class LPreviewOverlayItem { Infos, PcFps, LaserFps, ZdvTimecode };

/// Where the frame cycle is: a frame was begun and not yet rendered, or rendered.
enum class LPreviewFramePhase { Begun, Rendered };

/// The id of the frame timer and its period in milliseconds.
inline constexpr UINT_PTR kSuperPreviewTimerId = 1;
inline constexpr UINT kSuperPreviewTimerPeriod = 10;

class LPreviewFrameClock {
public:
    /// The tick clock (1/100 s) the frame cycle reads; GetSysTicks for null.
    void SetTickSource(int (*ticks)()) noexcept;
    [[nodiscard]] int Now() const;

    // --- Frame statistics ---
    /// Begins a frame at tick `time` (below 0: now): its step, the PC rate and its average, and
    /// a restart of the laser rate after a pause. The frame's image duration starts at 0.
    void BeginFrame(int time);
    /// Moves the fog offsets by the frame step at `speed` (per second) in the direction of the
    /// angles `a` (from the z axis) and `b` (about it), in radians; each wrapped into [0, 1).
    void AdvanceFog(float a, float b, float speed) noexcept;
    /// The frame's longest image, in seconds (raised by the image drawing).
    void RaiseImageDuration(float seconds) noexcept;
    /// Takes the frame's image duration into the laser rate; a frame without images clears it.
    void AccumulateLaserRate() noexcept;
    void MarkRendered() noexcept { m_phase = LPreviewFramePhase::Rendered; }
    [[nodiscard]] bool IsFrameRendered() const noexcept {
        return m_phase == LPreviewFramePhase::Rendered;
    }
    [[nodiscard]] float GetFrameStep() const noexcept { return m_frameStep; }
    [[nodiscard]] float GetPcRate() const noexcept { return m_pcRate; }
    [[nodiscard]] float GetAveragedPcRate() const noexcept { return m_averagedPcRate; }
    [[nodiscard]] float GetLaserRate() const noexcept { return m_laserRate; }
    [[nodiscard]] float GetImageDuration() const noexcept { return m_imageDuration; }
    [[nodiscard]] const float* GetFogOffset() const noexcept { return m_fogOffset; }

    // --- The frame timer ---
    [[nodiscard]] UINT_PTR GetTimerId() const noexcept { return m_timerId; }
    [[nodiscard]] bool IsTimerRunning() const noexcept { return m_timerId != 0; }
    void SetTimerId(UINT_PTR id) noexcept { m_timerId = id; }
    /// The timer's tick is not re-entered: false while one is handled, else true and the tick
    /// counts as handled until LeaveTimer.
    [[nodiscard]] bool EnterTimer() noexcept;
    void LeaveTimer() noexcept { m_inTimer = false; }

    // --- Edit time ---
    /// An edit of the view now: its values show for kPreviewEditShowTicks.
    void MarkEdit() { m_editTime = Now(); }
    /// Ends an edit display shown for longer than kPreviewEditShowTicks.
    void ExpireEdit();
    [[nodiscard]] int GetEditTime() const noexcept { return m_editTime; }
    [[nodiscard]] bool IsEditShown() const noexcept { return m_editTime != 0; }

    // --- Notice ---
    /// A notice for the user, its lines separated by '\r' (Windows-1252), shown in the overlay
    /// from now on for kPreviewNoticeShowTicks, whether the overlay's infos are on or not.
    void ShowNotice(std::string text);
    [[nodiscard]] bool IsNoticeShown() const noexcept { return m_noticeTime != 0; }
    /// The notice goes at once (a screenshot is not to show it).
    void EndNotice() noexcept {
        m_noticeTime = 0;
        m_notice.clear();
    }
    [[nodiscard]] const std::string& GetNotice() const noexcept { return m_notice; }

    // --- Overlay ---
    [[nodiscard]] bool IsShown(LPreviewOverlayItem item) const noexcept;
    void Show(LPreviewOverlayItem item, bool on) noexcept;
    /// The three overlay switches ("DisplayInfos", "DisplayInfosPcFps", "DisplayInfosLaserFps").
    void ShowInfos(bool infos, bool pcFps, bool laserFps) noexcept {
        Show(LPreviewOverlayItem::Infos, infos);
        Show(LPreviewOverlayItem::PcFps, pcFps);
        Show(LPreviewOverlayItem::LaserFps, laserFps);
    }
    /// 0 none, 1 the GL info line, 2 also the extension lines; clamped into 0..2.
    void SetGlInfoLevel(int level) noexcept;
    [[nodiscard]] int GetGlInfoLevel() const noexcept { return m_glInfoLevel; }
    /// The driver's vendor, renderer, version and extension texts: the GL info line and the
    /// extension lines follow from them.
    void SetDriverTexts(std::string vendor, std::string renderer, std::string version,
                        std::string extensions);
    [[nodiscard]] const std::string& GetGlInfoLine() const noexcept { return m_glInfoLine; }
    [[nodiscard]] const std::string& GetExtensionLines() const noexcept { return m_extensionLines; }
    /// The frame info text: emptied, a line of its own, or text joined to the last line.
    void ClearInfo() noexcept { m_frameInfo.clear(); }
    void AppendInfoLine(const std::string& line);
    void AppendInfo(const char* text) { m_frameInfo += text; }
    [[nodiscard]] const std::string& GetFrameInfoText() const noexcept { return m_frameInfo; }

private:
    int (*m_ticks)() = nullptr;
    UINT_PTR m_timerId = 0;
    bool m_inTimer = false;
    // frame statistics
    LPreviewFramePhase m_phase = LPreviewFramePhase::Begun;
    int m_frameCounter = 0;
    std::optional<int> m_lastFrameTime;
    float m_frameStep = 0.0F;
    int m_lastRealTick = 0;
    float m_pcRate = 0.0F;
    int m_averageStartCount = 0;
    int m_averageStartTick = 0;
    float m_averagedPcRate = 0.0F;
    bool m_laserRestart = false;
    int m_previousFrameTick = 0;
    float m_imageDuration = 0.0F;
    float m_accumulatedDuration = 0.0F;
    int m_accumulatedCount = 0;
    float m_laserRate = 0.0F;
    float m_fogOffset[3] = {0.0F, 0.0F, 0.0F};
    // edit time: the tick of the last view edit, 0 none
    int m_editTime = 0;
    // The notice shown and when it was asked for; 0: none shown.
    std::string m_notice;
    int m_noticeTime = 0;
    // overlay
    bool m_displayInfos = true;
    bool m_displayInfosPcFps = false;
    bool m_displayInfosLaserFps = true;
    bool m_displayInfosZdvTimecode = false;
    std::string m_frameInfo;
    // OpenGL identity
    std::string m_vendor;
    std::string m_renderer;
    std::string m_version;
    std::string m_extensions;
    int m_glInfoLevel = 0;
    std::string m_glInfoLine;
    std::string m_extensionLines;
};
