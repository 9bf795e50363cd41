#pragma once

// Path references: objects that connect to a registry path without knowing whether anything is
// registered there yet.
//
// A reference resolves its path when it is first needed (it connects to the path's node, creating
// the node), may then be bound past the registry straight to a target, and forgets its resolution
// when the node or the target goes away. Its next Resolve connects to the path again.
//
//     LMsgRegistryToRef     object --Send--> [inner source] --> node of path (or bound target)
//     LMsgRegistryFromRef   node of path (or bound source) --> [receiving side] --> receiver
//     LMsgRegistryBiRef     both of the above in one object
//
// Invariants:
// - resolved is true only while the reference's connections are in place: through the registry
//   after a successful Resolve, or straight to a target after a successful BindDirect. When a
//   connection is lost (the node or the target disconnects it, for example in its destructor),
//   the inner source or the receiving side marks the reference unresolved at once.
// - A reference does not keep its start node alive: callers give the root (a null node) or a
//   node they keep alive themselves.
// - Failures come back as false and leave nothing half connected.
// - Used on the user-interface thread only; nothing is locked.

#include "system/base/XAString.h"
#include "system/messages/LMsgReceiverSS.h"
#include "system/messages/LMsgSourceSR.h"

#include <cstdint>

class LMsgRegistryNode;

/// The part common to all path references.
class LMsgRegistryRef {
public:
    /// Unresolved, with an empty path and no start node.
    LMsgRegistryRef() noexcept = default;
    LMsgRegistryRef(const LMsgRegistryRef&) = delete;
    LMsgRegistryRef& operator=(const LMsgRegistryRef&) = delete;
    virtual ~LMsgRegistryRef() = default;

    /// Drops the reference's connections; it is unresolved afterwards.
    virtual void Unresolve() = 0;

    /// Connects the reference at its path; returns success.
    virtual bool Resolve() = 0;

    /// Clears resolved. Called by the reference's connections when they are lost.
    virtual void MarkUnresolved() { m_resolved = false; }

    /// Gives the reference a path below `node` (the root when null) and resolves it. On a
    /// resolved reference with the same node and the same path, compared without regard to case,
    /// only Resolve runs (nothing is reconnected); otherwise the reference is unresolved first.
    /// Returns what Resolve returns. A null path counts as the empty path, which names the node
    /// itself.
    bool SetPath(const char* path, LMsgRegistryNode* node);

    /// True while the reference's connections are in place (through the registry or direct).
    [[nodiscard]] bool IsResolved() const noexcept { return m_resolved; }

    /// The path given to SetPath; empty before.
    [[nodiscard]] const XAString<char>& GetPath() const noexcept { return m_path; }

    /// The node the path starts at; null until SetPath.
    [[nodiscard]] LMsgRegistryNode* GetNode() const noexcept { return m_node; }

protected:
    /// Sets resolved, once the reference's connections are in place.
    void MarkResolved() noexcept { m_resolved = true; }

private:
    bool m_resolved = false;
    XAString<char> m_path;
    LMsgRegistryNode* m_node = nullptr;
};

/// The inner source of a sending reference: disconnecting its receiver marks its owner
/// unresolved, whoever does it.
class LMsgRegistryRefSourceSR : public LMsgSourceSR {
public:
    explicit LMsgRegistryRefSourceSR(LMsgRegistryRef* owner) noexcept : m_owner(owner) {}

    /// LMsgSourceSR::Disconnect; when the receiver was connected, the owner is marked unresolved.
    bool Disconnect(LMsgReceiverInterface* receiver) override;

private:
    LMsgRegistryRef* m_owner;
};

/// Sends to a path: what goes through its Send reaches the path's node (and from there every
/// receiver at the path) or the target it is bound to.
class LMsgRegistryToRef : public LMsgRegistryRef, public LMsgSourceID, public LMsgSenderInterface {
public:
    LMsgRegistryToRef() noexcept = default;

    /// Unresolves, then destroys its parts.
    ~LMsgRegistryToRef() override;

    /// Drops the inner source's receiver; unresolved afterwards.
    void Unresolve() override;

    /// True at once when resolved; false without a node; otherwise connects the inner source to
    /// the path's node (LMsgRegistryNode::ConnectSourceAt) and is resolved on success.
    bool Resolve() override;

    /// Hands the message to the inner source's receiver, unstamped.
    void Deliver(LMsg& message) override;

    /// Hands the message to the inner source's receiver, stamped with this reference's identity.
    /// An unresolved reference drops the message; it comes back unchanged.
    void Send(LMsg& message) override;

    /// Connects the inner source straight to `receiver`, replacing the node; resolved on success.
    /// On failure (a null or refusing receiver) the reference is unresolved and false returned.
    bool BindDirect(LMsgReceiverInterface* receiver);

    /// What the inner source delivers to: the node, the bound target, or null.
    [[nodiscard]] LMsgReceiverInterface* GetTarget() const noexcept { return m_out.GetReceiver(); }

private:
    LMsgRegistryRefSourceSR m_out{this};
};

/// Receives from a path: what reaches the path's node (or the source it is bound to) is passed
/// on, stamped with this reference's identity, to one receiver.
class LMsgRegistryFromRef : public LMsgRegistryRef, public LMsgReceiverSS, public LMsgSourceID {
public:
    LMsgRegistryFromRef() noexcept = default;

    /// Drops the receiver, unresolves, then destroys its parts.
    ~LMsgRegistryFromRef() override;

    /// Disconnects the receiving side from its source; unresolved afterwards.
    void Unresolve() override;

    /// True at once when resolved; false without a node; otherwise connects the receiving side
    /// to the path's node with priority 0 (LMsgRegistryNode::ConnectReceiverAt) and is resolved
    /// on success.
    bool Resolve() override;

    /// The receiving side: Forward.
    bool Receive(LMsg& message) override { return Forward(message); }

    /// Forgets the source and, when it was the current one, marks the reference unresolved.
    void OnDisconnect(LMsgSourceInterface* source) override;

    /// Passes the message to the receiver, stamped with this reference's identity; the previous
    /// stamp is back afterwards. Always true.
    bool Forward(LMsg& message);

    /// SetReceiver(receiver), then SetPath(path, node); returns the latter's result. This is how
    /// listeners and controls attach to a path.
    bool Connect(LMsgReceiverInterface* receiver, const char* path, LMsgRegistryNode* node);

    /// Makes `receiver` the one receiver of what arrives (returns the inner source's
    /// LMsgSourceSR::Connect); null drops the receiver (true).
    bool SetReceiver(LMsgReceiverInterface* receiver);

    /// Connects the receiving side straight to `source` with `priority`; the receiving side
    /// drops the node as its source. Resolved on success; on failure (a null source or one that
    /// cannot connect) unresolved and false.
    bool BindDirect(LMsgSourceInterface* source, int32_t priority);

    /// The receiver of what arrives, or null.
    [[nodiscard]] LMsgReceiverInterface* GetReceiver() const noexcept {
        return m_out.GetReceiver();
    }

private:
    LMsgSourceSR m_out;
};

/// Sends to a path and receives from it.
class LMsgRegistryBiRef : public LMsgRegistryFromRef, public LMsgSenderInterface {
public:
    LMsgRegistryBiRef() noexcept = default;

    /// Drops the receiver, unresolves both directions, then destroys its parts.
    ~LMsgRegistryBiRef() override;

    /// Drops the sending direction's receiver, then LMsgRegistryFromRef::Unresolve.
    void Unresolve() override;

    /// Without testing resolved: false without a node; otherwise connects both directions at the
    /// path (LMsgRegistryNode::ConnectBothAt, priority 0) and is resolved on success, unresolved
    /// on failure. Repeating it while connected changes nothing.
    bool Resolve() override;

    /// Hands the message to the sending direction's receiver, unstamped.
    void Deliver(LMsg& message) override;

    /// Hands the message to the sending direction's receiver, stamped with this reference's
    /// identity.
    void Send(LMsg& message) override;

    /// Connects the receiving side to `source` with `priority`, then the sending direction to
    /// `receiver`; when either fails the reference is unresolved and false returned.
    bool BindDirect(LMsgSourceInterface* source, LMsgReceiverInterface* receiver, int32_t priority);

    /// What the sending direction delivers to: the node, the bound target, or null.
    [[nodiscard]] LMsgReceiverInterface* GetTarget() const noexcept {
        return m_sendOut.GetReceiver();
    }

private:
    LMsgRegistryRefSourceSR m_sendOut{this};
};
