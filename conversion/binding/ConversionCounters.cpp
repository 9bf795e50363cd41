#include "conversion/binding/ConversionCounters.h"

#include "conversion/binding/LCvtParManager.h"

// Constant-initialised: they hold 1 from the moment the plug-in is loaded, before any
// constructor of the ordered globals runs.
constinit int32_t ConversionSuppressCount = 1;
constinit int32_t ConversionDeferCount = 1;

namespace {

// The installed kick (the conversion kicker); set and cleared by the kicker's construction and
// destruction, on the user-interface thread.
constinit LDeferredKickInterface* g_deferredKick = nullptr;

} // namespace

LDeferredKickInterface* SetDeferredKick(LDeferredKickInterface* kick) noexcept {
    LDeferredKickInterface* previous = g_deferredKick;
    g_deferredKick = kick;
    return previous;
}

void ResumeDeferredConversion() {
    ConversionDeferCount = 0;
    if (LCvtParManager* manager = GetCvtParManager(); manager != nullptr) {
        manager->RunPendingConversion();
    }
    if (g_deferredKick != nullptr) {
        g_deferredKick->KickIfDeferred();
    }
}

ConversionSuppressGuard::ConversionSuppressGuard() noexcept {
    ++ConversionSuppressCount;
}

void ConversionSuppressGuard::Release() noexcept {
    if (m_released) {
        return;
    }
    m_released = true;
    if (ConversionSuppressCount != 0) {
        --ConversionSuppressCount;
    }
    if (ConversionSuppressCount <= 0) {
        ConversionSuppressCount = 0;
    }
}

ConversionDeferGuard::ConversionDeferGuard() noexcept {
    ++ConversionDeferCount;
}

void ConversionDeferGuard::Release() {
    if (m_released) {
        return;
    }
    m_released = true;
    if (ConversionDeferCount != 0) {
        --ConversionDeferCount;
    }
    if (ConversionDeferCount <= 0) {
        ResumeDeferredConversion();
    }
}
