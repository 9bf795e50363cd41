#pragma once

// A node of the message registry: a global tree of named nodes addressed by dotted paths whose
// segments are matched without regard to case, such as "Converter.max".
//
//     root ("")
//      +-- "Converter"
//      |     +-- "max"          <- value handler, controls' references
//      |     +-- "smart"
//      |           +-- "interpolate"
//      +-- "SuperPreview"
//
// Each node is both a receiver and a distributor: whatever reaches a node is passed on, stamped
// with the node's identity, to every receiver connected to it. The one exception is the
// register-dependants message of a value handler applied in a change transaction: the node
// takes it and enrols its ancestors, up to the root, as listeners of the transaction.
//
// Invariants:
// - The root lives in static storage, has an empty name and no parent, and is never destroyed.
//   Every other node lives in a shared block (NewMsgRegistryNode) and knows that block
//   (selfRef, which counts nothing).
// - A node in a shared block holds keepAlive, one counted reference to its own block, exactly
//   while it has a child, a recorded source or a connected receiver. When the last of these goes
//   and nobody else holds a reference, the node destroys itself and removes itself from its
//   parent, which may prune itself the same way; paths whose last user disconnects leave no
//   trace.
// - While its Receive or a connect or disconnect of its receivers runs, a node holds one more
//   counted reference on itself, so a receiver that removes the node's last user during the
//   delivery cannot destroy the node under the running call; the node goes when the call ends.
// - parent is the node this node is a child of, or null for the root and for a detached node;
//   children are in order of creation. No two children match the same path (a child is made
//   only when none matches), so a search finds at most one.
// - Storage of the children: `m_children` in order of creation, with null where a child was
//   removed; `m_childCount` counts the others, and each child knows its slot
//   (`m_slotInParent`), so a removal neither searches nor moves the others. The nulls are given
//   back once they are at least as many as the children. From kIndexedFrom children on,
//   `m_childIndex` holds them by the hash of their folded names, so a path segment finds its
//   child without a scan; without it the children are searched from the newest.
// - Used on the user-interface thread only; nothing is locked.

#include "system/base/XAString.h"
#include "system/base/XArray.h"
#include "system/base/XPointerTable.h"
#include "system/base/XRef.h"
#include "system/messages/LMsgDistributor.h"
#include "system/messages/LMsgReceiverMS.h"
#include "system/messages/LRegisterValueDependantsMsgDecoder.h"

#include <cstdint>

class LChangeListenersInterface;

class LMsgRegistryNode : public LMsgReceiverMS,
                         public LMsgDistributor,
                         public LRegisterValueDependantsMsgDecoder {
public:
    /// An empty node without a block: the root, or a node its owner keeps alive (it never
    /// destroys itself). Nodes of the tree come from NewMsgRegistryNode.
    LMsgRegistryNode() noexcept = default;

    /// Removes the node from its parent (which may prune the parent), detaches the remaining
    /// children, then disconnects all its receivers and all its sources.
    ~LMsgRegistryNode() override;

    /// A register-dependants message goes to OnRegisterDependants; any other message is passed
    /// on to all receivers of the node, stamped with the node's identity. Always true.
    bool Receive(LMsg& message) override;

    /// JoinAncestorsAsListeners with the message's change context.
    void OnRegisterDependants(LRegisterValueDependantsMsg& message) override;

    /// Adds the node's ancestors, from the parent up to and including the root, to the pending
    /// listeners of `context`; the walk stops at the first ancestor the context refuses (one
    /// already listening, or a context that is not active). The node itself is not added. A
    /// null context adds nobody.
    void JoinAncestorsAsListeners(LChangeListenersInterface* context);

    /// Records the source and takes keepAlive.
    bool OnConnect(LMsgSourceInterface* source) override;

    /// Forgets the source and releases keepAlive when the node falls empty.
    void OnDisconnect(LMsgSourceInterface* source) override;

    /// The distributor's connect and disconnect, for receivers of the node (ConnectReceiver,
    /// DisconnectReceiver).
    bool Connect(LMsgReceiverInterface* receiver, int32_t priority) override {
        return ConnectReceiver(receiver, priority);
    }
    bool Disconnect(LMsgReceiverInterface* receiver) override {
        return DisconnectReceiver(receiver);
    }

    /// Connects a receiver to the node's distributor (LMsgDistributor::Connect) and updates
    /// keepAlive.
    bool ConnectReceiver(LMsgReceiverInterface* receiver, int32_t priority);

    /// Disconnects a receiver from the node's distributor and updates keepAlive; the node may be
    /// gone when this returns.
    bool DisconnectReceiver(LMsgReceiverInterface* receiver);

    /// Finds the node named by `path`, read from this node: from the root the whole path names
    /// the node; from any other node the first segment must be this node's own name. One '.'
    /// after a segment is skipped, so a point after the last segment (or, at the root, before the
    /// first) is ignored; two points in a row make a segment that begins with a point. Missing
    /// nodes are created. Returns the node with `out` holding a counted reference to it (null for
    /// the root, which lives for ever), or null when the first segment does not match this node,
    /// or when a node or its name cannot be allocated (nothing is left behind then).
    LMsgRegistryNode* FindOrCreate(const char* path, XRef<LMsgRegistryNode>& out);

    /// Finds or creates the node of `path` and connects `receiver` to it with `priority`.
    /// Returns success; a node created for nothing prunes itself again.
    bool ConnectReceiverAt(LMsgReceiverInterface* receiver, const char* path, int32_t priority);

    /// Finds or creates the node of `path` and connects it as a receiver of `source` with
    /// priority 0. Returns success.
    bool ConnectSourceAt(LMsgSourceInterface* source, const char* path);

    /// Finds or creates the node of `path`, connects `receiver` to it with `priority`, then
    /// connects the node as a receiver of `source` with priority 0; when that fails the receiver
    /// is disconnected again. Returns success.
    bool ConnectBothAt(LMsgSourceInterface* source, LMsgReceiverInterface* receiver,
                       const char* path, int32_t priority);

    /// True when the path starts with this node's name, compared through the case-folding table,
    /// followed by the end of the text or a '.'. The root (empty name) matches any path, null
    /// included; any other node matches no null path.
    [[nodiscard]] bool MatchSegment(const char* path) const noexcept;

    /// The node's own path segment; empty for the root.
    [[nodiscard]] const XAString<char>& GetName() const noexcept { return m_name; }

    /// The parent, or null for the root and a detached node.
    [[nodiscard]] LMsgRegistryNode* GetParent() const noexcept { return m_parent; }

    /// Number of children.
    [[nodiscard]] int32_t GetChildCount() const noexcept { return m_childCount; }

    /// Child `index` in order of creation; null outside 0 .. count - 1.
    [[nodiscard]] LMsgRegistryNode* GetChild(int32_t index) const noexcept;

    /// The number of children from which they are kept in an index by name.
    static constexpr int32_t kIndexedFrom = 16;

private:
    friend XRef<LMsgRegistryNode> NewMsgRegistryNode() noexcept;

    // The child that matches the path `rest` (not empty), or null.
    [[nodiscard]] LMsgRegistryNode* FindChild(const char* rest) const noexcept;

    // A counted reference to this node's own block; null for a node without a block and for a
    // node being destroyed.
    XRef<LMsgRegistryNode> Pin() noexcept;

    // Makes `child` a child of this node; false when the children cannot grow.
    bool AddChild(LMsgRegistryNode* child);

    // Removes `child` from the children; this node may be gone when it returns.
    bool RemoveChild(LMsgRegistryNode* child);

    // Takes keepAlive while the node has a child, source or receiver, releases it otherwise;
    // this node may be gone when it returns.
    void UpdateKeepAlive() noexcept;

    XAString<char> m_name;
    LMsgRegistryNode* m_parent = nullptr;
    // The node's own block, uncounted; null for a node that does not live in a shared block.
    LMsgRegistryNode* m_selfRef = nullptr;
    XRef<LMsgRegistryNode> m_keepAlive;
    XArray<LMsgRegistryNode*> m_children;
    int32_t m_childCount = 0;
    XPointerTable<LMsgRegistryNode> m_childIndex;
    // The slot of this node in its parent's children; -1 without a parent.
    int32_t m_slotInParent = -1;
    // Set first thing in the destructor: no reference to the block may be taken any more.
    bool m_dying = false;
};

/// The root of the registry, built in static storage on the first call and never destroyed.
[[nodiscard]] LMsgRegistryNode* GetMsgRegistryRoot() noexcept;

/// A new empty node in a shared block (count 1, held by the result, whose release destroys the
/// node); null when memory is short.
[[nodiscard]] XRef<LMsgRegistryNode> NewMsgRegistryNode() noexcept;
