#include "modules/lsockwin/LiSocketVCpp.h"

#include "modules/lsockwin/LSockWin.h"
#include "modules/lsockwin/SocketStatus.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Creating a socket is retried while the system reports the address family missing (the network
// is still coming up), every 100 ms for at most 10 s.
constexpr int kCreateRetryMs = 100;
constexpr int kCreateRetryTicks = 1000;
// The retry pauses of a connect completion and a send the socket refused.
constexpr int kRetryPauseMs = 1;
// Chunks read and dropped while draining, and while closing gracefully.
constexpr int kDrainChunk = 256;
constexpr int kGracefulChunk = 16;
// The longest single wait handed to WSAPoll, in ticks (it counts milliseconds in an int).
constexpr int kLongestWaitTicks = INT_MAX / 10;

using namespace SocketStatus;

bool DeadlinePassed(int deadline) {
    return TickDiff(GetSysTicks(), deadline) >= 0;
}

sockaddr_in ToSockaddr(uint32_t address, uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address);
    return result;
}

const sockaddr* AsGeneric(const sockaddr_in& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

void FromSockaddr(const sockaddr_in& in, uint32_t& address, uint16_t& port) {
    address = ntohl(in.sin_addr.s_addr);
    port = ntohs(in.sin_port);
}

bool SetFlag(SOCKET s, int level, int name, int value) {
    return setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// The status of a failed Winsock call with `error`: its reason where a status text names it (a
// connection the peer reset, one that is gone, no descriptor left for a socket), else the general
// error.
int StatusOfFailure(int error) {
    switch (error) {
    case WSAECONNRESET:
        return kConnectionReset;
    case WSAENOTCONN:
        return kNotConnected;
    case WSAEMFILE:
        return kTooManySockets;
    default:
        return kGeneralError;
    }
}

// StatusOfFailure of the calling thread's last Winsock error.
int StatusOfLastFailure() {
    return StatusOfFailure(WSAGetLastError());
}

} // namespace

LiSocketVCpp::FlushWish LiSocketVCpp::ImmediateFlushOf(int flags) {
    if ((flags & kSendFlush) != 0) {
        return FlushWish::Flush;
    }
    return (flags & kSendPush) != 0 ? FlushWish::Push : FlushWish::None;
}

LiSocketVCpp::FlushWish LiSocketVCpp::FastTaskFlushOf(int flags) {
    if ((flags & kSendFlushSoonNoDelay) != 0) {
        return FlushWish::Flush;
    }
    return (flags & kSendFlushSoon) != 0 ? FlushWish::Push : FlushWish::None;
}

LiSocketVCpp::NoDelay LiSocketVCpp::NoDelayOf(FlushWish wish) {
    return wish == FlushWish::Flush ? NoDelay::On : NoDelay::Off;
}

XRef<LiSocketVCpp> LiSocketVCpp::Create(Protocol protocol) {
    XRef<LiSocketVCpp> holder;
    LiSocketVCpp* socket = holder.New();
    if (socket != nullptr) {
        socket->m_protocol = protocol;
    }
    return holder;
}

LiSocketVCpp::LiSocketVCpp() {
    GetSocketModule().Start();
}

LiSocketVCpp::~LiSocketVCpp() {
    SystemLockGuard lock;
    static_cast<void>(Close());
}

LiSocketVCpp::Stage LiSocketVCpp::GetStage() const {
    SystemLockGuard lock;
    return m_stage;
}

bool LiSocketVCpp::GetLocalAddress(uint32_t& address, uint16_t& port) {
    SystemLockGuard lock;
    if (!m_localSet) {
        return Fail(kInvalid);
    }
    address = m_localAddress;
    port = m_localPort;
    return true;
}

bool LiSocketVCpp::GetPeerAddress(uint32_t& address, uint16_t& port) {
    SystemLockGuard lock;
    if (!IsLiveConnection()) {
        return Fail(kNotConnected);
    }
    address = m_peerAddress;
    port = m_peerPort;
    return true;
}

bool LiSocketVCpp::CreateSocket() {
    if (HasSocket()) {
        return true;
    }
    const int type = IsTcp() ? SOCK_STREAM : SOCK_DGRAM;
    const int protocol = IsTcp() ? IPPROTO_TCP : IPPROTO_UDP;
    SOCKET s = socket(AF_INET, type, protocol);
    const int start = GetSysTicks();
    while (s == INVALID_SOCKET && WSAGetLastError() == WSAEAFNOSUPPORT &&
           TickDiff(GetSysTicks(), start) < kCreateRetryTicks) {
        // The pause gives the SystemLock up, so other threads go on while the network comes up.
        SysSleepMs(kCreateRetryMs);
        if (HasSocket()) {
            // Another thread made this implementation's socket meanwhile.
            return true;
        }
        s = socket(AF_INET, type, protocol);
    }
    if (s == INVALID_SOCKET) {
        return Fail(StatusOfLastFailure());
    }
    m_socket = s;
    m_stage = Stage::Open;
    if (IsTcp() && !GetSocketModule().Enter(XRef<LiSocketVCpp>::FromPayload(this))) {
        static_cast<void>(Close());
        return Fail(kTooManySockets);
    }
    unsigned long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 || !SetFlag(s, SOL_SOCKET, SO_REUSEADDR, 1) ||
        (!IsTcp() && !SetFlag(s, SOL_SOCKET, SO_BROADCAST, 1))) {
        static_cast<void>(Close());
        return Fail(kGeneralError);
    }
    if (!m_localSet || IsLiveConnection()) {
        return true;
    }
    const sockaddr_in local = ToSockaddr(m_localAddress, m_localPort);
    sockaddr_in bound{};
    int length = sizeof bound;
    if (bind(s, AsGeneric(local), sizeof local) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        static_cast<void>(Close());
        return Fail(kGeneralError);
    }
    FromSockaddr(bound, m_localAddress, m_localPort);
    return true;
}

bool LiSocketVCpp::EnsureSocket() {
    if (!m_localSet) {
        return Bind(INADDR_ANY, 0);
    }
    return CreateSocket();
}

bool LiSocketVCpp::Bind(uint32_t address, uint16_t port) {
    SystemLockGuard lock;
    if (IsLiveConnection()) {
        return Fail(kGeneralError);
    }
    static_cast<void>(Close());
    m_localAddress = address;
    m_localPort = port;
    m_localSet = true;
    if (!CreateSocket()) {
        m_localAddress = 0;
        m_localPort = 0;
        m_localSet = false;
        return false;
    }
    return true;
}

bool LiSocketVCpp::Listen(int backlog) {
    SystemLockGuard lock;
    if (!IsTcp()) {
        return Fail(kNotSupported);
    }
    if (!EnsureSocket()) {
        return false;
    }
    // A socket that is connecting or connected refuses (the system does not listen on it).
    if (listen(m_socket, backlog) != 0) {
        return Fail(kGeneralError);
    }
    m_stage = Stage::Listening;
    return true;
}

bool LiSocketVCpp::Accept(int timeout, XRef<LiSocketBase>& accepted) {
    SystemLockGuard lock;
    accepted.Reset();
    if (!IsTcp()) {
        return Fail(kNotSupported);
    }
    if (m_stage != Stage::Listening) {
        return Fail(kGeneralError);
    }
    const int deadline = TickAdd(GetSysTicks(), timeout);
    if (!WaitReadableUntil(deadline)) {
        return false;
    }
    const SOCKET s = accept(m_socket, nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        // Another thread may have taken the connection since the wait.
        const int error = WSAGetLastError();
        return Fail(error == WSAEWOULDBLOCK ? kTimeout : StatusOfFailure(error));
    }
    XRef<LiSocketVCpp> connection = Create(Protocol::Tcp);
    if (!connection) {
        closesocket(s);
        return Fail(kOutOfMemory);
    }
    connection->m_socket = s;
    connection->m_stage = Stage::Connecting;
    connection->m_localAddress = m_localAddress;
    connection->m_localPort = m_localPort;
    connection->m_localSet = true;
    if (!GetSocketModule().Enter(connection)) {
        static_cast<void>(connection->Close());
        return Fail(kTooManySockets);
    }
    unsigned long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        !connection->WaitWritableUntil(GetSysTicks())) {
        static_cast<void>(connection->Close());
        return Fail(kGeneralError);
    }
    accepted = connection;
    return true;
}

bool LiSocketVCpp::Connect(uint32_t address, uint16_t port, int timeout) {
    SystemLockGuard lock;
    if (m_stage == Stage::Connected) {
        return true;
    }
    const int deadline = TickAdd(GetSysTicks(), timeout);
    if (m_stage != Stage::Connecting) {
        if (!EnsureSocket()) {
            return false;
        }
        const sockaddr_in peer = ToSockaddr(address, port);
        if (connect(m_socket, AsGeneric(peer), sizeof peer) != 0) {
            const int error = WSAGetLastError();
            if (error != WSAEISCONN && error != WSAEWOULDBLOCK) {
                return Fail(StatusOfFailure(error));
            }
        }
        m_peerAddress = address;
        m_peerPort = port;
        m_stage = Stage::Connecting;
    }
    return WaitWritableUntil(deadline);
}

bool LiSocketVCpp::WaitConnected(int timeout) {
    SystemLockGuard lock;
    switch (m_stage) {
    case Stage::Connected:
        return true;
    case Stage::Connecting:
        return WaitWritableUntil(TickAdd(GetSysTicks(), timeout));
    case Stage::Closed:
    case Stage::Open:
    case Stage::Listening:
        break;
    }
    return Fail(kGeneralError);
}

bool LiSocketVCpp::IsReady() {
    SystemLockGuard lock;
    if (!IsTcp()) {
        return IsLiveConnection();
    }
    if (HasSocket()) {
        WSAPOLLFD entry{m_socket, static_cast<short>(POLLRDNORM | POLLWRNORM), 0};
        if (WSAPoll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDNORM | POLLWRNORM)) != 0) {
            return true;
        }
    }
    return GetStatus() == kTimeout;
}

int LiSocketVCpp::BytesAvailable() {
    SystemLockGuard lock;
    if (!HasSocket()) {
        return 0;
    }
    WSAPOLLFD entry{m_socket, POLLRDNORM, 0};
    if (WSAPoll(&entry, 1, 0) <= 0 || (entry.revents & POLLRDNORM) == 0) {
        return 0;
    }
    char peek[kPeekSize];
    const int count = recv(m_socket, peek, sizeof peek, MSG_PEEK);
    return count > 0 ? count : 0;
}

bool LiSocketVCpp::WaitFor(short events, int deadline) {
    const int remaining = std::clamp(TickDiff(deadline, GetSysTicks()), 0, kLongestWaitTicks);
    WSAPOLLFD entry{m_socket, events, 0};
    // A socket that is ready already costs no hand-over of the lock: only a wait that has to
    // block gives it up.
    int result = WSAPoll(&entry, 1, 0);
    if (result == 0 && remaining > 0) {
        SystemLockReleased unlocked;
        result = WSAPoll(&entry, 1, remaining * 10);
    }
    if (result > 0 && (entry.revents & events) != 0) {
        return true;
    }
    if (result > 0 && (entry.revents & POLLERR) != 0) {
        // The connection failed while waited for: its own reason. A reset by the peer shows as an
        // error alone for a moment before it also ends the stream, and is still a reset.
        int error = 0;
        int length = sizeof error;
        if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
                0 &&
            error != 0) {
            return Fail(StatusOfFailure(error));
        }
    }
    return Fail(result == 0 ? kTimeout : kGeneralError);
}

bool LiSocketVCpp::WaitWritableUntil(int deadline) {
    if (!IsLiveConnection()) {
        if (IsTcp()) {
            return Fail(kNotConnected);
        }
        if (!EnsureSocket()) {
            return false;
        }
    }
    if (!WaitFor(POLLWRNORM, deadline)) {
        return false;
    }
    // The stage is read afresh: another thread may have acted while the wait released the lock.
    switch (m_stage) {
    case Stage::Connected:
        return true;
    case Stage::Connecting:
        return CompleteConnect(deadline);
    case Stage::Closed:
    case Stage::Open:
    case Stage::Listening:
        break;
    }
    if (IsBoundUdp()) {
        return true;
    }
    return Fail(kNotConnected);
}

bool LiSocketVCpp::CompleteConnect(int deadline) {
    // A connect that failed leaves the socket writable with its error pending.
    int error = 0;
    int length = sizeof error;
    if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
        error != 0) {
        // The attempt is over: the socket is closed (nothing buffered is tried on it), so a
        // later Connect starts afresh.
        Discard();
        return Fail(kGeneralError);
    }
    for (;;) {
        sockaddr_in local{};
        sockaddr_in peer{};
        int localLength = sizeof local;
        int peerLength = sizeof peer;
        if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            getpeername(m_socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
            m_stage = Stage::Connected;
            FromSockaddr(local, m_localAddress, m_localPort);
            FromSockaddr(peer, m_peerAddress, m_peerPort);
            m_localSet = true;
            return true;
        }
        // The time-out stays the status if the deadline passes before both ends are known.
        SetStatus(kTimeout);
        if (DeadlinePassed(deadline)) {
            return false;
        }
        SysSleepMs(kRetryPauseMs);
        if (m_stage != Stage::Connecting) {
            return Fail(kNotConnected);
        }
    }
}

bool LiSocketVCpp::WaitReadableUntil(int deadline) {
    if (m_receiveSide != Side::Open) {
        return Fail(kShutdown);
    }
    if (!IsLiveConnection() && m_stage != Stage::Listening) {
        if (IsTcp()) {
            return Fail(kNotConnected);
        }
        if (!EnsureSocket()) {
            return false;
        }
    }
    if (m_stage == Stage::Connecting && !WaitWritableUntil(deadline)) {
        return false;
    }
    const bool readable = WaitFor(POLLRDNORM, deadline);
    // The state is tested again: another thread may have acted while the wait released the lock.
    if (m_receiveSide != Side::Open) {
        return Fail(kShutdown);
    }
    if (!IsLiveConnection() && m_stage != Stage::Listening && !IsBoundUdp()) {
        return Fail(kNotConnected);
    }
    return readable;
}

int LiSocketVCpp::Receive(void* buffer, int min, int max, int timeout, int flags) {
    uint32_t address = 0;
    uint16_t port = 0;
    return ReceiveFrom(buffer, min, max, timeout, flags, address, port);
}

int LiSocketVCpp::ReceiveFrom(void* buffer, int min, int max, int timeout, int flags,
                              uint32_t& address, uint16_t& port) {
    SystemLockGuard lock;
    if (max != 0 && max < min) {
        min = max;
    }
    if (flags != 0) {
        return FailCount(kNotSupported);
    }
    if (buffer == nullptr && max > 0) {
        return FailCount(kInvalid);
    }
    const int deadline = min > 0 ? TickAdd(GetSysTicks(), timeout) : GetSysTicks();
    char* bytes = static_cast<char*>(buffer);
    int got = 0;
    do {
        if (!IsTcp()) {
            // Datagrams are never joined: every pass reads one from the start of the buffer.
            got = 0;
        }
        if (!WaitReadableUntil(deadline)) {
            if (got > 0) {
                return got;
            }
            return GetStatus() == kTimeout ? 0 : -1;
        }
        if (max <= 0) {
            return 0;
        }
        int count;
        if (IsLiveConnection()) {
            count = recv(m_socket, bytes + got, max - got, 0);
            address = m_peerAddress;
            port = m_peerPort;
        } else {
            sockaddr_in from{};
            int fromLength = sizeof from;
            count = recvfrom(m_socket, bytes + got, max - got, 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (count >= 0) {
                FromSockaddr(from, address, port);
            }
        }
        if (count == 0 && IsTcp()) {
            // The peer closed its side. (For UDP, 0 is an empty datagram, which is passed by.)
            m_receiveSide = Side::Shut;
            return FailCount(kShutdown, got);
        }
        if (count == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                return FailCount(StatusOfLastFailure(), got);
            }
            count = 0;
        }
        got += count;
    } while (got < min);
    return got;
}

int LiSocketVCpp::SendRaw(const void* data, int length, int timeout, int flags, uint32_t address,
                          uint16_t port, SendLock lock) {
    if ((flags & ~kSendNeutralFlags) != 0) {
        return FailCount(kNotSupported);
    }
    const char* bytes = static_cast<const char*>(data);
    const int deadline = TickAdd(GetSysTicks(), timeout);
    const sockaddr_in to = ToSockaddr(address, port);
    int sent = 0;
    // A connected socket is tried at once and waited for only when it takes nothing, which
    // saves a readiness poll per buffer while the socket keeps up.
    bool wait = m_stage != Stage::Connected;
    while (sent < length && (IsTcp() || sent == 0)) {
        if (wait && !WaitWritableUntil(deadline)) {
            if (sent > 0 || GetStatus() == kTimeout) {
                break;
            }
            return -1;
        }
        int count;
        int error = 0;
        if (lock == SendLock::Released && m_stage == Stage::Connected) {
            if (!SendUnlocked(bytes + sent, length - sent, count, error)) {
                // Closed by another thread meanwhile: what the call took counts, nothing more
                // goes.
                return FailCount(kNotConnected, sent + std::max(count, 0));
            }
        } else {
            count = IsLiveConnection() ? send(m_socket, bytes + sent, length - sent, 0)
                                       : sendto(m_socket, bytes + sent, length - sent, 0,
                                                AsGeneric(to), sizeof to);
            error = count == SOCKET_ERROR ? WSAGetLastError() : 0;
        }
        if (count != SOCKET_ERROR) {
            sent += count;
            continue;
        }
        if (error != WSAEWOULDBLOCK) {
            return FailCount(StatusOfFailure(error), sent);
        }
        if (!wait) {
            wait = true;
            continue;
        }
        // Writable by the wait, yet refused: try again shortly. The time-out stays the status if
        // the deadline passes.
        SetStatus(kTimeout);
        if (DeadlinePassed(deadline)) {
            break;
        }
        SysSleepMs(kRetryPauseMs);
    }
    return sent;
}

bool LiSocketVCpp::SendUnlocked(const char* bytes, int length, int& count, int& error) {
    const SOCKET s = m_socket;
    m_unlockedSocket = s;
    {
        SystemLockReleased unlocked;
        count = send(s, bytes, length, 0);
        error = count == SOCKET_ERROR ? WSAGetLastError() : 0;
    }
    m_unlockedSocket = INVALID_SOCKET;
    if (!m_unlockedSocketClosed) {
        return true;
    }
    m_unlockedSocketClosed = false;
    closesocket(s);
    return false;
}

int LiSocketVCpp::Transmit(const void* data, int length, int timeout, NoDelay noDelay,
                           SendLock lock) {
    m_fastTaskWish = FlushWish::None;
    if (noDelay != m_noDelay &&
        SetFlag(m_socket, IPPROTO_TCP, TCP_NODELAY, noDelay == NoDelay::On ? 1 : 0)) {
        m_noDelay = noDelay;
    }
    return SendRaw(data, length, timeout, 0, m_peerAddress, m_peerPort, lock);
}

int LiSocketVCpp::FlushBuffer(int timeout, NoDelay noDelay) {
    if (m_buffered == 0) {
        m_fastTaskWish = FlushWish::None;
        return 0;
    }
    const int sent = Transmit(m_sendBuffer, m_buffered, timeout, noDelay, SendLock::Held);
    if (sent > 0 && sent <= m_buffered) {
        std::memmove(m_sendBuffer, m_sendBuffer + sent, static_cast<size_t>(m_buffered - sent));
        m_buffered -= sent;
    }
    return sent;
}

int LiSocketVCpp::Send(const void* data, int length, int timeout, int flags) {
    SystemLockGuard lock;
    if (!IsLiveConnection()) {
        return FailCount(kNotConnected);
    }
    if (length < 0 || (data == nullptr && length > 0)) {
        return FailCount(kInvalid);
    }
    if (!IsTcp()) {
        return SendRaw(data, length, timeout, flags, m_peerAddress, m_peerPort, SendLock::Held);
    }
    if ((flags & kSendOnlyWhenEmpty) != 0 && m_buffered > 0) {
        length = 0;
    }
    if (m_sendBusy) {
        return FailCount(kBusy);
    }
    m_sendBusy = true;
    LMutexGuard sending(&m_sendMutex);
    const int deadline = TickAdd(GetSysTicks(), timeout);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    int copied = 0;
    int result = length;
    // Set once the socket took less than the whole buffers handed to it directly.
    bool stalled = false;
    while (copied < length) {
        if (!IsLiveConnection()) {
            result = FailCount(kNotConnected);
            break;
        }
        if (m_sendSide != Side::Open) {
            result = FailCount(kShutdown);
            break;
        }
        if (m_buffered == 0 && length - copied > kSendBufferSize && !stalled) {
            // Every full buffer would leave at once: the whole buffers go straight from the
            // caller's bytes, in as few calls as the socket takes, and 1 to 1460 bytes are left
            // for the buffer, exactly as copying them through it would leave. A socket that takes
            // less sends the rest through the buffer, which then holds what is taken but unsent.
            const int whole = (length - copied - 1) / kSendBufferSize * kSendBufferSize;
            const int sent =
                Transmit(bytes + copied, whole, std::max(0, TickDiff(deadline, GetSysTicks())),
                         NoDelay::Off, SendLock::Released);
            copied += std::max(sent, 0);
            stalled = sent < whole;
            continue;
        }
        const int room = std::min(kSendBufferSize - m_buffered, length - copied);
        std::memcpy(m_sendBuffer + m_buffered, bytes + copied, static_cast<size_t>(room));
        m_buffered += room;
        copied += room;
        if (copied == length) {
            break;
        }
        const int flushed =
            FlushBuffer(std::max(0, TickDiff(deadline, GetSysTicks())), NoDelay::Off);
        if (flushed <= 0) {
            result = copied > 0 ? copied : flushed;
            break;
        }
    }
    if (result == length) {
        // A flush asked for while this send waited counts as if its flags had asked for it.
        const FlushWish now = std::max(m_sendWish, ImmediateFlushOf(flags));
        m_sendWish = FlushWish::None;
        if (m_buffered > 0 && now != FlushWish::None) {
            static_cast<void>(FlushBuffer(0, NoDelayOf(now)));
        } else if (m_buffered > 0) {
            m_fastTaskWish = std::max(m_fastTaskWish, FastTaskFlushOf(flags));
        }
    }
    sending.Release();
    m_sendBusy = false;
    return result;
}

int LiSocketVCpp::SendTo(const void* data, int length, int timeout, int flags, uint32_t address,
                         uint16_t port) {
    SystemLockGuard lock;
    if (IsTcp()) {
        return FailCount(kNotSupported);
    }
    if (length < 0 || (data == nullptr && length > 0)) {
        return FailCount(kInvalid);
    }
    return SendRaw(data, length, timeout, flags, address, port, SendLock::Held);
}

bool LiSocketVCpp::FlushNow(FlushWish wish) {
    if (!IsTcp()) {
        return true;
    }
    if (wish == FlushWish::Push && m_fastTaskWish == FlushWish::Push) {
        m_fastTaskWish = FlushWish::None;
    }
    if (!IsLiveConnection()) {
        return Fail(kNotConnected);
    }
    if (m_sendBusy) {
        // A send waits with the lock released: it honours the wish when it is done.
        m_sendWish = std::max(m_sendWish, wish);
        return true;
    }
    m_sendBusy = true;
    {
        LMutexGuard sending(&m_sendMutex);
        static_cast<void>(FlushBuffer(0, NoDelayOf(wish)));
    }
    m_sendBusy = false;
    return true;
}

bool LiSocketVCpp::MarkForFastTask(FlushWish wish) {
    if (!IsTcp()) {
        return true;
    }
    if (!IsLiveConnection()) {
        return Fail(kNotConnected);
    }
    m_fastTaskWish = std::max(m_fastTaskWish, wish);
    return true;
}

bool LiSocketVCpp::Flush() {
    SystemLockGuard lock;
    return FlushNow(FlushWish::Flush);
}

bool LiSocketVCpp::Push() {
    SystemLockGuard lock;
    return FlushNow(FlushWish::Push);
}

bool LiSocketVCpp::FlushSoonNoDelay() {
    SystemLockGuard lock;
    return MarkForFastTask(FlushWish::Flush);
}

bool LiSocketVCpp::FlushSoon() {
    SystemLockGuard lock;
    return MarkForFastTask(FlushWish::Push);
}

void LiSocketVCpp::DrainReceive() {
    char chunk[kDrainChunk];
    int count;
    do {
        count = recv(m_socket, chunk, sizeof chunk, 0);
    } while (count > 0);
    if (count == 0) {
        m_receiveSide = Side::Shut;
    }
}

bool LiSocketVCpp::ShutdownReceive(bool drain) {
    SystemLockGuard lock;
    if (!IsLiveConnection()) {
        return Close();
    }
    if (m_receiveSide == Side::Shut || (drain && m_receiveSide == Side::Closing)) {
        return true;
    }
    if (drain) {
        m_receiveSide = Side::Closing;
        DrainReceive();
        return true;
    }
    if (shutdown(m_socket, SD_RECEIVE) != 0) {
        return FailShutdown();
    }
    if (m_receiveSide == Side::Open) {
        m_receiveSide = Side::Shut;
    }
    return true;
}

bool LiSocketVCpp::ShutdownSend() {
    SystemLockGuard lock;
    if (!HasSocket()) {
        return Close();
    }
    if (m_sendSide == Side::Shut) {
        return true;
    }
    static_cast<void>(FlushNow(FlushWish::Flush));
    // A send that is running (it gave the lock up) still has bytes to hand over.
    if (m_buffered > 0 || m_sendBusy) {
        m_sendSide = Side::Closing;
        return true;
    }
    if (shutdown(m_socket, SD_SEND) != 0) {
        return FailShutdown();
    }
    m_sendSide = Side::Shut;
    return true;
}

bool LiSocketVCpp::FailShutdown() {
    // The cause is taken before the close, whose own calls would replace the last error.
    const int status = StatusOfLastFailure();
    static_cast<void>(Close());
    return Fail(status);
}

void LiSocketVCpp::CloseSocket() {
    m_stage = Stage::Closed;
    m_sendSide = Side::Open;
    m_receiveSide = Side::Open;
    if (m_socket == INVALID_SOCKET) {
        return;
    }
    const SOCKET s = m_socket;
    m_socket = INVALID_SOCKET;
    if (IsTcp()) {
        GetSocketModule().Remove(this);
    }
    if (s == m_unlockedSocket) {
        // A send without the lock uses the socket: the shut-down ends it, and the send closes
        // the socket when it is back, so that its number cannot name another file meanwhile.
        static_cast<void>(shutdown(s, SD_BOTH));
        m_unlockedSocketClosed = true;
        return;
    }
    closesocket(s);
}

void LiSocketVCpp::Discard() {
    m_localAddress = 0;
    m_localPort = 0;
    m_localSet = false;
    CloseSocket();
    LMutexGuard sending(&m_sendMutex);
    // Closed again in case another thread made a socket while the lock above was waited for.
    CloseSocket();
    m_noDelay = NoDelay::Off;
    m_buffered = 0;
    m_sendWish = FlushWish::None;
    m_fastTaskWish = FlushWish::None;
    m_peerAddress = 0;
    m_peerPort = 0;
}

bool LiSocketVCpp::Close() {
    SystemLockGuard lock;
    if (IsLiveConnection()) {
        static_cast<void>(FlushNow(FlushWish::Flush));
    }
    Discard();
    return true;
}

bool LiSocketVCpp::CloseGraceful(int timeout) {
    SystemLockGuard lock;
    if (IsLiveConnection()) {
        static_cast<void>(FlushNow(FlushWish::Flush));
    }
    if (HasSocket()) {
        static_cast<void>(shutdown(m_socket, SD_SEND));
        const int deadline = TickAdd(GetSysTicks(), timeout);
        char chunk[kGracefulChunk];
        while (WaitReadableUntil(deadline)) {
            const int count = IsLiveConnection()
                                  ? recv(m_socket, chunk, sizeof chunk, 0)
                                  : recvfrom(m_socket, chunk, sizeof chunk, 0, nullptr, nullptr);
            if (count <= 0) {
                break;
            }
        }
    }
    return Close();
}

void LiSocketVCpp::VisitSlow() {
    SystemLockGuard lock;
    if (!IsTcp()) {
        return;
    }
    if (m_receiveSide == Side::Closing && HasSocket()) {
        DrainReceive();
    }
    if (m_sendMutex.Lock(0) == 0) {
        return;
    }
    if (IsLiveConnection()) {
        static_cast<void>(FlushNow(FlushWish::Push));
        if (m_sendSide == Side::Closing) {
            static_cast<void>(ShutdownSend());
        }
    }
    m_sendMutex.Leave();
}

void LiSocketVCpp::VisitFast() {
    SystemLockGuard lock;
    if (!IsTcp() || m_sendMutex.Lock(0) == 0) {
        return;
    }
    if (IsLiveConnection() && m_fastTaskWish != FlushWish::None) {
        static_cast<void>(FlushNow(m_fastTaskWish));
    }
    m_sendMutex.Leave();
}
