#pragma once

// cmap tables made in the tests, big-endian as fonts store them, and a reader over them that
// reads as GetFontData does.

#include "platform/gdi/Gdi.h"
#include "system/base/BigEndian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cmap_fixtures {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of `value`, big-endian.
inline void Put16(Bytes& out, uint32_t value) {
    uint8_t bytes[2];
    StoreBigEndian16(bytes, static_cast<uint16_t>(value));
    out.insert(out.end(), bytes, bytes + 2);
}

inline void Put32(Bytes& out, uint32_t value) {
    uint8_t bytes[4];
    StoreBigEndian32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

struct Segment {
    uint16_t start;
    uint16_t end;
    int16_t delta;
    uint16_t rangeOffset;
};

// A format-4 subtable, big-endian as fonts store it. `length` and `segCountX2` replace the true
// values when set.
inline Bytes Format4(const std::vector<Segment>& segments, const std::vector<uint16_t>& glyphIds,
                     int length = -1, int segCountX2 = -1) {
    const auto n = static_cast<uint32_t>(segments.size());
    Bytes out;
    Put16(out, 4);
    Put16(out, length >= 0 ? static_cast<uint32_t>(length)
                           : 16 + 8 * n + 2 * static_cast<uint32_t>(glyphIds.size()));
    Put16(out, 0);
    Put16(out, segCountX2 >= 0 ? static_cast<uint32_t>(segCountX2) : 2 * n);
    Put16(out, 0); // search range, entry selector and range shift are not used
    Put16(out, 0);
    Put16(out, 0);
    for (const Segment& s : segments) {
        Put16(out, s.end);
    }
    Put16(out, 0); // reserved
    for (const Segment& s : segments) {
        Put16(out, s.start);
    }
    for (const Segment& s : segments) {
        Put16(out, static_cast<uint16_t>(s.delta));
    }
    for (const Segment& s : segments) {
        Put16(out, s.rangeOffset);
    }
    for (uint16_t id : glyphIds) {
        Put16(out, id);
    }
    return out;
}

struct Record {
    uint16_t platform;
    uint16_t encoding;
    Bytes subtable;
};

// A cmap table: version 0, the records, then their subtables in order.
inline Bytes Cmap(const std::vector<Record>& records) {
    Bytes out;
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(records.size()));
    auto offset = static_cast<uint32_t>(4 + 8 * records.size());
    for (const Record& r : records) {
        Put16(out, r.platform);
        Put16(out, r.encoding);
        Put32(out, offset);
        offset += static_cast<uint32_t>(r.subtable.size());
    }
    for (const Record& r : records) {
        out.insert(out.end(), r.subtable.begin(), r.subtable.end());
    }
    return out;
}

// Reads the table as GetFontData reads one.
inline DWORD ReadTable(void* context, DWORD offset, void* buffer, DWORD size) {
    const auto& table = *static_cast<const Bytes*>(context);
    if (offset > table.size()) {
        return GDI_ERROR;
    }
    const DWORD count = std::min<DWORD>(size, static_cast<DWORD>(table.size() - offset));
    std::memcpy(buffer, table.data() + offset, count);
    return count;
}

// Five segments: a delta-mapped ASCII range, the range 0x90 to 0x9F, three codes through the
// glyph-id array, the euro sign and the closing 0xFFFF.
inline Bytes MainSubtable() {
    constexpr uint16_t kSegments = 5;
    // Segment 2's range offset points at glyph id 0: 2 x (segments - index) bytes from its word.
    return Format4({{0x20, 0x7E, -29, 0},
                    {0x90, 0x9F, 1000, 0},
                    {0x100, 0x102, 5, 2 * (kSegments - 2)},
                    {0x20AC, 0x20AC, static_cast<int16_t>(500 - 0x20AC), 0},
                    {0xFFFF, 0xFFFF, 1, 0}},
                   {10, 0, 20});
}

// Maps every code to itself.
inline Bytes OtherSubtable() {
    return Format4({{0x20, 0x7E, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {});
}

} // namespace cmap_fixtures
