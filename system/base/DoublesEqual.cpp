#include "system/base/DoublesEqual.h"

#include <cmath>

namespace {

bool WithinTolerance(double a, double b, double relative, double floor) noexcept {
    if (a == b) {
        // Also for two equal infinities, whose tolerance interval would be undefined.
        return true;
    }
    const bool aLarger = std::fabs(a) >= std::fabs(b);
    const double larger = aLarger ? a : b;
    const double smaller = aLarger ? b : a;
    double tolerance = relative * std::fabs(larger);
    if (tolerance < floor) {
        tolerance = floor;
    }
    return smaller >= larger - tolerance && smaller <= larger + tolerance;
}

} // namespace

bool DoublesEqual(double a, double b) noexcept {
    return WithinTolerance(a, b, kDoublesEqualRelative, kDoublesEqualFloor);
}

bool DoublesEqualFine(double a, double b) noexcept {
    return WithinTolerance(a, b, kDoublesEqualFineRelative, kDoublesEqualFineFloor);
}
