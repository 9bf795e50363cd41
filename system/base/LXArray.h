#pragma once

// An array whose element 0 is a reserved dummy, so that index 0 means "none"; indices handed
// out start at 1. It caches the address of element 0 (`data`) so that geometry code indexes
// elements without going through the holder, and it doubles its reserve as it grows, so that
// the capacity roughly doubles on each reallocation.
//
// Invariant: `data` is the address of element 0 of the current block, or null; it is refreshed
// by Alloc and Clear and set to null by Reset. Any operation that may reallocate invalidates
// pointers taken from `data` before it.

#include "system/base/XArray.h"

#include <cstdint>

/// Reserve that LXArray sets after growing to `capacity`: twice the capacity, saturated.
int32_t LXArrayDoubledReserve(int32_t capacity) noexcept;

template <class T>
class LXArray {
public:
    /// An empty array with reserve `blockSize`.
    explicit LXArray(int32_t blockSize) {
        static_cast<void>(items.SetSizeAndReserve(0, blockSize));
    }
    virtual ~LXArray() = default;

    LXArray(const LXArray&) = delete;
    LXArray& operator=(const LXArray&) = delete;

    /// Empties the array completely (not even the dummy element stays) with a new block size.
    void Reset(int32_t blockSize) {
        static_cast<void>(items.Reset(0, blockSize));
        data = nullptr;
    }

    /// Keeps only element 0, whatever it holds, and refreshes `data`.
    void Clear() {
        static_cast<void>(items.SetSize(1));
        data = items.GetData();
    }

    /// Appends `n` elements and returns the index of the first, or 0 when memory is short. On an
    /// empty array the dummy element 0 is added along with them.
    int32_t Alloc(int32_t n) {
        const int32_t first = items.GetCount() > 0 ? items.GetCount() : 1;
        if (n < 0 || first > INT32_MAX - n || !items.SetSize(first + n)) {
            data = items.GetData();
            return 0;
        }
        const int32_t doubled = LXArrayDoubledReserve(items.GetCapacity());
        if (items.GetReserve() < doubled) {
            // The block stays: its spare slots are within the larger reserve.
            static_cast<void>(items.SetReserve(doubled));
        }
        data = items.GetData();
        return first;
    }

    /// Makes index `i` exist: returns `i`, or 0 on failure.
    int32_t EnsureIndex(int32_t i) {
        if (i >= items.GetCount()) {
            Alloc(i - items.GetCount() + 1);
        }
        return i < items.GetCount() ? i : 0;
    }

    int32_t GetCount() const noexcept { return items.GetCount(); }
    T& operator[](int32_t i) noexcept { return data[i]; }
    const T& operator[](int32_t i) const noexcept { return data[i]; }

    XArray<T> items;
    T* data = nullptr;
};
