/*
 * Fills, merges, reads and renders the error record. The Set functions for errors all end in
 * SetError, whose IsError test lets the first error stand, while Merge and Read assign the fields
 * directly: Merge after a test of its own, Read whatever the record held. The text getters choose
 * by state, so asking for the wrong kind gives an empty string instead of a misleading one.
 */
#include "system/archive/CError.h"

#include "platform/win/LastError.h"
#include "platform/win/Message.h"
#include "system/archive/LArchiveBase.h"
#include "system/base/FormatNumber.h"
#include "system/base/TextLayout.h"

#include <climits>

namespace {

// Room for the longest text of the system's message table.
constexpr DWORD kSystemTextRoom = 1024;

} // namespace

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
    SetError("Out of memory!", 0);
}

void CError::SetWin32Error(uint32_t code) noexcept {
    // A code without a text leaves the buffer untouched: the empty text.
    char text[kSystemTextRoom] = {};
    // Some system texts hold placeholders such as %1. No arguments are passed here, so the flag
    // that ignores inserts is needed for those texts to be formatted at all.
    static_cast<void>(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                                     kSystemTextRoom, nullptr));
    SetError(text, 0);
}

void CError::SetLastWin32Error() noexcept {
    // An error of a Linux call says the C library's reason for its errno.
    char text[kSystemTextRoom] = {};
    static_cast<void>(FormatLastErrorMessageA(text, kSystemTextRoom));
    SetError(text, 0);
}

void CError::Merge(const CError& other) noexcept {
    if (IsError() || (m_state == kNotice && !other.IsError())) {
        return;
    }
    // The fields are copied instead of going through SetError, which would turn state 3 into state
    // 2 and lose the code-only text of GetErrorText.
    m_state = other.m_state;
    m_code = other.m_code;
    m_text = other.m_text;
}

XAString<char> CError::GetErrorText() const noexcept {
    if (!IsError()) {
        return XAString<char>();
    }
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
    // The result is built in a buffer of its own because the block behind m_text may be shared
    // with copies of this record.
    char plain[kFormatBufferSize] = {};
    StripTextMarkup(m_text.CStr(), plain);
    m_text = plain;
}

void CError::Read(LArchiveBase& archive, int32_t textMax) noexcept {
    const int32_t state = archive.ReadCount();
    if (state < kNone || state > kFilesystemError) {
        static constexpr char kInvalid[] = "CError::Read () invalid!";
        m_state = kError;
        m_text = kInvalid;
        // Recorded in the archive too, so a caller that checks only the archive after a longer
        // read still sees the failure.
        archive.SetError(kInvalid);
        return;
    }
    m_state = state;
    m_code = 0;
    m_text = XAString<char>();
    // Data that ends before the state reads as 0, so the record comes out empty and only the
    // archive's error tells of it.
    if (state == kNone) {
        return;
    }
    m_code = archive.ReadCount();
    static_cast<void>(archive.ReadString(m_text, textMax));
}

CError MakeLastWin32Error() noexcept {
    CError error;
    error.SetLastWin32Error();
    return error;
}

CError MakeOutOfMemoryError() noexcept {
    CError error;
    error.SetOutOfMemory();
    return error;
}
