#pragma once

// The key of the fuzz targets' containers: any fixed key serves, the format is the same.

#include "system/crypt/LCryptKey.h"

#include <cstdint>

namespace fuzz {

inline LCryptKey FuzzKey() {
    static constexpr uint8_t kBytes[LCryptKey::kBytes] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
                                                          0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
                                                          0x76, 0x54, 0x32, 0x10};
    return LCryptKey(kBytes);
}

} // namespace fuzz
