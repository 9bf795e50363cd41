#pragma once

// The message through which a handler that is applied in a change transaction has its registry
// node enrol the node's ancestors as listeners of that transaction.

#include "system/defines/LChangeListenersInterface.h"
#include "system/defines/LMsg.h"

class LRegisterValueDependantsMsg : public LMsg {
public:
    explicit LRegisterValueDependantsMsg(LChangeListenersInterface* changeContext) noexcept
        : context(changeContext) {}

    /// The change context whose pending listeners the ancestors join; null enrols nobody.
    LChangeListenersInterface* context;
};
