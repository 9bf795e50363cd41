#pragma once

// The host's array of bits, used for selections and face sets.

#include "platform/host/HostTypes.h"

#include <vector>

#pragma GCC visibility push(default)

/// A sized array of bits, all clear when made or grown. Reading a bit outside the size gives 0;
/// setting or clearing one outside the size changes nothing.
class BitArray {
public:
    BitArray() = default;
    explicit BitArray(int size) { SetSize(size); }

    int GetSize() const { return size; }
    /// Resizes to n bits (negative counts as 0). With `save` the bits below the smaller size are
    /// kept; otherwise every bit is cleared.
    void SetSize(int n, int save = 0);

    int operator[](int i) const {
        return i >= 0 && i < size ? static_cast<int>((words[i >> 6] >> (i & 63)) & 1u) : 0;
    }
    void Set(int i);
    void Set(int i, int on) { on ? Set(i) : Clear(i); }
    void Clear(int i);
    void SetAll();

    /// The number of set bits.
    int NumberSet() const;
    bool IsEmpty() const { return NumberSet() == 0; }

    bool operator==(const BitArray& other) const = default;

private:
    std::vector<uint64_t> words;
    int size = 0;
};

#pragma GCC visibility pop
