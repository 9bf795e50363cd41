#include "conversion/binding/ConversionCounters.h"

#include "conversion/binding/LCvtParManager.h"

// Constant-initialised: they hold 1 from the moment the plug-in is loaded, before any
// constructor of the ordered globals runs.
constinit int32_t ConversionSuppressCount = 1;
constinit int32_t ConversionDeferCount = 1;

void ResumeDeferredConversion() {
    ConversionDeferCount = 0;
    if (LCvtParManager* manager = GetCvtParManager(); manager != nullptr) {
        manager->RunPendingConversion();
    }
    // FIXME: the conversion kicker's remembered kick (KickIfDeferred) belongs here, after the
    // manager's request, once the kicker exists.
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
