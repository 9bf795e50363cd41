#pragma once

// Helpers of the laser picture tests: colours and points in one line, pictures from a list of
// points, and the comparison of point records field by field (padding bytes take no part).

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>

inline LZdvXColor Rgb(int32_t r, int32_t g, int32_t b, int32_t index = 0) {
    LZdvXColor c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.paletteIndex = index;
    return c;
}

/// A point at (x, y, z) with the colour and blank flag, every other field at its default.
inline LPicPoint Pt(double x, double y, double z, const LZdvXColor& color = Rgb(255, 255, 255),
                    bool blank = false) {
    LPicPoint p;
    p.Init(x, y, z, color, blank, 0, false);
    return p;
}

/// A picture of the given points (fails the test when memory is short).
inline LPic MakePicture(std::initializer_list<LPicPoint> points) {
    LPic pic;
    for (const LPicPoint& p : points) {
        EXPECT_TRUE(pic.Append(p));
    }
    return pic;
}

/// Success when every field of the two records is equal (doubles exactly).
inline ::testing::AssertionResult SamePoint(const LPicPoint& a, const LPicPoint& b) {
    std::ostringstream diff;
    const auto field = [&diff](const char* name, auto x, auto y) {
        if (!(x == y)) {
            diff << " " << name << " (" << x << " vs " << y << ")";
        }
    };
    field("x", a.x, b.x);
    field("y", a.y, b.y);
    field("z", a.z, b.z);
    field("r", a.color.r, b.color.r);
    field("g", a.color.g, b.color.g);
    field("b", a.color.b, b.color.b);
    field("paletteIndex", a.color.paletteIndex, b.color.paletteIndex);
    field("repeat", a.repeat, b.repeat);
    field("blank", a.blank, b.blank);
    field("secondFlag", a.secondFlag, b.secondFlag);
    field("group", a.group, b.group);
    field("passFlags", a.passFlags, b.passFlags);
    field("reserved", a.reserved, b.reserved);
    field("flags", a.flags, b.flags);
    field("cameraPoint.x", a.cameraPoint.x, b.cameraPoint.x);
    field("cameraPoint.y", a.cameraPoint.y, b.cameraPoint.y);
    field("cameraPoint.z", a.cameraPoint.z, b.cameraPoint.z);
    field("attributes", a.attributes, b.attributes);
    field("softBlankOffMark", a.softBlankOffMark, b.softBlankOffMark);
    field("softBlankOnMark", a.softBlankOnMark, b.softBlankOnMark);
    field("link1", a.link1, b.link1);
    field("link2", a.link2, b.link2);
    field("link3", a.link3, b.link3);
    field("scratch1", a.scratch1, b.scratch1);
    field("scratch2", a.scratch2, b.scratch2);
    if (diff.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "fields differ:" << diff.str();
}

/// Success when both pictures hold the same points in the same order.
inline ::testing::AssertionResult SamePoints(const LPic& a, const LPic& b) {
    if (a.GetCount() != b.GetCount()) {
        return ::testing::AssertionFailure()
               << "counts differ: " << a.GetCount() << " vs " << b.GetCount();
    }
    for (int32_t i = 0; i < a.GetCount(); ++i) {
        ::testing::AssertionResult same = SamePoint(a[i], b[i]);
        if (!same) {
            return ::testing::AssertionFailure() << "point " << i << ": " << same.message();
        }
    }
    return ::testing::AssertionSuccess();
}

/// Success when the header of `pic` holds these values.
inline ::testing::AssertionResult HasHeader(const LPic& pic, int32_t estimate, int32_t first,
                                            int32_t last, bool closed, double threshold) {
    if (pic.GetPointEstimate() == estimate && pic.GetStrokeFirst() == first &&
        pic.GetStrokeLast() == last && pic.GetStrokeLength() == (first < 0 ? 0 : last - first) &&
        pic.IsStrokeClosed() == closed && pic.GetClosedThreshold() == threshold) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "header: estimate " << pic.GetPointEstimate() << ", stroke " << pic.GetStrokeFirst()
           << ".." << pic.GetStrokeLast() << " length " << pic.GetStrokeLength()
           << (pic.IsStrokeClosed() ? " closed" : " open") << ", threshold "
           << pic.GetClosedThreshold();
}
