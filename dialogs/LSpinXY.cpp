/*
 * Drives two bound values, x and y, from one mouse drag. PressAt starts the drag, and
 * EnterDragMode decides there whether the values are linked and at what ratio; MouseMove then
 * turns pixels into units and sends them through SendStepXY, or through SendLinked when one value
 * follows the other. Each axis has its own accumulator. EndGesture closes the drag for both
 * values, and double clicks, the right button and a key reset both.
 */
#include "dialogs/LSpinXY.h"

#include "dialogs/LGlobalOverridesForControls.h"
#include "dialogs/LSpin.h"
#include "platform/controls/Controls.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "system/base/SaturatingCast.h"
#include "system/values/LValue.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueHandler.h"
#include "system/values/LValueModifyMsg.h"

#include <cmath>
#include <cstdlib>

namespace {

// One line of the two-axis glyph from (x0, y0) to (x1, y1), the end point left out.
struct SpinXYLine {
    int x0, y0, x1, y1;
};

// The four arrow heads around the centre (p, q).
constexpr SpinXYLine kSpinXYArrows[] = {
    {0, -6, 1, -6}, {-1, -5, 2, -5}, {-2, -4, 3, -4}, // up
    {-6, 0, -6, 1}, {-5, -1, -5, 2}, {-4, -2, -4, 3}, // left
    {4, -2, 4, 3},  {5, -1, 5, 2},   {6, 0, 6, 1},    // right
    {-2, 4, 3, 4},  {-1, 5, 2, 5},   {0, 6, 1, 6},    // down
};
// The centre mark: a plus in mode 0, a 3 x 3 square in the other modes.
constexpr SpinXYLine kSpinXYPlus[] = {{-3, 0, 4, 0}, {0, -3, 0, 4}};
constexpr SpinXYLine kSpinXYSquare[] = {{-1, -1, 2, -1}, {-1, 0, 2, 0}, {-1, 1, 2, 1}};

template <size_t N>
void DrawSpinXYLines(HDC dc, const SpinXYLine (&lines)[N], int p, int q) {
    // LineTo leaves out the end point: the first arrow entry, 0 to 1, sets one pixel and the next
    // two set three and five.
    for (const SpinXYLine& line : lines) {
        MoveToEx(dc, p + line.x0, q + line.y0, nullptr);
        LineTo(dc, p + line.x1, q + line.y1);
    }
}

// |v| of an int as a 64-bit number (no overflow for the most negative int).
int64_t SpinXYMagnitude(int32_t v) {
    return std::llabs(static_cast<int64_t>(v));
}

} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(LSpinXY, LSpinButton)
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()
// clang-format on

bool LSpinXY::Bind(const char* xPath, const char* yPath, LMsgRegistryNode* node) {
    // The two results are kept apart so that y is connected even when x is not found.
    const bool xFound = m_ref.Connect(this, xPath, node);
    const bool yFound = m_yRef.Connect(this, yPath, node);
    Refresh();
    return xFound && yFound;
}

bool LSpinXY::BindLinked(int mode, const char* xPath, const char* yPath, LMsgRegistryNode* node) {
    SetMode(mode);
    return Bind(xPath, yPath, node);
}

void LSpinXY::SetMode(int mode) {
    // A running drag keeps its behaviour: the link is decided in EnterDragMode, so a new mode
    // counts from the next drag.
    m_mode = mode;
    if (HasWindow()) {
        Invalidate(FALSE);
    }
}

void LSpinXY::Refresh() {
    RefreshEnabled(GetLiveValue().IsEnabled() && m_yRef.GetHandler()->GetLiveValue().IsEnabled(),
                   m_dragging);
}

void LSpinXY::ResetBoth() {
    static_cast<void>(m_ref.SendReset(kBoundResetFlags, kValueFieldCurrent));
    static_cast<void>(m_yRef.SendReset(kBoundResetFlags, kValueFieldCurrent));
}

void LSpinXY::Paint(HDC dc, const RECT&, UINT state) {
    CDC cdc(dc);
    CRect client;
    GetClientRect(&client);
    const COLORREF light = GetControlColor(kControlColorHighlight);
    const COLORREF dark = GetControlColor(kControlColorShadow);
    if (m_dragging) {
        cdc.Draw3dRect(&client, dark, light);
    } else {
        cdc.Draw3dRect(&client, light, dark);
    }
    CRect inside(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
    cdc.FillSolidRect(&inside, GetControlColor(kControlColorFace));

    const int p = client.Width() / 2;
    const int q = client.Height() / 2;
    const bool disabled = (state & ODS_DISABLED) != 0;
    const HPEN pen =
        CreatePen(PS_SOLID, 0, GetControlColor(disabled ? kControlColorShadow : kControlColorText));
    const HGDIOBJ old = SelectObject(dc, pen);
    if (disabled) {
        // The greyed look: the arrow heads a second time, one pixel right and down.
        DrawSpinXYLines(dc, kSpinXYArrows, p + 1, q + 1);
    }
    DrawSpinXYLines(dc, kSpinXYArrows, p, q);
    if (m_mode == 0) {
        DrawSpinXYLines(dc, kSpinXYPlus, p, q);
    } else {
        DrawSpinXYLines(dc, kSpinXYSquare, p, q);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

void LSpinXY::PressAt(CPoint point) {
    SetFocus();
    SetCapture();
    if (m_pressedLook || m_dragging) {
        return;
    }
    const LONG now = GetMessageTime();
    // With the left button down, a press close enough in time and place to the recorded one resets
    // instead of dragging. The capture taken above is given back by EndGesture on release, which
    // sends no end message because no drag runs.
    if (m_leftDown && m_hasLastPress &&
        static_cast<DWORD>(now - m_lastPressTime) <= GetDoubleClickTime() &&
        std::abs(point.x - m_lastPressPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
        std::abs(point.y - m_lastPressPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK)) {
        // A third click starts a drag again.
        m_hasLastPress = false;
        ResetBoth();
        return;
    }
    m_hasLastPress = true;
    m_lastPressPoint = point;
    m_lastPressTime = now;
    m_pressedLook = true;
    Invalidate(FALSE);
    EnterDragMode(point, false);
}

void LSpinXY::EnterDragMode(CPoint point, bool sendFirst) {
    if (m_dragging) {
        return;
    }
    ShowCursor(FALSE);
    m_lastPoint = point;
    m_dragging = true;
    m_linked = false;
    if (m_mode == 1) {
        const LValue& x = GetLiveValue();
        const LValue& y = m_yRef.GetHandler()->GetLiveValue();
        const LValueType type = x.GetType(kValueFieldCurrent);
        // Linking needs two values of the same type, int or double; otherwise the drag moves both
        // axes freely even in mode 1.
        if (type == y.GetType(kValueFieldCurrent) &&
            (type == kValueTypeInt || type == kValueTypeDouble)) {
            m_linked = true;
            m_linkedDoubles = type == kValueTypeDouble;
            if (m_linkedDoubles) {
                const double xv = x.GetDoubleValue(kValueFieldCurrent);
                const double yv = y.GetDoubleValue(kValueFieldCurrent);
                // The value of larger magnitude drives, which keeps the ratio within -1 to 1 and
                // the divisor away from 0. With x = 200 and y = 50, x drives at 0.25; with x = 10
                // and y = -40, y drives at -0.25; two zeros give x and 1.
                m_xDrives = std::fabs(yv) <= std::fabs(xv);
                m_ratio = m_xDrives ? (std::fabs(xv) > 0.0 ? yv / xv : 1.0) : xv / yv;
            } else {
                int32_t xv = 0;
                int32_t yv = 0;
                static_cast<void>(x.GetInt(xv, kValueFieldCurrent));
                static_cast<void>(y.GetInt(yv, kValueFieldCurrent));
                m_xDrives = SpinXYMagnitude(xv) >= SpinXYMagnitude(yv);
                m_ratio = m_xDrives ? (xv != 0 ? static_cast<double>(yv) / xv : 1.0)
                                    : static_cast<double>(xv) / yv;
            }
        }
    }
    if (sendFirst) {
        SendStepXY(0, 0, IsFineStep(), true, false);
    }
}

void LSpinXY::LeaveDragMode(bool sendEnd) {
    if (!m_dragging) {
        return;
    }
    MoveSpinPointerToCentre(*this);
    ShowCursor(TRUE);
    // Cleared before the end message, so that a refresh it sets off no longer counts a drag, and
    // the move queued by the recentring is ignored.
    m_dragging = false;
    if (sendEnd) {
        SendStepXY(0, 0, false, false, true);
    }
}

void LSpinXY::MouseMove(CPoint point) {
    if (!m_dragging) {
        return;
    }
    // Three pixels right and two up give dx = 30 and dy = 20.
    const int32_t dx = (point.x - m_lastPoint.x) * kSpinPixelUnits;
    const int32_t dy = (m_lastPoint.y - point.y) * kSpinPixelUnits;
    if (m_linked) {
        // Horizontal movement is ignored while linked. Without vertical movement nothing is
        // sent: derived again from an unchanged driving value, the other value could move by
        // the rounding alone (trunc(-99 + 0.5) is -98).
        if (dy != 0) {
            SendLinked(dy, IsFineStep());
        }
    } else {
        SendStepXY(dx, dy, IsFineStep(), false, false);
    }
    // Sideways movement recentres the pointer in a linked drag too, or it would run to the
    // screen's edge.
    if (dx != 0 || dy != 0) {
        m_lastPoint = SpinCentre(*this);
        MoveSpinPointerToCentre(*this);
    }
}

void LSpinXY::SendLinked(int32_t dy, bool fine) {
    // The batch lasts until return, so the driving step and the derived value both fall inside it;
    // SendStepXY opens its own within it.
    LValueChangeBatch batch(kSpinBatchFlags);
    SendStepXY(m_xDrives ? dy : 0, m_xDrives ? 0 : dy, fine, false, false);
    LValueHandlerBiRef& driving = m_xDrives ? m_ref : m_yRef;
    LValueHandlerBiRef& derived = m_xDrives ? m_yRef : m_ref;
    // Read after the step, so the other value follows what the driving value has become, not what
    // was asked for. The ratio stays as taken at the start, so rounding does not build up from
    // move to move.
    const LValue& working = driving.GetHandler()->GetWorkingValue();
    const uint32_t flags = SpinStepFlags(false, false, false);
    if (m_linkedDoubles) {
        static_cast<void>(derived.SendDouble(
            flags, working.GetDoubleValue(kValueFieldCurrent) * m_ratio, kValueFieldCurrent));
        return;
    }
    int32_t value = 0;
    static_cast<void>(working.GetInt(value, kValueFieldCurrent));
    // At ratio 0.25 a driving value of 103 gives 25.75 + 0.5 = 26.25, sent as 26.
    static_cast<void>(
        derived.SendInt(flags, SaturateToInt32(value * m_ratio + 0.5), kValueFieldCurrent));
}

void LSpinXY::SendStepXY(int32_t dx, int32_t dy, bool fine, bool first, bool last) {
    const uint32_t flags = SpinStepFlags(fine, first, last);
    AddSpinMovement(m_xAccumulator, dx);
    AddSpinMovement(m_yAccumulator, dy);
    LValueChangeBatch batch(kSpinBatchFlags);
    // First and end messages go to both values, so that neither change is left open; in between,
    // only a value whose axis moved gets one. dx = 30 with dy = 0 sends x alone.
    if (first || last || dx != 0) {
        static_cast<void>(m_ref.SendStep(flags, m_secondWord, m_xAccumulator, kValueFieldCurrent));
    }
    if (first || last || dy != 0) {
        static_cast<void>(m_yRef.SendStep(flags, m_secondWord, m_yAccumulator, kValueFieldCurrent));
    }
}

void LSpinXY::EndGesture() {
    m_pressedLook = false;
    Invalidate(FALSE);
    // Does nothing when no drag runs, so a second EndGesture, set off by releasing the capture
    // below, sends no second end message.
    LeaveDragMode(true);
    DropKeptEnabled();
    ReleaseOwnCapture();
}

void LSpinXY::OnLButtonDblClk(UINT, CPoint) {
    // Arrives in place of the second button-down, so no button flag is set and no drag starts.
    ResetBoth();
}

void LSpinXY::OnMButtonDblClk(UINT, CPoint) {
    ResetBoth();
}

void LSpinXY::OnRButtonDown(UINT, CPoint) {
    // The drag is closed first, so its end message does not follow the reset.
    EndGesture();
    ResetBoth();
}

void LSpinXY::OnKeyDown(UINT key, UINT, UINT) {
    // Both values need a reference marking; with only one, the key goes on to the default handling
    // and neither is reset.
    if (key == 'D' && GetKeyState(VK_CONTROL) < 0 && GetLiveValue().HasReferenceMarking() &&
        m_yRef.GetHandler()->GetLiveValue().HasReferenceMarking()) {
        ResetBoth();
        return;
    }
    if (key == VK_ESCAPE) {
        EndGesture();
    }
    Default();
}

void LSpinXY::OnDestroy() {
    // A drag cut short by the window's end still closes its change and gives the pointer back.
    ForgetButtons();
    m_pressedLook = false;
    LeaveDragMode(true);
    // Only the flag is dropped: the window is going away and need not be disabled.
    m_keepEnabled = false;
    Default();
}
