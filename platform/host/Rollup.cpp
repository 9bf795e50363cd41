#include "platform/host/Rollup.h"

#include "platform/classlib/Wnd.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"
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
constexpr int kPageGap = 4;
constexpr int kOkWidth = 75; // The "OK" button in the window's lower right corner.
constexpr int kOkHeight = 23;

WNDPROC g_editProcedure = nullptr; // The "EDIT" class's procedure, which "CustEdit" extends.

// A float spinner: the spinner window and its edit both keep a pointer to it (GWLP_USERDATA).
class Spinner final : public ISpinnerControl {
public:
    float GetFVal() override { return value; }
    void SetValue(float next, BOOL notify) override {
        value = std::clamp(next, minimum, maximum);
        Show();
        if (notify != FALSE) {
            Notify();
        }
    }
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
        const int decimals =
            scale > 0 && scale < 1 ? static_cast<int>(std::ceil(-std::log10(scale) - 1e-6)) : 0;
        char text[64];
        std::snprintf(text, sizeof(text), "%.*f", decimals, static_cast<double>(value));
        SetWindowTextA(edit, text);
    }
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
        if (end == text || !std::isfinite(typed)) {
            Show();
            return;
        }
        SetValue(static_cast<float>(typed), TRUE);
    }

    HWND dialog = nullptr;
    HWND spinner = nullptr;
    HWND edit = nullptr;
    int id = 0;
    float minimum = 0;
    float maximum = 100;
    float value = 0;
    float scale = 0.1f;
    int lastY = 0;
    bool pressed = false;
    bool dragging = false;
};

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
        SetCapture(window);
        spinner->pressed = true;
        spinner->lastY = GET_Y_LPARAM(lParam);
        const bool up = GET_Y_LPARAM(lParam) < client.bottom / 2;
        spinner->SetValue(spinner->value + (up ? spinner->scale : -spinner->scale), TRUE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (spinner != nullptr && spinner->pressed) {
            const int y = GET_Y_LPARAM(lParam);
            if (y != spinner->lastY) {
                spinner->dragging = true;
                const float moved = static_cast<float>(spinner->lastY - y) * spinner->scale;
                spinner->lastY = y;
                spinner->SetValue(spinner->value + moved, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (spinner != nullptr && spinner->pressed) {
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
    case WM_CHAR:
        if (wParam == '\r') {
            return 0;
        }
        break;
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
// rollup closed (GWLP_USERDATA); the host that opened it then takes the pages' settings and
// destroys it.
LRESULT RollupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE ||
        (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))) {
        ShowWindow(window, SW_HIDE);
        if (auto* rollup =
                reinterpret_cast<RenderSetupRollup*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
            rollup->MarkClosed();
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool IsOfClass(HWND window, WNDPROC procedure) {
    return window != nullptr &&
           reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) == procedure;
}

} // namespace

void RegisterHostControls() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA edit{};
        GetClassInfoA(nullptr, "EDIT", &edit);
        g_editProcedure = edit.lpfnWndProc;
        edit.lpfnWndProc = &CustEditProc;
        edit.lpszClassName = kEditClass;
        RegisterClassA(&edit);
        WNDCLASSA spinner{};
        spinner.style = CS_DBLCLKS;
        spinner.lpfnWndProc = &SpinnerProc;
        spinner.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        spinner.lpszClassName = kSpinnerClass;
        RegisterClassA(&spinner);
        WNDCLASSA rollup{};
        rollup.lpfnWndProc = &RollupWindowProc;
        rollup.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        rollup.lpszClassName = kRollupClass;
        RegisterClassA(&rollup);
    });
}

ISpinnerControl* SetupFloatSpinner(HWND dialog, int spinnerId, int editId, float minimum,
                                   float maximum, float value, float scale) {
    RegisterHostControls();
    HWND spinnerWindow = GetDlgItem(dialog, spinnerId);
    HWND edit = GetDlgItem(dialog, editId);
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
    spinner->scale = scale;
    SetWindowLongPtrA(spinnerWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(spinner));
    SetWindowLongPtrA(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(spinner));
    spinner->SetLimits(minimum, maximum, FALSE);
    spinner->SetValue(value, FALSE);
    return spinner;
}

void ReleaseISpinner(ISpinnerControl* control) {
    auto* spinner = static_cast<Spinner*>(control);
    if (spinner == nullptr) {
        return;
    }
    for (HWND window : {spinner->spinner, spinner->edit}) {
        if (IsWindow(window) != FALSE && SpinnerOf(window) == spinner) {
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        }
    }
    delete spinner;
}

RenderSetupRollup::~RenderSetupRollup() {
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
    SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    RECT client{};
    GetClientRect(m_window, &client);
    CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                    client.right - kOkWidth - kPageGap * 2,
                    client.bottom - kOkHeight - kPageGap * 2, kOkWidth, kOkHeight, m_window,
                    reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
    m_closed = false;
    return TRUE;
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
    page.style = (resource->style & DS_SETFONT) | WS_CHILD | WS_VISIBLE | DS_CONTROL;
    page.x = 0;
    page.y = 0;
    page.caption = title;
    HWND window = CreateDialogIndirectParamA(module, &page, m_window, procedure, param);
    if (window == nullptr) {
        return nullptr;
    }
    int top = kPageGap;
    for (HWND before : m_pages) {
        RECT rect{};
        GetWindowRect(before, &rect);
        top += rect.bottom - rect.top + kPageGap;
    }
    SetWindowPos(window, nullptr, kPageGap, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pages.push_back(window);
    FitToPages();
    return window;
}

void RenderSetupRollup::FitToPages() {
    RECT client{};
    GetClientRect(m_window, &client);
    int width = client.right;
    int bottom = kPageGap;
    for (HWND page : m_pages) {
        RECT rect{};
        GetWindowRect(page, &rect);
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
        width = std::max<int>(width, rect.right + kPageGap);
        bottom = std::max<int>(bottom, rect.bottom + kPageGap);
    }
    const int height = std::max<int>(client.bottom, bottom + kOkHeight + kPageGap * 2);
    if (width != client.right || height != client.bottom) {
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(m_window, GWL_STYLE)),
                           FALSE, static_cast<DWORD>(GetWindowLongPtrA(m_window, GWL_EXSTYLE)));
        SetWindowPos(m_window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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
    m_pages.erase(at);
    DestroyWindow(page);
}

void RenderSetupRollup::RollupMouseMessage(HWND, UINT message, WPARAM, LPARAM) {
    m_mouse.push_back(message);
}
