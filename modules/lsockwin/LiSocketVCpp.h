#pragma once

// The socket implementation on Winsock: one non-blocking Winsock socket, TCP or UDP, with a
// 1460-byte send buffer for TCP and waits counted in ticks.
//
// The stage of the implementation (Stage, m_stage), one at a time:
//
//     Closed -------- Bind, or a call that needs a socket (bound to any address) --> Open
//     Open, Listening  Bind: the socket is closed and a new one made --------------> Open
//     Open, Listening  Listen (TCP) ---------------------------------------------> Listening
//     Open, Listening  Connect: `connect` started the attempt (or says connected) -> Connecting
//     Accept -------- the new implementation of the connection -------------------> Connecting
//     Connecting ---- a wait finds it writable and both ends known ---------------> Connected
//     Connecting ---- the attempt failed (refused, a socket error) ---------------> Closed
//     Closed, Open, Listening  ShutdownReceive (no connection to shut) -----------> Closed
//     any ----------- Close, CloseGraceful, a socket that cannot be set up, a failed
//                     shut-down ---------------------------------------------------> Closed
//
// Connecting and Connected refuse Bind and Listen (kGeneralError); Connect and WaitConnected
// wait there for the connection, and any wait to read or write completes it.
//
// Each side of the socket has its own state beside the stage (Side: m_sendSide, m_receiveSide):
//
//     send     Open -- ShutdownSend, nothing left buffered ----------------------> Shut
//              Open -- ShutdownSend, bytes left --> Closing -- the 100 ms task sent them --> Shut
//     receive  Open -- ShutdownReceive without drain, or the peer closed (TCP) ---> Shut
//              Open -- ShutdownReceive with drain --> Closing -- the peer's close was read
//                                                     (at once or by the 100 ms task) --> Shut
//
// A side that is not Open refuses its user with kShutdown (Send; Receive and every other wait to
// read). A ShutdownReceive without drain while the receiving side is Closing shuts the socket's
// side, and the drain still ends it. Both sides are Open again when the socket is closed.
//
// Invariants (every field guarded by the SystemLock; see LiSocketBase):
// - `m_stage` is Closed exactly when `m_socket` is INVALID_SOCKET. A TCP implementation with a
//   socket is in the live table of the socket module (LSockWin) and only then.
// - The stage changes only where a socket is made (CreateSocket, Accept's new implementation),
//   in Listen, Connect and CompleteConnect, and where the socket ends (CloseSocket, which also
//   opens both sides again). The sides change only in the shut-downs, in DrainReceive and in
//   ReceiveFrom (the peer closed).
// - `m_localSet` says that `m_localAddress`:`m_localPort` was given (Bind) or learnt (bound by
//   the system, connected); a socket made while it is set is bound to it. Close clears it.
// - `m_sendBuffer[0 .. m_buffered)` are bytes taken by Send and not yet handed to the socket,
//   oldest first. The buffer and `m_buffered` change only while `m_sendMutex` is held.
// - `m_sendBusy` is set while a Send or a flush of this implementation runs, also while it waits
//   with the SystemLock released; a second Send then fails (kBusy) and a flush only raises
//   `m_sendWish`, which the running one honours when its bytes are taken. The poll tasks only try
//   `m_sendMutex` and skip the implementation when it is taken.
// - `m_fastTaskWish` is the flush the 10 ms poll task makes; any flush of the buffer clears it.
// - `m_noDelay` is the TCP_NODELAY state last set on the socket.
// - `m_unlockedSocket` is the socket a send of the running Send uses with the SystemLock given up
//   (only a Send's whole buffers sent straight from the caller's bytes do that, and only while
//   `m_sendBusy` and `m_sendMutex` are held), INVALID_SOCKET otherwise. A close meanwhile shuts
//   that socket down and sets `m_unlockedSocketClosed`, and the send closes it when it has the
//   lock back: a socket number is never closed while a call may still use it.

#include "modules/lsockwin/LiSocketBase.h"
#include "platform/net/Winsock.h"
#include "system/tasks/LMutex.h"

#include <cstdint>

class LiSocketVCpp final : public LiSocketBase {
public:
    /// The send buffer: one TCP segment on Ethernet.
    static constexpr int kSendBufferSize = 1460;
    /// The bytes a peek reads at most (BytesAvailable).
    static constexpr int kPeekSize = 1461;

    enum class Protocol { Tcp, Udp };

    /// Where the socket stands (see the diagram above).
    enum class Stage {
        Closed,     ///< No socket.
        Open,       ///< A socket, bound, neither listening nor connected.
        Listening,  ///< A TCP socket that takes connections (Accept).
        Connecting, ///< A connection is being made; the peer's address is known.
        Connected,  ///< Both ends are known; a UDP socket sends to and reads from its peer.
    };

    /// A closed implementation in a shared block, or null when memory is short. The first
    /// implementation starts the socket module (LSockWin::Start).
    [[nodiscard]] static XRef<LiSocketVCpp> Create(Protocol protocol);

    /// Use Create; public for the shared block's construction only.
    LiSocketVCpp();
    LiSocketVCpp(const LiSocketVCpp&) = delete;
    LiSocketVCpp& operator=(const LiSocketVCpp&) = delete;

    /// Closes the socket (Close).
    ~LiSocketVCpp() override;

    [[nodiscard]] bool IsTcp() const { return m_protocol == Protocol::Tcp; }

    /// The stage now. Another thread may change it as soon as the SystemLock is given up.
    [[nodiscard]] Stage GetStage() const;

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
    /// The state of one side of the socket (see the diagram above).
    enum class Side {
        Open,    ///< In use.
        Closing, ///< Refused to the user; the 100 ms task finishes the shut-down.
        Shut,    ///< Refused to the user.
    };

    /// A flush asked for and not made yet; the later value wins when both are asked for.
    enum class FlushWish {
        None,
        Push,  ///< Without TCP_NODELAY.
        Flush, ///< With TCP_NODELAY.
    };

    enum class NoDelay { Off, On };

    /// The flush a send's flags ask for at once (kSendFlush before kSendPush), and the one they
    /// leave to the 10 ms task (kSendFlushSoonNoDelay before kSendFlushSoon).
    static FlushWish ImmediateFlushOf(int flags);
    static FlushWish FastTaskFlushOf(int flags);
    static NoDelay NoDelayOf(FlushWish wish);

    bool HasSocket() const { return m_stage != Stage::Closed; }
    bool IsLiveConnection() const {
        return m_stage == Stage::Connecting || m_stage == Stage::Connected;
    }
    bool IsBoundUdp() const { return !IsTcp() && HasSocket() && m_localSet; }
    bool CreateSocket();
    bool EnsureSocket();
    bool WaitFor(short events, int deadline);
    bool WaitWritableUntil(int deadline);
    bool WaitReadableUntil(int deadline);
    bool CompleteConnect(int deadline);
    /// Whether a send on a connected TCP socket gives the SystemLock up during the system call.
    enum class SendLock { Held, Released };

    int SendRaw(const void* data, int length, int timeout, int flags, uint32_t address,
                uint16_t port, SendLock lock);
    /// One `send` of the connected socket with the SystemLock given up during the call; `count`
    /// and `error` are its result and last error. False when the socket was closed meanwhile
    /// (the call has then closed it for good).
    bool SendUnlocked(const char* bytes, int length, int& count, int& error);
    /// Hands `length` bytes to the connected socket as a flush of the buffer does: the 10 ms
    /// task's flush counts as made, and TCP_NODELAY is set as asked. Returns SendRaw's count.
    int Transmit(const void* data, int length, int timeout, NoDelay noDelay, SendLock lock);
    int FlushBuffer(int timeout, NoDelay noDelay);
    bool FlushNow(FlushWish wish);
    bool MarkForFastTask(FlushWish wish);
    void DrainReceive();
    /// A shut-down that the system refused: closes the socket and returns false with the
    /// refusal's cause as the status (kNotConnected for a connection that is gone).
    bool FailShutdown();
    /// Closes the socket, if any: the stage is Closed and both sides Open again.
    void CloseSocket();
    /// Forgets the local address and closes the socket; the buffered bytes and the flush wishes
    /// are dropped unsent.
    void Discard();

    SOCKET m_socket = INVALID_SOCKET;
    Protocol m_protocol = Protocol::Tcp;
    Stage m_stage = Stage::Closed;
    Side m_sendSide = Side::Open;
    Side m_receiveSide = Side::Open;
    uint32_t m_localAddress = 0;
    uint16_t m_localPort = 0;
    bool m_localSet = false;
    uint32_t m_peerAddress = 0;
    uint16_t m_peerPort = 0;
    NoDelay m_noDelay = NoDelay::Off;
    bool m_sendBusy = false;
    LMutex m_sendMutex;
    uint8_t m_sendBuffer[kSendBufferSize] = {};
    int m_buffered = 0;
    FlushWish m_sendWish = FlushWish::None;
    FlushWish m_fastTaskWish = FlushWish::None;
    SOCKET m_unlockedSocket = INVALID_SOCKET;
    bool m_unlockedSocketClosed = false;
};
