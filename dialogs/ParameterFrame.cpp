/*
 * Implements the message steps for a frame window of fixed width that holds an optional toolbar, a
 * separator and a page manager. Hit testing and the size limits together leave only the height
 * adjustable, and the layout step stacks the parts again after a resize. Tooltip requests are
 * answered from the string table by control id. The functions keep no state between calls and work
 * only on the windows and structures passed in.
 */
#include "dialogs/LDialogManager.h"
#include "dialogs/ParameterFrameInternal.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dlg.h"
#include "platform/ui/StringResource.h"
#include "platform/ui/Toolbar.h"
#include "system/defines/CharSets.h"

#include <cstring>

namespace {

constexpr int kParameterFrameMinHeight = 100;
constexpr int kParameterFrameManagerGap = 3; // Between the separator and the manager.
// A tooltip request's buffer holds 80 characters; 79 and a terminator are answered.
constexpr int kParameterFrameTipLength = 79;

} // namespace

void ParameterFrameAddSizingStyles(CWnd& window) {
    window.ModifyStyle(0, WS_THICKFRAME | WS_MINIMIZEBOX);
}

LRESULT ParameterFrameHitTest(LRESULT hit) noexcept {
    if (hit == HTTOPLEFT || hit == HTTOPRIGHT) {
        return HTTOP;
    }
    if (hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) {
        return HTBOTTOM;
    }
    // A client hit starts no sizing, so dragging a side edge does nothing.
    if (hit == HTLEFT || hit == HTRIGHT) {
        return HTCLIENT;
    }
    return hit;
}

void ParameterFrameMinMaxInfo(const CWnd& window, const LDialogManager* manager, MINMAXINFO& info) {
    if (manager == nullptr) {
        return;
    }
    const int width = manager->GetMinWidth();
    // The client rectangle as a window rectangle: its left edge is minus the left frame.
    CRect frame;
    window.GetClientRect(&frame);
    AdjustWindowRectEx(&frame, window.GetStyle(), FALSE, window.GetExStyle());
    // frame.left is negative, so subtracting it adds the border: a minimum width of 300 with left
    // at -8 gives 308.
    const int fixedWidth = width - frame.left;
    // Equal minimum and maximum tracking widths fix the width, and ptMaxSize holds a maximized
    // window to it too. The maximum height stays as the caller passed it.
    info.ptMinTrackSize.x = fixedWidth;
    info.ptMaxTrackSize.x = fixedWidth;
    info.ptMaxSize.x = fixedWidth;
    info.ptMinTrackSize.y = kParameterFrameMinHeight;
}

void ParameterFrameLayout(CWnd& window, CWnd* toolbar, CWnd& separator, LDialogManager* manager) {
    if (manager == nullptr || manager->m_hWnd == nullptr) {
        return;
    }
    if (toolbar != nullptr) {
        // The toolbar is placed first because its height, read below, decides where the separator
        // and the manager go.
        window.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
    }
    CRect area;
    window.GetClientRect(&area);
    if (toolbar != nullptr) {
        CRect bar;
        toolbar->GetWindowRect(&bar);
        CRect line;
        separator.GetWindowRect(&line);
        separator.MoveWindow(0, bar.Height(), area.Width(), line.Height());
        // Only heights are taken from the screen rectangles, so no conversion to client
        // coordinates is needed. A toolbar of 28 and a separator of 2 put the separator at y 28
        // and the manager at 28 + 2 + 3 = 33.
        area.top += bar.Height() + line.Height() + kParameterFrameManagerGap;
    }
    manager->MoveWindow(&area, TRUE);
}

void ParameterFrameRestoreBeforeHiding(CWnd& window, BOOL show) {
    if (!show && window.IsIconic()) {
        window.ShowWindow(SW_RESTORE);
    }
}

bool ParameterFrameTooltip(NMHDR& header, LRESULT* result) {
    const bool wide = header.code == TTN_NEEDTEXTW;
    if (!wide && header.code != TTN_NEEDTEXTA) {
        return false;
    }
    UINT_PTR id = header.idFrom;
    // The two layouts differ after the header: each request's flags are read from its own.
    const UINT flags = wide ? reinterpret_cast<NMTTDISPINFOW&>(header).uFlags
                            : reinterpret_cast<NMTTDISPINFOA&>(header).uFlags;
    // With this flag idFrom carries the tool's window handle instead of its id, and the string
    // lookup needs the control id.
    if ((flags & TTF_IDISHWND) != 0) {
        id = static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(id)));
    }
    if (id == 0) {
        return false;
    }
    char text[kParameterFrameTipLength + 1] = {};
    if (LoadStringA(AfxGetResourceHandle(), static_cast<UINT>(id), text, sizeof text) == 0) {
        return false;
    }
    if (wide) {
        auto& request = reinterpret_cast<NMTTDISPINFOW&>(header);
        AnsiToUnicodeText(text, request.szText, kParameterFrameTipLength + 1, u'?');
        // The text must point into the request's own buffer, since the local array is gone once
        // the function returns.
        request.lpszText = request.szText;
    } else {
        auto& request = reinterpret_cast<NMTTDISPINFOA&>(header);
        // Copies all 80 bytes, terminator included, which exactly fills szText; a larger
        // kParameterFrameTipLength would overrun it.
        std::memcpy(request.szText, text, sizeof text);
        request.lpszText = request.szText;
    }
    if (result != nullptr) {
        *result = 0;
    }
    return true;
}
