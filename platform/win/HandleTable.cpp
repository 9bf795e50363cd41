/*
 * Stores objects in one growing array of slots and turns slot positions into handle values and
 * back. Insert takes the oldest free slot, or an unused one when the queue is empty, and packs
 * generation, index and space into the handle. Find, KindOf and Remove all decode through
 * LiveSlot, which refuses stale or foreign values. Remove raises the generation and queues the
 * slot at the tail.
 */
#include "platform/win/HandleTable.h"

#include <cstdlib>

// A slot: the object while it is live, its generation, and the link of the free queue.
struct HandleTable::Slot {
    void* object;
    uint32_t generation;
    uint32_t nextFree;
    uint8_t kind;
    bool live;
};

namespace {

constexpr uint32_t kFirstCapacity = 64;
constexpr int kSpaceShift = 2;
constexpr int kIndexShift = 8;
constexpr int kGenerationShift = 32;
constexpr uintptr_t kSpaceMask = 0x3F;
constexpr uintptr_t kIndexMask = 0xFFFFFF;

} // namespace

HandleTable::~HandleTable() {
    std::free(m_slots);
}

bool HandleTable::Grow() noexcept {
    if (m_capacity >= kMaxSlots) {
        return false;
    }
    // Doubles from 64 up to 2^23; the next doubling would give 2^24, one above the limit, and is
    // cut to kMaxSlots.
    uint32_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity * 2;
    if (capacity > kMaxSlots) {
        capacity = kMaxSlots;
    }
    auto* slots = static_cast<Slot*>(std::realloc(m_slots, capacity * sizeof(Slot)));
    // A failed realloc leaves the old block valid, so the table keeps working at its old size.
    if (slots == nullptr) {
        return false;
    }
    m_slots = slots;
    m_capacity = capacity;
    return true;
}

HANDLE HandleTable::Insert(void* object, uint8_t kind) noexcept {
    if (object == nullptr) {
        return nullptr;
    }
    uint32_t index;
    if (m_freeHead != kNone) {
        index = m_freeHead;
        m_freeHead = m_slots[index].nextFree;
        if (m_freeHead == kNone) {
            m_freeTail = kNone;
        }
    } else {
        if (m_used == m_capacity && !Grow()) {
            return nullptr;
        }
        index = m_used++;
        // Memory from realloc is not initialised, so a slot gets its generation on first use; a
        // reused slot keeps the one Remove gave it.
        m_slots[index].generation = m_nextGeneration;
    }
    Slot& slot = m_slots[index];
    slot.object = object;
    slot.kind = kind;
    slot.live = true;
    slot.nextFree = kNone;
    ++m_live;
    // In the kernel table (space 1), slot 0 at generation 0 gives 0x104; after a removal, the same
    // slot gives 0x100000104.
    const uintptr_t value = (static_cast<uintptr_t>(slot.generation) << kGenerationShift) |
                            (static_cast<uintptr_t>(index + 1) << kIndexShift) |
                            (static_cast<uintptr_t>(m_space) << kSpaceShift);
    return reinterpret_cast<HANDLE>(value);
}

HandleTable::Slot* HandleTable::LiveSlot(HANDLE handle) const noexcept {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if ((value & 3) != 0 ||
        ((value >> kSpaceShift) & kSpaceMask) != static_cast<uintptr_t>(m_space)) {
        return nullptr;
    }
    const auto index = static_cast<uint32_t>((value >> kIndexShift) & kIndexMask);
    const uintptr_t generation = value >> kGenerationShift;
    // Index 0 would underflow below, and slots from m_used on hold no initialised data.
    if (index == 0 || index > m_used) {
        return nullptr;
    }
    Slot& slot = m_slots[index - 1];
    if (!slot.live || slot.generation != generation) {
        return nullptr;
    }
    return &slot;
}

void* HandleTable::Find(HANDLE handle, uint8_t kind) const noexcept {
    const Slot* slot = LiveSlot(handle);
    return slot != nullptr && slot->kind == kind ? slot->object : nullptr;
}

bool HandleTable::KindOf(HANDLE handle, uint8_t& kind) const noexcept {
    const Slot* slot = LiveSlot(handle);
    if (slot == nullptr) {
        return false;
    }
    kind = slot->kind;
    return true;
}

void* HandleTable::Remove(HANDLE handle, uint8_t kind) noexcept {
    Slot* slot = LiveSlot(handle);
    if (slot == nullptr || slot->kind != kind) {
        return nullptr;
    }
    void* object = slot->object;
    slot->object = nullptr;
    slot->live = false;
    --m_live;
    if (slot->generation >= kLastGeneration) {
        // Every value of this slot has been handed out: it is never used again.
        return object;
    }
    ++slot->generation;
    const auto index = static_cast<uint32_t>(slot - m_slots);
    if (m_freeTail == kNone) {
        m_freeHead = index;
    } else {
        // The old tail's nextFree was kNone since its Insert, so linking here keeps the queue
        // ended by kNone.
        m_slots[m_freeTail].nextFree = index;
    }
    m_freeTail = index;
    return object;
}

void HandleTable::SetGenerationsForTest(uint32_t generation) noexcept {
    m_nextGeneration = generation;
    // Live and retired slots are not in the queue and keep their generation, so open handles stay
    // valid.
    for (uint32_t index = m_freeHead; index != kNone; index = m_slots[index].nextFree) {
        m_slots[index].generation = generation;
    }
}
