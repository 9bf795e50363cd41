#pragma once

// A context encoder addressed to one target: through a source when one is given (stamped,
// through that source), otherwise straight to the receiver's Receive with no stamp. The change
// transaction uses it with a receiver only.

#include "system/messages/LMsgAddress.h"
#include "system/values/LValueContextMsgEncoder.h"

class LValueContextMsgTo : public LMsgAddressedEncoder<LValueContextMsgEncoder> {
public:
    using LMsgAddressedEncoder::LMsgAddressedEncoder;
};
