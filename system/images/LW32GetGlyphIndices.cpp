/*
 * Loads the format-4 character map of a font and answers glyph lookups from it. LoadCmap reads the
 * table through a callback, picks an encoding record, checks the subtable's header and sizes the
 * block; LoadFormat4 fills the block and SwapFormat4 brings it into the machine's order. Lookups
 * then use the block alone: FindSegment finds the segment and GetGlyphIndex turns it into a glyph
 * id. A non-null m_subtable marks a loaded map, so it is set only once the whole subtable has been
 * read.
 */
#include "system/images/LW32GetGlyphIndices.h"

#include "platform/gdi/Font.h"
#include "system/base/BigEndian.h"
#include "system/base/CharSets.h"

#include <cstring>

namespace {

// The cmap table's tag for GetFontData: its letters in memory order.
constexpr DWORD kCmapTag = 'c' | ('m' << 8) | ('a' << 16) | (static_cast<DWORD>('p') << 24);

constexpr int kHeaderWords = 7;
constexpr uint16_t kFormat4 = 4;
constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kEncodingSymbol = 0;
constexpr uint16_t kEncodingUnicodeBmp = 1;

// Positions of the format-4 header words.
enum HeaderWord { kFormat, kLength, kLanguage, kSegCountX2 };

// A word of the table as the font stores it (big-endian) into the machine's order, in place.
void ToMachineOrder(uint16_t& word) {
    word = LoadBigEndian16(reinterpret_cast<const uint8_t*>(&word));
}

struct EncodingRecord {
    uint16_t platform;
    uint16_t encoding;
    uint32_t offset;
};

// Reads exactly `size` bytes at `offset`.
bool ReadExact(LW32GetGlyphIndices::CmapReader reader, void* context, DWORD offset, void* buffer,
               DWORD size) {
    // GDI_ERROR differs from the sizes asked for here, so a failed read and a short one both give
    // false.
    return reader(context, offset, buffer, size) == size;
}

// The 8-byte encoding record `index` (at byte 4 + 8 x index).
bool ReadCmapEncodingRecord(LW32GetGlyphIndices::CmapReader reader, void* context, int index,
                            EncodingRecord& record) {
    uint8_t bytes[8];
    if (!ReadExact(reader, context, 4 + 8 * static_cast<DWORD>(index), bytes, sizeof(bytes))) {
        return false;
    }
    record.platform = LoadBigEndian16(bytes);
    record.encoding = LoadBigEndian16(bytes + 2);
    record.offset = LoadBigEndian32(bytes + 4);
    return true;
}

// Seven big-endian words at `offset`, one 2-byte read each, into the machine's order.
bool ReadCmapWords(LW32GetGlyphIndices::CmapReader reader, void* context, DWORD offset,
                   uint16_t* words) {
    for (int i = 0; i < kHeaderWords; ++i) {
        uint8_t bytes[2] = {};
        if (!ReadExact(reader, context, offset + 2 * static_cast<DWORD>(i), bytes, 2)) {
            return false;
        }
        words[i] = LoadBigEndian16(bytes);
    }
    return true;
}

DWORD ReadFontCmap(void* context, DWORD offset, void* buffer, DWORD size) {
    return GetFontData(static_cast<HDC>(context), kCmapTag, offset, buffer, size);
}

} // namespace

LW32GetGlyphIndices::LW32GetGlyphIndices(HDC dc) noexcept {
    if (dc != nullptr) {
        static_cast<void>(Load(dc));
    }
}

void LW32GetGlyphIndices::Clear() noexcept {
    m_subtable = nullptr;
    m_block.Reset();
    m_segmentCount = 0;
    m_lengthWords = 0;
    m_startCodes = nullptr;
    m_idDeltas = nullptr;
    m_idRangeOffsets = nullptr;
    m_endCodes = nullptr;
}

bool LW32GetGlyphIndices::Load(HDC dc) noexcept {
    return LoadCmap(&ReadFontCmap, dc);
}

bool LW32GetGlyphIndices::LoadCmap(CmapReader reader, void* context) noexcept {
    Clear();
    uint8_t countBytes[2] = {};
    if (!ReadExact(reader, context, 2, countBytes, 2)) {
        return false;
    }
    // The table count is the second word of the table, hence the read at byte 2.
    const uint16_t tableCount = LoadBigEndian16(countBytes);
    bool selected = false;
    uint32_t offset = 0;
    for (int i = 0; i < tableCount; ++i) {
        EncodingRecord record{};
        if (!ReadCmapEncodingRecord(reader, context, i, record)) {
            return false;
        }
        if (record.platform == kPlatformWindows &&
            (record.encoding == kEncodingUnicodeBmp || record.encoding == kEncodingSymbol)) {
            // The loop goes on after a match, so a later record replaces an earlier one: with (3,
            // 0) followed by (3, 1), the offset of (3, 1) is used.
            selected = true;
            offset = record.offset;
        }
    }
    uint16_t header[kHeaderWords];
    // The subtable must lie where 32-bit offsets reach its header and data.
    if (!selected || offset > UINT32_MAX - 2 * kHeaderWords ||
        !ReadCmapWords(reader, context, offset, header) || header[kFormat] != kFormat4) {
        return false;
    }
    const int length = header[kLength];
    const int segmentCount = header[kSegCountX2] / 2;
    // Header, end codes, reserved word, start codes, deltas and range offsets: 16 + 8n bytes.
    if (length < 2 * kHeaderWords + 2 + 8 * segmentCount) {
        return false;
    }
    // An odd length is rounded up so that its last byte has room: 33 bytes take 17 words, or 34
    // bytes.
    if (m_block.Alloc(static_cast<size_t>(length + 1) / 2 * 2, nullptr, (length + 1) / 2) ==
        nullptr) {
        return false;
    }
    if (!LoadFormat4(reader, context, offset, static_cast<uint16_t>(length))) {
        // LoadFormat4 may have set the array pointers and counts before it failed; Clear restores
        // the nothing-loaded state.
        Clear();
        return false;
    }
    return true;
}

bool LW32GetGlyphIndices::LoadFormat4(CmapReader reader, void* context, DWORD offset,
                                      uint16_t length) noexcept {
    uint16_t* words = m_block.Get();
    if (words == nullptr || !ReadCmapWords(reader, context, offset, words)) {
        return false;
    }
    // The header read again must be the one checked.
    if (words[kFormat] != kFormat4 || words[kLength] != length ||
        length < 2 * kHeaderWords + 2 + 8 * (words[kSegCountX2] / 2)) {
        return false;
    }
    m_segmentCount = words[kSegCountX2] / 2;
    // Rounded down, so half a word at the end of an odd length is never looked up.
    m_lengthWords = length / 2;
    m_endCodes = words + kHeaderWords;
    // The 8 is the seven header words and the reserved word. With n = 2 the end codes are words 7
    // and 8, the start codes 10 and 11, the deltas 12 and 13, the range offsets 14 and 15, and the
    // glyph ids begin at word 16.
    m_startCodes = words + 8 + m_segmentCount;
    m_idDeltas = words + 8 + 2 * m_segmentCount;
    m_idRangeOffsets = words + 8 + 3 * m_segmentCount;
    const DWORD rest = static_cast<DWORD>(length - 2 * kHeaderWords);
    if (!ReadExact(reader, context, offset + 2 * kHeaderWords, words + kHeaderWords, rest)) {
        return false;
    }
    // SwapFormat4 reaches the glyph ids through m_subtable, so this must come before the call.
    m_subtable = words;
    SwapFormat4();
    return true;
}

// Must run exactly once per load, since a second pass would swap the words back. The header is
// left out because ReadCmapWords has already converted it.
void LW32GetGlyphIndices::SwapFormat4() noexcept {
    for (uint16_t* array : {m_endCodes, m_startCodes, m_idDeltas, m_idRangeOffsets}) {
        for (int i = 0; i < m_segmentCount; ++i) {
            ToMachineOrder(array[i]);
        }
    }
    for (int i = 8 + 4 * m_segmentCount; i < m_lengthWords; ++i) {
        ToMachineOrder(m_subtable[i]);
    }
}

bool LW32GetGlyphIndices::FindSegment(uint16_t code, int& segment) const noexcept {
    if (m_subtable == nullptr) {
        return false;
    }
    // The search relies on end codes in ascending order. With segments 0x20-0x7E and 0xA0-0xFF,
    // code 0x90 stops at the second, whose start is above it, so it is in no segment.
    for (int i = 0; i < m_segmentCount; ++i) {
        if (m_endCodes[i] >= code) {
            if (code < m_startCodes[i]) {
                return false;
            }
            segment = i;
            return true;
        }
    }
    return false;
}

uint16_t LW32GetGlyphIndices::GetGlyphIndex(char16_t code) const noexcept {
    int i = 0;
    if (!FindSegment(code, i)) {
        return 0;
    }
    const uint16_t rangeOffset = m_idRangeOffsets[i];
    if (rangeOffset == 0) {
        // The sum wraps modulo 65536, which lets a delta act as a negative number: code 65 with
        // delta 65476 gives 65541, stored as glyph 5.
        return static_cast<uint16_t>(code + m_idDeltas[i]);
    }
    // The range offset counts bytes from its own word to the glyph id.
    const int64_t word =
        (m_idRangeOffsets - m_subtable) + i + rangeOffset / 2 + (int64_t{code} - m_startCodes[i]);
    // FindSegment ensures the code is not below the start code, so only the upper end needs a
    // check. With n = 2, segment 1, range offset 4 and a code 2 above the start, the word is 14 +
    // 1 + 2 + 2 = 19.
    if (word >= m_lengthWords) {
        return 0;
    }
    const uint16_t glyph = m_subtable[word];
    // Glyph 0 means no glyph and must stay 0, so the delta is not added to it.
    return glyph == 0 ? 0 : static_cast<uint16_t>(glyph + m_idDeltas[i]);
}

uint16_t LW32GetGlyphIndices::GetGlyphIndexAnsi(uint8_t code) const noexcept {
    InitCharsetTables();
    const char16_t unit = AnsiToUnicodeTable[code];
    return unit == 0 ? 0 : GetGlyphIndex(unit);
}

bool LW32GetGlyphIndices::GetAvailableChars(uint8_t* available, int n) const noexcept {
    if (m_subtable == nullptr) {
        return false;
    }
    for (int i = 0; i <= n; ++i) {
        // The range test comes before the cast, which would otherwise turn 321 into byte 65 and
        // report that character.
        available[i] = i <= 0xFF && GetGlyphIndexAnsi(static_cast<uint8_t>(i)) != 0 ? 1 : 0;
    }
    return true;
}
