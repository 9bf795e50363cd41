#pragma once

// The identity of a message source.
//
// Every source holds exactly one LMsgSourceID part; the address of that part is the identity a
// source stamps into the messages it delivers (LMsg::GetSenderStamp). A listener that hears
// messages through several references compares the stamp with its references to tell which one
// delivered. Identities are compared, never dereferenced.

class LMsgSourceID {
public:
    LMsgSourceID() noexcept = default;
    LMsgSourceID(const LMsgSourceID&) = delete;
    LMsgSourceID& operator=(const LMsgSourceID&) = delete;
    virtual ~LMsgSourceID() = default;
};
