/*
 * Keeps the state behind a window's mouse handling: whether the cursor is hidden and until when it
 * shows, which buttons are down, and how far a drag has come. Nothing here captures the mouse or
 * starts a timer; the owner passes in points and times and acts on the answers. TrackMove only
 * names the cursor step, which the owner then carries out through the showing and hiding calls.
 * The capture questions read the button set as it was before the event, so they come before Press
 * and Release.
 */
#include "previewwindow/LPreviewPointer.h"

#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Window.h"
#include "previewwindow/PreviewInput.h"
#include "previewwindow/PreviewTolerances.h"

#include <cstdlib>

namespace {

// The buttons that capture the mouse while either is down.
constexpr int kPointerCapturing = kPreviewButtonLeft | kPreviewButtonMiddle;

} // namespace

// --- The cursor ---

bool LPreviewPointer::IsOverFocusedWindow(HWND window, bool fullScreen) const {
    if (m_modalNesting != 0 || !fullScreen || window == nullptr || ::GetFocus() != window) {
        return false;
    }
    POINT pointer{};
    // WindowFromPoint takes screen coordinates, as GetCursorPos gives them, and finds the topmost
    // window there, so a window covered at that point does not count.
    return ::GetCursorPos(&pointer) != FALSE && ::WindowFromPoint(pointer) == window;
}

void LPreviewPointer::SetCursorHidden(bool hidden) {
    // ShowCursor counts its calls: two hides in a row would need two shows before the cursor came
    // back.
    if (hidden != m_cursorHidden) {
        m_cursorHidden = hidden;
        static_cast<void>(::ShowCursor(hidden ? FALSE : TRUE));
    }
}

void LPreviewPointer::ShowForAWhile(int now) {
    SetCursorHidden(false);
    m_cursorDeadline = now + kPreviewCursorHideDelay;
}

void LPreviewPointer::HideWhenDue(int now) {
    if (!m_cursorHidden && now >= m_cursorDeadline) {
        SetCursorHidden(true);
    }
}

LPreviewCursorStep LPreviewPointer::TrackMove(POINT point, int now) noexcept {
    const int dx = point.x - m_cursorLastX;
    const int dy = point.y - m_cursorLastY;
    LPreviewCursorStep step = LPreviewCursorStep::None;
    if (m_cursorHidden) {
        // Small jitter never reveals a hidden cursor; a move of more than kPreviewCursorReveal
        // pixels from where it rests does. Moves that go on for a while make it rest where it is.
        if (m_cursorMoveStart == 0) {
            m_cursorMoveStart = now;
        }
        if (std::abs(dx) > kPreviewCursorReveal || std::abs(dy) > kPreviewCursorReveal) {
            step = LPreviewCursorStep::ShowForAWhile;
            m_cursorMoveStart = now;
        } else if (now - m_cursorMoveStart > kPreviewCursorRest) {
            m_cursorMoveStart = now;
        } else {
            // Leaves the resting point alone, so slow small moves add up against it until they
            // reveal the cursor or the rest time moves the point.
            return step;
        }
    } else {
        if (std::abs(dx) > kPreviewCursorJitter || std::abs(dy) > kPreviewCursorJitter) {
            step = LPreviewCursorStep::ShowForAWhile;
        } else {
            step = LPreviewCursorStep::AutoHide;
        }
        m_cursorMoveStart = 0;
    }
    m_cursorLastX = point.x;
    m_cursorLastY = point.y;
    return step;
}

// --- Menus and dialogs open over the window ---

void LPreviewPointer::LowerModalNesting() noexcept {
    if (m_modalNesting > 0) {
        --m_modalNesting;
    }
}

// --- The buttons and the drag ---

bool LPreviewPointer::PressTakesCapture(int button) const noexcept {
    return (button & kPointerCapturing) != 0 && (m_buttons & kPointerCapturing) == 0;
}

bool LPreviewPointer::ReleaseEndsCapture(int button) const noexcept {
    // With left and middle held, releasing left answers false because middle remains; releasing
    // middle afterwards answers true.
    return (m_buttons & kPointerCapturing) != 0 && (m_buttons & ~button & kPointerCapturing) == 0;
}

void LPreviewPointer::Press(int button, POINT point, LONG time) noexcept {
    if (m_buttons == 0) {
        m_dragX = point.x;
        m_dragY = point.y;
        m_pressTime = time;
        m_dragStarted = false;
    }
    m_buttons |= button;
}

bool LPreviewPointer::Release(int button) noexcept {
    const bool pressed = (m_buttons & button) != 0;
    m_buttons &= ~button;
    return pressed;
}

void LPreviewPointer::KeepHeld(UINT keyFlags) noexcept {
    int held = 0;
    if ((keyFlags & MK_LBUTTON) != 0) {
        held |= kPreviewButtonLeft;
    }
    if ((keyFlags & MK_MBUTTON) != 0) {
        held |= kPreviewButtonMiddle;
    }
    if ((keyFlags & MK_RBUTTON) != 0) {
        held |= kPreviewButtonRight;
    }
    // Only takes buttons away: one whose press was never recorded is not added.
    m_buttons &= held;
}

bool LPreviewPointer::DragTo(POINT point, LONG time, POINT& step) noexcept {
    // A press becomes a drag once the pointer went far enough or enough time passed.
    const int dx = point.x - m_dragX;
    const int dy = point.y - m_dragY;
    if (!m_dragStarted) {
        // Subtracted unsigned because message times wrap: a press at 0x7FFFFFF0 and a move at
        // 0x80000010 are 32 ms apart.
        const LONG since =
            static_cast<LONG>(static_cast<DWORD>(time) - static_cast<DWORD>(m_pressTime));
        if (std::abs(dx) < kPreviewDragDistance && std::abs(dy) < kPreviewDragDistance &&
            since <= kPreviewDragDelay) {
            // The drag position stays at the press, so the first step handed out holds the whole
            // distance since then.
            return false;
        }
        m_dragStarted = true;
    }
    m_dragX = point.x;
    m_dragY = point.y;
    step = POINT{dx, dy};
    return true;
}
