#pragma once

// Growing the work arrays of the passes one element at a time. An `XArray` keeps a fixed reserve
// of slack behind its count; a list that a pass grows without knowing its final size raises that
// reserve to the count whenever the count has outgrown it, so the list grows geometrically and
// appending n elements copies each a bounded number of times.

#include "system/base/XArray.h"

#include <cstdint>

/// Appends `n` >= 0 default elements to `array`. Returns false when memory is short; the array is
/// then unchanged.
template <class T>
[[nodiscard]] bool AppendCountGrowing(XArray<T>& array, int32_t n) {
    if (array.GetReserve() < array.GetCount() && !array.SetReserve(array.GetCount())) {
        return false;
    }
    return array.AppendCount(n);
}

/// Appends a copy of `element` (which must not lie in `array`) to `array`. Returns false when
/// memory is short; the array is then unchanged.
template <class T>
[[nodiscard]] bool AppendGrowing(XArray<T>& array, const T& element) {
    if (!AppendCountGrowing(array, 1)) {
        return false;
    }
    array[array.GetCount() - 1] = element;
    return true;
}
