#pragma once

// The laser controllers heard on the network: what the discovery handler learnt from the
// controllers' announcements, for the facade and the device list to read.
//
// Each link context holds one table (LZdvLinkContext::GetPeerTable) and gives it its clock and
// its limit on entries. The discovery handler adds, refreshes and removes entries as
// announcements and leave messages arrive; readers take snapshots.
//
// Invariants:
// - An entry is live while its age, TickDiff(now, lastSeen) on the context's clock, is below
//   kLifetime (30000 ticks, 5 minutes). Expired entries are dropped by the next search or
//   snapshot, in one ordered pass over the table: the live entries keep their order.
// - An entry is one pair of address and name (names compared without regard to case): one
//   address under two names makes two entries, and the older one expires.
// - An entry keeps the address its first announcement came from (the datagram's sender), and
//   only a leave message from there removes it: the discovery has no authentication, and a
//   forged leave from elsewhere must not drop the controller a render is using.
// - The table holds at most the context's peerTableMax entries. A new pair that would go beyond
//   it evicts the entry seen longest ago, so forged announcements cannot exhaust memory or make
//   the searches slow; they can only push out entries that real controllers refresh again.
// - Once closed, the table stays empty: adds and removes do nothing.
// - `m_entries` is guarded by `m_mutex`; `m_closed` is read without it (atomic) and set under
//   it.
//
// Lock order: a facade's mutex, then the table's mutex; no other lock is taken under it.

#include "system/base/XAString.h"
#include "system/base/XArray.h"
#include "system/tasks/LMutex.h"

#include <atomic>
#include <cstdint>

class LZdvLinkContext;

/// One controller as it announced itself.
struct NetPeerEntry {
    /// The controller's name as announced, in the controller's code page.
    XAString<char> name;
    /// The controller's IPv4 address, most significant byte first.
    uint32_t address = 0;
    /// The number the announcement carries; stored and refreshed, not interpreted.
    uint32_t number = 0;
    /// The tick (of the context's clock) at which the entry was added or last refreshed.
    int32_t lastSeen = 0;
    /// The address the first announcement came from (the sender of its datagram).
    uint32_t sender = 0;
};

class NetPeerTable {
public:
    /// Ticks after its last refresh at which an entry expires (5 minutes).
    static constexpr int32_t kLifetime = 30000;
    /// The reserve of the entry array.
    static constexpr int32_t kReserve = 16;
    /// The position Find returns when no entry matches.
    static constexpr int32_t kNone = -1;

    /// An empty table that reads the time and its limit from `context` (which must outlive it).
    explicit NetPeerTable(const LZdvLinkContext& context) noexcept;
    NetPeerTable(const NetPeerTable&) = delete;
    NetPeerTable& operator=(const NetPeerTable&) = delete;

    /// Empties the table under its mutex and closes it.
    ~NetPeerTable();

    /// Refreshes the entry with this address and this name (without regard to case: the stored
    /// name and sender stay as first announced), setting its number and its last-seen tick;
    /// otherwise appends a new entry announced from `sender`, evicting the entry seen longest ago
    /// when the table is full. Nothing once the table is closed, or when memory is short.
    void AddOrRefresh(const XAString<char>& name, uint32_t address, uint32_t number,
                      uint32_t sender) noexcept;

    /// Removes the first live entry with this address that was announced from `sender`; an
    /// entry announced from elsewhere stays. Nothing once the table is closed.
    void Remove(uint32_t address, uint32_t sender) noexcept;

    /// Empties the table for good: later adds and removes do nothing.
    void Close() noexcept;

    /// A copy of the live entries in the order they were added (the names shared, not copied);
    /// empty when memory is short.
    [[nodiscard]] XArray<NetPeerEntry> Snapshot() noexcept;

    /// Whether Close has run.
    [[nodiscard]] bool IsClosed() const noexcept {
        return m_closed.load(std::memory_order_acquire);
    }

private:
    // Drops the expired entries at `now`, then returns the position of the first entry that
    // matches: with `byAddress` its address equals `address`, and with `byName` its name equals
    // `name` without regard to case; with `sender` (not null) also its sender equals *sender.
    // kNone when nothing matches, also when neither criterion is given (then the call only
    // purges). Called with `m_mutex` held.
    int32_t Find(const char* name, bool byName, uint32_t address, bool byAddress,
                 const uint32_t* sender, int32_t now) noexcept;

    // Drops the expired entries in one pass that keeps the order of the rest. `m_mutex` held.
    void Purge(int32_t now) noexcept;

    // Removes the entry seen longest ago (the first of equals); false when the table is empty.
    // `m_mutex` held.
    bool EvictOldest(int32_t now) noexcept;

    // Removes `count` entries from `position` on (a valid range never fails); true for a count
    // of 0 or less. `m_mutex` held.
    bool RemoveAt(int32_t position, int32_t count) noexcept;

    const LZdvLinkContext& m_context;
    LMutex m_mutex;
    XArray<NetPeerEntry> m_entries; // Guarded by m_mutex.
    std::atomic<bool> m_closed{false};
};
