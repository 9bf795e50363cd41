#include "system/values/LValueHandlerBiRef.h"

#include "system/values/LValueHandler.h"

bool LValueHandlerBiRef::Resolve() {
    if (GetFoundHandler() != nullptr) {
        return true;
    }
    if (!LMsgRegistryBiRef::Resolve()) {
        return false;
    }
    LValueHandler* handler = QueryThrough(static_cast<LMsgRegistryBiRef&>(*this));
    // Without an answer the reference stays at the node and asks again on its next use.
    if (handler == nullptr || !BindDirect(static_cast<LMsgDistributor*>(handler),
                                          static_cast<LMsgReceiverMS*>(handler), 0)) {
        return false;
    }
    SetFoundHandler(handler);
    return true;
}

void LValueHandlerBiRef::MarkUnresolved() {
    LMsgRegistryBiRef::MarkUnresolved();
    SetFoundHandler(nullptr);
}

void LValueHandlerBiRef::Send(LMsg& message) {
    SendToHandler(message, *this);
}
