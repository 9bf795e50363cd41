#pragma once

// An index list of a laser-preview stream: entries (LLaserPreviewIndexEntry) in ascending order
// of time, with a cursor on the entry found last, so that playback, which asks for nearly the
// same time again and again, finds its entry in a few steps.
//
//   entries   [0] first ... [cursor] ... [count - 1] last
//
// Invariants:
// - The cursor is -1 (none) or an index below the count; it is -1 for an empty list.
// - The writer keeps the entries in ascending order of time; a list read from a file is taken as
//   it comes (the lookups then give some entry, never an index outside the list).
// - Entry addresses handed out stay valid until the next Append, Remove, Reset or read.
//
// Archive forms (a count, then per entry):
//   plain   position (32 bits), time (64 bits)
//   coded   position (32 bits), time / unit (32 bits); the time comes back as a multiple of the
//           unit

#include "stream/LLaserPreviewIndexEntry.h"
#include "system/base/XArray.h"

#include <cstdint>

class LArchiveBase;

class HArray {
public:
    /// The reserve an empty list takes on its first Append: room for 30,000 entries, 8 minutes
    /// of images at 60 per second, before the list moves.
    static constexpr int32_t kReserve = 30000;

    /// The steps the cursor walks before a lookup falls back to a binary search.
    static constexpr int32_t kCursorSteps = 4;

    /// An empty list.
    HArray() noexcept = default;

    /// Empties the list; no first, last or cursor entry.
    void Reset() noexcept;

    /// Appends an entry and puts the cursor on it; an empty list first takes kReserve as its
    /// reserve. False when memory is short (the list is then unchanged).
    [[nodiscard]] bool Append(uint32_t position, int64_t time) noexcept;

    /// Replaces the last entry by {`position`, `time`} and puts the cursor on it; false for an
    /// empty list. The caller keeps the list ascending.
    [[nodiscard]] bool ReplaceLast(uint32_t position, int64_t time) noexcept;

    /// Removes `entry`, which must be an entry of this list, and puts the cursor on the last
    /// entry; false for null or any other address (nothing changes).
    [[nodiscard]] bool Remove(const LLaserPreviewIndexEntry* entry) noexcept;

    /// The last entry whose time is at most `time` (64-bit signed comparison), which becomes the
    /// cursor; null before the first entry and for an empty list. From the cursor the lookup
    /// walks up to kCursorSteps entries either way, else it searches the whole list.
    [[nodiscard]] const LLaserPreviewIndexEntry* FindByTime(int64_t time) noexcept;

    /// FindByTime on the record positions, compared as signed 32-bit values.
    [[nodiscard]] const LLaserPreviewIndexEntry* FindByPosition(int32_t position) noexcept;

    /// Adds `delta` to every record position, first entry first, in 64 bits; at the first result
    /// below `lowest`, above `highest` or outside 0..2^32 - 1 it stops and returns false, that
    /// entry unchanged and the entries before it shifted.
    [[nodiscard]] bool ShiftPositions(int64_t delta, int64_t lowest, int64_t highest) noexcept;

    /// Writes the plain form.
    void WritePlain(LArchiveBase& archive) const noexcept;

    /// Writes the coded form: times divided by `unit` (64-bit division truncating toward zero,
    /// stored as the low 32 bits). A unit outside 1..2^31 - 1 counts as the nearest end.
    void WriteCoded(LArchiveBase& archive, int64_t unit) const noexcept;

    /// Replaces the list by one in the plain form; the cursor is the first entry. A negative
    /// count counts as 0. A count whose entries cannot be in the archive records the archive's
    /// error, and one the heap cannot hold "HArray: Out of memory!"; both leave the list empty,
    /// with the announced bytes skipped where they can be. The entries read before an error of
    /// the data stay.
    void ReadPlain(LArchiveBase& archive) noexcept;

    /// ReadPlain for the coded form; times are multiplied by `unit` (clamped as in WriteCoded).
    void ReadCoded(LArchiveBase& archive, int64_t unit) noexcept;

    [[nodiscard]] int32_t GetCount() const noexcept { return m_entries.GetCount(); }
    [[nodiscard]] bool IsEmpty() const noexcept { return m_entries.IsEmpty(); }

    /// Entry `index`, which must be below the count.
    [[nodiscard]] const LLaserPreviewIndexEntry& operator[](int32_t index) const noexcept {
        return m_entries[index];
    }

    /// The first, last and cursor entries; null when there is none.
    [[nodiscard]] const LLaserPreviewIndexEntry* GetFirst() const noexcept { return At(0); }
    [[nodiscard]] const LLaserPreviewIndexEntry* GetLast() const noexcept {
        return At(GetCount() - 1);
    }
    [[nodiscard]] const LLaserPreviewIndexEntry* GetCursor() const noexcept { return At(m_cursor); }

private:
    enum class Form : uint8_t { kPlain, kCoded };

    [[nodiscard]] const LLaserPreviewIndexEntry* At(int32_t index) const noexcept {
        return index >= 0 && index < GetCount() ? &m_entries[index] : nullptr;
    }

    // The lookup of FindByTime and FindByPosition over the key `keyOf` gives each entry.
    template <class KeyOf, class Key>
    [[nodiscard]] const LLaserPreviewIndexEntry* Find(Key key, KeyOf keyOf) noexcept;

    void Write(LArchiveBase& archive, Form form, int64_t unit) const noexcept;
    void Read(LArchiveBase& archive, Form form, int64_t unit) noexcept;

    XArray<LLaserPreviewIndexEntry> m_entries;
    int32_t m_cursor = -1;
};
