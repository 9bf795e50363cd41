#pragma once

// The senders of modify messages, and the result record of a send.
//
// Each sender builds an LValueModifyMsg as an automatic object, fills the operands of its op,
// passes it to the encoder's Send and returns what the receivers reported into it. Senders never
// fail: a message that no receiver takes comes back with an empty result.

#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/messages/LMsg.h"

#include <cstdint>

class LValueHandler;
class LValueModifyMsg;

/// The outcome of a send: a copy of the message's error and its error position. The caller owns
/// it; callers that do not care may drop it.
struct LValueModifyResult {
    CError error;
    int32_t errorPosition = -1;
};

class LValueModifyMsgEncoder {
public:
    virtual ~LValueModifyMsgEncoder() = default;

    /// Delivers the message to the encoder's target.
    virtual void Send(LMsg& message) = 0;

    /// Sends op 0 (field 0, flags 0) and returns the value handler that answered, or null.
    LValueHandler* QueryHandler();

    /// Op 1: intValue and doubleValue both 1 for true, 0 for false.
    LValueModifyResult SendBool(uint32_t flags, bool value, int32_t field);

    /// Op 2: intValue, and doubleValue the same number.
    LValueModifyResult SendInt(uint32_t flags, int32_t value, int32_t field);

    /// Op 3: doubleValue, and intValue the value truncated toward zero, saturated to the 32-bit
    /// range, NaN as 0 (SaturateToInt32).
    LValueModifyResult SendDouble(uint32_t flags, double value, int32_t field);

    /// Op 4: the 8-bit text; the 16-bit text stays empty.
    LValueModifyResult SendString(uint32_t flags, const XAString<char>& text, int32_t field);

    /// SendString of the NUL-terminated text (null gives the empty string).
    LValueModifyResult SendCString(uint32_t flags, const char* text, int32_t field);

    /// Op 6: the caller's carry word and movement go into the message and, after the send, what
    /// the message holds comes back into them (the movement the value did not use).
    LValueModifyResult SendStep(uint32_t flags, int32_t& carry, int32_t& movement, int32_t field);

    /// Op 7.
    LValueModifyResult SendCycle(uint32_t flags, int32_t field);

    /// Op 8.
    LValueModifyResult SendReset(uint32_t flags, int32_t field);

private:
    // Sends the message and returns its error and position.
    LValueModifyResult SendAndCollect(LValueModifyMsg& message);
};
