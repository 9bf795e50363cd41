/*
 * Measures a box's longest side; fabs turns an empty box into 2e30.
 */
#include "scene/LBoundBox3D.h"

#include <algorithm>
#include <cmath>

double LBoundBox3D::MaxExtent() const noexcept {
    return std::max({maxX - minX, maxY - minY, std::fabs(maxZ - minZ)});
}
