/*
 * Turns presses, timer ticks and mouse moves on an owner-drawn button into step messages for one
 * bound value. A press starts either a timed repeat or a drag, never both at once; MouseMove can
 * turn a repeat into a drag, and EndGesture closes whichever runs. The two pressed flags carry the
 * look and the direction: one set means a held half, both mean a drag. Steps go out through
 * SendStepAmount, which adds to the accumulator first. The free functions also serve the two-axis
 * spinner.
 */
#include "dialogs/LSpin.h"

#include "dialogs/LGlobalOverridesForControls.h"
#include "platform/controls/Controls.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "system/tasks/SysTime.h"
#include "system/values/LValue.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueMsg.h"

#include <cstdlib>
#include <limits>

namespace {

// Sets the pixels of the row x0 .. x1 (inclusive) at y.
void SpinGlyphRow(HDC dc, int x0, int x1, int y, COLORREF colour) {
    for (int x = x0; x <= x1; ++x) {
        SetPixel(dc, x, y, colour);
    }
}

// One half of the spinner: its frame and its triangle. `up` the upper half's triangle.
void PaintSpinHalf(HDC dc, const CRect& half, bool up, bool pressed, bool disabled) {
    CDC cdc(dc);
    const COLORREF light = GetControlColor(kControlColorHighlight);
    const COLORREF dark = GetControlColor(kControlColorShadow);
    if (pressed && !disabled) {
        cdc.Draw3dRect(&half, dark, light);
    } else {
        cdc.Draw3dRect(&half, light, dark);
    }
    // The centre column leans left when the width is even: widths 15 and 16 both give left + 7.
    const int cx = (half.Width() - 1) / 2 + half.left;
    const int cy = half.Height() / 2 + half.top;
    const COLORREF ink = GetControlColor(disabled ? kControlColorShadow : kControlColorText);
    if (up) {
        SetPixel(dc, cx, cy - 1, ink);
        SpinGlyphRow(dc, cx - 1, cx + 1, cy, ink);
        SpinGlyphRow(dc, cx - 2, cx + 2, cy + 1, ink);
        if (disabled) {
            SpinGlyphRow(dc, cx - 1, cx + 3, cy + 2, light);
        }
        return;
    }
    SpinGlyphRow(dc, cx - 2, cx + 2, cy - 1, ink);
    SpinGlyphRow(dc, cx - 1, cx + 1, cy, ink);
    SetPixel(dc, cx, cy + 1, ink);
    if (disabled) {
        // The triangle moved one pixel right and down, less the pixels the ink already covers;
        // drawing the whole copy here would overwrite the ink.
        const POINT highlights[] = {
            {cx + 2, cy}, {cx + 3, cy}, {cx + 1, cy + 1}, {cx + 2, cy + 1}, {cx + 1, cy + 2}};
        for (const POINT& p : highlights) {
            SetPixel(dc, p.x, p.y, light);
        }
    }
}

// The drag look's double arrow around the client centre.
void PaintSpinDragArrow(HDC dc, int w, int h) {
    const int cx = (w - 1) / 2;
    const int cy = h / 2;
    const HPEN pen = CreatePen(PS_SOLID, 0, GetControlColor(kControlColorText));
    const HGDIOBJ old = SelectObject(dc, pen);
    const POINT arrow[] = {{cx, cy - 5},     {cx + 3, cy - 2}, {cx, cy - 2},     {cx, cy + 2},
                           {cx + 3, cy + 2}, {cx, cy + 5},     {cx - 3, cy + 2}, {cx, cy + 2},
                           {cx, cy - 2},     {cx - 3, cy - 2}, {cx, cy - 5},     {cx, cy + 5}};
    Polyline(dc, arrow, static_cast<int>(std::size(arrow)));
    // LineTo leaves out its end point, so each bar is three pixels, cx - 1 to cx + 1, filling the
    // inside of an arrow head.
    MoveToEx(dc, cx - 1, cy - 3, nullptr);
    LineTo(dc, cx + 2, cy - 3);
    MoveToEx(dc, cx - 1, cy + 3, nullptr);
    LineTo(dc, cx + 2, cy + 3);
    SelectObject(dc, old);
    DeleteObject(pen);
}

} // namespace

uint32_t SpinStepFlags(bool fine, bool first, bool last) noexcept {
    // First wins over last when both are set. A fine step in mid-gesture gives 0x10009 | 0x200 |
    // 0x1000 = 0x11209.
    uint32_t flags = kSpinStepFlags;
    flags |= first  ? LValueMsg::kFlagPhaseFirst
             : last ? LValueMsg::kFlagPhaseFinal
                    : LValueMsg::kFlagPhaseIntermediate;
    if (fine) {
        flags |= LValueMsg::kFlagFineStep;
    }
    return flags;
}

void AddSpinMovement(int32_t& carry, int32_t units) noexcept {
    // One click adds 100 * 65536 = 6553600. If the value consumed nothing, 327 clicks would fit in
    // 32 bits and the 328th would be held at the limit, which is why the sum is taken in 64 bits.
    const int64_t sum = static_cast<int64_t>(carry) + static_cast<int64_t>(units) * 65536;
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    carry = static_cast<int32_t>(sum < low ? low : sum > high ? high : sum);
}

CPoint SpinCentre(const CWnd& window) {
    CRect client;
    window.GetClientRect(&client);
    return CPoint(client.Width() / 2, client.Height() / 2);
}

void MoveSpinPointerToCentre(const CWnd& window) {
    CPoint centre = SpinCentre(window);
    window.ClientToScreen(&centre);
    SetCursorPos(centre.x, centre.y);
}

// clang-format off
BEGIN_MESSAGE_MAP(LSpin, LSpinButton)
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_TIMER()
    ON_WM_KEYDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()
// clang-format on

void LSpin::Refresh() {
    RefreshEnabled(GetLiveValue().IsEnabled(), m_repeating || m_dragging);
}

void LSpin::Paint(HDC dc, const RECT&, UINT state) {
    CDC cdc(dc);
    CRect client;
    GetClientRect(&client);
    cdc.FillSolidRect(&client, GetControlColor(kControlColorFace));
    const int w = client.Width();
    const int h = client.Height();
    const CRect upper(0, 0, w, h / 2);
    const CRect lower(0, h / 2, w, h);
    const bool disabled = (state & ODS_DISABLED) != 0;
    if (!disabled && m_upperPressed && m_lowerPressed) {
        cdc.Draw3dRect(&client, GetControlColor(kControlColorShadow),
                       GetControlColor(kControlColorHighlight));
        PaintSpinDragArrow(dc, w, h);
        return;
    }
    PaintSpinHalf(dc, upper, true, m_upperPressed, disabled);
    PaintSpinHalf(dc, lower, false, m_lowerPressed, disabled);
}

void LSpin::PressAt(CPoint point) {
    SetFocus();
    SetCapture();
    // A second button pressed during a gesture gets here too; it must not restart the timer or
    // hide the pointer twice.
    if (m_upperPressed || m_lowerPressed || m_repeating || m_dragging) {
        return;
    }
    m_pressY = point.y;
    CRect client;
    GetClientRect(&client);
    const int middle = client.Height() / 2;
    // For a height of 20 the middle is 10: rows 0 to 8 step up, 9 and 10 drag, 11 and below step
    // down.
    if (point.y < middle - 1) {
        m_upperPressed = true;
        Invalidate(TRUE);
        StartRepeat(true);
    } else if (point.y > middle) {
        m_lowerPressed = true;
        Invalidate(TRUE);
        StartRepeat(true);
    } else {
        m_upperPressed = true;
        m_lowerPressed = true;
        Invalidate(TRUE);
        EnterDragMode(point, false);
    }
}

void LSpin::StartRepeat(bool sendFirst) {
    if (m_repeating || m_dragging) {
        return;
    }
    m_pressTime = GetSysTicks();
    m_repeating = true;
    m_timerId =
        SetTimer(m_timerId != 0 ? m_timerId : kSpinRepeatTimerId, kSpinRepeatPeriodMs, nullptr);
    // The sign comes from the pressed flags, so the caller sets them before starting the repeat.
    if (sendFirst) {
        SendStepAmount(m_lowerPressed ? -kSpinClickUnits : kSpinClickUnits, IsFineStep(), true,
                       false);
    }
}

void LSpin::StopRepeat(bool sendEnd) {
    if (!m_repeating) {
        return;
    }
    if (m_timerId != 0) {
        KillTimer(m_timerId);
    }
    m_timerId = 0;
    m_repeating = false;
    // The state is already cleared, so a refresh set off by the end message no longer counts the
    // control as busy.
    if (sendEnd) {
        SendStepAmount(0, false, false, true);
    }
}

void LSpin::OnRepeatTick() {
    // The tick count wraps: the difference is taken in unsigned arithmetic.
    const auto held = static_cast<int32_t>(static_cast<uint32_t>(GetSysTicks()) -
                                           static_cast<uint32_t>(m_pressTime));
    // At 40 ms a tick, the twelfth tick (48 hundredths) is still too early and the thirteenth (52)
    // sends the first repeat.
    if (!m_repeating || held <= kSpinRepeatDelayTicks) {
        return;
    }
    if (m_upperPressed) {
        SendStepAmount(kSpinClickUnits, IsFineStep(), false, false);
    } else if (m_lowerPressed) {
        SendStepAmount(-kSpinClickUnits, IsFineStep(), false, false);
    }
}

void LSpin::MouseMove(CPoint point) {
    if (m_dragging) {
        if (point.y != m_lastY) {
            // Three pixels up make 3 * 10 = 30 units; screen y grows downwards, hence the order of
            // the difference.
            SendStepAmount((m_lastY - point.y) * kSpinPixelUnits, IsFineStep(), false, false);
            // The pointer goes back to the centre; the move that makes is no step.
            m_lastY = SpinCentre(*this).y;
            MoveSpinPointerToCentre(*this);
        }
        return;
    }
    if (m_repeating && std::abs(point.y - m_pressY) > kSpinDragThreshold) {
        // The change the press opened goes on as a drag: no end message in between.
        m_upperPressed = true;
        m_lowerPressed = true;
        Invalidate(TRUE);
        // EnterDragMode returns at once while a repeat runs, so the repeat has to stop first. The
        // pixels moved so far are not sent.
        StopRepeat(false);
        EnterDragMode(point, false);
    }
}

void LSpin::EnterDragMode(CPoint point, bool sendFirst) {
    if (m_dragging || m_repeating) {
        return;
    }
    // ShowCursor counts its calls, so the guard above and the one in LeaveDragMode keep hide and
    // show in pairs.
    ShowCursor(FALSE);
    m_lastY = point.y;
    m_dragging = true;
    if (sendFirst) {
        SendStepAmount(0, IsFineStep(), true, false);
    }
}

void LSpin::LeaveDragMode(bool sendEnd) {
    if (!m_dragging) {
        return;
    }
    MoveSpinPointerToCentre(*this);
    ShowCursor(TRUE);
    m_dragging = false;
    if (sendEnd) {
        SendStepAmount(0, false, false, true);
    }
}

void LSpin::EndGesture() {
    m_upperPressed = false;
    m_lowerPressed = false;
    Invalidate(TRUE);
    // Only the mode that runs sends an end message. Releasing the capture comes last: its capture
    // message can lead back here while a button is still held, and then both calls find nothing to
    // stop.
    StopRepeat(true);
    LeaveDragMode(true);
    DropKeptEnabled();
    ReleaseOwnCapture();
}

void LSpin::SendStepAmount(int32_t units, bool fine, bool first, bool last) {
    // Zero units still send, as an end message needs only its phase; a remainder in the
    // accumulator goes along.
    AddSpinMovement(m_accumulator, units);
    static_cast<void>(m_ref.SendStep(SpinStepFlags(fine, first, last), m_secondWord, m_accumulator,
                                     kValueFieldCurrent));
}

void LSpin::OnLButtonDblClk(UINT flags, CPoint point) {
    // Windows sends the double click in place of the second button-down, so without this a fast
    // second click would be lost.
    OnLButtonDown(flags, point);
}

void LSpin::OnMButtonDblClk(UINT flags, CPoint point) {
    OnMButtonDown(flags, point);
}

void LSpin::OnRButtonDown(UINT, CPoint) {
    EndGesture();
}

void LSpin::OnTimer(UINT_PTR id) {
    // A tick already queued when the timer was killed finds the id 0 and goes to the default
    // handling.
    if (m_timerId != 0 && id == m_timerId) {
        OnRepeatTick();
        return;
    }
    Default();
}

void LSpin::OnKeyDown(UINT key, UINT, UINT) {
    if (HandleResetKey(key)) {
        return;
    }
    if (key == VK_ESCAPE) {
        EndGesture();
    }
    Default();
}

void LSpin::OnDestroy() {
    // A gesture cut short by the window's end still closes its change and gives the pointer
    // back.
    ForgetButtons();
    m_upperPressed = false;
    m_lowerPressed = false;
    StopRepeat(true);
    LeaveDragMode(true);
    m_keepEnabled = false;
    Default();
}
