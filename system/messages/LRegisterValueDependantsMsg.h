#pragma once

// The message through which a handler that is applied in a change transaction has its registry
// node enrol the node's ancestors as listeners of that transaction.

#include "system/messages/LChangeListenersInterface.h"
#include "system/messages/LMsg.h"

class LRegisterValueDependantsMsg : public LMsg {
public:
    explicit LRegisterValueDependantsMsg(LChangeListenersInterface* changeContext) noexcept
        : context(changeContext) {}

    /// The change context whose pending listeners the ancestors join; null enrols nobody.
    LChangeListenersInterface* context;
};
