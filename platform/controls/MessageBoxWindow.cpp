// The message box as a window of the layer: a modal dialog made from a template in code, with
// the icon of its type (error, question, warning or information), the text and the buttons of its
// button set in a row under it, the default button focused. The box fits its text: the lines as
// they are, wrapped between words where a line is wider than a reader's line (70 characters of
// the box's font, at most half the screen), a word wider than that (a long path) broken after a
// path separator, so that nothing is cut; it is at least as wide as its caption needs in the
// window manager's title bar, with the window's icon and buttons beside it, so the manager never
// cuts the caption short. It is placed centred on its owner's window and kept on the screen. It
// runs through DialogBoxIndirectParamA, so its owner takes no input meanwhile and gets the focus
// back when it closes, and the window manager keeps it above the owner (WM_TRANSIENT_FOR).
//
// Keys: Enter presses the focused button; the arrows and Tab move between the buttons; a
// button's underlined letter (with or without Alt) presses it; Esc and the close box answer
// Cancel, or OK in a box with OK alone, or No in a Yes/No box.
// Ctrl+C (WM_COPY) puts the box on the clipboard as the system's boxes do: the caption, the text
// and the buttons between lines of dashes.

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/Text.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// The controls of the box besides its buttons (whose ids are the answers).
enum : WORD {
    kBoxTextId = 0xFFFF,
    kBoxIconId = 0xFFFE,
};

// Sizes, in dialog units: the margin round everything, the icon, the gap between the icon and
// the text and above the buttons, a button and the gap between two.
constexpr short kBoxMargin = 7;
constexpr short kBoxIconSize = 20;
constexpr short kBoxIconGap = 12;
constexpr short kBoxButtonGap = 5;
constexpr short kBoxButtonWidth = 50;
constexpr short kBoxButtonHeight = 14;
constexpr short kBoxLineHeight = 8;
// The narrowest text area, in dialog units.
constexpr short kBoxMinTextWidth = 60;
// The widest text area, in dialog units: 70 average characters (4 units each), a line a reader
// takes in at once.
constexpr short kBoxMaxTextWidth = 280;

struct BoxButton {
    int id;
    const char* text;
};

struct BoxSpec {
    const char* text;
    // The text as the box shows it: `text` with a line break wherever a word (a long path) is
    // wider than the box's widest line.
    std::string shown;
    const BoxButton* buttons;
    int count;
    int defaultIndex;
    // The system icon of the box's type; null for none.
    LPCSTR icon;
};

bool BoxHasCancel(const BoxSpec& box) {
    for (int i = 0; i < box.count; ++i) {
        if (box.buttons[i].id == IDCANCEL) {
            return true;
        }
    }
    return false;
}

// The answer Esc and the close box give: Cancel, the one button of a box with one, No in a
// Yes/No box; 0 for none.
int BoxEscapeAnswer(const BoxSpec& box) {
    if (BoxHasCancel(box)) {
        return IDCANCEL;
    }
    if (box.count == 1) {
        return box.buttons[0].id;
    }
    for (int i = 0; i < box.count; ++i) {
        if (box.buttons[i].id == IDNO) {
            return IDNO;
        }
    }
    return 0;
}

int TextWidthOf(HDC dc, const std::string& text, size_t start, size_t count) {
    SIZE size{0, 0};
    static_cast<void>(
        GetTextExtentPoint32A(dc, text.c_str() + start, static_cast<int>(count), &size));
    return static_cast<int>(size.cx);
}

// `text` with every word wider than `widest` pixels broken into lines that fit: after the last
// path separator ('/' or '\\') that keeps a piece within the width, else after the last character
// that does. The words that fit, and the line breaks of the text, stay as they are.
std::string BreakLongWords(HDC dc, const std::string& text, int widest) {
    std::string shown;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find_first_of(" \n", at), text.size());
        size_t start = at;
        while (end - start > 1 && TextWidthOf(dc, text, start, end - start) > widest) {
            // The longest piece that fits, and at least one character.
            size_t fits = 1;
            while (start + fits < end && TextWidthOf(dc, text, start, fits + 1) <= widest) {
                ++fits;
            }
            const size_t separator = text.find_last_of("/\\", start + fits - 1);
            if (separator != std::string::npos && separator >= start) {
                fits = separator + 1 - start;
            }
            shown.append(text, start, fits);
            shown += '\n';
            start += fits;
        }
        shown.append(text, start, end - start);
        if (end < text.size()) {
            shown += text[end];
        }
        at = end + 1;
    }
    return shown;
}

// Sizes the text to the message, the box to the text, the buttons and the caption, the buttons
// in a row centred under it, and the box centred on its owner within the screen.
void LayBox(HWND dialog, BoxSpec& box) {
    RECT units{kBoxMargin, kBoxMargin, kBoxMargin + kBoxIconSize + kBoxIconGap,
               kBoxMargin + kBoxIconSize};
    MapDialogRect(dialog, &units);
    const int margin = units.left;
    const int iconSize = units.bottom - units.top;
    const int textLeft = box.icon != nullptr ? units.right : margin;
    RECT button{0, 0, kBoxButtonWidth, kBoxButtonHeight};
    MapDialogRect(dialog, &button);
    RECT gap{0, 0, kBoxButtonGap, kBoxLineHeight};
    MapDialogRect(dialog, &gap);
    RECT least{0, 0, kBoxMinTextWidth, 0};
    MapDialogRect(dialog, &least);
    RECT most{0, 0, kBoxMaxTextWidth, 0};
    MapDialogRect(dialog, &most);

    HWND textControl = GetDlgItem(dialog, kBoxTextId);
    HDC dc = GetDC(textControl);
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(textControl, WM_GETFONT, 0, 0)));
    const int widest = std::min<int>(most.right, GetSystemMetrics(SM_CXSCREEN) / 2);
    try {
        box.shown = BreakLongWords(dc, box.text, widest);
    } catch (const std::bad_alloc&) {
        box.shown.clear(); // The text as it is: a word wider than the box is cut.
    }
    const char* text = box.shown.empty() ? box.text : box.shown.c_str();
    SetWindowTextA(textControl, text);
    RECT measured{0, 0, widest, 0};
    DrawTextA(dc, text, -1, &measured, DT_CALCRECT | DT_NOPREFIX);
    if (measured.right > widest) {
        measured = RECT{0, 0, widest, 0};
        DrawTextA(dc, text, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        measured.right = std::max<int>(measured.right, widest);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(textControl, dc);

    const int buttonWidth = button.right;
    const int buttonHeight = button.bottom;
    const int buttonGap = gap.right;
    const int rowWidth = box.count * buttonWidth + (box.count - 1) * buttonGap;
    const int textWidth = std::max<int>(measured.right, least.right);
    const int textHeight = std::max<int>(measured.bottom, gap.bottom);
    const int clientWidth = std::max(
        {textLeft + textWidth + margin, rowWidth + 2 * margin, CaptionClientWidth(dialog)});
    const int textTop = box.icon != nullptr && textHeight < iconSize
                            ? margin + (iconSize - textHeight) / 2
                            : margin;
    const int contentBottom =
        std::max(textTop + textHeight, box.icon != nullptr ? margin + iconSize : 0);
    const int buttonTop = contentBottom + margin;
    const int clientHeight = buttonTop + buttonHeight + margin;

    MoveWindow(textControl, textLeft, textTop, textWidth, textHeight, FALSE);
    if (HWND icon = GetDlgItem(dialog, kBoxIconId); icon != nullptr) {
        MoveWindow(icon, margin, margin, iconSize, iconSize, FALSE);
    }
    int x = (clientWidth - rowWidth) / 2;
    for (int i = 0; i < box.count; ++i) {
        MoveWindow(GetDlgItem(dialog, box.buttons[i].id), x, buttonTop, buttonWidth, buttonHeight,
                   FALSE);
        x += buttonWidth + buttonGap;
    }

    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT screen = area;
    if (HWND owner = GetWindow(dialog, GW_OWNER); owner != nullptr) {
        GetWindowRect(owner, &area);
    }
    // Centred, and whole on the screen (the frame's title bar and edges too).
    const int left = std::clamp(area.left + (area.right - area.left - width) / 2, screen.left,
                                std::max(screen.left, screen.right - width));
    const int top = std::clamp(area.top + (area.bottom - area.top - height) / 2, screen.top,
                               std::max(screen.top, screen.bottom - height));
    SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Puts the box on the clipboard in the system's form.
void CopyBox(HWND dialog, const BoxSpec& box) {
    char caption[256] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    const char* buttons[3] = {};
    for (int i = 0; i < box.count && i < 3; ++i) {
        buttons[i] = box.buttons[i].text;
    }
    static_cast<void>(CopyMessageBoxToClipboard(caption, box.text, buttons, box.count));
}

INT_PTR MessageBoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* box = reinterpret_cast<BoxSpec*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        if (box->icon != nullptr) {
            if (HICON icon = LoadIconA(nullptr, box->icon); icon != nullptr) {
                SendDlgItemMessageA(dialog, kBoxIconId, STM_SETICON, reinterpret_cast<WPARAM>(icon),
                                    0);
            }
        }
        LayBox(dialog, *box);
        const int focused = box->buttons[box->defaultIndex].id;
        SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(focused), 0);
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, focused)),
                     TRUE);
        return FALSE;
    }
    if (message == WM_COPY) {
        const auto* box = reinterpret_cast<const BoxSpec*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (box != nullptr) {
            CopyBox(dialog, *box);
        }
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        const auto* box = reinterpret_cast<const BoxSpec*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (box == nullptr) {
            return FALSE;
        }
        int id = LOWORD(wParam);
        if (id == IDCANCEL && !BoxHasCancel(*box)) {
            id = BoxEscapeAnswer(*box);
        }
        for (int i = 0; i < box->count; ++i) {
            if (box->buttons[i].id == id) {
                EndDialog(dialog, id);
                return TRUE;
            }
        }
        return TRUE; // Esc in a box that has no answer for it
    }
    return FALSE;
}

} // namespace

BOOL CopyMessageBoxToClipboard(const char* caption, const char* text, const char* const* buttons,
                               int count) noexcept {
    try {
        const std::string rule = "---------------------------\r\n";
        std::string copied = rule + (caption != nullptr ? caption : "") + "\r\n" + rule;
        const char* said = text != nullptr ? text : "";
        for (const char* at = said; *at != '\0'; ++at) {
            if (*at == '\n' && (at == said || at[-1] != '\r')) {
                copied += '\r';
            }
            copied += *at;
        }
        copied += "\r\n" + rule;
        for (int i = 0; i < count; ++i) {
            for (const char* at = buttons[i] != nullptr ? buttons[i] : ""; *at != '\0'; ++at) {
                if (*at != '&') {
                    copied += *at;
                }
            }
            copied += "   ";
        }
        copied += "\r\n" + rule;
        return ui::PutClipboardText(copied.data(), copied.size()) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

namespace ui {

int ShowMessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type) noexcept {
    static constexpr BoxButton kOk[] = {{IDOK, "&OK"}};
    static constexpr BoxButton kOkCancel[] = {{IDOK, "&OK"}, {IDCANCEL, "&Cancel"}};
    static constexpr BoxButton kYesNoCancel[] = {
        {IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "&Cancel"}};
    static constexpr BoxButton kYesNo[] = {{IDYES, "&Yes"}, {IDNO, "&No"}};
    BoxSpec box{text, {}, kOk, 1, 0, nullptr};
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        box.icon = IDI_ERROR;
        break;
    case MB_ICONQUESTION:
        box.icon = IDI_QUESTION;
        break;
    case MB_ICONEXCLAMATION:
        box.icon = IDI_WARNING;
        break;
    case MB_ICONINFORMATION:
        box.icon = IDI_INFORMATION;
        break;
    default:
        break;
    }
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        box.buttons = kOkCancel;
        box.count = 2;
        break;
    case MB_YESNOCANCEL:
        box.buttons = kYesNoCancel;
        box.count = 3;
        break;
    case MB_YESNO:
        box.buttons = kYesNo;
        box.count = 2;
        break;
    default:
        break;
    }
    switch (type & MB_DEFMASK) {
    case MB_DEFBUTTON2:
        box.defaultIndex = 1;
        break;
    case MB_DEFBUTTON3:
        box.defaultIndex = 2;
        break;
    default:
        break;
    }
    if (box.defaultIndex >= box.count) {
        box.defaultIndex = 0;
    }

    // The controls: the text, the icon when there is one, then the buttons in one group, so that
    // the arrows move between them. The template's places are provisional: WM_INITDIALOG lays
    // the box out.
    DialogItemResource items[5] = {
        {"STATIC", "", kBoxTextId, SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 0, 0, 0, 1, 1},
        {"STATIC", "", kBoxIconId, SS_ICON | WS_VISIBLE, 0, 0, 0, kBoxIconSize, kBoxIconSize},
    };
    int itemCount = box.icon != nullptr ? 2 : 1;
    for (int i = 0; i < box.count; ++i) {
        const DWORD style = (i == box.defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                            WS_TABSTOP | WS_VISIBLE | (i == 0 ? WS_GROUP : 0);
        items[itemCount++] = {"BUTTON",
                              box.buttons[i].text,
                              static_cast<WORD>(box.buttons[i].id),
                              style,
                              0,
                              0,
                              0,
                              kBoxButtonWidth,
                              kBoxButtonHeight};
    }
    const DWORD sysMenu = BoxEscapeAnswer(box) != 0 ? WS_SYSMENU : 0;
    const DialogResource resource{DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | sysMenu,
                                  0,
                                  0,
                                  0,
                                  kBoxMinTextWidth,
                                  40,
                                  caption,
                                  nullptr,
                                  8,
                                  "MS Sans Serif",
                                  items,
                                  itemCount};
    const INT_PTR answer = DialogBoxIndirectParamA(nullptr, &resource, owner, MessageBoxProcedure,
                                                   reinterpret_cast<LPARAM>(&box));
    return answer > 0 ? static_cast<int>(answer) : 0;
}

} // namespace ui
