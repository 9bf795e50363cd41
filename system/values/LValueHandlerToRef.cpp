#include "system/values/LValueHandlerToRef.h"

#include "system/values/LValueHandler.h"

bool LValueHandlerToRef::Resolve() {
    if (GetFoundHandler() != nullptr) {
        return true;
    }
    if (!LMsgRegistryToRef::Resolve()) {
        return false;
    }
    LValueHandler* handler = QueryThrough(static_cast<LMsgRegistryToRef&>(*this));
    // Without an answer the reference stays at the node and asks again on its next use.
    if (handler == nullptr || !BindDirect(static_cast<LMsgReceiverMS*>(handler))) {
        return false;
    }
    SetFoundHandler(handler);
    return true;
}

void LValueHandlerToRef::MarkUnresolved() {
    LMsgRegistryToRef::MarkUnresolved();
    SetFoundHandler(nullptr);
}

void LValueHandlerToRef::Send(LMsg& message) {
    SendToHandler(message, *this);
}
