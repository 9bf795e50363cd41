#pragma once

// Pictures, colours and files for the SWF writer's tests.

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/stream/SwfTestReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace swf_testing {

inline const LZdvXColor kRed = Rgb(255, 0, 0);
inline const LZdvXColor kGreen = Rgb(0, 255, 0);
inline const LZdvXColor kBlue = Rgb(0, 0, 255);
inline const LZdvXColor kWhite = Rgb(255, 255, 255);

/// A point at (x, y) in picture units, with the colour and blank flag of the move that starts
/// there.
inline LPicPoint At(double x, double y, const LZdvXColor& color, bool blank = false) {
    return Pt(x, y, 0.0, color, blank);
}

/// A point on the grid of 1/64 picture units: on a 640 x 480 stage (6400 twips per unit, centre
/// 6400.5, 4800.5) it lies exactly at (6400 + 100 i, 4800 - 100 j) twips for |i| <= 64 and
/// |j| <= 48.
inline LPicPoint Grid(int32_t i, int32_t j, const LZdvXColor& color, bool blank = false) {
    return At(i / 64.0, j / 64.0, color, blank);
}

/// Twips of grid point i, j on the 640 x 480 stage.
inline int32_t GridX(int32_t i) {
    return 6400 + 100 * i;
}
inline int32_t GridY(int32_t j) {
    return 4800 - 100 * j;
}

inline LPic MakePic(const std::vector<LPicPoint>& points) {
    LPic pic;
    EXPECT_TRUE(pic.AppendPoints(points.data(), static_cast<int32_t>(points.size())));
    return pic;
}

inline Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace swf_testing
