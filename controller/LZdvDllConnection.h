#pragma once

// The socket-archive part of a connection to a laser controller: the archive over the
// connection's socket, the controller's address and version, and whether the link is up.
//
// Invariants:
// - `m_archive` owns its read and write buffers, so a request written while reply bytes wait
//   unread loses none of them; no buffer is shared between connections.
// - `m_connected` is set by Attach and cleared by Abort, and only there. Once Abort has run the
//   socket is shut down in both directions, `m_serverVersion` is 0 and the archive holds an
//   error (the first one recorded, "Connection Aborted!" when there was none), so every later
//   request fails in the archive at once, without waiting.
// - `m_context` is the link context that was current when the connection was made; it outlives
//   the connection (LZdvLinkContext counts its users).
//
// A connection takes no lock: one thread uses it at a time (the client that owns it serialises
// its requests). The socket layer takes the system lock inside each call.

#include "modules/LArchiveSocket.h"

#include <cstdint>

class LSocket;
class LZdvLinkContext;

class LZdvDllConnection {
public:
    /// A connection without socket, with the current link context (AcquireZdvLinkContext).
    LZdvDllConnection() noexcept;

    LZdvDllConnection(const LZdvDllConnection&) = delete;
    LZdvDllConnection& operator=(const LZdvDllConnection&) = delete;

    /// Aborts the connection, then destroys the archive (which drops its share of the socket).
    virtual ~LZdvDllConnection();

    /// Aborts what the connection held, clears the archive's error record and deadline and sets
    /// its time-out word to the context's time-out. True (the archive owns its buffers, so
    /// nothing can fail).
    bool Open() noexcept;

    /// Adopts the connected `socket`: stores its peer's address, lets the archive share it (the
    /// archive flushes pending output first) and marks the connection connected. False, with
    /// "Connection failed!" recorded, when the socket has no peer.
    [[nodiscard]] bool Attach(LSocket& socket) noexcept;

    /// Lets the archive share `socket` (pending output goes to the old one first) and sets the
    /// time-out word to the context's time-out.
    void SetSocket(const LSocket& socket) noexcept;

    /// Clears `connected`, shuts the socket down in both directions without draining, drops the
    /// reply bytes read but not taken, sets the server version to 0 and records "Connection
    /// Aborted!" unless an error stands.
    void Abort() noexcept;

    /// Whether the link is up (Attach ran and Abort has not).
    [[nodiscard]] bool IsConnected() const noexcept { return m_connected; }

    /// The data version the controller announced in the handshake; 0 when not connected.
    [[nodiscard]] int32_t GetServerVersion() const noexcept { return m_serverVersion; }

    /// The controller's IPv4 address, most significant byte first; 0 when unknown.
    [[nodiscard]] uint32_t GetPeerAddress() const noexcept { return m_peerAddress; }

    /// The archive's error record: the first failure of the link.
    [[nodiscard]] const CError& GetError() const noexcept { return m_archive.GetError(); }

    /// The archive over the connection's socket.
    [[nodiscard]] LArchiveSocket& GetArchive() noexcept { return m_archive; }

    /// The link context the connection took when it was made.
    [[nodiscard]] const LZdvLinkContext& GetContext() const noexcept { return m_context; }

protected:
    LZdvLinkContext& m_context;
    LArchiveSocket m_archive;
    int32_t m_serverVersion = 0;
    bool m_connected = false;
    uint32_t m_peerAddress = 0;
};
