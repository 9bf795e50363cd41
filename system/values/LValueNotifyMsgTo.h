#pragma once

// A notify encoder addressed to one target: through a source when one is given (stamped,
// through that source), otherwise straight to the receiver's Receive with no stamp. The change
// transaction uses it with a receiver only.

#include "system/messages/LMsgAddress.h"
#include "system/values/LValueNotifyMsgEncoder.h"

class LValueNotifyMsgTo : public LMsgAddressedEncoder<LValueNotifyMsgEncoder> {
public:
    using LMsgAddressedEncoder::LMsgAddressedEncoder;
};
