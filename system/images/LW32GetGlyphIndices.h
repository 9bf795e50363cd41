#pragma once

// The character-to-glyph map of a TrueType font, read from its `cmap` table through the GDI
// (GetFontData of the font selected into a device context): the Windows Unicode (3, 1) or
// symbol (3, 0) encoding, subtable format 4 (segments mapped by delta values).
//
// The loaded subtable, as 16-bit words in the machine's order (the reserved word as stored):
//
//   word 0       7          7+n       8+n          8+2n         8+3n            length/2
//   | header (7) | end codes | reserved | start codes | id deltas | range offsets | glyph ids |
//
// with n the segment count. Invariants:
// - Nothing loaded: `m_subtable` and the four array pointers null, count and length 0.
// - Loaded: the subtable's length holds its header and its n segments (16 + 8n bytes at least),
//   the arrays point into `m_block`, and `m_lengthWords` words of it are valid; a glyph id is
//   read only from inside them.

#include "platform/gdi/Gdi.h"
#include "system/base/XRef.h"

#include <cstdint>

class LW32GetGlyphIndices {
public:
    /// Reads `size` bytes at `offset` of a font's cmap table into `buffer`; returns the count
    /// read, fewer when the table ends first, or GDI_ERROR.
    using CmapReader = DWORD (*)(void* context, DWORD offset, void* buffer, DWORD size);

    /// Nothing loaded; with a context, Load from the font selected into it.
    explicit LW32GetGlyphIndices(HDC dc) noexcept;

    /// Releases the subtable.
    virtual ~LW32GetGlyphIndices() = default;

    LW32GetGlyphIndices(const LW32GetGlyphIndices&) = delete;
    LW32GetGlyphIndices& operator=(const LW32GetGlyphIndices&) = delete;

    /// Forgets the subtable.
    void Clear() noexcept;

    /// LoadCmap over GetFontData of the font selected into `dc`.
    [[nodiscard]] bool Load(HDC dc) noexcept;

    /// Clears, then loads the format-4 subtable of the last (3, 1) or (3, 0) encoding record in
    /// the table that `reader` reads. False, nothing loaded, when a read comes up short, there is
    /// no such record, the subtable is not format 4, or its length does not hold its header and
    /// segments.
    [[nodiscard]] bool LoadCmap(CmapReader reader, void* context) noexcept;

    [[nodiscard]] bool IsLoaded() const noexcept { return m_subtable != nullptr; }

    /// True, with its index in `segment`, when a segment holds `code`: the first whose end code
    /// is not below it, when its start code is not above it.
    [[nodiscard]] bool FindSegment(uint16_t code, int& segment) const noexcept;

    /// The glyph of a UTF-16 unit by the format-4 rule; 0 when the font has none, nothing is
    /// loaded, or the glyph-id word lies outside the subtable.
    [[nodiscard]] uint16_t GetGlyphIndex(char16_t code) const noexcept;

    /// GetGlyphIndex of a Windows-1252 byte's UTF-16 unit; 0 for the byte 0.
    [[nodiscard]] uint16_t GetGlyphIndexAnsi(uint8_t code) const noexcept;

    /// For each byte value i from 0 to n (n + 1 entries), 1 in `available[i]` when the font has
    /// a glyph for it, else 0 (values above 255 are no bytes: 0). False, nothing written, when
    /// nothing is loaded.
    [[nodiscard]] bool GetAvailableChars(uint8_t* available, int n) const noexcept;

private:
    // Reads the subtable of `length` bytes at `offset` into the block, sets the arrays and
    // converts the words to the machine's order.
    [[nodiscard]] bool LoadFormat4(CmapReader reader, void* context, DWORD offset,
                                   uint16_t length) noexcept;

    // Converts the arrays and the glyph ids from big-endian to the machine's order.
    void SwapFormat4() noexcept;

    XRef<uint16_t> m_block;
    uint16_t* m_subtable = nullptr;
    int m_segmentCount = 0;
    int m_lengthWords = 0;
    uint16_t* m_startCodes = nullptr;
    uint16_t* m_idDeltas = nullptr;
    uint16_t* m_idRangeOffsets = nullptr;
    uint16_t* m_endCodes = nullptr;
};
