/*
 * Keeps position and time entries in an array and answers "the last entry not above this key" from
 * a remembered index. Adding, replacing and removing put that index on the last entry, so it stays
 * inside the array, and both lookups share one template that walks from it before it bisects.
 * Saving and loading each go through one routine for both forms, the plain form passing a unit of
 * 1 that it does not use.
 */
#include "stream/HArray.h"

#include "stream/AnnouncedItems.h"
#include "system/archive/LArchiveBase.h"

#include <algorithm>
#include <cstdint>

namespace {

// Bytes of an entry in the plain and the coded form.
constexpr int32_t kPlainEntryBytes = 12;
constexpr int32_t kCodedEntryBytes = 8;

constexpr int64_t kMaxPosition = UINT32_MAX;

// A shift beyond this moves every position out of 0..2^32 - 1, as the full shift would, and
// keeps the sum far from overflowing.
constexpr int64_t kMaxShift = int64_t{1} << 33;

// The unit of the coded form, within 1..2^31 - 1 so that a stored time times it fits 64 bits.
int64_t CodedUnit(int64_t unit) noexcept {
    // The lower end also keeps Write from dividing by zero. At the upper end the largest product
    // in Read is (2^32 - 1) * (2^31 - 1), just under 2^63.
    return std::clamp<int64_t>(unit, 1, INT32_MAX);
}

} // namespace

void HArray::Reset() noexcept {
    static_cast<void>(m_entries.SetSize(0));
    m_cursor = -1;
}

bool HArray::Append(uint32_t position, int64_t time) noexcept {
    if (m_entries.IsEmpty() && !m_entries.SetReserve(kReserve)) {
        return false;
    }
    if (!m_entries.Append(LLaserPreviewIndexEntry{position, time})) {
        return false;
    }
    m_cursor = GetCount() - 1;
    return true;
}

bool HArray::ReplaceLast(uint32_t position, int64_t time) noexcept {
    if (m_entries.IsEmpty()) {
        return false;
    }
    m_cursor = GetCount() - 1;
    m_entries[m_cursor] = LLaserPreviewIndexEntry{position, time};
    return true;
}

bool HArray::Remove(const LLaserPreviewIndexEntry* entry) noexcept {
    const LLaserPreviewIndexEntry* first = m_entries.GetData();
    // This range test must precede the subtraction below, which is defined only for pointers into
    // the same array.
    if (entry == nullptr || first == nullptr || entry < first || entry >= first + GetCount()) {
        return false;
    }
    if (!m_entries.Remove(m_entries.ItorAt(static_cast<int32_t>(entry - first)), 1)) {
        return false;
    }
    // Entries behind the removed one have moved down, so the old index could name another entry or
    // lie past the end. Removing the only entry gives -1.
    m_cursor = GetCount() - 1;
    return true;
}

// Among equal keys the last one wins, since a match needs a greater key to its right: with times
// 0, 40, 40, 80 a lookup of 40 gives index 2.
template <class KeyOf, class Key>
const LLaserPreviewIndexEntry* HArray::Find(Key key, KeyOf keyOf) noexcept {
    const int32_t last = GetCount() - 1;
    if (last < 0) {
        return nullptr;
    }
    const auto found = [this](int32_t index) {
        m_cursor = index;
        return &m_entries[index];
    };
    // Near the cursor first: playback asks for the same or the next entry most of the time.
    if (m_cursor >= 0) {
        int32_t at = m_cursor;
        if (keyOf(m_entries[at]) <= key) {
            // The match is tested before the step limit, so from cursor 10 the entries 10 to 14
            // are all tried. The backward walk tries 9 down to 6.
            for (int32_t steps = 0;; ++steps) {
                if (at == last || keyOf(m_entries[at + 1]) > key) {
                    return found(at);
                }
                if (steps == kCursorSteps) {
                    break;
                }
                ++at;
            }
        } else {
            for (int32_t steps = 0; steps < kCursorSteps; ++steps) {
                if (at == 0) {
                    m_cursor = 0;
                    return nullptr;
                }
                --at;
                if (keyOf(m_entries[at]) <= key) {
                    return found(at);
                }
            }
        }
    }
    // For times 0, 40, ... 360 and key 250, the middles are 4, 7, 5 and 6; entry 6 (240) matches
    // because entry 7 (280) is greater. The test for `last` keeps the look to the right inside the
    // list.
    int32_t low = 0;
    int32_t high = last;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        if (keyOf(m_entries[middle]) <= key) {
            if (middle == last || keyOf(m_entries[middle + 1]) > key) {
                return found(middle);
            }
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    // Unlike the backward walk that meets index 0, this exit leaves the cursor where it was.
    return nullptr;
}

const LLaserPreviewIndexEntry* HArray::FindByTime(int64_t time) noexcept {
    return Find(time, [](const LLaserPreviewIndexEntry& entry) { return entry.time; });
}

const LLaserPreviewIndexEntry* HArray::FindByPosition(int32_t position) noexcept {
    return Find(position, [](const LLaserPreviewIndexEntry& entry) {
        return static_cast<int32_t>(entry.position);
    });
}

bool HArray::ShiftPositions(int64_t delta, int64_t lowest, int64_t highest) noexcept {
    const int64_t step = std::clamp(delta, -kMaxShift, kMaxShift);
    for (LLaserPreviewIndexEntry& entry : m_entries) {
        const int64_t shifted = int64_t{entry.position} + step;
        // With `highest` 250 and a delta of 100, positions 100 and 200 end as 200 and 200: the
        // first has moved when the second fails. The checks against 0 and kMaxPosition hold
        // whatever bounds the caller gives, so the cast below loses nothing.
        if (shifted < lowest || shifted > highest || shifted < 0 || shifted > kMaxPosition) {
            return false;
        }
        entry.position = static_cast<uint32_t>(shifted);
    }
    return true;
}

void HArray::WritePlain(LArchiveBase& archive) const noexcept {
    Write(archive, Form::kPlain, 1);
}

void HArray::WriteCoded(LArchiveBase& archive, int64_t unit) const noexcept {
    Write(archive, Form::kCoded, unit);
}

void HArray::ReadPlain(LArchiveBase& archive) noexcept {
    Read(archive, Form::kPlain, 1);
}

void HArray::ReadCoded(LArchiveBase& archive, int64_t unit) noexcept {
    Read(archive, Form::kCoded, unit);
}

void HArray::Write(LArchiveBase& archive, Form form, int64_t unit) const noexcept {
    unit = CodedUnit(unit);
    archive.WriteCount(GetCount());
    for (const LLaserPreviewIndexEntry& entry : m_entries) {
        archive.WriteU32(entry.position);
        if (form == Form::kPlain) {
            archive.WriteU64(static_cast<uint64_t>(entry.time));
        } else {
            // The remainder is lost: time 1,234,567 with unit 1,000 is stored as 1,234 and read
            // back as 1,234,000.
            archive.WriteU32(static_cast<uint32_t>(entry.time / unit));
        }
    }
}

void HArray::Read(LArchiveBase& archive, Form form, int64_t unit) noexcept {
    unit = CodedUnit(unit);
    // Emptying first means that the early returns below leave no old entries behind.
    Reset();
    const int32_t count = std::max(archive.ReadCount(), 0);
    const int32_t entryBytes = form == Form::kPlain ? kPlainEntryBytes : kCodedEntryBytes;
    if (!CanArriveItems(archive, count, entryBytes,
                        static_cast<int32_t>(sizeof(LLaserPreviewIndexEntry)))) {
        SkipItems(archive, count, entryBytes);
        return;
    }
    if (!m_entries.SetSize(count)) {
        archive.SetError("HArray: Out of memory!");
        SkipItems(archive, count, entryBytes);
        return;
    }
    int32_t read = 0;
    for (; read < count; ++read) {
        LLaserPreviewIndexEntry& entry = m_entries[read];
        entry.position = archive.ReadU32();
        // A coded time is unsigned: up to 2^32 - 1 units.
        entry.time = form == Form::kPlain ? static_cast<int64_t>(archive.ReadU64())
                                          : int64_t{archive.ReadU32()} * unit;
        // Tested after both fields, so an entry cut off halfway is not counted in `read`. If the
        // fourth of five fails, the list is cut to three.
        if (archive.HasError()) {
            break;
        }
    }
    if (read < count && !m_entries.SetSize(read)) {
        Reset();
        return;
    }
    m_cursor = read > 0 ? 0 : -1;
}
