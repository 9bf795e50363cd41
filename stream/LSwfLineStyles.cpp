/*
 * Gives line colours their style numbers within one shape. Find clamps the colour and asks the
 * hash map first; a miss appends a style while there is room, and otherwise goes to Nearest, which
 * needs the cells that BuildCells lists on the first such miss. Both kinds of answer go into the
 * map, so a colour is searched for once. Clear must run between shapes, because styles, map and
 * cells carry on from call to call.
 */
#include "stream/LSwfLineStyles.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

int32_t ClampComponent(int32_t value) noexcept {
    return std::clamp(value, 0, 255);
}

// The components must be within 0..255 already, or they would run into each other's bits; 255,
// 128, 0 gives 0xFF8000.
uint32_t KeyOf(const LZdvXColor& c) noexcept {
    return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 |
           static_cast<uint32_t>(c.b);
}

} // namespace

// Emptying m_cellStart matters beyond the memory: Find takes an empty one as the sign that the
// cells must be built for the present styles.
void LSwfLineStyles::Clear(int32_t width) noexcept {
    m_width = width;
    m_styles.clear();
    m_byColor.clear();
    m_cellStart.clear();
    m_cellStyles.clear();
}

bool LSwfLineStyles::Find(const LZdvXColor& color, int32_t& r_index) noexcept {
    r_index = 0;
    LZdvXColor c = color;
    c.r = ClampComponent(c.r);
    c.g = ClampComponent(c.g);
    c.b = ClampComponent(c.b);
    const uint32_t key = KeyOf(c);
    const auto found = m_byColor.find(key);
    if (found != m_byColor.end()) {
        r_index = found->second;
        return true;
    }
    try {
        if (GetCount() < kMaxStyles) {
            m_styles.push_back(c);
            try {
                // The count already includes the style just appended, so it is that style's index,
                // counted from 1.
                m_byColor.emplace(key, GetCount());
            } catch (const std::bad_alloc&) {
                // Without this the style would stay behind with no map entry, and the next call
                // for the same colour would append it a second time.
                m_styles.pop_back();
                throw;
            }
            r_index = GetCount();
            return true;
        }
        if (m_cellStart.empty()) {
            BuildCells();
        }
        const int32_t nearest = Nearest(c);
        m_byColor.emplace(key, nearest);
        r_index = nearest;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A counting sort: the counts go one place up, so that the running sum turns them into start
// positions. Cells holding 2, 0 and 3 styles give the starts 0, 2, 2, 5, and an empty cell has
// equal start and end.
void LSwfLineStyles::BuildCells() {
    constexpr int32_t kCells = kCellsPerAxis * kCellsPerAxis * kCellsPerAxis;
    std::vector<int32_t> start(kCells + 1, 0);
    std::vector<int32_t> styles(m_styles.size());
    for (const LZdvXColor& c : m_styles) {
        ++start[static_cast<size_t>(CellOf(c)) + 1];
    }
    for (int32_t cell = 0; cell < kCells; ++cell) {
        start[static_cast<size_t>(cell) + 1] += start[static_cast<size_t>(cell)];
    }
    // Filling in index order keeps each cell's list ascending.
    std::vector<int32_t> next(start.begin(), start.end() - 1);
    for (int32_t index = 1; index <= GetCount(); ++index) {
        const int32_t cell = CellOf(GetColor(index));
        styles[static_cast<size_t>(next[static_cast<size_t>(cell)]++)] = index;
    }
    // All allocations are done by now; had one thrown, the members would still be empty and the
    // next Find would build again.
    m_cellStart.swap(start);
    m_cellStyles.swap(styles);
}

int32_t LSwfLineStyles::Nearest(const LZdvXColor& c) const noexcept {
    const int32_t cr = c.r >> kCellShift;
    const int32_t cg = c.g >> kCellShift;
    const int32_t cb = c.b >> kCellShift;
    int32_t best = INT32_MAX;
    int32_t bestIndex = 0;
    // Ring n holds the cells n steps away from the colour's own cell along the farthest axis.
    // A colour in ring n + 1 or beyond differs from `c` by more than 16 n in some component, so
    // once the best distance is below (16 n + 1)^2 no later ring can reach or tie it.
    for (int32_t ring = 0; ring < kCellsPerAxis; ++ring) {
        for (int32_t i = std::max(cr - ring, 0); i <= std::min(cr + ring, kCellsPerAxis - 1); ++i) {
            for (int32_t j = std::max(cg - ring, 0); j <= std::min(cg + ring, kCellsPerAxis - 1);
                 ++j) {
                for (int32_t k = std::max(cb - ring, 0);
                     k <= std::min(cb + ring, kCellsPerAxis - 1); ++k) {
                    const int32_t away =
                        std::max({std::abs(i - cr), std::abs(j - cg), std::abs(k - cb)});
                    // The loops run over the full cube, whose inner cells earlier rings have
                    // searched.
                    if (away != ring) {
                        continue;
                    }
                    const size_t cell =
                        static_cast<size_t>((i * kCellsPerAxis + j) * kCellsPerAxis + k);
                    for (int32_t s = m_cellStart[cell]; s < m_cellStart[cell + 1]; ++s) {
                        const int32_t index = m_cellStyles[static_cast<size_t>(s)];
                        const int32_t d = c.DistanceSq(GetColor(index));
                        // Cells are visited by position, not by index, so equal distances need the
                        // explicit test for the lower index.
                        if (d < best || (d == best && index < bestIndex)) {
                            best = d;
                            bestIndex = index;
                        }
                    }
                }
            }
        }
        // After ring 1 the reach is 17, so a best squared distance below 289 ends the search.
        const int32_t reach = ring * (1 << kCellShift) + 1;
        if (bestIndex != 0 && best < reach * reach) {
            break;
        }
    }
    return bestIndex;
}
