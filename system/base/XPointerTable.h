#pragma once

// A hash table of distinct non-null pointers, for look-ups that would otherwise scan a long list
// (the receivers of a distributor, the children of a registry node). The caller gives the hash
// of each pointer (of the pointer itself, or of a name it carries) and, to find one, its hash
// and a test of the candidates.
//
//     slots (capacity 8):   [ - | b,h2 | - | a,h3 | c,h3 | - | - | - ]     h3 = 3 mod 8
//
// Invariants:
// - The capacity is 0 or a power of two of at least kFirstCapacity, and the count stays at most
//   half of it, so every probe ends at a free slot.
// - Open addressing with linear probing: a pointer lies at the slot of its hash or after it
//   (cyclically), with no free slot in between. Erase moves later pointers of the run back
//   (backward shift), so there are no tombstones and that stays true.
// - The table holds pointers only; it owns nothing they point to.

#include "system/base/XRef.h"

#include <cstdint>

template <class T>
class XPointerTable {
public:
    /// The capacity a table takes with its first pointer.
    static constexpr int32_t kFirstCapacity = 16;

    XPointerTable() noexcept = default;

    [[nodiscard]] int32_t GetCount() const noexcept { return m_count; }

    /// Adds `item` (non-null, not in the table) under `hash`. False when the table would have
    /// to grow and memory is short; the table is then unchanged.
    [[nodiscard]] bool Insert(T* item, uint64_t hash) {
        if (2 * (m_count + 1) > m_capacity && !Grow()) {
            return false;
        }
        Place(m_slots, m_capacity, item, hash);
        ++m_count;
        return true;
    }

    /// Removes `item`, inserted under `hash`; nothing when it is not in the table.
    void Erase(const T* item, uint64_t hash) noexcept {
        if (m_count == 0) {
            return;
        }
        const uint64_t mask = static_cast<uint64_t>(m_capacity) - 1;
        uint64_t i = hash & mask;
        while (m_slots[static_cast<int32_t>(i)].item != item) {
            if (m_slots[static_cast<int32_t>(i)].item == nullptr) {
                return;
            }
            i = (i + 1) & mask;
        }
        // Backward shift: each later pointer of the run whose home lies at or before the hole
        // (cyclically) moves into it.
        uint64_t hole = i;
        for (uint64_t j = (i + 1) & mask; m_slots[static_cast<int32_t>(j)].item != nullptr;
             j = (j + 1) & mask) {
            const uint64_t home = m_slots[static_cast<int32_t>(j)].hash & mask;
            if (((j - home) & mask) >= ((j - hole) & mask)) {
                m_slots[static_cast<int32_t>(hole)] = m_slots[static_cast<int32_t>(j)];
                hole = j;
            }
        }
        m_slots[static_cast<int32_t>(hole)] = Slot{};
        --m_count;
    }

    /// The pointer under `hash` that `matches` accepts (`matches(const T*)` returns bool), or
    /// null.
    template <class Match>
    [[nodiscard]] T* Find(uint64_t hash, Match matches) const {
        if (m_count == 0) {
            return nullptr;
        }
        const uint64_t mask = static_cast<uint64_t>(m_capacity) - 1;
        for (uint64_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[static_cast<int32_t>(i)];
            if (slot.item == nullptr) {
                return nullptr;
            }
            if (slot.hash == hash && matches(static_cast<const T*>(slot.item))) {
                return slot.item;
            }
        }
    }

    /// Empties the table and frees its storage.
    void Clear() noexcept {
        m_slots.Reset();
        m_capacity = 0;
        m_count = 0;
    }

    /// The hash of a pointer's value, for tables keyed by the pointers themselves.
    [[nodiscard]] static uint64_t HashPointer(const void* pointer) noexcept {
        // Fibonacci hashing: the multiplication spreads the address bits over the high half,
        // which the fold brings down to the low bits the table uses.
        const uint64_t product =
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)) * 0x9E3779B97F4A7C15ull;
        return product ^ (product >> 32);
    }

private:
    struct Slot {
        T* item = nullptr;
        uint64_t hash = 0;
    };

    static void Place(const XRef<Slot>& slots, int32_t capacity, T* item, uint64_t hash) noexcept {
        const uint64_t mask = static_cast<uint64_t>(capacity) - 1;
        uint64_t i = hash & mask;
        while (slots[static_cast<int32_t>(i)].item != nullptr) {
            i = (i + 1) & mask;
        }
        slots[static_cast<int32_t>(i)] = Slot{item, hash};
    }

    bool Grow() {
        if (m_capacity > INT32_MAX / 2) {
            return false;
        }
        const int32_t capacity = m_capacity == 0 ? kFirstCapacity : 2 * m_capacity;
        XRef<Slot> larger;
        if (larger.NewArray(capacity) == nullptr) {
            return false;
        }
        for (int32_t i = 0; i < m_capacity; ++i) {
            if (m_slots[i].item != nullptr) {
                Place(larger, capacity, m_slots[i].item, m_slots[i].hash);
            }
        }
        m_slots.MoveFrom(larger);
        m_capacity = capacity;
        return true;
    }

    XRef<Slot> m_slots;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};
