/*
 * Keeps one counter per symbol, found by the symbol's distance from the minimum, so Add and Count
 * reach an entry only after Init has succeeded.
 */
#include "stream/LSymbolHistogram.h"

#include <algorithm>

bool LSymbolHistogram::Init(int32_t minimum, int32_t maximum) noexcept {
    Clear();
    // Widened first, because the full int32_t range holds 2^32 symbols, a size that the check
    // below must see unwrapped to refuse.
    const int64_t size = static_cast<int64_t>(maximum) - minimum + 1;
    if (size < 1 || size > INT32_MAX || !m_counts.Reset(static_cast<int32_t>(size), 0)) {
        Clear();
        return false;
    }
    m_minimum = minimum;
    m_maximum = maximum;
    return true;
}

bool LSymbolHistogram::Add(int32_t symbol, int32_t n) noexcept {
    if (n <= 0) {
        return true;
    }
    if (!HasCounts() || symbol < m_minimum || symbol > m_maximum) {
        return false;
    }
    int32_t& count = m_counts[static_cast<int32_t>(static_cast<int64_t>(symbol) - m_minimum)];
    if (count == 0) {
        ++m_distinct;
    }
    // Added in 64 bits before the clamp: 2147483000 + 1000 would overflow an int32_t, and here the
    // count stops at 2147483647.
    count = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(count) + n, kMaxCount));
    m_total += n;
    return true;
}

int32_t LSymbolHistogram::Count(int32_t symbol) const noexcept {
    if (!HasCounts() || symbol < m_minimum || symbol > m_maximum) {
        return 0;
    }
    return m_counts[static_cast<int32_t>(static_cast<int64_t>(symbol) - m_minimum)];
}

void LSymbolHistogram::Clear() noexcept {
    m_minimum = 0;
    m_maximum = 0;
    static_cast<void>(m_counts.Reset(0, 0));
    m_distinct = 0;
    m_total = 0;
}
