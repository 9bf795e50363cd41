#pragma once

// The message that asks a value to change: an operation on one field of a value, with its
// operands.
//
// Operation codes and what the sender fills in:
//
//     op  name                  operands
//     0   query target          none (field 0, flags 0); the handler writes itself into answer
//     1   set bool              intValue and doubleValue both 1 or 0
//     2   set int               intValue, and doubleValue the same number
//     3   set double            doubleValue, and intValue the number truncated toward zero
//                               (saturated, NaN as 0)
//     4   set text              text
//     5   set by range position intValue, rangeLow, rangeHigh
//     6   step                  stepMovement (1/65536 of a step; in/out) and stepCarry (in/out,
//                               read by nobody)
//     7   cycle                 none
//     8   reset                 none
//
// Any other op value is carried unchanged and taken by no decoder. Every member other than op,
// field and flags starts at zero or empty.

#include "system/base/XAString.h"
#include "system/values/LValueMsg.h"

#include <cstdint>

class LValueHandler;

/// The character that a value's text conversion writes for one that the other text's character
/// set cannot hold.
inline constexpr char kValueUnmappedChar = '?';

/// Indices of the fields of a value that a message acts on.
enum LValueField : int32_t {
    kValueFieldCurrent = 1,
    kValueFieldReference = 2,
    kValueFieldMinimum = 3,
    kValueFieldMaximum = 4,
    kValueFieldStep = 5,
    kValueFieldFineStep = 6,
    kValueFieldReferenceMarking = 7,
    kValueFieldEnabled = 8,
};

class LValueModifyMsg : public LValueMsg {
public:
    /// Operation codes of the op member.
    enum Op : int32_t {
        kOpQueryTarget = 0,
        kOpSetBool = 1,
        kOpSetInt = 2,
        kOpSetDouble = 3,
        kOpSetText = 4,
        kOpSetRangePos = 5,
        kOpStep = 6,
        kOpCycle = 7,
        kOpReset = 8,
    };

    /// A message for operation `op` on `field` with `flags`; every operand zero or empty.
    LValueModifyMsg(int32_t operation, int32_t valueField, uint32_t flags) noexcept
        : LValueMsg(flags), op(operation), field(valueField) {}

    /// The 8-bit text operand. When it is empty and the 16-bit operand is not, it is first set to
    /// the 16-bit text converted to the Windows code page, with '?' for every character that has
    /// no counterpart there. A text that is set is returned unchanged.
    [[nodiscard]] const XAString<char>& GetText() noexcept;

    /// The 16-bit text operand; the mirror image of GetText ('?' for bytes without a unit).
    [[nodiscard]] const XAString<char16_t>& GetWText() noexcept;

    /// Sets the 8-bit text operand (senders of op 4).
    void SetText(const XAString<char>& text) noexcept { m_text = text; }

    /// Sets the 16-bit text operand.
    void SetWText(const XAString<char16_t>& text) noexcept { m_wideText = text; }

    int32_t op;
    int32_t field;
    int32_t intValue = 0;
    double doubleValue = 0.0;
    int32_t rangeLow = 0;
    int32_t rangeHigh = 0;
    int32_t stepCarry = 0;
    int32_t stepMovement = 0;
    /// Op 0's answer: the value handler that received the query; null until one answers.
    LValueHandler* answer = nullptr;

private:
    XAString<char> m_text;
    XAString<char16_t> m_wideText;
};
