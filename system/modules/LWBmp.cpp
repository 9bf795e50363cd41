/*
 * Forwards Free to the base class, and calls it on destruction.
 */
#include "system/defines/LWBmp.h"

LWBmp::~LWBmp() {
    Free();
}

void LWBmp::Free() noexcept {
    LWBmpBase::Free();
}
