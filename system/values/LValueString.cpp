/*
 * Keeps a text with a length limit and serves reads and writes by field number, as 16-bit text or
 * as integers. Both constructors, Set and Reset end in SetW, which fills every member but checks
 * no length, so a text may exceed the maximum until a later write or Truncate cuts it. Message
 * writes arrive through SetWText, which cuts and may report, and SetInt, which cuts without a
 * report.
 */
#include "system/values/LValueString.h"

#include "system/values/LValueModifyMsg.h"

namespace {

// The maximum length of a text value built without one.
constexpr int32_t kDefaultMaxLength = 255;

// The unit written for a byte of the Windows code page that has no 16-bit counterpart.
constexpr char16_t kUnmappedUnit = u'?';

} // namespace

LValueString::LValueString() noexcept {
    Reset();
}

LValueString::LValueString(const char* text, int32_t maxLength, bool referenceMarking,
                           bool enabled) noexcept {
    Set(text, maxLength, referenceMarking, enabled);
}

LValueType LValueString::GetType(int32_t field) const noexcept {
    // Numbers that hold nothing, such as 3, also give the integer type, so the type alone does not
    // show that a field exists.
    return field == kValueFieldCurrent || field == kValueFieldReference ? kValueTypeWText
                                                                        : kValueTypeInt;
}

bool LValueString::GetWText(XAString<char16_t>& out, int32_t field) const noexcept {
    switch (field) {
    case kValueFieldCurrent:
        out = m_current;
        return true;
    case kValueFieldReference:
        out = m_reference;
        return true;
    default:
        // The field is a plain index from a message; other indices hold no text.
        out = XAString<char16_t>();
        return false;
    }
}

bool LValueString::GetInt(int32_t& out, int32_t field) const noexcept {
    if (field == kValueFieldMaximum) {
        out = m_maxLength;
        return true;
    }
    return m_flags.Get(out, field);
}

void LValueString::SetInt(LValueModifyMsg& message, int32_t value) noexcept {
    if (message.field != kValueFieldMaximum) {
        static_cast<void>(m_flags.Set(message.field, value));
        return;
    }
    m_maxLength = value;
    // Lowering the maximum from 10 to 4 without these flags leaves a 6-character text whole until
    // the current text is next set.
    if ((message.GetFlags() & LValueMsg::kFlagsProgrammatic) != 0) {
        static_cast<void>(Truncate());
    }
}

void LValueString::SetWText(LValueModifyMsg& message, const XAString<char16_t>& text) noexcept {
    switch (message.field) {
    case kValueFieldCurrent:
        m_current = text;
        CheckLength(message);
        return;
    case kValueFieldReference:
        m_reference = text;
        return;
    default:
        return;
    }
}

void LValueString::SetW(const XAString<char16_t>& text, int32_t maxLength, bool referenceMarking,
                        bool enabled) noexcept {
    m_current = text;
    m_reference = text;
    m_maxLength = maxLength;
    m_flags.referenceMarking = referenceMarking;
    m_flags.enabled = enabled;
}

void LValueString::Set(const char* text, int32_t maxLength, bool referenceMarking,
                       bool enabled) noexcept {
    SetW(XAString<char16_t>::FromAnsi(XAString<char>(text), kUnmappedUnit), maxLength,
         referenceMarking, enabled);
}

void LValueString::Reset() noexcept {
    SetW(XAString<char16_t>(), kDefaultMaxLength, false, true);
}

void LValueString::CheckLength(LValueMsg& message) noexcept {
    // Truncate stands first in the condition because it must run for quiet messages too; the flag
    // suppresses only the report.
    if (!Truncate() && (message.GetFlags() & LValueMsg::kFlagQuiet) == 0) {
        message.ReportErrorText(
            XAString<char>::Format("Maximum of %d chars allowed!", m_maxLength).CStr(), -1);
    }
}

bool LValueString::Truncate() noexcept {
    // An empty text fits every maximum, also a negative one.
    if (m_current.GetLength() <= m_maxLength || m_current.IsEmpty()) {
        return true;
    }
    // With a maximum of 3, "abcde" becomes "abc", and the false result makes CheckLength report.
    m_current = m_current.SubString(0, m_maxLength);
    return false;
}
