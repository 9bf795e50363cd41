#pragma once

// The socket handle callers hold: TCP and UDP over IPv4 with waits in ticks of 1/100 s.
//
// A handle forwards to a shared implementation (LiSocketBase) that other handles may share
// (Assign); the implementation counts its handles and is closed when the last one closes.
// A handle without implementation fails every operation with SocketStatus::kInvalidSocket.
//
// Invariants:
// - Every operation runs under the SystemLock; the waits inside give it up completely and take
//   it back, so a caller may hold the lock across a call but must re-read shared state after it.
// - `m_status` is the handle's own status: kInvalidSocket at construction, the implementation's
//   status when it is opened, assigned or closed. While the handle has an implementation,
//   GetStatus reports the implementation's.
// - A handle is used by one thread at a time; the implementation behind it may be used by
//   several (a second Send while one waits fails with kBusy).
//
// Addresses are u32 values in host order (192.168.1.20 is 0xC0A80114), ports in host order.

#include "modules/lsockwin/LiSocketBase.h"
#include "system/base/XAString.h"

#include <cstdint>

class LSocket {
public:
    /// Protocols of Open.
    static constexpr int kProtocolTcp = 6;
    static constexpr int kProtocolUdp = 17;
    /// The highest TCP or UDP port number.
    static constexpr int32_t kHighestPort = 65535;

    /// Send flags (LiSocketBase::kSendFlush and the rest).
    static constexpr int kSendFlush = LiSocketBase::kSendFlush;
    static constexpr int kSendFlushSoonNoDelay = LiSocketBase::kSendFlushSoonNoDelay;
    static constexpr int kSendPush = LiSocketBase::kSendPush;
    static constexpr int kSendFlushSoon = LiSocketBase::kSendFlushSoon;
    static constexpr int kSendOnlyWhenEmpty = LiSocketBase::kSendOnlyWhenEmpty;

    /// A handle without implementation, status kInvalidSocket.
    LSocket() = default;
    LSocket(const LSocket&) = delete;
    LSocket& operator=(const LSocket&) = delete;

    /// Close (not forced).
    virtual ~LSocket();

    /// Closes what the handle held, then makes a new closed implementation: `protocol`
    /// kProtocolTcp or kProtocolUdp (else kInvalidProtocol), `type` 0 (else kInvalidType).
    /// False with kOutOfMemory when it cannot be allocated.
    [[nodiscard]] bool Open(int protocol, int type);

    /// Closes this handle's share and shares `other`'s implementation and status (nothing when
    /// both already share one). True when the handle now has an implementation. Nothing is sent.
    bool Assign(const LSocket& other);

    /// The implementation's status, or the handle's own.
    [[nodiscard]] int GetStatus() const;

    /// The text of GetStatus (GetSocketStatusText).
    [[nodiscard]] XAString<char> GetStatusText() const;

    /// LiSocketBase::GetLocalAddress.
    [[nodiscard]] bool GetLocalAddress(uint32_t& address, uint16_t& port);

    /// LiSocketBase::GetPeerAddress.
    [[nodiscard]] bool GetPeerAddress(uint32_t& address, uint16_t& port);

    /// LiSocketBase::Bind.
    [[nodiscard]] bool Bind(uint32_t address, uint16_t port);

    /// LiSocketBase::Connect. Blocking.
    [[nodiscard]] bool Connect(uint32_t address, uint16_t port, int timeout);

    /// LiSocketBase::Receive. Blocking.
    [[nodiscard]] int Receive(void* buffer, int min, int max, int timeout, int flags);

    /// LiSocketBase::ReceiveFrom. Blocking.
    [[nodiscard]] int ReceiveFrom(void* buffer, int min, int max, int timeout, int flags,
                                  uint32_t& address, uint16_t& port);

    /// LiSocketBase::Send. Blocking.
    [[nodiscard]] int Send(const void* data, int length, int timeout, int flags);

    /// LiSocketBase::SendTo. Blocking.
    [[nodiscard]] int SendTo(const void* data, int length, int timeout, int flags, uint32_t address,
                             uint16_t port);

    /// LiSocketBase::Flush: the buffered bytes leave now, with TCP_NODELAY.
    bool Flush();

    /// LiSocketBase::FlushSoon: the buffered bytes leave with the 10 ms poll task.
    bool FlushSoon();

    /// ShutdownReceive (`drain`) and ShutdownSend; true only when both succeed.
    bool Shutdown(bool drain);

    /// Drops this handle's share; when no other handle shares the implementation, or with
    /// `force`, closes it (buffered bytes are flushed as far as the socket takes them at once)
    /// and takes its status. Returns the close's result, true when other handles keep it, false
    /// with kInvalidSocket without implementation.
    bool Close(bool force);

    /// Drops this handle's share; when it was the last, or with `force`, closes gracefully:
    /// flushes, shuts the sending side and waits at most `timeout` for the peer to close.
    /// Blocking.
    bool CloseGraceful(int timeout, bool force);

private:
    // The implementation, held for the call (its last handle could otherwise go while a wait
    // inside gives the lock up); null, with kInvalidSocket recorded, when there is none.
    XRef<LiSocketBase> Held();

    XRef<LiSocketBase> m_impl;
    int m_status = 1;
};
