/*
 * Filters by exact type before calling the virtual handler; true means the type matched, whatever
 * the handler did.
 */
#include "system/messages/LRegisterValueDependantsMsgDecoder.h"

bool LRegisterValueDependantsMsgDecoder::Receive(LMsg& message) {
    LRegisterValueDependantsMsg* registerMsg =
        ExactMessageCast<LRegisterValueDependantsMsg>(message);
    if (registerMsg == nullptr) {
        return false;
    }
    OnRegisterDependants(*registerMsg);
    return true;
}
