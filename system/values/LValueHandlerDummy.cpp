#include "system/values/LValueHandlerDummy.h"

#include <new>

LValueHandlerDummy* GetDummyValueHandler() noexcept {
    // Built in place on the first call and never destroyed: references and transactions that
    // hand it out while the program unloads still find it.
    alignas(LValueHandlerDummy) static unsigned char storage[sizeof(LValueHandlerDummy)];
    static LValueHandlerDummy* const dummy =
        ::new (static_cast<void*>(storage)) LValueHandlerDummy();
    return dummy;
}
