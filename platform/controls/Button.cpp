// The "BUTTON" class: push buttons (default or not), check boxes, radio buttons, group boxes and
// owner-drawn buttons. A check box shows a sunken square with a tick (grey on the button face in
// the third state), a radio button a sunken ring with a dot.
//
// A press (left button or Space) takes the focus and the capture and shows the button pushed
// (BST_PUSHED) while the pointer stays over it; the release inside clicks it: an automatic check
// box toggles, an automatic radio button is checked and the others of its group cleared, then
// BN_CLICKED goes to the parent. A release outside does nothing. A double click on a radio or
// owner-drawn button (or with BS_NOTIFY) sends BN_DOUBLECLICKED only; on other kinds it presses
// as a click does. A group box takes no input: it is transparent to the mouse (HTTRANSPARENT), so
// a click on it reaches the control beneath, or its parent.

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/Dialog.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The state of one button. `check` is BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
struct Button {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool pressing = false; // A press (mouse or Space) is under way.
    HFONT font = nullptr;
};

DWORD TypeOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsCheckKind(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE;
}

bool IsRadioKind(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

void SetPushed(HWND window, Button& button, bool pushed) {
    if (button.pushed != pushed) {
        button.pushed = pushed;
        InvalidateRect(window, nullptr, TRUE);
    }
}

// Clears the other automatic radio buttons of the window's group.
void ClearGroup(HWND window) {
    HWND parent = GetParent(window);
    if (parent == nullptr) {
        return;
    }
    for (HWND other = GetNextDlgGroupItem(parent, window, FALSE);
         other != nullptr && other != window; other = GetNextDlgGroupItem(parent, other, FALSE)) {
        if (TypeOf(other) == BS_AUTORADIOBUTTON) {
            SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
}

// A click: the automatic kinds change their check, then the parent hears BN_CLICKED.
void Click(HWND window, Button& button) {
    switch (TypeOf(window)) {
    case BS_AUTOCHECKBOX:
        SendMessageA(window, BM_SETCHECK, button.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED,
                     0);
        break;
    case BS_AUTO3STATE:
        SendMessageA(window, BM_SETCHECK, (button.check + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        SendMessageA(window, BM_SETCHECK, BST_CHECKED, 0);
        ClearGroup(window);
        break;
    default:
        break;
    }
    ui::NotifyParent(window, BN_CLICKED);
}

// The round mark of a radio button, 12 x 12 pixels, drawn as the 3-D controls are lit from the
// top left: 's' button shadow, 'd' dark shadow, 'l' 3-D light, 'h' highlight, 'w' the window
// colour inside; ' ' is left as the background, so the corners stay unlit.
// clang-format off
constexpr const char* kRadioArt[12] = {
    "    ssss    ",
    "  ssddddss  ",
    " sddwwwwdlh ",
    " sdwwwwwwlh ",
    "sdwwwwwwwwlh",
    "sdwwwwwwwwlh",
    "sdwwwwwwwwlh",
    "sdwwwwwwwwlh",
    " sdwwwwwwlh ",
    " sllwwwwllh ",
    "  hhllllhh  ",
    "    hhhh    ",
};
// The dot of a checked radio button, over the middle of the mark.
constexpr const char* kRadioDot[4] = {
    " ## ",
    "####",
    "####",
    " ## ",
};
// clang-format on
constexpr int kRadioSize = 12;

int RadioArtColour(char c) {
    switch (c) {
    case 's':
        return COLOR_BTNSHADOW;
    case 'd':
        return COLOR_3DDKSHADOW;
    case 'l':
        return COLOR_3DLIGHT;
    case 'h':
        return COLOR_BTNHIGHLIGHT;
    case 'w':
        return COLOR_WINDOW;
    default:
        return -1;
    }
}

// A radio button's mark at the top left of `box` (13 pixels square): the ring, and the dot when
// checked (grey while pressed on an unchecked button is left to the caller, as for check boxes).
void DrawRadioMark(HDC dc, const RECT& box, UINT check) {
    for (int y = 0; y < kRadioSize; ++y) {
        for (int x = 0; x < kRadioSize; ++x) {
            const int colour = RadioArtColour(kRadioArt[y][x]);
            if (colour >= 0) {
                SetPixel(dc, box.left + x, box.top + y, GetSysColor(colour));
            }
        }
    }
    if (check == BST_UNCHECKED) {
        return;
    }
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            if (kRadioDot[y][x] == '#') {
                SetPixel(dc, box.left + 4 + x, box.top + 4 + y, ink);
            }
        }
    }
}

// A check box's mark: the sunken box in the window colour and, when checked, the tick in the
// window text colour; the third state shows the tick in grey on the button face, so that it reads
// apart from both other states.
void DrawCheckMark(HDC dc, const RECT& box, UINT check) {
    FillRect(dc, &box, GetSysColorBrush(check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW));
    ui::DrawSunkenBorder(dc, box, false);
    if (check == BST_UNCHECKED) {
        return;
    }
    const HBRUSH ink =
        GetSysColorBrush(check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    // The tick: a 7-pixel stroke down and then up, three pixels thick.
    const int x0 = box.left + 3;
    const int y0 = box.top + 5;
    for (int step = 0; step < 7; ++step) {
        const int y = step < 3 ? y0 + step : y0 + 4 - step;
        const RECT column{x0 + step, y, x0 + step + 1, y + 3};
        FillRect(dc, &column, ink);
    }
}

void DrawMark(HDC dc, const RECT& box, DWORD type, UINT check) {
    if (IsRadioKind(type)) {
        DrawRadioMark(dc, box, check);
    } else {
        DrawCheckMark(dc, box, check);
    }
}

void PaintButton(HWND window, Button& button, HDC dc) {
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    const DWORD type = style & BS_TYPEMASK;
    RECT client{};
    GetClientRect(window, &client);
    const bool enabled = IsWindowEnabled(window) != FALSE;
    const bool focused = GetFocus() == window;
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID(window));
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = (button.pushed ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) |
                         (enabled ? 0 : ODS_DISABLED);
        item.hwndItem = window;
        item.hDC = dc;
        item.rcItem = client;
        SendMessageA(GetParent(window), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        return;
    }
    HBRUSH background = ui::ControlColours(window, dc, WM_CTLCOLORBTN);
    const UINT textColour = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    SelectObject(dc, ui::ControlFont(button.font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColour);
    char text[512] = {};
    GetWindowTextA(window, text, sizeof(text));
    const bool pushLike =
        type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE) != 0;
    if (pushLike) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        RECT face = client;
        if (type == BS_DEFPUSHBUTTON || focused) {
            ui::FrameBox(dc, face, GetSysColorBrush(COLOR_WINDOWFRAME));
            face = RECT{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
        }
        const bool down = button.pushed || button.check == BST_CHECKED;
        ui::DrawSunkenBorder(dc, face, !down);
        RECT label = face;
        if (down) {
            label = RECT{label.left + 1, label.top + 1, label.right + 1, label.bottom + 1};
        }
        DrawTextA(dc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (focused) {
            RECT ring{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3};
            DrawFocusRect(dc, &ring);
        }
        return;
    }
    FillRect(dc, &client, background);
    if (type == BS_GROUPBOX) {
        RECT frame = client;
        frame.top += 6;
        ui::DrawSunkenBorder(dc, frame, false);
        RECT label{client.left + 8, client.top, client.right - 8, client.top + 13};
        SIZE extent{};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
        label.right = std::min<LONG>(label.right, label.left + extent.cx + 4);
        FillRect(dc, &label, background);
        label.left += 2;
        DrawTextA(dc, text, -1, &label, DT_LEFT | DT_SINGLELINE);
        return;
    }
    // Check boxes and radio buttons: a 13-pixel box, vertically centred, the text beside it.
    const int top = (client.bottom - 13) / 2;
    const bool leftText = (style & BS_LEFTTEXT) != 0;
    const RECT box = leftText ? RECT{client.right - 13, top, client.right, top + 13}
                              : RECT{0, top, 13, top + 13};
    DrawMark(dc, box, type,
             button.pushed && button.check == BST_UNCHECKED ? BST_UNCHECKED : button.check);
    RECT label = leftText ? RECT{0, 0, client.right - 17, client.bottom}
                          : RECT{17, 0, client.right, client.bottom};
    DrawTextA(dc, text, -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (focused) {
        RECT extent = label;
        DrawTextA(dc, text, -1, &extent, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
        RECT ring{extent.left - 1,
                  label.top + (label.bottom - (extent.bottom - extent.top)) / 2 - 1,
                  extent.right + 1, 0};
        ring.bottom = ring.top + (extent.bottom - extent.top) + 2;
        DrawFocusRect(dc, &ring);
    }
}

bool Inside(HWND window, LPARAM lParam) {
    RECT client{};
    GetClientRect(window, &client);
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return point.x >= client.left && point.x < client.right && point.y >= client.top &&
           point.y < client.bottom;
}

} // namespace

namespace ui {

LRESULT ButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    LRESULT result = 0;
    if (ManageControlRecord<Button>(window, message, result)) {
        return result;
    }
    Button* button = ControlRecord<Button>(window);
    if (button == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    const DWORD type = style & BS_TYPEMASK;
    switch (message) {
    case WM_GETDLGCODE:
        switch (type) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    case WM_NCHITTEST:
        // A group box frames the controls it lies over (it comes first in the stacking order of
        // its section) and must never take their clicks.
        return type == BS_GROUPBOX ? HTTRANSPARENT
                                   : DefWindowProcA(window, message, wParam, lParam);
    case WM_PAINT:
        return PaintControl(window, [&](HDC dc) { PaintButton(window, *button, dc); });
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        button->font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) {
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(button->font);
    case WM_SETTEXT:
    case WM_ENABLE: {
        const LRESULT answer = DefWindowProcA(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return answer;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (message == WM_KILLFOCUS && button->pressing) {
            button->pressing = false;
            if (GetCapture() == window) {
                ReleaseCapture();
            }
            SetPushed(window, *button, false);
        }
        InvalidateRect(window, nullptr, TRUE);
        if ((style & BS_NOTIFY) != 0) {
            NotifyParent(window, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if ((style & BS_NOTIFY) != 0 || type == BS_RADIOBUTTON || type == BS_OWNERDRAW) {
            NotifyParent(window, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX) {
            return 0;
        }
        SetFocus(window);
        SetCapture(window);
        button->pressing = true;
        SetPushed(window, *button, true);
        return 0;
    case WM_MOUSEMOVE:
        if (button->pressing && GetCapture() == window) {
            SetPushed(window, *button, Inside(window, lParam));
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!button->pressing) {
            return 0;
        }
        const bool inside = Inside(window, lParam);
        button->pressing = false;
        SetPushed(window, *button, false);
        if (GetCapture() == window) {
            ReleaseCapture();
        }
        if (inside && IsWindow(window) != FALSE) {
            Click(window, *button);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (button->pressing && reinterpret_cast<HWND>(lParam) != window) {
            button->pressing = false;
            SetPushed(window, *button, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !button->pressing && type != BS_GROUPBOX) {
            button->pressing = true;
            SetPushed(window, *button, true);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_SPACE && button->pressing) {
            button->pressing = false;
            SetPushed(window, *button, false);
            Click(window, *button);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case BM_CLICK:
        if (IsWindowEnabled(window) != FALSE) {
            Click(window, *button);
        }
        return 0;
    case BM_GETCHECK:
        return button->check;
    case BM_SETCHECK: {
        UINT check = static_cast<UINT>(wParam);
        if (IsRadioKind(type) || type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
            check = check == BST_UNCHECKED ? BST_UNCHECKED : BST_CHECKED;
        } else if (!IsCheckKind(type)) {
            check = check == BST_UNCHECKED ? BST_UNCHECKED : BST_CHECKED;
            if ((style & BS_PUSHLIKE) == 0) {
                return 0; // Push buttons have no check.
            }
        }
        if (check != button->check) {
            button->check = check;
            InvalidateRect(window, nullptr, TRUE);
        }
        // As Win32, checking a radio button gives it the tab stop of its group.
        if (IsRadioKind(type)) {
            DWORD next = check == BST_CHECKED ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
            SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>(next));
        }
        return 0;
    }
    case BM_GETSTATE:
        return button->check | (button->pushed ? BST_PUSHED : 0) |
               (GetFocus() == window ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(window, *button, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        const DWORD next = (style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>(next));
        if (lParam != 0) {
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace ui
