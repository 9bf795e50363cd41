#pragma once

// The spinners: owner-drawn buttons that step numeric values with the mouse and never show the
// value (an edit field bound to the same path sits beside them).
//
// LSpin steps one value. Geometry of a control w x h (client pixels):
//
//     +-----------+  0
//     |  upper    |  click: +100 units, held: +100 every 40 ms after more than 0.5 s
//     |-----------|  h/2 - 1  \ the middle band: a press drags at once
//     |-----------|  h/2      /
//     |  lower    |  click: -100 units, held: -100 every 40 ms after more than 0.5 s
//     +-----------+  h
//
// A held half that moves 7 px or more vertically, or a press in the middle band, drags: 10
// units a pixel (up increases), the pointer hidden and put back at the centre after every
// movement, so the drag never reaches the screen's edge. LSpinXY drags two values at once (x and
// y), in its linked mode keeping their proportion.
//
// Every message is a step (operation 6) to field 1, flags 0x10009 with the phase (0x300 the
// first message of a click, 0x200 the following ones, 0x400 the end) and 0x1000 for a fine step
// (middle button held or control key down; never on the end). The movement goes out in 1/65536
// units through a per-control accumulator that the value leaves holding what it did not use;
// the control never resets it, so a fraction left by one gesture carries into the next.
//
// Invariants:
// - The pointer is hidden once per drag and shown once at its end, at the control's centre.
// - A value disabled during a gesture leaves the control enabled until the gesture ends.
// - Every gesture that sent a first or intermediate message ends with the end message, also
//   when the window is destroyed in the middle of it.
// User-interface thread only.

#include "dialogs/LSpinButton.h"

#include <cstdint>

/// The flag word of the spinners' steps without its phase: quiet, by the user, plus 0x1.
inline constexpr uint32_t kSpinStepFlags = 0x10009;
/// The flag word of a batch around the two-axis spinner's sends.
inline constexpr uint32_t kSpinBatchFlags = 0x10400;
/// Movement units of one click or repeat, and of one pixel of drag.
inline constexpr int32_t kSpinClickUnits = 100;
inline constexpr int32_t kSpinPixelUnits = 10;
/// The repeat timer: its id when none is stored, and its period in milliseconds.
inline constexpr UINT_PTR kSpinRepeatTimerId = 2;
inline constexpr UINT kSpinRepeatPeriodMs = 40;
/// Ticks of 1/100 s a held half waits before it repeats (strictly more than this).
inline constexpr int kSpinRepeatDelayTicks = 50;
/// Vertical pixels a held half may move and still repeat; one more switches to a drag.
inline constexpr int kSpinDragThreshold = 6;

/// The flag word of a spinner step: the phase from `first` and `last`, 0x1000 when `fine`.
[[nodiscard]] uint32_t SpinStepFlags(bool fine, bool first, bool last) noexcept;

/// Adds `units` (movement units) to the accumulator `carry` in 1/65536 units, saturating at the
/// ends of the 32-bit range (a value that refuses every change never consumes it).
void AddSpinMovement(int32_t& carry, int32_t units) noexcept;

/// The client centre of a spinner window (w / 2, h / 2).
[[nodiscard]] CPoint SpinCentre(const CWnd& window);

/// Moves the screen pointer to the spinner's centre (its WM_MOUSEMOVE is queued).
void MoveSpinPointerToCentre(const CWnd& window);

class LSpin : public LSpinButton {
public:
    /// Enabled when the value is; a value disabled during a repeat or a drag keeps the control
    /// enabled until the gesture ends. Then the window is updated at once.
    void Refresh();
    void OnValueNotify() override { Refresh(); }

    void Paint(HDC dc, const RECT& rect, UINT state) override;

    [[nodiscard]] bool IsRepeating() const noexcept { return m_repeating; }
    [[nodiscard]] bool IsDragging() const noexcept { return m_dragging; }
    /// The movement accumulator (1/65536 units).
    [[nodiscard]] int32_t GetAccumulator() const noexcept { return m_accumulator; }

protected:
    void PressAt(CPoint point) override;
    void MouseMove(CPoint point) override;
    void EndGesture() override;

    /// A double click presses again.
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void StartRepeat(bool sendFirst);
    void StopRepeat(bool sendEnd);
    void OnRepeatTick();
    void EnterDragMode(CPoint point, bool sendFirst);
    void LeaveDragMode(bool sendEnd);
    void SendStepAmount(int32_t units, bool fine, bool first, bool last);

    bool m_upperPressed = false;
    bool m_lowerPressed = false;
    int m_pressY = 0;
    bool m_repeating = false;
    int m_pressTime = 0;
    UINT_PTR m_timerId = 0;
    bool m_dragging = false;
    int m_lastY = 0;
    int32_t m_secondWord = 0;
    int32_t m_accumulator = 0;
};
