#pragma once

// The intrusive doubly linked list of plain pointers.
//
// The list header holds two pseudo-nodes that serve as head and tail sentinels:
//
//     head pseudo-node        real nodes            tail pseudo-node
//     { next: A, prev: 0 } <-> A <-> B <-> ... <-> { next: 0, prev: last }
//
// Invariants:
// - The first real node's prev is the head pseudo-node; the last real node's next is the tail
//   pseudo-node. The list is empty exactly when the head pseudo-node's next is the tail
//   pseudo-node.
// - A forward walk starts at the first node and visits nodes while their next is not null; a
//   backward walk starts at the last node and visits nodes while their prev is not null.
// - A node counts as linked while its next is not null. Unlink, Unhook and RemoveHead join the
//   neighbours but leave the node's own links as they were, so such a node still tests as linked.
// - Nothing is counted, allocated or locked; the owner of a list guards it.

#include <cstdint>

class LNode {
public:
    /// A new node is unlinked.
    LNode() noexcept = default;

    /// A copy of a listed object is not in any list.
    LNode(const LNode&) noexcept {}
    LNode& operator=(const LNode&) noexcept { return *this; }

    /// A destroyed member leaves its list.
    ~LNode() { Unlink(); }

    /// next = prev = null.
    void ClearLink() noexcept {
        next = nullptr;
        prev = nullptr;
    }

    /// When linked, joins the neighbours; the node's own links keep their old values.
    void Unlink() noexcept {
        if (next != nullptr) {
            Unhook();
        }
    }

    /// Joins the neighbours without the linked test; the node must be linked.
    void Unhook() noexcept {
        next->prev = prev;
        prev->next = next;
    }

    /// When linked, joins the neighbours and clears both links.
    void Remove() noexcept {
        if (next != nullptr) {
            Unhook();
            ClearLink();
        }
    }

    /// Links `other` right after this node; returns `other`.
    LNode* InsertAfter(LNode* other) noexcept {
        other->next = next;
        other->prev = this;
        next->prev = other;
        next = other;
        return other;
    }

    bool IsLinked() const noexcept { return next != nullptr; }

    LNode* next = nullptr;
    LNode* prev = nullptr;
};

/// Links `node` right before `before`; returns `node`.
LNode* ListInsertBefore(LNode* node, LNode* before) noexcept;

/// Joins a linked `node` out of its list (links not cleared), then links it before `before`.
LNode* ListMoveBefore(LNode* node, LNode* before) noexcept;

/// A node of an intrusive list of objects of type T that derive from it.
template <class T, class U>
class TSafeNodeM : public LNode {
public:
    /// The object of a node of this kind.
    static T* FromNode(LNode* node) noexcept {
        return static_cast<T*>(static_cast<TSafeNodeM*>(node));
    }
};

template <class T>
class TSafeNode : public TSafeNodeM<T, T> {};

class LList {
public:
    LList() noexcept { Init(); }
    LList(const LList&) = delete;
    LList& operator=(const LList&) = delete;

    /// Detaches every member, so that no member points into a dead list.
    ~LList();

    /// Makes the list empty without touching former members.
    void Init() noexcept;

    /// Links `node` at the tail; returns it.
    LNode* AddTail(LNode* node) noexcept;

    /// Joins a linked `node` out first (links not cleared), then links it at the tail.
    LNode* MoveToTail(LNode* node) noexcept;

    /// Joins the first node out (its links keep their old values) and returns it; null when the
    /// list is empty.
    LNode* RemoveHead() noexcept;

    /// Clears next and prev of every real node and leaves the list empty.
    void DetachAll() noexcept;

    bool IsEmpty() const noexcept { return m_head.next->next == nullptr; }

    /// The first node of a forward walk: the first real node, or the tail pseudo-node (whose next
    /// is null) when the list is empty.
    LNode* GetHead() const noexcept { return m_head.next; }

    /// The first node of a backward walk: the last real node, or the head pseudo-node (whose
    /// prev is null) when the list is empty.
    LNode* GetTailPrev() const noexcept { return m_tail.prev; }

    /// The first real node, or null.
    LNode* First() const noexcept { return IsEmpty() ? nullptr : m_head.next; }

    /// The real node after `node`, or null at the end.
    static LNode* NextOf(const LNode* node) noexcept {
        return node->next != nullptr && node->next->next != nullptr ? node->next : nullptr;
    }

private:
    LNode m_head;
    LNode m_tail;
};
