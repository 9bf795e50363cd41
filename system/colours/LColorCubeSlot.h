#pragma once

// The global home of one nearest-colour lookup cube.
//
// Invariants:
// - The slot is empty (null) or holds one reference on the shared block of a complete cube.
// - It changes from empty to a cube once, by compare-exchange: of several threads that built a
//   cube at the same time, the first to install wins and the others drop their copies.
// - An installed cube is never changed or freed while lookups may run, so readers load the
//   pointer (acquire) and read cells without a lock or a reference of their own. Only `Release`
//   empties the slot, when no lookup can run any more.
// - The slot has a constant initialiser and no destructor, so the global slots need no code at
//   start-up and are usable from any thread at any time.

#include "system/base/XRef.h"

#include <atomic>
#include <cstdint>

class LColorCubeSlot {
public:
    constexpr LColorCubeSlot() noexcept = default;
    LColorCubeSlot(const LColorCubeSlot&) = delete;
    LColorCubeSlot& operator=(const LColorCubeSlot&) = delete;

    /// The installed cube, or null while the slot is empty. Lock-free.
    [[nodiscard]] const uint8_t* Get() const noexcept {
        return m_cube.load(std::memory_order_acquire);
    }

    /// Installs the cube of `cube` when the slot is still empty; the slot then keeps a reference on
    /// it. When another cube is already installed, that one stays. `cube` is null afterwards
    /// either way, so a losing copy is freed. Returns the installed cube (null only when the slot
    /// is empty and `cube` is null).
    const uint8_t* Install(XRef<uint8_t>& cube) noexcept;

    /// Empties the slot and drops its reference. Only for the end of the program or of a test,
    /// when no lookup can read the cube any more.
    void Release() noexcept;

private:
    std::atomic<uint8_t*> m_cube{nullptr};
};
