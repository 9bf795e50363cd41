#pragma once

// A typed value: the current and reference value of a published parameter, its range, its
// coarse and fine step and two flags, read and written by field index.
//
//     index  meaning              LValueInt    LValueDouble(Fmt1)  LValueString
//     1      current value        int32        double              16-bit text
//     2      reference value      int32        double              16-bit text
//     3      minimum              int32        double              -
//     4      maximum              int32        double              maximum length (int32)
//     5      step                 double       double              -
//     6      fine step            double       double              -
//     7      reference marking    bool         bool                bool
//     8      enabled              bool         bool                bool
//
// Steps are stored per movement unit: a control moves 65536 units for one full step. The
// constructors and Set take steps per full step and divide them by 65536; a fine step given as
// 0 becomes the divided step divided by 100. Written through field 5 or 6 later, a step is
// stored unchanged.
//
// A value carries out the eight modify operations on itself (LValueModifyMsgDecoder): set from a
// truth value, an integer, a double or a text, set by range position, step, cycle and reset. It
// clamps what it is given and, unless the message is quiet (0x10000), reports the range, length
// or parse message into the message.
//
// Invariants:
// - After any set of field 1 the current value lies in [minimum, maximum] (a text is at most
//   maximum length characters long); NaN counts as out of range and becomes the minimum. The
//   reference value is never clamped. A new minimum, maximum or maximum length re-clamps the
//   current value only when the message's flags hold 0x10000 or 0x400.
// - Every double that becomes an integer goes through SaturateToInt32: truncated toward zero,
//   limited to the 32-bit range, NaN as 0.
// - Getters write 0 or the empty text and return false for a field they cannot read; setters
//   ignore fields they do not hold. No input makes a value fail in another way.
// - Values are plain objects: copying copies every member (texts share their blocks). They are
//   used on the user-interface thread only and take no lock.

#include "system/base/XAString.h"
#include "system/messages/LMsgReceiverInterface.h"
#include "system/values/LValueModifyMsgDecoder.h"

#include <cstdint>

class LValueModifyMsg;

/// Type codes of the fields of a value (LValue::GetType).
enum LValueType : int32_t {
    kValueTypeInt = 1,
    kValueTypeDouble = 2,
    /// An 8-bit text; no value class of the system holds one, the base operations still do.
    kValueTypeText = 5,
    kValueTypeWText = 6,
};

/// Controls move this many units for one full step; values store their steps per unit.
inline constexpr double kValueUnitsPerStep = 65536.0;

/// The step per full control step of a value built without one.
inline constexpr double kValueDefaultStep = 0.1;

class LValue : public LMsgReceiverInterface, public LValueModifyMsgDecoder {
public:
    LValue() noexcept = default;
    LValue(const LValue&) noexcept = default;
    LValue& operator=(const LValue&) noexcept = default;
    ~LValue() override = default;

    /// Hands the message to the modify decoder part: only a message whose run-time type is
    /// exactly LValueModifyMsg is taken; op 0 does nothing, ops 1 to 8 act on the message's
    /// field. Returns whether the message was taken.
    bool Receive(LMsg& message) override;

    /// The type code of a field.
    [[nodiscard]] virtual LValueType GetType(int32_t field) const noexcept = 0;

    /// FormatDouble converted to 16-bit text.
    virtual bool FormatDoubleW(XAString<char16_t>& out, int32_t intDigits, int32_t decDigits,
                               int32_t widthLimit, int32_t field) const noexcept;

    /// Writes the field's double with `intDigits` integer digits and `decDigits` decimals. With
    /// a width limit of 0 or less, integer digits beyond `intDigits` are taken from the
    /// decimals; when the decimals do not suffice, or the magnitude exceeds 2147483647, the
    /// exponent form with `decDigits` digits is used. With a width limit above 0 the fixed form
    /// fits the text into that many characters. An unreadable field gives the empty text and
    /// false. So the format (1, 4, 0) keeps five significant digits: 3.14159 gives "3.1416",
    /// 123.456 gives "123.46", 123456 the exponent form.
    virtual bool FormatDouble(XAString<char>& out, int32_t intDigits, int32_t decDigits,
                              int32_t widthLimit, int32_t field) const noexcept;

    /// The field as 16-bit text: GetText converted ('?' for bytes without a 16-bit counterpart).
    /// A field of type 6 is answered only by a class that holds 16-bit texts.
    virtual bool GetWText(XAString<char16_t>& out, int32_t field) const noexcept;

    /// The field as 8-bit text: integers with "%d", doubles with "%^u", 16-bit texts converted
    /// to the Windows code page ('?' for units without a counterpart). False and the empty text
    /// for an unreadable field.
    virtual bool GetText(XAString<char>& out, int32_t field) const noexcept;

    /// The field as a double; by default the integer of GetInt.
    virtual bool GetDouble(double& out, int32_t field) const noexcept;

    /// GetDouble narrowed to float (beyond the float range: an infinity).
    virtual bool GetFloat(float& out, int32_t field) const noexcept;

    /// The field as an integer; by default unreadable (0, false).
    virtual bool GetInt(int32_t& out, int32_t field) const noexcept;

    /// GetInt, non-zero meaning true.
    virtual bool GetBool(bool& out, int32_t field) const noexcept;

    /// Field 7; false when unreadable.
    [[nodiscard]] virtual bool HasReferenceMarking() const noexcept;

    /// False unless the reference marking is on. Then compares field 1 with field 2 by the type
    /// of `field`: integers exactly, doubles with DoublesEqual (relative 1e-6), texts exactly.
    /// A failed read gives false.
    [[nodiscard]] virtual bool IsAtReference(int32_t field) const noexcept;

    /// Field 8; true when unreadable.
    [[nodiscard]] virtual bool IsEnabled() const noexcept;

    /// Write the message's field. The base versions ignore every field.
    virtual void SetInt(LValueModifyMsg& message, int32_t value) noexcept;
    virtual void SetDouble(LValueModifyMsg& message, double value) noexcept;
    virtual void SetText(LValueModifyMsg& message, const XAString<char>& text) noexcept;
    virtual void SetWText(LValueModifyMsg& message, const XAString<char16_t>& text) noexcept;

    /// The modify operations. Each reads what it needs (a failed read ends it without a change)
    /// and ends in one setter call for the message's field, chosen by the field's type:
    ///
    ///     op              integer field          double field           text field
    ///     1, 2 set int    SetInt                 SetDouble              "%d", SetText/SetWText
    ///     3 set double    saturated, SetInt      SetDouble              "%^u", SetText/SetWText
    ///     4 set text      parsed (ParseInt...)   parsed (ParseDouble..) the message's text
    ///     5 by position   MapToRange onto        MapPositionToDouble    nothing
    ///                     [minimum, maximum]     onto [minimum, maximum]
    ///     6 step          whole units; the rest  value + movement x step  nothing
    ///                     stays in the movement
    ///     7 cycle         +1, after the maximum  +1, on reaching the    nothing
    ///                     the minimum            maximum the minimum
    ///     8 reset         the reference value    the reference value    the reference text
    ///
    /// A step uses the fine step under 0x1000; at either end of the range it stops there and
    /// clears the movement. The setters clamp and report (LValueNumber, LValueString).
    void OnSetBool(LValueModifyMsg& message) override;
    void OnSetInt(LValueModifyMsg& message) override;
    void OnSetDouble(LValueModifyMsg& message) override;
    void OnSetText(LValueModifyMsg& message) override;
    void OnSetRangePos(LValueModifyMsg& message) override;
    void OnStep(LValueModifyMsg& message) override;
    void OnCycle(LValueModifyMsg& message) override;
    void OnReset(LValueModifyMsg& message) override;

    /// True for an integer or double field.
    [[nodiscard]] bool IsNumeric(int32_t field) const noexcept;

    /// The getters' outputs by value: false, 0, 0.0 or the empty text when unreadable.
    [[nodiscard]] bool GetBoolValue(int32_t field) const noexcept;
    [[nodiscard]] int32_t GetIntValue(int32_t field) const noexcept;
    [[nodiscard]] double GetDoubleValue(int32_t field) const noexcept;
    [[nodiscard]] XAString<char> GetTextValue(int32_t field) const noexcept;
    [[nodiscard]] XAString<char> FormatDoubleValue(int32_t intDigits, int32_t decDigits,
                                                   int32_t widthLimit,
                                                   int32_t field) const noexcept;

    /// The slider or scroll position of the field within [low, high]: integers through
    /// MapToRange from [minimum, maximum], doubles through the linear mapping, truncated. An
    /// unreadable field outputs `low` and returns false; a text field returns false and leaves
    /// the output alone.
    bool GetRangePos(int32_t& out, int32_t low, int32_t high, int32_t field) const noexcept;

    /// Maps `v` of [a0, a1] onto [b0, b1]; b0 when either range is empty or reversed. When the
    /// source range has at least as many values as the target, each target value receives an
    /// equal share of the source values; when it has fewer, the ends map onto the ends and the
    /// values between onto the truncated linear position, so the top of a small range reaches
    /// the top of a large one. `v` outside [a0, a1] counts as the nearer end. Either way a0
    /// maps to b0 and a1 to b1.
    [[nodiscard]] static int32_t MapToRange(int32_t v, int32_t a0, int32_t a1, int32_t b0,
                                            int32_t b1) noexcept;

    /// The position of `v` of [a0, a1] within [b0, b1]: b0 + truncate((v - a0) x (b1 - b0) /
    /// (a1 - a0)), saturated to 32 bits; b0 when either range is empty or reversed.
    [[nodiscard]] static int32_t MapDoubleToPosition(double v, double a0, double a1, int32_t b0,
                                                     int32_t b1) noexcept;

    /// The double at position `p` of [b0, b1] within [a0, a1]; a0 when either range is empty or
    /// reversed.
    [[nodiscard]] static double MapPositionToDouble(int32_t p, int32_t b0, int32_t b1, double a0,
                                                    double a1) noexcept;

protected:
    /// The steps per movement unit for a step and fine step given per full control step: both
    /// divided by 65536, and a fine step of 0 replaced by the divided step divided by 100.
    static void StepsPerUnit(double step, double fineStep, double& outStep,
                             double& outFineStep) noexcept;

    /// Reads the message's 8-bit text as one integer (blanks around it allowed, ',' as decimal
    /// point of doubles). A parse error is reported into the message at the offset where it was
    /// found, and fails; under the quiet flag nothing is reported and the number is taken when
    /// the read itself succeeded (trailing characters ignored).
    bool ParseIntMsgText(LValueModifyMsg& message, int32_t& out) noexcept;

    /// The same for a double.
    bool ParseDoubleMsgText(LValueModifyMsg& message, double& out) noexcept;
};
