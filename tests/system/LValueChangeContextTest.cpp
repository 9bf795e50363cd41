/*
 * Sends value changes through handlers, batches and listeners, and compares the text trace they
 * leave with the exact order expected. A change runs in stages: pending values are applied,
 * listeners hear "changing", the handlers commit, and listeners then hear "committed", or "rolled
 * back" if something failed. Table rows cover the usual paths, and separate tests cover handlers
 * destroyed or rebuilt during a notification, errors inside a batch, failing allocations and the
 * context's own entry points. The change context and the fixture's trace are shared, so the trace
 * is cleared before each scenario, and the context must be idle again after it.
 */
#include "system/values/LValueChangeContext.h"

#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueHandlerToRef.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/ValueFlags.h"
#include "tests/support/ValueTrace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>

namespace {

using LValueChangeContextTest = ValueFixture;

// Two values A and B in [0, 10] below "Converter"; La listens at A's path, K (the kicker) at
// "Converter" and R at the root.
struct Scene {
    // Both values start at 0, so a 0 in a later check means that nothing was committed to that
    // handler.
    explicit Scene(ValueTrace* trace)
        : a("A", trace, LValueInt(0, 0, 10, 1, 0, false, true)),
          b("B", trace, LValueInt(0, 0, 10, 1, 0, false, true)), la("La", trace), k("K", trace),
          r("R", trace) {
        a.Register("Converter.a", nullptr);
        b.Register("Converter.b", nullptr);
        static_cast<void>(laRef.Connect(&la, "Converter.a", nullptr));
        static_cast<void>(kRef.Connect(&k, "Converter", nullptr));
        static_cast<void>(rRef.Connect(&r, "", nullptr));
        static_cast<void>(toA.SetPath("Converter.a", nullptr));
        static_cast<void>(toB.SetPath("Converter.b", nullptr));
    }

    // Members are destroyed in reverse order: the references and paths go first, then the
    // listeners, then the handlers. Keep the handlers and listeners declared above the references
    // that connect to them.
    TracedHandler a;
    TracedHandler b;
    TraceListener la;
    TraceListener k;
    TraceListener r;
    LMsgRegistryFromRef laRef;
    LMsgRegistryFromRef kRef;
    LMsgRegistryFromRef rRef;
    LValueHandlerToRef toA;
    // Courses that work through a batch leave this at its default, so their empty expected error
    // says nothing about the batch's own message.
    LValueHandlerToRef toB;
    // What the first send returned.
    LValueModifyResult result;
};

// One scenario with its expected outcome: the whole trace, the live values of A and B afterwards,
// and the error text in the scene's result.
struct Course {
    const char* name;
    // Sets the scene's reactions and sends.
    std::function<void(Scene&)> run;
    // Entries are separated by spaces. A handler writes name.step; a listener writes
    // name:notification:value:flags, with "-" in place of the value when it listens above the
    // handler. Flags sent as kUser show as 8, as kProgrammatic as 10400.
    const char* trace;
    int32_t a;
    int32_t b;
    const char* error;
};

// Ancestor listeners hear "changing" only after the handlers in the transaction have been applied,
// which is how K and R hear one notification for two siblings. A first message that is out of
// range never reaches apply, yet La still hears the rollback while K and R hear nothing.
const Course kCourses[] = {
    {"one change heard by the node's listeners and each ancestor once",
     [](Scene& s) { s.result = s.toA.SendInt(kUser, 5, kValueFieldCurrent); },
     "A.apply La:changing:A:8 K:changing:-:8 R:changing:-:8 "
     "A.commit A.committed La:committed:A:8 K:committed:-:8 R:committed:-:8",
     5, 0, ""},

    {"siblings in one batch: applied in order, the kicker hears one commit with the batch's flags",
     [](Scene& s) {
         // The sends only leave pending values while the batch is open, hence the live values of 0
         // below. The batch's destructor, at the end of the lambda, runs the transaction before
         // the caller compares the trace.
         LValueChangeBatch batch(kProgrammatic);
         static_cast<void>(s.toA.SendInt(kProgrammatic, 5, kValueFieldCurrent));
         static_cast<void>(s.toB.SendInt(kProgrammatic, 6, kValueFieldCurrent));
         EXPECT_EQ(s.a.Live(), 0);
         EXPECT_EQ(s.b.Live(), 0);
     },
     "A.apply La:changing:A:10400 B.apply K:changing:-:10400 R:changing:-:10400 "
     "A.commit B.commit A.committed La:committed:A:10400 B.committed K:committed:-:10400 "
     "R:committed:-:10400",
     5, 6, ""},

    {"a listener changes another value: it joins, is applied later, commits together",
     [](Scene& s) {
         // This nested send carries flags 0, but B's change is announced with 8, the flags of the
         // transaction it joins. B is applied before K is notified, so K still hears a single
         // "changing".
         s.la.onChanging = [&s](LValueNotifyMsg&) {
             static_cast<void>(s.toB.SendInt(0, 6, kValueFieldCurrent));
         };
         s.result = s.toA.SendInt(kUser, 5, kValueFieldCurrent);
     },
     "A.apply La:changing:A:8 B.apply K:changing:-:8 R:changing:-:8 "
     "A.commit B.commit A.committed La:committed:A:8 B.committed K:committed:-:8 R:committed:-:8",
     5, 6, ""},

    {"a listener changes the same value: no second changing, the last value commits",
     [](Scene& s) {
         // A already has a pending copy when this send arrives, so 7 replaces 5 in that same copy.
         // That is why pendingTaken stays at 1 and La isn't called again for the new value.
         s.la.onChanging = [&s](LValueNotifyMsg&) {
             static_cast<void>(s.toA.SendInt(0, 7, kValueFieldCurrent));
         };
         s.result = s.toA.SendInt(kUser, 5, kValueFieldCurrent);
         EXPECT_EQ(s.a.pendingTaken, 1);
     },
     "A.apply La:changing:A:8 K:changing:-:8 R:changing:-:8 "
     "A.commit A.committed La:committed:A:8 K:committed:-:8 R:committed:-:8",
     7, 0, ""},

    {"a nested range error rolls everything back",
     [](Scene& s) {
         // The nested sender gets the plain range error, while the outer send gets the same text
         // with "Indirect" in front, because its own value 5 was valid. B is rolled back although
         // it was never applied, and K and R hear nothing.
         s.la.onChanging = [&s](LValueNotifyMsg&) {
             const LValueModifyResult nested = s.toB.SendInt(kUser, 50, kValueFieldCurrent);
             EXPECT_STREQ(nested.error.GetText().CStr(),
                          "Value ($$c150$$c0) is not in range $$c1[0, 10]$$c0!");
             // The transaction has failed: further changes are dropped without an error.
             EXPECT_EQ(s.toB.SendInt(kUser, 1, kValueFieldCurrent).error.GetState(), CError::kNone);
         };
         s.result = s.toA.SendInt(kUser, 5, kValueFieldCurrent);
         EXPECT_EQ(s.result.errorPosition, -1);
     },
     "A.apply La:changing:A:8 A.rollback B.rollback A.rolledback La:rolledback:A:8 B.rolledback", 0,
     0, "Indirect Value ($$c150$$c0) is not in range $$c1[0, 10]$$c0!"},

    {"an error in the first message: nothing is applied, only the handler's listeners hear",
     [](Scene& s) { s.result = s.toA.SendInt(kUser, 50, kValueFieldCurrent); },
     "A.rollback A.rolledback La:rolledback:A:8", 0, 0,
     "Value ($$c150$$c0) is not in range $$c1[0, 10]$$c0!"},

    {"a listener's error rolls back; the enrolled ancestors hear it",
     [](Scene& s) {
         // Unlike the failing nested send above, an error reported on the notification message
         // reaches the outer result without the "Indirect" prefix. K and R hear the rollback
         // without having heard "changing".
         s.la.onChanging = [](LValueNotifyMsg& message) { message.ReportErrorText("No!", -1); };
         s.result = s.toA.SendInt(kUser, 5, kValueFieldCurrent);
     },
     "A.apply La:changing:A:8 A.rollback A.rolledback La:rolledback:A:8 K:rolledback:-:8 "
     "R:rolledback:-:8",
     0, 0, "No!"},

    {"a listener's notice is carried without failing the change",
     [](Scene& s) {
         // The notice takes the same route as an error and its text arrives in the result, but the
         // transaction still commits 5.
         s.la.onChanging = [](LValueNotifyMsg& message) {
             CError notice;
             notice.SetMessage("Note", 0);
             message.ReportError(notice, -1);
         };
         s.result = s.toA.SendInt(kUser, 5, kValueFieldCurrent);
     },
     "A.apply La:changing:A:8 K:changing:-:8 R:changing:-:8 "
     "A.commit A.committed La:committed:A:8 K:committed:-:8 R:committed:-:8",
     5, 0, "Note"},

    {"a change sent from a final notification is a transaction of its own",
     [](Scene& s) {
         // The inner transaction runs to its end inside this callback. K and R therefore hear B's
         // commit, with flags 0, before they hear A's earlier commit, with flags 8; listeners
         // above can't rely on commits arriving in the order they were made.
         s.la.onCommitted = [&s](LValueNotifyMsg&) {
             // Every handler has committed and the context is idle before this is heard.
             EXPECT_EQ(GetValueChangeContext()->GetState(), LValueChangeContext::kIdle);
             EXPECT_EQ(s.a.Live(), 5);
             static_cast<void>(s.toB.SendInt(0, 6, kValueFieldCurrent));
             EXPECT_EQ(s.b.Live(), 6);
         };
         s.result = s.toA.SendInt(kUser, 5, kValueFieldCurrent);
     },
     "A.apply La:changing:A:8 K:changing:-:8 R:changing:-:8 A.commit A.committed "
     "La:committed:A:8 B.apply K:changing:-:0 R:changing:-:0 B.commit B.committed "
     "K:committed:-:0 R:committed:-:0 K:committed:-:8 R:committed:-:8",
     5, 6, ""},

    {"a listener changes the same value again when it hears the commit: a new transaction",
     [](Scene& s) {
         // The same nesting as above, now on A itself: the 7 is applied and committed in full
         // before K and R hear that the 5 was committed. The trace holds exactly two transactions.
         s.la.onCommitted = [&s](LValueNotifyMsg&) {
             static_cast<void>(s.toA.SendInt(0, 7, kValueFieldCurrent));
         };
         s.result = s.toA.SendInt(kUser, 5, kValueFieldCurrent);
     },
     "A.apply La:changing:A:8 K:changing:-:8 R:changing:-:8 A.commit A.committed "
     "La:committed:A:8 A.apply La:changing:A:0 K:changing:-:0 R:changing:-:0 A.commit "
     "A.committed La:committed:A:0 K:committed:-:0 R:committed:-:0 K:committed:-:8 "
     "R:committed:-:8",
     7, 0, ""},

    {"a batch inside a batch joins it: one commit, with the outer batch's flags",
     [](Scene& s) {
         LValueChangeBatch outer(kUser);
         static_cast<void>(s.toA.SendInt(kUser, 5, kValueFieldCurrent));
         {
             // Closing the inner batch commits nothing, so B is still 0 after its scope. Its
             // kProgrammatic flags are dropped: B's change is announced with the outer batch's 8.
             LValueChangeBatch inner(kProgrammatic);
             static_cast<void>(s.toB.SendInt(kProgrammatic, 6, kValueFieldCurrent));
         }
         EXPECT_EQ(s.b.Live(), 0);
     },
     "A.apply La:changing:A:8 B.apply K:changing:-:8 R:changing:-:8 A.commit B.commit "
     "A.committed La:committed:A:8 B.committed K:committed:-:8 R:committed:-:8",
     5, 6, ""},

    {"a shut-down while a listener hears the change rolls it back and ends it",
     [](Scene& s) {
         // The pending value is dropped without any "rolled back" notification, and the
         // interrupted send returns no error text. K and R never hear of the change.
         s.la.onChanging = [](LValueNotifyMsg&) { ShutdownValueMsgGlobal(); };
         s.result = s.toA.SendInt(kUser, 5, kValueFieldCurrent);
         EXPECT_FALSE(s.a.HasPending());
     },
     "A.apply La:changing:A:8 A.rollback", 0, 0, ""},

    {"a shut-down rolls back an open transaction",
     [](Scene& s) {
         LValueChangeBatch batch(kProgrammatic);
         static_cast<void>(s.toA.SendInt(kProgrammatic, 5, kValueFieldCurrent));
         // The batch is still open here, so its destructor runs after the shut-down and must find
         // nothing left to commit. A was never applied, which leaves the rollback as the only
         // entry.
         ShutdownValueMsgGlobal();
         EXPECT_FALSE(s.a.HasPending());
     },
     "A.rollback", 0, 0, ""},
};

TEST_F(LValueChangeContextTest, RunsChangesAsTransactions) {
    for (const Course& c : kCourses) {
        SCOPED_TRACE(c.name);
        m_trace.text.clear();
        // A fresh scene for each course registers the same paths again, which also requires the
        // registry to work after a course that shut it down.
        Scene scene(&m_trace);
        c.run(scene);
        EXPECT_EQ(m_trace.text, c.trace);
        EXPECT_EQ(scene.a.Live(), c.a);
        EXPECT_EQ(scene.b.Live(), c.b);
        EXPECT_STREQ(scene.result.error.GetText().CStr(), c.error);
        EXPECT_EQ(GetValueChangeContext()->GetState(), LValueChangeContext::kIdle);
    }
}

// A listener may destroy the handler whose notification it hears: the transaction goes on
// without that handler, and nothing of it is touched afterwards (the sanitizers watch).
TEST_F(LValueChangeContextTest, AListenerMayDestroyTheHandlerItHears) {
    // There is no listener at the root in this test, so the traces hold no R entries. When A dies
    // while "changing" is heard and no other handler is in the batch, K hears nothing; with B
    // present, K hears B's change as usual.
    struct Row {
        const char* name;
        // The notification in which La destroys A: changing, rolled back or committed.
        std::function<void(LValueNotifyMsg&)> TraceListener::*reaction;
        // Sent to A; B gets 6 in the same batch when `withB`.
        int32_t value;
        bool withB;
        const char* trace;
    };
    const Row rows[] = {
        {"changing", &TraceListener::onChanging, 5, false, "A.apply La:changing:A:8"},
        {"changing, B in the same batch", &TraceListener::onChanging, 5, true,
         "A.apply La:changing:A:8 B.apply K:changing:-:8 B.commit B.committed K:committed:-:8"},
        {"rolled back", &TraceListener::onRolledBack, 50, false,
         "A.rollback A.rolledback La:rolledback:A:8"},
        {"committed", &TraceListener::onCommitted, 5, false,
         "A.apply La:changing:A:8 K:changing:-:8 A.commit A.committed La:committed:A:8 "
         "K:committed:-:8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_trace.text.clear();
        // Held by pointer so that the reaction can destroy A in the middle of the transaction,
        // while B outlives it.
        auto a =
            std::make_unique<TracedHandler>("A", &m_trace, LValueInt(0, 0, 10, 1, 0, false, true));
        TracedHandler b("B", &m_trace, LValueInt(0, 0, 10, 1, 0, false, true));
        a->Register("Converter.a", nullptr);
        b.Register("Converter.b", nullptr);
        TraceListener la("La", &m_trace);
        TraceListener k("K", &m_trace);
        LMsgRegistryFromRef laRef;
        LMsgRegistryFromRef kRef;
        static_cast<void>(laRef.Connect(&la, "Converter.a", nullptr));
        static_cast<void>(kRef.Connect(&k, "Converter", nullptr));
        // The member pointer picks which callback to set; it reads as la.*(row.reaction). The
        // reset leaves `a` null, and the check below uses that to prove that the reaction ran.
        la.*row.reaction = [&a](LValueNotifyMsg&) { a.reset(); };
        {
            // The inner scope closes the batch, and with it the transaction, before the checks are
            // made.
            LValueChangeBatch batch(kUser);
            static_cast<void>(
                LValueModifyMsgToReceiver(a.get()).SendInt(kUser, row.value, kValueFieldCurrent));
            if (row.withB) {
                static_cast<void>(
                    LValueModifyMsgToReceiver(&b).SendInt(kUser, 6, kValueFieldCurrent));
            }
        }
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(m_trace.text, row.trace);
        EXPECT_EQ(b.Live(), row.withB ? 6 : 0);
        EXPECT_FALSE(b.HasPending());
    }
}

// A listener that destroys a handler and builds another in its place, which it then changes:
// the new handler is a handler of the transaction in its own right, although it has the
// address of the one that was being applied.
TEST_F(LValueChangeContextTest, AHandlerRebuiltInPlaceDuringTheChangeIsAppliedToo) {
    // Raw aligned storage lets the second handler take exactly the first one's address. Nothing
    // destroys its contents automatically, which is why the test ends with an explicit destructor
    // call.
    alignas(TracedHandler) unsigned char storage[sizeof(TracedHandler)];
    TracedHandler* handler =
        ::new (storage) TracedHandler("A", &m_trace, LValueInt(0, 0, 10, 1, 0, false, true));
    TraceListener listener("L", &m_trace);
    ASSERT_TRUE(handler->Connect(&listener, 0));
    // The handler pointer is captured by reference, so the code after the send sees the new
    // object. The listener was connected only to the old handler, so A2's change adds no "L:"
    // entries, and the old A never commits.
    listener.onChanging = [&](LValueNotifyMsg&) {
        handler->~TracedHandler();
        handler =
            ::new (storage) TracedHandler("A2", &m_trace, LValueInt(0, 0, 10, 1, 0, false, true));
        static_cast<void>(LValueModifyMsgToReceiver(handler).SendInt(0, 4, kValueFieldCurrent));
    };
    static_cast<void>(LValueModifyMsgToReceiver(handler).SendInt(kUser, 5, kValueFieldCurrent));
    EXPECT_EQ(m_trace.text, "A.apply L:changing:A:8 A2.apply A2.commit A2.committed");
    EXPECT_EQ(handler->Live(), 4);
    EXPECT_FALSE(handler->HasPending());
    handler->~TracedHandler();
}

// A's valid 5 is lost along with B's invalid 50, since a batch succeeds or fails as a whole. The
// context stays in kFailed while the batch is open and the batch's message already carries the
// error.
TEST_F(LValueChangeContextTest, ErrorsInABatchReachItsMessage) {
    Scene scene(&m_trace);
    {
        LValueChangeBatch batch(kUser);
        static_cast<void>(scene.toA.SendInt(kUser, 5, kValueFieldCurrent));
        static_cast<void>(scene.toB.SendInt(kUser, 50, kValueFieldCurrent));
        EXPECT_STREQ(batch.GetMessage().GetError().GetText().CStr(),
                     "Indirect Value ($$c150$$c0) is not in range $$c1[0, 10]$$c0!");
        EXPECT_EQ(GetValueChangeContext()->GetState(), LValueChangeContext::kFailed);
    }
    EXPECT_EQ(scene.a.Live(), 0);
    EXPECT_EQ(m_trace.text, "A.rollback B.rollback A.rolledback La:rolledback:A:8 B.rolledback");
}

TEST_F(LValueChangeContextTest, AShortHeapLeavesEveryValueCommittedOrUntouched) {
    const std::string full = "A.apply La:changing:A:8 K:changing:-:8 R:changing:-:8 "
                             "A.commit A.committed La:committed:A:8 K:committed:-:8 "
                             "R:committed:-:8";
    // Every block allocation of the send may fail in turn: the pending copy, the lists'
    // storage, the receivers' records. The change is then dropped or rolled back as a whole.
    bool completed = false;
    // Each round lets more allocations succeed before the rest fail, until the trace is complete.
    // The bound of 64 only keeps a send that never completes from looping forever; the final check
    // reports that case.
    for (int32_t allowed = 0; allowed < 64 && !completed; ++allowed) {
        SCOPED_TRACE(allowed);
        m_trace.text.clear();
        // Built before the limit takes effect, so that only the allocations of the send itself can
        // fail.
        Scene scene(&m_trace);
        {
            ScopedAllocationLimit limit(allowed);
            scene.result = scene.toA.SendInt(kUser, 5, kValueFieldCurrent);
        }
        completed = m_trace.text == full;
        // The trace decides which value is expected: 5 if A committed, otherwise the initial 0. A
        // commit that some listeners missed passes here; the next test is stricter about that.
        const bool committed = m_trace.text.find("A.commit") != std::string::npos;
        EXPECT_EQ(scene.a.Live(), committed ? 5 : 0);
        EXPECT_FALSE(scene.a.HasPending());
        EXPECT_EQ(GetValueChangeContext()->GetState(), LValueChangeContext::kIdle);
        // Nesting must return to 0 even when the send was dropped, or later changes would join a
        // transaction that never ends.
        EXPECT_EQ(GetValueChangeContext()->GetNesting(), 0);
    }
    EXPECT_TRUE(completed);
}

TEST_F(LValueChangeContextTest, AMomentaryShortHeapNeverCommitsUnheard) {
    // One block allocation of the send fails, each in turn: the pending copy, the lists'
    // storage, the receivers' records. A change either commits and every listener, the kicker
    // at "Converter" included, hears it, or it rolls back and A keeps its value.
    bool failed = true;
    // The loop ends with the first index beyond the send's last allocation, where nothing fails
    // and the change must pass undisturbed. Failed() is read inside the scope because the guard is
    // gone afterwards.
    for (int32_t index = 0; failed; ++index) {
        SCOPED_TRACE(index);
        m_trace.text.clear();
        Scene scene(&m_trace);
        {
            ScopedAllocationFailure failure(index);
            scene.result = scene.toA.SendInt(kUser, 5, kValueFieldCurrent);
            failed = failure.Failed();
        }
        const bool committed = m_trace.text.find("A.commit") != std::string::npos;
        EXPECT_EQ(scene.a.Live(), committed ? 5 : 0);
        if (committed) {
            EXPECT_NE(m_trace.text.find("K:committed:-:8"), std::string::npos) << m_trace.text;
        }
        EXPECT_FALSE(scene.a.HasPending());
        EXPECT_EQ(GetValueChangeContext()->GetState(), LValueChangeContext::kIdle);
    }
}

// Outside a transaction both AddListener and Leave refuse with false. After a Join without a
// handler the root can be added once; adding it again returns false, and one Leave ends the
// transaction.
TEST_F(LValueChangeContextTest, AddsListenersOnlyWhileActive) {
    LValueChangeContext* context = GetValueChangeContext();
    EXPECT_FALSE(context->AddListener(m_root));
    LValueMsg message;
    EXPECT_FALSE(context->Leave(message));
    ASSERT_TRUE(context->Join(nullptr, message));
    EXPECT_TRUE(context->AddListener(m_root));
    EXPECT_FALSE(context->AddListener(m_root));
    EXPECT_TRUE(context->Leave(message));
}

} // namespace
