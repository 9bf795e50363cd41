#include "system/defines/LValueModifyMsg.h"

// The character that stands for one that the other text's character set cannot hold.
static constexpr char kUnmappedChar = '?';

const XAString<char>& LValueModifyMsg::GetText() noexcept {
    if (m_text.IsEmpty() && !m_wideText.IsEmpty()) {
        m_text = XAString<char>::FromWide(m_wideText, kUnmappedChar);
    }
    return m_text;
}

const XAString<char16_t>& LValueModifyMsg::GetWText() noexcept {
    if (m_wideText.IsEmpty() && !m_text.IsEmpty()) {
        m_wideText = XAString<char16_t>::FromAnsi(m_text, static_cast<char16_t>(kUnmappedChar));
    }
    return m_wideText;
}
