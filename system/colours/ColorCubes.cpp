#include "system/colours/ColorCubes.h"

#include "system/colours/ColorHsvInternal.h"
#include "system/colours/ColorPalettes.h"

#include <array>
#include <climits>

namespace {

// Cells along one edge: the 64-colour palette's 16 base colours need a coarser grid than the
// 256-colour and 65-row palettes.
constexpr int32_t kSmallEdge = 16;
constexpr int32_t kLargeEdge = 32;
// The 65-row lookup sends a colour whose components pairwise differ by less than this to white.
constexpr int32_t kNearGreySpread = 16;
constexpr int32_t kBaseColors = 16;
constexpr int32_t kBrightnessLevels = 4;

// One global slot per cube kind. Constant-initialised, so usable before and after any other code.
// FIXME: the cubes stay allocated when the library unloads; releasing them belongs to the
// plug-in's ordered list of globals, which does not exist yet.
LColorCubeSlot g_slots[4];

LColorCubeSlot& SlotOf(ColorCubeKind kind) noexcept {
    switch (kind) {
    case ColorCubeKind::Nearest16:
        return g_slots[0];
    case ColorCubeKind::Nearest16HueOnly:
        return g_slots[1];
    case ColorCubeKind::Nearest256:
        return g_slots[2];
    case ColorCubeKind::Nearest65:
        return g_slots[3];
    }
    return g_slots[0];
}

int32_t EdgeOf(ColorCubeKind kind) noexcept {
    switch (kind) {
    case ColorCubeKind::Nearest16:
    case ColorCubeKind::Nearest16HueOnly:
        return kSmallEdge;
    case ColorCubeKind::Nearest256:
    case ColorCubeKind::Nearest65:
        return kLargeEdge;
    }
    return kSmallEdge;
}

// The cell a component (0 to 255) selects along one edge.
int32_t CellIndex(int32_t edge, int32_t c) noexcept {
    if (edge == kSmallEdge) {
        const int32_t i = (c + 8) / 16;
        return i < kSmallEdge - 1 ? i : kSmallEdge - 1;
    }
    const int32_t i = (c + 4) / 8;
    return i < kLargeEdge - 1 ? i : kLargeEdge - 1;
}

// The component value a cell stands for along one edge.
int32_t CellValue(int32_t edge, int32_t i) noexcept {
    return edge == kSmallEdge ? 17 * i : 33 * i / 4;
}

template <size_t N>
std::array<HsvDistanceKey, N> RowKeys(const std::array<LPaletteRow, N>& palette) noexcept {
    std::array<HsvDistanceKey, N> keys{};
    for (size_t i = 0; i < N; ++i) {
        keys[i] = MakeHsvDistanceKey(palette[i].r, palette[i].g, palette[i].b);
    }
    return keys;
}

// The first row with the smallest `ColorDistanceHSV` from `matched`, scanning in order (a later
// row must be strictly nearer). The RGB part of the distance is a lower bound of the whole, so a
// row whose RGB part is not nearer than the best so far cannot win and its hue penalty is skipped;
// the result is the full scan's.
int32_t NearestRow(const HsvDistanceKey& matched, const HsvDistanceKey* rows,
                   int32_t count) noexcept {
    int32_t best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t rgb = RgbDistanceSq(matched, rows[i]);
        if (rgb >= bestDistance) {
            continue;
        }
        const int32_t distance = rgb + HuePenalty(matched, rows[i]);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// 64-colour palette: the colour brought to full brightness picks the base colour by hue; without
// `hueOnly`, the original colour then picks the nearest of that base colour's four levels by RGB
// distance (the brighter level on a tie). Black counts as white at full brightness.
int32_t Search16(int32_t r, int32_t g, int32_t b, bool hueOnly,
                 const HsvDistanceKey* baseKeys) noexcept {
    int32_t max = r > g ? r : g;
    if (b > max) {
        max = b;
    }
    int32_t br = 255;
    int32_t bg = 255;
    int32_t bb = 255;
    if (max > 0) {
        br = ClampComponent(r * 255 / max);
        bg = ClampComponent(g * 255 / max);
        bb = ClampComponent(b * 255 / max);
    }
    const int32_t base = NearestRow(MakeHsvDistanceKey(br, bg, bb), baseKeys, kBaseColors);
    if (hueOnly) {
        return base;
    }
    int32_t best = base;
    int32_t bestDistance = INT32_MAX;
    for (int32_t level = 0; level < kBrightnessLevels; ++level) {
        const LPaletteRow& row = kPalette64[static_cast<size_t>(base + kBaseColors * level)];
        const int32_t dr = row.r - r;
        const int32_t dg = row.g - g;
        const int32_t db = row.b - b;
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = row.index;
            bestDistance = distance;
        }
    }
    return best;
}

bool IsNearGrey(int32_t r, int32_t g, int32_t b) noexcept {
    return std::abs(r - g) < kNearGreySpread && std::abs(g - b) < kNearGreySpread &&
           std::abs(r - b) < kNearGreySpread;
}

// Runs `search` (colour -> palette index) for the colour of every cell, red-major.
template <class Search>
void FillCells(uint8_t* cells, int32_t edge, const Search& search) noexcept {
    size_t at = 0;
    for (int32_t i = 0; i < edge; ++i) {
        const int32_t r = CellValue(edge, i);
        for (int32_t j = 0; j < edge; ++j) {
            const int32_t g = CellValue(edge, j);
            for (int32_t k = 0; k < edge; ++k) {
                cells[at++] = static_cast<uint8_t>(search(r, g, CellValue(edge, k)));
            }
        }
    }
}

} // namespace

XRef<uint8_t> BuildColorCube(ColorCubeKind kind) noexcept {
    const int32_t edge = EdgeOf(kind);
    const int32_t count = edge * edge * edge;
    XRef<uint8_t> cube;
    uint8_t* cells = cube.Alloc(static_cast<size_t>(count), nullptr, count);
    if (cells == nullptr) {
        return cube;
    }
    // The palette rows' HSV is worked out once per build, not once per comparison.
    switch (kind) {
    case ColorCubeKind::Nearest16:
    case ColorCubeKind::Nearest16HueOnly: {
        const auto keys = RowKeys(kPalette64);
        const bool hueOnly = kind == ColorCubeKind::Nearest16HueOnly;
        FillCells(cells, edge, [&](int32_t r, int32_t g, int32_t b) {
            return Search16(r, g, b, hueOnly, keys.data());
        });
        break;
    }
    case ColorCubeKind::Nearest256: {
        const auto keys = RowKeys(kPalette256);
        FillCells(cells, edge, [&](int32_t r, int32_t g, int32_t b) {
            return kPalette256[static_cast<size_t>(NearestRow(MakeHsvDistanceKey(r, g, b),
                                                              keys.data(), kPalette256Rows))]
                .index;
        });
        break;
    }
    case ColorCubeKind::Nearest65: {
        const auto keys = RowKeys(kPalette65);
        FillCells(cells, edge, [&](int32_t r, int32_t g, int32_t b) {
            if (IsNearGrey(r, g, b)) {
                return kPalette65White;
            }
            return kPalette65[static_cast<size_t>(NearestRow(MakeHsvDistanceKey(r, g, b),
                                                             keys.data(), kPalette65Rows))]
                .index;
        });
        break;
    }
    }
    return cube;
}

int32_t LookUpColorCube(ColorCubeKind kind, LColorCubeSlot& slot, int32_t r, int32_t g,
                        int32_t b) noexcept {
    const uint8_t* cells = slot.Get();
    if (cells == nullptr) {
        XRef<uint8_t> built = BuildColorCube(kind);
        if (built.IsNull()) {
            return 0;
        }
        cells = slot.Install(built);
    }
    const int32_t edge = EdgeOf(kind);
    const int32_t i = CellIndex(edge, ClampComponent(r));
    const int32_t j = CellIndex(edge, ClampComponent(g));
    const int32_t k = CellIndex(edge, ClampComponent(b));
    return cells[(i * edge + j) * edge + k];
}

int32_t NearestPaletteIndex16(int32_t r, int32_t g, int32_t b, bool hueOnly) noexcept {
    const ColorCubeKind kind = hueOnly ? ColorCubeKind::Nearest16HueOnly : ColorCubeKind::Nearest16;
    return LookUpColorCube(kind, SlotOf(kind), r, g, b);
}

int32_t NearestPaletteIndex256(int32_t r, int32_t g, int32_t b) noexcept {
    return LookUpColorCube(ColorCubeKind::Nearest256, SlotOf(ColorCubeKind::Nearest256), r, g, b);
}

int32_t NearestPaletteIndex65(int32_t r, int32_t g, int32_t b) noexcept {
    return LookUpColorCube(ColorCubeKind::Nearest65, SlotOf(ColorCubeKind::Nearest65), r, g, b);
}
