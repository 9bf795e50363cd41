/*
 * Keeps one connection in use, parks idle ones for reuse, and sends requests through a single
 * retry loop. Selection decides which connection is current and has to come before the first
 * request. The three request methods only wrap their arguments in a lambda and leave locking,
 * deadline, reconnect and error record to Run. Because a request holds the mutex to its end, a
 * selection or a new deadline from another thread waits until it has finished.
 */
#include "controller/LZdvDllClient.h"

#include <algorithm>

LZdvDllClient::~LZdvDllClient() {
    LMutexGuard lock(&m_mutex);
    m_cache.Clear();
    m_current.Reset();
}

CError LZdvDllClient::SelectServer(uint32_t address, int32_t timeout) noexcept {
    LMutexGuard lock(&m_mutex);
    m_lastError = CError();
    m_timeout = timeout;

    // A current connection to the right address that holds an error is not kept; it is replaced
    // like one to another address.
    const bool keep =
        m_current && m_current->GetPeerAddress() == address && !m_current->GetError().IsError();
    if (!keep) {
        // Taken out before the old connection is retired: a full cache drops from 10 to 9 and
        // returns to 10, so retiring cannot push out the very connection wanted here.
        Connection taken = TakeCached(address);
        if (!taken) {
            taken = LZdvDllConnectionToServer::Create(address, m_deadline);
            if (!taken) {
                m_lastError.SetOutOfMemory();
            }
        }
        Connection previous;
        previous.MoveFrom(m_current);
        Retire(previous);
        // When none could be made, this leaves no current connection, although the previous one
        // has already been retired.
        m_current.MoveFrom(taken);
    }

    if (m_current && m_current->GetError().IsError()) {
        m_lastError = m_current->GetError();
    } else if (!m_current) {
        m_lastError.SetError("SYSTEM: no current connection!", 0);
    }
    return m_lastError;
}

void LZdvDllClient::SetDeadline(const LZdvDeadline& deadline) noexcept {
    LMutexGuard lock(&m_mutex);
    m_deadline = deadline;
}

void LZdvDllClient::DropAll() noexcept {
    LMutexGuard lock(&m_mutex);
    // The deadline is left as it is, so selections after this are still bound by it until
    // SetDeadline is called again.
    m_current.Reset();
    m_cache.Clear();
    m_lastError = CError();
}

template <class Send>
CError LZdvDllClient::Run(const Send& send) noexcept {
    LMutexGuard lock(&m_mutex);
    m_lastError = CError();
    m_retriesLeft = 1;
    if (!m_current) {
        m_lastError.SetError("No current connection", 0);
        return m_lastError;
    }
    for (;;) {
        // The connection may date from before the last SetDeadline, so it is given the limit in
        // force before each attempt.
        m_current->SetLimit(m_deadline);
        m_lastError = send(*m_current, m_timeout);
        // Success, or an error the controller sent over a sound link: done.
        if (!m_lastError.IsError() || m_current->IsConnected()) {
            break;
        }
        // The link broke: the connection's first error tells why. No repair once the exchange's
        // deadline has passed.
        if (m_retriesLeft <= 0 || m_deadline.Passed()) {
            m_lastError = m_current->GetError();
            break;
        }
        // The count goes from 1 to 0 here, so a second broken link ends in the branch above and
        // the loop sends at most twice.
        --m_retriesLeft;
        // Each of the texts below replaces the failed attempt's error, which says less.
        const uint32_t address = m_current->GetPeerAddress();
        if (address == 0) {
            m_lastError = MakeError("SYSTEM: Current ZDV address unknown/invalid", 0);
            break;
        }
        Connection fresh = LZdvDllConnectionToServer::Create(address, m_deadline);
        if (!fresh) {
            // The dead connection stays current: its address lets the next request try again.
            m_lastError = MakeOutOfMemoryError();
            break;
        }
        // The dead connection is let go, not put in the cache. Its replacement stays current even
        // when the handshake failed; that error is then returned without a second send.
        m_current.MoveFrom(fresh);
        if (m_current->GetError().IsError()) {
            m_lastError = m_current->GetError();
            break;
        }
    }
    return m_lastError;
}

CError LZdvDllClient::Query(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                            uint32_t& r_value, double& r_number, XAString<char>* r_text) noexcept {
    // Capturing by reference works because Run is done with the lambda before it returns. Both
    // attempts use the same arguments.
    return Run([&](LZdvDllConnectionToServer& connection, int32_t timeout) {
        return connection.Query(name, a, b, c, d, r_value, r_number, r_text, timeout);
    });
}

CError LZdvDllClient::SendFrame(uint32_t tag, const PicRecord* points, const PicColorValue* colors,
                                int32_t count, int32_t pointEstimate, XAString<char>* r_answer,
                                int32_t answerMax, uint32_t word, bool flag1, bool flag2,
                                bool flag3, const char* text1, const char* text2, const char* text3,
                                bool noWait) noexcept {
    // A second attempt reads the points and colors again, so the caller's arrays must stay
    // unchanged until the call returns.
    return Run([&](LZdvDllConnectionToServer& connection, int32_t timeout) {
        return connection.SendFrame(tag, points, colors, count, pointEstimate, r_answer, answerMax,
                                    word, flag1, flag2, flag3, text1, text2, text3, noWait,
                                    timeout);
    });
}

CError LZdvDllClient::LoadFiles(const char* name1, const char* name2,
                                const XArray<XAString<char>>* secondList,
                                const XArray<XAString<char>>* fileList) noexcept {
    return Run([&](LZdvDllConnectionToServer& connection, int32_t timeout) {
        return connection.LoadFiles(name1, name2, secondList, fileList, timeout);
    });
}

CError LZdvDllClient::GetLastError() const noexcept {
    LMutexGuard lock(&m_mutex);
    return m_lastError;
}

int32_t LZdvDllClient::GetTimeout() const noexcept {
    LMutexGuard lock(&m_mutex);
    return m_timeout;
}

XRef<LZdvDllConnectionToServer> LZdvDllClient::GetCurrent() const noexcept {
    LMutexGuard lock(&m_mutex);
    // The caller gets a reference of its own, taken under the lock; what it then does with the
    // connection is no longer covered by that lock.
    return m_current;
}

XArray<uint32_t> LZdvDllClient::GetCachedAddresses() const noexcept {
    LMutexGuard lock(&m_mutex);
    XArray<uint32_t> addresses;
    for (Connection node = m_cache.Last(); node; m_cache.Prev(node)) {
        if (!addresses.Append(node->GetPeerAddress())) {
            // A failed append gives an empty list, not a partial one, so an empty result does not
            // prove that the cache is empty.
            return XArray<uint32_t>();
        }
    }
    // The walk runs from the newest: a cache of C, D, E is collected as E, D, C and turned round
    // here.
    std::reverse(addresses.begin(), addresses.end());
    return addresses;
}

LZdvDllClient::Connection LZdvDllClient::TakeCached(uint32_t address) noexcept {
    // Walked from the newest to the oldest, keeping the last match: the oldest one.
    Connection found;
    for (Connection node = m_cache.Last(); node; m_cache.Prev(node)) {
        if (node->GetPeerAddress() == address) {
            found = node;
        }
    }
    // If unlinking fails, null makes SelectServer create a new connection, so that none is both
    // cached and current.
    if (found && !m_cache.Remove(found)) {
        return Connection();
    }
    return found;
}

void LZdvDllClient::Retire(Connection& previous) noexcept {
    if (!previous || previous->GetError().IsError()) {
        previous.Reset();
        return;
    }
    // A cache without room for its sentinel drops the connection: it only costs a handshake.
    static_cast<void>(m_cache.PushTail(previous));
    previous.Reset();
    // An eleventh connection pushes out the head, which is the one parked longest ago.
    while (m_cache.GetCount() > kCacheMax) {
        static_cast<void>(m_cache.PopHead());
    }
}
