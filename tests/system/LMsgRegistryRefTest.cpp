/*
 * Tests registry references, which attach a receiver, a sender or both to the node a path names,
 * or bind them straight to a partner. The tests connect references, send fresh messages and check
 * how often the LogReceivers heard them and which stamp they saw. Three tests destroy a direct
 * partner and expect the reference to stay unresolved until Resolve leads it back to its path.
 * Nodes below a root exist only while something uses them, so its child count shows whether a
 * reference has left.
 */
#include "system/messages/LMsgRegistryRef.h"

#include "system/messages/LMsgDistributor.h"
#include "system/messages/LMsgRegistryNode.h"
#include "system/values/LValueMsg.h"
#include "tests/support/LogReceiver.h"
#include "tests/support/RegistryFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using LMsgRegistryRefTest = RegistryFixture;

TEST_F(LMsgRegistryRefTest, AReceivingReferenceWaitsAtItsPath) {
    LogReceiver listener("L", &m_log);
    LMsgRegistryFromRef listening;
    ASSERT_TRUE(listening.Connect(&listener, "Converter.max", nullptr));
    EXPECT_TRUE(listening.IsResolved());

    // Sent later through the node, in other letter case; the listener sees the stamp of its
    // own reference, the nearest forwarder.
    LMsgRegistryToRef sending;
    ASSERT_TRUE(sending.SetPath("CONVERTER.MAX", nullptr));
    LValueMsg message;
    sending.Send(message);
    EXPECT_EQ(listener.heard, 1);
    EXPECT_EQ(listener.lastStamp, &listening);
    // The message started without a stamp, so null here shows that the forwarders put back what
    // they found.
    EXPECT_EQ(message.GetSenderStamp(), nullptr);
}

// Each row starts from a reference bound straight to a target while its path is "a.b", then sets a
// path again. "A.B" names the same node, so the target stays and nothing is logged; "a.c", or
// "a.b" below another root, drops the target, logs "-T" and leaves the reference resolved without
// it.
TEST_F(LMsgRegistryRefTest, SetPathReconnectsOnlyForAnotherPathOrNode) {
    // Declared outside the loop, so it outlives the references that resolve below it.
    LMsgRegistryNode privateRoot;
    struct Case {
        const char* path;
        LMsgRegistryNode* node;
        bool staysBound;
    };
    const Case cases[] = {
        {"a.b", nullptr, true},
        {"A.B", nullptr, true},
        {"a.c", nullptr, false},
        {"a.b", &privateRoot, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.path << (c.node != nullptr ? " below a private root" : ""));
        LogReceiver target("T", &m_log);
        LMsgRegistryToRef ref;
        ASSERT_TRUE(ref.SetPath("a.b", nullptr));
        ASSERT_TRUE(ref.BindDirect(&target));
        m_log.clear();
        EXPECT_TRUE(ref.SetPath(c.path, c.node));
        EXPECT_TRUE(ref.IsResolved());
        EXPECT_EQ(ref.GetTarget() == &target, c.staysBound);
        EXPECT_EQ(m_log, c.staysBound ? "" : "-T");
    }
    // The last row's reference died with its loop round, and the node it used below this root went
    // with it.
    EXPECT_EQ(privateRoot.GetChildCount(), 0);
}

TEST_F(LMsgRegistryRefTest, ASendingReferenceFallsBackToThePathWhenItsTargetDies) {
    LogReceiver atPath("P", &m_log);
    LMsgRegistryFromRef pathRef;
    ASSERT_TRUE(pathRef.Connect(&atPath, "v.w", nullptr));
    LMsgRegistryToRef ref;
    ASSERT_TRUE(ref.SetPath("v.w", nullptr));

    auto target = std::make_unique<LogReceiver>("T", &m_log);
    ASSERT_TRUE(ref.BindDirect(target.get()));
    LValueMsg first;
    ref.Send(first);
    EXPECT_EQ(target->heard, 1);
    EXPECT_EQ(target->lastStamp, &ref);
    EXPECT_EQ(atPath.heard, 0);

    target.reset();
    // The dying target unbinds the reference, which does not go back to the path by itself.
    EXPECT_FALSE(ref.IsResolved());
    EXPECT_EQ(ref.GetTarget(), nullptr);
    ASSERT_TRUE(ref.Resolve());
    LValueMsg second;
    ref.Send(second);
    EXPECT_EQ(atPath.heard, 1);
}

TEST_F(LMsgRegistryRefTest, AReceivingReferenceFallsBackToThePathWhenItsSourceDies) {
    LogReceiver listener("L", &m_log);
    LMsgRegistryFromRef ref;
    ASSERT_TRUE(ref.Connect(&listener, "v.w", nullptr));

    // Bound to a source, the reference leaves the node, which prunes itself.
    auto source = std::make_unique<LMsgDistributor>();
    ASSERT_TRUE(ref.BindDirect(source.get(), 0));
    EXPECT_TRUE(ref.IsResolved());
    EXPECT_EQ(m_root->GetChildCount(), m_rootChildren);
    LValueMsg first;
    source->Send(first);
    EXPECT_EQ(listener.heard, 1);
    EXPECT_EQ(listener.lastStamp, &ref);

    source.reset();
    EXPECT_FALSE(ref.IsResolved());
    ASSERT_TRUE(ref.Resolve());
    LMsgRegistryToRef sending;
    ASSERT_TRUE(sending.SetPath("v.w", nullptr));
    LValueMsg second;
    sending.Send(second);
    EXPECT_EQ(listener.heard, 2);
}

TEST_F(LMsgRegistryRefTest, ATwoWayReferenceBindsBothDirections) {
    LogReceiver own("B", &m_log);
    LMsgRegistryBiRef ref;
    ASSERT_TRUE(ref.Connect(&own, "h.i", nullptr));
    LogReceiver other("O", &m_log);
    LMsgRegistryFromRef otherRef;
    ASSERT_TRUE(otherRef.Connect(&other, "h.i", nullptr));

    // Through the node: everything connected at the path hears it, the sender's own side too.
    LValueMsg viaNode;
    ref.Send(viaNode);
    EXPECT_EQ(other.heard, 1);
    EXPECT_EQ(own.heard, 1);
    m_log.clear();
    // Resolving a reference that is already connected must not reconnect it, so the log stays
    // empty.
    EXPECT_TRUE(ref.Resolve());
    EXPECT_EQ(m_log, "");

    // Bound straight to a target and its source.
    auto targetSource = std::make_unique<LMsgDistributor>();
    auto target = std::make_unique<LogReceiver>("T", &m_log);
    // The source feeds the reference's own receiver, and the target hears what the reference
    // sends.
    ASSERT_TRUE(ref.BindDirect(targetSource.get(), target.get(), 0));
    LValueMsg direct;
    ref.Send(direct);
    EXPECT_EQ(target->heard, 1);
    EXPECT_EQ(target->lastStamp, &ref);
    EXPECT_EQ(other.heard, 1);
    LValueMsg back;
    targetSource->Send(back);
    EXPECT_EQ(own.heard, 2);
    EXPECT_EQ(own.lastStamp, &ref);

    // The target goes: the next resolve connects through the path again.
    target.reset();
    // Losing the target alone makes the whole reference unresolved, though its source still lives.
    // Resolve must also leave that source, or the reference would go on hearing it beside the
    // path.
    EXPECT_FALSE(ref.IsResolved());
    ASSERT_TRUE(ref.Resolve());
    EXPECT_FALSE(targetSource->IsConnected(&ref));
    LValueMsg again;
    ref.Send(again);
    EXPECT_EQ(other.heard, 2);
}

TEST_F(LMsgRegistryRefTest, ReferencesWithoutAPathDoNotResolve) {
    LMsgRegistryToRef to;
    LMsgRegistryFromRef from;
    LMsgRegistryBiRef both;
    LMsgRegistryRef* const refs[] = {&to, &from, &both};
    for (LMsgRegistryRef* ref : refs) {
        EXPECT_FALSE(ref->Resolve());
        EXPECT_FALSE(ref->IsResolved());
    }
    EXPECT_FALSE(to.BindDirect(nullptr));
    EXPECT_FALSE(from.BindDirect(nullptr, 0));
    EXPECT_FALSE(both.BindDirect(nullptr, nullptr, 0));
}

} // namespace
