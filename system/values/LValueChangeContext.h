#pragma once

// The one global change transaction of the published values.
//
// The first modify message that reaches a value handler opens the transaction; everything that
// happens while that message is handled (listeners reacting to the change and changing further
// values, a batch of programmatic updates) joins it one nesting level deeper. Every handler
// touched works on a pending copy; when the outermost scope leaves, the handlers are applied
// (their listeners hear "changing") and the registry nodes above them are notified, each once;
// then all pending copies are committed together, or after any error dropped together, and
// everybody hears the outcome.
//
//     Join(h, m)      h -> pendingHandlers, h takes its pending copy; the first join's m
//                     becomes the first message; nesting + 1
//     Leave(m)        outermost: loop { a pending handler -> appliedHandlers + apply
//                                       else a pending node -> notifiedListeners + changing
//                                       else stop }  (handlers always before nodes)
//                     fold m's error into the first message ("Indirect " + text when nested);
//                     nesting - 1; at 0 the transaction ends:
//     end             move the four lists into two local lists, Reset (the context is idle
//                     before any final notification), then commit (or roll back) every
//                     handler, then tell every handler and every node the outcome
//
// Invariants:
// - state is idle (0) exactly when nesting is 0, the four lists are empty and there is no first
//   message; active (1) or failed (2) while a join is open. Failed is entered once the first
//   message is handled (holds an error); while failed every join is refused.
// - A handler is in at most one of appliedHandlers and pendingHandlers, a registry node in at
//   most one of notifiedListeners and pendingListeners; each is applied or notified at most once
//   per transaction, so the loop in Leave ends.
// - Every list is connected in order of joining (priority 0).
// - Every handler of a transaction is committed (or rolled back) before any committed (or
//   rolled-back) notification goes out.
// - The first message belongs to the outermost scope, whose object outlives the transaction.
// - The global context is built in static storage on first use and never destroyed, so handlers
//   and references destroyed while the program unloads still find it. ShutdownValueMsgGlobal
//   rolls back a transaction left open.
// - Used on the user-interface thread only; nothing is locked.

#include "system/messages/LChangeListenersInterface.h"
#include "system/values/LValueContextMsgDistributor.h"
#include "system/values/LValueNotifyMsgDistributor.h"

#include <cstdint>

class LMsgRegistryNode;
class LValueHandler;
class LValueMsg;

class LValueChangeContext final : public LChangeListenersInterface {
public:
    enum State : int32_t {
        kIdle = 0,
        kActive = 1,
        kFailed = 2,
    };

    /// An idle context with four empty lists of reserve 16.
    LValueChangeContext() noexcept;
    LValueChangeContext(const LValueChangeContext&) = delete;
    LValueChangeContext& operator=(const LValueChangeContext&) = delete;

    /// Reset, then the lists go.
    ~LValueChangeContext() override;

    /// Enters the transaction with `handler` (or with none, for a batch) and `message`. Refused
    /// while failed. A handler already in the transaction only nests one level deeper; a new one
    /// joins the pending handlers and takes its pending copy (BeginChange), and is refused when
    /// it cannot. The first join of an idle context makes `message` the first message. Returns
    /// whether the caller is inside the transaction; each success needs one Leave.
    [[nodiscard]] bool Join(LValueHandler* handler, LValueMsg& message);

    /// The counterpart of a successful Join with the same message. The outermost Leave applies
    /// the pending handlers and notifies the pending nodes, then ends the transaction (see
    /// above). Returns false when the context is idle, true otherwise.
    bool Leave(LValueMsg& message);

    /// Adds a registry node to the pending listeners; false when the context is not active or
    /// the node listens already. A node that cannot be added (memory short) gives false too, and
    /// "Out of memory!" in the first message, so that the transaction rolls back rather than
    /// commit a change its listeners do not hear.
    bool AddListener(LMsgRegistryNode* node) override;

    /// Rolls back and disconnects every handler, disconnects every node, and makes the context
    /// idle with nesting 0 and no first message.
    void Reset();

    [[nodiscard]] State GetState() const noexcept { return m_state; }
    [[nodiscard]] int32_t GetNesting() const noexcept { return m_nesting; }

    /// The message whose flags and error are the transaction's; null while idle.
    [[nodiscard]] LValueMsg* GetFirstMessage() const noexcept { return m_firstMessage; }

private:
    // One turn of the outermost Leave: applies the first pending handler, else notifies the
    // first pending node. False when neither was pending.
    bool ApplyOrNotifyNext(LValueMsg& message);

    // Ends the transaction: moves the lists out, resets, and sends the outcome.
    void Finish();

    State m_state = kIdle;
    int32_t m_nesting = 0;
    LValueMsg* m_firstMessage = nullptr;
    // Handlers that have been sent the apply message.
    LValueContextMsgDistributor m_appliedHandlers;
    // Registry nodes that have been sent a changing notification.
    LValueNotifyMsgDistributor m_notifiedListeners;
    // Handlers that joined and wait for the apply message.
    LValueContextMsgDistributor m_pendingHandlers;
    // Registry nodes that joined and wait for a changing notification.
    LValueNotifyMsgDistributor m_pendingListeners;
};

/// Builds the global change context in static storage unless it exists; idempotent.
void InitValueMsgGlobal() noexcept;

/// Rolls back a transaction left open (Reset of the global context). The context stays usable.
void ShutdownValueMsgGlobal() noexcept;

/// The global change context, built on first use.
[[nodiscard]] LValueChangeContext* GetValueChangeContext() noexcept;
