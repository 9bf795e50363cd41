// The "STATIC" class: text (left, centred, right, "&" prefixes unless SS_NOPREFIX), icons
// (SS_ICON: the text names the icon resource of the creating module; a missing one fails the
// creation, an empty name makes the control without an icon), bitmaps (SS_BITMAP: the text names
// the bitmap resource, drawn at the control's origin in its own size, which the control takes
// unless SS_CENTERIMAGE; a missing one fails the creation), filled rectangles and etched lines
// and frames. A static takes no focus; with SS_NOTIFY a click sends STN_CLICKED (BN_CLICKED's code)
// to the parent.

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/Dialog.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/win/LastError.h"

namespace {

// What each static window keeps between messages. It owns the pattern brush and nothing else: the
// destructor deletes `bitmap`, while `font` and `icon` are handles it only refers to. Copying is
// deleted because two records holding one brush would delete it twice.
struct Static {
    Static() = default;
    Static(const Static&) = delete;
    Static& operator=(const Static&) = delete;
    ~Static() {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
    }

    // Null until WM_SETFONT; PaintStatic passes it through ui::ControlFont in either case.
    HFONT font = nullptr;
    // Loaded at creation for SS_ICON, or put here by STM_SETICON. It may be null, and then only
    // the background is painted.
    HICON icon = nullptr;
    // SS_BITMAP: the image as a pattern brush from the control's origin, and its size.
    HBRUSH bitmap = nullptr;
    SIZE bitmapSize{0, 0};
};

// The bitmap resource `name` of `module` as a pattern brush with its size; null when there is
// none.
HBRUSH LoadStaticBitmap(HINSTANCE module, LPCSTR name, SIZE& size) {
    // `size` is written only once the image has loaded, so a caller must test the result before
    // using it.
    HBITMAP image = LoadBitmapA(module, name);
    if (image == nullptr) {
        return nullptr;
    }
    BITMAP shape{};
    GetObjectA(image, sizeof(shape), &shape);
    HBRUSH brush = CreatePatternBrush(image);
    // The brush keeps its own copy of the pixels, so the bitmap can go at once and the brush is
    // the one object left to free.
    DeleteObject(image);
    size = SIZE{shape.bmWidth, shape.bmHeight};
    return brush;
}

// Paints the whole control. WM_ERASEBKGND does nothing for a static, so every branch fills the
// client area itself before or instead of drawing.
void PaintStatic(HWND window, Static& control, HDC dc) {
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    RECT client{};
    GetClientRect(window, &client);
    HBRUSH background = ui::ControlColours(window, dc, WM_CTLCOLORSTATIC);
    switch (style & SS_TYPEMASK) {
    case SS_ETCHEDHORZ: {
        FillRect(dc, &client, background);
        // Two one-pixel lines make the groove: shadow on row 0 and highlight on row 1, counted
        // from the top edge. Any further height stays background.
        const RECT shadow{client.left, client.top, client.right, client.top + 1};
        const RECT light{client.left, client.top + 1, client.right, client.top + 2};
        FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
        FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        return;
    }
    case SS_ETCHEDVERT: {
        FillRect(dc, &client, background);
        const RECT shadow{client.left, client.top, client.left + 1, client.bottom};
        const RECT light{client.left + 1, client.top, client.left + 2, client.bottom};
        FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
        FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        return;
    }
    case SS_ETCHEDFRAME:
        FillRect(dc, &client, background);
        ui::FrameBox(dc, client, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    case SS_BLACKRECT:
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYRECT:
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    case SS_WHITERECT:
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        return;
    case SS_BITMAP: {
        FillRect(dc, &client, background);
        // The brush repeats from the origin, so filling exactly the image's size shows one copy. A
        // wider rectangle would tile it.
        const RECT image{0, 0, control.bitmapSize.cx, control.bitmapSize.cy};
        if (control.bitmap != nullptr) {
            FillRect(dc, &image, control.bitmap);
        }
        return;
    }
    case SS_ICON:
        FillRect(dc, &client, background);
        if (control.icon != nullptr) {
            DrawIconEx(dc, 0, 0, control.icon, 0, 0, 0, nullptr, DI_NORMAL);
        }
        return;
    default:
        break;
    }
    // Only the text types get this far; the image, line and rectangle types have returned above.
    FillRect(dc, &client, background);
    SelectObject(dc, ui::ControlFont(control.font));
    SetBkMode(dc, TRANSPARENT);
    if (IsWindowEnabled(window) == FALSE) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    // Left-aligned, wrapped text is the default, since DT_LEFT is zero. SS_SIMPLE and
    // SS_LEFTNOWORDWRAP share one unwrapped format.
    UINT format = DT_WORDBREAK;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        format = DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        format = DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP:
        format = DT_LEFT | DT_SINGLELINE;
        break;
    default:
        break;
    }
    if ((style & SS_NOPREFIX) != 0) {
        format |= DT_NOPREFIX;
    }
    // DT_VCENTER works only on a single line, so wrapping is taken out first. SS_CENTER with
    // SS_CENTERIMAGE ends as DT_CENTER, DT_SINGLELINE and DT_VCENTER.
    if ((style & SS_CENTERIMAGE) != 0) {
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    }
    const int length = GetWindowTextLengthA(window);
    // The extra byte holds the terminator, which GetWindowTextA counts in its limit: for "OK" the
    // length is 2, the buffer and the limit 3, and DrawTextA is given 2.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(window, text.data(), length + 1);
    DrawTextA(dc, text.c_str(), length, &client, format);
}

} // namespace

namespace ui {

// Image types are handled first at WM_NCCREATE, because their resource must load before the window
// may exist. After that the record made by ManageControlRecord serves the other messages, and what
// is not handled here goes to DefWindowProcA.
LRESULT StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    LRESULT result = 0;
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if ((static_cast<DWORD>(create->style) & SS_TYPEMASK) == SS_ICON) {
            // The icon is named where the text would be; a name that loads nothing fails the
            // creation. An empty name makes an empty icon control for STM_SETICON to fill.
            const bool unnamed = create->lpszName != nullptr &&
                                 reinterpret_cast<uintptr_t>(create->lpszName) > 0xFFFFu &&
                                 create->lpszName[0] == '\0';
            // Three cases: a null name loads nothing and fails the creation, an empty string
            // leaves the icon null and succeeds, and anything else goes to LoadIconA. Values up to
            // 0xFFFF are resource ordinals rather than pointers, so the test above compares the
            // address before it reads a character.
            HICON icon = create->lpszName != nullptr && !unnamed
                             ? LoadIconA(create->hInstance, create->lpszName)
                             : nullptr;
            if (icon == nullptr && !unnamed) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return FALSE;
            }
            if (ManageControlRecord<Static>(window, message, result)) {
                return result;
            }
            // ManageControlRecord has just returned false for WM_NCCREATE, so the record exists
            // and can be written without a test.
            ControlRecord<Static>(window)->icon = icon;
            return TRUE;
        }
        if ((static_cast<DWORD>(create->style) & SS_TYPEMASK) == SS_BITMAP) {
            SIZE size{0, 0};
            HBRUSH bitmap = create->lpszName != nullptr
                                ? LoadStaticBitmap(create->hInstance, create->lpszName, size)
                                : nullptr;
            if (bitmap == nullptr) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return FALSE;
            }
            if (ManageControlRecord<Static>(window, message, result)) {
                // Until the record holds the brush this function owns it, so leaving early has to
                // delete it. From the assignment below on, the record's destructor does.
                DeleteObject(bitmap);
                return result;
            }
            ControlRecord<Static>(window)->bitmap = bitmap;
            ControlRecord<Static>(window)->bitmapSize = size;
            return TRUE;
        }
    }
    if (ManageControlRecord<Static>(window, message, result)) {
        return result;
    }
    Static* control = ControlRecord<Static>(window);
    // A message may arrive while the window has no record, and then only the default handling
    // applies.
    if (control == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE:
        // A bitmap static takes its bitmap's size (as Win32's does without SS_CENTERIMAGE).
        if (const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
            (style & SS_TYPEMASK) == SS_BITMAP && (style & SS_CENTERIMAGE) == 0 &&
            control->bitmap != nullptr) {
            // SWP_NOMOVE makes the two zero coordinates count for nothing; only the size changes.
            SetWindowPos(window, nullptr, 0, 0, control->bitmapSize.cx, control->bitmapSize.cy,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST: {
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
        // HTTRANSPARENT passes the mouse on to the window beneath. The click case below relies on
        // this and does not test SS_NOTIFY itself.
        return (style & SS_NOTIFY) != 0 ? HTCLIENT : HTTRANSPARENT;
    }
    case WM_LBUTTONDOWN:
        // Sent at the press, not at the release, so no capture or pressed state is needed.
        NotifyParent(window, BN_CLICKED);
        return 0;
    case WM_PAINT:
        return PaintControl(window, [&](HDC dc) { PaintStatic(window, *control, dc); });
    case WM_ERASEBKGND:
        // Claims the erasing as done. PaintStatic covers the whole client area, and a separate
        // erase would only flicker.
        return 1;
    case WM_SETFONT:
        control->font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) {
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(control->font);
    case STM_SETICON: {
        // The old icon goes back to the caller and is not destroyed here. The control keeps its
        // size whatever the new icon's is.
        HICON previous = control->icon;
        control->icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(window, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(control->icon);
    case WM_SETTEXT: {
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
        // For these types the text was a resource name, so new text is accepted and dropped
        // without changing the picture.
        if ((style & SS_TYPEMASK) == SS_ICON || (style & SS_TYPEMASK) == SS_BITMAP) {
            return TRUE;
        }
        // A null pointer counts as empty text. The copy lets overlong text be cut to
        // kMaxControlText bytes without touching the caller's string.
        std::string text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        if (text.size() > static_cast<size_t>(kMaxControlText)) {
            text.resize(static_cast<size_t>(kMaxControlText));
        }
        // DefWindowProcA stores the text, and PaintStatic reads it back through GetWindowTextA;
        // the record holds no copy.
        const LRESULT answer =
            DefWindowProcA(window, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
        InvalidateRect(window, nullptr, TRUE);
        return answer;
    }
    case WM_ENABLE:
        // The text colour depends on the enabled state, so a change of state needs a repaint.
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace ui
