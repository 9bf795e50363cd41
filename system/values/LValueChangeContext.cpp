#include "system/values/LValueChangeContext.h"

#include "system/messages/LMsgRegistryNode.h"
#include "system/values/LValueContextMsgTo.h"
#include "system/values/LValueHandler.h"
#include "system/values/LValueNotifyMsgTo.h"

#include <new>

namespace {

// The room the four lists keep, so that a transaction of a few values never reallocates them.
constexpr int32_t kListReserve = 16;

// The global context's storage; built by InitValueMsgGlobal, never destroyed.
alignas(LValueChangeContext) unsigned char g_contextStorage[sizeof(LValueChangeContext)];
LValueChangeContext* g_context = nullptr;

// Connects every receiver of `from`, in order, to the end of `to`, then disconnects them all
// from `from` (from the last, which keeps the storage). False when one could not be connected;
// `from` then keeps all of them.
bool MoveReceivers(LMsgDistributor& from, LMsgDistributor& to) {
    for (int32_t i = 0; i < from.GetReceiverCount(); ++i) {
        if (!to.Connect(from.GetReceiver(i), 0)) {
            return false;
        }
    }
    from.DisconnectAll();
    return true;
}

} // namespace

LValueChangeContext::LValueChangeContext() noexcept {
    static_cast<void>(m_appliedHandlers.SetReserve(kListReserve));
    static_cast<void>(m_notifiedListeners.SetReserve(kListReserve));
    static_cast<void>(m_pendingHandlers.SetReserve(kListReserve));
    static_cast<void>(m_pendingListeners.SetReserve(kListReserve));
    Reset();
}

LValueChangeContext::~LValueChangeContext() {
    Reset();
}

bool LValueChangeContext::Join(LValueHandler* handler, LValueMsg& message) {
    if (m_state == kFailed) {
        return false;
    }
    if (handler != nullptr) {
        // The handler's own records are short (its node, bound references, these lists); the
        // lists may hold every value of a batch.
        if (handler->IsRecordedSource(&m_appliedHandlers) ||
            handler->IsRecordedSource(&m_pendingHandlers)) {
            ++m_nesting;
            return true;
        }
        if (!m_pendingHandlers.Connect(handler, 0)) {
            return false;
        }
        if (!handler->BeginChange()) {
            static_cast<void>(m_pendingHandlers.Disconnect(handler));
            return false;
        }
    }
    if (m_state == kIdle) {
        m_firstMessage = &message;
    }
    m_state = kActive;
    ++m_nesting;
    return true;
}

bool LValueChangeContext::Leave(LValueMsg& message) {
    if (m_state != kActive && m_state != kFailed) {
        return false;
    }
    if (m_nesting <= 1) {
        // Handlers go before listeners: after each node the pending handlers are looked at
        // again, because a listener may have changed further values meanwhile.
        while (m_state == kActive && !message.IsHandled()) {
            if (!ApplyOrNotifyNext(message)) {
                break;
            }
        }
        if (m_state == kIdle) {
            // A shut-down (Reset) ran while the listeners heard the change: every handler was
            // rolled back and the transaction is over.
            return true;
        }
    }
    if (m_state == kActive) {
        const CError& error = message.GetError();
        if (m_firstMessage->WouldTakeError(error)) {
            if (m_nesting <= 1) {
                m_firstMessage->ReportError(error, message.GetErrorPosition());
            } else {
                const XAString<char> text = "Indirect " + error.Text();
                CError indirect;
                if (error.IsError()) {
                    indirect.SetError(text.CStr(), 0);
                } else {
                    indirect.SetMessage(text.CStr(), 0);
                }
                m_firstMessage->ReportError(indirect, -1);
            }
        }
        if (m_firstMessage->IsHandled()) {
            m_state = kFailed;
        }
    }
    --m_nesting;
    if (m_nesting > 0) {
        return true;
    }
    Finish();
    return true;
}

bool LValueChangeContext::ApplyOrNotifyNext(LValueMsg& message) {
    if (LMsgReceiverInterface* handler = m_pendingHandlers.FirstReceiver()) {
        if (!m_appliedHandlers.Connect(handler, 0)) {
            // The transaction cannot keep track of the handler: it fails and rolls back.
            message.ReportError(MakeOutOfMemoryError(), -1);
            return false;
        }
        // Out of the pending list before the message goes: a listener may destroy the handler
        // meanwhile, and another one built at its address may join, which must stay pending.
        static_cast<void>(m_pendingHandlers.Disconnect(handler));
        // The handler announces its change to its own listeners and enrols its node's
        // ancestors in the pending listeners.
        LValueContextMsgTo(nullptr, handler).SendApply(this, message);
        return true;
    }
    if (LMsgReceiverInterface* node = m_pendingListeners.FirstReceiver()) {
        if (!m_notifiedListeners.Connect(node, 0)) {
            message.ReportError(MakeOutOfMemoryError(), -1);
            return false;
        }
        static_cast<void>(m_pendingListeners.Disconnect(node));
        // The node passes the notification on to everything connected at its path.
        LValueNotifyMsgTo(nullptr, node).SendChanging(message);
        return true;
    }
    return false;
}

void LValueChangeContext::Finish() {
    // Declared in this order so that the nodes' list goes first.
    LValueContextMsgDistributor handlers;
    LValueNotifyMsgDistributor nodes;
    const bool moved =
        MoveReceivers(m_appliedHandlers, handlers) && MoveReceivers(m_pendingHandlers, handlers) &&
        MoveReceivers(m_notifiedListeners, nodes) && MoveReceivers(m_pendingListeners, nodes);
    LValueMsg* first = m_firstMessage;
    if (!moved) {
        // Memory is short. What was left behind is rolled back (handlers) or let go (nodes) by
        // Reset; the rest follows the roll-back (dropping a pending copy twice changes
        // nothing), so that the values stay consistent.
        first->ReportError(MakeOutOfMemoryError(), -1);
        m_state = kFailed;
    }
    const bool failed = m_state == kFailed;
    // The context is idle before any final notification goes out: a modify message sent in
    // reaction to one opens a transaction of its own.
    Reset();
    if (failed) {
        handlers.SendRollBack();
        handlers.SendNotifyRolledBack(*first);
        nodes.SendRolledBack(*first);
    } else {
        // Every handler commits before any committed notification goes out.
        handlers.SendCommit();
        handlers.SendNotifyCommitted(*first);
        nodes.SendCommitted(*first);
    }
}

bool LValueChangeContext::AddListener(LMsgRegistryNode* node) {
    if (m_state != kActive || node == nullptr || node->IsRecordedSource(&m_pendingListeners) ||
        node->IsRecordedSource(&m_notifiedListeners)) {
        return false;
    }
    if (!m_pendingListeners.Connect(node, 0)) {
        // Memory is short. The node's listeners and those above it would miss the change; it
        // fails and rolls back instead.
        m_firstMessage->ReportError(MakeOutOfMemoryError(), -1);
        return false;
    }
    return true;
}

void LValueChangeContext::Reset() {
    if (m_appliedHandlers.GetReceiverCount() > 0) {
        m_appliedHandlers.SendRollBack();
        m_appliedHandlers.DisconnectAll();
    }
    if (m_pendingHandlers.GetReceiverCount() > 0) {
        m_pendingHandlers.SendRollBack();
        m_pendingHandlers.DisconnectAll();
    }
    m_pendingListeners.DisconnectAll();
    m_notifiedListeners.DisconnectAll();
    m_state = kIdle;
    m_nesting = 0;
    m_firstMessage = nullptr;
}

void InitValueMsgGlobal() noexcept {
    if (g_context == nullptr) {
        g_context = ::new (static_cast<void*>(g_contextStorage)) LValueChangeContext();
    }
}

void ShutdownValueMsgGlobal() noexcept {
    if (g_context != nullptr) {
        g_context->Reset();
    }
}

LValueChangeContext* GetValueChangeContext() noexcept {
    InitValueMsgGlobal();
    return g_context;
}
