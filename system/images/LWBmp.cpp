/*
 * Releases the context and bitmap through the base class's Free.
 */
#include "system/images/LWBmp.h"

LWBmp::~LWBmp() {
    Free();
}

void LWBmp::Free() noexcept {
    LWBmpBase::Free();
}
