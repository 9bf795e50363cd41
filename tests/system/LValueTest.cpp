/*
 * Checks the integer, double, text and dummy values: how they are built, how modify messages
 * change them and how their fields are read back. The encoders aim straight at a value, so no
 * handler, pending copy or listener takes part. Most tests are tables, and the set tables share
 * one runner that builds a new value for each row. A send's flags decide whether an error is
 * reported and whether a changed limit is applied to the current value at once. Static mapping
 * functions between ranges and positions are tested on their own.
 */
#include "system/values/LValue.h"

#include "system/base/SaturatingCast.h"
#include "system/values/LValueDoubleFmt1.h"
#include "system/values/LValueDummy.h"
#include "system/values/LValueInt.h"
#include "system/values/LValueModifyMsgTo.h"
#include "system/values/LValueString.h"
#include "tests/support/ValueFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns a copy, so comparisons go by content and the text outlives a temporary result passed
// straight in.
std::string ErrorOf(const LValueModifyResult& result) {
    return result.error.GetText().CStr();
}

// A field that has no text gives an empty string, which the tables use as the expected text for
// such fields.
std::string TextOf(const LValue& value, int32_t field) {
    return value.GetTextValue(field).CStr();
}

// The current value of an integer or double value.
double CurrentOf(const LValue& value) {
    // A 32-bit integer is exact in a double, so one expected column can serve both types.
    return value.GetType(kValueFieldCurrent) == kValueTypeInt
               ? value.GetIntValue(kValueFieldCurrent)
               : value.GetDoubleValue(kValueFieldCurrent);
}

TEST(LValueTest, ConstructionStoresStepsPerMovementUnit) {
    const LValueInt defaults;
    EXPECT_EQ(defaults.GetIntValue(kValueFieldMinimum), INT32_MIN);
    EXPECT_EQ(defaults.GetIntValue(kValueFieldMaximum), INT32_MAX);
    // The default step is 0.1 per full control step. It is stored per movement unit, and a full
    // control step has 65536 of them.
    EXPECT_EQ(defaults.GetDoubleValue(kValueFieldStep), 0.1 / 65536);

    // The arguments are current value, minimum, maximum, step, fine step, reference marking and
    // enabled. The current value of 20 lies outside [0, 10] on purpose.
    const LValueInt stepOne(20, 0, 10, 1, 0, false, true);
    EXPECT_EQ(stepOne.GetDoubleValue(kValueFieldStep), 1.0 / 65536);
    // A fine step of 0 in the constructor means a hundredth of the step. A given one is kept and
    // scaled like the step, as the 0.25 below shows.
    EXPECT_EQ(stepOne.GetDoubleValue(kValueFieldFineStep), 1.0 / 65536 / 100);
    // Construction clamps the current value silently; the reference keeps what was given.
    EXPECT_EQ(stepOne.GetIntValue(kValueFieldCurrent), 10);
    EXPECT_EQ(stepOne.GetIntValue(kValueFieldReference), 20);

    const LValueDoubleFmt1 fine(0.5, 0, 1, 0.5, 0.25, 1, 4, 0);
    EXPECT_EQ(fine.GetDoubleValue(kValueFieldStep), 0.5 / 65536);
    EXPECT_EQ(fine.GetDoubleValue(kValueFieldFineStep), 0.25 / 65536);
    // This class takes format numbers where the integer takes its two switches, so marking starts
    // off and enabled starts on.
    EXPECT_FALSE(fine.HasReferenceMarking());
    EXPECT_TRUE(fine.IsEnabled());

    const LValueString text;
    EXPECT_EQ(text.GetIntValue(kValueFieldMaximum), 255);
    EXPECT_EQ(TextOf(text, kValueFieldCurrent), "");
}

// One send to one value, and what the value then holds.
struct SetCase {
    const char* name;
    // Takes the base encoder by reference, so the generic lambdas in the tables can call any of
    // its senders.
    std::function<LValueModifyResult(LValueModifyMsgTo&)> send;
    // The field read back, not necessarily the one written: rows that change a limit mostly read
    // the current value to see whether it was clamped again.
    int32_t field;
    const char* expected;
    // An empty text means that no error came back. A position of -1 means that the error, if there
    // is one, names no place in a text.
    const char* error;
    int32_t errorPosition;
};

// Runs each row on a fresh value from `make`.
template <size_t N>
void RunSetCases(const SetCase (&cases)[N], const std::function<std::unique_ptr<LValue>()>& make) {
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sends change the value, so sharing one between rows would make results depend on their
        // order. The encoder refers to this value, which therefore has to outlive it.
        const std::unique_ptr<LValue> value = make();
        LValueModifyMsgToReceiver to(value.get());
        const LValueModifyResult result = c.send(to);
        EXPECT_EQ(TextOf(*value, c.field), c.expected);
        EXPECT_EQ(ErrorOf(result), c.error);
        EXPECT_EQ(result.errorPosition, c.errorPosition);
    }
}

// Here clamping does not depend on the flags: 200 ends at 100 for the user and for the program
// alike. The flags decide whether the error comes back: kUser and plain 0 report it, kProgrammatic
// and kQuiet do not. With text they can also change the result: "4 2" from the user leaves 7 and
// reports column 2, while the quiet send stores the leading 4. Text without a number leaves 7
// either way.
TEST(LValueTest, IntegerFieldsClampAndReport) {
    // Each row starts from 7 in [0, 100], step 1.
    const SetCase cases[] = {
        {"in range", [](auto& to) { return to.SendInt(kUser, 42, kValueFieldCurrent); },
         kValueFieldCurrent, "42", "", -1},
        {"above, by the user", [](auto& to) { return to.SendInt(kUser, 200, kValueFieldCurrent); },
         kValueFieldCurrent, "100", "Value ($$c1200$$c0) is not in range $$c1[0, 100]$$c0!", -1},
        {"above, programmatic",
         [](auto& to) { return to.SendInt(kProgrammatic, 200, kValueFieldCurrent); },
         kValueFieldCurrent, "100", "", -1},
        {"below", [](auto& to) { return to.SendInt(0, -5, kValueFieldCurrent); },
         kValueFieldCurrent, "0", "Value ($$c1-5$$c0) is not in range $$c1[0, 100]$$c0!", -1},
        {"bool", [](auto& to) { return to.SendBool(kUser, true, kValueFieldCurrent); },
         kValueFieldCurrent, "1", "", -1},
        {"double truncated", [](auto& to) { return to.SendDouble(kUser, 3.9, kValueFieldCurrent); },
         kValueFieldCurrent, "3", "", -1},
        // Doubles beyond the 32-bit range saturate before they are clamped; NaN counts as 0.
        {"huge double", [](auto& to) { return to.SendDouble(kUser, 1e300, kValueFieldCurrent); },
         kValueFieldCurrent, "100", "Value ($$c12147483647$$c0) is not in range $$c1[0, 100]$$c0!",
         -1},
        {"NaN", [](auto& to) { return to.SendDouble(kUser, kNaN, kValueFieldCurrent); },
         kValueFieldCurrent, "0", "", -1},
        {"text with blanks",
         [](auto& to) { return to.SendCString(kUser, "  42 ", kValueFieldCurrent); },
         kValueFieldCurrent, "42", "", -1},
        {"two numbers", [](auto& to) { return to.SendCString(kUser, "4 2", kValueFieldCurrent); },
         kValueFieldCurrent, "7", "At line 0, col 2: Nothing else expected!", 2},
        {"two numbers, quiet",
         [](auto& to) { return to.SendCString(kQuiet, "4 2", kValueFieldCurrent); },
         kValueFieldCurrent, "4", "", -1},
        {"text out of range",
         [](auto& to) { return to.SendCString(kUser, "300", kValueFieldCurrent); },
         kValueFieldCurrent, "100", "Value ($$c1300$$c0) is not in range $$c1[0, 100]$$c0!", -1},
        {"no number", [](auto& to) { return to.SendCString(kUser, "  x", kValueFieldCurrent); },
         kValueFieldCurrent, "7", "At line 0, col 2: Integer value expected!", 2},
        {"no number, quiet",
         [](auto& to) { return to.SendCString(kQuiet, "x", kValueFieldCurrent); },
         kValueFieldCurrent, "7", "", -1},
        // The reference is never clamped.
        {"reference", [](auto& to) { return to.SendInt(kUser, 200, kValueFieldReference); },
         kValueFieldReference, "200", "", -1},
        // A new maximum re-clamps under 0x400 or 0x10000 only.
        {"maximum, final step", [](auto& to) { return to.SendInt(kFinal, 3, kValueFieldMaximum); },
         kValueFieldCurrent, "3", "", -1},
        {"maximum, quiet", [](auto& to) { return to.SendInt(kQuiet, 3, kValueFieldMaximum); },
         kValueFieldCurrent, "3", "", -1},
        {"maximum, by the user", [](auto& to) { return to.SendInt(kUser, 3, kValueFieldMaximum); },
         kValueFieldCurrent, "7", "", -1},
        {"minimum, programmatic",
         [](auto& to) { return to.SendInt(kProgrammatic, 9, kValueFieldMinimum); },
         kValueFieldCurrent, "9", "", -1},
        // Steps written later are stored unchanged.
        {"step", [](auto& to) { return to.SendDouble(kUser, 0.5, kValueFieldStep); },
         kValueFieldStep, "0.5", "", -1},
        {"marking", [](auto& to) { return to.SendBool(kUser, true, kValueFieldReferenceMarking); },
         kValueFieldReferenceMarking, "1", "", -1},
        {"enabled", [](auto& to) { return to.SendInt(kUser, 0, kValueFieldEnabled); },
         kValueFieldEnabled, "0", "", -1},
        {"unknown field", [](auto& to) { return to.SendInt(kUser, 5, 9); }, 9, "", "", -1},
    };
    // The limit rows depend on the 7. A maximum of 3 set by the user leaves it standing above the
    // range, while kFinal and kQuiet bring it down to 3.
    RunSetCases(cases, [] { return std::make_unique<LValueInt>(7, 0, 100, 1, 0, false, true); });
}

// The expected texts keep five significant digits, so 2.25 reads "2.2500" but 10 reads "10.000".
// The range message uses its own shorter notation, "20.0". A comma is accepted as the decimal
// sign, so "1,5" gives 1.5. Unreadable text leaves 1.5 whether or not the error is reported,
// unlike NaN, which is stored as the minimum. The marking row expects an empty text and no error.
TEST(LValueTest, DoubleFieldsClampAndReport) {
    // Each row starts from 1.5 in [0, 10], format (1, 4, 0).
    const SetCase cases[] = {
        {"in range", [](auto& to) { return to.SendDouble(kUser, 2.25, kValueFieldCurrent); },
         kValueFieldCurrent, "2.2500", "", -1},
        {"integer", [](auto& to) { return to.SendInt(kUser, 3, kValueFieldCurrent); },
         kValueFieldCurrent, "3.0000", "", -1},
        {"above", [](auto& to) { return to.SendDouble(kUser, 20, kValueFieldCurrent); },
         kValueFieldCurrent, "10.000", "Value ($$c120.0$$c0) is not in range $$c1[0.0, 10.0]$$c0!",
         -1},
        {"above, quiet", [](auto& to) { return to.SendDouble(kQuiet, 20, kValueFieldCurrent); },
         kValueFieldCurrent, "10.000", "", -1},
        // NaN passes no comparison: it counts as out of range and becomes the minimum.
        {"NaN", [](auto& to) { return to.SendDouble(kUser, kNaN, kValueFieldCurrent); },
         kValueFieldCurrent, "0.0000", "Value ($$c1NaN$$c0) is not in range $$c1[0.0, 10.0]$$c0!",
         -1},
        {"NaN, quiet",
         [](auto& to) { return to.SendDouble(kProgrammatic, kNaN, kValueFieldCurrent); },
         kValueFieldCurrent, "0.0000", "", -1},
        {"comma text", [](auto& to) { return to.SendCString(kUser, "1,5", kValueFieldCurrent); },
         kValueFieldCurrent, "1.5000", "", -1},
        {"no number", [](auto& to) { return to.SendCString(kUser, "abc", kValueFieldCurrent); },
         kValueFieldCurrent, "1.5000", "At line 0, col 0: Decimal digit expected!", 0},
        {"no number, quiet",
         [](auto& to) { return to.SendCString(kQuiet, "abc", kValueFieldCurrent); },
         kValueFieldCurrent, "1.5000", "", -1},
        {"maximum, programmatic",
         [](auto& to) { return to.SendDouble(kProgrammatic, 1, kValueFieldMaximum); },
         kValueFieldCurrent, "1.0000", "", -1},
        {"maximum, by the user",
         [](auto& to) { return to.SendDouble(kUser, 1, kValueFieldMaximum); }, kValueFieldCurrent,
         "1.5000", "", -1},
        {"marking", [](auto& to) { return to.SendBool(kUser, true, kValueFieldReferenceMarking); },
         kValueFieldReferenceMarking, "", "", -1},
    };
    // The last three arguments are the format: 1, 4 and 0. The fine step of 0 before them again
    // stands for a hundredth of the step.
    RunSetCases(cases,
                [] { return std::make_unique<LValueDoubleFmt1>(1.5, 0, 10, 0.5, 0, 1, 4, 0); });
}

// Text that is too long is cut and stored, not refused: "abcdefg" becomes "abcde", and the flags
// decide whether the error comes with it. Numbers are turned into text, 2.5 giving "2.5". A new
// maximum of 2 cuts "abc" to "ab" under kFinal; set by the user, it is stored but leaves the
// longer text alone. A maximum of -1 leaves room for no characters, so the text becomes empty.
TEST(LValueTest, TextFieldsKeepTheirMaximumLength) {
    // Each row starts from "abc" with a maximum length of 5.
    const SetCase cases[] = {
        {"fits", [](auto& to) { return to.SendCString(kUser, "abcde", kValueFieldCurrent); },
         kValueFieldCurrent, "abcde", "", -1},
        {"too long", [](auto& to) { return to.SendCString(kUser, "abcdefg", kValueFieldCurrent); },
         kValueFieldCurrent, "abcde", "Maximum of 5 chars allowed!", -1},
        {"too long, quiet",
         [](auto& to) { return to.SendCString(kQuiet, "abcdefg", kValueFieldCurrent); },
         kValueFieldCurrent, "abcde", "", -1},
        {"integer", [](auto& to) { return to.SendInt(kUser, 12, kValueFieldCurrent); },
         kValueFieldCurrent, "12", "", -1},
        {"double", [](auto& to) { return to.SendDouble(kUser, 2.5, kValueFieldCurrent); },
         kValueFieldCurrent, "2.5", "", -1},
        {"reference, uncut",
         [](auto& to) { return to.SendCString(kUser, "abcdefg", kValueFieldReference); },
         kValueFieldReference, "abcdefg", "", -1},
        {"maximum, final step", [](auto& to) { return to.SendInt(kFinal, 2, kValueFieldMaximum); },
         kValueFieldCurrent, "ab", "", -1},
        {"maximum, by the user", [](auto& to) { return to.SendInt(kUser, 2, kValueFieldMaximum); },
         kValueFieldCurrent, "abc", "", -1},
        {"maximum read back", [](auto& to) { return to.SendInt(kUser, 2, kValueFieldMaximum); },
         kValueFieldMaximum, "2", "", -1},
        {"negative maximum",
         [](auto& to) { return to.SendInt(kProgrammatic, -1, kValueFieldMaximum); },
         kValueFieldCurrent, "", "", -1},
        // Texts have no range: stepping and cycling change nothing.
        {"cycle", [](auto& to) { return to.SendCycle(kUser, kValueFieldCurrent); },
         kValueFieldCurrent, "abc", "", -1},
    };
    // The start text is shorter than its limit, so the rows that fit and the rows that are cut
    // both differ from it.
    RunSetCases(cases, [] { return std::make_unique<LValueString>("abc", 5, false, true); });
}

TEST(LValueTest, ResetClampsTheReferenceWithTheRangeMessage) {
    LValueInt value(7, 0, 100, 1, 0, false, true);
    LValueModifyMsgToReceiver to(&value);
    // A reference outside the range is accepted without an error. The problem surfaces at the
    // reset, which copies 200 into the current value and clamps it to 100 there.
    EXPECT_EQ(ErrorOf(to.SendInt(kUser, 200, kValueFieldReference)), "");
    EXPECT_EQ(ErrorOf(to.SendReset(kUser, kValueFieldCurrent)),
              "Value ($$c1200$$c0) is not in range $$c1[0, 100]$$c0!");
    EXPECT_EQ(value.GetIntValue(kValueFieldCurrent), 100);

    LValueString text("abc", 5, false, true);
    LValueModifyMsgToReceiver toText(&text);
    // Moves the current text away from its reference first. The reference is still the "abc" given
    // at construction, since sets to the current field do not touch it.
    static_cast<void>(toText.SendCString(kUser, "xy", kValueFieldCurrent));
    static_cast<void>(toText.SendReset(kUser, kValueFieldCurrent));
    EXPECT_EQ(TextOf(text, kValueFieldCurrent), "abc");
}

// The change is movement times step divided by 65536. Ten control steps of 0.1 give 655360 * 0.1 /
// 65536 = 1, so the integer goes from 5 to 6. A single one gives 0.1, which is no whole unit, so
// the value stays and the movement is left in full. The double's fine step is 0.5 / 100, taking 5
// to 5.005. Running into an end of the range uses up the movement and reports no error.
TEST(LValueTest, StepsConsumeTheMovement) {
    struct Case {
        const char* name;
        bool isDouble;
        double start;
        // Per full control step (65536 movement units).
        double step;
        uint32_t flags;
        // Signed, in units of a 65536th of a control step; negative values move down.
        int32_t movement;
        double expected;
        // What the value leaves for the sender to add to its next movement. It is the whole
        // movement when an integer could not move and 0 in the other rows.
        int32_t movementLeft;
    };
    const Case cases[] = {
        // Integers move by whole units: a tenth of a unit per control step accumulates at the
        // sender until ten control steps make one unit.
        {"int, one step of 0.1", false, 5, 0.1, kUser, 65536, 5, 65536},
        {"int, ten steps of 0.1", false, 5, 0.1, kUser, 655360, 6, 0},
        {"int, one step of 1", false, 5, 1, kUser, 65536, 6, 0},
        {"int, three steps down", false, 5, 1, kUser, -3 * 65536, 2, 0},
        // The fine step is a hundredth of the step.
        {"int, fine", false, 5, 1, kUser | LValueMsg::kFlagFineStep, 65536, 5, 65536},
        {"int, fine, a hundred steps", false, 5, 1, kUser | LValueMsg::kFlagFineStep, 6553600, 6,
         0},
        {"int, past the minimum", false, 5, 1, kUser, -10 * 65536, 0, 0},
        {"int, past the maximum", false, 5, 1, kUser, 10 * 65536, 10, 0},
        {"int, huge movement", false, 5, 1, kUser, INT32_MAX, 10, 0},
        {"double, one step", true, 5, 0.5, kUser, 65536, 5.5, 0},
        {"double, fine", true, 5, 0.5, kUser | LValueMsg::kFlagFineStep, 65536, 5.005, 0},
        {"double, past the minimum", true, 5, 0.5, kUser, -20 * 65536, 0, 0},
        {"double, past the maximum", true, 5, 0.5, kUser, 20 * 65536, 10, 0},
        {"double, no movement", true, 5, 0.5, kUser, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are built for each row and one is picked below. They share the range [0,
        // 10], so a row's start, step and expected value mean the same for either type.
        LValueInt intValue(static_cast<int32_t>(c.start), 0, 10, c.step, 0, false, true);
        LValueDoubleFmt1 doubleValue(c.start, 0, 10, c.step, 0, 1, 4, 0);
        // The cast gives both branches the common base type, which the conditional operator needs
        // to yield a reference to either object.
        LValue& value = c.isDouble ? static_cast<LValue&>(doubleValue) : intValue;
        LValueModifyMsgToReceiver to(&value);
        // An arbitrary marker: these values work with the movement alone and must hand the carry
        // back as it was.
        int32_t carry = 77;
        int32_t movement = c.movement;
        const LValueModifyResult result = to.SendStep(c.flags, carry, movement, kValueFieldCurrent);
        EXPECT_EQ(ErrorOf(result), "");
        // Allows for rounding, since a step divided by 65536 and multiplied back need not be exact
        // for values such as 5.005.
        EXPECT_DOUBLE_EQ(CurrentOf(value), c.expected);
        EXPECT_EQ(movement, c.movementLeft);
        EXPECT_EQ(carry, 77);
    }
}

// Traced from 0: the integer in [0, 1] goes 1, then wraps to 0, and repeats. The double in [0, 3]
// goes 1, 2, then 3 would equal its maximum, so it wraps to 0 and goes on to 1. A double cycle
// therefore never shows its maximum here.
TEST(LValueTest, CyclesWrap) {
    LValueInt flag(0, 0, 1, 1, 0, false, true);
    LValueDoubleFmt1 number(0, 0, 3, 1, 0, 1, 4, 0);
    LValueModifyMsgToReceiver toFlag(&flag);
    LValueModifyMsgToReceiver toNumber(&number);
    std::string flags;
    std::string numbers;
    for (int i = 0; i < 4; ++i) {
        static_cast<void>(toFlag.SendCycle(kUser, kValueFieldCurrent));
        static_cast<void>(toNumber.SendCycle(kUser, kValueFieldCurrent));
        flags += std::to_string(flag.GetIntValue(kValueFieldCurrent));
        // Converted to an integer first, because std::to_string would print a double with six
        // decimals.
        numbers += std::to_string(SaturateToInt32(number.GetDoubleValue(kValueFieldCurrent)));
    }
    // An integer wraps after its maximum, a double as soon as it would reach it.
    EXPECT_EQ(flags, "1010");
    EXPECT_EQ(numbers, "1201");
}

// A position is a share of the slider range, 0 to 100 here, applied to the value's own range: 25
// in [0, 10] gives 2.5. An integer splits the slider evenly between its values, so 50 still
// belongs to the flag's 0.
TEST(LValueTest, SetsByRangePosition) {
    LValueInt flag(0, 0, 1, 1, 0, false, true);
    LValueDoubleFmt1 number(0, 0, 10, 1, 0, 1, 4, 0);
    struct Case {
        LValue* value;
        int32_t position;
        double expected;
    };
    const Case cases[] = {
        {&flag, 100, 1},    {&flag, 50, 0},     {&flag, 0, 0},
        {&number, 25, 2.5}, {&number, 100, 10}, {&number, 0, 0},
    };
    // The rows run in order on the same two values. Position 100 sets the flag to 1 first, so the
    // 0 expected for position 50 is a real change and not the start value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Built by hand, because this op needs the slider's two ends in the message besides the
        // position.
        LValueModifyMsg message(LValueModifyMsg::kOpSetRangePos, kValueFieldCurrent, kUser);
        message.intValue = c.position;
        message.rangeLow = 0;
        message.rangeHigh = 100;
        EXPECT_TRUE(c.value->Receive(message));
        EXPECT_EQ(CurrentOf(*c.value), c.expected);
    }
}

// Onto a larger range the result is the truncated proportion: 2 of [0, 3] gives 2 * 100 / 3 = 66.
// Onto a smaller one the counts of values are used: [0, 100] holds 101 and [0, 1] holds 2, so 50
// gives 100 / 101, cut to 0, and 51 gives 102 / 101, cut to 1. The full 32-bit rows need wider
// arithmetic, as the span of the range does not fit into an int32_t.
TEST(LValueTest, MapsRanges) {
    struct Case {
        // Maps v from the range [a0, a1] onto [b0, b1], both ends included.
        int32_t v, a0, a1, b0, b1;
        int32_t expected;
    };
    const Case cases[] = {
        // A small source range reaches the ends of a larger target.
        {0, 0, 1, 0, 100, 0},
        {1, 0, 1, 0, 100, 100},
        {1, 0, 3, 0, 100, 33},
        {2, 0, 3, 0, 100, 66},
        {3, 0, 3, 0, 100, 100},
        // A larger source range gives each target value an equal share.
        {49, 0, 100, 0, 1, 0},
        {50, 0, 100, 0, 1, 0},
        {51, 0, 100, 0, 1, 1},
        {100, 0, 100, 0, 1, 1},
        {5, 0, 10, 0, 10, 5},
        {-5, -10, 10, 100, 120, 105},
        // The whole 32-bit range.
        {INT32_MIN, INT32_MIN, INT32_MAX, 0, 100, 0},
        {0, INT32_MIN, INT32_MAX, 0, 100, 50},
        {INT32_MAX, INT32_MIN, INT32_MAX, 0, 100, 100},
        {50, 0, 100, INT32_MIN, INT32_MAX, -1},
        {100, 0, 100, INT32_MIN, INT32_MAX, INT32_MAX},
        // Outside the source range: the nearer end.
        {-7, 0, 10, 0, 100, 0},
        {17, 0, 10, 0, 100, 100},
        // Empty or reversed ranges give the target's start.
        {5, 0, 10, 7, 7, 7},
        {5, 10, 0, 7, 100, 7},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the trace spells out the mapping for a failure message.
        SCOPED_TRACE(testing::Message() << c.v << " of [" << c.a0 << ", " << c.a1 << "] onto ["
                                        << c.b0 << ", " << c.b1 << "]");
        EXPECT_EQ(LValue::MapToRange(c.v, c.a0, c.a1, c.b0, c.b1), c.expected);
    }
}

TEST(LValueTest, GivesRangePositions) {
    const LValueInt flag(1, 0, 1, 1, 0, false, true);
    const LValueDoubleFmt1 number(2.5, 0, 10, 1, 0, 1, 4, 0);
    const LValueString text("abc", 5, false, true);
    const LValueDummy dummy;
    struct Case {
        const char* name;
        const LValue* value;
        bool ok;
        int32_t expected;
    };
    // The two failures differ in what they do to the output. A text has no position and leaves the
    // caller's variable alone, while the dummy writes the low end and still returns false. Callers
    // that ignore the result thus keep their old position in one case and get 0 in the other.
    const Case cases[] = {
        {"a flag's maximum is the slider's end", &flag, true, 100},
        {"double", &number, true, 25},
        {"text: output left alone", &text, false, -1},
        {"unreadable: low end", &dummy, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts outside the slider range, so an untouched output can be told from one set to the
        // low end.
        int32_t position = -1;
        EXPECT_EQ(c.value->GetRangePos(position, 0, 100, kValueFieldCurrent), c.ok);
        EXPECT_EQ(position, c.expected);
    }
    // Inputs with no sensible share still give a position inside the slider: NaN and a range with
    // an infinite end give the low end, and 20 in [0, 10] gives the high end.
    EXPECT_EQ(LValue::MapDoubleToPosition(kNaN, 0, 10, 0, 100), 0);
    EXPECT_EQ(LValue::MapDoubleToPosition(20, 0, 10, 0, 100), 100);
    EXPECT_EQ(LValue::MapDoubleToPosition(5, 0, std::numeric_limits<double>::infinity(), 0, 100),
              0);
}

// Decimals give way to integer digits so that five digits remain in all: 123.456 keeps two.
// Rounding comes before that choice, since 9.99999995 becomes 10 and then has room for three
// decimals, not four. With a width limit of 0, a number of six integer digits switches to the
// exponent form; a limit of 6 keeps 123456 as it is, though 3e9 still takes the exponent.
TEST(LValueTest, FormatsDoubles) {
    struct Case {
        double value;
        int32_t intDigits, decDigits, widthLimit;
        const char* expected;
    };
    const Case cases[] = {
        // (1, 4, 0) keeps five significant digits.
        {3.14159, 1, 4, 0, "3.1416"},
        {123.456, 1, 4, 0, "123.46"},
        {-0.5, 1, 4, 0, "-0.5000"},
        {9.99999995, 1, 4, 0, "10.000"},
        {12345.6, 1, 4, 0, "12346"},
        {123456.0, 1, 4, 0, "1.2345E+005"},
        {3e9, 1, 4, 0, "3.0000E+009"},
        // A width limit above 0 keeps the fixed layout.
        {123456.0, 1, 4, 6, "123456"},
        {123.456, 1, 4, 6, "123.46"},
        {3e9, 1, 4, 6, "3.0000E+009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The range is far wider than any row's value, so clamping in the constructor cannot alter
        // what gets formatted.
        const LValueDoubleFmt1 value(c.value, -1e300, 1e300, 1, 0, c.intDigits, c.decDigits,
                                     c.widthLimit);
        EXPECT_EQ(TextOf(value, kValueFieldCurrent), c.expected);
        XAString<char16_t> wide;
        EXPECT_TRUE(
            value.FormatDoubleW(wide, c.intDigits, c.decDigits, c.widthLimit, kValueFieldCurrent));
        // The expected texts are plain ASCII with one byte per character, so their size is also
        // the length of the 16-bit text.
        EXPECT_EQ(wide.GetLength(), static_cast<int32_t>(std::string(c.expected).size()));
    }
}

TEST(LValueTest, ReadsByFieldType) {
    // Step 2 is stored as 2 / 65536, which is the 3.0517578125E-005 expected for the step field.
    // Marking is on and enabled is off, the opposite of most values here.
    const LValueInt integer(3, 0, 10, 2, 0, true, false);
    const LValueDoubleFmt1 number(1.5, 0, 10, 1, 0, 1, 4, 0);
    const LValueString text("ab\xE4", 5, false, true);
    const LValueDummy dummy;
    struct Case {
        const char* name;
        const LValue* value;
        int32_t field;
        LValueType type;
        const char* text;
        bool intOk;
        bool doubleOk;
    };
    // The type alone does not tell whether a field can be read: a text's minimum and the dummy's
    // current value both name the integer type, yet every read of them fails. Nor do the two
    // numeric reads follow from the type: the integer's step is a double that also reads as an
    // integer, while its current value does not read as a double.
    const Case cases[] = {
        {"int current", &integer, kValueFieldCurrent, kValueTypeInt, "3", true, false},
        {"int step", &integer, kValueFieldStep, kValueTypeDouble, "3.05175781250000E-005", true,
         true},
        {"int marking", &integer, kValueFieldReferenceMarking, kValueTypeInt, "1", true, false},
        {"double current", &number, kValueFieldCurrent, kValueTypeDouble, "1.5000", false, true},
        {"double enabled", &number, kValueFieldEnabled, kValueTypeInt, "", true, false},
        {"text current", &text, kValueFieldCurrent, kValueTypeWText, "ab\xE4", false, false},
        {"text maximum", &text, kValueFieldMaximum, kValueTypeInt, "5", true, true},
        {"text minimum", &text, kValueFieldMinimum, kValueTypeInt, "", false, false},
        {"dummy", &dummy, kValueFieldCurrent, kValueTypeInt, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value->GetType(c.field), c.type);
        EXPECT_EQ(TextOf(*c.value, c.field), c.text);
        int32_t i = 0;
        double d = 0.0;
        EXPECT_EQ(c.value->GetInt(i, c.field), c.intOk);
        EXPECT_EQ(c.value->GetDouble(d, c.field), c.doubleOk);
    }
    EXPECT_FALSE(integer.IsEnabled());
    EXPECT_TRUE(dummy.IsEnabled());
    EXPECT_FALSE(dummy.HasReferenceMarking());
    float f = 0.0f;
    const LValueDoubleFmt1 huge(1e300, -1e301, 1e301, 1, 0, 1, 4, 0);
    // 1e300 is beyond the range of a float. The read still succeeds and gives infinity, so callers
    // cannot rely on the return value to detect the overflow.
    EXPECT_TRUE(huge.GetFloat(f, kValueFieldCurrent));
    EXPECT_TRUE(std::isinf(f));
}

// A new value takes its reference from the current value it is given, so an unchanged one is at
// its reference. With marking off the answer is false even then. For doubles, 1.0000005 is 5e-7
// away from 1 and counts as equal, while 1.00001 is 1e-5 away and does not.
TEST(LValueTest, ComparesWithTheReference) {
    struct Case {
        const char* name;
        // The rows use different value classes, so each one brings its own factory instead of
        // constructor arguments.
        std::function<std::unique_ptr<LValue>()> make;
        std::function<void(LValueModifyMsgTo&)> change;
        bool expected;
    };
    const Case cases[] = {
        {"marking off", [] { return std::make_unique<LValueInt>(3, 0, 10, 1, 0, false, true); },
         [](auto&) {}, false},
        {"int equal", [] { return std::make_unique<LValueInt>(3, 0, 10, 1, 0, true, true); },
         [](auto&) {}, true},
        {"int differs", [] { return std::make_unique<LValueInt>(3, 0, 10, 1, 0, true, true); },
         [](auto& to) { static_cast<void>(to.SendInt(kUser, 4, kValueFieldCurrent)); }, false},
        // Doubles compare relative to 1e-6.
        {"double within 1e-6",
         [] { return std::make_unique<LValueDouble>(1.0, 0, 10, 1, 0, true, true); },
         [](auto& to) { static_cast<void>(to.SendDouble(kUser, 1.0000005, kValueFieldCurrent)); },
         true},
        {"double beyond 1e-6",
         [] { return std::make_unique<LValueDouble>(1.0, 0, 10, 1, 0, true, true); },
         [](auto& to) { static_cast<void>(to.SendDouble(kUser, 1.00001, kValueFieldCurrent)); },
         false},
        {"text equal", [] { return std::make_unique<LValueString>("abc", 5, true, true); },
         [](auto& to) { static_cast<void>(to.SendCString(kUser, "abc", kValueFieldCurrent)); },
         true},
        {"text differs", [] { return std::make_unique<LValueString>("abc", 5, true, true); },
         [](auto& to) { static_cast<void>(to.SendCString(kUser, "abd", kValueFieldCurrent)); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<LValue> value = c.make();
        LValueModifyMsgToReceiver to(value.get());
        // Changes the current field and leaves the reference as constructed, so the comparison
        // below has a fixed side.
        c.change(to);
        EXPECT_EQ(value->IsAtReference(kValueFieldCurrent), c.expected);
    }
}

TEST(LValueTest, TakesOnlyModifyOperations) {
    LValueInt value(3, 0, 10, 1, 0, false, true);
    LValueModifyMsg query(LValueModifyMsg::kOpQueryTarget, 0, 0);
    // The query counts as taken, but a bare value has no handler to name, so the answer stays
    // null.
    EXPECT_TRUE(value.Receive(query));
    EXPECT_EQ(query.answer, nullptr);
    LValueModifyMsg unknown(9, kValueFieldCurrent, kUser);
    EXPECT_FALSE(value.Receive(unknown));
    // A plain value message is refused even though it carries the user flag: the class of the
    // message counts, not its flags.
    LValueMsg other(kUser);
    EXPECT_FALSE(value.Receive(other));
    // Neither the query nor the two refused messages may have touched the value.
    EXPECT_EQ(value.GetIntValue(kValueFieldCurrent), 3);
}

} // namespace
