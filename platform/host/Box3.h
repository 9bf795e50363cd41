#pragma once

// The host's axis-aligned box of single-precision points.

#include "platform/host/Point.h"

#pragma GCC visibility push(default)

/// A box from `pmin` to `pmax`. The empty box (after Init) has pmin above pmax on every axis;
/// adding a point to it makes the box of that point alone.
class Box3 {
public:
    Point3 pmin;
    Point3 pmax;

    Box3() { Init(); }
    Box3(const Point3& minimum, const Point3& maximum) : pmin(minimum), pmax(maximum) {}

    /// Makes the box empty.
    void Init() {
        pmin = Point3(1e30f, 1e30f, 1e30f);
        pmax = Point3(-1e30f, -1e30f, -1e30f);
    }
    bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }

    /// Grows the box to contain p.
    Box3& operator+=(const Point3& p);
    /// Grows the box to contain another box (an empty one adds nothing).
    Box3& operator+=(const Box3& b);

    Point3 Center() const { return (pmin + pmax) * 0.5f; }
    Point3 Width() const { return pmax - pmin; }
};

#pragma GCC visibility pop
