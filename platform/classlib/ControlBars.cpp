/*
 * Builds toolbars from module resources and lays out a window's control bars by message. A toolbar
 * is created first and then filled by LoadToolBar, which fails without a window; the button
 * accessors are messages to that control. For layout, RepositionBars hands one shared
 * AFX_SIZEPARENTPARAMS to the bars in turn, and CToolBar::WindowProc cuts its strip off the top of
 * the rectangle in it. What remains goes to the left-over child and back to the caller.
 */
#include "platform/classlib/ControlBars.h"

#include "platform/classlib/Dlg.h"
#include "platform/user/Resources.h"
#include "platform/user/UserHooks.h"

#include <vector>

DWORD CToolBarCtrl::SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(SendMessage(TB_SETEXTENDEDSTYLE, 0, static_cast<LPARAM>(style)));
}

// Finds the button by command id, whereas CToolBar::GetItemRect takes an index.
BOOL CToolBarCtrl::GetRect(int id, LPRECT rect) const {
    return static_cast<BOOL>(
        SendMessage(TB_GETRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(rect)));
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, const RECT&, UINT id) {
    // Of `style` only the high half, where the WS_* bits are, is kept; the low half of the window
    // style comes from `controlStyle`. CBRS_TOOLTIPS (0x0010) lies in the dropped half, so it has
    // to be translated to the control's own bit.
    const DWORD windowStyle = (style & 0xFFFF0000u) | (controlStyle & 0xFFFFu) |
                              ((style & CBRS_TOOLTIPS) != 0 ? TBSTYLE_TOOLTIPS : 0);
    RECT parentRect{};
    if (parent != nullptr) {
        parent->GetClientRect(&parentRect);
    }
    ui::EnsureSystemClasses();
    return CWnd::CreateEx(0, TOOLBARCLASSNAMEA, "", windowStyle | WS_CHILD, 0, 0, parentRect.right,
                          kToolbarButtonHeight + 2 * kToolbarTop,
                          parent != nullptr ? parent->m_hWnd : nullptr,
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

BOOL CToolBar::LoadToolBar(UINT id) {
    const auto* resource = static_cast<const ToolbarResource*>(FindModuleResource(
        AfxGetResourceHandle(), RT_TOOLBAR, MAKEINTRESOURCEA(static_cast<WORD>(id)), nullptr));
    if (resource == nullptr || m_hWnd == nullptr) {
        return FALSE;
    }
    // The images: the bitmap of the same id, one image per button (separators have none).
    std::vector<TBBUTTON> buttons;
    int images = 0;
    for (int at = 0; at < resource->itemCount; ++at) {
        TBBUTTON button{};
        button.idCommand = resource->items[at];
        button.fsStyle = button.idCommand == 0 ? TBSTYLE_SEP : TBSTYLE_BUTTON;
        button.fsState = TBSTATE_ENABLED;
        // Image numbers advance on real buttons only: items 101, 0, 102 get images 0, 0 and 1, and
        // `images` ends at 2, the count passed with TB_ADDBITMAP.
        button.iBitmap = button.idCommand == 0 ? 0 : images++;
        buttons.push_back(button);
    }
    HBITMAP strip = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<WORD>(id)));
    // A missing bitmap is not a failure: the buttons are still added and the result is TRUE.
    if (strip != nullptr) {
        // The image size has to be set before the strip is added, because the control divides the
        // strip by it.
        SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(resource->width, resource->height));
        TBADDBITMAP added{nullptr, reinterpret_cast<UINT_PTR>(strip)};
        SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(images), reinterpret_cast<LPARAM>(&added));
        DeleteObject(strip);
    }
    SendMessage(TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    return TRUE;
}

int CToolBar::CommandToIndex(UINT id) const {
    return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, id, 0));
}

UINT CToolBar::GetButtonStyle(int index) const {
    TBBUTTON button{};
    SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button));
    return button.fsStyle;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
    TBBUTTONINFOA info{};
    info.cbSize = sizeof(info);
    // TBIF_BYINDEX makes the control read wParam as an index instead of a command id, and the mask
    // leaves the button's other fields as they are.
    info.dwMask = TBIF_STYLE | TBIF_BYINDEX;
    info.fsStyle = static_cast<BYTE>(style);
    SendMessage(TB_SETBUTTONINFOA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
    TBBUTTONINFOA info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_COMMAND | TBIF_STYLE | TBIF_IMAGE | TBIF_BYINDEX;
    info.idCommand = static_cast<int>(id);
    info.fsStyle = static_cast<BYTE>(style);
    info.iImage = image;
    SendMessage(TB_SETBUTTONINFOA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
    SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZEPARENT) {
        // Along the top of what is left, as wide as it, as high as a button and the borders.
        auto* params = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
        const int height = kToolbarButtonHeight + 2 * kToolbarTop +
                           ((GetStyle() & CBRS_BORDER_BOTTOM) != 0 ? 2 : 0);
        const RECT& area = params->rect;
        MoveWindow(area.left, area.top, area.right - area.left, height);
        // Shrinks the shared rectangle for whoever is asked next: with top 0 and a height of 30,
        // the next bar starts at 30.
        params->rect.top += height;
        params->sizeTotal.cy += height;
        return 0;
    }
    return CToolBarCtrl::WindowProc(message, wParam, lParam);
}

void CWnd::RepositionBars(UINT first, UINT last, UINT leftOver, UINT, LPRECT rectParam,
                          LPCRECT rectClient, BOOL stretch) {
    AFX_SIZEPARENTPARAMS params{};
    if (rectClient != nullptr) {
        params.rect = *rectClient;
    } else {
        GetClientRect(&params.rect);
    }
    params.bStretch = stretch;
    HWND rest = nullptr;
    // Children are asked in z-order, so among the matching bars the first in that order gets the
    // topmost strip.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const auto id = static_cast<UINT>(::GetDlgCtrlID(child));
        // Tested before the range, so a left-over child whose id also lies between `first` and
        // `last` is not treated as a bar. It is moved after the loop, once the rectangle is final.
        // A `leftOver` of 0 selects no child.
        if (id == leftOver && leftOver != 0) {
            rest = child;
        } else if (id >= first && id <= last) {
            ::SendMessageA(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&params));
        }
    }
    if (rectParam != nullptr) {
        *rectParam = params.rect;
    }
    if (rest != nullptr) {
        ::MoveWindow(rest, params.rect.left, params.rect.top, params.rect.right - params.rect.left,
                     params.rect.bottom - params.rect.top, TRUE);
    }
}
