/*
 * Forwards socket calls from a handle to an implementation that several handles may share, and
 * keeps a status of its own for when it holds none. Open and Assign give up the old share through
 * Close before they take a new one, and each adds one to the implementation's handle count, which
 * Close and CloseGraceful later take back. The forwarding calls fetch the implementation through
 * Held and fail when it is null.
 */
#include "modules/lsockwin/LSocket.h"

#include "modules/lsockwin/LiSocketVCpp.h"
#include "modules/lsockwin/SocketStatus.h"
#include "system/tasks/LMutex.h"

using namespace SocketStatus;

LSocket::~LSocket() {
    static_cast<void>(Close(false));
}

bool LSocket::Open(int protocol, int type) {
    SystemLockGuard lock;
    // Runs before the arguments are checked, so a call with a bad type or protocol still costs the
    // handle its old socket. The status Close leaves is overwritten on each path below.
    static_cast<void>(Close(false));
    if (type != 0) {
        m_status = kInvalidType;
        return false;
    }
    if (protocol != kProtocolTcp && protocol != kProtocolUdp) {
        m_status = kInvalidProtocol;
        return false;
    }
    XRef<LiSocketBase> impl = LiSocketVCpp::Create(
        protocol == kProtocolTcp ? LiSocketVCpp::Protocol::Tcp : LiSocketVCpp::Protocol::Udp);
    if (!impl) {
        m_status = kOutOfMemory;
        return false;
    }
    // The handle count is kept apart from the references: without this step the count would be 0
    // while a handle is open, and a second handle's Close could close the socket under this one.
    impl->AddHandle();
    m_status = impl->GetStatus();
    m_impl.MoveFrom(impl);
    return true;
}

bool LSocket::Assign(const LSocket& other) {
    SystemLockGuard lock;
    // Also covers assigning a handle to itself, where Close would empty `other` before it is read.
    // Two empty handles compare equal and give false.
    if (m_impl == other.m_impl) {
        return static_cast<bool>(m_impl);
    }
    static_cast<void>(Close(false));
    m_impl = other.m_impl;
    m_status = other.GetStatus();
    if (!m_impl) {
        return false;
    }
    m_impl->AddHandle();
    return true;
}

int LSocket::GetStatus() const {
    SystemLockGuard lock;
    return m_impl ? m_impl->GetStatus() : m_status;
}

XAString<char> LSocket::GetStatusText() const {
    return XAString<char>(GetSocketStatusText(GetStatus()));
}

// Without an implementation, `address` and `port` are left untouched.
bool LSocket::GetLocalAddress(uint32_t& address, uint16_t& port) {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl && impl->GetLocalAddress(address, port);
}

bool LSocket::GetPeerAddress(uint32_t& address, uint16_t& port) {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl && impl->GetPeerAddress(address, port);
}

bool LSocket::Bind(uint32_t address, uint16_t port) {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl && impl->Bind(address, port);
}

bool LSocket::Connect(uint32_t address, uint16_t port, int timeout) {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl && impl->Connect(address, port, timeout);
}

int LSocket::Receive(void* buffer, int min, int max, int timeout, int flags) {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl ? impl->Receive(buffer, min, max, timeout, flags) : -1;
}

int LSocket::ReceiveFrom(void* buffer, int min, int max, int timeout, int flags, uint32_t& address,
                         uint16_t& port) {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl ? impl->ReceiveFrom(buffer, min, max, timeout, flags, address, port) : -1;
}

int LSocket::Send(const void* data, int length, int timeout, int flags) {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl ? impl->Send(data, length, timeout, flags) : -1;
}

int LSocket::SendTo(const void* data, int length, int timeout, int flags, uint32_t address,
                    uint16_t port) {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl ? impl->SendTo(data, length, timeout, flags, address, port) : -1;
}

bool LSocket::Flush() {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl && impl->Flush();
}

bool LSocket::FlushSoon() {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    return impl && impl->FlushSoon();
}

bool LSocket::Shutdown(bool drain) {
    SystemLockGuard lock;
    const XRef<LiSocketBase> impl = Held();
    if (!impl) {
        return false;
    }
    // Two separate statements, so the sending side is shut even when the receiving side fails.
    const bool received = impl->ShutdownReceive(drain);
    const bool sent = impl->ShutdownSend();
    return received && sent;
}

XRef<LiSocketBase> LSocket::Held() {
    if (!m_impl) {
        m_status = kInvalidSocket;
    }
    return m_impl;
}

bool LSocket::Close(bool force) {
    SystemLockGuard lock;
    if (!m_impl) {
        m_status = kInvalidSocket;
        return false;
    }
    XRef<LiSocketBase> impl;
    // Empties the handle first, so it holds nothing even when the close fails; the local reference
    // keeps the implementation for the status read.
    impl.MoveFrom(m_impl);
    // DropHandle stands first so that the count falls with `force` too. With two handles, 2
    // becomes 1 and the socket stays open unless forced.
    if (impl->DropHandle() == 0 || force) {
        const bool closed = impl->Close();
        m_status = impl->GetStatus();
        return closed;
    }
    return true;
}

bool LSocket::CloseGraceful(int timeout, bool force) {
    SystemLockGuard lock;
    if (!m_impl) {
        m_status = kInvalidSocket;
        return false;
    }
    XRef<LiSocketBase> impl;
    impl.MoveFrom(m_impl);
    bool result = true;
    // The count still includes this handle here, so 1 means it is the last; the share is dropped
    // only after the blocking close.
    if (impl->GetHandleCount() < 2 || force) {
        result = impl->CloseGraceful(timeout);
        m_status = impl->GetStatus();
    }
    impl->DropHandle();
    return result;
}
