#include "dialogs/LModelessMessageBox.h"

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/Text.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "resources/PluginResources.h"
#include "system/base/StrHelpers.h"

namespace {

constexpr UINT kMessageBoxDialogType = 5;

constexpr int kMessageBoxButtonIds[3] = {kMessageBoxButton1Id, kMessageBoxButton2Id,
                                         kMessageBoxButton3Id};

// `text` without its "&" equals `word` without regard to case.
bool MessageBoxLabelIs(const XAString<char>& text, const char* word) {
    return StrEqualNoCase(text.Replace("&", nullptr).CStr(), word);
}

} // namespace

LModelessMessageBox::LModelessMessageBox() noexcept = default;

LModelessMessageBox::~LModelessMessageBox() {
    if (m_hWnd != nullptr) {
        DestroyWindow();
    }
}

bool LModelessMessageBox::Create(const char* caption, const char* message, const char* button1,
                                 const char* button2, const char* button3, int32_t iconId) {
    if (m_hWnd != nullptr) {
        return false;
    }
    m_caption = caption != nullptr ? caption : "";
    m_message = message != nullptr ? message : "";
    m_buttonTexts[0] = button1 != nullptr ? button1 : "";
    m_buttonTexts[1] = button2 != nullptr ? button2 : "";
    m_buttonTexts[2] = button3 != nullptr ? button3 : "";
    m_iconId = iconId;
    const bool has[3] = {!m_buttonTexts[0].IsEmpty(), !m_buttonTexts[1].IsEmpty(),
                         !m_buttonTexts[2].IsEmpty()};
    if ((has[2] && !has[1]) || (has[1] && !has[0])) {
        return false;
    }

    m_closeButton = -1;
    for (int32_t i = 0; i < 3 && m_closeButton < 0; ++i) {
        if (MessageBoxLabelIs(m_buttonTexts[i], "Cancel") ||
            MessageBoxLabelIs(m_buttonTexts[i], "Abort")) {
            m_closeButton = i;
        }
    }
    if (m_closeButton < 0 && MessageBoxLabelIs(m_buttonTexts[0], "OK") && !has[1] && !has[2]) {
        m_closeButton = 0;
    }

    m_templateId = has[2]   ? kMessageBoxTemplate3
                   : has[1] ? kMessageBoxTemplate2
                   : has[0] ? kMessageBoxTemplate1
                            : kMessageBoxTemplate0;
    DWORD size = 0;
    const auto* resource = static_cast<const DialogResource*>(
        FindPluginResource(kMessageBoxDialogType, m_templateId, size));
    // Owned by the window it holds disabled: the box stays above it and is centred on it. That
    // is the main window while it takes input. While it takes none, a box raised by a window of
    // the user's (SetRaisedBy) stays over that window: the window that holds the main window's
    // input (a render's progress window) goes on meanwhile and is not the box's. Any other box
    // waits for an answer where it can be given: over the window that holds the input.
    CWnd* main = AfxGetMainWnd();
    HWND raiser = main != nullptr ? main->m_hWnd : nullptr;
    if (m_raisedBy != nullptr && ::IsWindow(m_raisedBy) != FALSE &&
        (raiser == nullptr || ::IsWindowEnabled(raiser) == FALSE)) {
        raiser = ::GetAncestor(m_raisedBy, GA_ROOT);
    }
    HWND over = raiser != nullptr ? AnswerableOwner(raiser) : nullptr;
    if (resource == nullptr ||
        !CreateIndirect(resource, over != nullptr ? CWnd::FromHandle(over) : nullptr)) {
        return false;
    }
    ShowWindow(SW_SHOWNORMAL);
    return true;
}

void LModelessMessageBox::DoDataExchange(CDataExchange* exchange) {
    DDX_Control(exchange, kMessageBoxTextId, m_textControl);
    DDX_Control(exchange, kMessageBoxIconId, m_iconControl);
    DDX_Control(exchange, kMessageBoxButton1Id, m_buttons[0]);
    for (int i = 1; i < 3; ++i) {
        if (!m_buttonTexts[i].IsEmpty()) {
            DDX_Control(exchange, kMessageBoxButtonIds[i], m_buttons[i]);
        }
    }
}

BOOL LModelessMessageBox::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_caption.CStr());
    if (m_iconId != 0 && m_iconControl.m_hWnd != nullptr) {
        HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(static_cast<WORD>(m_iconId)));
        if (icon != nullptr) {
            m_iconControl.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon));
        }
    }
    if (m_textControl.m_hWnd != nullptr) {
        m_textControl.SetWindowText(m_message.CStr());
    }
    if (m_closeButton < 0) {
        ModifyStyle(WS_SYSMENU, 0, SWP_FRAMECHANGED);
    } else {
        ModifyStyle(0, WS_SYSMENU, SWP_FRAMECHANGED);
    }
    for (int i = 0; i < 3; ++i) {
        if (!m_buttonTexts[i].IsEmpty() && m_buttons[i].m_hWnd != nullptr) {
            m_buttons[i].SetWindowText(m_buttonTexts[i].CStr());
        }
    }
    FitToText();
    CenterWindow(GetParent());
    return TRUE;
}

void LModelessMessageBox::FitToText() {
    if (m_textControl.m_hWnd == nullptr) {
        return;
    }
    CRect box;
    GetWindowRect(&box);
    CRect text;
    m_textControl.GetWindowRect(&text);
    ScreenToClient(&text);

    // The extent of the message in the text control's own font: the longest line's width and
    // a line's height per line (no word wrapping). A line wider than the screen leaves: the box
    // grows to the screen's width only, its text wrapped between words there, and no taller
    // than the screen.
    CRect measured = text;
    HDC dc = m_textControl.GetDC();
    HGDIOBJ oldFont = SelectObject(dc, m_textControl.GetFont());
    DrawTextA(dc, m_message.CStr(), -1, &measured, DT_CALCRECT);
    int dx = measured.Width() > text.Width() ? measured.Width() - text.Width() : 0;
    const int widest = GetSystemMetrics(SM_CXSCREEN) - box.Width();
    if (dx > widest) {
        dx = widest > 0 ? widest : 0;
        measured = text;
        measured.right += dx;
        DrawTextA(dc, m_message.CStr(), -1, &measured, DT_CALCRECT | DT_WORDBREAK);
        measured.right = text.right + dx;
    }
    SelectObject(dc, oldFont);
    m_textControl.ReleaseDC(dc);

    text.right += dx;
    int dy = 0;
    if (measured.Height() > text.Height()) {
        const int tallest = GetSystemMetrics(SM_CYSCREEN) - box.Height();
        dy = measured.Height() - text.Height();
        dy = dy < tallest ? dy : (tallest > 0 ? tallest : 0);
        text.bottom += dy;
    } else {
        text.top += (text.Height() - measured.Height()) / 2;
        text.bottom = text.top + measured.Height();
    }
    m_textControl.MoveWindow(&text, FALSE);
    for (CWnd& button : m_buttons) {
        if (button.m_hWnd == nullptr) {
            continue;
        }
        CRect place;
        button.GetWindowRect(&place);
        ScreenToClient(&place);
        button.MoveWindow(place.left + dx / 2, place.top + dy, place.Width(), place.Height(),
                          FALSE);
    }
    MoveWindow(box.left, box.top, box.Width() + dx, box.Height() + dy, FALSE);
}

BOOL LModelessMessageBox::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (code == static_cast<int>(BN_CLICKED)) {
        for (int32_t i = 0; i < 3; ++i) {
            if (id == static_cast<UINT>(kMessageBoxButtonIds[i]) && !m_buttonTexts[i].IsEmpty()) {
                PressButton(i);
                return TRUE;
            }
        }
    }
    return CDialog::OnCmdMsg(id, code, extra, handlerInfo);
}

void LModelessMessageBox::OnCancel() {
    if (m_closeButton >= 0) {
        PressButton(m_closeButton);
    }
}

void LModelessMessageBox::PressButton(int32_t button) {
    if (m_hWnd == nullptr) {
        return;
    }
    m_pressedButton = button;
    DestroyWindow();
    if (button == 0) {
        OnButton1();
    } else if (button == 1) {
        OnButton2();
    } else {
        OnButton3();
    }
}

bool LModelessMessageBox::PumpMessages(bool onlyOwnMessages) {
    // A button may close the box inside a dispatch: the window is looked at again each time.
    MessagePass pass;
    while (m_hWnd != nullptr) {
        MSG message{};
        if (pass.Next(&message, onlyOwnMessages ? m_hWnd : nullptr) == FALSE) {
            return true;
        }
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (!IsDialogMessageA(m_hWnd, &message) && !CWnd::WalkPreTranslateTree(nullptr, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return true;
}

CWnd* LModelessMessageBox::FindOwner() const {
    CWnd* owner = GetParent();
    return owner != nullptr ? owner : AfxGetMainWnd();
}

void LModelessMessageBox::EnableOwner(bool enable) {
    const bool disable = !enable;
    if (disable == m_ownerDisabled) {
        return;
    }
    m_ownerDisabled = disable;
    if (m_hWnd == nullptr) {
        return;
    }
    CWnd* owner = FindOwner();
    if (owner == nullptr || owner->m_hWnd == nullptr) {
        m_ownerDisabled = false;
        return;
    }
    if (disable) {
        // An owner someone else holds disabled (a modal run over it) stays theirs to enable.
        m_ownerHeld = owner->EnableWindow(FALSE) == FALSE;
        // The box may be owned by the window just disabled: it stays usable.
        EnableWindow(TRUE);
    } else if (m_ownerHeld) {
        m_ownerHeld = false;
        owner->EnableWindow(TRUE);
    }
}

void LModelessMessageBox::RestoreOwner() {
    m_ownerDisabled = false;
    if (m_ownerHeld) {
        m_ownerHeld = false;
        CWnd* owner = FindOwner();
        if (owner != nullptr && owner->m_hWnd != nullptr) {
            owner->EnableWindow(TRUE);
        }
    }
}

BOOL LModelessMessageBox::DestroyWindow() {
    RestoreOwner();
    return CDialog::DestroyWindow();
}

LRESULT LModelessMessageBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        RestoreOwner();
    }
    if (message == WM_COPY) {
        // Ctrl+C puts the box on the clipboard, as every box does.
        const char* buttons[3] = {};
        int count = 0;
        for (const XAString<char>& text : m_buttonTexts) {
            if (!text.IsEmpty()) {
                buttons[count++] = text.CStr();
            }
        }
        static_cast<void>(
            CopyMessageBoxToClipboard(m_caption.CStr(), m_message.CStr(), buttons, count));
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
