#pragma once

// The growable array of the system and its iterator.
//
// Invariants of `XArray<T>`:
// - 0 <= count <= capacity; the storage block is null exactly when the capacity is 0, and the
//   block's element count is the capacity.
// - Slots from count to capacity - 1 hold whatever they held: freshly prepared slots of a new
//   block or the old contents of elements removed earlier. Shrinking within a block destroys
//   nothing.
// - Arrays never share storage: copying an array copies its elements. Only iterators share an
//   array's block, and a block lives while any iterator holds it.
// - A negative reserve behaves as 0 and is stored as 0 by the next SetSize.
//
// Growth rule of SetSize(n): the block stays while capacity >= n and capacity - n <= reserve;
// otherwise a new block of n + (reserve + 1) / 2 slots, at least reserve, receives the first
// min(count, n) elements.

#include "system/base/XRef.h"

#include <cstdint>
#include <optional>

/// Capacity of the block that SetSize(n) allocates under `reserve` (>= 0); -1 when it would not
/// fit in 32 bits.
int32_t XArrayGrowCapacity(int32_t n, int32_t reserve) noexcept;

template <class T>
class XArray;

/// Iterator over an `XArray<T>` that holds its own reference on the storage block, so that it
/// never points into freed memory. It is valid exactly while `GetPos()` is not null. An iterator
/// made before the array moved to a new block (a stale one) keeps walking the old block; Insert
/// and Remove refuse it.
template <class T>
class XArrayItor {
    friend class XArray<T>;

public:
    XArrayItor() noexcept = default;

    /// Sets the iterator on `array` at `index` with end `end`: takes a reference on the array's
    /// block; the position is element `index` when the block exists, else the iterator is empty.
    /// Any index is accepted: `index == count` points just past the last element.
    void Init(const XArray<T>& array, int32_t index, int32_t end) noexcept {
        m_block = array.GetStorage();
        m_pos = m_block ? m_block.Get() + index : nullptr;
        m_index = index;
        m_end = end;
    }

    /// Steps forward; past the end the iterator releases its block and becomes empty.
    void Next() noexcept {
        if (m_pos == nullptr) {
            return;
        }
        if (++m_index < m_end) {
            ++m_pos;
        } else {
            Clear();
        }
    }

    /// Steps back; before element 0 the iterator releases its block and becomes empty.
    void Prev() noexcept {
        if (m_pos == nullptr) {
            return;
        }
        if (m_index > 0) {
            --m_index;
            --m_pos;
        } else {
            Clear();
        }
    }

    /// Releases the block reference: position null, index 0, end 0.
    void Clear() noexcept {
        m_block.Reset();
        m_pos = nullptr;
        m_index = 0;
        m_end = 0;
    }

    T* GetPos() const noexcept { return m_pos; }
    int32_t GetIndex() const noexcept { return m_index; }
    int32_t GetEnd() const noexcept { return m_end; }
    explicit operator bool() const noexcept { return m_pos != nullptr; }
    T& operator*() const noexcept { return *m_pos; }
    T* operator->() const noexcept { return m_pos; }

private:
    XRef<T> m_block;
    T* m_pos = nullptr;
    int32_t m_index = 0;
    int32_t m_end = 0;
};

template <class T>
class XArray {
public:
    XArray() noexcept = default;

    /// A copy has capacity equal to the count and reserve 0; it never shares the other's block.
    XArray(const XArray& other) { *this = other; }

    /// Takes over the other's block; the other is left empty with its reserve.
    XArray(XArray&& other) noexcept
        : m_data(std::move(other.m_data)), m_capacity(other.m_capacity), m_count(other.m_count),
          m_reserve(other.m_reserve) {
        other.m_capacity = 0;
        other.m_count = 0;
    }

    /// Copies the other's elements into a block of exactly its count; this array keeps its own
    /// reserve. When memory is short the array ends empty.
    XArray& operator=(const XArray& other) {
        if (this == &other) {
            return *this;
        }
        const int32_t ownReserve = m_reserve;
        if (SetSizeAndReserve(other.m_count, 0) && m_data && other.m_data) {
            CopyElements(other.m_data.Get(), m_data.Get(), m_count);
        } else {
            static_cast<void>(SetSize(0));
        }
        m_reserve = ownReserve;
        return *this;
    }

    /// Sets the count by the growth rule. Fails only when a new block cannot be allocated; the
    /// array is then unchanged. A count of 0 or less frees the block.
    [[nodiscard]] bool SetSize(int32_t n) {
        if (m_reserve < 0) {
            m_reserve = 0;
        }
        if (n <= 0) {
            m_data.Reset();
            m_capacity = 0;
            m_count = 0;
            return true;
        }
        if (m_capacity >= n && m_capacity - n <= m_reserve) {
            m_count = n;
            return true;
        }
        const int32_t capacity = XArrayGrowCapacity(n, m_reserve);
        if (capacity < 0) {
            return false;
        }
        // A block that no iterator holds can grow or shrink where it lies; the result is the
        // same as a new block with the elements copied.
        if (m_data.ResizeUnshared(capacity, m_count < n ? m_count : n) != nullptr) {
            m_capacity = capacity;
            m_count = n;
            return true;
        }
        const int32_t keep = m_data ? (m_count < n ? m_count : n) : 0;
        XRef<T> block;
        if (NewBlock(block, capacity, keep) == nullptr) {
            return false;
        }
        CopyElements(m_data.Get(), block.Get(), keep);
        m_data.MoveFrom(block);
        m_capacity = capacity;
        m_count = n;
        return true;
    }

    /// SetSize for a caller that writes each of the `n` elements before it reads one: what the
    /// elements held is not kept. The block stays by the growth rule (its elements then keep
    /// their old values); a new block is not filled from the old one, and for elements copied as
    /// plain bytes its first `n` slots are not even prepared. Fails only when a new block cannot
    /// be allocated; the array is then unchanged.
    [[nodiscard]] bool SetSizeForOverwrite(int32_t n) {
        if (m_reserve < 0) {
            m_reserve = 0;
        }
        if (n <= 0 || (m_capacity >= n && m_capacity - n <= m_reserve)) {
            return SetSize(n);
        }
        const int32_t capacity = XArrayGrowCapacity(n, m_reserve);
        if (capacity < 0) {
            return false;
        }
        XRef<T> block;
        if (NewBlock(block, capacity, n) == nullptr) {
            return false;
        }
        m_data.MoveFrom(block);
        m_capacity = capacity;
        m_count = n;
        return true;
    }

    [[nodiscard]] bool SetSizeAndReserveForOverwrite(int32_t n, int32_t reserve) {
        m_reserve = reserve;
        return SetSizeForOverwrite(n);
    }

    /// Sets the reserve, then re-applies the current count.
    [[nodiscard]] bool SetReserve(int32_t reserve) {
        m_reserve = reserve;
        return SetSize(m_count);
    }

    [[nodiscard]] bool SetSizeAndReserve(int32_t n, int32_t reserve) {
        m_reserve = reserve;
        return SetSize(n);
    }

    /// Drops the block (none of the old contents survives), sets the reserve, then the count.
    [[nodiscard]] bool Reset(int32_t n, int32_t reserve) {
        m_data.Reset();
        m_capacity = 0;
        m_count = 0;
        m_reserve = reserve;
        return SetSize(n);
    }

    XArrayItor<T> Begin() const noexcept { return ItorAt(0); }

    XArrayItor<T> ItorAt(int32_t index) const noexcept {
        XArrayItor<T> it;
        it.Init(*this, index, m_count);
        return it;
    }

    /// Iterator on the last element, or an empty iterator for an empty array.
    XArrayItor<T> Last() const noexcept {
        XArrayItor<T> it;
        if (m_count > 0) {
            it.Init(*this, m_count - 1, m_count);
        }
        return it;
    }

    /// Appends a copy of `element` (which may be an element of this array).
    [[nodiscard]] bool Append(const T& element) { return InsertAt(m_count, 1, &element); }

    /// Appends `n` slots without an element: they keep what the spare slots held.
    [[nodiscard]] bool AppendCount(int32_t n) { return n >= 0 && InsertAt(m_count, n, nullptr); }

    /// Inserts `n` slots at the iterator's index, moving the following elements up; each slot
    /// gets a copy of `element` when one is given. Fails for a negative `n`, an iterator that is
    /// not on the array's current block (an empty iterator is accepted by an array without a
    /// block), an index outside 0..count, or when memory is short; the array is then unchanged.
    [[nodiscard]] bool Insert(const XArrayItor<T>& it, int32_t n, const T* element) {
        if (n < 0 || it.m_block.Get() != m_data.Get() || it.m_index < 0 || it.m_index > m_count) {
            return false;
        }
        return InsertAt(it.m_index, n, element);
    }

    /// Removes `n` elements at the iterator's index, moving the following ones down. Fails for a
    /// negative `n`, a foreign or stale iterator, a negative index or count - index < n. Removing
    /// every element frees the block. When a smaller block cannot be allocated, the old block
    /// stays with the reduced count, so a remove never fails after it moved elements.
    [[nodiscard]] bool Remove(const XArrayItor<T>& it, int32_t n) {
        if (n < 0 || it.m_block.Get() != m_data.Get() || it.m_index < 0 ||
            m_count - it.m_index < n) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        T* data = m_data.Get();
        const int32_t index = it.m_index;
        CopyElements(data + index + n, data + index, m_count - index - n);
        if (!SetSize(m_count - n)) {
            m_count -= n;
        }
        return true;
    }

    /// Removes the last element and returns it in a single-element block of its own; null when
    /// the array is empty or memory is short (the array is then unchanged).
    XRef<T> PopLast() {
        XArrayItor<T> it = Last();
        if (!it) {
            return XRef<T>();
        }
        XRef<T> single;
        if (single.NewArray(1) == nullptr) {
            return XRef<T>();
        }
        single[0] = *it;
        if (!Remove(it, 1)) {
            return XRef<T>();
        }
        return single;
    }

    int32_t GetCount() const noexcept { return m_count; }
    int32_t GetCapacity() const noexcept { return m_capacity; }
    int32_t GetReserve() const noexcept { return m_reserve; }
    bool IsEmpty() const noexcept { return m_count == 0; }
    const XRef<T>& GetStorage() const noexcept { return m_data; }

    T* GetData() noexcept { return m_data.Get(); }
    const T* GetData() const noexcept { return m_data.Get(); }
    T& operator[](int32_t i) noexcept { return m_data[i]; }
    const T& operator[](int32_t i) const noexcept { return m_data[i]; }
    T* begin() noexcept { return m_data.Get(); }
    T* end() noexcept { return m_data.Get() + m_count; }
    const T* begin() const noexcept { return m_data.Get(); }
    const T* end() const noexcept { return m_data.Get() + m_count; }

private:
    // A new block of `capacity` slots whose first `fill` slots the caller fills by copying: left
    // unprepared where the element type allows it.
    static T* NewBlock(XRef<T>& r_block, int32_t capacity, int32_t fill) {
        if constexpr (requires { r_block.NewArrayToFill(capacity, fill); }) {
            return r_block.NewArrayToFill(capacity, fill);
        } else {
            static_cast<void>(fill);
            return r_block.NewArray(capacity);
        }
    }

    // Insert after the iterator checks: 0 <= index <= count and n >= 0.
    bool InsertAt(int32_t index, int32_t n, const T* element) {
        if (n == 0) {
            return true;
        }
        if (m_count > INT32_MAX - n) {
            return false;
        }
        // An element that lives in this array's storage would move or vanish below.
        std::optional<T> ownCopy;
        if (element != nullptr && m_data && element >= m_data.Get() &&
            element < m_data.Get() + m_capacity) {
            ownCopy.emplace(*element);
            element = &*ownCopy;
        }
        const int32_t oldCount = m_count;
        if (!SetSize(oldCount + n)) {
            return false;
        }
        T* data = m_data.Get();
        CopyElementsBackward(data + index, data + index + n, oldCount - index);
        if (element != nullptr) {
            for (int32_t i = 0; i < n; ++i) {
                data[index + i] = *element;
            }
        }
        return true;
    }

    XRef<T> m_data;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_reserve = 0;
};

/// Sorts elements[lo..hi] (both inclusive) in place with the strict order `less`, swapping
/// through `tmp`. The pivot is the middle element, compared in place; its index follows it
/// through a swap. The sort is not stable. Recursion goes into the smaller part and the larger
/// part continues in the loop, so the stack stays within log2(n) frames; the parts are disjoint,
/// so the result is the same as sorting lo..j before i..hi.
template <class T, class Less>
void QuickSort(T* elements, T& tmp, int32_t lo, int32_t hi, Less less) {
    while (lo < hi) {
        int32_t i = lo;
        int32_t j = hi;
        int32_t m = lo + (hi - lo) / 2;
        while (i <= j) {
            while (less(elements[i], elements[m])) {
                ++i;
            }
            while (less(elements[m], elements[j])) {
                --j;
            }
            if (i <= j) {
                if (m == i) {
                    m = j;
                } else if (m == j) {
                    m = i;
                }
                tmp = elements[i];
                elements[i] = elements[j];
                elements[j] = tmp;
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            QuickSort(elements, tmp, lo, j, less);
            lo = i;
        } else {
            QuickSort(elements, tmp, i, hi, less);
            hi = j;
        }
    }
}

/// QuickSort with the element type's own `operator<`.
template <class T>
void QuickSort(T* elements, T& tmp, int32_t lo, int32_t hi) {
    QuickSort(elements, tmp, lo, hi, [](const T& a, const T& b) { return a < b; });
}
