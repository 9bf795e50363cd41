// Fuzz target: the index lists of a laser-preview stream (HArray::ReadPlain, HArray::ReadCoded)
// from a memory archive or from an archive that cannot seek, then lookups and changes.
//
// Input: one byte of settings (bit 0: coded form, unit 1000; bit 1: through an archive without
// size, with a read ceiling of 4 KiB), then the list.
// Checked: the list holds no more entries than the data can; the cursor is the first entry after
// a read; on a list in order of time, FindByTime agrees with a plain scan at every entry's time
// and just before it; a list written and read again is the same list; shifting and removing keep
// the list whole.

#include "stream/HArray.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/StreamPartsFuzz.h"

#include <cstddef>
#include <cstdint>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

constexpr int64_t kUnit = 1000;

// The last entry whose time is at most `time`, by a plain scan; -1 for none.
int32_t ScanByTime(const HArray& list, int64_t time) {
    int32_t found = -1;
    for (int32_t i = 0; i < list.GetCount() && list[i].time <= time; ++i) {
        found = i;
    }
    return found;
}

bool InTimeOrder(const HArray& list) {
    for (int32_t i = 1; i < list.GetCount(); ++i) {
        if (list[i - 1].time > list[i].time) {
            return false;
        }
    }
    return true;
}

int32_t IndexOf(const HArray& list, const LLaserPreviewIndexEntry* entry) {
    return entry == nullptr ? -1 : static_cast<int32_t>(entry - list.GetFirst());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    const bool coded = (data[0] & 1) != 0;
    const auto length = static_cast<int32_t>(size - 1);
    const auto read = [coded](HArray& list, LArchiveBase& archive) {
        if (coded) {
            list.ReadCoded(archive, kUnit);
        } else {
            list.ReadPlain(archive);
        }
    };
    HArray list;
    static_cast<void>(fuzz::ReadFrom(
        data + 1, size - 1, (data[0] & 2) != 0, [&](LArchiveBase& archive) { read(list, archive); },
        5, 4096));
    fuzz::Check(int64_t{list.GetCount()} * (coded ? 8 : 12) <= length);
    fuzz::Check(list.GetCursor() == list.GetFirst());

    if (InTimeOrder(list)) {
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const int64_t time = list[i].time;
            fuzz::Check(IndexOf(list, list.FindByTime(time)) == ScanByTime(list, time));
            if (time > INT64_MIN) {
                fuzz::Check(IndexOf(list, list.FindByTime(time - 1)) == ScanByTime(list, time - 1));
            }
        }
    }

    MemoryArchive out(0);
    if (coded) {
        list.WriteCoded(out, kUnit);
    } else {
        list.WritePlain(out);
    }
    MemoryArchive in(out.GetString(), -1);
    HArray again;
    read(again, in);
    fuzz::Check(!in.HasError() && again.GetCount() == list.GetCount());
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        fuzz::Check(again[i].position == list[i].position && again[i].time == list[i].time);
    }

    if (!list.IsEmpty()) {
        const int64_t delta = static_cast<int32_t>(list[0].position);
        static_cast<void>(list.ShiftPositions(delta, 0, UINT32_MAX));
        static_cast<void>(list.FindByPosition(static_cast<int32_t>(list[0].position)));
        const int32_t count = list.GetCount();
        fuzz::Check(list.Remove(list.GetFirst()) && list.GetCount() == count - 1);
        fuzz::Check(list.GetCursor() == list.GetLast());
    }
    return 0;
}
