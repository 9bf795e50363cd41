/*
 * Measures and normalises 3-D vectors, in double precision except for a faster float path that
 * falls back to the double one.
 */
#include "platform/host/Point.h"

#include <cmath>

float Length(const Point3& p) {
    const double x = p.x;
    const double y = p.y;
    const double z = p.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

Point3 Normalize(const Point3& p) {
    const double x = p.x;
    const double y = p.y;
    const double z = p.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length is caught too.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return Point3();
    }
    return Point3(static_cast<float>(x / length), static_cast<float>(y / length),
                  static_cast<float>(z / length));
}

Point3 FNormalize(const Point3& p) {
    const float squared = p.x * p.x + p.y * p.y + p.z * p.z;
    // A square that underflows or overflows in single precision takes the exact path.
    if (!(squared > 1e-30f) || !std::isfinite(squared)) {
        // Length 1e-16 squares to 1e-32 and lands here, as does the zero vector, which comes back
        // as zero.
        return Normalize(p);
    }
    const float inverse = 1.0f / std::sqrt(squared);
    return Point3(p.x * inverse, p.y * inverse, p.z * inverse);
}
