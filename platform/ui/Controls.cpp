/*
 * Registers the window classes of the dialog and the basic controls, and holds the helpers that
 * controls share for talking to their parent and for drawing. EnsureSystemClasses has to run
 * before a window of these classes is made. Notifications and colour requests go out through
 * SendMessageA, so the parent's handler has finished when the helper returns. The drawing helpers
 * paint inside the rectangle they are given and keep no state.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/ControlsInternal.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Screen.h"

#include <cctype>
#include <mutex>

namespace ui {

// The first call registers, and others wait until it is done. RegisterClassA must not lead back
// here, since call_once on the same flag would deadlock.
void EnsureSystemClasses() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        struct Entry {
            LPCSTR name;
            WNDPROC procedure;
            UINT style;
            int extra;
            // A system colour index plus one, by Win32 convention, so that 0 can mean that no
            // background is painted.
            int background;
        };
        // The controls draw their whole client area; the dialog's background is the button face.
        const Entry entries[] = {
            {"#32770", &DefDlgProcA, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, COLOR_BTNFACE + 1},
            {"BUTTON", &ButtonWindowProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, sizeof(void*), 0},
            {"STATIC", &StaticWindowProc, CS_DBLCLKS, sizeof(void*), 0},
            {"EDIT", &EditWindowProc, CS_DBLCLKS, sizeof(void*), 0},
        };
        for (const Entry& entry : entries) {
            WNDCLASSA registration{};
            registration.style = entry.style;
            registration.lpfnWndProc = entry.procedure;
            registration.cbWndExtra = entry.extra;
            registration.hCursor =
                LoadCursorA(nullptr, entry.procedure == &EditWindowProc ? IDC_IBEAM : IDC_ARROW);
            registration.hbrBackground =
                reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(entry.background));
            registration.lpszClassName = entry.name;
            RegisterClassA(&registration);
        }
    });
}

// The id goes in the low word and the code in the high word: id 100 with code 1 gives 0x00010064.
// The parent may destroy the control in its handler, so callers should check before using it
// again.
void NotifyParent(HWND control, UINT code) noexcept {
    HWND parent = GetParent(control);
    if (parent == nullptr) {
        return;
    }
    SendMessageA(parent, WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlColours(HWND control, HDC dc, UINT message) noexcept {
    HWND parent = GetParent(control);
    LRESULT brush = 0;
    if (parent != nullptr) {
        brush = SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(control));
    }
    // A missing parent, or one that answers 0, leaves the choice to the default procedure.
    if (brush == 0) {
        brush = DefWindowProcA(control, message, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(control));
    }
    return reinterpret_cast<HBRUSH>(brush);
}

HFONT ControlFont(HFONT set) noexcept {
    return set != nullptr ? set : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Returns the letter after the first single '&' in lower case, or 0. A double '&' is a literal
// sign and is skipped whole: "Save && E&xit" gives 'x'. Testing at + 1 against the size covers an
// empty text and a trailing '&'.
char MnemonicOf(const std::string& text) noexcept {
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] == '&') {
            if (text[at + 1] != '&') {
                return static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
            }
            ++at;
        }
    }
    return 0;
}

// Draws a one-pixel frame inside the rectangle, whose right and bottom are exclusive: for {0, 0,
// 10, 5} the last row is y = 4 and the last column x = 9.
void FrameBox(HDC dc, const RECT& rect, HBRUSH brush) noexcept {
    const RECT sides[] = {{rect.left, rect.top, rect.right, rect.top + 1},
                          {rect.left, rect.bottom - 1, rect.right, rect.bottom},
                          {rect.left, rect.top, rect.left + 1, rect.bottom},
                          {rect.right - 1, rect.top, rect.right, rect.bottom}};
    for (const RECT& side : sides) {
        FillRect(dc, &side, brush);
    }
}

void DrawSunkenBorder(HDC dc, const RECT& rect, bool raised) noexcept {
    struct Side {
        int outer;
        int inner;
    };
    // Top and left edges first, then bottom and right.
    const Side topLeft =
        raised ? Side{COLOR_3DLIGHT, COLOR_BTNHIGHLIGHT} : Side{COLOR_BTNSHADOW, COLOR_3DDKSHADOW};
    const Side bottomRight =
        raised ? Side{COLOR_3DDKSHADOW, COLOR_BTNSHADOW} : Side{COLOR_BTNHIGHLIGHT, COLOR_3DLIGHT};
    RECT edge = rect;
    // Two one-pixel rings, the second a pixel further in. Top and left stop one pixel short, so
    // the bottom and right colours own the shared corners.
    for (int ring = 0; ring < 2; ++ring) {
        // The names fit the raised look; in a sunken border this holds the shadow colours.
        const int light = ring == 0 ? topLeft.outer : topLeft.inner;
        const int dark = ring == 0 ? bottomRight.outer : bottomRight.inner;
        const RECT top{edge.left, edge.top, edge.right - 1, edge.top + 1};
        const RECT left{edge.left, edge.top, edge.left + 1, edge.bottom - 1};
        const RECT bottom{edge.left, edge.bottom - 1, edge.right, edge.bottom};
        const RECT right{edge.right - 1, edge.top, edge.right, edge.bottom};
        FillRect(dc, &top, GetSysColorBrush(light));
        FillRect(dc, &left, GetSysColorBrush(light));
        FillRect(dc, &bottom, GetSysColorBrush(dark));
        FillRect(dc, &right, GetSysColorBrush(dark));
        edge = RECT{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1};
    }
}

} // namespace ui
