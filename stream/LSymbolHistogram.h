#pragma once

// How often each integer symbol of a fixed range occurred during a counting pass; a Huffman
// table (LHuffTable) is built from it.
//
// Invariants:
// - Empty (no range, no counts, distinct and total 0) until Init succeeds; then size = maximum -
//   minimum + 1 >= 1 and there are size counts, one per symbol from minimum to maximum.
// - A count saturates at 2^31 - 1: an hour of four channels counts billions of occurrences of a
//   few symbols. The total counts every occurrence in 64 bits, so it may exceed the sum of the
//   saturated counts. Distinct is the number of non-zero counts.
// - Copies are independent: the counts are copied, not shared.

#include "system/base/XArray.h"

#include <cstdint>

class LSymbolHistogram {
public:
    /// The largest count of one symbol; more occurrences leave it there.
    static constexpr int32_t kMaxCount = INT32_MAX;

    /// An empty histogram.
    LSymbolHistogram() noexcept = default;

    /// Clears, then makes `maximum` - `minimum` + 1 zero counts. False, with the histogram left
    /// empty, when `maximum` is below `minimum`, when the range holds more than 2^31 - 1 symbols
    /// or when memory is short.
    [[nodiscard]] bool Init(int32_t minimum, int32_t maximum) noexcept;

    /// Counts `n` occurrences of `symbol`. An `n` of 0 or less changes nothing and gives true; a
    /// symbol outside the range (every symbol of an empty histogram) gives false.
    bool Add(int32_t symbol, int32_t n) noexcept;

    /// The count of `symbol`; 0 outside the range.
    [[nodiscard]] int32_t Count(int32_t symbol) const noexcept;

    /// Empties range, counts, distinct and total.
    void Clear() noexcept;

    /// True when Init made the counts.
    [[nodiscard]] bool HasCounts() const noexcept { return !m_counts.IsEmpty(); }

    [[nodiscard]] int32_t GetMinimum() const noexcept { return m_minimum; }
    [[nodiscard]] int32_t GetMaximum() const noexcept { return m_maximum; }
    [[nodiscard]] int32_t GetSize() const noexcept { return m_counts.GetCount(); }
    [[nodiscard]] int32_t GetDistinct() const noexcept { return m_distinct; }
    [[nodiscard]] int64_t GetTotal() const noexcept { return m_total; }

private:
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    XArray<int32_t> m_counts;
    int32_t m_distinct = 0;
    int64_t m_total = 0;
};
