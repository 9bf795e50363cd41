/*
 * Keeps the module handle that string lookups depend on, so SetModuleInstance has to run before
 * GetResourceString can return a text.
 */
#include "plugin/ResourceString.h"

#include "platform/user/StringResource.h"

namespace {

HINSTANCE moduleInstance = nullptr;
char resourceStringBuffer[kResourceStringSize];

} // namespace

void SetModuleInstance(HINSTANCE instance) noexcept {
    moduleInstance = instance;
}

HINSTANCE GetModuleInstance() noexcept {
    return moduleInstance;
}

const char* GetResourceString(int id) noexcept {
    // A negative id is stopped before the cast, which would turn -1 into 4294967295.
    if (moduleInstance == nullptr || id < 0) {
        return nullptr;
    }
    if (LoadStringA(moduleInstance, static_cast<UINT>(id), resourceStringBuffer,
                    kResourceStringSize) == 0) {
        return nullptr;
    }
    return resourceStringBuffer;
}
