#pragma once

// The host's table: a growable array of plain values (pointers, small records).

#include "platform/host/HostTypes.h"

#include <new>
#include <type_traits>
#include <vector>

#pragma GCC visibility push(default)

/// A growable array of trivially copyable elements. Operations that grow it return -1 (or
/// FALSE) and leave the table as it was when memory runs out; they never throw.
template <class T>
class Tab {
    static_assert(std::is_trivially_copyable_v<T>, "Tab holds plain values only");

public:
    int Count() const { return static_cast<int>(items.size()); }
    T& operator[](int i) { return items[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return items[static_cast<size_t>(i)]; }
    T* Addr(int i) { return items.data() + i; }

    /// Sets the count; new elements are value-initialised (zero). FALSE when memory runs out.
    BOOL SetCount(int n) {
        try {
            items.resize(static_cast<size_t>(n < 0 ? 0 : n));
            return TRUE;
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
    }

    /// Appends num elements copied from `elements`. When the table must grow it makes room for
    /// `allocExtra` more elements at once. Returns the index of the first appended element, or
    /// -1 when memory runs out.
    int Append(int num, const T* elements, int allocExtra = 0) {
        const int first = Count();
        if (num <= 0) {
            return first;
        }
        try {
            if (items.size() + static_cast<size_t>(num) > items.capacity()) {
                items.reserve(items.size() + static_cast<size_t>(num) +
                              static_cast<size_t>(allocExtra < 0 ? 0 : allocExtra));
            }
            items.insert(items.end(), elements, elements + num);
            return first;
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }

    /// Removes num elements from `start` (clipped to the table); returns the new count.
    int Delete(int start, int num) {
        if (start >= 0 && start < Count() && num > 0) {
            const int end = num > Count() - start ? Count() : start + num;
            items.erase(items.begin() + start, items.begin() + end);
        }
        return Count();
    }

    /// Empties the table (its memory is kept).
    void ZeroCount() { items.clear(); }

private:
    std::vector<T> items;
};

#pragma GCC visibility pop
