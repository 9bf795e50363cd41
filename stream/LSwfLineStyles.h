#pragma once

// The line styles of one SWF shape. Every line of a frame has the frame's one width, so within
// a shape a style stands for a colour: styles are numbered from 1 in the order the lines first
// ask for their colours, and a shape addresses them with at most 15 bits.
//
//   colour key (r << 16 | g << 8 | b) --hash map--> style index 1 .. count
//
//   full table:  16 x 16 x 16 cells of 16 levels per component, each listing its styles in
//                ascending index order, searched ring by ring around a colour's own cell
//
// Invariants:
// - A colour's red, green and blue are clamped to 0..255 before it is looked up or stored, so a
//   style's components are the bytes the file gets. Its palette index is the one of the first
//   colour that made the style (colours are compared without it).
// - No two styles have the same components, and the map holds each style under its components:
//   a colour finds the one style of its own components, whatever the order of the styles.
// - At most kMaxStyles styles. Once the table is full, a colour without a style of its own gets
//   the style of the nearest colour (smallest squared RGB distance, the lowest index among equal
//   distances), and the map remembers that answer under the colour as well.
// - The cells exist only while the table is full; Clear drops them.
//
// Memory shortage is the only failure: the table is then as it was before the call.

#include "system/colours/LZdvXColor.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class LSwfLineStyles {
public:
    /// The most styles a shape can address: its style indices have 15 bits at most, and 0 means
    /// no style.
    static constexpr int32_t kMaxStyles = 32767;

    /// Empties the table for a shape whose lines are `width` twips wide; memory is kept for the
    /// next shape.
    void Clear(int32_t width) noexcept;

    /// Gives in `r_index` the index (1 .. count) of the style of `color`: the style of its
    /// components, a new one appended when there is none and the table is not full, else the
    /// style of the nearest colour. False when memory is short; the table is then unchanged and
    /// `r_index` 0.
    [[nodiscard]] bool Find(const LZdvXColor& color, int32_t& r_index) noexcept;

    [[nodiscard]] int32_t GetWidth() const noexcept { return m_width; }
    [[nodiscard]] int32_t GetCount() const noexcept {
        return static_cast<int32_t>(m_styles.size());
    }

    /// The colour of style `index`, 1 .. count (unchecked).
    [[nodiscard]] const LZdvXColor& GetColor(int32_t index) const noexcept {
        return m_styles[static_cast<size_t>(index - 1)];
    }

private:
    static constexpr int32_t kCellShift = 4;
    static constexpr int32_t kCellsPerAxis = 256 >> kCellShift;

    // Lists the styles by cell (ascending index order within each cell). Throws std::bad_alloc.
    void BuildCells();

    // The index of the style nearest to the clamped colour `c`; the cells must exist.
    [[nodiscard]] int32_t Nearest(const LZdvXColor& c) const noexcept;

    [[nodiscard]] static int32_t CellOf(const LZdvXColor& c) noexcept {
        return ((c.r >> kCellShift) * kCellsPerAxis + (c.g >> kCellShift)) * kCellsPerAxis +
               (c.b >> kCellShift);
    }

    int32_t m_width = 0;
    std::vector<LZdvXColor> m_styles;
    std::unordered_map<uint32_t, int32_t> m_byColor;
    // Cell c lists m_cellStyles[m_cellStart[c] .. m_cellStart[c + 1] - 1]; both empty until the
    // table is full.
    std::vector<int32_t> m_cellStart;
    std::vector<int32_t> m_cellStyles;
};
