#pragma once

// An element type that counts its constructions and destructions and logs the order in which
// elements are destroyed, so that container tests see leaks, double destruction and the
// destruction order.

#include <cstdint>
#include <vector>

struct Counted {
    static inline int64_t live = 0;
    static inline int64_t constructed = 0;
    static inline std::vector<int32_t> destroyedValues;

    static void ResetCounters() {
        live = 0;
        constructed = 0;
        destroyedValues.clear();
    }

    Counted() : value(0) {
        ++live;
        ++constructed;
    }
    Counted(int32_t v) : value(v) { // NOLINT: implicit, so tables can list plain numbers
        ++live;
        ++constructed;
    }
    Counted(const Counted& other) : value(other.value) {
        ++live;
        ++constructed;
    }
    Counted& operator=(const Counted& other) = default;
    ~Counted() {
        --live;
        destroyedValues.push_back(value);
    }

    friend bool operator==(const Counted& a, const Counted& b) { return a.value == b.value; }
    friend bool operator<(const Counted& a, const Counted& b) { return a.value < b.value; }

    int32_t value;
};

/// The value of a plain or counted element, for tests that run over both.
inline int32_t ValueOf(int32_t v) {
    return v;
}
inline int32_t ValueOf(const Counted& c) {
    return c.value;
}
