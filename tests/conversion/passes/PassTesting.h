#pragma once

// Helpers of the pass tests: strokes from corner lists, and a context with the parameters the
// passes read.

#include "conversion/engine/CvtPassTable.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/picture/PicTesting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

using XY = std::pair<double, double>;
using Ints = std::vector<int32_t>;

/// A full turn, radians.
inline constexpr double kTurn = 2.0 * std::numbers::pi;

/// Appends a stroke through the corners (z = 0), its last point blank; with `close` the first
/// corner is repeated at the end.
inline void AddStroke(LPic& pic, const std::vector<XY>& corners, bool close = false) {
    std::vector<XY> all(corners);
    if (close) {
        all.push_back(all.front());
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(pic.Append(
            Pt(all[i].first, all[i].second, 0.0, Rgb(255, 255, 255), i + 1 == all.size())));
    }
}

/// A picture of one stroke through the corners.
inline LPic StrokePicture(std::initializer_list<XY> corners, bool close = false) {
    LPic pic;
    AddStroke(pic, corners, close);
    return pic;
}

/// The repeat counts of the picture's points.
inline std::vector<int32_t> Repeats(const LPic& pic) {
    std::vector<int32_t> repeats;
    for (const LPicPoint& p : pic) {
        repeats.push_back(p.repeat);
    }
    return repeats;
}

/// The x and y of the picture's points.
inline std::vector<XY> Positions(const LPic& pic) {
    std::vector<XY> positions;
    for (const LPicPoint& p : pic) {
        positions.emplace_back(p.x, p.y);
    }
    return positions;
}

/// The blank flags of the picture's points.
inline std::vector<bool> BlankFlags(const LPic& pic) {
    std::vector<bool> flags;
    for (const LPicPoint& p : pic) {
        flags.push_back(p.blank);
    }
    return flags;
}

/// Runs the built pass table's entry for `pass` on `pic` with `ctx` and `args`, as the pipeline
/// calls it for a vector picture; `*r_abandon` (when given) gets the call's abandon flag.
inline int32_t RunBuiltPass(LCvtPass pass, LPic& pic, LCvtCtx& ctx, const LCvtPassArgs& args = {},
                            bool* r_abandon = nullptr) {
    const LCvtPassFunction run = GetBuiltCvtPasses()[static_cast<std::size_t>(pass)];
    FakeCvtClock clock;
    const LCvtClipBox box;
    LCvtPassCall call{pic, ctx, args, box, true, false, clock};
    const int32_t result = run(call);
    if (r_abandon != nullptr) {
        *r_abandon = call.abandon;
    }
    return result;
}
