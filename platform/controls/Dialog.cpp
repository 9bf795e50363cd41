#include "platform/controls/Dialog.h"

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// What a dialog keeps beyond its DWLP_* values; a pointer to it lies at kInfoOffset. Touched only
// on the dialog's thread.
struct DialogInfo {
    HFONT font = nullptr;
    bool ownsFont = false;
    // The pixels of 4 horizontal and 8 vertical dialog units.
    SIZE baseUnits{kDialogBaseUnitX, kDialogBaseUnitY};
    WORD defaultId = IDOK;
    bool ended = false;
    INT_PTR result = 0;
    // The window a modal run disabled (null for none): EndDialog enables it again before the
    // dialog hides, so that it takes the activation back.
    HWND modalOwner = nullptr;
};

constexpr int kInfoOffset = 24;

// The most controls an arrow key passes over looking for the next radio button of a group.
constexpr int kMaxGroupSteps = 1024;

DialogInfo* InfoOf(HWND dialog) {
    if (dialog == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<DialogInfo*>(GetWindowLongPtrA(dialog, kInfoOffset));
}

// Win32's MulDiv: value * numerator / denominator, rounded half away from zero.
int ScaleRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

// The base units of a dialog whose font is `font`: the average advance of the 52 letters,
// rounded as Win32 rounds it, and the cell height; the system font's for a font that cannot be
// measured.
SIZE BaseUnitsOf(HFONT font) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE units{kDialogBaseUnitX, kDialogBaseUnitY};
    HDC dc = font != nullptr ? CreateCompatibleDC(nullptr) : nullptr;
    if (dc == nullptr) {
        return units;
    }
    SelectObject(dc, font);
    SIZE extent{};
    TEXTMETRICA metrics{};
    if (GetTextExtentPoint32A(dc, kLetters, 52, &extent) != FALSE &&
        GetTextMetricsA(dc, &metrics) != FALSE && extent.cx > 0 && metrics.tmHeight > 0) {
        units = SIZE{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
    }
    DeleteDC(dc);
    return units;
}

// Dialog units to pixels: x and cx take quarters of the base width, y and cy eighths of the base
// height.
int UnitsToPixelsX(int value, const SIZE& units) {
    return ScaleRounded(value, units.cx, 4);
}

int UnitsToPixelsY(int value, const SIZE& units) {
    return ScaleRounded(value, units.cy, 8);
}

using ui::StyleOf;

DWORD ExStyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE));
}

bool Usable(HWND window) {
    return IsWindowVisible(window) != FALSE && IsWindowEnabled(window) != FALSE;
}

LRESULT DialogCode(HWND control, const MSG* message) {
    return SendMessageA(control, WM_GETDLGCODE, message != nullptr ? message->wParam : 0,
                        reinterpret_cast<LPARAM>(message));
}

// Collects the dialog's controls in tab order: z-order, top first, descending into
// WS_EX_CONTROLPARENT children (which are themselves no stops).
void CollectControls(HWND parent, std::vector<HWND>& controls) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((ExStyleOf(child) & WS_EX_CONTROLPARENT) != 0) {
            if (Usable(child)) {
                CollectControls(child, controls);
            }
        } else {
            controls.push_back(child);
        }
    }
}

// The control of the dialog that holds `window` (the window itself or a parent below the
// dialog's WS_EX_CONTROLPARENT levels), or null.
HWND ControlOf(HWND dialog, HWND window) {
    while (window != nullptr && window != dialog) {
        HWND parent = GetParent(window);
        if (parent == dialog ||
            (parent != nullptr && (ExStyleOf(parent) & WS_EX_CONTROLPARENT) != 0 &&
             IsChild(dialog, parent))) {
            return window;
        }
        window = parent;
    }
    return nullptr;
}

void FocusControl(HWND control) {
    if (control == nullptr) {
        return;
    }
    if ((DialogCode(control, nullptr) & DLGC_HASSETSEL) != 0) {
        SendMessageA(control, EM_SETSEL, 0, -1);
    }
    SetFocus(control);
}

void SendCommand(HWND dialog, int id, HWND control) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
}

// Enter: the focused push button, else the default button (or IDOK).
void PressDefault(HWND dialog, HWND focus) {
    if (focus != nullptr &&
        (DialogCode(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        SendMessageA(focus, BM_CLICK, 0, 0);
        return;
    }
    const LRESULT answer = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    const int id = HIWORD(static_cast<uintptr_t>(answer)) == DC_HASDEFID ? LOWORD(answer) : IDOK;
    HWND button = GetDlgItem(dialog, id);
    if (button != nullptr && IsWindowEnabled(button) == FALSE) {
        return;
    }
    SendCommand(dialog, id, button);
}

// A mnemonic: the control whose text has "&key" (a static's next control), clicked when it is a
// button. True when one matched.
bool PressMnemonic(HWND dialog, char key) {
    std::vector<HWND> controls;
    CollectControls(dialog, controls);
    key = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
    for (size_t at = 0; at < controls.size(); ++at) {
        HWND control = controls[at];
        char text[256] = {};
        GetWindowTextA(control, text, sizeof(text));
        if (!Usable(control) || ui::MnemonicOf(text) != key) {
            continue;
        }
        const LRESULT code = DialogCode(control, nullptr);
        if ((code & DLGC_STATIC) != 0) {
            for (size_t next = at + 1; next < controls.size(); ++next) {
                if (Usable(controls[next]) &&
                    (DialogCode(controls[next], nullptr) & DLGC_STATIC) == 0) {
                    FocusControl(controls[next]);
                    return true;
                }
            }
            return true;
        }
        if ((code & DLGC_BUTTON) != 0) {
            SetFocus(control);
            SendMessageA(control, BM_CLICK, 0, 0);
        } else {
            FocusControl(control);
        }
        return true;
    }
    return false;
}

void Dispatch(MSG* message) {
    TranslateMessage(message);
    DispatchMessageA(message);
}

// One message of a modal loop: the class library's objects first, then the dialog keys.
void Translate(HWND dialog, MSG* message) {
    if (ui::PreTranslateTree(dialog, message) == FALSE &&
        IsDialogMessageA(dialog, message) == FALSE) {
        Dispatch(message);
    }
}

} // namespace

// A window that takes no input is held by a modal window it owns (a dialog, a progress window
// over it): a box goes over the highest shown window with a caption that the owner owns, and on
// down such windows while they take no input either, so that it comes above the window that
// holds the input and can be answered (over a topmost window it is topmost itself). An owner
// whose window takes input, or that owns no such window, stays.
HWND AnswerableOwner(HWND owner) noexcept {
    // Owners form chains, never loops; the bound guards against a chain that changes meanwhile.
    constexpr int kDeepest = 16;
    HWND top = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
    for (int depth = 0; depth < kDeepest && top != nullptr && IsWindowEnabled(top) == FALSE;
         ++depth) {
        HWND over = nullptr;
        for (HWND at = GetTopWindow(nullptr); at != nullptr && over == nullptr;
             at = GetWindow(at, GW_HWNDNEXT)) {
            const auto style = static_cast<DWORD>(GetWindowLongPtrA(at, GWL_STYLE));
            if (at != top && GetWindow(at, GW_OWNER) == top && IsWindowVisible(at) != FALSE &&
                (style & WS_CAPTION) == WS_CAPTION) {
                over = at;
            }
        }
        if (over == nullptr) {
            break;
        }
        owner = over;
        top = over;
    }
    return owner;
}

namespace {

// Makes the dialog's window and its controls; null (nothing left) when any part fails.
HWND BuildDialog(HINSTANCE module, const DialogResource* resource, HWND owner, DLGPROC procedure,
                 LPARAM parameter) {
    if (resource == nullptr || (resource->itemCount > 0 && resource->items == nullptr) ||
        resource->itemCount < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ui::EnsureSystemClasses();
    DWORD style = resource->style;
    DWORD exStyle = resource->exStyle;
    if ((style & DS_CONTROL) != 0) {
        style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_POPUP)) | WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    if ((style & DS_MODALFRAME) != 0) {
        exStyle |= WS_EX_DLGMODALFRAME;
    }
    // The font first: it sets the base units of every rectangle below.
    HFONT font = nullptr;
    if ((resource->style & DS_SETFONT) != 0 && resource->typeface != nullptr) {
        LOGFONTA logical{};
        logical.lfHeight = -ScaleRounded(resource->pointSize, 96, 72);
        logical.lfWeight = FW_NORMAL;
        std::snprintf(logical.lfFaceName, sizeof(logical.lfFaceName), "%s", resource->typeface);
        font = CreateFontIndirectA(&logical);
    }
    const SIZE units = BaseUnitsOf(font);
    // Place and size convert apart, as Win32 does, so a size is the same wherever it stands.
    const POINT place{UnitsToPixelsX(resource->x, units), UnitsToPixelsY(resource->y, units)};
    RECT frame{0, 0, UnitsToPixelsX(resource->cx, units), UnitsToPixelsY(resource->cy, units)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    int x = place.x + frame.left;
    int y = place.y + frame.top;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if ((style & WS_CHILD) == 0) {
        // A pop-up is placed in its owner's client coordinates, or centred.
        POINT origin{0, 0};
        if (owner != nullptr) {
            ClientToScreen(owner, &origin);
        }
        x += origin.x;
        y += origin.y;
        if ((style & DS_CENTER) != 0) {
            RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if (owner != nullptr) {
                GetWindowRect(GetAncestor(owner, GA_ROOT), &area);
            }
            x = area.left + (area.right - area.left - width) / 2;
            y = area.top + (area.bottom - area.top - height) / 2;
        }
    }
    HWND dialog =
        CreateWindowExA(exStyle, resource->className != nullptr ? resource->className : "#32770",
                        resource->caption, style & ~WS_VISIBLE, x, y, width, height, owner, nullptr,
                        module, reinterpret_cast<LPVOID>(parameter));
    if (dialog == nullptr) {
        if (font != nullptr) {
            DeleteObject(font);
        }
        return nullptr;
    }
    DialogInfo* info = InfoOf(dialog);
    if (info == nullptr) {
        // A class of the template's own without the dialog's extra bytes.
        DestroyWindow(dialog);
        if (font != nullptr) {
            DeleteObject(font);
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
    info->baseUnits = units;
    if (font != nullptr) {
        info->font = font;
        info->ownsFont = true;
    }
    if (info->font != nullptr) {
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
    }
    HWND firstStop = nullptr;
    for (int at = 0; at < resource->itemCount; ++at) {
        const DialogItemResource& item = resource->items[at];
        HWND control = CreateWindowExA(
            item.exStyle, item.className, item.text, item.style | WS_CHILD,
            UnitsToPixelsX(item.x, units), UnitsToPixelsY(item.y, units),
            UnitsToPixelsX(item.cx, units), UnitsToPixelsY(item.cy, units), dialog,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), module, nullptr);
        if (control == nullptr) {
            const DWORD error = GetLastError();
            DestroyWindow(dialog);
            SetLastError(error != 0 ? error : ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // New children go on top; the template's order is the z-order from the top.
        SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        if (info->font != nullptr) {
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
        }
        if (firstStop == nullptr && (item.style & WS_TABSTOP) != 0 &&
            (item.style & WS_DISABLED) == 0) {
            firstStop = control;
        }
    }
    const LRESULT focus =
        SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStop), parameter);
    if (IsWindow(dialog) == FALSE) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    info = InfoOf(dialog);
    if (focus != 0 && firstStop != nullptr && (style & WS_CHILD) == 0 && !info->ended) {
        FocusControl(firstStop);
    }
    if ((resource->style & WS_VISIBLE) != 0 && !info->ended) {
        ShowWindow(dialog, SW_SHOWNORMAL);
    }
    return dialog;
}

const DialogResource* FindTemplate(HINSTANCE module, LPCSTR name) {
    return static_cast<const DialogResource*>(FindModuleResource(module, RT_DIALOG, name, nullptr));
}

} // namespace

namespace {

void ReportUnanswerableDialog(HWND dialog) {
    char caption[128] = {};
    GetWindowTextA(dialog, caption, sizeof(caption));
    std::fprintf(stderr, "dialog \"%s\": no input to answer it, taken as cancelled\n", caption);
}

} // namespace

BOOL DialogCanBeAnswered(HWND dialog) noexcept {
    if ((std::strcmp(UiBackendName(), "x11") == 0 || ui::HasModalIdleHook()) &&
        !MessageLoopsEnded()) {
        return TRUE;
    }
    ReportUnanswerableDialog(dialog);
    // What the dialog says, so that the question is not lost: its static texts.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char text[1024] = {};
        if ((SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_STATIC) != 0 &&
            GetWindowTextA(child, text, sizeof(text)) > 0) {
            std::fprintf(stderr, "%s\n", text);
        }
    }
    return FALSE;
}

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        auto* info = new (std::nothrow) DialogInfo();
        if (info == nullptr) {
            return FALSE;
        }
        SetWindowLongPtrA(dialog, kInfoOffset, reinterpret_cast<LONG_PTR>(info));
    }
    const auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (procedure != nullptr) {
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR handled = procedure(dialog, message, wParam, lParam);
        if (message == WM_INITDIALOG || message == WM_CTLCOLORDLG ||
            (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)) {
            if (handled != 0 || message == WM_INITDIALOG) {
                return handled;
            }
        } else if (handled != 0) {
            return IsWindow(dialog) != FALSE ? GetWindowLongPtrA(dialog, DWLP_MSGRESULT) : 0;
        }
    }
    DialogInfo* info = InfoOf(dialog);
    switch (message) {
    case WM_NCDESTROY:
        if (info != nullptr) {
            if (info->ownsFont) {
                DeleteObject(info->font);
            }
            delete info;
            SetWindowLongPtrA(dialog, kInfoOffset, 0);
        }
        return DefWindowProcA(dialog, message, wParam, lParam);
    case WM_CLOSE:
        SendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
        return 0;
    case WM_SETFONT:
        if (info != nullptr) {
            info->font = reinterpret_cast<HFONT>(wParam);
        }
        return 0;
    case WM_GETFONT:
        return info != nullptr ? reinterpret_cast<LRESULT>(info->font) : 0;
    case DM_GETDEFID:
        return info != nullptr ? MAKELPARAM(info->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (info != nullptr) {
            info->defaultId = static_cast<WORD>(wParam);
        }
        return TRUE;
    case WM_NEXTDLGCTL:
        if (lParam != 0) {
            FocusControl(reinterpret_cast<HWND>(wParam));
        } else {
            FocusControl(GetNextDlgTabItem(dialog, GetFocus(), wParam != 0 ? TRUE : FALSE));
        }
        return 0;
    case WM_GETDLGCODE:
        return 0;
    default:
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

HWND CreateDialogIndirectParamA(HINSTANCE module, const DialogResource* resource, HWND owner,
                                DLGPROC procedure, LPARAM parameter) noexcept {
    return BuildDialog(module, resource, owner, procedure, parameter);
}

HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC procedure,
                        LPARAM parameter) noexcept {
    const DialogResource* resource = FindTemplate(module, name);
    return resource != nullptr ? BuildDialog(module, resource, owner, procedure, parameter)
                               : nullptr;
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE module, const DialogResource* resource, HWND owner,
                                DLGPROC procedure, LPARAM parameter) noexcept {
    if (resource == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    HWND top = owner != nullptr ? GetAncestor(AnswerableOwner(owner), GA_ROOT) : nullptr;
    // The focus goes back where it was when the run ends (on the owner, a control of it, or a
    // dialog under this one).
    HWND hadFocus = GetFocus();
    DialogResource modal = *resource;
    modal.style &= ~(WS_VISIBLE | WS_CHILD | DS_CONTROL);
    HWND dialog = BuildDialog(module, &modal, top, procedure, parameter);
    if (dialog == nullptr) {
        return -1;
    }
    const bool disabled = top != nullptr && IsWindowEnabled(top) != FALSE;
    if (disabled) {
        EnableWindow(top, FALSE);
        if (!InfoOf(dialog)->ended) {
            InfoOf(dialog)->modalOwner = top;
        }
    }
    if (!InfoOf(dialog)->ended) {
        ShowWindow(dialog, SW_SHOWNORMAL);
    }
    // Each pass over the queue ends (MessagePass) before the idle work runs or the loop waits, so
    // a timer whose handler outlasts its period (the Super Preview's on a slow machine) does not
    // keep the loop from them.
    MessagePass pass;
    while (IsWindow(dialog) != FALSE && !InfoOf(dialog)->ended) {
        if (MessageLoopsEnded()) {
            // The loops end (the X server gone, or the program ends): the dialog is answered as
            // Esc answers it, and ends with IDCANCEL where that does not end it.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            if (IsWindow(dialog) != FALSE && !InfoOf(dialog)->ended) {
                EndDialog(dialog, IDCANCEL);
            }
            break;
        }
        MSG message{};
        if (pass.Next(&message) != FALSE) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            Translate(dialog, &message);
            continue;
        }
        pass = MessagePass();
        if (ui::RunModalIdle(dialog)) {
            continue;
        }
        if (std::strcmp(UiBackendName(), "x11") != 0) {
            ReportUnanswerableDialog(dialog);
            EndDialog(dialog, IDCANCEL);
            break;
        }
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        Translate(dialog, &message);
    }
    DialogInfo* info = IsWindow(dialog) != FALSE ? InfoOf(dialog) : nullptr;
    const INT_PTR result = info != nullptr && info->ended ? info->result : IDCANCEL;
    if (disabled) {
        EnableWindow(top, TRUE);
    }
    if (IsWindow(dialog) != FALSE) {
        DestroyWindow(dialog);
    }
    if (hadFocus != nullptr && IsWindow(hadFocus) != FALSE && IsWindowVisible(hadFocus) != FALSE) {
        SetFocus(hadFocus);
    } else if (top != nullptr && IsWindow(top) != FALSE) {
        SetActiveWindow(top);
    }
    return result;
}

INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC procedure,
                        LPARAM parameter) noexcept {
    const DialogResource* resource = FindTemplate(module, name);
    return resource != nullptr
               ? DialogBoxIndirectParamA(module, resource, owner, procedure, parameter)
               : -1;
}

BOOL EndDialog(HWND dialog, INT_PTR result) noexcept {
    DialogInfo* info = IsWindow(dialog) != FALSE ? InfoOf(dialog) : nullptr;
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    info->ended = true;
    info->result = result;
    if (HWND owner = std::exchange(info->modalOwner, nullptr); owner != nullptr) {
        EnableWindow(owner, TRUE);
    }
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DialogInfo* info = IsWindow(dialog) != FALSE ? InfoOf(dialog) : nullptr;
    const SIZE units = info != nullptr ? info->baseUnits : SIZE{kDialogBaseUnitX, kDialogBaseUnitY};
    rect->left = UnitsToPixelsX(rect->left, units);
    rect->right = UnitsToPixelsX(rect->right, units);
    rect->top = UnitsToPixelsY(rect->top, units);
    rect->bottom = UnitsToPixelsY(rect->bottom, units);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) noexcept {
    std::vector<HWND> controls;
    CollectControls(dialog, controls);
    std::vector<HWND> stops;
    for (HWND candidate : controls) {
        if (Usable(candidate) && (StyleOf(candidate) & WS_TABSTOP) != 0) {
            stops.push_back(candidate);
        }
    }
    if (stops.empty()) {
        return nullptr;
    }
    HWND from = ControlOf(dialog, control);
    // Where `from` stands among all controls decides the next stop, also for a control that is
    // no stop itself.
    auto at = std::find(controls.begin(), controls.end(), from);
    if (at == controls.end()) {
        return previous != FALSE ? stops.back() : stops.front();
    }
    const size_t count = controls.size();
    size_t index = static_cast<size_t>(at - controls.begin());
    for (size_t step = 1; step <= count; ++step) {
        index = previous != FALSE ? (index + count - 1) % count : (index + 1) % count;
        HWND candidate = controls[index];
        if (Usable(candidate) && (StyleOf(candidate) & WS_TABSTOP) != 0) {
            return candidate;
        }
    }
    return from;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) noexcept {
    HWND from = ControlOf(dialog, control);
    if (from == nullptr) {
        return nullptr;
    }
    // The group: from the control with WS_GROUP at or before `from` up to the next one, among
    // the siblings of `from`.
    HWND parent = GetParent(from);
    std::vector<HWND> siblings;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        siblings.push_back(child);
    }
    const auto at = std::find(siblings.begin(), siblings.end(), from);
    size_t first = static_cast<size_t>(at - siblings.begin());
    while (first > 0 && (StyleOf(siblings[first]) & WS_GROUP) == 0) {
        --first;
    }
    size_t end = static_cast<size_t>(at - siblings.begin()) + 1;
    while (end < siblings.size() && (StyleOf(siblings[end]) & WS_GROUP) == 0) {
        ++end;
    }
    const size_t count = end - first;
    size_t index = static_cast<size_t>(at - siblings.begin()) - first;
    for (size_t step = 1; step < count; ++step) {
        index = previous != FALSE ? (index + count - 1) % count : (index + 1) % count;
        HWND candidate = siblings[first + index];
        if (Usable(candidate)) {
            return candidate;
        }
    }
    return from;
}

BOOL IsDialogMessageA(HWND dialog, LPMSG message) noexcept {
    if (message == nullptr || dialog == nullptr ||
        (message->hwnd != dialog && IsChild(dialog, message->hwnd) == FALSE)) {
        return FALSE;
    }
    const UINT kind = message->message;
    if (kind != WM_KEYDOWN && kind != WM_CHAR && kind != WM_SYSCHAR) {
        Dispatch(message);
        return TRUE;
    }
    HWND focus = message->hwnd;
    const LRESULT code = DialogCode(focus, message);
    if ((code & DLGC_WANTALLKEYS) != 0) {
        Dispatch(message);
        return TRUE;
    }
    if (kind == WM_KEYDOWN) {
        switch (static_cast<int>(message->wParam)) {
        case VK_TAB:
            if ((code & DLGC_WANTTAB) == 0) {
                const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                FocusControl(GetNextDlgTabItem(dialog, focus, back ? TRUE : FALSE));
                return TRUE;
            }
            break;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if ((code & DLGC_WANTARROWS) == 0) {
                const bool back = message->wParam == VK_LEFT || message->wParam == VK_UP;
                HWND from = ControlOf(dialog, focus);
                HWND next = GetNextDlgGroupItem(dialog, focus, back ? TRUE : FALSE);
                // From a radio button the arrows go round the radio buttons of its group,
                // past the group's other controls (a rate's edit field between two choices).
                for (int step = 0;
                     (code & DLGC_RADIOBUTTON) != 0 && next != nullptr && next != from &&
                     step < kMaxGroupSteps && (DialogCode(next, nullptr) & DLGC_RADIOBUTTON) == 0;
                     ++step) {
                    next = GetNextDlgGroupItem(dialog, next, back ? TRUE : FALSE);
                }
                if (next != nullptr && next != from) {
                    FocusControl(next);
                    if ((DialogCode(next, nullptr) & DLGC_RADIOBUTTON) != 0) {
                        SendMessageA(next, BM_CLICK, 0, 0);
                    }
                }
                return TRUE;
            }
            break;
        case VK_RETURN:
            PressDefault(dialog, focus);
            return TRUE;
        case VK_ESCAPE:
            SendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
            return TRUE;
        default:
            break;
        }
        Dispatch(message);
        return TRUE;
    }
    // Characters: Enter, Esc and Tab made their commands at the key-down already.
    const char character = static_cast<char>(message->wParam);
    // Ctrl+C where the focus takes no characters (a button) asks the dialog to copy (a message
    // box copies what it says).
    constexpr char kControlC = '\x03';
    if (kind == WM_CHAR && character == kControlC && (code & DLGC_WANTCHARS) == 0) {
        SendMessageA(dialog, WM_COPY, 0, 0);
        return TRUE;
    }
    if (character == '\r' || character == '\x1b' || character == '\t') {
        if ((code & DLGC_WANTCHARS) == 0 || kind == WM_SYSCHAR) {
            return TRUE;
        }
    }
    if (kind == WM_SYSCHAR || (code & DLGC_WANTCHARS) == 0) {
        if (PressMnemonic(dialog, character)) {
            return TRUE;
        }
    }
    Dispatch(message);
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam,
                            LPARAM lParam) noexcept {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) noexcept {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SetWindowTextA(control, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) noexcept {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(control, buffer, size));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) noexcept {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) {
        return FALSE;
    }
    SendMessageA(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) noexcept {
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) noexcept {
    for (int id = first; id <= last; ++id) {
        SendDlgItemMessageA(dialog, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

namespace {

// The caption as a window manager's title bar shows it: a bold face of the system's sans at 8
// points, at the resolution the manager's font library draws (96 dots per inch where the server
// does not say), its pixels rounded up, so that a caption is never measured narrower than the
// manager draws it. Without the manager's frames to read, the bar is taken to hold the window's
// icon on one side and three buttons (minimise, maximise, close) on the other.
constexpr int kCaptionPoints = 8;
constexpr int kPointsPerInch = 72;
constexpr int kCaptionDpi = 96;
constexpr int kCaptionButtons = 3;

} // namespace

int CaptionClientWidth(HWND window) noexcept {
    char caption[256] = {};
    const int length = GetWindowTextA(window, caption, sizeof caption);
    const TitleBarRoom room = GetTitleBarRoom();
    const int dpi = room.dpi > 0 ? room.dpi : kCaptionDpi;
    const int pixels = (kCaptionPoints * dpi + kPointsPerInch - 1) / kPointsPerInch;
    HFONT font =
        CreateFontA(-pixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "Tahoma");
    HDC dc = GetDC(window);
    SIZE text{0, 0};
    if (font != nullptr && dc != nullptr) {
        HGDIOBJ old = SelectObject(dc, font);
        static_cast<void>(GetTextExtentPoint32A(dc, caption, length, &text));
        SelectObject(dc, old);
    }
    if (dc != nullptr) {
        ReleaseDC(window, dc);
    }
    if (font != nullptr) {
        DeleteObject(font);
    }
    if (text.cx <= 0) {
        return 0;
    }
    const int screen = GetSystemMetrics(SM_CXSCREEN) - 2 * GetSystemMetrics(SM_CXDLGFRAME);
    if (room.margin > 0) {
        // The manager's bar is as wide as the client area, and its label gets all of it but
        // the margin read from its frames.
        return std::min(static_cast<int>(text.cx) + room.margin, screen);
    }
    // Centred, the caption keeps clear of the buttons on both sides of the bar, with the
    // frame's edge and as much again between them and the caption.
    const int side =
        kCaptionButtons * GetSystemMetrics(SM_CXSIZE) + 2 * GetSystemMetrics(SM_CXFRAME);
    return std::min(static_cast<int>(text.cx) + 2 * side, GetSystemMetrics(SM_CXSCREEN)) -
           2 * GetSystemMetrics(SM_CXDLGFRAME);
}
