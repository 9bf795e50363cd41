#pragma once

// The shared doubly linked list of objects that live in shared blocks.
//
// Layout of a list with nodes A and B (every arrow is a counted reference):
//
//        head
//          |
//          v
//     +----------+  next   +-----+  next   +-----+
//     | sentinel | ------> |  A  | ------> |  B  | --+
//     |  (flag)  | <------ |     | <------ |     |   |
//     +----------+  prev   +-----+  prev   +-----+   |
//        ^   |                                        |
//        |   +------------------- prev ---------------+ (sentinel.prev = B)
//        +----------------------- next ---------------+ (B.next = sentinel)
//
// Invariants:
// - The nodes form a ring through the sentinel: sentinel.next is the first (oldest) node,
//   sentinel.prev the last (newest). In an empty list both links of the sentinel refer to the
//   sentinel itself.
// - Every link holds a reference, so neighbours keep each other alive and the ring keeps the
//   sentinel alive; a node is freed only after it has been unlinked and every other holder has
//   let go.
// - A node is in at most one list at a time; a node outside every list has both links null.
// - The list itself is not locked; its owner guards it.

#include "system/base/XRef.h"

#include <cstdint>

/// Node base of the objects kept in an `XList<T>`: T derives from `GNode<T>` (as its first
/// base, so that the node and the object share one address) and lives in a shared block whose
/// destroy callback runs its virtual destructor.
template <class T>
class GNode {
public:
    GNode() noexcept = default;
    GNode(const GNode&) = delete;
    GNode& operator=(const GNode&) = delete;

    /// Releases prev first, then next.
    virtual ~GNode() {
        prev.Reset();
        next.Reset();
    }

    /// Allocates a bare node in a shared block for `holder` (links null, flag 0); null when
    /// memory is short.
    static GNode* New(XRef<GNode>& holder) { return holder.New(); }

    /// Returns a holder of a new bare node, or a null holder when memory is short.
    static XRef<GNode> New() {
        XRef<GNode> holder;
        holder.New();
        return holder;
    }

    /// True while the node is linked into a list.
    bool IsLinked() const noexcept { return next || prev; }

    XRef<GNode> next;     ///< Towards the tail; null when not in a list.
    XRef<GNode> prev;     ///< Towards the head; null when not in a list.
    int16_t sentinel = 0; ///< Non-zero for the sentinel node of a list.
};

template <class T>
class XList {
public:
    using Node = GNode<T>;

    /// A list with its sentinel (unless the sentinel could not be allocated; the first push then
    /// tries again).
    XList() { static_cast<void>(Init()); }
    XList(const XList&) = delete;
    XList& operator=(const XList&) = delete;

    /// Clears the list, then releases the head.
    ~XList() { Clear(); }

    /// Clears the list and creates a fresh sentinel; true when a sentinel exists afterwards.
    bool Init() {
        Clear();
        return GetStorage() != nullptr;
    }

    /// Returns the sentinel, creating it when the list has none; null when memory is short.
    Node* GetStorage() {
        if (!m_head) {
            XRef<Node> sentinel = Node::New();
            if (!sentinel) {
                return nullptr;
            }
            sentinel->sentinel = 1;
            sentinel->next = sentinel;
            sentinel->prev = sentinel;
            m_head.MoveFrom(sentinel);
        }
        return m_head.Get();
    }

    /// Appends `node` after the last node. Fails for a null node, a node that is still linked
    /// into a list (pushing it would corrupt both lists), or when the sentinel cannot be made.
    [[nodiscard]] bool PushTail(const XRef<T>& node) {
        XRef<Node> n = node;
        if (!n || n->IsLinked()) {
            return false;
        }
        Node* s = GetStorage();
        if (s == nullptr || !s->prev) {
            return false;
        }
        XRef<Node> last = s->prev;
        last->next = n;
        s->prev = n;
        n->next = XRef<Node>::FromPayload(s);
        n->prev.MoveFrom(last);
        ++m_count;
        return true;
    }

    /// Inserts `node` before the first node; fails as PushTail does.
    [[nodiscard]] bool PushHead(const XRef<T>& node) {
        XRef<Node> n = node;
        if (!n || n->IsLinked()) {
            return false;
        }
        Node* s = GetStorage();
        if (s == nullptr || !s->next) {
            return false;
        }
        XRef<Node> first = s->next;
        s->next = n;
        first->prev = n;
        n->next.MoveFrom(first);
        n->prev = XRef<Node>::FromPayload(s);
        ++m_count;
        return true;
    }

    /// Unlinks and returns the first node; null when the list is empty.
    XRef<T> PopHead() {
        Node* s = m_head.Get();
        if (m_count <= 0 || s == nullptr || !s->next || s->next == s) {
            return XRef<T>();
        }
        XRef<Node> first = s->next;
        XRef<Node> after = first->next;
        if (!after) {
            return XRef<T>();
        }
        after->prev = m_head;
        s->next.MoveFrom(after);
        first->next.Reset();
        first->prev.Reset();
        --m_count;
        return XRef<T>::StaticCast(first);
    }

    /// Unlinks `node`. Fails for a null node, an unlinked node or an empty list. The node's
    /// membership in this particular list is not checked.
    [[nodiscard]] bool Remove(const XRef<T>& node) {
        XRef<Node> n = node;
        if (m_count <= 0 || !n || !n->next || !n->prev) {
            return false;
        }
        n->next->prev = n->prev;
        n->prev->next = n->next;
        n->next.Reset();
        n->prev.Reset();
        --m_count;
        return true;
    }

    /// The last node, or null when the list is empty or has no sentinel.
    XRef<T> Last() const {
        Node* s = m_head.Get();
        if (s == nullptr || !s->prev || s->prev == s) {
            return XRef<T>();
        }
        return XRef<T>::StaticCast(s->prev);
    }

    /// Steps `node` to its prev neighbour; the holder becomes null at the sentinel or when the
    /// node is not linked. A walk from the newest node to the oldest is Last, then Prev until the
    /// holder is null.
    void Prev(XRef<T>& node) const {
        if (!node) {
            return;
        }
        const XRef<Node>& p = static_cast<Node*>(node.Get())->prev;
        if (!p || p->sentinel != 0) {
            node.Reset();
            return;
        }
        node = XRef<T>::StaticCast(p);
    }

    /// Unlinks every node and drops the sentinel; count 0. Nodes that nobody else holds are
    /// freed on the way; nodes held elsewhere survive with both links null.
    void Clear() {
        XRef<Node> cur = m_head;
        while (cur) {
            cur->prev.Reset();
            XRef<Node> following;
            following.MoveFrom(cur->next);
            cur.MoveFrom(following);
        }
        m_head.Reset();
        m_count = 0;
    }

    int32_t GetCount() const noexcept { return m_count; }
    bool IsEmpty() const noexcept { return m_count == 0; }

    /// The sentinel, or null (for tests and walkers).
    const XRef<Node>& GetHead() const noexcept { return m_head; }

private:
    XRef<Node> m_head;
    int32_t m_count = 0;
};
