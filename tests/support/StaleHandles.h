#pragma once

// Handles of objects made and closed one after the other, for tests that every closed handle
// stays refused however often the layer's table uses its slot again.

#include <gtest/gtest.h>

#include <vector>

/// Makes an object with `make` and closes its handle with `close` (true on success), `rounds`
/// times, and returns the closed handles. Stops, with a test failure, at the first round whose
/// object cannot be made or closed.
template <class Make, class Close>
auto MakeAndCloseMany(int rounds, Make make, Close close) {
    std::vector<decltype(make())> closed;
    closed.reserve(static_cast<size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto handle = make();
        if (!close(handle)) {
            ADD_FAILURE() << "round " << i << ": the object was not made or not closed";
            break;
        }
        closed.push_back(handle);
    }
    return closed;
}
