#pragma once

// The handle table of the platform layers: kernel objects, files and searches (platform/win),
// GDI objects and device contexts (platform/gdi), global memory and windows (platform/user) and GL
// contexts (platform/gl). A handle names a slot of a table and the generation of that slot, so a
// handle whose object is gone is refused even after its slot holds another object.
//
// Layout of a handle value (64 bits):
//
//   63 62            32 31                 8 7        2 1  0
//   +--+---------------+--------------------+----------+----+
//   |0 |  generation   |   slot index + 1   |  space   | 00 |
//   +--+---------------+--------------------+----------+----+
//
// Invariants:
// - A slot's generation grows by one each time its object leaves; a slot whose generation has
//   used up its 31 bits is retired and never used again. So a handle value, once its object is
//   gone, never names an object again.
// - Free slots are taken oldest first, so a slot is used again only after every slot freed before
//   it: repeated creation and deletion spreads over the free slots.
// - The space (HandleSpace) differs between tables, so the handles of two tables never equal
//   each other, and a handle of one table given to another is refused.
// - Values are multiples of 4, never 0 and never INVALID_HANDLE_VALUE, as Win32's are.
// - Each slot records a kind of the owner's choosing; a look-up of another kind is refused, so a
//   file handle never passes for an event or a device context for a bitmap.
//
// The layers keep their tables in static storage and never destroy them, so that threads still
// running at process exit find them intact. The table takes no lock: its owner guards every call
// with the lock that guards the objects.

#include "platform/win/Win32Types.h"

#include <cstdint>

#pragma GCC visibility push(default)

/// The tables of the layers; each has a space of its own.
enum class HandleSpace : uint8_t {
    Kernel = 1,       // platform/win: kernel objects, files and searches
    Gdi = 2,          // platform/gdi: GDI objects and device contexts
    GlobalMemory = 3, // platform/user: global memory blocks
    Window = 4,       // platform/user: windows, icons and cursors, drops, the monitor
    GlContext = 5,    // platform/gl: OpenGL rendering contexts
};

class HandleTable {
public:
    /// The most slots a table has.
    static constexpr uint32_t kMaxSlots = (1u << 24) - 1;
    /// The generation at which a slot is retired.
    static constexpr uint32_t kLastGeneration = (1u << 31) - 1;

    explicit constexpr HandleTable(HandleSpace space) noexcept : m_space(space) {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    ~HandleTable();

    /// Names `object` (not null) of `kind` with a new handle; null when the table is full or
    /// memory is short.
    [[nodiscard]] HANDLE Insert(void* object, uint8_t kind) noexcept;

    /// The object a handle names when it is live and of `kind`; null otherwise (null,
    /// INVALID_HANDLE_VALUE, another table's handle, a closed or made-up value).
    [[nodiscard]] void* Find(HANDLE handle, uint8_t kind) const noexcept;

    /// The kind of the live object a handle names; false for a handle that names none.
    [[nodiscard]] bool KindOf(HANDLE handle, uint8_t& kind) const noexcept;

    /// Takes the object of `kind` out: the handle names nothing from now on. Returns the object,
    /// or null (nothing changes) when the handle names no live object of that kind.
    void* Remove(HANDLE handle, uint8_t kind) noexcept;

    /// The number of live handles.
    [[nodiscard]] uint32_t GetLiveCount() const noexcept { return m_live; }

    /// For tests: sets the generation of every slot not yet used and of every free slot to
    /// `generation`, so that the retirement of slots can be reached without billions of calls.
    void SetGenerationsForTest(uint32_t generation) noexcept;

private:
    struct Slot;

    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // The slot a handle names when it is live; null otherwise.
    [[nodiscard]] Slot* LiveSlot(HANDLE handle) const noexcept;
    [[nodiscard]] bool Grow() noexcept;

    HandleSpace m_space;
    Slot* m_slots = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;         // Slots 0 .. m_used - 1 have been handed out at least once.
    uint32_t m_freeHead = kNone; // The oldest free slot.
    uint32_t m_freeTail = kNone; // The newest free slot.
    uint32_t m_live = 0;
    uint32_t m_nextGeneration = 0; // The generation of slots not yet used.
};

#pragma GCC visibility pop
