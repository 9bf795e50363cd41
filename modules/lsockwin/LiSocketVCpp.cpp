#include "modules/lsockwin/LiSocketVCpp.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "modules/lsockwin/LSockWin.h"
#include "modules/lsockwin/SocketStatus.h"
#include "system/defines/SysTime.h"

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

} // namespace

XRef<LiSocketVCpp> LiSocketVCpp::Create(Protocol protocol) {
    XRef<LiSocketVCpp> holder;
    LiSocketVCpp* socket = holder.New();
    if (socket != nullptr) {
        socket->m_isTcp = protocol == Protocol::Tcp;
    }
    return holder;
}

LiSocketVCpp::LiSocketVCpp() {
    GetSocketModule().Start();
}

LiSocketVCpp::~LiSocketVCpp() {
    SystemLockGuard lock;
    (void)Close();
}

bool LiSocketVCpp::GetLocalAddress(uint32_t& address, uint16_t& port) {
    SystemLockGuard lock;
    if (!m_localSet) {
        SetStatus(kInvalid);
        return false;
    }
    address = m_localAddress;
    port = m_localPort;
    return true;
}

bool LiSocketVCpp::GetPeerAddress(uint32_t& address, uint16_t& port) {
    SystemLockGuard lock;
    if (!IsLiveConnection()) {
        SetStatus(kNotConnected);
        return false;
    }
    address = m_peerAddress;
    port = m_peerPort;
    return true;
}

bool LiSocketVCpp::CreateSocket() {
    if (m_socket != INVALID_SOCKET) {
        return true;
    }
    const int type = m_isTcp ? SOCK_STREAM : SOCK_DGRAM;
    const int protocol = m_isTcp ? IPPROTO_TCP : IPPROTO_UDP;
    SOCKET s = socket(AF_INET, type, protocol);
    const int start = GetSysTicks();
    while (s == INVALID_SOCKET && WSAGetLastError() == WSAEAFNOSUPPORT &&
           TickDiff(GetSysTicks(), start) < kCreateRetryTicks) {
        // The pause gives the SystemLock up, so other threads go on while the network comes up.
        SysSleepMs(kCreateRetryMs);
        if (m_socket != INVALID_SOCKET) {
            // Another thread made this implementation's socket meanwhile.
            return true;
        }
        s = socket(AF_INET, type, protocol);
    }
    if (s == INVALID_SOCKET) {
        SetStatus(kGeneralError);
        return false;
    }
    m_socket = s;
    if (m_isTcp && !GetSocketModule().Enter(XRef<LiSocketVCpp>::FromPayload(this))) {
        (void)Close();
        SetStatus(kTooManySockets);
        return false;
    }
    unsigned long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 || !SetFlag(s, SOL_SOCKET, SO_REUSEADDR, 1) ||
        (!m_isTcp && !SetFlag(s, SOL_SOCKET, SO_BROADCAST, 1))) {
        (void)Close();
        SetStatus(kGeneralError);
        return false;
    }
    if (!m_localSet || IsLiveConnection()) {
        return true;
    }
    const sockaddr_in local = ToSockaddr(m_localAddress, m_localPort);
    sockaddr_in bound{};
    int length = sizeof bound;
    if (bind(s, AsGeneric(local), sizeof local) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        (void)Close();
        SetStatus(kGeneralError);
        return false;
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
        SetStatus(kGeneralError);
        return false;
    }
    (void)Close();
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
    if (!m_isTcp) {
        SetStatus(kNotSupported);
        return false;
    }
    if (!EnsureSocket()) {
        return false;
    }
    if (listen(m_socket, backlog) != 0) {
        SetStatus(kGeneralError);
        return false;
    }
    m_listening = true;
    return true;
}

bool LiSocketVCpp::Accept(int timeout, XRef<LiSocketBase>& accepted) {
    SystemLockGuard lock;
    accepted.Reset();
    if (!m_isTcp) {
        SetStatus(kNotSupported);
        return false;
    }
    if (!m_listening) {
        SetStatus(kGeneralError);
        return false;
    }
    const int deadline = TickAdd(GetSysTicks(), timeout);
    if (!WaitReadableUntil(deadline)) {
        return false;
    }
    const SOCKET s = accept(m_socket, nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        // Another thread may have taken the connection since the wait.
        SetStatus(WSAGetLastError() == WSAEWOULDBLOCK ? kTimeout : kGeneralError);
        return false;
    }
    XRef<LiSocketVCpp> connection = Create(Protocol::Tcp);
    if (!connection) {
        closesocket(s);
        SetStatus(kOutOfMemory);
        return false;
    }
    connection->m_socket = s;
    connection->m_localAddress = m_localAddress;
    connection->m_localPort = m_localPort;
    connection->m_localSet = true;
    connection->m_connecting = true;
    if (!GetSocketModule().Enter(connection)) {
        (void)connection->Close();
        SetStatus(kTooManySockets);
        return false;
    }
    unsigned long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        !connection->WaitWritableUntil(GetSysTicks())) {
        (void)connection->Close();
        SetStatus(kGeneralError);
        return false;
    }
    accepted = connection;
    return true;
}

bool LiSocketVCpp::Connect(uint32_t address, uint16_t port, int timeout) {
    SystemLockGuard lock;
    if (m_connected) {
        return true;
    }
    const int deadline = TickAdd(GetSysTicks(), timeout);
    if (!m_connecting) {
        if (!EnsureSocket()) {
            return false;
        }
        const sockaddr_in peer = ToSockaddr(address, port);
        if (connect(m_socket, AsGeneric(peer), sizeof peer) != 0) {
            const int error = WSAGetLastError();
            if (error != WSAEISCONN && error != WSAEWOULDBLOCK) {
                SetStatus(kGeneralError);
                return false;
            }
        }
        m_peerAddress = address;
        m_peerPort = port;
        m_listening = false;
        m_connecting = true;
    }
    return WaitWritableUntil(deadline);
}

bool LiSocketVCpp::WaitConnected(int timeout) {
    SystemLockGuard lock;
    if (m_connected) {
        return true;
    }
    if (m_connecting) {
        return WaitWritableUntil(TickAdd(GetSysTicks(), timeout));
    }
    SetStatus(kGeneralError);
    return false;
}

bool LiSocketVCpp::IsReady() {
    SystemLockGuard lock;
    if (!m_isTcp) {
        return IsLiveConnection();
    }
    if (m_socket != INVALID_SOCKET) {
        WSAPOLLFD entry{m_socket, static_cast<short>(POLLRDNORM | POLLWRNORM), 0};
        if (WSAPoll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDNORM | POLLWRNORM)) != 0) {
            return true;
        }
    }
    return GetStatus() == kTimeout;
}

int LiSocketVCpp::BytesAvailable() {
    SystemLockGuard lock;
    if (m_socket == INVALID_SOCKET) {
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

int LiSocketVCpp::WaitFor(short events, int deadline, short* revents) {
    const int remaining = std::clamp(TickDiff(deadline, GetSysTicks()), 0, kLongestWaitTicks);
    WSAPOLLFD entry{m_socket, events, 0};
    int result;
    if (remaining > 0) {
        SystemLockReleased unlocked;
        result = WSAPoll(&entry, 1, remaining * 10);
    } else {
        result = WSAPoll(&entry, 1, 0);
    }
    *revents = entry.revents;
    return result;
}

bool LiSocketVCpp::WaitWritableUntil(int deadline) {
    if (!IsLiveConnection()) {
        if (m_isTcp) {
            SetStatus(kNotConnected);
            return false;
        }
        if (!EnsureSocket()) {
            return false;
        }
    }
    short revents = 0;
    const int result = WaitFor(POLLWRNORM, deadline, &revents);
    if (result <= 0 || (revents & POLLWRNORM) == 0) {
        SetStatus(result == 0 ? kTimeout : kGeneralError);
        return false;
    }
    // The state is read afresh: another thread may have acted while the wait released the lock.
    if (m_connected) {
        return true;
    }
    if (m_connecting) {
        return CompleteConnect(deadline);
    }
    if (IsBoundUdp()) {
        return true;
    }
    SetStatus(kNotConnected);
    return false;
}

bool LiSocketVCpp::CompleteConnect(int deadline) {
    // A connect that failed leaves the socket writable with its error pending.
    int error = 0;
    int length = sizeof error;
    if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
        error != 0) {
        // The attempt is over: the socket is closed, so a later Connect starts afresh.
        m_connecting = false;
        (void)Close();
        SetStatus(kGeneralError);
        return false;
    }
    for (;;) {
        sockaddr_in local{};
        sockaddr_in peer{};
        int localLength = sizeof local;
        int peerLength = sizeof peer;
        if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            getpeername(m_socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
            m_listening = false;
            m_connecting = false;
            m_connected = true;
            FromSockaddr(local, m_localAddress, m_localPort);
            FromSockaddr(peer, m_peerAddress, m_peerPort);
            m_localSet = true;
            return true;
        }
        SetStatus(kTimeout);
        if (DeadlinePassed(deadline)) {
            return false;
        }
        SysSleepMs(kRetryPauseMs);
        if (!m_connecting) {
            SetStatus(kNotConnected);
            return false;
        }
    }
}

bool LiSocketVCpp::WaitReadableUntil(int deadline) {
    if (m_receiveShut || m_receiveDrainPending) {
        SetStatus(kShutdown);
        return false;
    }
    if (!IsLiveConnection() && !m_listening) {
        if (m_isTcp) {
            SetStatus(kNotConnected);
            return false;
        }
        if (!EnsureSocket()) {
            return false;
        }
    }
    if (m_connecting && !WaitWritableUntil(deadline)) {
        return false;
    }
    short revents = 0;
    const int result = WaitFor(POLLRDNORM, deadline, &revents);
    // The state is tested again: another thread may have acted while the wait released the lock.
    if (m_receiveShut || m_receiveDrainPending) {
        SetStatus(kShutdown);
        return false;
    }
    if (!IsLiveConnection() && !m_listening && !IsBoundUdp()) {
        SetStatus(kNotConnected);
        return false;
    }
    if (result > 0 && (revents & POLLRDNORM) != 0) {
        return true;
    }
    SetStatus(result == 0 ? kTimeout : kGeneralError);
    return false;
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
        SetStatus(kNotSupported);
        return -1;
    }
    if (buffer == nullptr && max > 0) {
        SetStatus(kInvalid);
        return -1;
    }
    const int deadline = min > 0 ? TickAdd(GetSysTicks(), timeout) : GetSysTicks();
    char* bytes = static_cast<char*>(buffer);
    int got = 0;
    do {
        if (!m_isTcp) {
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
        if (count == 0 && m_isTcp) {
            // The peer closed its side. (For UDP, 0 is an empty datagram, which is passed by.)
            m_receiveShut = true;
            SetStatus(kShutdown);
            return got > 0 ? got : -1;
        }
        if (count == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                SetStatus(kGeneralError);
                return got > 0 ? got : -1;
            }
            count = 0;
        }
        got += count;
    } while (got < min);
    return got;
}

int LiSocketVCpp::SendRaw(const void* data, int length, int timeout, int flags, uint32_t address,
                          uint16_t port) {
    if ((flags & ~kSendNeutralFlags) != 0) {
        SetStatus(kNotSupported);
        return -1;
    }
    const char* bytes = static_cast<const char*>(data);
    const int deadline = TickAdd(GetSysTicks(), timeout);
    const sockaddr_in to = ToSockaddr(address, port);
    int sent = 0;
    // A connected socket is tried at once and waited for only when it takes nothing, which
    // saves a readiness poll per buffer while the socket keeps up.
    bool wait = !m_connected;
    while (sent < length && (m_isTcp || sent == 0)) {
        if (wait && !WaitWritableUntil(deadline)) {
            if (sent > 0 || GetStatus() == kTimeout) {
                break;
            }
            return -1;
        }
        const int count = IsLiveConnection() ? send(m_socket, bytes + sent, length - sent, 0)
                                             : sendto(m_socket, bytes + sent, length - sent, 0,
                                                      AsGeneric(to), sizeof to);
        if (count != SOCKET_ERROR) {
            sent += count;
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            SetStatus(kGeneralError);
            return sent > 0 ? sent : -1;
        }
        if (!wait) {
            wait = true;
            continue;
        }
        // Writable by the wait, yet refused: try again shortly.
        SetStatus(kTimeout);
        if (DeadlinePassed(deadline)) {
            break;
        }
        SysSleepMs(kRetryPauseMs);
    }
    return sent;
}

int LiSocketVCpp::FlushBuffer(int timeout, NoDelay noDelay) {
    m_flushSoonNoDelay = false;
    m_flushSoon = false;
    if (m_buffered == 0) {
        return 0;
    }
    const bool wanted = noDelay == NoDelay::On;
    if (wanted != m_noDelay && SetFlag(m_socket, IPPROTO_TCP, TCP_NODELAY, wanted ? 1 : 0)) {
        m_noDelay = wanted;
    }
    const int sent = SendRaw(m_sendBuffer, m_buffered, timeout, 0, m_peerAddress, m_peerPort);
    if (sent > 0 && sent <= m_buffered) {
        std::memmove(m_sendBuffer, m_sendBuffer + sent, static_cast<size_t>(m_buffered - sent));
        m_buffered -= sent;
    }
    return sent;
}

int LiSocketVCpp::Send(const void* data, int length, int timeout, int flags) {
    SystemLockGuard lock;
    if (!IsLiveConnection()) {
        SetStatus(kNotConnected);
        return -1;
    }
    if (length < 0 || (data == nullptr && length > 0)) {
        SetStatus(kInvalid);
        return -1;
    }
    if (!m_isTcp) {
        return SendRaw(data, length, timeout, flags, m_peerAddress, m_peerPort);
    }
    if ((flags & kSendOnlyWhenEmpty) != 0 && m_buffered > 0) {
        length = 0;
    }
    if (m_sendBusy) {
        SetStatus(kBusy);
        return -1;
    }
    m_sendBusy = true;
    LMutexGuard sending(&m_sendMutex);
    const int deadline = TickAdd(GetSysTicks(), timeout);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    int copied = 0;
    int result = length;
    while (copied < length) {
        if (!IsLiveConnection()) {
            SetStatus(kNotConnected);
            result = -1;
            break;
        }
        if (m_sendShutPending || m_sendShut) {
            SetStatus(kShutdown);
            result = -1;
            break;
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
        if (m_buffered == 0) {
            m_pushPending = false;
            m_flushPending = false;
        } else if (m_flushPending || (flags & kSendFlush) != 0) {
            m_pushPending = false;
            m_flushPending = false;
            (void)FlushBuffer(0, NoDelay::On);
        } else if (m_pushPending || (flags & kSendPush) != 0) {
            m_pushPending = false;
            m_flushPending = false;
            (void)FlushBuffer(0, NoDelay::Off);
        } else if ((flags & kSendFlushSoonNoDelay) != 0) {
            m_flushSoonNoDelay = true;
        } else if ((flags & kSendFlushSoon) != 0) {
            m_flushSoon = true;
        }
    }
    sending.Release();
    m_sendBusy = false;
    return result;
}

int LiSocketVCpp::SendTo(const void* data, int length, int timeout, int flags, uint32_t address,
                         uint16_t port) {
    SystemLockGuard lock;
    if (m_isTcp) {
        SetStatus(kNotSupported);
        return -1;
    }
    if (length < 0 || (data == nullptr && length > 0)) {
        SetStatus(kInvalid);
        return -1;
    }
    return SendRaw(data, length, timeout, flags, address, port);
}

bool LiSocketVCpp::FlushNow(NoDelay noDelay) {
    if (!m_isTcp) {
        return true;
    }
    if (noDelay == NoDelay::Off) {
        m_flushSoon = false;
    }
    if (m_socket == INVALID_SOCKET || !IsLiveConnection()) {
        SetStatus(kNotConnected);
        return false;
    }
    if (m_sendBusy) {
        // A send waits with the lock released: it honours the wish when it is done.
        (noDelay == NoDelay::On ? m_flushPending : m_pushPending) = true;
        return true;
    }
    m_sendBusy = true;
    {
        LMutexGuard sending(&m_sendMutex);
        (void)FlushBuffer(0, noDelay);
    }
    m_sendBusy = false;
    return true;
}

bool LiSocketVCpp::MarkForFastTask(NoDelay noDelay) {
    if (!m_isTcp) {
        return true;
    }
    if (m_socket == INVALID_SOCKET || !IsLiveConnection()) {
        SetStatus(kNotConnected);
        return false;
    }
    (noDelay == NoDelay::On ? m_flushSoonNoDelay : m_flushSoon) = true;
    return true;
}

bool LiSocketVCpp::Flush() {
    SystemLockGuard lock;
    return FlushNow(NoDelay::On);
}

bool LiSocketVCpp::Push() {
    SystemLockGuard lock;
    return FlushNow(NoDelay::Off);
}

bool LiSocketVCpp::FlushSoonNoDelay() {
    SystemLockGuard lock;
    return MarkForFastTask(NoDelay::On);
}

bool LiSocketVCpp::FlushSoon() {
    SystemLockGuard lock;
    return MarkForFastTask(NoDelay::Off);
}

bool LiSocketVCpp::DrainReceive() {
    char chunk[kDrainChunk];
    int count;
    do {
        count = recv(m_socket, chunk, sizeof chunk, 0);
    } while (count > 0);
    return count == 0;
}

bool LiSocketVCpp::ShutdownReceive(bool drain) {
    SystemLockGuard lock;
    if (m_socket == INVALID_SOCKET || !IsLiveConnection()) {
        return Close();
    }
    if ((drain && m_receiveDrainPending) || (m_receiveShut && !m_receiveDrainPending)) {
        return true;
    }
    if (drain) {
        m_receiveDrainPending = true;
        if (DrainReceive()) {
            m_receiveShut = true;
            m_receiveDrainPending = false;
        }
        return true;
    }
    if (shutdown(m_socket, SD_RECEIVE) != 0) {
        (void)Close();
        return false;
    }
    m_receiveShut = true;
    return true;
}

bool LiSocketVCpp::ShutdownSend() {
    SystemLockGuard lock;
    if (m_socket == INVALID_SOCKET) {
        return Close();
    }
    if (m_sendShut) {
        return true;
    }
    (void)FlushNow(NoDelay::On);
    if (m_buffered > 0) {
        m_sendShutPending = true;
        return true;
    }
    if (shutdown(m_socket, SD_SEND) != 0) {
        (void)Close();
        return false;
    }
    m_sendShutPending = false;
    m_sendShut = true;
    return true;
}

void LiSocketVCpp::CloseSocket() {
    if (m_socket == INVALID_SOCKET) {
        return;
    }
    const SOCKET s = m_socket;
    m_socket = INVALID_SOCKET;
    if (m_isTcp) {
        GetSocketModule().Remove(this);
    }
    closesocket(s);
}

void LiSocketVCpp::Reset() {
    m_listening = false;
    m_connecting = false;
    m_connected = false;
    CloseSocket();
    m_sendShutPending = false;
    m_sendShut = false;
    m_receiveDrainPending = false;
    m_receiveShut = false;
    LMutexGuard sending(&m_sendMutex);
    // Closed again in case another thread made a socket while the lock above was waited for.
    CloseSocket();
    m_noDelay = false;
    m_buffered = 0;
    m_pushPending = false;
    m_flushPending = false;
    m_flushSoonNoDelay = false;
    m_flushSoon = false;
    m_peerAddress = 0;
    m_peerPort = 0;
}

bool LiSocketVCpp::Close() {
    SystemLockGuard lock;
    if (IsLiveConnection()) {
        (void)FlushNow(NoDelay::On);
    }
    m_localAddress = 0;
    m_localPort = 0;
    m_localSet = false;
    Reset();
    return true;
}

bool LiSocketVCpp::CloseGraceful(int timeout) {
    SystemLockGuard lock;
    if (IsLiveConnection()) {
        (void)FlushNow(NoDelay::On);
    }
    if (m_socket != INVALID_SOCKET) {
        (void)shutdown(m_socket, SD_SEND);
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
    if (!m_isTcp) {
        return;
    }
    if (m_receiveDrainPending && m_socket != INVALID_SOCKET && DrainReceive()) {
        m_receiveShut = true;
        m_receiveDrainPending = false;
    }
    if (m_sendMutex.Lock(0) == 0) {
        return;
    }
    if (IsLiveConnection()) {
        (void)FlushNow(NoDelay::Off);
        if (m_sendShutPending && !m_sendShut) {
            (void)ShutdownSend();
        }
    }
    m_sendMutex.Leave();
}

void LiSocketVCpp::VisitFast() {
    SystemLockGuard lock;
    if (!m_isTcp || m_sendMutex.Lock(0) == 0) {
        return;
    }
    if (IsLiveConnection()) {
        if (m_flushSoonNoDelay) {
            (void)FlushNow(NoDelay::On);
        } else if (m_flushSoon) {
            (void)FlushNow(NoDelay::Off);
        }
    }
    m_sendMutex.Leave();
}
