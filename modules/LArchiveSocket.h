#pragma once

// The archive over a TCP connection held by an LSocket: requests are written with the archive's
// primitives and pushed out with FlushNow (or left to the socket layer's 10 ms poll task with
// FlushLazy), replies are read with the same primitives, every wait bounded by the time-out.
// The archive has no size and cannot seek.
//
// Invariants:
// - The archive owns two 1460-byte buffers, one for reading and one for writing, installed at
//   construction and again by Reset. Bytes written never land in the read buffer, so writing
//   while reply bytes wait unread loses none of them. (The buffer setters of the base are
//   hidden for that reason.)
// - `m_socket` shares its connection with the LSocket given to SetSocket; closing or destroying
//   the archive drops this share only (Close with force closes the connection itself).
// - `m_timeout` bounds each single receive and send on the socket; the read total (default
//   kTotalTimeoutFactor times `m_timeout`) bounds one read or write of the transport as a whole,
//   so a peer that sends or takes one byte at a time cannot stall the archive for ever.
// - While a deadline is set (`m_hasDeadline`), no wait reaches past `m_deadline`, however many
//   reads and writes the owner makes: a peer that trickles a reply one primitive at a time is
//   bounded as a whole. Past the deadline the archive waits for nothing (it polls, time-out 0),
//   and while a deadline is set an archive that has an error moves no more bytes, so a count
//   refused by the read ceiling is not skipped byte by byte.
// - Every failure is recorded with code 0 in the base's error record, the first one winning.
//
// The archive takes no lock itself; the socket layer locks inside. One thread uses an archive at
// a time.

#include "modules/lsockwin/LSocket.h"
#include "system/archive/LArchiveBase.h"

#include <cstdint>

class LArchiveSocket : public LArchiveBase {
public:
    /// The size of each buffer: one TCP segment on Ethernet.
    static constexpr int32_t kBufferSize = 1460;
    /// The time-out of each receive and send after construction (15 s).
    static constexpr int32_t kDefaultTimeout = 1500;
    /// The read total, unless set, is this many times the time-out.
    static constexpr int32_t kTotalTimeoutFactor = 4;
    /// What a read that runs out of time records.
    static constexpr const char* kReadTimeoutText = "UnbufferedReadRaw: Timeout!";
    /// The most bytes DropWaiting takes from the socket in one call: a peer that keeps sending
    /// cannot hold it.
    static constexpr int32_t kDropWaitingMax = 64 * 1024;

    /// An archive without connection, both buffers installed, time-out kDefaultTimeout, both
    /// flag words 0.
    LArchiveSocket() noexcept;

    /// Hands the pending bytes to the socket (which sends only full buffers unless a flush
    /// follows elsewhere), then drops the archive's share of the connection.
    ~LArchiveSocket() override;

    /// Receives between `minimum` and `maximum` bytes, each wait at most the time-out and all of
    /// them together at most the read total; the first receive is always made (with a time-out
    /// of 0 it only takes the bytes that wait). Records "UnbufferedReadRaw: Timeout!" when fewer
    /// than `minimum` arrived in time, the socket's status text when the socket fails (the peer
    /// closed, no connection). Returns the count received. With `minimum` 0 nothing is waited
    /// for. A null buffer drops the bytes.
    [[nodiscard]] int32_t UnbufferedReadRaw(void* buffer, int32_t minimum,
                                            int32_t maximum) noexcept override;

    /// Sends `length` bytes with the send flags, each call at most the time-out and all of them
    /// at most the read total; the first call is always made. Records "UnbufferedWriteRaw:
    /// Timeout!" when the socket takes nothing in time (or the total runs out), the socket's status
    /// text when it fails. Returns the count taken.
    [[nodiscard]] int32_t UnbufferedWriteRaw(const void* buffer, int32_t length) noexcept override;

    /// FlushNow, then closes the archive's share of the connection (the connection itself when
    /// no other handle shares it, or with `force`). The buffers stay. False when the archive has
    /// an error.
    [[nodiscard]] bool Close(bool force) noexcept override;

    /// LArchiveBase::Reset, then installs the archive's own buffers again.
    void Reset() noexcept;

    /// Flushes pending bytes (to the old connection), then shares `socket`'s connection. True
    /// when the archive now has one.
    [[nodiscard]] bool SetSocket(const LSocket& socket) noexcept;

    /// Hands the pending bytes to the socket and has the socket send everything now, with
    /// TCP_NODELAY.
    void FlushNow() noexcept;

    /// Hands the pending bytes to the socket and leaves them to the socket layer's 10 ms poll
    /// task; returns at once.
    void FlushLazy() noexcept;

    /// Records the socket's status text (code 0) unless an error stands.
    void SetErrorFromSocket() noexcept;

    /// Drops the unread bytes of the read buffer and those the socket holds now, at most
    /// kDropWaitingMax of them, without waiting and without recording anything (a socket that
    /// fails here fails again at the next read or write). Returns the count taken from the
    /// socket.
    int32_t DropWaiting() noexcept;

    /// Waits at most `ticks` (never past the deadline) for bytes to read, taking those that
    /// arrive into the read buffer. True when the read buffer then holds unread bytes (at once
    /// when it already did). A wait that runs out is not recorded: the owner decides what the
    /// silence means. A socket that fails records its status text; false then too.
    [[nodiscard]] bool WaitForBytes(int32_t ticks) noexcept;

    /// The time-out of each receive and send, in ticks; the owner may change it at any time.
    [[nodiscard]] int32_t GetTimeout() const noexcept { return m_timeout; }
    void SetTimeout(int32_t ticks) noexcept { m_timeout = ticks; }

    /// The bound of one read or write as a whole, in ticks: the value set, or 0 for
    /// kTotalTimeoutFactor times the time-out.
    [[nodiscard]] int32_t GetTotalTimeout() const noexcept;
    void SetTotalTimeout(int32_t ticks) noexcept { m_totalTimeout = ticks > 0 ? ticks : 0; }

    /// Bounds every receive and send from now on by the tick `deadline` (a GetSysTicks reading),
    /// besides the time-out of each wait and the total of each read or write, until
    /// ClearDeadline. Past it a read or write waits for nothing: it polls once (a read that still
    /// lacks bytes then records "UnbufferedReadRaw: Timeout!", a write the socket does not take
    /// "UnbufferedWriteRaw: Timeout!"). While a deadline is set, a read or write of an archive
    /// that has an error returns 0 at once.
    void SetDeadline(int32_t deadline) noexcept {
        m_deadline = deadline;
        m_hasDeadline = true;
    }

    /// SetDeadline `ticks` from now (a negative count as 0).
    void SetDeadlineIn(int32_t ticks) noexcept;

    /// Only the time-out and the total bound the waits again.
    void ClearDeadline() noexcept { m_hasDeadline = false; }

    [[nodiscard]] bool HasDeadline() const noexcept { return m_hasDeadline; }

    /// The archive's own handle on the connection.
    [[nodiscard]] LSocket& GetSocket() noexcept { return m_socket; }

private:
    using LArchiveBase::SetReadBuffer;
    using LArchiveBase::SetWriteBuffer;

    void InstallBuffers() noexcept;

    // The tick by which a read or write that starts at `start` must end: its total from then, or
    // the deadline when that comes first.
    [[nodiscard]] int32_t EndOfCall(int32_t start) const noexcept;

    // True while a deadline is set and the archive has an error: no receive or send is made.
    [[nodiscard]] bool GivesUp() const noexcept;

    LSocket m_socket;
    int32_t m_timeout = kDefaultTimeout;
    int32_t m_totalTimeout = 0; // 0: kTotalTimeoutFactor x m_timeout
    int32_t m_deadline = 0;     // A GetSysTicks reading; only while m_hasDeadline.
    bool m_hasDeadline = false;
    bool m_quietTimeout = false; // Only during WaitForBytes: a read that runs out records nothing.
    int32_t m_sendFlags = 0;
    int32_t m_receiveFlags = 0;
    uint8_t m_readBuffer[kBufferSize] = {};
    uint8_t m_writeBuffer[kBufferSize] = {};
};
