/*
 * Keeps a combo box in step with a bound value, either as an item index or as text. Box
 * notifications reach OnBoxNotification by way of OnChildNotify, and a new selection or edit goes
 * through SendGuarded to the derived class's SendSelection. Commits come back through
 * OnValueNotify, which calls ShowValue unless the box itself is sending. Colour requests from the
 * box and its parts end in CtlColor, whose brush the control owns.
 */
#include "dialogs/LCombobox.h"

#include "dialogs/LGlobalOverridesForControls.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Screen.h"
#include "system/values/LValue.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgEncoder.h"

#include <string>
#include <vector>

namespace {

bool IsComboColourRequest(UINT message) {
    // The colour messages are numbered in one run, and this takes the whole run. CtlColor answers
    // four of them and gives null for buttons, dialogs and scroll bars, which then go on to the
    // default handling.
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}

} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(LCombobox, CWnd)
    ON_WM_KEYDOWN()
    ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCodeQuery)
END_MESSAGE_MAP()
// clang-format on

LCombobox::LCombobox() noexcept
    : LBoundControl(static_cast<CWnd&>(*this)), m_backgroundColour(GetSysColor(COLOR_WINDOW)),
      m_backgroundBrush(CreateSolidBrush(m_backgroundColour)) {}

LCombobox::~LCombobox() {
    if (m_backgroundBrush != nullptr) {
        DeleteObject(m_backgroundBrush);
    }
}

bool LCombobox::FillItems(const XArray<XAString<char>>& items) {
    if (!HasWindow()) {
        return false;
    }
    SendMessage(CB_RESETCONTENT);
    for (int32_t i = 0; i < items.GetCount(); ++i) {
        const LRESULT added =
            SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i].CStr()));
        if (added == CB_ERR || added == CB_ERRSPACE) {
            return false;
        }
    }
    ShowValue();
    return true;
}

void LCombobox::OnValueNotify() {
    // m_notSending is false while SendGuarded is at work. A commit caused by the user's own typing
    // must not rewrite the edit text under the caret, so only the look follows it.
    if (m_notSending) {
        ShowValue();
    } else {
        UpdateReferenceLook();
    }
}

void LCombobox::UpdateReferenceLook() {
    // The base call comes first so that the look is recorded even when there is no window to
    // repaint.
    if (!LBoundControl::UpdateReferenceLook(GetLiveValue()) || !HasWindow()) {
        return;
    }
    InvalidateRect(nullptr, FALSE);
    // The edit part paints itself and asks for its colours at its own paint.
    if (const HWND edit = ::GetDlgItem(m_hWnd, kComboEditId); edit != nullptr) {
        ::InvalidateRect(edit, nullptr, FALSE);
    }
}

HBRUSH LCombobox::CtlColor(HDC dc, UINT message) {
    if (message != WM_CTLCOLORMSGBOX && message != WM_CTLCOLOREDIT &&
        message != WM_CTLCOLORLISTBOX && message != WM_CTLCOLORSTATIC) {
        return nullptr;
    }
    const bool enabled = m_hWnd != nullptr && IsWindowEnabled() != FALSE;
    int text = kControlColorMarkAtRef;
    int background = kControlColorFieldAtRef;
    // A disabled edit part asks with WM_CTLCOLORSTATIC, so that message gets the disabled colours
    // too.
    if (message == WM_CTLCOLORSTATIC || !enabled) {
        text = kControlColorShadow;
        background = m_referenceLook ? kControlColorFace : kControlColorFieldOffRef;
    } else if (message != WM_CTLCOLORLISTBOX && !m_referenceLook) {
        // The drop-down list keeps the plain field colours; the closed box shows the mark.
        text = kControlColorMarkOffRef;
        background = kControlColorFieldOffRef;
    }
    const COLORREF backgroundColour = GetControlColor(background);
    SetTextColor(dc, GetControlColor(text));
    SetBkColor(dc, backgroundColour);
    // The brush is made anew only when the colour differs from the last one. If creation fails,
    // m_backgroundColour keeps the old colour, so the next request for the new one tries again.
    if (backgroundColour != m_backgroundColour || m_backgroundBrush == nullptr) {
        // The new brush first: when it cannot be made, the old one still answers.
        const HBRUSH brush = CreateSolidBrush(backgroundColour);
        if (brush != nullptr) {
            if (m_backgroundBrush != nullptr) {
                DeleteObject(m_backgroundBrush);
            }
            m_backgroundBrush = brush;
            m_backgroundColour = backgroundColour;
        }
    }
    return m_backgroundBrush;
}

BOOL LCombobox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Only a selection change ends here; the other codes do their work in OnBoxNotification and
    // still go on to the base class.
    if (message == WM_COMMAND && OnBoxNotification(HIWORD(wParam))) {
        if (result != nullptr) {
            *result = 0;
        }
        return TRUE;
    }
    if (IsComboColourRequest(message) && AnswerColourRequest(message, wParam, result)) {
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, result);
}

LRESULT LCombobox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // The edit and list parts send their colour requests to the combo box itself, so those arrive
    // here and not through OnChildNotify.
    if (IsComboColourRequest(message) && AnswerColourRequest(message, wParam, &result)) {
        return result;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL LCombobox::PreTranslateMessage(MSG* message) {
    // While the user types, the focus is in the edit part and the box's own OnKeyDown does not see
    // the key, so Ctrl+D is caught here before it is dispatched.
    if (message != nullptr && message->message == WM_KEYDOWN && message->hwnd != m_hWnd &&
        ::GetParent(message->hwnd) == m_hWnd &&
        HandleResetKey(static_cast<UINT>(message->wParam))) {
        return TRUE;
    }
    return CWnd::PreTranslateMessage(message);
}

void LCombobox::ShowValueOnError(const LValueModifyResult& result) {
    // The box already shows what the user picked or typed, so when the message fails the committed
    // value has to be put back. ShowValue is called directly, and the sending guard does not hold
    // it back.
    if (result.error.IsError()) {
        ShowValue();
    }
}

int LCombobox::GetSelectedIndex() const {
    return static_cast<int>(SendMessage(CB_GETCURSEL));
}

void LCombobox::SelectIndex(int index) {
    SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
}

void LCombobox::ShowEnabled(const LValue& value) {
    EnableBoundWindow(value.IsEnabled());
    UpdateWindow();
}

void LCombobox::OnKeyDown(UINT key, UINT, UINT) {
    if (!HandleResetKey(key)) {
        Default();
    }
}

LRESULT LCombobox::OnGetDlgCodeQuery(WPARAM, LPARAM lParam) {
    return WantEnterAndEscDlgCode(reinterpret_cast<const MSG*>(lParam), Default());
}

void LCombobox::SendGuarded(bool fromList) {
    // The source is recorded before SendSelection runs, because the text version reads it to
    // choose between the list item and the edit text.
    m_fromList = fromList;
    m_notSending = false;
    SendSelection();
    m_notSending = true;
}

bool LCombobox::AnswerColourRequest(UINT message, WPARAM wParam, LRESULT* result) {
    const HBRUSH brush = CtlColor(reinterpret_cast<HDC>(wParam), message);
    if (brush == nullptr) {
        return false;
    }
    if (result != nullptr) {
        *result = reinterpret_cast<LRESULT>(brush);
    }
    return true;
}

bool LCombobox::OnBoxNotification(UINT code) {
    switch (code) {
    case CBN_SELCHANGE:
        SendGuarded(true);
        return true;
    case CBN_EDITCHANGE:
        SendGuarded(false);
        return false;
    case CBN_DROPDOWN:
    case CBN_SELENDOK:
        m_dropDownCancelled = false;
        return false;
    case CBN_SELENDCANCEL:
        // The cancel is only noted here; CBN_CLOSEUP acts on it and clears it.
        m_dropDownCancelled = true;
        return false;
    case CBN_CLOSEUP:
        // What the box showed while the list was open may not be the value any more.
        if (m_dropDownCancelled) {
            m_dropDownCancelled = false;
            ShowValue();
        }
        return false;
    case CBN_SETFOCUS:
        ReportFocus(false, true);
        return false;
    case CBN_KILLFOCUS:
        ReportKillFocus(false);
        return false;
    default:
        return false;
    }
}

void LComboboxInt::ShowValue() {
    UpdateReferenceLook();
    if (!HasWindow()) {
        return;
    }
    const LValue& value = GetLiveValue();
    int32_t index = 0;
    if (value.GetInt(index, kValueFieldCurrent)) {
        const auto count = static_cast<int32_t>(SendMessage(CB_GETCOUNT));
        // With 3 items, value 2 selects the last one, while 3 or -1 clears the selection. An
        // unreadable value leaves the selection alone.
        SelectIndex(index >= 0 && index < count ? static_cast<int>(index) : -1);
    }
    ShowEnabled(value);
}

void LComboboxInt::SendSelection() {
    const int index = GetSelectedIndex();
    if (index < 0) {
        return;
    }
    ShowValueOnError(m_ref.SendInt(kBoundClickFlags, index, kValueFieldCurrent));
}

void LComboboxString::ShowValue() {
    UpdateReferenceLook();
    if (!HasWindow()) {
        return;
    }
    const LValue& value = GetLiveValue();
    XAString<char> text;
    if (value.GetText(text, kValueFieldCurrent)) {
        // The search starts after item 0 and wraps round to it: item 0 is taken last.
        const auto found = static_cast<int>(
            SendMessage(CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(text.CStr())));
        m_fromList = found >= 0;
        // Selecting -1 also empties the edit part, so the text of a value that is not in the list
        // has to be written after this call.
        SelectIndex(found >= 0 ? found : -1);
        if (found < 0) {
            SetWindowText(text.CStr());
        }
    }
    ShowEnabled(value);
}

void LComboboxString::SendSelection() {
    std::string text;
    if (m_fromList) {
        // At CBN_SELCHANGE the edit part may still hold the old text, so the new one is fetched
        // from the list.
        const int index = GetSelectedIndex();
        const LRESULT length =
            index >= 0 ? SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)) : CB_ERR;
        // An empty item or no selection leaves text empty, and the empty string is then sent.
        if (length > 0) {
            // The reported length leaves out the closing null, so a 5-character item needs a
            // buffer of 6.
            std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
            SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(buffer.data()));
            text = buffer.data();
        }
    } else {
        text = GetWindowText();
    }
    ShowValueOnError(m_ref.SendCString(kBoundClickFlags, text.c_str(), kValueFieldCurrent));
}
