#pragma once

// A value published at a dotted registry path.
//
// The handler receives the modify messages addressed to its path, applies each inside the global
// change transaction to a pending copy of its value, and tells its listeners that the value is
// changing, was committed or was rolled back.
//
//     modify message --> Receive --> ApplyModify: scope joins the transaction (first join takes
//                                    the pending copy) --> working value acts on its field
//     context messages of the transaction:
//         apply           changing notification to the listeners, then register-dependants
//                         through the distributor (the node enrols its ancestors)
//         commit          pending copy --> live value, dropped
//         roll back       pending copy dropped
//         tell ...        rolled-back / committed notification to the listeners
//
// The listeners are the receivers of the handler's distributor: its registry node (which passes
// everything on to all receivers at that path, the handler itself included; the handler ignores
// what it does not decode) and every reference bound to the handler directly.
//
// Invariants:
// - liveValue holds the committed value and never changes. workingValue is the live value
//   outside a transaction and the pending copy while the handler takes part in one; listeners
//   hearing a changing notification see the old value in the live value and the new one in the
//   working value.
// - Between its first join and the end of a transaction the handler is a receiver of the change
//   context's lists; its receiver part forgets them when they let it go.
// - A destroyed handler disconnects every listener and every source (Withdraw), so references
//   bound to it fall back to unresolved. A listener may destroy the handler while it hears the
//   changing notification: the apply then ends there, without enrolling the node's ancestors.
// - Used on the user-interface thread only; nothing is locked.

#include "system/messages/LMsgDistributor.h"
#include "system/messages/LMsgReceiverMS.h"
#include "system/messages/LRegisterValueDependantsMsgEncoder.h"
#include "system/values/LValueContextMsgDecoder.h"
#include "system/values/LValueModifyMsgDecoder.h"
#include "system/values/LValueNotifyMsgEncoder.h"

class LMsgRegistryNode;
class LValue;
class LValueChangeContext;

class LValueHandler : public LMsgReceiverMS,
                      public LValueModifyMsgDecoder,
                      public LValueContextMsgDecoder,
                      public LMsgDistributor,
                      public LValueNotifyMsgEncoder,
                      public LRegisterValueDependantsMsgEncoder {
public:
    /// A handler of `value` (live and working value); no listeners, not registered.
    explicit LValueHandler(LValue* value) noexcept;

    /// Withdraw.
    ~LValueHandler() override;

    /// Offers the message to the modify decoder part and, when that does not take it, to the
    /// context decoder part; returns whether either took it.
    bool Receive(LMsg& message) override;

    /// Makes modifies go to a pending copy: TakePending when the working value is the live
    /// value; true otherwise.
    virtual bool BeginChange();

    /// The change context this handler joins: the one global context.
    [[nodiscard]] virtual LValueChangeContext* GetChangeContext();

    /// Creates the pending copy and makes it the working value; false when memory is short.
    virtual bool TakePending() = 0;

    /// Copies the pending copy into the live value and drops it; false when there is none.
    virtual bool Commit() = 0;

    /// Discards the pending copy; the working value is the live value again. True.
    virtual bool DropPending() = 0;

    /// Publishes the handler at `path` below `node` (the root when null): the node's messages
    /// reach the handler and the handler's distributor reaches the node
    /// (LMsgRegistryNode::ConnectBothAt, priority 0). Failure leaves nothing connected.
    void Register(const char* path, LMsgRegistryNode* node);

    /// Op 0: writes this handler into the message's answer.
    void AnswerQuery(LValueModifyMsg& message);

    /// Runs ops 1 to 8 as one step of the change transaction: a scope joins the context (the
    /// first join takes the pending copy) and the working value acts on the message; when the
    /// scope was the outermost, the whole transaction runs to its end before this returns. A
    /// join that is refused (the transaction failed, or no pending copy could be taken) drops
    /// the message without an error. Always true (taken).
    bool ApplyModify(LValueModifyMsg& message);

    /// The modify decoder part: op 0 answers the query, every other op goes through the
    /// transaction.
    void OnQuery(LValueModifyMsg& message) override { AnswerQuery(message); }
    bool Dispatch(LValueModifyMsg& message) override { return ApplyModify(message); }
    using LValueContextMsgDecoder::Dispatch;

    /// The context decoder part: the handler's share of the transaction.
    void OnApply(LValueContextMsg& message) override;
    void OnCommit(LValueContextMsg& message) override;
    void OnRollBack(LValueContextMsg& message) override;
    void OnNotifyRolledBack(LValueContextMsg& message) override;
    void OnNotifyCommitted(LValueContextMsg& message) override;

    /// The distributor's stamped send, for the notify and register-dependants encoder parts.
    void Send(LMsg& message) override;

    /// The committed value.
    [[nodiscard]] const LValue& GetLiveValue() const noexcept { return *m_liveValue; }

    /// The value modifies act on: the pending copy during a transaction, else the live value.
    [[nodiscard]] const LValue& GetWorkingValue() const noexcept { return *m_workingValue; }

    /// True while a pending copy is the working value.
    [[nodiscard]] bool HasPending() const noexcept { return m_workingValue != m_liveValue; }

protected:
    /// Makes `value` the working value (the pending copy, or the live value).
    void SetWorkingValue(LValue* value) noexcept { m_workingValue = value; }

    /// Disconnects every listener and every source. Derived handlers call it first in their
    /// destructors, while their value still exists for listeners told of the disconnection.
    void Withdraw();

private:
    LValue* const m_liveValue;
    LValue* m_workingValue;
    // While OnApply tells the listeners of the change, the flag on its stack that the destructor
    // sets (OnApply then touches nothing of the handler); null otherwise. An OnApply nested in
    // another (a new transaction after a shut-down) saves the outer flag and passes a
    // destruction on to it.
    bool* m_destroyedWatch = nullptr;
};
