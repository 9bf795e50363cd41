#pragma once

// The socket implementation on Winsock: one non-blocking Winsock socket, TCP or UDP, with a
// 1460-byte send buffer for TCP and waits counted in ticks.
//
// Invariants (every field guarded by the SystemLock; see LiSocketBase):
// - `m_socket` is INVALID_SOCKET while the implementation is closed. A TCP implementation with
//   a socket is in the live table of the socket module (LSockWin) and only then.
// - At most one of `m_listening`, `m_connecting`, `m_connected` is set, and only while there
//   is a socket.
// - `m_localSet` says that `m_localAddress`:`m_localPort` was given (Bind) or learnt (bound by
//   the system, connected); a socket made while it is set is bound to it.
// - `m_sendBuffer[0 .. m_buffered)` are bytes taken by Send and not yet handed to the socket,
//   oldest first. The buffer and `m_buffered` change only while `m_sendMutex` is held.
// - `m_sendBusy` is set while a Send or a flush of this implementation runs, also while it waits
//   with the SystemLock released; a second Send then fails (kBusy) and a flush only sets
//   `m_flushPending` or `m_pushPending` for the running one to honour. The poll tasks only try
//   `m_sendMutex` and skip the implementation when it is taken.
// - `m_noDelay` is the TCP_NODELAY state last set on the socket.

#include <cstdint>

#include "modules/lsockwin/LiSocketBase.h"
#include "platform/net/Winsock.h"
#include "system/defines/LMutex.h"

class LiSocketVCpp final : public LiSocketBase {
public:
    /// The send buffer: one TCP segment on Ethernet.
    static constexpr int kSendBufferSize = 1460;
    /// The bytes a peek reads at most (BytesAvailable).
    static constexpr int kPeekSize = 1461;

    enum class Protocol { Tcp, Udp };

    /// A closed implementation in a shared block, or null when memory is short. The first
    /// implementation starts the socket module (LSockWin::Start).
    [[nodiscard]] static XRef<LiSocketVCpp> Create(Protocol protocol);

    /// Use Create; public for the shared block's construction only.
    LiSocketVCpp();
    LiSocketVCpp(const LiSocketVCpp&) = delete;
    LiSocketVCpp& operator=(const LiSocketVCpp&) = delete;

    /// Closes the socket (Close).
    ~LiSocketVCpp() override;

    [[nodiscard]] bool IsTcp() const { return m_isTcp; }

    bool GetLocalAddress(uint32_t& address, uint16_t& port) override;
    bool GetPeerAddress(uint32_t& address, uint16_t& port) override;
    bool Bind(uint32_t address, uint16_t port) override;
    bool Listen(int backlog) override;
    bool Accept(int timeout, XRef<LiSocketBase>& accepted) override;
    bool Connect(uint32_t address, uint16_t port, int timeout) override;
    bool WaitConnected(int timeout) override;
    bool IsReady() override;
    int BytesAvailable() override;
    int Receive(void* buffer, int min, int max, int timeout, int flags) override;
    int ReceiveFrom(void* buffer, int min, int max, int timeout, int flags, uint32_t& address,
                    uint16_t& port) override;
    int Send(const void* data, int length, int timeout, int flags) override;
    int SendTo(const void* data, int length, int timeout, int flags, uint32_t address,
               uint16_t port) override;
    bool Flush() override;
    bool FlushSoonNoDelay() override;
    bool Push() override;
    bool FlushSoon() override;
    bool ShutdownReceive(bool drain) override;
    bool ShutdownSend() override;
    bool Close() override;
    bool CloseGraceful(int timeout) override;

    /// The 100 ms poll task's visit (LSockWin::VisitSlow).
    void VisitSlow();

    /// The 10 ms poll task's visit (LSockWin::VisitFast).
    void VisitFast();

private:
    enum class NoDelay { Off, On };

    bool CreateSocket();
    bool EnsureSocket();
    bool IsLiveConnection() const { return m_connecting || m_connected; }
    bool IsBoundUdp() const { return !m_isTcp && m_socket != INVALID_SOCKET && m_localSet; }
    int WaitFor(short events, int deadline, short* revents);
    bool WaitWritableUntil(int deadline);
    bool WaitReadableUntil(int deadline);
    bool CompleteConnect(int deadline);
    int SendRaw(const void* data, int length, int timeout, int flags, uint32_t address,
                uint16_t port);
    int FlushBuffer(int timeout, NoDelay noDelay);
    bool FlushNow(NoDelay noDelay);
    bool MarkForFastTask(NoDelay noDelay);
    bool DrainReceive();
    void CloseSocket();
    void Reset();

    SOCKET m_socket = INVALID_SOCKET;
    bool m_isTcp = true;
    bool m_listening = false;
    bool m_connecting = false;
    bool m_connected = false;
    bool m_sendShutPending = false;
    bool m_sendShut = false;
    bool m_receiveDrainPending = false;
    bool m_receiveShut = false;
    uint32_t m_localAddress = 0;
    uint16_t m_localPort = 0;
    bool m_localSet = false;
    uint32_t m_peerAddress = 0;
    uint16_t m_peerPort = 0;
    bool m_noDelay = false;
    bool m_sendBusy = false;
    LMutex m_sendMutex;
    uint8_t m_sendBuffer[kSendBufferSize] = {};
    int m_buffered = 0;
    bool m_pushPending = false;
    bool m_flushPending = false;
    bool m_flushSoonNoDelay = false;
    bool m_flushSoon = false;
};
