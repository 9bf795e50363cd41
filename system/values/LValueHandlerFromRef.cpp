/*
 * Moves a listening reference from its registry node to the handler found there, and forgets that
 * handler when the binding is lost.
 */
#include "system/values/LValueHandlerFromRef.h"

#include "system/values/LValueHandler.h"
#include "system/values/LValueHandlerToRef.h"

bool LValueHandlerFromRef::Resolve() {
    if (GetFoundHandler() != nullptr) {
        return true;
    }
    if (!LMsgRegistryFromRef::Resolve()) {
        return false;
    }
    LValueHandler* handler = nullptr;
    {
        // This reference only receives, so a temporary sender asks for the handler; the block
        // destroys it before the direct binding is made.
        LValueHandlerToRef finder;
        if (finder.SetPath(GetPath().CStr(), GetNode())) {
            handler = finder.QueryHandler();
        }
    }
    if (handler == nullptr) {
        return false;
    }
    if (!BindDirect(static_cast<LMsgDistributor*>(handler), 0)) {
        return false;
    }
    SetFoundHandler(handler);
    return true;
}

void LValueHandlerFromRef::MarkUnresolved() {
    LMsgRegistryFromRef::MarkUnresolved();
    SetFoundHandler(nullptr);
}
