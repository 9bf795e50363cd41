#include "system/values/LValueHandlerRef.h"

#include "system/values/LValueHandler.h"
#include "system/values/LValueHandlerDummy.h"
#include "system/values/LValueModifyMsg.h"

LValueHandler* LValueHandlerRef::GetHandler() {
    if (m_handler == nullptr) {
        static_cast<void>(Resolve());
    }
    return m_handler != nullptr ? m_handler : GetDummyValueHandler();
}

LValueHandler* LValueHandlerRef::QueryThrough(LMsgSenderInterface& registrySide) {
    // Delivered without this reference's own Send, which would resolve again; the node stamps
    // the query itself when it passes it on.
    LValueModifyMsg query(LValueModifyMsg::kOpQueryTarget, 0, 0);
    registrySide.Deliver(query);
    return query.answer;
}

void LValueHandlerRef::SendToHandler(LMsg& message, const LMsgSourceID& identity) {
    LMsgStampScope stamp(message, &identity);
    if (m_handler == nullptr) {
        static_cast<void>(Resolve());
    }
    // The handler may be destroyed by a receiver of the message; nothing of it or of this
    // reference is touched afterwards.
    if (m_handler != nullptr) {
        static_cast<void>(m_handler->Receive(message));
    }
}
