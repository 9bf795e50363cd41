/*
 * Checks XList, a ring of reference-counted nodes closed by a sentinel. Neighbours hold each other
 * by counted references, so linked nodes form cycles, and they are freed only once the list breaks
 * those links on pop, remove, clear or destruction. The link state sits in the node itself, which
 * is how a push can refuse a node that is already linked. Item logs its name when it dies, so the
 * tests see both whether and in what order nodes are freed.
 */
#include "system/base/XList.h"

#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The log is static and shared by all tests, so the fixture clears it before each one.
struct Item : GNode<Item> {
    static inline std::vector<std::string> destroyed;
    ~Item() override { destroyed.push_back(name); }
    std::string name;

    static XRef<Item> Make(const char* n) {
        XRef<Item> item;
        item.New()->name = n;
        return item;
    }
};

class XListTest : public ::testing::Test {
protected:
    void SetUp() override { Item::destroyed.clear(); }

    // Follows the prev links from the tail; Prev replaces the holder with the node before it and
    // leaves it null after the first node, which ends the loop.
    static std::vector<std::string> Backward(const XList<Item>& list) {
        std::vector<std::string> names;
        for (XRef<Item> it = list.Last(); it; list.Prev(it)) {
            names.push_back(it->name);
        }
        return names;
    }
};

// An empty list is a sentinel whose links both point to itself. Those links are counted
// references, so the sentinel keeps itself alive until Clear breaks them; Init can then make a new
// one.
TEST_F(XListTest, NewListHasASelfLinkedSentinel) {
    XList<Item> list;
    const XRef<GNode<Item>>& s = list.GetHead();
    ASSERT_TRUE(s);
    EXPECT_NE(s->sentinel, 0);
    EXPECT_EQ(s->next.Get(), s.Get());
    EXPECT_EQ(s->prev.Get(), s.Get());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.PopHead().IsNull());
    EXPECT_TRUE(list.Last().IsNull());
    list.Clear();
    EXPECT_TRUE(list.GetHead().IsNull()) << "Clear frees the sentinel";
    EXPECT_TRUE(list.Init());
}

TEST_F(XListTest, PushTailIsFirstInFirstOut) {
    XList<Item> list;
    ASSERT_TRUE(list.PushTail(Item::Make("A")));
    ASSERT_TRUE(list.PushTail(Item::Make("B")));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Backward(list), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(list.PopHead()->name, "A");
    EXPECT_EQ(list.PopHead()->name, "B");
    EXPECT_TRUE(list.PopHead().IsNull());
    // Each popped holder is a temporary that dies with its statement, so the nodes are freed in
    // the order they were popped.
    EXPECT_EQ(Item::destroyed, (std::vector<std::string>{"A", "B"}));
}

TEST_F(XListTest, PushHeadIsLastInFirstOut) {
    XList<Item> list;
    ASSERT_TRUE(list.PushHead(Item::Make("A")));
    ASSERT_TRUE(list.PushHead(Item::Make("B")));
    EXPECT_EQ(list.PopHead()->name, "B");
    EXPECT_EQ(list.PopHead()->name, "A");
}

// A pop has to null both links. They are what marks a node as linked, and a leftover one would
// make the second push fail.
TEST_F(XListTest, PoppedNodeIsUnlinkedAndCanBePushedAgain) {
    XList<Item> list;
    XRef<Item> a = Item::Make("A");
    ASSERT_TRUE(list.PushTail(a));
    EXPECT_EQ(a.GetRefCount(), 3) << "the caller and both neighbour links";
    XRef<Item> popped = list.PopHead();
    EXPECT_EQ(popped.Get(), a.Get());
    EXPECT_TRUE(popped->next.IsNull());
    EXPECT_TRUE(popped->prev.IsNull());
    EXPECT_TRUE(list.PushTail(popped));
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(XListTest, LinkedNodeCannotJoinASecondList) {
    XList<Item> first;
    XList<Item> second;
    XRef<Item> a = Item::Make("A");
    ASSERT_TRUE(first.PushTail(a));
    EXPECT_FALSE(second.PushTail(a));
    EXPECT_FALSE(second.PushHead(a));
    EXPECT_FALSE(first.PushTail(a)) << "not even twice into the same list";
    EXPECT_EQ(first.GetCount(), 1);
    EXPECT_EQ(second.GetCount(), 0);
    EXPECT_FALSE(first.PushTail(XRef<Item>())) << "a null node";
}

// A node without links is refused and the count stays at 3. After b is removed, only the caller's
// reference to it remains, so neither former neighbour still points to it.
TEST_F(XListTest, RemoveUnlinksOnlyLinkedNodes) {
    XList<Item> list;
    XRef<Item> a = Item::Make("A");
    XRef<Item> b = Item::Make("B");
    XRef<Item> c = Item::Make("C");
    ASSERT_TRUE(list.PushTail(a));
    ASSERT_TRUE(list.PushTail(b));
    ASSERT_TRUE(list.PushTail(c));
    XRef<Item> loose = Item::Make("loose");
    EXPECT_FALSE(list.Remove(loose));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.Remove(b));
    EXPECT_FALSE(list.Remove(b)) << "already unlinked";
    EXPECT_EQ(Backward(list), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(b.GetRefCount(), 1);
}

// A and C have no holder but the list and die front to back. The held node survives, but with its
// links cleared, so it neither keeps former neighbours alive nor points to them.
TEST_F(XListTest, ClearFreesUnheldNodesAndUnlinksHeldOnes) {
    XRef<Item> held = Item::Make("held");
    {
        XList<Item> list;
        ASSERT_TRUE(list.PushTail(Item::Make("A")));
        ASSERT_TRUE(list.PushTail(held));
        ASSERT_TRUE(list.PushTail(Item::Make("C")));
        list.Clear();
        EXPECT_EQ(Item::destroyed, (std::vector<std::string>{"A", "C"}));
        EXPECT_EQ(list.GetCount(), 0);
    }
    EXPECT_TRUE(held->next.IsNull());
    EXPECT_TRUE(held->prev.IsNull());
    EXPECT_EQ(held.GetRefCount(), 1);
}

// Dropping the reference to the sentinel alone would free nothing, as the neighbour links keep the
// ring alive; the destructor has to undo them.
TEST_F(XListTest, DestroyingAListFreesItsNodes) {
    {
        XList<Item> list;
        for (const char* n : {"A", "B", "C"}) {
            ASSERT_TRUE(list.PushTail(Item::Make(n)));
        }
    }
    EXPECT_EQ(Item::destroyed.size(), 3u);
}

TEST_F(XListTest, SentinelIsMadeOnFirstPushWhenItFailedBefore) {
    XRef<Item> a = Item::Make("A");
    // The list must be built while allocation fails and still be used after the limit ends, so it
    // lives behind a pointer declared outside that scope.
    std::unique_ptr<XList<Item>> list;
    {
        ScopedAllocationLimit limit(0);
        list = std::make_unique<XList<Item>>();
        EXPECT_TRUE(list->GetHead().IsNull());
        // The constructor cannot report the missing sentinel, so the push does. The node stays
        // unlinked, and the same push works once memory is available.
        EXPECT_FALSE(list->PushTail(a));
    }
    EXPECT_TRUE(list->PushTail(a));
    EXPECT_EQ(list->Last().Get(), a.Get());
}

} // namespace
