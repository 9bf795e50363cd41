#pragma once

// The Super Preview window's playback bar: a small resizable window with a position slider and
// six buttons. It gives its commands to the window through LSuperPreviewPlaybackCallback and is
// told the window's playback state through LSuperPreviewStatusCallback (both in
// LSuperPreviewPlaybackCallback.h); the window makes it on first use
// (LSuperPreview::ShowPlaybackControl) and keeps it until the window object goes. Closing it only
// hides it.
//
// Layout: the slider spans the width; Play, Stop, Back and Forward sit at the left and stay
// there; Prev and Next keep their distance to the right edge as the bar grows. The bar never
// gets narrower than its first size and never changes its height.
//
// Held Back and Forward: a 100 ms timer (id 1) runs for the bar's life and steps once per tick
// while either button is held down, on top of the single step of its click on release.

#include "platform/classlib/ControlWnds.h"
#include "platform/classlib/Dlg.h"
#include "previewwindow/LSuperPreviewPlaybackCallback.h"

/// The bar's template and controls.
inline constexpr UINT kPlaybackBarTemplateId = 2202;
inline constexpr UINT kPlaybackBarIconId = 2199;
inline constexpr int kPlaybackBarSliderId = 2261;
inline constexpr int kPlaybackBarPlayId = 2264;
inline constexpr int kPlaybackBarStopId = 2265;
inline constexpr int kPlaybackBarPrevId = 2266;
inline constexpr int kPlaybackBarNextId = 2267;
inline constexpr int kPlaybackBarBackId = 2268;
inline constexpr int kPlaybackBarForwardId = 2269;
/// The slider's range: 0 is the start of the stream, 1024 its end.
inline constexpr int kPlaybackBarSliderMax = 1024;
/// The repeat timer of held Back and Forward.
inline constexpr UINT_PTR kPlaybackBarTimerId = 1;
inline constexpr UINT kPlaybackBarRepeatMs = 100;

/// Invariants:
/// - `m_lastPosition` is the last position reported (-1 once the user moved the slider, so that
///   the next report always moves it again); `m_lastSliderValue` is the slider value last set
///   (-2 after the user moved it).
/// - The buttons and the slider show `m_lastState`, `m_canSkip` and `m_ready`; they are touched
///   only when one of these changes.
/// - `m_minSizeKnown` and `m_lastSizeKnown` hold from OnInitDialog on.
class CSuperPreviewPlaybackDlg : public CDialog, public LSuperPreviewStatusCallback {
public:
    explicit CSuperPreviewPlaybackDlg(CWnd* parent = nullptr) noexcept;

    /// The window's command interface (borrowed; null: commands are ignored).
    void SetCommandTarget(LSuperPreviewPlaybackCallback* target) noexcept { m_target = target; }

    // LSuperPreviewStatusCallback
    /// The bar's caption: the text, empty for an empty string.
    void SetTitle(const XAString<char>& title) override;
    void SetPlayState(int state, bool canSkip, bool ready) override {
        UpdateButtons(state, canSkip, ready);
    }
    /// Moves the slider to `position` (0..1, limited) when it changed; `available` is not shown.
    void SetPosition(float position, float available) override;

    /// Enables the buttons and the slider for play state `state` (1..4): in 1 and 2 the slider
    /// goes to 0 and only Play (in 2) is enabled; in 3 and 4 Stop is, Play only in 4, Back,
    /// Forward and the slider when `ready`, Prev and Next when `canSkip`. Any other state is only
    /// stored. Nothing when all three equal the last ones.
    void UpdateButtons(int state, bool canSkip, bool ready);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;

    [[nodiscard]] float LastPosition() const noexcept { return m_lastPosition; }
    [[nodiscard]] int LastSliderValue() const noexcept { return m_lastSliderValue; }

protected:
    void OnPlay();
    void OnStop();
    void OnBack();
    void OnForward();
    void OnPrev();
    void OnNext();
    void OnHScroll(UINT code, UINT position, CWnd* bar);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnSize(UINT kind, int cx, int cy);
    void OnClose();
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    CButton m_stop;
    CButton m_prev;
    CButton m_play;
    CButton m_next;
    CButton m_forward;
    CButton m_back;
    CSliderCtrl m_slider;
    LSuperPreviewPlaybackCallback* m_target = nullptr;
    int m_lastState = 0;
    bool m_ready = false;
    bool m_canSkip = false;
    float m_lastPosition = 0.0F;
    int m_lastSliderValue = 0;
    int m_minWidth = 0;
    int m_minHeight = 0;
    bool m_minSizeKnown = false;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    bool m_lastSizeKnown = false;
};
