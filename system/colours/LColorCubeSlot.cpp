#include "system/colours/LColorCubeSlot.h"

const uint8_t* LColorCubeSlot::Install(XRef<uint8_t>& cube) noexcept {
    uint8_t* mine = cube.Get();
    if (mine == nullptr) {
        return Get();
    }
    // The slot's own reference is taken before the cube becomes visible, so the holder's release
    // below can never free an installed cube.
    XRefAddRef(mine);
    uint8_t* installed = nullptr;
    if (m_cube.compare_exchange_strong(installed, mine, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        installed = mine;
    } else {
        XRefDropRef(mine);
    }
    cube.Reset();
    return installed;
}

void LColorCubeSlot::Release() noexcept {
    uint8_t* old = m_cube.exchange(nullptr, std::memory_order_acq_rel);
    if (old != nullptr) {
        XRefDropRef(old);
    }
}
