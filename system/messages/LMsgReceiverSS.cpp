/*
 * Holds a receiver to one source at a time: accepting another ends the former connection, and
 * destruction ends the last.
 */
#include "system/messages/LMsgReceiverSS.h"

#include "system/messages/LMsgSourceInterface.h"

LMsgReceiverSS::~LMsgReceiverSS() {
    if (m_source != nullptr) {
        LMsgSourceInterface* source = m_source;
        // Cleared before the call, so an OnDisconnect arriving from it matches nothing.
        m_source = nullptr;
        static_cast<void>(source->Disconnect(this));
    }
}

bool LMsgReceiverSS::OnConnect(LMsgSourceInterface* source) {
    if (source != m_source) {
        if (m_source != nullptr) {
            // The old source calls OnDisconnect, which forgets it.
            static_cast<void>(m_source->Disconnect(this));
        }
        m_source = source;
    }
    return true;
}

void LMsgReceiverSS::OnDisconnect(LMsgSourceInterface* source) {
    // A call from a source already replaced must not erase the newer connection.
    if (source == m_source) {
        m_source = nullptr;
    }
}
