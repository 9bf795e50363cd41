/*
 * Checks the modify message from both ends: the encoders that fill and send it, and the decoder
 * that picks a slot by its op. A capturing receiver copies the operands on arrival and can alter
 * the message through a callback, which is how the tests see data travel back to the sender: the
 * step words, the error with its position and the answer to a query. Further tests cover delivery
 * through a source or directly to a receiver, and the conversion between 8-bit and 16-bit text.
 */
#include "system/values/LValueModifyMsg.h"

#include "system/messages/LMsgDistributor.h"
#include "system/values/LValueModifyMsgDecoder.h"
#include "system/values/LValueModifyMsgEncoder.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/support/LogReceiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

// A receiver that keeps a copy of the modify message it hears and runs `react` on it.
class Capture : public LMsgReceiverInterface {
public:
    // Casts without checking the type, so it may only be given modify messages. The operands are
    // copied before `react` runs; they show what the sender wrote, not what the callback made of
    // it.
    bool Receive(LMsg& message) override {
        auto& modify = static_cast<LValueModifyMsg&>(message);
        op = modify.op;
        field = modify.field;
        flags = modify.GetFlags();
        intValue = modify.intValue;
        doubleValue = modify.doubleValue;
        stepCarry = modify.stepCarry;
        stepMovement = modify.stepMovement;
        text = modify.GetText().CStr();
        if (react) {
            react(modify);
        }
        return true;
    }

    std::function<void(LValueModifyMsg&)> react;
    // The -100 start values match no expected result in these tests, so a message that never
    // arrived fails the comparison.
    int32_t op = -100;
    int32_t field = -100;
    uint32_t flags = 0;
    int32_t intValue = -100;
    double doubleValue = -100.0;
    int32_t stepCarry = -100;
    int32_t stepMovement = -100;
    std::string text;
};

// A number fills both numeric operands, so the receiver can read whichever it needs. The integer
// one is truncated toward zero, -2.7 giving -2, and saturates, 1e10 giving the 32-bit maximum; NaN
// gives 0. Text is not parsed on the way: "12.5" arrives with both numbers at 0.
TEST(LValueModifyMsgTest, SendersFillTheOperandsOfTheirOp) {
    using E = LValueModifyMsgEncoder;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* name;
        // Wrapping the call in a function lets one table drive senders with different names and
        // parameter types.
        std::function<LValueModifyResult(E&)> send;
        int32_t op;
        int32_t field;
        uint32_t flags;
        int32_t intValue;
        double doubleValue;
        const char* text;
    };
    const Case cases[] = {
        {"bool true", [](E& e) { return e.SendBool(0x10408, true, 8); }, 1, 8, 0x10408, 1, 1.0, ""},
        {"bool false", [](E& e) { return e.SendBool(0x10408, false, 7); }, 1, 7, 0x10408, 0, 0.0,
         ""},
        {"int", [](E& e) { return e.SendInt(0x10400, -7, 1); }, 2, 1, 0x10400, -7, -7.0, ""},
        {"double -2.7", [](E& e) { return e.SendDouble(0x1000C, -2.7, 1); }, 3, 1, 0x1000C, -2,
         -2.7, ""},
        {"double 2.7", [](E& e) { return e.SendDouble(0, 2.7, 3); }, 3, 3, 0, 2, 2.7, ""},
        {"double beyond the range", [](E& e) { return e.SendDouble(0, 1e10, 4); }, 3, 4, 0, kMax,
         1e10, ""},
        {"double below the range", [](E& e) { return e.SendDouble(0, -1e10, 3); }, 3, 3, 0, kMin,
         -1e10, ""},
        {"double NaN", [](E& e) { return e.SendDouble(0, kNaN, 1); }, 3, 1, 0, 0, kNaN, ""},
        {"string", [](E& e) { return e.SendString(0x10000, "12.5", 1); }, 4, 1, 0x10000, 0, 0.0,
         "12.5"},
        {"C string", [](E& e) { return e.SendCString(0, "abc", 2); }, 4, 2, 0, 0, 0.0, "abc"},
        {"null C string", [](E& e) { return e.SendCString(0, nullptr, 2); }, 4, 2, 0, 0, 0.0, ""},
        {"cycle", [](E& e) { return e.SendCycle(0x10408, 1); }, 7, 1, 0x10408, 0, 0.0, ""},
        {"reset", [](E& e) { return e.SendReset(0x10708, 1); }, 8, 1, 0x10708, 0, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own target, so nothing captured by an earlier row can satisfy a later
        // one.
        Capture target;
        LValueModifyMsgToReceiver encoder(&target);
        const LValueModifyResult result = c.send(encoder);
        EXPECT_EQ(target.op, c.op);
        EXPECT_EQ(target.field, c.field);
        EXPECT_EQ(target.flags, c.flags);
        EXPECT_EQ(target.intValue, c.intValue);
        // NaN compares unequal even to itself, so an equality check would fail on a correct
        // result.
        if (std::isnan(c.doubleValue)) {
            EXPECT_TRUE(std::isnan(target.doubleValue));
        } else {
            EXPECT_EQ(target.doubleValue, c.doubleValue);
        }
        EXPECT_EQ(target.text, c.text);
        EXPECT_EQ(result.error.GetState(), CError::kNone);
        EXPECT_EQ(result.errorPosition, -1);
    }
}

TEST(LValueModifyMsgTest, SendStepCopiesBothWordsInAndOut) {
    Capture target;
    // The value uses one step of the movement and leaves the rest.
    target.react = [](LValueModifyMsg& m) { m.stepMovement -= 65536; };
    LValueModifyMsgToReceiver encoder(&target);
    int32_t carry = 5;
    int32_t movement = 100000;
    // Both words are passed by reference: they are copied into the message before delivery and
    // read back from it afterwards. The movement of 100000 comes back as 34464, and the carry of 5
    // passes through unchanged.
    static_cast<void>(encoder.SendStep(0x11209, carry, movement, 1));
    EXPECT_EQ(target.op, LValueModifyMsg::kOpStep);
    EXPECT_EQ(target.stepCarry, 5);
    // Still the full movement, because the capture took its copy before the callback subtracted
    // from the message.
    EXPECT_EQ(target.stepMovement, 100000);
    EXPECT_EQ(carry, 5);
    EXPECT_EQ(movement, 100000 - 65536);
}

TEST(LValueModifyMsgTest, TheResultCarriesWhatTheReceiversReported) {
    Capture target;
    target.react = [](LValueModifyMsg& m) { m.ReportErrorText("Parse error", 3); };
    LValueModifyMsgToReceiver encoder(&target);
    const LValueModifyResult reported = encoder.SendString(0, "1x", 1);
    // The receiver wrote the error into the message; the sender hands it back by value, so it can
    // be read after the send is over.
    EXPECT_EQ(reported.error.GetState(), CError::kError);
    EXPECT_STREQ(reported.error.GetText().CStr(), "Parse error");
    EXPECT_EQ(reported.errorPosition, 3);

    // Without a target the message comes back as it went.
    LValueModifyMsgTo nowhere(nullptr, nullptr);
    const LValueModifyResult empty = nowhere.SendInt(0, 1, 1);
    EXPECT_EQ(empty.error.GetState(), CError::kNone);
    EXPECT_EQ(empty.errorPosition, -1);
    // Nobody is there to fill in the answer, so it stays null.
    EXPECT_EQ(nowhere.QueryHandler(), nullptr);
}

TEST(LValueModifyMsgTest, QueryHandlerReturnsTheAnswer) {
    int stand = 0;
    // The pointer is only compared, never dereferenced. The address of a local int is enough to
    // give a distinct, non-null value.
    auto* const handler = reinterpret_cast<LValueHandler*>(&stand);
    Capture target;
    target.react = [handler](LValueModifyMsg& m) { m.answer = handler; };
    LValueModifyMsgToReceiver encoder(&target);
    EXPECT_EQ(encoder.QueryHandler(), handler);
    EXPECT_EQ(target.op, LValueModifyMsg::kOpQueryTarget);
    EXPECT_EQ(target.field, 0);
    EXPECT_EQ(target.flags, 0u);
}

TEST(LValueModifyMsgTest, AnAddressedEncoderSendsThroughItsSourceWhenItHasOne) {
    std::string log;
    LMsgDistributor source;
    LogReceiver throughSource("S", &log);
    LogReceiver direct("D", &log);
    ASSERT_TRUE(source.Connect(&throughSource, 0));
    // Drops anything that connecting may have logged, so the log holds just the send.
    log.clear();

    // Given both a source and a receiver, the encoder uses the source: the log shows S alone, and
    // the message carries the source as its stamp. Direct delivery, as in the second half, leaves
    // the stamp null.
    LValueModifyMsgTo viaSource(&source, &direct);
    static_cast<void>(viaSource.SendInt(0, 1, 1));
    EXPECT_EQ(log, "S");
    EXPECT_EQ(throughSource.lastStamp, &source);

    log.clear();
    LValueModifyMsgToReceiver straight(&direct);
    static_cast<void>(straight.SendInt(0, 1, 1));
    EXPECT_EQ(log, "D");
    EXPECT_EQ(direct.lastStamp, nullptr);
}

// A decoder that logs the slot that ran.
class Slots : public LValueModifyMsgDecoder {
public:
    // The slots return nothing and report nothing, so whether a message was taken is decided by
    // Receive alone.
    void OnQuery(LValueModifyMsg&) override { ran = "query"; }
    void OnSetBool(LValueModifyMsg&) override { ran = "bool"; }
    void OnSetInt(LValueModifyMsg&) override { ran = "int"; }
    void OnSetDouble(LValueModifyMsg&) override { ran = "double"; }
    void OnSetText(LValueModifyMsg&) override { ran = "text"; }
    void OnSetRangePos(LValueModifyMsg&) override { ran = "range"; }
    void OnStep(LValueModifyMsg&) override { ran = "step"; }
    void OnCycle(LValueModifyMsg&) override { ran = "cycle"; }
    void OnReset(LValueModifyMsg&) override { ran = "reset"; }
    std::string ran;
};

// A message of a class derived from the modify message: it means something else.
class DerivedModifyMsg : public LValueModifyMsg {
public:
    // The op is a valid one, so a decoder that looked at the op without checking the exact class
    // would run the integer slot.
    DerivedModifyMsg() : LValueModifyMsg(kOpSetInt, 1, 0) {}
};

TEST(LValueModifyMsgTest, TheDecoderTakesExactlyModifyMessagesWithAKnownOp) {
    struct Case {
        int32_t op;
        bool taken;
        const char* slot;
    };
    // The known ops run from 0 to 8; -1 and 9 are the nearest values on either side and must be
    // refused without running a slot.
    const Case cases[] = {
        {-1, false, ""},     {0, true, "query"}, {1, true, "bool"},  {2, true, "int"},
        {3, true, "double"}, {4, true, "text"},  {5, true, "range"}, {6, true, "step"},
        {7, true, "cycle"},  {8, true, "reset"}, {9, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // A new decoder for each row starts with an empty `ran`, which is what the refused ops
        // expect to find.
        Slots decoder;
        // Flags never change the decoding.
        LValueModifyMsg message(c.op, 1, 0xFFFFFFFFu);
        EXPECT_EQ(decoder.Receive(message), c.taken);
        EXPECT_EQ(decoder.ran, c.slot);
    }

    Slots decoder;
    DerivedModifyMsg derived;
    EXPECT_FALSE(decoder.Receive(derived));
    // The base class is refused as well: a plain value message has no op to decode.
    LValueMsg other;
    EXPECT_FALSE(decoder.Receive(other));
    EXPECT_EQ(decoder.ran, "");

    // Op 0 is taken even when OnQuery does nothing; the answer stays null.
    LValueModifyMsgDecoder plain;
    LValueModifyMsg query(LValueModifyMsg::kOpQueryTarget, 0, 0);
    EXPECT_TRUE(plain.Receive(query));
    EXPECT_EQ(query.answer, nullptr);
}

// Reading one width fills it from the other if it is empty. In the 8-bit code page 0x80 is the
// euro sign, U+20AC, so that pair converts both ways, while a Chinese character has no 8-bit form
// and becomes '?'.
TEST(LValueModifyMsgTest, TextOperandsConvertOnlyWhenEmpty) {
    struct Case {
        const char* name;
        const char* text;
        const char16_t* wide;
        const char* expectedText;
        const char16_t* expectedWide;
    };
    const Case cases[] = {
        {"the 16-bit text converted, '?' outside the code page", "", u"a\u4E2D\u00E9", "a?\xE9",
         u"a\u4E2D\u00E9"},
        {"the 8-bit text converted", "\x80t\xE9", u"", "\x80t\xE9", u"\u20ACt\u00E9"},
        {"both set: neither converted", "x", u"y", "x", u"y"},
        {"neither set", "", u"", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LValueModifyMsg first(LValueModifyMsg::kOpSetText, 1, 0);
        first.SetText(c.text);
        first.SetWText(c.wide);
        // The 8-bit text is read first. The 16-bit check after it shows that the conversion, even
        // a lossy one, did not write back into its origin.
        EXPECT_STREQ(first.GetText().CStr(), c.expectedText);
        EXPECT_EQ(std::u16string(first.GetWText().CStr()), c.expectedWide);
        // The other order gives the same.
        LValueModifyMsg second(LValueModifyMsg::kOpSetText, 1, 0);
        // A separate message is needed because the reads above may already have filled the empty
        // side of the first one.
        second.SetText(c.text);
        second.SetWText(c.wide);
        EXPECT_EQ(std::u16string(second.GetWText().CStr()), c.expectedWide);
        EXPECT_STREQ(second.GetText().CStr(), c.expectedText);
    }
}

} // namespace
