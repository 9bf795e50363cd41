#pragma once

// The vector symbols the preview window draws for the data-entry commands of a laser image: a
// table of points and a table of symbols, each symbol a path through points of the table.
//
//   points   [0] (0, 0)  [1] (0, 0.5)  the start of every path
//            [2..9]      eight anchors on y = -1, x from -0.9 to 0.9
//            [10], [11]  (-3, 1.5), (3, 1.5)
//            [12..31]    twenty points on y = 1.5, x from -1.5 to 1.5
//   symbol   up to kSymbolEntries 16-bit entries: 0xFF00 | point index, ending with the entry
//            whose point index is 0 (0xFF00)
//
// Invariant: pointCount <= kMaxPoints, symbolCount <= kMaxSymbols; every entry of a symbol up
// to its end entry names a point below pointCount.

#include <cstdint>

struct LVectorSymbolPoint {
    float x = 0.0F;
    float y = 0.0F;
};

struct LVectorSymbolTable {
    static constexpr int32_t kMaxPoints = 64;
    static constexpr int32_t kMaxSymbols = 64;
    static constexpr int32_t kSymbolEntries = 8;

    /// The high byte of every entry; an entry of this value alone ends a symbol.
    static constexpr uint16_t kEntryTag = 0xFF00;

    int32_t pointCount = 0;
    LVectorSymbolPoint points[kMaxPoints] = {};
    int32_t symbolCount = 0;
    uint16_t symbols[kMaxSymbols][kSymbolEntries] = {};
};

/// Empties `table` and fills it for `mode`, a beam tab symbol set (LLaserPreviewGfxPars): mode 0
/// leaves it empty, mode 2 gives the 32 points and the full set of 20 symbols, any other mode the
/// 32 points and the selected set of 8. The points are worked out in single precision.
void BuildVectorSymbolTable(LVectorSymbolTable& table, int32_t mode) noexcept;
