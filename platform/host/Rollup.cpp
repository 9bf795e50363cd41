/*
 * Puts numeric spinners and a window of stacked dialog pages on top of the Win32 window model.
 * RegisterHostControls has to run before any of the four window classes is used; after that each
 * window procedure finds its C++ object through GWLP_USERDATA and copes with a null there. A
 * press, a drag or a typed number ends in SetValue, which clamps, rewrites the edit and then tells
 * the dialog. A new page is stacked by PlacePages, then FitToPages sizes window, pane, bar and
 * button; scroll messages end in ScrollPagesTo, which stacks the pages again at the new offset.
 * Spinners and rollups can outlive their windows, so both test IsWindow before they let go of
 * them.
 */
#include "platform/host/Rollup.h"

#include "platform/classlib/Wnd.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/ScrollBar.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr char kSpinnerClass[] = "SpinnerControl";
constexpr char kEditClass[] = "CustEdit";
constexpr char kRollupClass[] = "RenderSetupRollup";
constexpr char kPaneClass[] = "RenderSetupPane";
// Pixels between pages and round their stack; doubled, it is the space to the right of and below
// the "OK" button.
constexpr int kPageGap = 4;
constexpr int kOkWidth = 75; // The "OK" button in the window's lower right corner.
constexpr int kOkHeight = 23;

// Set before "CustEdit" is registered, so CustEditProc cannot run while it is still null.
WNDPROC g_editProcedure = nullptr; // The "EDIT" class's procedure, which "CustEdit" extends.

// A float spinner: the spinner window and its edit both keep a pointer to it (GWLP_USERDATA).
class Spinner final : public ISpinnerControl {
public:
    float GetFVal() override { return value; }
    // The value is stored and shown before the dialog hears of it, so a handler that calls GetFVal
    // or reads the edit sees the new state. The notice goes out even when clamping left the value
    // as it was.
    void SetValue(float next, BOOL notify) override {
        value = std::clamp(next, minimum, maximum);
        Show();
        if (notify != FALSE) {
            Notify();
        }
    }
    // Takes the limits in either order, because std::clamp needs minimum <= maximum. With
    // `limitCurrent` FALSE the present value may lie outside them until the next SetValue; with
    // TRUE it is clamped without notice.
    void SetLimits(float low, float high, BOOL limitCurrent) override {
        minimum = std::min(low, high);
        maximum = std::max(low, high);
        if (limitCurrent != FALSE) {
            SetValue(value, FALSE);
        }
    }
    void SetScale(float step) override { scale = step; }

    // The value in the edit, with as many decimals as the step has.
    void Show() {
        // The decimals come from the step's power of ten: 0.1 gives 1, 0.05 gives ceil(1.30) = 2,
        // and a step of 1 or more gives 0. Taking off 1e-6 keeps rounding noise in the logarithm
        // of a step such as 0.01 from adding a decimal. The test for scale > 0 keeps log10 off
        // zero and negative steps.
        const int decimals =
            scale > 0 && scale < 1 ? static_cast<int>(std::ceil(-std::log10(scale) - 1e-6)) : 0;
        char text[64];
        std::snprintf(text, sizeof(text), "%.*f", decimals, static_cast<double>(value));
        SetWindowTextA(edit, text);
    }
    // Sent, not posted: the dialog's handler has run by the time this returns. The cast to
    // ISpinnerControl comes before the cast to an integer because the receiver casts lParam
    // straight back to that type. On the paths from the window procedures nothing uses the object
    // after this call, so keep it last in case a handler releases the spinner.
    void Notify() {
        SendMessageA(dialog, CC_SPINNER_CHANGE, MAKEWPARAM(static_cast<WORD>(id), dragging ? 1 : 0),
                     reinterpret_cast<LPARAM>(static_cast<ISpinnerControl*>(this)));
    }
    // Takes the edit's text: a number is set (clamped) and told; anything else is put back.
    void Commit() {
        char text[64] = {};
        GetWindowTextA(edit, text, sizeof(text));
        char* end = nullptr;
        const double typed = std::strtod(text, &end);
        // `end` stays at the start when no number leads the text, as with an empty edit or "abc";
        // "inf" and "nan" parse but are not finite. Text after a number is ignored: "12abc" sets
        // 12, and with a step of 0.1 the edit then reads "12.0".
        if (end == text || !std::isfinite(typed)) {
            Show();
            return;
        }
        // Tells the dialog even if the text was not edited, so each loss of focus with a number in
        // the edit sends a notice.
        SetValue(static_cast<float>(typed), TRUE);
    }

    HWND dialog = nullptr;
    HWND spinner = nullptr;
    HWND edit = nullptr;
    int id = 0;
    // SetLimits keeps minimum <= maximum.
    float minimum = 0;
    float maximum = 100;
    float value = 0;
    // The change for one click or one pixel of drag; it also decides the decimals shown.
    float scale = 0.1f;
    // The client y of the press or of the last move that was counted.
    int lastY = 0;
    // True from the button's press until its release or the loss of the capture.
    bool pressed = false;
    // Set by the first vertical move after a press, so a plain click reports 0 in the high word of
    // the notice.
    bool dragging = false;
};

// Null before SetupFloatSpinner binds the window and again after ReleaseISpinner, so callers test
// the result.
Spinner* SpinnerOf(HWND window) {
    return reinterpret_cast<Spinner*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

LRESULT SpinnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Spinner* spinner = SpinnerOf(window);
    switch (message) {
    case WM_LBUTTONDOWN: {
        if (spinner == nullptr) {
            return 0;
        }
        RECT client{};
        GetClientRect(window, &client);
        // With the capture, a drag that leaves this small window still delivers its moves and the
        // button's release here.
        SetCapture(window);
        spinner->pressed = true;
        spinner->lastY = GET_Y_LPARAM(lParam);
        // In a window 20 pixels high, y 0 to 9 steps up and 10 to 19 steps down.
        const bool up = GET_Y_LPARAM(lParam) < client.bottom / 2;
        spinner->SetValue(spinner->value + (up ? spinner->scale : -spinner->scale), TRUE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (spinner != nullptr && spinner->pressed) {
            const int y = GET_Y_LPARAM(lParam);
            // A move that keeps its y, sideways or not at all, neither starts a drag nor sends a
            // notice.
            if (y != spinner->lastY) {
                spinner->dragging = true;
                // y grows downwards, so going from 50 to 47 with a step of 0.1 adds 0.3. Each move
                // counts from the one before, not from the press: movement beyond a limit is
                // dropped, and turning back takes effect at once.
                const float moved = static_cast<float>(spinner->lastY - y) * spinner->scale;
                spinner->lastY = y;
                spinner->SetValue(spinner->value + moved, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (spinner != nullptr && spinner->pressed) {
            // The flags are cleared first because ReleaseCapture sends WM_CAPTURECHANGED back to
            // this procedure, which must then find nothing to do. The GetCapture test leaves alone
            // a capture that another window has just taken.
            spinner->pressed = false;
            spinner->dragging = false;
            if (GetCapture() == window) {
                ReleaseCapture();
            }
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        if (dc != nullptr) {
            RECT client{};
            GetClientRect(window, &client);
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            const int middle = client.bottom / 2;
            for (int half = 0; half < 2; ++half) {
                const int top = half == 0 ? 0 : middle;
                const int bottom = half == 0 ? middle : client.bottom;
                CDC(dc).Draw3dRect(0, top, client.right, bottom - top,
                                   GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
                const int cx = client.right / 2;
                const int cy = (top + bottom) / 2;
                for (int row = 0; row < 3; ++row) {
                    // Rows of 1, 3 and 5 pixels make the upper arrow, and the reverse order the
                    // lower one; the + 1 on the right edge is there because a RECT excludes it.
                    const int reach = half == 0 ? row : 2 - row;
                    const RECT line{cx - reach, cy - 1 + row, cx + reach + 1, cy + row};
                    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNTEXT));
                }
            }
            EndPaint(window, &paint);
        }
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CustEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Spinner* spinner = SpinnerOf(window);
    switch (message) {
    // The dialog manager passes the message it is about to handle in lParam, or null for a general
    // question. Claiming all keys for Enter alone brings Enter to WM_KEYDOWN below instead of to
    // the default button, while Tab and Esc keep their dialog meaning.
    case WM_GETDLGCODE: {
        LRESULT code = CallWindowProcA(g_editProcedure, window, message, wParam, lParam);
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN && spinner != nullptr) {
            spinner->Commit();
            return 0;
        }
        break;
    // The character that follows the Enter key is dropped, so the "EDIT" procedure never gets a
    // carriage return to act on.
    case WM_CHAR:
        if (wParam == '\r') {
            return 0;
        }
        break;
    // Commits, then goes on to the "EDIT" procedure, which needs the message for its own focus
    // handling.
    case WM_KILLFOCUS:
        if (spinner != nullptr) {
            spinner->Commit();
        }
        break;
    default:
        break;
    }
    return CallWindowProcA(g_editProcedure, window, message, wParam, lParam);
}

// The Render Setup window: closing it, its "OK" button or Esc (IDCANCEL) hides it and marks its
// rollup closed (GWLP_USERDATA), unless the rollup's check keeps it open; the host that opened it
// then takes the pages' settings and destroys it.
LRESULT RollupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE ||
        (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))) {
        auto* rollup =
            reinterpret_cast<RenderSetupRollup*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Without a rollup, or without a check, the window simply hides. Both ways out return 0
        // and skip DefWindowProcA, which would destroy the window on WM_CLOSE.
        if (rollup != nullptr && !rollup->MayClose()) {
            return 0;
        }
        ShowWindow(window, SW_HIDE);
        if (rollup != nullptr) {
            rollup->MarkClosed();
        }
        return 0;
    }
    if (message == WM_MOUSEWHEEL) {
        // The wheel reaches the window that has the focus: the window itself scrolls its pages.
        auto* rollup =
            reinterpret_cast<RenderSetupRollup*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        return rollup != nullptr && rollup->Pane() != nullptr
                   ? SendMessageA(rollup->Pane(), message, wParam, lParam)
                   : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The pane of the Render Setup window that holds its pages above the "OK" row. Where the pages
// are taller than the screen lets the window be, it scrolls them (its vertical bar, the wheel
// over any of them): the pages move, the "OK" row stays. GWLP_USERDATA is its rollup.
LRESULT RollupPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* rollup = reinterpret_cast<RenderSetupRollup*>(GetWindowLongPtrA(pane, GWLP_USERDATA));
    // The wheel has to be answered here: DefWindowProcA passes a child's wheel message to its
    // parent, and RollupWindowProc would send it back to this pane.
    if (rollup != nullptr && (message == WM_VSCROLL || message == WM_MOUSEWHEEL)) {
        SCROLLINFO bar{sizeof bar, SIF_ALL, 0, 0, 0, 0, 0};
        if (GetScrollInfo(pane, SB_VERT, &bar) == FALSE) {
            return 0;
        }
        constexpr int kLine = 16;
        const int page = static_cast<int>(bar.nPage);
        int position = bar.nPos;
        if (message == WM_MOUSEWHEEL) {
            // The high word is signed, positive when the wheel turns away from the user, which
            // scrolls up. One notch of 120 moves 120 * 3 * 16 / 120 = 48 pixels; multiplying
            // before dividing keeps partial notches, so 30 moves 12.
            position -= static_cast<short>(HIWORD(wParam)) * 3 * kLine / WHEEL_DELTA;
        } else {
            switch (LOWORD(wParam)) {
            case SB_LINEUP:
                position -= kLine;
                break;
            case SB_LINEDOWN:
                position += kLine;
                break;
            case SB_PAGEUP:
                position -= page;
                break;
            case SB_PAGEDOWN:
                position += page;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                // The message itself carries only 16 bits of thumb position; nTrackPos holds the
                // full value.
                position = bar.nTrackPos;
                break;
            case SB_TOP:
                position = bar.nMin;
                break;
            case SB_BOTTOM:
                position = bar.nMax;
                break;
            default:
                return 0;
            }
        }
        // The position may lie outside the range here, as after SB_BOTTOM or a line up at the top;
        // ScrollPagesTo works with what the bar makes of it.
        rollup->ScrollPagesTo(position);
        return 0;
    }
    return DefWindowProcA(pane, message, wParam, lParam);
}

// Compares window procedures, not class names: a control whose procedure has been replaced is
// refused too.
bool IsOfClass(HWND window, WNDPROC procedure) {
    return window != nullptr &&
           reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) == procedure;
}

} // namespace

void RegisterHostControls() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA edit{};
        // Starting from the "EDIT" class's own record keeps its style and extra window bytes,
        // which its procedure relies on. That procedure must be saved before the field is
        // overwritten.
        GetClassInfoA(nullptr, "EDIT", &edit);
        g_editProcedure = edit.lpfnWndProc;
        edit.lpfnWndProc = &CustEditProc;
        edit.lpszClassName = kEditClass;
        RegisterClassA(&edit);
        // No background brush: SpinnerProc fills its whole client area in WM_PAINT.
        WNDCLASSA spinner{};
        spinner.style = CS_DBLCLKS;
        spinner.lpfnWndProc = &SpinnerProc;
        spinner.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        spinner.lpszClassName = kSpinnerClass;
        RegisterClassA(&spinner);
        WNDCLASSA rollup{};
        rollup.lpfnWndProc = &RollupWindowProc;
        // A class brush may be a system colour's index plus one, so that index 0 is not taken for
        // no brush.
        rollup.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        rollup.lpszClassName = kRollupClass;
        RegisterClassA(&rollup);
        WNDCLASSA pane{};
        pane.lpfnWndProc = &RollupPaneProc;
        pane.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        pane.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        pane.lpszClassName = kPaneClass;
        RegisterClassA(&pane);
    });
}

ISpinnerControl* SetupFloatSpinner(HWND dialog, int spinnerId, int editId, float minimum,
                                   float maximum, float value, float scale) {
    RegisterHostControls();
    HWND spinnerWindow = GetDlgItem(dialog, spinnerId);
    HWND edit = GetDlgItem(dialog, editId);
    // Both controls are checked before anything is allocated or bound, so a null result leaves
    // them as they were.
    if (!IsOfClass(spinnerWindow, &SpinnerProc) || !IsOfClass(edit, &CustEditProc)) {
        return nullptr;
    }
    auto* spinner = new (std::nothrow) Spinner();
    if (spinner == nullptr) {
        return nullptr;
    }
    spinner->dialog = dialog;
    spinner->spinner = spinnerWindow;
    spinner->edit = edit;
    spinner->id = spinnerId;
    // Set before the value is shown, since Show takes its decimals from the step.
    spinner->scale = scale;
    SetWindowLongPtrA(spinnerWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(spinner));
    SetWindowLongPtrA(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(spinner));
    // The limits go in without touching the default value; SetValue then clamps the given one, so
    // 25 within 0 to 10 starts at 10. Neither call notifies the dialog.
    spinner->SetLimits(minimum, maximum, FALSE);
    spinner->SetValue(value, FALSE);
    return spinner;
}

// Accepts null. The interface's destructor is protected and not virtual, so the object has to be
// deleted as the Spinner it is.
void ReleaseISpinner(ISpinnerControl* control) {
    auto* spinner = static_cast<Spinner*>(control);
    if (spinner == nullptr) {
        return;
    }
    for (HWND window : {spinner->spinner, spinner->edit}) {
        // A window may already be gone, or bound to a newer spinner whose pointer must stay.
        // Clearing the pointer before the delete makes later messages find null.
        if (IsWindow(window) != FALSE && SpinnerOf(window) == spinner) {
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        }
    }
    delete spinner;
}

RenderSetupRollup::~RenderSetupRollup() {
    // The window may have been destroyed along with its owner. Otherwise this takes the pane, the
    // pages and "OK" with it, while the members that its messages may reach still exist.
    if (m_window != nullptr && IsWindow(m_window) != FALSE) {
        DestroyWindow(m_window);
    }
}

BOOL RenderSetupRollup::Create(HWND owner) {
    RegisterHostControls();
    m_window = CreateWindowExA(0, kRollupClass, "Render Setup",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 40, 40, 440,
                               640, owner, nullptr, nullptr, nullptr);
    if (m_window == nullptr) {
        return FALSE;
    }
    // Messages sent during CreateWindowExA come before this pointer is set, which is why
    // RollupWindowProc tests it for null.
    SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    RECT client{};
    GetClientRect(m_window, &client);
    m_madeSize = SIZE{client.right, client.bottom};
    // The pages' pane: a control parent, so that Tab walks into the pages.
    m_pane = CreateWindowExA(WS_EX_CONTROLPARENT, kPaneClass, "",
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                             std::max<int>(1, client.bottom - kOkHeight - kPageGap * 2), m_window,
                             nullptr, nullptr, nullptr);
    if (m_pane == nullptr) {
        DestroyWindow(m_window);
        // Reset so that AddRollupPage refuses and the destructor has nothing to destroy.
        m_window = nullptr;
        return FALSE;
    }
    SetWindowLongPtrA(m_pane, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // A child of the window, not of the pane, so scrolling the pages leaves it in place.
    CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                    client.right - kOkWidth - kPageGap * 2,
                    client.bottom - kOkHeight - kPageGap * 2, kOkWidth, kOkHeight, m_window,
                    reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
    m_closed = false;
    m_scrolled = 0;
    FitToPages();
    return TRUE;
}

bool RenderSetupRollup::MayClose() {
    // An empty std::function throws when called, so it is tested first.
    return !m_closeCheck || m_closeCheck();
}

void RenderSetupRollup::ScrollPagesTo(int position) {
    if (m_pane == nullptr) {
        return;
    }
    SCROLLINFO bar{sizeof bar, SIF_POS, 0, 0, 0, position, 0};
    // SetScrollInfo returns the position after clamping it to the range less the page. A stack of
    // 900 in a pane 600 high stops at 300, whatever larger position is asked for.
    const int scrolled = SetScrollInfo(m_pane, SB_VERT, &bar, TRUE);
    if (scrolled == m_scrolled) {
        return;
    }
    m_scrolled = scrolled;
    PlacePages();
    InvalidateRect(m_pane, nullptr, TRUE);
}

void RenderSetupRollup::PlacePages() {
    // Tops are in pane coordinates and go negative once scrolled: at offset 30, pages 100 and 50
    // high lie at -26 and 78. GetWindowRect gives screen coordinates, so only the height is taken
    // from it.
    int top = kPageGap - m_scrolled;
    for (HWND page : m_pages) {
        RECT rect{};
        GetWindowRect(page, &rect);
        SetWindowPos(page, nullptr, kPageGap, top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        top += rect.bottom - rect.top + kPageGap;
    }
}

HWND RenderSetupRollup::AddRollupPage(HINSTANCE module, LPCSTR dialogTemplate, DLGPROC procedure,
                                      LPCSTR title, LPARAM param, DWORD, int) {
    const auto* resource = static_cast<const DialogResource*>(
        FindModuleResource(module, RT_DIALOG, dialogTemplate, nullptr));
    if (resource == nullptr || m_window == nullptr) {
        return nullptr;
    }
    // The page is a child of the rollup, placed below the pages before it.
    DialogResource page = *resource;
    // Of the template's own style only DS_SETFONT survives, so its font still sets the page's size
    // in pixels, while popup and caption styles that do not suit a child are dropped. DS_CONTROL
    // lets Tab move through the page's controls as part of the parent. The change is made on a
    // copy, leaving the module's resource as it is.
    page.style = (resource->style & DS_SETFONT) | WS_CHILD | WS_VISIBLE | DS_CONTROL;
    page.x = 0;
    page.y = 0;
    page.caption = title;
    // WM_INITDIALOG runs inside this call, before the page is in m_pages; a DeleteRollupPage from
    // there finds no such page and does nothing.
    HWND window = CreateDialogIndirectParamA(module, &page, m_pane, procedure, param);
    if (window == nullptr) {
        return nullptr;
    }
    m_pages.push_back(window);
    // Needed besides FitToPages, which places the pages again only when the scroll offset changes.
    PlacePages();
    FitToPages();
    return window;
}

// Expects m_window to exist; m_pane may be null. The sizes are worked out afresh from the pages on
// each call, and with no pages the window keeps the size it was made with, if the work area has
// room for it.
void RenderSetupRollup::FitToPages() {
    // What the pages take: their widest and their stack, with the gaps round them.
    int width = 0;
    int stack = kPageGap;
    for (HWND page : m_pages) {
        RECT rect{};
        GetWindowRect(page, &rect);
        width = std::max<int>(width, rect.right - rect.left + kPageGap * 2);
        stack += rect.bottom - rect.top + kPageGap;
    }
    const int okRow = kOkHeight + kPageGap * 2;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(m_window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(m_window, GWL_EXSTYLE));
    RECT frame{0, 0, 0, 0};
    // Adjusting an empty rectangle leaves just the thickness of borders and caption, with left and
    // top negative.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    // The window's client area as the pages ask for it (no smaller than it was made), no taller
    // than the work area lets it be: the pane then scrolls the pages, beside its bar.
    RECT client{};
    GetClientRect(m_window, &client);
    width = std::max<int>(width, m_madeSize.cx);
    const RECT work = WorkAreaNear(
        GetWindow(m_window, GW_OWNER) != nullptr ? GetWindow(m_window, GW_OWNER) : m_window);
    // The floor of 31 + 16 = 47 pixels keeps the height positive on a tiny work area.
    const int room =
        std::max(okRow + kPageGap * 4, static_cast<int>(work.bottom - work.top) - frameHeight);
    // With a work area 768 high and a frame of 30, room is 738. A stack of 900 needs 931, so it
    // scrolls: the client area becomes 738 high and the pane 707.
    const bool scrolls = stack + okRow > room;
    const int height = std::min(std::max<int>(m_madeSize.cy, stack + okRow), room);
    if (scrolls) {
        // The bar takes its width from the pane's client area, so the window widens to keep the
        // widest page uncovered.
        width += GetSystemMetrics(SM_CXVSCROLL);
    }
    if (width != client.right || height != client.bottom) {
        SetWindowPos(m_window, nullptr, 0, 0, width + frameWidth, height + frameHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The whole frame on the work area.
    RECT outer{};
    // Read after the resize, since the new size decides whether the window has to move.
    GetWindowRect(m_window, &outer);
    const RECT placed = PlaceInWorkArea(m_window, POINT{outer.left, outer.top},
                                        outer.right - outer.left, outer.bottom - outer.top);
    if (placed.left != outer.left || placed.top != outer.top) {
        SetWindowPos(m_window, nullptr, placed.left, placed.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int paneHeight = std::max(1, height - okRow);
    if (m_pane != nullptr) {
        const LONG_PTR paneStyle = GetWindowLongPtrA(m_pane, GWL_STYLE);
        const LONG_PTR wanted = scrolls ? (paneStyle | WS_VSCROLL) : (paneStyle & ~WS_VSCROLL);
        if (wanted != paneStyle) {
            SetWindowLongPtrA(m_pane, GWL_STYLE, wanted);
            // A changed WS_VSCROLL takes effect only when the frame is recalculated, which
            // SWP_FRAMECHANGED asks for.
            SetWindowPos(m_pane, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                             SWP_FRAMECHANGED);
        }
        SetWindowPos(m_pane, nullptr, 0, 0, width, paneHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        // The range's end is inclusive, hence stack - 1: for a stack of 900 and a pane of 707 the
        // last position is 899 - 707 + 1 = 193. An empty range stands for pages that fit.
        SCROLLINFO bar{sizeof bar,
                       SIF_RANGE | SIF_PAGE,
                       0,
                       scrolls ? stack - 1 : 0,
                       static_cast<UINT>(scrolls ? paneHeight : 0),
                       0,
                       0};
        SetScrollInfo(m_pane, SB_VERT, &bar, TRUE);
        // The old offset may be too large for the new range; passing it through again clamps it
        // and moves the pages, and pages that now fit go back to 0.
        ScrollPagesTo(scrolls ? m_scrolled : 0);
    }
    SetWindowPos(GetDlgItem(m_window, IDOK), nullptr, width - kOkWidth - kPageGap * 2,
                 height - kOkHeight - kPageGap * 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RenderSetupRollup::DeleteRollupPage(HWND page) {
    const auto at = std::find(m_pages.begin(), m_pages.end(), page);
    if (at == m_pages.end()) {
        return;
    }
    // Taken out of the list before it is destroyed, so a call back into this method from the
    // page's own teardown finds nothing and cannot destroy it twice.
    m_pages.erase(at);
    DestroyWindow(page);
    // Pages may be deleted after the window has gone; only a living window has its remaining pages
    // closed up.
    if (m_window != nullptr && IsWindow(m_window) != FALSE) {
        PlacePages();
    }
}

// Keeps only the message number, in order of arrival, and scrolls nothing; the list grows for as
// long as the rollup lives.
void RenderSetupRollup::RollupMouseMessage(HWND, UINT message, WPARAM, LPARAM) {
    m_mouse.push_back(message);
}
