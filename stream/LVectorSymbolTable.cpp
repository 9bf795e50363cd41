#include "stream/LVectorSymbolTable.h"

#include "stream/LLaserPreviewGfxPars.h"

#include <cstdint>
#include <iterator>

namespace {

constexpr int32_t kPathPoints = 4;

// The full set: each symbol a path from point 1 over three further points.
constexpr uint8_t kFullSet[][kPathPoints] = {
    {1, 18, 2, 21}, {1, 28, 2, 12}, {1, 14, 3, 16}, {1, 22, 3, 10}, {1, 12, 4, 22},
    {1, 17, 4, 19}, {1, 24, 4, 12}, {1, 13, 5, 27}, {1, 20, 5, 22}, {1, 27, 5, 13},
    {1, 16, 6, 30}, {1, 23, 6, 21}, {1, 30, 6, 16}, {1, 19, 7, 31}, {1, 26, 7, 24},
    {1, 31, 7, 21}, {1, 21, 8, 11}, {1, 29, 8, 27}, {1, 15, 9, 31}, {1, 25, 9, 22},
};
constexpr int32_t kFullSetCount = static_cast<int32_t>(std::size(kFullSet));

// The selected set: the full set's symbols in this order.
constexpr int32_t kSelectedSet[] = {4, 7, 10, 13, 6, 9, 12, 15};
constexpr int32_t kSelectedSetCount = static_cast<int32_t>(std::size(kSelectedSet));

// The anchors on y = -1 and the points on y = 1.5.
constexpr int32_t kLowerPoints = 8;
constexpr int32_t kUpperPoints = 20;
constexpr int32_t kPointCount = 2 + kLowerPoints + 2 + kUpperPoints;

static_assert(kPointCount <= LVectorSymbolTable::kMaxPoints);
static_assert(kFullSetCount <= LVectorSymbolTable::kMaxSymbols);
static_assert(kPathPoints < LVectorSymbolTable::kSymbolEntries);

// The point from -extent to +extent at fraction t, as extent x t - extent x (1 - t).
float Between(float extent, float t) noexcept {
    return extent * t - extent * (1.0F - t);
}

void AddPoint(LVectorSymbolTable& table, float x, float y) noexcept {
    table.points[table.pointCount++] = LVectorSymbolPoint{x, y};
}

// Writes the path and its end entry; the entries after it stay 0.
void SetSymbol(LVectorSymbolTable& table, int32_t symbol,
               const uint8_t (&path)[kPathPoints]) noexcept {
    uint16_t* entries = table.symbols[symbol];
    for (int32_t i = 0; i < kPathPoints; ++i) {
        entries[i] = static_cast<uint16_t>(LVectorSymbolTable::kEntryTag | path[i]);
    }
    entries[kPathPoints] = LVectorSymbolTable::kEntryTag;
}

} // namespace

void BuildVectorSymbolTable(LVectorSymbolTable& table, int32_t mode) noexcept {
    table = LVectorSymbolTable();
    if (mode == LLaserPreviewGfxPars::kSymbolSetNone) {
        return;
    }
    AddPoint(table, 0.0F, 0.0F);
    AddPoint(table, 0.0F, 0.5F);
    for (int32_t i = 0; i < kLowerPoints; ++i) {
        AddPoint(table, Between(0.9F, static_cast<float>(i) / 7.0F), -1.0F);
    }
    AddPoint(table, -3.0F, 1.5F);
    AddPoint(table, 3.0F, 1.5F);
    for (int32_t i = 0; i < kUpperPoints; ++i) {
        // Three points close together, then a gap: 0, 4, 5, 6, 10, 11, 12, ... fortieths.
        const int32_t k = i + 2;
        const float c = static_cast<float>(k / 3 * 6 + k % 3 - 2) / 40.0F;
        AddPoint(table, Between(1.5F, c), 1.5F);
    }

    const bool full = mode == LLaserPreviewGfxPars::kSymbolSetFull;
    table.symbolCount = full ? kFullSetCount : kSelectedSetCount;
    for (int32_t symbol = 0; symbol < table.symbolCount; ++symbol) {
        SetSymbol(table, symbol, kFullSet[full ? symbol : kSelectedSet[symbol]]);
    }
}
