/*
 * Holds one text, code and state, where an error replaces a notice but a later entry of equal or
 * lower rank is dropped. The getters choose their text by that state.
 */
#include "system/defines/CError.h"

#include "system/defines/FormatNumber.h"
#include "system/defines/TextLayout.h"

void CError::SetMessage(const char* text, int32_t code) noexcept {
    if (m_state != kNone) {
        return;
    }
    m_text = text;
    m_code = code;
    m_state = kNotice;
}

void CError::SetError(const char* text, int32_t code) noexcept {
    if (IsError()) {
        return;
    }
    m_text = text;
    m_code = code;
    m_state = kError;
}

void CError::SetOutOfMemory() noexcept {
    // Goes through SetError, so an error already held keeps its text and code.
    SetError("Out of memory!", 0);
}

void CError::Merge(const CError& other) noexcept {
    // A notice merged with an error becomes that error; merged with another notice, it keeps its
    // own text and code.
    if (IsError() || (m_state == kNotice && !other.IsError())) {
        return;
    }
    m_state = other.m_state;
    m_code = other.m_code;
    m_text = other.m_text;
}

XAString<char> CError::GetErrorText() const noexcept {
    if (!IsError()) {
        return XAString<char>();
    }
    // Without a text, the code has to describe the failure: code 5 gives "Filesystem error (5)!".
    if (m_state == kFilesystemError && m_text.IsEmpty()) {
        return XAString<char>::Format("Filesystem error (%d)!", m_code);
    }
    return m_text;
}

XAString<char> CError::GetMessageText() const noexcept {
    return m_state == kNotice ? m_text : XAString<char>();
}

XAString<char> CError::GetText() const noexcept {
    return IsError() ? GetErrorText() : GetMessageText();
}

void CError::TextToAnsi() noexcept {
    m_text = m_text.ToAnsi();
}

void CError::StripMarkup() noexcept {
    if (m_text.IsEmpty()) {
        return;
    }
    // The result is built in a local buffer because m_text is still being read.
    char plain[kFormatBufferSize] = {};
    StripTextMarkup(m_text.CStr(), plain);
    m_text = plain;
}

CError MakeOutOfMemoryError() noexcept {
    CError error;
    error.SetOutOfMemory();
    return error;
}
