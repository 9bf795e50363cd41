/*
 * Connect and Disconnect update the single receiver slot before calling the receiver back, so a
 * callback that re-enters the source sees the new state.
 */
#include "system/messages/LMsgSourceSR.h"

LMsgSourceSR::~LMsgSourceSR() {
    // During destruction the virtual Disconnect resolves to this class's version, even for a
    // derived source.
    Drop();
}

bool LMsgSourceSR::Connect(LMsgReceiverInterface* receiver, int32_t /*priority*/) {
    if (receiver == nullptr) {
        return false;
    }
    if (receiver == m_receiver) {
        return true;
    }
    if (m_receiver != nullptr) {
        static_cast<void>(Disconnect(m_receiver));
        if (m_receiver != nullptr) {
            return false;
        }
    }
    m_receiver = receiver;
    if (!receiver->OnConnect(this)) {
        // OnConnect may have changed the slot itself, so it is cleared only while it still holds
        // the refusing receiver.
        if (m_receiver == receiver) {
            m_receiver = nullptr;
        }
        return false;
    }
    return true;
}

bool LMsgSourceSR::Disconnect(LMsgReceiverInterface* receiver) {
    if (receiver == nullptr || receiver != m_receiver) {
        return false;
    }
    m_receiver = nullptr;
    receiver->OnDisconnect(this);
    return true;
}

void LMsgSourceSR::Deliver(LMsg& message) {
    if (m_receiver != nullptr) {
        static_cast<void>(m_receiver->Receive(message));
    }
}

void LMsgSourceSR::Drop() {
    if (m_receiver != nullptr) {
        static_cast<void>(Disconnect(m_receiver));
    }
}
