/*
 * Checks how a value handler is found by name, changed through modify messages and heard by
 * listeners. Sending, receiving and two-way references look up a handler under one path, some of
 * them before it is registered. Handlers and listeners write to one shared trace, so a single
 * string shows the order of apply, changing, commit and committed. Other tests cover the pending
 * copy inside a batch, rollback after an error and the dummy that takes the place of an absent
 * handler.
 */
#include "system/values/LValueHandler.h"

#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueHandlerBiRef.h"
#include "system/values/LValueHandlerDummy.h"
#include "system/values/LValueHandlerFromRef.h"
#include "system/values/LValueHandlerToRef.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/support/ValueFlags.h"
#include "tests/support/ValueTrace.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using LValueHandlerTest = ValueFixture;

// Current value 3 in [0, 10] with step 1, reference marking off and enabled. Sends of 4 to 8 are
// therefore in range, and 50 is the value that provokes an error.
LValueInt SmallInt() {
    return LValueInt(3, 0, 10, 1, 0, false, true);
}

TEST_F(LValueHandlerTest, ASendingReferenceFindsTheHandlerOnceAndThenTalksToItDirectly) {
    TracedHandler handler("H", &m_trace, SmallInt());
    handler.Register("Converter.max", nullptr);
    LValueHandlerToRef ref;
    // The path differs in case from the registered name, so finding the handler also shows that
    // lookup ignores case.
    ASSERT_TRUE(ref.SetPath("CONVERTER.MAX", nullptr));
    EXPECT_EQ(ref.GetFoundHandler(), &handler);
    // Bound past the registry: the reference's inner source delivers to the handler itself.
    EXPECT_EQ(ref.GetTarget(), static_cast<LMsgReceiverInterface*>(&handler));
    EXPECT_EQ(ref.QueryHandler(), &handler);
    EXPECT_EQ(ref.SendInt(kUser, 5, kValueFieldCurrent).error.GetState(), CError::kNone);
    EXPECT_EQ(handler.Live(), 5);
}

TEST_F(LValueHandlerTest, AReceivingReferenceWaitsForAHandlerRegisteredLater) {
    TraceListener listener("L", &m_trace);
    LValueHandlerFromRef from;
    // False means no handler was reached. The reference still counts as resolved because it now
    // waits at the node of that name.
    ASSERT_FALSE(from.Connect(&listener, "Converter.max", nullptr));
    EXPECT_TRUE(from.IsResolved());
    EXPECT_EQ(from.GetFoundHandler(), nullptr);

    TracedHandler handler("H", &m_trace, SmallInt());
    handler.Register("Converter.max", nullptr);
    LValueHandlerToRef to;
    static_cast<void>(to.SetPath("Converter.max", nullptr));
    static_cast<void>(to.SendInt(kUser, 5, kValueFieldCurrent));
    // Heard through the node.
    EXPECT_EQ(m_trace.text, "H.apply L:changing:H:8 H.commit H.committed L:committed:H:8");

    // Asking for the handler makes the reference look again and move its listener over. If the
    // listener stayed at the node as well, L would appear twice in the next trace.
    EXPECT_EQ(from.GetHandler(), &handler);
    m_trace.text.clear();
    static_cast<void>(to.SendInt(kUser, 6, kValueFieldCurrent));
    // Heard straight from the handler's distributor now, once.
    EXPECT_EQ(m_trace.text, "H.apply L:changing:H:8 H.commit H.committed L:committed:H:8");
}

TEST_F(LValueHandlerTest, ChangesGoToOnePendingCopyUntilTheCommit) {
    TracedHandler handler("H", &m_trace, SmallInt());
    TraceListener listener("L", &m_trace);
    ASSERT_TRUE(handler.Connect(&listener, 0));
    LValueModifyMsgToReceiver to(&handler);
    listener.onChanging = [&](LValueNotifyMsg& message) {
        // Listeners see the old value in the live value and the new one in the working value.
        EXPECT_EQ(message.handler, &handler);
        EXPECT_EQ(handler.GetLiveValue().GetIntValue(kValueFieldCurrent), 3);
        EXPECT_EQ(handler.GetWorkingValue().GetIntValue(kValueFieldCurrent), 8);
    };
    {
        // The batch holds the commit back until its scope ends. The listener above therefore runs
        // at the closing brace, after both sends.
        LValueChangeBatch batch(LValueMsg::kFlagsProgrammatic);
        static_cast<void>(to.SendInt(LValueMsg::kFlagsProgrammatic, 7, kValueFieldCurrent));
        static_cast<void>(to.SendInt(LValueMsg::kFlagsProgrammatic, 8, kValueFieldCurrent));
        // Two sends share one copy: the first takes it with 7, the second overwrites that with 8.
        EXPECT_EQ(handler.pendingTaken, 1);
        EXPECT_EQ(handler.Live(), 3);
        EXPECT_EQ(m_trace.text, "");
    }
    EXPECT_EQ(handler.Live(), 8);
    EXPECT_FALSE(handler.HasPending());
    EXPECT_EQ(m_trace.text, "H.apply L:changing:H:10400 H.commit H.committed L:committed:H:10400");
}

TEST_F(LValueHandlerTest, AnErrorRollsTheValueBack) {
    TracedHandler handler("H", &m_trace, SmallInt());
    LValueModifyMsgToReceiver to(&handler);
    // The error discards the working copy, so the live value stays 3 and does not become the
    // clamped 10.
    const LValueModifyResult result = to.SendInt(kUser, 50, kValueFieldCurrent);
    EXPECT_STREQ(result.error.GetText().CStr(),
                 "Value ($$c150$$c0) is not in range $$c1[0, 10]$$c0!");
    EXPECT_EQ(handler.Live(), 3);
    EXPECT_FALSE(handler.HasPending());
    EXPECT_EQ(m_trace.text, "H.rollback H.rolledback");
}

TEST_F(LValueHandlerTest, ATwoWayReferenceOutlivesItsHandler) {
    TraceListener control("C", &m_trace);
    LValueHandlerBiRef ref;
    // Nothing registered yet: the send is dropped, the reference waits at the node.
    EXPECT_FALSE(ref.Connect(&control, "Converter.max", nullptr));
    const LValueModifyResult dropped = ref.SendInt(kUser, 50, kValueFieldCurrent);
    EXPECT_EQ(dropped.error.GetState(), CError::kNone);
    EXPECT_EQ(ref.GetHandler(), GetDummyValueHandler());
    EXPECT_TRUE(ref.IsResolved());

    auto first = std::make_unique<TracedHandler>("H1", &m_trace, SmallInt());
    first->Register("Converter.max", nullptr);
    // The send repeats the lookup, so it reaches a handler that was registered after the reference
    // connected.
    static_cast<void>(ref.SendInt(kUser, 4, kValueFieldCurrent));
    EXPECT_EQ(ref.GetFoundHandler(), first.get());
    EXPECT_EQ(first->Live(), 4);
    EXPECT_EQ(m_trace.text, "H1.apply C:changing:H1:8 H1.commit H1.committed C:committed:H1:8");

    // Destroying the handler must clear the reference's pointer to it, otherwise the next send
    // would go to freed memory.
    first.reset();
    EXPECT_FALSE(ref.IsResolved());
    EXPECT_EQ(ref.GetFoundHandler(), nullptr);
    EXPECT_EQ(ref.GetHandler(), GetDummyValueHandler());

    TracedHandler second("H2", &m_trace, SmallInt());
    second.Register("Converter.max", nullptr);
    EXPECT_EQ(ref.GetHandler(), &second);
    static_cast<void>(ref.SendInt(kUser, 6, kValueFieldCurrent));
    EXPECT_EQ(second.Live(), 6);
}

TEST_F(LValueHandlerTest, TheDummyTakesNothing) {
    LValueHandlerDummy* dummy = GetDummyValueHandler();
    EXPECT_EQ(dummy, GetDummyValueHandler());
    LValueModifyMsgToReceiver to(dummy);
    EXPECT_EQ(to.SendInt(kUser, 5, kValueFieldCurrent).error.GetState(), CError::kNone);
    // A real handler answers this query with itself; the dummy refuses it and leaves the answer
    // null.
    LValueModifyMsg query(LValueModifyMsg::kOpQueryTarget, 0, 0);
    EXPECT_FALSE(dummy->Receive(query));
    EXPECT_EQ(query.answer, nullptr);
    EXPECT_FALSE(dummy->BeginChange());
    // Starts at 7 so that the 0 below proves the output is written even though the read fails.
    int32_t value = 7;
    EXPECT_FALSE(dummy->GetLiveValue().GetInt(value, kValueFieldCurrent));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(dummy->GetLiveValue().IsEnabled());
}

} // namespace
