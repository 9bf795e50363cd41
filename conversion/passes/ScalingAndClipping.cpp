// Scaling, translation and clipping of laser pictures, and the box that centres and normalises a
// picture. The per-picture job centres and scales the incoming picture into the unit range with
// them, and the pass pipeline scales by `o_scale` and clips to the explicit clip box.

#include "conversion/passes/ScalingAndClipping.h"

#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr int kAxes = 3;

// The box as bounds per axis (x, y, z).
struct ClipBox {
    double lo[kAxes];
    double hi[kAxes];
};

double Coordinate(const LPicPoint& p, int axis) noexcept {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

bool InAxis(const LPicPoint& p, int axis, const ClipBox& box) noexcept {
    const double v = Coordinate(p, axis);
    return v >= box.lo[axis] && v <= box.hi[axis];
}

bool InBox(const LPicPoint& p, const ClipBox& box) noexcept {
    return InAxis(p, 0, box) && InAxis(p, 1, box) && InAxis(p, 2, box);
}

// True when `a` lies within the box in the two axes other than `axis`.
bool InOtherAxes(const LPicPoint& a, int axis, const ClipBox& box) noexcept {
    return InAxis(a, (axis + 1) % kAxes, box) && InAxis(a, (axis + 2) % kAxes, box);
}

// Moves the start `a` of the move a-b onto the box, axis by axis in the order x, y, z, until the
// move is found to miss the box or `a` lies in it. Returns whether `a` entered the box.
bool Enter(LPicPoint& a, const LPicPoint& b, const ClipBox& box) noexcept {
    for (int axis = 0; axis < kAxes; ++axis) {
        const double av = Coordinate(a, axis);
        const double bv = Coordinate(b, axis);
        double bound = 0.0;
        if (av < box.lo[axis]) {
            if (bv < box.lo[axis]) {
                return false;
            }
            bound = box.lo[axis];
        } else if (av > box.hi[axis]) {
            if (bv > box.hi[axis]) {
                return false;
            }
            bound = box.hi[axis];
        } else {
            continue;
        }
        a = InterpolatePoint(a, b, (bound - av) / (bv - av));
        if (InOtherAxes(a, axis, box)) {
            return true;
        }
    }
    return false;
}

// Clips the end `b` of the move a-b to the box, axis by axis from `a`, each axis working on the
// end left by the one before. Returns whether any axis clipped it.
bool Exit(const LPicPoint& a, LPicPoint& b, const ClipBox& box) noexcept {
    bool clipped = false;
    for (int axis = 0; axis < kAxes; ++axis) {
        const double av = Coordinate(a, axis);
        const double bv = Coordinate(b, axis);
        double bound = 0.0;
        if (bv < box.lo[axis]) {
            bound = box.lo[axis];
        } else if (bv > box.hi[axis]) {
            bound = box.hi[axis];
        } else {
            continue;
        }
        b = InterpolatePoint(a, b, (bound - av) / (bv - av));
        clipped = true;
    }
    return clipped;
}

} // namespace

void GetBoxCenterScale(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax,
                       double& r_cx, double& r_cy, double& r_cz, double& r_s) noexcept {
    r_cx = -(xmin + xmax) / 2;
    r_cy = -(ymin + ymax) / 2;
    r_cz = -(zmin + zmax) / 2;
    double m = 0.0;
    for (const double v :
         {xmin + r_cx, xmax + r_cx, ymin + r_cy, ymax + r_cy, zmin + r_cz, zmax + r_cz}) {
        if (std::fabs(v) > m) {
            m = std::fabs(v);
        }
    }
    r_s = m > 0.0 ? 1.0 / m : 1.0;
}

int32_t Scale(LPic& picture, double f) noexcept {
    for (LPicPoint& p : picture) {
        p.x *= f;
        p.y *= f;
        p.z *= f;
    }
    return picture.GetCount();
}

int32_t Translate(LPic& picture, double dx, double dy, double dz) noexcept {
    for (LPicPoint& p : picture) {
        p.x += dx;
        p.y += dy;
        p.z += dz;
    }
    return picture.GetCount();
}

bool ClipToBox(LPic& picture, double xmin, double xmax, double ymin, double ymax, double zmin,
               double zmax) noexcept {
    if (picture.GetCount() == 0) {
        return true;
    }
    if (xmax <= xmin || ymax <= ymin) {
        // An empty box: nothing of the picture is left.
        picture.RemoveRange(0, picture.GetCount() - 1);
        picture.SetGrowStep(LPic::kDefaultGrowStep);
        return true;
    }

    const ClipBox box{{xmin, ymin, zmin}, {xmax, ymax, zmax}};
    LPic clipped;
    clipped.CopyHeader(picture);
    // Whether the clipped stroke is open, that is the last point appended lies in the box and
    // its move goes on.
    bool inside = InBox(picture[0], box);
    if (inside && !clipped.Append(picture[0])) {
        return false;
    }
    for (int32_t k = 0; k + 1 < picture.GetCount(); ++k) {
        LPicPoint a = picture[k];
        LPicPoint b = picture[k + 1];
        if (!IsFinitePoint(a) || !IsFinitePoint(b)) {
            // A point off any box, and no move to or from it: a stroke in the box ends at its
            // last point inside, and a point in the box after it starts a new one.
            if (inside) {
                clipped[clipped.GetCount() - 1].blank = true;
                inside = false;
            } else if (InBox(b, box)) {
                inside = true;
                if (!clipped.Append(b)) {
                    return false;
                }
            }
            continue;
        }
        if (!inside) {
            // Without rounding a move starts outside whenever the stroke is not open. A start
            // in the box means rounding lost the entry of the move into it: the start itself
            // opens the stroke, so no point in the box is dropped.
            inside = InBox(a, box) || Enter(a, b, box);
            if (inside && !clipped.Append(a)) {
                return false;
            }
        }
        if (inside) {
            if (Exit(a, b, box)) {
                // The stroke ends at the exit point.
                b.blank = true;
                inside = false;
            }
            if (!clipped.Append(b)) {
                return false;
            }
        }
    }
    picture = std::move(clipped);
    return true;
}
