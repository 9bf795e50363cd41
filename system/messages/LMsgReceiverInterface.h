#pragma once

// The interface through which every message reaches its receiver.
//
// Receivers and sources refer to each other by plain pointers; neither owns the other. Connecting
// always tells both sides (a source calls OnConnect of the receiver it connects), and each side
// tells the other when it goes away, so no dangling connection survives a destructor.

class LMsg;
class LMsgSourceInterface;

class LMsgReceiverInterface {
public:
    virtual ~LMsgReceiverInterface() = default;

    /// Handles a message; returns whether the receiver took it.
    virtual bool Receive(LMsg& message) = 0;

    /// A source is about to deliver to this receiver; returns whether the receiver accepts.
    /// Accepts by default.
    virtual bool OnConnect(LMsgSourceInterface* /*source*/) { return true; }

    /// The source has removed this receiver. Does nothing by default.
    virtual void OnDisconnect(LMsgSourceInterface* /*source*/) {}
};
