/*
 * Turns typing, keys and mouse gestures on an edit window into string and step messages for the
 * bound reference, and brings the value's answer back into the window. Typed text runs from
 * OnUpdate through SendText and TextToSend; Page keys and drags run through SendStep. The button
 * handlers only set flags and meet in Press, Release and CancelGesture, so a drag ends through
 * EndGesture except when the window is destroyed. Two flags break the feedback loops: m_notSending
 * keeps a sent text from being shown back over the typing, and m_liveUpdatesOn keeps a shown text
 * from being sent.
 */
#include "dialogs/LEdit.h"

#include "dialogs/LGlobalOverridesForControls.h"
#include "dialogs/LSpin.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Screen.h"
#include "platform/win/Path.h"
#include "system/tasks/SysTime.h"
#include "system/values/LValue.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueMsg.h"

#include <cstdlib>
#include <string>

// clang-format off
BEGIN_MESSAGE_MAP(LEdit, CWnd)
    ON_CONTROL_REFLECT(EN_UPDATE, OnUpdate)
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCodeQuery)
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_MBUTTONDOWN()
    ON_WM_MBUTTONDBLCLK()
    ON_WM_MBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
    ON_WM_DESTROY()
END_MESSAGE_MAP()
// clang-format on

LEdit::LEdit() noexcept
    : LBoundControl(static_cast<CWnd&>(*this)), m_backgroundColour(GetSysColor(COLOR_WINDOW)),
      m_backgroundBrush(CreateSolidBrush(m_backgroundColour)) {}

LEdit::~LEdit() {
    if (m_backgroundBrush != nullptr) {
        DeleteObject(m_backgroundBrush);
    }
}

// Only text messages lower m_notSending. A step leaves it true, so a notification the step causes
// rewrites the field with the new number.
void LEdit::OnValueNotify() {
    if (m_notSending) {
        ShowValue();
    } else {
        UpdateReferenceLook();
    }
}

void LEdit::UpdateReferenceLook() {
    const bool changed = LBoundControl::UpdateReferenceLook(GetLiveValue());
    if (!HasWindow()) {
        return;
    }
    if (changed) {
        Invalidate(FALSE);
    }
    // Paints whatever is still invalid at once, also when the look did not change.
    UpdateWindow();
}

XAString<char> LEdit::ShownText(const XAString<char>& valueText) const {
    std::string shown;
    if (m_textForm == LEditTextForm::kPath &&
        UserPathOf(valueText.CStr(), PathText::kWindows1252, shown)) {
        return XAString<char>(shown.c_str());
    }
    return valueText;
}

XAString<char> LEdit::TextToSend() {
    if (!HasWindow()) {
        return XAString<char>();
    }
    const XAString<char> text(GetWindowText().c_str());
    if (m_textForm != LEditTextForm::kPath) {
        return text;
    }
    // A path shown as the value's own stays as the value holds it.
    XAString<char> value;
    // The comparison uses the shown form, so Enter on an untouched path sends the value's exact
    // string and does not depend on SystemPathOf undoing UserPathOf.
    if (GetLiveValue().GetText(value, kValueFieldCurrent) && ShownText(value) == text) {
        return value;
    }
    std::string path;
    return SystemPathOf(text.CStr(), PathText::kWindows1252, path) ? XAString<char>(path.c_str())
                                                                   : text;
}

// Typing 1 and 2 into an empty field and pressing Enter sends "1" as first, "12" as intermediate
// and "12" again as final.
void LEdit::SendText(bool final) {
    const XAString<char> text = TextToSend();
    uint32_t flags = kEditTextFlags;
    if (final) {
        // Cleared before the message goes out: a focus loss handled while SendString runs then
        // finds no open change and sends no second final.
        m_liveChangeOpen = false;
        flags |= LValueMsg::kFlagPhaseFinal;
    } else if (!m_liveChangeOpen) {
        m_liveChangeOpen = true;
        flags |= LValueMsg::kFlagPhaseFirst;
    } else {
        flags |= LValueMsg::kFlagPhaseIntermediate;
    }
    m_notSending = false;
    static_cast<void>(m_ref.SendString(flags, text, kValueFieldCurrent));
    m_notSending = true;
    if (final && HasWindow()) {
        // The field shows what the value made of the text: reformatted, clamped or unchanged.
        ShowValue();
        // ShowValue may leave the window text alone when the value gives none, so the text for Esc
        // is read back from the window itself.
        m_capturedText = XAString<char>(GetWindowText().c_str());
    }
}

void LEdit::SendStep(int32_t movement, bool fine, bool first, bool last, bool finalOnly) {
    if (!GetLiveValue().IsNumeric(kValueFieldCurrent)) {
        return;
    }
    // A mouse step is flagged as the spinners' steps; a key step acts on the final step only in
    // place of their 0x1.
    uint32_t flags = SpinStepFlags(fine, first, last);
    if (finalOnly) {
        flags = (flags & ~uint32_t{0x1}) | LValueMsg::kFlagFinalStepOnly;
    }
    // The accumulator is kept between calls, so a remainder counts toward the next step. The calls
    // with movement 0 that open and close a drag serve to carry the phase.
    AddSpinMovement(m_accumulator, movement);
    static_cast<void>(m_ref.SendStep(flags, m_secondWord, m_accumulator, kValueFieldCurrent));
}

bool LEdit::IsFineStep() const {
    // GetKeyState sets the top bit of a signed short while the key is down, hence the test for a
    // negative result.
    return m_middleDown || GetKeyState(VK_CONTROL) < 0;
}

void LEdit::PreSubclassWindow() {
    ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    CWnd::PreSubclassWindow();
}

BOOL LEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // An edit window that is disabled or read-only asks for its colours with WM_CTLCOLORSTATIC, so
    // both messages have to be caught.
    if (message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC) {
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    }
    HBRUSH brush = CtlColor(reinterpret_cast<HDC>(wParam));
    if (brush == nullptr) {
        return FALSE;
    }
    if (result != nullptr) {
        *result = reinterpret_cast<LRESULT>(brush);
    }
    return TRUE;
}

HBRUSH LEdit::CtlColor(HDC dc) {
    if (m_referenceLook) {
        return nullptr;
    }
    const COLORREF background = GetControlColor(kControlColorFieldOffRef);
    if (background != m_backgroundColour || m_backgroundBrush == nullptr) {
        if (m_backgroundBrush != nullptr) {
            DeleteObject(m_backgroundBrush);
        }
        // The field owns the brush and the caller only borrows it. If CreateSolidBrush fails, the
        // null handle makes the next colour request try again although the colour is already
        // stored.
        m_backgroundColour = background;
        m_backgroundBrush = CreateSolidBrush(background);
    }
    SetTextColor(dc, GetControlColor(kControlColorMarkOffRef));
    SetBkColor(dc, background);
    return m_backgroundBrush;
}

void LEdit::SetTextQuietly(const char* text) {
    m_liveUpdatesOn = false;
    SetWindowText(text);
    if (::GetFocus() == m_hWnd) {
        SelectAllAndShow();
    }
    m_liveUpdatesOn = true;
}

void LEdit::SelectAllAndShow() {
    SendMessage(EM_SETSEL, 0, -1);
    SendMessage(EM_SCROLLCARET);
}

void LEdit::ShowEnabled(bool valueEnabled) {
    if (valueEnabled) {
        m_keepEnabled = false;
        EnableBoundWindow(true);
    } else if (m_dragging) {
        // Disabling a window makes the platform cancel its mouse capture, which would break off
        // the drag. The wish is stored instead and EndGesture carries it out, unless the value is
        // enabled again first.
        m_keepEnabled = true;
    } else {
        m_keepEnabled = false;
        EnableBoundWindow(false);
    }
}

void LEdit::OnUpdate() {
    if (m_liveUpdatesOn) {
        SendText(false);
    }
}

void LEdit::OnKeyDown(UINT key, UINT, UINT) {
    switch (key) {
    case VK_RETURN:
        SendText(true);
        if (HasWindow()) {
            SelectAllAndShow();
        }
        return;
    case VK_ESCAPE:
        // Esc during a drag ends it at the value reached so far; the steps already sent are not
        // taken back.
        if (m_dragging) {
            CancelGesture();
            return;
        }
        // With "5" captured and "57" typed, the window returns to "5" without a message, then the
        // open change is closed with "5" as its final text. Without typing nothing is sent.
        SetTextQuietly(m_capturedText.CStr());
        if (m_liveChangeOpen) {
            SendText(true);
        }
        if (HasWindow()) {
            SelectAllAndShow();
        }
        return;
    case VK_PRIOR:
    case VK_NEXT:
        // The key is used up even when SendStep ignores a value that is not numeric, so the edit
        // window never sees Page Up or Page Down.
        SendStep(key == VK_PRIOR ? kEditPageUnits : -kEditPageUnits, IsFineStep(), false, true,
                 true);
        return;
    default:
        break;
    }
    if (!HandleResetKey(key)) {
        Default();
    }
}

void LEdit::OnChar(UINT key, UINT, UINT) {
    // The character message still follows a key press that OnKeyDown kept to itself; passed on, it
    // would make a single-line edit window beep.
    if (key == '\r' || key == '\x1b') {
        return;
    }
    Default();
}

LRESULT LEdit::OnGetDlgCodeQuery(WPARAM, LPARAM lParam) {
    return WantEnterAndEscDlgCode(reinterpret_cast<const MSG*>(lParam), Default());
}

void LEdit::OnSetFocus(CWnd*) {
    Default();
    m_capturedText = XAString<char>(GetWindowText().c_str());
    ReportFocus(true, true);
}

void LEdit::OnKillFocus(CWnd*) {
    Default();
    // The gesture is closed before the text, so the final step of a drag goes out ahead of the
    // final text message.
    if (m_leftDown || m_middleDown) {
        CancelGesture();
    }
    ReportKillFocus(true);
    if (m_liveChangeOpen) {
        SendText(true);
    }
}

void LEdit::Press(bool& buttonDown, CPoint point) {
    buttonDown = true;
    SetFocus();
    SetCapture();
    // A second button pressed during a drag, such as the middle one for fine steps, must not move
    // the point where the pointer is held.
    if (!m_dragging) {
        m_pressPoint = point;
        m_referencePoint = point;
        m_referenceTime = GetSysTicks();
    }
    Default();
}

void LEdit::Release(bool& buttonDown) {
    buttonDown = false;
    if (!m_leftDown && !m_middleDown) {
        EndGesture();
    }
    Default();
}

// The flags drop first because ReleaseCapture calls back into OnCaptureChanged, which would cancel
// the gesture again if a button still counted as held.
void LEdit::CancelGesture() {
    m_leftDown = false;
    m_middleDown = false;
    EndGesture();
}

void LEdit::EndGesture() {
    LeaveDrag();
    // The capture may already belong to another window, which must keep it.
    if (HasWindow() && ::GetCapture() == m_hWnd) {
        ReleaseCapture();
    }
    if (m_keepEnabled) {
        m_keepEnabled = false;
        if (HasWindow()) {
            EnableWindow(FALSE);
        }
    }
}

void LEdit::StartDrag(CPoint point) {
    SelectAllAndShow();
    // ShowCursor counts its calls, so this one needs exactly one ShowCursor(TRUE), given by
    // LeaveDrag or OnDestroy under the test of m_dragging.
    ShowCursor(FALSE);
    m_lastY = point.y;
    m_dragging = true;
    SendStep(0, IsFineStep(), true, false, false);
}

void LEdit::LeaveDrag() {
    if (!m_dragging) {
        return;
    }
    if (HasWindow()) {
        MovePointerToPressPoint();
    }
    ShowCursor(TRUE);
    // Cleared before the final step, so a cancel set off by that step finds no drag and neither
    // sends a second final nor shows the pointer twice.
    m_dragging = false;
    SendStep(0, false, false, true, false);
}

void LEdit::MovePointerToPressPoint() {
    // The press point is kept in client coordinates and converted at each use, so it follows a
    // window that has moved. Returning there also keeps a long drag from stopping at the screen's
    // edge.
    CPoint screen = m_pressPoint;
    ClientToScreen(&screen);
    SetCursorPos(screen.x, screen.y);
}

void LEdit::OnLButtonDown(UINT, CPoint point) {
    Press(m_leftDown, point);
}

// The second press of a double click arrives as this message in place of a button-down, so it has
// to start a gesture as well.
void LEdit::OnLButtonDblClk(UINT, CPoint point) {
    Press(m_leftDown, point);
}

void LEdit::OnLButtonUp(UINT, CPoint) {
    Release(m_leftDown);
}

void LEdit::OnMButtonDown(UINT, CPoint point) {
    Press(m_middleDown, point);
}

void LEdit::OnMButtonDblClk(UINT, CPoint point) {
    Press(m_middleDown, point);
}

void LEdit::OnMButtonUp(UINT, CPoint) {
    Release(m_middleDown);
}

void LEdit::OnRButtonDown(UINT, CPoint) {
    CancelGesture();
}

void LEdit::OnMouseMove(UINT, CPoint point) {
    if (m_dragging) {
        if (point.y != m_lastY) {
            // Pressed at y 100 and dragging from y 88, a move to 85 sends (88 - 85) x 10 = 30
            // units. The pointer returns to 100, and the next move is measured from there.
            SendStep((m_lastY - point.y) * kEditPixelUnits, IsFineStep(), false, false, false);
            // The pointer goes back to the press point; the move that makes is no step.
            if (HasWindow() && m_dragging) {
                MovePointerToPressPoint();
                m_lastY = m_pressPoint.y;
            }
        }
        return;
    }
    if (m_leftDown || m_middleDown) {
        if (std::abs(point.y - m_referencePoint.y) > kEditFlickPixels) {
            StartDrag(point);
            return;
        }
        // The tick count wraps: the difference is taken in unsigned arithmetic.
        const int now = GetSysTicks();
        const auto waited = static_cast<int32_t>(static_cast<uint32_t>(now) -
                                                 static_cast<uint32_t>(m_referenceTime));
        // Slow movement keeps renewing the reference: 5 pixels every 25 ticks never adds up to
        // more than 10, so it stays an ordinary text selection.
        if (waited > kEditFlickTicks) {
            m_referencePoint = point;
            m_referenceTime = now;
        }
    }
    Default();
}

void LEdit::OnCaptureChanged(CWnd* window) {
    // A capture passed from this window to itself, as a second Press can cause, is no loss; null
    // means that no known window took it over.
    const bool lost = window == nullptr || window->m_hWnd != m_hWnd;
    if (lost && (m_leftDown || m_middleDown)) {
        CancelGesture();
    }
    Default();
}

void LEdit::OnDestroy() {
    // Typing or a drag cut short by the window's end still closes its change and gives the
    // pointer back; the value is not shown again.
    m_leftDown = false;
    m_middleDown = false;
    if (m_dragging) {
        ShowCursor(TRUE);
        m_dragging = false;
        SendStep(0, false, false, true, false);
    }
    m_keepEnabled = false;
    if (m_liveChangeOpen) {
        // TextToSend gives an empty text once the window is gone, so the text is read here, before
        // the final message.
        const XAString<char> text = TextToSend();
        m_liveChangeOpen = false;
        m_notSending = false;
        static_cast<void>(m_ref.SendString(kEditTextFlags | LValueMsg::kFlagPhaseFinal, text,
                                           kValueFieldCurrent));
        m_notSending = true;
    }
    Default();
}

void LEditString::ShowValue() {
    if (!HasWindow()) {
        return;
    }
    const LValue& value = GetLiveValue();
    if (LBoundControl::UpdateReferenceLook(value)) {
        Invalidate(FALSE);
    }
    XAString<char> text;
    if (value.GetText(text, kValueFieldCurrent)) {
        const XAString<char> shown = ShownText(text);
        SetTextQuietly(shown.CStr());
        // Esc now returns to this text, which replaces the one read when the focus arrived.
        m_capturedText = shown;
    }
    ShowEnabled(value.IsEnabled());
    UpdateWindow();
}
