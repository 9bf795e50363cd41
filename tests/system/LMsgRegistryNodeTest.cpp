#include "system/messages/LMsgRegistryNode.h"

#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueMsg.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/LogReceiver.h"
#include "tests/support/RegistryFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using LMsgRegistryNodeTest = RegistryFixture;

TEST_F(LMsgRegistryNodeTest, FindOrCreateFromTheRoot) {
    std::vector<XRef<LMsgRegistryNode>> held(1);
    LMsgRegistryNode* max = m_root->FindOrCreate("Converter.max", held[0]);
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(held[0], max);
    LMsgRegistryNode* converter = max->GetParent();
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->GetParent(), m_root);

    struct Case {
        const char* path;
        const char* found; // the path of the node found, read from the root
    };
    const Case cases[] = {
        {"converter.MAX", "Converter.max"},   // segments match without regard to case
        {"Converter.maxx", "Converter.maxx"}, // a longer name is a new sibling
        {"Converter..max", "Converter..max"}, // a child whose name begins with the point
        {".Converter", "Converter"},          // a leading point is skipped at the root
        {"Converter.max.", "Converter.max"},  // a point after the last segment is ignored
        {"", ""},                             // the root itself
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path == nullptr ? "(null)" : c.path);
        XRef<LMsgRegistryNode> out;
        LMsgRegistryNode* node = m_root->FindOrCreate(c.path, out);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(PathOf(node), c.found);
        // The root lives for ever and is not counted; every other node is held by `out`.
        EXPECT_EQ(out, node == m_root ? nullptr : node);
        held.push_back(out);
    }
    EXPECT_EQ(held[1], max);
    EXPECT_EQ(converter->GetChildCount(), 3);
    EXPECT_EQ(converter->GetChild(0), max);

    // Nothing uses the nodes: they go with the last reference.
    held.clear();
}

TEST_F(LMsgRegistryNodeTest, FindOrCreateFromANodeStartsWithItsName) {
    XRef<LMsgRegistryNode> held;
    LMsgRegistryNode* converter = m_root->FindOrCreate("Converter", held);
    ASSERT_NE(converter, nullptr);
    struct Case {
        const char* path;
        const char* found; // null: no node
    };
    const Case cases[] = {
        {"Converter.max", "Converter.max"},
        {"CONVERTER", "Converter"},
        {"max", nullptr},
        {"Conv", nullptr},
        {"Converterx.max", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path == nullptr ? "(null)" : c.path);
        XRef<LMsgRegistryNode> out;
        LMsgRegistryNode* node = converter->FindOrCreate(c.path, out);
        if (c.found == nullptr) {
            EXPECT_EQ(node, nullptr);
            EXPECT_EQ(out, nullptr);
        } else {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(PathOf(node), c.found);
        }
    }
    EXPECT_EQ(converter->GetChildCount(), 0);
}

TEST_F(LMsgRegistryNodeTest, EmptyNodesPruneThemselves) {
    LogReceiver deep("D", &m_log);
    LogReceiver sibling("S", &m_log);
    ASSERT_TRUE(m_root->ConnectReceiverAt(&deep, "a.b.c", 0));
    ASSERT_TRUE(m_root->ConnectReceiverAt(&sibling, "a.x", 0));
    EXPECT_EQ(m_root->GetChildCount(), m_rootChildren + 1);
    auto* c = static_cast<LMsgRegistryNode*>(deep.GetSource(0));
    EXPECT_EQ(PathOf(c), "a.b.c");
    LMsgRegistryNode* a = c->GetParent()->GetParent();
    EXPECT_EQ(a->GetChildCount(), 2);

    // "a.b.c" and "a.b" go; "a" stays for its other child.
    deep.DisconnectAll();
    EXPECT_EQ(a->GetChildCount(), 1);
    EXPECT_EQ(PathOf(a->GetChild(0)), "a.x");

    sibling.DisconnectAll();
    EXPECT_EQ(m_root->GetChildCount(), m_rootChildren);

    // A node also lives while it is the receiver of a source.
    LMsgSourceSR source;
    ASSERT_TRUE(m_root->ConnectSourceAt(&source, "p.q"));
    EXPECT_EQ(PathOf(static_cast<LMsgRegistryNode*>(source.GetReceiver())), "p.q");
    source.Drop();
    EXPECT_EQ(m_root->GetChildCount(), m_rootChildren);
}

TEST_F(LMsgRegistryNodeTest, ConnectBothUndoesTheFirstHalf) {
    LogReceiver receiver("R", &m_log);
    LogReceiver taken("T", &m_log);
    LMsgSourceSR source;
    class RefusingSource : public LMsgSourceSR {
    public:
        bool Connect(LMsgReceiverInterface*, int32_t) override { return false; }
    } refusing;
    EXPECT_FALSE(m_root->ConnectBothAt(&refusing, &receiver, "both.way", 0));
    EXPECT_EQ(receiver.GetSourceCount(), 0);
    EXPECT_EQ(m_log, "+R -R");

    ASSERT_TRUE(m_root->ConnectBothAt(&source, &taken, "both.way", 0));
    LValueMsg message;
    source.Send(message);
    EXPECT_EQ(taken.heard, 1);
    // The node passes the message on with its own stamp.
    const LMsgSourceID* node = static_cast<LMsgRegistryNode*>(source.GetReceiver());
    EXPECT_EQ(taken.lastStamp, node);
}

TEST_F(LMsgRegistryNodeTest, AnExhaustedHeapLeavesNothingBehind) {
    LogReceiver receiver("R", &m_log);
    bool connected = false;
    for (int32_t allowed = 0; !connected && allowed < 64; ++allowed) {
        SCOPED_TRACE(allowed);
        {
            ScopedAllocationLimit limit(allowed);
            connected = m_root->ConnectReceiverAt(&receiver, "m.n.o", 0);
        }
        if (!connected) {
            EXPECT_EQ(m_root->GetChildCount(), m_rootChildren);
            EXPECT_EQ(receiver.GetSourceCount(), 0);
        }
    }
    ASSERT_TRUE(connected);
    receiver.DisconnectAll();
}

// A node with many children (kept in an index by name) finds each by its segment in any case,
// keeps the survivors in order of creation as children go in any order, and makes a child anew
// for a name that went.
TEST_F(LMsgRegistryNodeTest, ManyChildrenAreFoundByName) {
    constexpr int kCount = 3 * LMsgRegistryNode::kIndexedFrom;
    std::vector<std::unique_ptr<LogReceiver>> receivers;
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i) {
        // Names that differ in case only from other paths, and some that begin with a point.
        names.push_back((i % 5 == 0 ? ".Child" : "Child") + std::to_string(i));
        receivers.push_back(std::make_unique<LogReceiver>(names.back(), &m_log));
        ASSERT_TRUE(
            m_root->ConnectReceiverAt(receivers.back().get(), ("many." + names.back()).c_str(), 0));
    }
    XRef<LMsgRegistryNode> held;
    LMsgRegistryNode* many = m_root->FindOrCreate("MANY", held);
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(many->GetChildCount(), kCount);
    auto expectChildren = [&](const std::vector<int>& alive) {
        ASSERT_EQ(many->GetChildCount(), static_cast<int32_t>(alive.size()));
        for (size_t k = 0; k < alive.size(); ++k) {
            const auto i = static_cast<size_t>(alive[k]);
            LMsgRegistryNode* child = many->GetChild(static_cast<int32_t>(k));
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(PathOf(child), "many." + names[i]);
            XRef<LMsgRegistryNode> out;
            std::string upper = "MANY." + names[i];
            for (char& c : upper) {
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            }
            EXPECT_EQ(m_root->FindOrCreate(upper.c_str(), out), child) << upper;
        }
    };
    std::vector<int> alive(kCount);
    for (int i = 0; i < kCount; ++i) {
        alive[static_cast<size_t>(i)] = i;
    }
    expectChildren(alive);
    // Every third child goes, then the others from the newest, a few at a time.
    for (int i = 0; i < kCount; i += 3) {
        receivers[static_cast<size_t>(i)]->DisconnectAll();
        std::erase(alive, i);
    }
    expectChildren(alive);
    while (alive.size() > 2) {
        for (int k = 0; k < 5 && alive.size() > 2; ++k) {
            receivers[static_cast<size_t>(alive.back())]->DisconnectAll();
            alive.pop_back();
        }
        expectChildren(alive);
    }
    // A name that went is made anew, after the survivors.
    XRef<LMsgRegistryNode> again;
    LMsgRegistryNode* child = m_root->FindOrCreate(("many." + names[0]).c_str(), again);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(many->GetChildCount(), 3);
    EXPECT_EQ(many->GetChild(2), child);
    again.Reset();
    for (const int i : alive) {
        receivers[static_cast<size_t>(i)]->DisconnectAll();
    }
    EXPECT_EQ(many->GetChildCount(), 0);
}

// The child that makes a node's children many enough for their index: whichever allocation
// fails, nothing is left behind and the other children are still found.
TEST_F(LMsgRegistryNodeTest, TheChildThatStartsTheIndexMayFail) {
    std::vector<std::unique_ptr<LogReceiver>> receivers;
    for (int i = 0; i < LMsgRegistryNode::kIndexedFrom - 1; ++i) {
        receivers.push_back(std::make_unique<LogReceiver>("R", &m_log));
        ASSERT_TRUE(m_root->ConnectReceiverAt(receivers.back().get(),
                                              ("node.c" + std::to_string(i)).c_str(), 0));
    }
    XRef<LMsgRegistryNode> held;
    LMsgRegistryNode* node = m_root->FindOrCreate("node", held);
    ASSERT_NE(node, nullptr);
    LogReceiver last("L", &m_log);
    for (int32_t failing = 0;; ++failing) {
        SCOPED_TRACE(failing);
        bool connected = false;
        bool failed = false;
        {
            ScopedAllocationFailure failure(failing);
            connected = m_root->ConnectReceiverAt(&last, "node.last", 0);
            failed = failure.Failed();
        }
        EXPECT_EQ(connected, !failed);
        EXPECT_EQ(node->GetChildCount(), LMsgRegistryNode::kIndexedFrom - (connected ? 0 : 1));
        for (int i = 0; i < LMsgRegistryNode::kIndexedFrom - 1; ++i) {
            XRef<LMsgRegistryNode> out;
            LMsgRegistryNode* child =
                node->FindOrCreate(("node.c" + std::to_string(i)).c_str(), out);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(child->GetReceiverCount(), 1);
        }
        if (connected) {
            break;
        }
    }
    last.DisconnectAll();
    for (const auto& receiver : receivers) {
        receiver->DisconnectAll();
    }
}

TEST_F(LMsgRegistryNodeTest, ANodeOutlivesTheDeliveryThatEmptiesIt) {
    LMsgRegistryToRef sender;
    LMsgRegistryFromRef listenerRef;
    LogReceiver listener("L", &m_log);
    ASSERT_TRUE(listenerRef.Connect(&listener, "x.y", nullptr));
    ASSERT_TRUE(sender.SetPath("x.y", nullptr));

    // The listener drops both users of "x.y" while the node is delivering to it.
    int32_t childrenDuringDelivery = -1;
    listener.reaction = [&](LMsg&) {
        sender.Unresolve();
        listenerRef.Unresolve();
        childrenDuringDelivery = m_root->GetChildCount();
    };
    LValueMsg message;
    sender.Send(message);
    EXPECT_EQ(listener.heard, 1);
    EXPECT_EQ(childrenDuringDelivery, m_rootChildren + 1);
    EXPECT_EQ(message.GetSenderStamp(), nullptr);
    EXPECT_EQ(m_root->GetChildCount(), m_rootChildren);
}

} // namespace
