/*
 * Checks a doubly linked list whose links sit inside the entries themselves, so the list joins
 * objects that live on the stack and does not own them. Two helpers walk it from either end, which
 * shows whether the next and prev links agree after an insertion, move or removal. Lifetimes
 * matter on both sides: a destroyed entry leaves its list, and a destroyed list detaches the
 * entries still in it.
 */
#include "system/base/LList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Entry : TSafeNode<Entry> {
    explicit Entry(int v) : value(v) {}
    int value;
};

std::vector<int> Forward(const LList& list) {
    std::vector<int> values;
    // The walk ends at a node without a successor, which is an end marker and not an Entry, so it
    // must not reach FromNode. In an empty list GetHead already gives that marker.
    for (LNode* n = list.GetHead(); n->next != nullptr; n = n->next) {
        values.push_back(Entry::FromNode(n)->value);
    }
    return values;
}

std::vector<int> Backward(const LList& list) {
    std::vector<int> values;
    // The mirror image: the marker at the front is the node without a predecessor.
    for (LNode* n = list.GetTailPrev(); n->prev != nullptr; n = n->prev) {
        values.push_back(Entry::FromNode(n)->value);
    }
    return values;
}

TEST(LListTest, EmptyListWalksNothing) {
    LList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_TRUE(Forward(list).empty());
    EXPECT_TRUE(Backward(list).empty());
}

TEST(LListTest, WalksInBothDirections) {
    LList list;
    Entry a(1), b(2), c(3);
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&c);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Backward(list), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.First(), &a);
    // NextOf reports null after the last entry, where the raw next link would lead to the end
    // marker.
    EXPECT_EQ(LList::NextOf(&c), nullptr);
}

TEST(LListTest, RemovalsThatKeepTheNodesLinks) {
    LList list;
    Entry a(1), b(2), c(3);
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&c);
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_TRUE(a.IsLinked()) << "RemoveHead leaves the node's links as they were";
    EXPECT_EQ(a.next, &b);
    // With a gone, b is first; taking it out leaves only c in the list, though b still counts as
    // linked.
    b.Unlink();
    EXPECT_TRUE(b.IsLinked());
    EXPECT_EQ(Forward(list), std::vector<int>{3});
    c.Remove();
    EXPECT_FALSE(c.IsLinked());
    EXPECT_TRUE(list.IsEmpty());
    Entry loose(4);
    loose.Remove(); // does nothing on an unlinked node
    EXPECT_FALSE(loose.IsLinked());
    // Nodes joined out with their links kept would join their former neighbours again when
    // destroyed; their owner clears them first.
    a.ClearLink();
    b.ClearLink();
}

TEST(LListTest, InsertAndMove) {
    LList list;
    Entry a(1), b(2), c(3), d(4);
    list.AddTail(&a);
    list.AddTail(&c);
    a.InsertAfter(&b);
    // b went in after a, giving 1, 2, 3; d before a makes it 4, 1, 2, 3.
    ListInsertBefore(&d, &a);
    EXPECT_EQ(Forward(list), (std::vector<int>{4, 1, 2, 3}));
    list.MoveToTail(&c);
    EXPECT_EQ(Forward(list), (std::vector<int>{4, 1, 2, 3}))
        << "moving the last node keeps the order";
    list.MoveToTail(&d);
    // Moving d to the tail gave 1, 2, 3, 4; b before a turns that into 2, 1, 3, 4.
    ListMoveBefore(&b, &a);
    EXPECT_EQ(Forward(list), (std::vector<int>{2, 1, 3, 4}));
    EXPECT_EQ(Backward(list), (std::vector<int>{4, 3, 1, 2}));
}

TEST(LListTest, DestroyedMemberLeavesItsList) {
    LList list;
    Entry a(1), c(3);
    list.AddTail(&a);
    {
        // Ends its life between a and c, so its destructor has to join those two.
        Entry b(2);
        list.AddTail(&b);
        list.AddTail(&c);
    }
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 3}));
}

TEST(LListTest, DetachAllUnlinksEveryMember) {
    // Declared outside the block so that both entries outlive the list.
    Entry a(1), b(2);
    {
        LList list;
        list.AddTail(&a);
        list.AddTail(&b);
        list.DetachAll();
        EXPECT_FALSE(a.IsLinked());
        EXPECT_FALSE(b.IsLinked());
        EXPECT_TRUE(list.IsEmpty());
        list.AddTail(&a);
    } // the list's destruction detaches a, so a's own destruction touches no dead list
    EXPECT_FALSE(a.IsLinked());
}

} // namespace
