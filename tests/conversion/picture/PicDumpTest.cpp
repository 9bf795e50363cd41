/*
 * Checks the text dump of a picture: a heading line, then one line per point with its index and
 * fields. An empty picture gives the heading alone, and DumpPicPoint yields the same line as the
 * whole dump, only without the newline.
 */
#include "conversion/picture/PicDump.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PicDumpTest, EveryFieldOfEveryPointInFixedPrecision) {
    LPic picture;
    EXPECT_EQ(DumpPicture(picture),
              "# index x y z | r g b palette | repeat blank second | group pass reserved flags"
              " | camera x y z | attributes soft-off soft-on | link1 link2 link3 | scratch1 "
              "scratch2\n");

    LPicPoint plain;
    LPicPoint full;
    full.Init(-0.25, 0.5, 1.0 / 3.0, 10, 20, 30, 7, true, 3, true);
    full.group = 12;
    full.passFlags = LPicPoint::kPassFlagHidden;
    full.reserved = -2;
    // Written as eight hexadecimal digits with leading zeros, 0x00000f71, as are the attributes.
    full.flags = 0xF71;
    full.cameraPoint = LVector3Dt<double>(1.5, -2.0, -1234.5678915);
    full.attributes = 0x10F82;
    full.softBlankOffMark = true;
    full.link1 = 4;
    full.link2 = -1;
    full.link3 = 9;
    // Too small for six decimals, so it is printed as 0.000000, while the camera's -1234.5678915
    // is rounded to -1234.567892.
    full.scratch1 = 2e-7;
    full.scratch2 = -100.0;
    ASSERT_TRUE(picture.Append(plain));
    ASSERT_TRUE(picture.Append(full));
    const std::string text = DumpPicture(picture);
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "0 0.000000 0.000000 0.000000 | 255 255 255 0 | 0 0 0 | 0 0 0 0x00000f00 | 0.000000 "
              "0.000000 0.000000 | 0x00000000 0 0 | 0 0 -1 | 0.000000 0.000000\n"
              "1 -0.250000 0.500000 0.333333 | 10 20 30 7 | 3 1 1 | 12 4 -2 0x00000f71 | 1.500000 "
              "-2.000000 -1234.567892 | 0x00010f82 1 0 | 4 -1 9 | 0.000000 -100.000000\n");
    EXPECT_EQ(DumpPicPoint(full, 1) + "\n", text.substr(text.find("\n1 ") + 1));
}

} // namespace
