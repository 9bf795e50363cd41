/*
 * Grows a box by taking minima and maxima axis by axis.
 */
#include "platform/host/Box3.h"

#include <algorithm>

Box3& Box3::operator+=(const Point3& p) {
    pmin = Point3(std::min(pmin.x, p.x), std::min(pmin.y, p.y), std::min(pmin.z, p.z));
    pmax = Point3(std::max(pmax.x, p.x), std::max(pmax.y, p.y), std::max(pmax.z, p.z));
    return *this;
}

Box3& Box3::operator+=(const Box3& b) {
    // The corners of an empty box, 1e30 and -1e30, would stretch this one enormously.
    if (!b.IsEmpty()) {
        *this += b.pmin;
        *this += b.pmax;
    }
    return *this;
}
