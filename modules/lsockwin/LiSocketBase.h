#pragma once

// The shared implementation behind LSocket handles. Several handles may share one
// implementation; it lives in a shared block and is destroyed with its last reference.
//
// Invariants:
// - Every field and every operation is guarded by the SystemLock: each operation takes it for
//   its whole run, except while it blocks in a readiness wait or a short retry sleep, which
//   give the lock up completely and take it back to the caller's depth.
// - `m_handleCount` counts the LSocket handles that share the implementation; it never goes
//   below 0.
// - `m_status` is the code of the last failure or time-out met (SocketStatus); a success leaves
//   it alone.
//
// Results, one way for every operation: a failure returns false, or -1 for a byte count, and
// the step that failed has set the status (Fail, FailCount); callers pass the failure on and set
// no status of their own over it. A byte count that ends early returns the bytes handled so far
// with the status saying why, or -1 when there were none; one that only timed out returns the
// bytes so far, or 0, with kTimeout. A retry that timed out leaves kTimeout even when a later
// try succeeds (IsReady reads it).
//
// Addresses are u32 values in host order, the most significant byte first in dotted form; ports
// are in host order. Time-outs are in ticks of 1/100 s from the call.

#include "system/base/XList.h"

#include <cstdint>

class LiSocketBase : public GNode<LiSocketBase> {
public:
    /// Send flags: send now with TCP_NODELAY; leave to the 10 ms poll task with TCP_NODELAY;
    /// send now without it; leave to the 10 ms poll task without it; take nothing while bytes
    /// are buffered. Two more bits are accepted and change nothing (kSendNeutralFlags).
    static constexpr int kSendFlush = 0x1;
    static constexpr int kSendFlushSoonNoDelay = 0x2;
    static constexpr int kSendPush = 0x4;
    static constexpr int kSendFlushSoon = 0x8;
    static constexpr int kSendOnlyWhenEmpty = 0x1000;
    static constexpr int kSendNeutralFlags = 0x2000 | 0x4000;

    LiSocketBase() = default;
    ~LiSocketBase() override = default;

    [[nodiscard]] int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }

    [[nodiscard]] int GetHandleCount() const { return m_handleCount; }
    /// One more handle shares the implementation; returns the new count.
    int AddHandle() { return ++m_handleCount; }
    /// One handle less (never below 0); returns the new count.
    int DropHandle() { return m_handleCount > 0 ? --m_handleCount : 0; }

    /// The local address and port; false with SocketStatus::kInvalid when none is set.
    [[nodiscard]] virtual bool GetLocalAddress(uint32_t& address, uint16_t& port) = 0;

    /// The peer's address and port; false with kNotConnected unless connecting or connected.
    [[nodiscard]] virtual bool GetPeerAddress(uint32_t& address, uint16_t& port) = 0;

    /// Closes the socket and opens it again bound to `address`:`port` (0, 0: any address, a port
    /// the system picks). False with kGeneralError when connecting or connected or when the
    /// system refuses the address (in use, not local), kTooManySockets when the live table is
    /// full; the local address is then forgotten.
    [[nodiscard]] virtual bool Bind(uint32_t address, uint16_t port) = 0;

    /// Makes a TCP socket listen (binding it to any address first when it has none). False with
    /// kNotSupported for UDP, kGeneralError when the system refuses.
    [[nodiscard]] virtual bool Listen(int backlog) = 0;

    /// Waits at most `timeout` for a connection on a listening TCP socket and hands it out,
    /// connected, in `accepted` (which is reset first). False with kNotSupported (UDP),
    /// kGeneralError (not listening, or the system refuses), kTimeout, kOutOfMemory (the
    /// connection is closed), kTooManySockets (the live table is full; the connection is
    /// closed). Blocking.
    [[nodiscard]] virtual bool Accept(int timeout, XRef<LiSocketBase>& accepted) = 0;

    /// Connects to `address`:`port` and waits at most `timeout` for the connection. True at once
    /// when connected. False with kGeneralError when the peer refuses or the system fails (the
    /// attempt is then over; a later call starts a new one), kTimeout when it does not answer
    /// in time. Blocking.
    [[nodiscard]] virtual bool Connect(uint32_t address, uint16_t port, int timeout) = 0;

    /// True when connected; while connecting, waits at most `timeout` for the connection; else
    /// false with kGeneralError. Blocking.
    [[nodiscard]] virtual bool WaitConnected(int timeout) = 0;

    /// UDP: connecting or connected. TCP: readable or writable now, or the last wait only timed
    /// out.
    [[nodiscard]] virtual bool IsReady() = 0;

    /// The bytes that can be read now (at most 1461), 0 when none.
    [[nodiscard]] virtual int BytesAvailable() = 0;

    /// ReceiveFrom without reporting the sender.
    [[nodiscard]] virtual int Receive(void* buffer, int min, int max, int timeout, int flags) = 0;

    /// Reads at least `min` and at most `max` bytes into `buffer` (a UDP socket: one datagram,
    /// whose sender lands in `address`:`port`; an empty one is passed by; a connected socket
    /// reports its peer). `min` is lowered to a positive `max`; with `min` 0 or less nothing is
    /// waited for. Returns the count read; when the wait ends early, the bytes so far, or 0 with
    /// kTimeout, or -1: kShutdown when the peer has closed, kGeneralError for a socket error or
    /// an over-long datagram (which is dropped), kInvalid for a null buffer with room,
    /// kNotSupported for flags other than 0. Blocking.
    [[nodiscard]] virtual int ReceiveFrom(void* buffer, int min, int max, int timeout, int flags,
                                          uint32_t& address, uint16_t& port) = 0;

    /// TCP: takes `length` bytes into the send buffer, sending it whenever it is full and
    /// waiting at most `timeout` for the socket to take it; then, by `flags`: 0x1 send now with
    /// TCP_NODELAY, 0x4 send now without it, 0x2 and 0x8 leave the bytes to the 10 ms poll task
    /// (with and without TCP_NODELAY), none: the bytes wait for a flush or the 100 ms poll task.
    /// 0x1000 takes nothing while bytes are buffered. A connected UDP socket sends one datagram.
    /// Returns the count taken, 0 when nothing could be sent in time, or -1 with kNotConnected,
    /// kShutdown (sending was shut down), kBusy (another send on this implementation is waiting)
    /// or kInvalid (null data with a length, a negative length). Blocking.
    [[nodiscard]] virtual int Send(const void* data, int length, int timeout, int flags) = 0;

    /// UDP only: one datagram to `address`:`port`. Flags other than 0x2000 and 0x4000:
    /// kNotSupported. Returns the count sent or -1. Blocking.
    [[nodiscard]] virtual int SendTo(const void* data, int length, int timeout, int flags,
                                     uint32_t address, uint16_t port) = 0;

    /// Sends the buffered bytes now, with TCP_NODELAY, as far as the socket takes them at once
    /// (the rest stays for the 100 ms poll task); while a send waits, only marks them for it.
    /// True (always for UDP), or false with kNotConnected.
    virtual bool Flush() = 0;

    /// Marks the buffered bytes for the 10 ms poll task, with TCP_NODELAY; false with
    /// kNotConnected.
    virtual bool FlushSoonNoDelay() = 0;

    /// Flush without TCP_NODELAY.
    virtual bool Push() = 0;

    /// FlushSoonNoDelay without TCP_NODELAY.
    virtual bool FlushSoon() = 0;

    /// Shuts the receiving side: with `drain`, reads and drops what comes until the peer closes
    /// (the 100 ms poll task goes on with it when the peer has not closed yet). A socket that is
    /// not connected is closed. A shut-down the system refuses closes the socket and returns
    /// false with its cause (kNotConnected when the connection is gone, as after a reset).
    virtual bool ShutdownReceive(bool drain) = 0;

    /// Shuts the sending side once the buffered bytes are sent (the 100 ms poll task completes it
    /// when some are left). A socket without a connection is closed. A shut-down the system
    /// refuses closes the socket and returns false with its cause, as ShutdownReceive.
    virtual bool ShutdownSend() = 0;

    /// Flushes, forgets the local address and closes the socket. The implementation can be used
    /// again.
    virtual bool Close() = 0;

    /// Flushes, shuts the sending side, reads and drops what comes for at most `timeout` until
    /// the peer closes, then closes. Blocking.
    virtual bool CloseGraceful(int timeout) = 0;

protected:
    /// Records `status` and returns false: how an operation reports a failure.
    bool Fail(int status) {
        m_status = status;
        return false;
    }

    /// Records `status` and returns the bytes handled so far, or -1 when `done` is 0 or less:
    /// how a byte count reports a failure.
    int FailCount(int status, int done = 0) {
        m_status = status;
        return done > 0 ? done : -1;
    }

private:
    int m_handleCount = 0; // Guarded by the system lock.
    int m_status = 0;      // Guarded by the system lock.
};
