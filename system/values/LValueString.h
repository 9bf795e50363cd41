#pragma once

// A text value: 16-bit current and reference texts, shared on copy.
//
// Fields: 1 current text, 2 reference text (type code 6); 4 maximum length in characters,
// 7 reference marking, 8 enabled (type code 1). Fields 3, 5 and 6 hold nothing.
//
// Invariant: after any set of field 1 the current text is at most maximum length characters
// long. A new maximum length cuts it only under the flags 0x10000 or 0x400. The reference text
// is never cut.

#include "system/values/LValue.h"
#include "system/values/LValueFlags.h"

#include <cstdint>

class LValueMsg;

class LValueString : public LValue {
public:
    /// Reset: empty texts, maximum length 255, reference marking off, enabled.
    LValueString() noexcept;

    /// Set with these arguments; a null text is empty.
    LValueString(const char* text, int32_t maxLength, bool referenceMarking, bool enabled) noexcept;

    LValueString(const LValueString&) noexcept = default;
    LValueString& operator=(const LValueString&) noexcept = default;
    ~LValueString() override = default;

    [[nodiscard]] LValueType GetType(int32_t field) const noexcept override;

    /// Fields 1 and 2.
    bool GetWText(XAString<char16_t>& out, int32_t field) const noexcept override;

    /// Fields 4, 7 and 8 (the flags as 0 or 1).
    bool GetInt(int32_t& out, int32_t field) const noexcept override;

    /// 4: maximum length, then Truncate under 0x10000 or 0x400. 7, 8: the flag becomes
    /// value != 0. Other fields are ignored.
    void SetInt(LValueModifyMsg& message, int32_t value) noexcept override;

    /// 1: current text, then CheckLength. 2: reference text. Other fields are ignored.
    void SetWText(LValueModifyMsg& message, const XAString<char16_t>& text) noexcept override;

    /// Current and reference text := `text`; maximum length and flags as given; no length check.
    void SetW(const XAString<char16_t>& text, int32_t maxLength, bool referenceMarking,
              bool enabled) noexcept;

    /// SetW of the 8-bit Windows code-page text (null is empty; '?' for bytes without a
    /// counterpart).
    void Set(const char* text, int32_t maxLength, bool referenceMarking, bool enabled) noexcept;

    /// Empty texts, maximum length 255, reference marking off, enabled.
    void Reset() noexcept;

    /// Truncates and, when something was cut and the message is not quiet, reports "Maximum of
    /// %d chars allowed!" with the maximum length at error position -1.
    void CheckLength(LValueMsg& message) noexcept;

    /// Cuts the current text to its first maximum-length characters (none for a negative
    /// maximum); true when it already fitted.
    bool Truncate() noexcept;

private:
    XAString<char16_t> m_current;
    XAString<char16_t> m_reference;
    int32_t m_maxLength = 0;
    LValueFlags m_flags;
};
