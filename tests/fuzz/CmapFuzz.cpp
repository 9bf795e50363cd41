// Fuzz target: the cmap reader of the glyph indices (LW32GetGlyphIndices::LoadCmap) over a
// table given as bytes, then look-ups of every byte and of codes from the input.

#include "system/base/BigEndian.h"
#include "system/images/LW32GetGlyphIndices.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/support/CmapFixtures.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cmap_fixtures::Bytes table(data, data + size);
    LW32GetGlyphIndices glyphs(nullptr);
    const bool loaded = glyphs.LoadCmap(&cmap_fixtures::ReadTable, &table);
    fuzz::Check(loaded == glyphs.IsLoaded());
    uint8_t available[257];
    fuzz::Check(glyphs.GetAvailableChars(available, 256) == loaded);
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size && i < 512; i += 2) {
        sum += glyphs.GetGlyphIndex(static_cast<char16_t>(LoadBigEndian16(data + i)));
    }
    sum += glyphs.GetGlyphIndex(u'\xFFFF') + glyphs.GetGlyphIndex(u'\0');
    return static_cast<int>(sum & 0);
}
