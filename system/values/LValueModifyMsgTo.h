#pragma once

// Modify encoders addressed to one target.

#include "system/messages/LMsgAddress.h"
#include "system/values/LValueModifyMsgEncoder.h"

/// Sends through a source when one is given (stamped, through that source), otherwise straight to
/// the receiver's Receive with no stamp and no registry look-up.
class LValueModifyMsgTo : public LMsgAddressedEncoder<LValueModifyMsgEncoder> {
public:
    using LMsgAddressedEncoder::LMsgAddressedEncoder;
};

/// A modify encoder addressed straight to one receiver (a value handler), without a source.
class LValueModifyMsgToReceiver : public LValueModifyMsgTo {
public:
    explicit LValueModifyMsgToReceiver(LMsgReceiverInterface* receiver) noexcept
        : LValueModifyMsgTo(nullptr, receiver) {}
};
