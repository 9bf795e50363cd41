#include "modules/LArchiveSocket.h"

#include "system/tasks/SysTime.h"

#include <algorithm>

namespace {

// Where bytes read into a null buffer go.
constexpr int32_t kDropChunk = 256;

} // namespace

LArchiveSocket::LArchiveSocket() noexcept {
    InstallBuffers();
}

LArchiveSocket::~LArchiveSocket() {
    if (HasWriteBuffer()) {
        Flush();
    }
}

void LArchiveSocket::InstallBuffers() noexcept {
    LArchiveBase::SetReadBuffer(m_readBuffer, kBufferSize);
    LArchiveBase::SetWriteBuffer(m_writeBuffer, kBufferSize);
}

void LArchiveSocket::Reset() noexcept {
    LArchiveBase::Reset();
    InstallBuffers();
}

int32_t LArchiveSocket::GetTotalTimeout() const noexcept {
    if (m_totalTimeout > 0) {
        return m_totalTimeout;
    }
    const int64_t total = static_cast<int64_t>(kTotalTimeoutFactor) * m_timeout;
    return static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

void LArchiveSocket::SetDeadlineIn(int32_t ticks) noexcept {
    SetDeadline(TickAdd(GetSysTicks(), std::max(ticks, 0)));
}

int32_t LArchiveSocket::EndOfCall(int32_t start) const noexcept {
    const int32_t total = TickAdd(start, GetTotalTimeout());
    return m_hasDeadline && TickDiff(m_deadline, total) < 0 ? m_deadline : total;
}

bool LArchiveSocket::GivesUp() const noexcept {
    return m_hasDeadline && HasError();
}

int32_t LArchiveSocket::UnbufferedReadRaw(void* buffer, int32_t minimum, int32_t maximum) noexcept {
    if (maximum <= 0 || GivesUp()) {
        // A bounded exchange that failed: a reply that announced more than it may send is not
        // read (or skipped) any further.
        return 0;
    }
    uint8_t drop[kDropChunk];
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    const int deadline = EndOfCall(GetSysTicks());
    int32_t received = 0;
    for (;;) {
        const int left = TickDiff(deadline, GetSysTicks());
        if (received > 0 && left <= 0) {
            // The peer keeps the read going piece by piece past the total or the deadline. (The
            // first receive is always made: with a time-out of 0 it takes the bytes that wait.)
            SetError(kReadTimeoutText);
            return received;
        }
        const int32_t room =
            bytes != nullptr ? maximum - received : std::min(maximum - received, kDropChunk);
        const int r =
            m_socket.Receive(bytes != nullptr ? bytes + received : drop, minimum > 0 ? 1 : 0, room,
                             std::clamp(left, 0, std::max(m_timeout, 0)), m_receiveFlags);
        if (r < 0) {
            SetErrorFromSocket();
            return received;
        }
        if (r == 0) {
            if (received < minimum && !m_quietTimeout) {
                SetError(kReadTimeoutText);
            }
            return received;
        }
        received += r;
        if (received >= minimum) {
            return received;
        }
    }
}

int32_t LArchiveSocket::UnbufferedWriteRaw(const void* buffer, int32_t length) noexcept {
    if (GivesUp()) {
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    const int deadline = EndOfCall(GetSysTicks());
    int32_t sent = 0;
    while (length - sent > 0) {
        const int left = TickDiff(deadline, GetSysTicks());
        if (sent > 0 && left <= 0) {
            // The peer takes the bytes piece by piece past the total or the deadline; the first
            // send is always made.
            SetError("UnbufferedWriteRaw: Timeout!");
            break;
        }
        const int r = m_socket.Send(bytes + sent, length - sent,
                                    std::clamp(left, 0, std::max(m_timeout, 0)), m_sendFlags);
        if (r < 0) {
            SetErrorFromSocket();
            break;
        }
        if (r == 0) {
            SetError("UnbufferedWriteRaw: Timeout!");
            break;
        }
        sent += r;
    }
    return sent;
}

bool LArchiveSocket::Close(bool force) noexcept {
    if (HasWriteBuffer()) {
        FlushNow();
    }
    static_cast<void>(m_socket.Close(force));
    return !HasError();
}

bool LArchiveSocket::SetSocket(const LSocket& socket) noexcept {
    Flush();
    return m_socket.Assign(socket);
}

void LArchiveSocket::FlushNow() noexcept {
    Flush();
    static_cast<void>(m_socket.Flush());
}

void LArchiveSocket::FlushLazy() noexcept {
    Flush();
    static_cast<void>(m_socket.FlushSoon());
}

bool LArchiveSocket::WaitForBytes(int32_t ticks) noexcept {
    if (GetReadAvail() > 0) {
        return true;
    }
    // One read of at least a byte, its wait and its total both `ticks`.
    const int32_t timeout = m_timeout;
    const int32_t total = m_totalTimeout;
    m_timeout = std::max(ticks, 0);
    m_totalTimeout = m_timeout;
    m_quietTimeout = true;
    const int32_t unread = FillReadBuffer(1);
    m_quietTimeout = false;
    m_timeout = timeout;
    m_totalTimeout = total;
    return unread > 0;
}

int32_t LArchiveSocket::DropWaiting() noexcept {
    DiscardReadBuffer();
    uint8_t drop[kDropChunk];
    int32_t dropped = 0;
    while (dropped < kDropWaitingMax) {
        const int r = m_socket.Receive(drop, 0, kDropChunk, 0, m_receiveFlags);
        if (r <= 0) {
            break;
        }
        dropped += r;
    }
    return dropped;
}

void LArchiveSocket::SetErrorFromSocket() noexcept {
    SetError(m_socket.GetStatusText().CStr());
}
