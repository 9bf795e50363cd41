#pragma once

// The root of every message, and the stamp that names the source delivering it.
//
// Messages are synchronous: a sender builds one as an automatic object, sends it, and reads the
// outcome out of the same object when the send returns. Nothing is queued or copied to another
// thread; receivers get the message by reference for the duration of their call and never keep a
// pointer to it. Messages, like every sender and receiver, are used on the user-interface thread
// only and take no lock.
//
// Invariants:
// - handled starts false and, once true, stays true; only an error reported into a value message
//   sets it (LValueMsg::ReportError). A distributor offers a handled message to no further
//   receiver.
// - senderStamp names the source that is delivering the message to the receiver now running, or
//   is null. Every stamping source sets it for one delivery and puts the previous value back
//   afterwards (LMsgStampScope), so during a call it names the nearest forwarder and after the
//   outermost send it is what it was before.
// - A message built from another starts unhandled and unstamped, like a new one.

#include <typeinfo>

class LMsgSourceID;

class LMsg {
public:
    LMsg() noexcept = default;

    /// A message built from another: unhandled and unstamped; derived classes copy their members.
    LMsg(const LMsg&) noexcept {}
    LMsg& operator=(const LMsg&) = delete;

    virtual ~LMsg() = default;

    /// True once an error was reported into the message.
    [[nodiscard]] bool IsHandled() const noexcept { return m_handled; }

    /// The identity of the source delivering the message now; null outside a stamped delivery.
    [[nodiscard]] const LMsgSourceID* GetSenderStamp() const noexcept { return m_senderStamp; }

    /// Replaces the stamp. Sources use LMsgStampScope, which puts the previous stamp back.
    void SetSenderStamp(const LMsgSourceID* stamp) noexcept { m_senderStamp = stamp; }

protected:
    /// Stops the message's delivery: no further receiver of a distributor sees it.
    void MarkHandled() noexcept { m_handled = true; }

private:
    bool m_handled = false;
    const LMsgSourceID* m_senderStamp = nullptr;
};

/// Stamps a message with a source's identity for the lifetime of the scope and puts the previous
/// stamp back when the scope ends, however the delivery inside it ends. The scope lives on the
/// caller's stack, so restoring the stamp never touches the source, which a receiver may have
/// destroyed meanwhile.
class LMsgStampScope {
public:
    LMsgStampScope(LMsg& message, const LMsgSourceID* identity) noexcept
        : m_message(message), m_saved(message.GetSenderStamp()) {
        message.SetSenderStamp(identity);
    }
    ~LMsgStampScope() { m_message.SetSenderStamp(m_saved); }

    LMsgStampScope(const LMsgStampScope&) = delete;
    LMsgStampScope& operator=(const LMsgStampScope&) = delete;

private:
    LMsg& m_message;
    const LMsgSourceID* m_saved;
};

/// The message as an M when its run-time type is exactly M, else null. Decoders take only their
/// own class: a message of a derived class means something else.
template <class M>
[[nodiscard]] M* ExactMessageCast(LMsg& message) noexcept {
    return typeid(message) == typeid(M) ? static_cast<M*>(&message) : nullptr;
}
