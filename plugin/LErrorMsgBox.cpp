#include "plugin/LErrorMsgBox.h"

#include "platform/ui/MessageBox.h"

#include <new>

bool LModelessBoxBase::Create(const char* caption, const char* text, const char* button1,
                              const char* button2, const char* button3, int32_t iconId) {
    if (m_created || button1 == nullptr || button1[0] == '\0') {
        return false;
    }
    m_created = true;
    m_open = true;
    m_caption = caption;
    m_text = text;
    m_buttons[0] = button1;
    m_buttons[1] = button2;
    m_buttons[2] = button3;
    m_iconId = iconId;
    // The responder sees the box as the nearest modal box: its buttons in the same places.
    const bool second = !m_buttons[1].IsEmpty();
    const bool third = !m_buttons[2].IsEmpty();
    UINT type = MB_OK;
    if (second && third) {
        type = MB_YESNOCANCEL;
    } else if (second || third) {
        type = MB_OKCANCEL;
    }
    if (type != MB_OK) {
        type |= MB_DEFBUTTON2;
    }
    const int answer =
        MessageBoxA(nullptr, m_text.CStr(), m_caption.CStr(), type | MB_ICONEXCLAMATION);
    switch (answer) {
    case IDOK:
    case IDYES:
        Press(1);
        break;
    case IDNO:
        Press(2);
        break;
    case IDCANCEL:
        Press(type == MB_YESNOCANCEL ? 3 : (second ? 2 : 3));
        break;
    default:
        break;
    }
    return true;
}

void LModelessBoxBase::Press(int32_t button) {
    if (!m_open || button < 1 || button > 3 || m_buttons[button - 1].IsEmpty()) {
        return;
    }
    m_open = false;
    if (button == 1) {
        OnButton1();
    } else if (button == 2) {
        OnButton2();
    } else {
        OnButton3();
    }
}

XAString<char> LModelessBoxBase::GetButtonText(int32_t button) const noexcept {
    return button >= 1 && button <= 3 ? m_buttons[button - 1] : XAString<char>();
}

XRef<LErrorMsgBox> NewErrorMsgBox() noexcept {
    XRef<LErrorMsgBox> box;
    try {
        static_cast<void>(box.New());
    } catch (const std::bad_alloc&) {
        box.Reset();
    }
    return box;
}
