/*
 * Turns button clicks, slider moves and timer ticks into calls on the command target, and turns
 * reported state and position into enabled buttons and a slider position. Reports are compared
 * with the last ones stored, so repeated reports leave the controls alone. A slider move replaces
 * the stored position with values no report can match, which lets the next report through.
 * OnInitDialog records the first window size, which later limits resizing and is the starting
 * point for the layout steps in OnSize.
 */
#include "previewwindow/CSuperPreviewPlaybackDlg.h"

#include "platform/user/Resources.h"
#include "platform/user/Window.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/PreviewWindowInternal.h"

#include <algorithm>
#include <cmath>

BEGIN_MESSAGE_MAP(CSuperPreviewPlaybackDlg, CDialog)
ON_BN_CLICKED(kPlaybackBarPlayId, OnPlay)
ON_BN_CLICKED(kPlaybackBarStopId, OnStop)
ON_BN_CLICKED(kPlaybackBarBackId, OnBack)
ON_BN_CLICKED(kPlaybackBarForwardId, OnForward)
ON_BN_CLICKED(kPlaybackBarPrevId, OnPrev)
ON_BN_CLICKED(kPlaybackBarNextId, OnNext)
ON_WM_HSCROLL()
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSuperPreviewPlaybackDlg::CSuperPreviewPlaybackDlg(CWnd* parent) noexcept
    : CDialog(kPlaybackBarTemplateId, parent) {}

void CSuperPreviewPlaybackDlg::DoDataExchange(CDataExchange* exchange) {
    // CDialog::OnInitDialog runs this exchange, so the members are attached to their controls
    // before the rest of OnInitDialog uses the slider.
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, kPlaybackBarStopId, m_stop);
    DDX_Control(exchange, kPlaybackBarPrevId, m_prev);
    DDX_Control(exchange, kPlaybackBarPlayId, m_play);
    DDX_Control(exchange, kPlaybackBarNextId, m_next);
    DDX_Control(exchange, kPlaybackBarForwardId, m_forward);
    DDX_Control(exchange, kPlaybackBarBackId, m_back);
    DDX_Control(exchange, kPlaybackBarSliderId, m_slider);
}

BOOL CSuperPreviewPlaybackDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HINSTANCE module = AfxGetResourceHandle();
    // LR_SHARED leaves the icon with the system, so nothing here destroys it. Zero sizes with
    // LR_DEFAULTSIZE select the system's large icon size; the second call asks for 16 by 16 for
    // the small icon.
    SetIcon(static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(kPlaybackBarIconId), IMAGE_ICON,
                                          0, 0, LR_DEFAULTSIZE | LR_SHARED)),
            TRUE);
    SetIcon(static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(kPlaybackBarIconId), IMAGE_ICON,
                                          16, 16, LR_SHARED)),
            FALSE);
    // The size after creation is the smallest the bar may get, and the base of the layout.
    RECT window{};
    GetWindowRect(&window);
    m_minWidth = m_lastWidth = window.right - window.left;
    m_minHeight = m_lastHeight = window.bottom - window.top;
    // The flags are set after the sizes, because size messages can arrive while the window is
    // still being created, when the members hold zeros.
    m_minSizeKnown = m_lastSizeKnown = true;
    m_slider.SetRange(0, kPlaybackBarSliderMax, FALSE);
    // Shows the value kept in m_lastSliderValue, so the control and the stored value agree from
    // the start.
    m_slider.SetPos(m_lastSliderValue);
    SetTimer(kPlaybackBarTimerId, kPlaybackBarRepeatMs, nullptr);
    // No control takes the focus as the bar is made: that would make the bar the active window
    // and take the keys from the picture it serves. A click into the bar gives it the focus.
    return FALSE;
}

// --- Reports from the window ---

void CSuperPreviewPlaybackDlg::SetTitle(const XAString<char>& title) {
    const char* text = title.CStr();
    SetWindowText(text != nullptr ? text : "");
}

// Two filters apply: an unchanged position returns at once, and a changed one that rounds to the
// same slider step is stored without touching the control.
void CSuperPreviewPlaybackDlg::SetPosition(float position, float) {
    if (position == m_lastPosition) {
        return;
    }
    m_lastPosition = position;
    // Limited in floating point first, so that no position (not even a NaN) overflows the int.
    const double scaled =
        std::isnan(position) ? 0.0 : std::trunc(static_cast<double>(position) * 1024.0 + 0.5);
    // Position 0.3 gives 307.2, plus 0.5 is 307.7, cut to 307. Position 1.5 would give 1536 and is
    // limited to 1024; a negative one ends at 0.
    const int value =
        static_cast<int>(std::clamp(scaled, 0.0, static_cast<double>(kPlaybackBarSliderMax)));
    if (value == m_lastSliderValue) {
        return;
    }
    m_lastSliderValue = value;
    m_slider.SetPos(value);
}

void CSuperPreviewPlaybackDlg::UpdateButtons(int state, bool canSkip, bool ready) {
    // m_lastState starts at 0, outside the states 1 to 4, so the first real state passes this
    // test.
    if (state == m_lastState && canSkip == m_canSkip && ready == m_ready) {
        return;
    }
    m_lastState = state;
    m_canSkip = canSkip;
    m_ready = ready;
    const auto enable = [](CWnd& control, bool on) {
        // A control that has no window yet is skipped.
        if (control.GetSafeHwnd() != nullptr) {
            control.EnableWindow(on ? TRUE : FALSE);
        }
    };
    const auto playState = static_cast<LSuperPreviewPlayState>(state);
    switch (playState) {
    case LSuperPreviewPlayState::NoStream:
    case LSuperPreviewPlayState::StoppedAtStart:
        // Going through SetPosition keeps the stored position and slider value in step with the
        // control.
        SetPosition(0.0F, 0.0F);
        enable(m_play, playState == LSuperPreviewPlayState::StoppedAtStart);
        // The casts give the list a single element type, since buttons and slider are different
        // classes.
        for (CWnd* control : {static_cast<CWnd*>(&m_stop), static_cast<CWnd*>(&m_back),
                              static_cast<CWnd*>(&m_forward), static_cast<CWnd*>(&m_prev),
                              static_cast<CWnd*>(&m_next), static_cast<CWnd*>(&m_slider)}) {
            enable(*control, false);
        }
        break;
    case LSuperPreviewPlayState::Playing:
    case LSuperPreviewPlayState::Paused:
        // Play is enabled only while paused, so during playback Stop is the way to end it.
        enable(m_play, playState == LSuperPreviewPlayState::Paused);
        enable(m_stop, true);
        enable(m_back, ready);
        enable(m_forward, ready);
        enable(m_slider, ready);
        enable(m_prev, canSkip);
        enable(m_next, canSkip);
        break;
    default:
        break;
    }
}

// --- Commands ---

void CSuperPreviewPlaybackDlg::OnPlay() {
    if (m_target != nullptr) {
        m_target->Play();
    }
}

void CSuperPreviewPlaybackDlg::OnStop() {
    if (m_target != nullptr) {
        m_target->Stop();
    }
}

void CSuperPreviewPlaybackDlg::OnBack() {
    if (m_target != nullptr) {
        m_target->StepBackward();
    }
}

void CSuperPreviewPlaybackDlg::OnForward() {
    if (m_target != nullptr) {
        m_target->StepForward();
    }
}

void CSuperPreviewPlaybackDlg::OnPrev() {
    if (m_target != nullptr) {
        m_target->PreviousFile();
    }
}

void CSuperPreviewPlaybackDlg::OnNext() {
    if (m_target != nullptr) {
        m_target->NextFile();
    }
}

// Every notification of the slider seeks: dragging, keys, page clicks and the end of tracking.
void CSuperPreviewPlaybackDlg::OnHScroll(UINT code, UINT position, CWnd* bar) {
    // Scroll messages of other controls go only to the base class.
    if (bar != nullptr && bar->GetDlgCtrlID() == kPlaybackBarSliderId && m_target != nullptr) {
        // The next report moves the slider whatever it carries.
        m_lastPosition = -1.0F;
        // Reported positions are limited to 0 to 1024, so -2 matches none of them. Both markers
        // are set before the seek, so a report made during SeekFraction is not filtered out.
        m_lastSliderValue = -2;
        // The position is read from the control because the message's own position is meaningful
        // only for some scroll codes. A slider at 256 seeks to 0.25.
        const int value = static_cast<int>(bar->SendMessage(TBM_GETPOS));
        m_target->SeekFraction(static_cast<float>(value) /
                               static_cast<float>(kPlaybackBarSliderMax));
    }
    CDialog::OnHScroll(code, position, bar);
}

void CSuperPreviewPlaybackDlg::OnTimer(UINT_PTR id) {
    if (m_target != nullptr) {
        // The pushed state is polled at each tick, so releasing the button ends the repeat without
        // any further bookkeeping.
        if ((m_back.GetState() & BST_PUSHED) != 0) {
            m_target->StepBackward();
        }
        if ((m_forward.GetState() & BST_PUSHED) != 0) {
            m_target->StepForward();
        }
    }
    CDialog::OnTimer(id);
}

// --- Size and layout ---

void CSuperPreviewPlaybackDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    CDialog::OnGetMinMaxInfo(info);
    if (m_minSizeKnown && info != nullptr) {
        info->ptMinTrackSize.x = m_minWidth;
        info->ptMinTrackSize.y = m_minHeight;
        // Equal minimum and maximum heights fix the height, while the width has only a lower
        // limit.
        info->ptMaxTrackSize.y = m_minHeight;
    }
}

void CSuperPreviewPlaybackDlg::OnSize(UINT kind, int cx, int cy) {
    CDialog::OnSize(kind, cx, cy);
    RECT window{};
    GetWindowRect(&window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    if (m_lastSizeKnown) {
        // The layout moves by the difference from the previous size, so each change must be
        // applied exactly once. Growing from 400 to 450 pixels gives dw = 50: the slider's right
        // edge and both edges of Prev and Next move by 50.
        const int dw = width - m_lastWidth;
        const int dh = height - m_lastHeight;
        // A control's rectangle in the bar's client area.
        const auto placement = [this](CWnd& control, RECT& rect) {
            // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its
            // parent's client coordinates.
            control.GetWindowRect(&rect);
            ScreenToClient(&rect);
        };
        if (m_slider.GetSafeHwnd() != nullptr) {
            RECT rect{};
            placement(m_slider, rect);
            rect.right += dw;
            rect.bottom += dh;
            m_slider.MoveWindow(&rect, TRUE);
        }
        for (CButton* button : {&m_prev, &m_next}) {
            if (button->GetSafeHwnd() != nullptr) {
                RECT rect{};
                placement(*button, rect);
                rect.left += dw;
                rect.right += dw;
                rect.top += dh;
                rect.bottom += dh;
                button->MoveWindow(&rect, TRUE);
            }
        }
        Invalidate(FALSE);
    }
    // Stored even when no layout was done, so the next size message measures from here.
    m_lastWidth = width;
    m_lastHeight = height;
    m_lastSizeKnown = true;
}

void CSuperPreviewPlaybackDlg::OnClose() {
    // The base handler is not called, so the window, its timer and the stored state survive and
    // reports keep updating the hidden bar.
    ShowWindow(SW_HIDE);
}
