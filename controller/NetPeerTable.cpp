/*
 * Keeps a list of announced controllers that cleans itself as it is used: adds, removals and
 * snapshots go through Find, which first drops the entries whose age has reached the lifetime.
 * Positions that Find returns hold only while the mutex stays locked, so each method locks once,
 * reads the clock once and acts on the result before unlocking. The private helpers do not lock
 * and rely on that.
 */
#include "controller/NetPeerTable.h"

#include "controller/LZdvLinkContext.h"
#include "system/base/StrHelpers.h"
#include "system/tasks/SysTime.h"

NetPeerTable::NetPeerTable(const LZdvLinkContext& context) noexcept : m_context(context) {
    static_cast<void>(m_entries.SetReserve(kReserve));
}

NetPeerTable::~NetPeerTable() {
    LMutexGuard lock(&m_mutex);
    static_cast<void>(m_entries.Reset(0, 0));
    m_closed.store(true, std::memory_order_release);
}

void NetPeerTable::AddOrRefresh(const XAString<char>& name, uint32_t address, uint32_t number,
                                uint32_t sender) noexcept {
    if (IsClosed()) {
        return;
    }
    LMutexGuard lock(&m_mutex);
    // Close may have run between the first test and the lock. Without this second test an entry
    // could be appended after the table was emptied for good.
    if (IsClosed()) {
        return;
    }
    const int32_t now = m_context.GetTicks();
    const int32_t found = Find(name.CStr(), true, address, true, nullptr, now);
    if (found != kNone) {
        m_entries[found].lastSeen = now;
        m_entries[found].number = number;
        return;
    }
    const int32_t limit = m_context.GetSettings().peerTableMax;
    if (limit <= 0) {
        return;
    }
    // A table at its limit loses one entry per pass until there is room. A removal that fails ends
    // the call, as the loop would otherwise never finish.
    while (m_entries.GetCount() >= limit) {
        if (!EvictOldest(now)) {
            return;
        }
    }
    static_cast<void>(m_entries.Append(NetPeerEntry{name, address, number, now, sender}));
}

void NetPeerTable::Remove(uint32_t address, uint32_t sender) noexcept {
    if (IsClosed()) {
        return;
    }
    LMutexGuard lock(&m_mutex);
    if (IsClosed()) {
        return;
    }
    const int32_t found = Find(nullptr, false, address, true, &sender, m_context.GetTicks());
    if (found != kNone) {
        static_cast<void>(RemoveAt(found, 1));
    }
}

void NetPeerTable::Close() noexcept {
    if (IsClosed()) {
        return;
    }
    LMutexGuard lock(&m_mutex);
    if (IsClosed()) {
        return;
    }
    m_closed.store(true, std::memory_order_release);
    static_cast<void>(m_entries.Reset(0, 0));
}

XArray<NetPeerEntry> NetPeerTable::Snapshot() noexcept {
    LMutexGuard lock(&m_mutex);
    static_cast<void>(Find(nullptr, false, 0, false, nullptr, m_context.GetTicks()));
    return m_entries;
}

int32_t NetPeerTable::Find(const char* name, bool byName, uint32_t address, bool byAddress,
                           const uint32_t* sender, int32_t now) noexcept {
    Purge(now);
    if (!byName && !byAddress) {
        return kNone;
    }
    for (int32_t i = 0; i < m_entries.GetCount(); ++i) {
        const NetPeerEntry& entry = m_entries[i];
        if ((!byAddress || entry.address == address) &&
            (!byName || StrEqualNoCase(entry.name.CStr(), name)) &&
            (sender == nullptr || entry.sender == *sender)) {
            return i;
        }
    }
    return kNone;
}

void NetPeerTable::Purge(int32_t now) noexcept {
    const int32_t count = m_entries.GetCount();
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        // With lastSeen 1000, an entry stays at tick 30999 (age 29999) and goes at 31000 (age
        // 30000).
        if (TickDiff(now, m_entries[i].lastSeen) >= kLifetime) {
            continue;
        }
        if (kept != i) {
            m_entries[kept] = m_entries[i];
        }
        ++kept;
    }
    // The survivors now fill the front, so the leftover tail is cut off; with nothing expired the
    // count is 0 and the array is not touched.
    static_cast<void>(RemoveAt(kept, count - kept));
}

bool NetPeerTable::EvictOldest(int32_t now) noexcept {
    int32_t oldest = 0;
    for (int32_t i = 1; i < m_entries.GetCount(); ++i) {
        // Ages are compared instead of raw ticks because the tick counter wraps.
        if (TickDiff(now, m_entries[i].lastSeen) > TickDiff(now, m_entries[oldest].lastSeen)) {
            oldest = i;
        }
    }
    return RemoveAt(oldest, 1);
}

bool NetPeerTable::RemoveAt(int32_t position, int32_t count) noexcept {
    return count <= 0 || m_entries.Remove(m_entries.ItorAt(position), count);
}
