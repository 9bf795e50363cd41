#pragma once

// A read-only view of an array: the storage block with one more reference, and the count the
// array had when the view was made. A loop walks the view while the array itself is changed
// through other references; the viewed block stays alive and keeps its contents unless it is
// changed in place.

#include "system/base/XArray.h"

#include <cstdint>

template <class T>
class XArrayView {
public:
    XArrayView() noexcept = default;
    explicit XArrayView(const XArray<T>& array) noexcept { Init(array); }

    /// Takes a reference on the array's current block and remembers its count.
    void Init(const XArray<T>& array) noexcept {
        m_block = array.GetStorage();
        m_count = m_block ? array.GetCount() : 0;
    }

    /// Releases the block; the view becomes empty.
    void Clear() noexcept {
        m_block.Reset();
        m_count = 0;
    }

    int32_t GetCount() const noexcept { return m_count; }
    const T& operator[](int32_t i) const noexcept { return m_block[i]; }
    const T* begin() const noexcept { return m_block.Get(); }
    const T* end() const noexcept { return m_block.Get() + m_count; }

private:
    XRef<T> m_block;
    int32_t m_count = 0;
};
