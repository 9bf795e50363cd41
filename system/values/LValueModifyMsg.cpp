/*
 * Text is converted between its 8-bit and 16-bit forms on first request and cached in the message,
 * whose lifetime bounds the returned reference.
 */
#include "system/values/LValueModifyMsg.h"

const XAString<char>& LValueModifyMsg::GetText() noexcept {
    if (m_text.IsEmpty() && !m_wideText.IsEmpty()) {
        m_text = XAString<char>::FromWide(m_wideText, kValueUnmappedChar);
    }
    return m_text;
}

const XAString<char16_t>& LValueModifyMsg::GetWText() noexcept {
    if (m_wideText.IsEmpty() && !m_text.IsEmpty()) {
        m_wideText =
            XAString<char16_t>::FromAnsi(m_text, static_cast<char16_t>(kValueUnmappedChar));
    }
    return m_wideText;
}
