/*
 * Carries one archive through the stages of a link: Open clears it for a new start, Attach gives
 * it the control socket and marks the link up, SetSocket swaps in the data socket, and Abort ends
 * the link.
 */
#include "controller/LZdvDllConnection.h"

#include "controller/LZdvLinkContext.h"
#include "modules/lsockwin/LSocket.h"

LZdvDllConnection::LZdvDllConnection() noexcept : m_context(AcquireZdvLinkContext()) {
    m_archive.SetTimeout(m_context.GetSettings().timeout);
}

LZdvDllConnection::~LZdvDllConnection() {
    Abort();
    // Gives back the use counted by AcquireZdvLinkContext; SetZdvLinkContext refuses to switch
    // while the current context has users.
    m_context.Release();
}

bool LZdvDllConnection::Open() noexcept {
    Abort();
    // Has to come after Abort, whose recorded error would otherwise fail the new link.
    m_archive.Reset();
    m_archive.ClearDeadline();
    m_archive.SetReadCeiling(LArchiveBase::kDefaultReadCeiling);
    m_archive.SetTimeout(m_context.GetSettings().timeout);
    return true;
}

bool LZdvDllConnection::Attach(LSocket& socket) noexcept {
    uint32_t address = 0;
    uint16_t port = 0;
    if (!socket.GetPeerAddress(address, port)) {
        m_archive.SetError("Connection failed!");
        return false;
    }
    m_peerAddress = address;
    static_cast<void>(m_archive.SetSocket(socket));
    m_connected = true;
    return true;
}

void LZdvDllConnection::SetSocket(const LSocket& socket) noexcept {
    static_cast<void>(m_archive.SetSocket(socket));
    m_archive.SetTimeout(m_context.GetSettings().timeout);
}

void LZdvDllConnection::Abort() noexcept {
    m_connected = false;
    static_cast<void>(m_archive.GetSocket().Shutdown(false));
    m_archive.DiscardReadBuffer();
    m_serverVersion = 0;
    m_archive.SetError("Connection Aborted!");
}
