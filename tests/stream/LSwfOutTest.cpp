#include "stream/LSwfOut.h"

#include "conversion/picture/LPic.h"
#include "platform/win/File.h"
#include "platform/win/LastError.h"
#include "platform/win/SaveFile.h"
#include "system/archive/CError.h"
#include "system/colours/LZdvXColor.h"
#include "tests/stream/SwfTestReader.h"
#include "tests/stream/SwfTesting.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using swf_testing::At;
using swf_testing::Bytes;
using swf_testing::DrawnEdge;
using swf_testing::FileBytes;
using swf_testing::Grid;
using swf_testing::GridX;
using swf_testing::GridY;
using swf_testing::MakePic;
using swf_testing::Movie;
using swf_testing::Place;
using swf_testing::ReadMovie;
using swf_testing::ReadPlace;
using swf_testing::ReadShape;
using swf_testing::Shape;
using swf_testing::ShapeRecord;

// The writer with its primitives in reach.
class SwfProbe : public LSwfOut {
public:
    using LSwfOut::BeginTag;
    using LSwfOut::EndTag;
    using LSwfOut::FlushBits;
    using LSwfOut::SignedBits;
    using LSwfOut::WriteBits;
    using LSwfOut::WriteRect;
    using LSwfOut::WriteTagHeader;
    using LSwfOut::WriteU16;
    using LSwfOut::WriteU32;
    using LSwfOut::WriteU8;
};

using swf_testing::kBlue;
using swf_testing::kGreen;
using swf_testing::kRed;

// How many new files of saves lie in `folder`.
int NewFilesIn(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        uint32_t process = 0;
        count += ParseSaveFileName(entry.path().filename().string(), "", process) ? 1 : 0;
    }
    return count;
}

CError Win32Error(uint32_t code) {
    CError error;
    error.SetWin32Error(code);
    return error;
}

class LSwfOutTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
    void TearDown() override { static_cast<void>(SetWriteFileRoom(-1)); }

    std::string PathOf(const char* name) const { return m_temp.PathOf(name); }

    // Closes `out` into a file of the temporary folder and returns the file's bytes (empty when
    // the close failed).
    Bytes CloseToBytes(LSwfOut& out) {
        const std::string path = PathOf("movie.swf");
        CError error;
        EXPECT_TRUE(out.Close(error, path.c_str(), false)) << error.GetErrorText().CStr();
        Bytes bytes = FileBytes(path);
        fs::remove(path);
        return bytes;
    }

    // A movie in memory on a `width` x `height` stage at 25 frames per second, one frame per
    // picture.
    Bytes MovieOf(int32_t width, int32_t height, const std::vector<LPic>& frames,
                  double lineWidth = 1.5, bool paletteColors = false) {
        LSwfOut out;
        EXPECT_TRUE(out.Open(nullptr, false, width, height, 25.0, nullptr, false));
        out.SetUsePaletteColors(paletteColors);
        for (const LPic& frame : frames) {
            EXPECT_TRUE(out.AddFrame(frame, lineWidth));
        }
        return CloseToBytes(out);
    }

    // The only shape of a one-frame movie.
    Shape ShapeOf(int32_t width, int32_t height, const LPic& pic, double lineWidth = 1.5,
                  bool paletteColors = false) {
        const Movie movie = ReadMovie(MovieOf(width, height, {pic}, lineWidth, paletteColors));
        EXPECT_EQ(movie.problem, "");
        const std::vector<Bytes> shapes = movie.Bodies(LSwfOut::kTagDefineShape);
        if (shapes.size() != 1) {
            ADD_FAILURE() << shapes.size() << " shapes";
            return Shape();
        }
        Shape shape = ReadShape(shapes[0]);
        EXPECT_EQ(shape.problem, "");
        return shape;
    }

    TempFolder m_temp;
};

// The movie of one all-blanked frame, byte for byte: the stage RECT of 15-bit values, the
// background, a shape with no styles and inverted 31-bit bounds, the frame placed with the
// identity matrix and placed again so that players show it, and a frame count of 1.
TEST_F(LSwfOutTest, GoldenMovieOfOneBlankFrame) {
    LSwfOut out;
    ASSERT_TRUE(out.Open(nullptr, false, 640, 480, 25.0, nullptr, false));
    ASSERT_TRUE(out.AddFrame(MakePic({At(0.1, 0.2, kRed, true), At(0.3, 0.4, kGreen, true)}), 1.5));
    ASSERT_TRUE(out.FinishIfSingleFrame());
    EXPECT_EQ(out.GetFrameCount(), 1);
    const Bytes expected = {
        0x46, 0x57, 0x53, 0x05, 0x49, 0x00, 0x00, 0x00, 0x78, 0x00, 0x06, 0x40, 0x00, 0x00, 0x12,
        0xC0, 0x00, 0x00, 0x19, 0x01, 0x00, 0x43, 0x02, 0x00, 0x00, 0x00, 0x97, 0x00, 0x01, 0x00,
        0xF9, 0xFF, 0xFF, 0xFF, 0xFC, 0x00, 0x00, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xF0, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x87, 0x06, 0x06, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00,
        0x40, 0x00, 0x85, 0x06, 0x03, 0x01, 0x00, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00};
    EXPECT_EQ(CloseToBytes(out), expected);
}

TEST_F(LSwfOutTest, Primitives) {
    struct Case {
        const char* name;
        std::function<void(SwfProbe&)> write;
        Bytes expected;
    };
    Bytes longBody = {0xBF, 0x06, 0x3F, 0x00, 0x00, 0x00};
    for (uint8_t i = 0; i < 63; ++i) {
        longBody.push_back(i);
    }
    const Case cases[] = {
        {"bits go most significant first; the last byte is padded with zeros",
         [](SwfProbe& w) {
             w.WriteBits(3, 5);
             w.FlushBits();
         },
         {0xA0}},
        {"bits run on across bytes",
         [](SwfProbe& w) {
             w.WriteBits(5, 0x1F);
             w.WriteBits(6, 0x2A);
         },
         {0xFD, 0x40}},
        {"a byte field flushes pending bits first",
         [](SwfProbe& w) {
             w.WriteBits(1, 1);
             w.WriteU8(0x7E);
         },
         {0x80, 0x7E}},
        {"a flush without pending bits writes nothing",
         [](SwfProbe& w) {
             w.FlushBits();
             w.WriteU8(1);
         },
         {0x01}},
        {"16 and 32 bits little-endian",
         [](SwfProbe& w) {
             w.WriteU16(0x1234);
             w.WriteU32(0x89ABCDEF);
         },
         {0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}},
        {"short tag headers up to 62 bytes",
         [](SwfProbe& w) {
             w.WriteTagHeader(1, 0);
             w.WriteTagHeader(9, 62);
         },
         {0x40, 0x00, 0x7E, 0x02}},
        {"the long form from 63 bytes",
         [](SwfProbe& w) { w.WriteTagHeader(2, 63); },
         {0xBF, 0x00, 0x3F, 0x00, 0x00, 0x00}},
        {"a buffered tag gets its length",
         [](SwfProbe& w) {
             w.BeginTag(2);
             w.WriteU8(1);
             w.WriteBits(3, 7);
             w.EndTag();
         },
         {0x82, 0x00, 0x01, 0xE0}},
        {"a buffered tag of 63 bytes takes the long form",
         [](SwfProbe& w) {
             w.BeginTag(26);
             for (uint8_t i = 0; i < 63; ++i) {
                 w.WriteU8(i);
             }
             w.EndTag();
         },
         longBody},
        {"a tag header ends the open tag",
         [](SwfProbe& w) {
             w.BeginTag(1);
             w.WriteU8(9);
             w.WriteTagHeader(1, 0);
         },
         {0x41, 0x00, 0x09, 0x40, 0x00}},
        {"a new tag ends the open one",
         [](SwfProbe& w) {
             w.BeginTag(1);
             w.WriteBits(1, 1);
             w.BeginTag(2);
             w.WriteU8(2);
         },
         {0x41, 0x00, 0x80, 0x81, 0x00, 0x02}},
        {"the stage RECT of 640 x 480 in 15 bits",
         [](SwfProbe& w) { w.WriteRect(0, 12800, 0, 9600); },
         {0x78, 0x00, 0x06, 0x40, 0x00, 0x00, 0x12, 0xC0, 0x00}},
        {"negative RECT values in two's complement",
         [](SwfProbe& w) { w.WriteRect(-1, 1, -1, 1); },
         {0x16, 0xE8}},
        {"an inverted RECT in 31 bits",
         [](SwfProbe& w) { w.WriteRect(5, 4, 0, 0); },
         {0xF8, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00}},
    };
    // After Open: the 21-byte headers and the 5-byte background tag; before Close's End tag.
    constexpr size_t kHead = 26;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfProbe out;
        ASSERT_TRUE(out.Open(nullptr, false, 640, 480, 25.0, nullptr, false));
        c.write(out);
        const Bytes bytes = CloseToBytes(out);
        ASSERT_GE(bytes.size(), kHead + 2);
        EXPECT_EQ(Bytes(bytes.begin() + kHead, bytes.end() - 2), c.expected);
    }
}

TEST_F(LSwfOutTest, SignedBits) {
    const struct {
        int32_t value;
        int32_t bits;
    } cases[] = {{0, 1},       {-1, 1},         {1, 2},         {-2, 2},
                 {2, 3},       {65535, 17},     {-65536, 17},   {65536, 18},
                 {-65537, 18}, {INT32_MAX, 32}, {INT32_MIN, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SwfProbe::SignedBits(c.value), c.bits);
    }
}

// The frame rate as 8.8 fixed point, the background colour and the protection tag.
TEST_F(LSwfOutTest, MovieHeaderAndOpeningTags) {
    const LZdvXColor background = Rgb(10, 20, 30);
    const struct {
        double fps;
        const LZdvXColor* background;
        bool protect;
        uint16_t rate;
        Bytes backgroundBytes;
    } cases[] = {
        {25.0, nullptr, false, 6400, {0, 0, 0}},          {29.97, nullptr, false, 7672, {0, 0, 0}},
        {12.5, &background, false, 3200, {10, 20, 30}},   {1.0 / 256, nullptr, true, 1, {0, 0, 0}},
        {255.99, &background, true, 65533, {10, 20, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        LSwfOut out;
        ASSERT_TRUE(out.Open(nullptr, false, 800, 600, c.fps, c.background, c.protect));
        EXPECT_EQ(out.GetFrameRate(), c.rate);
        // The palette colour flag never touches the background.
        out.SetUsePaletteColors(true);
        const Bytes bytes = CloseToBytes(out);
        const Movie movie = ReadMovie(bytes);
        EXPECT_EQ(movie.problem, "");
        EXPECT_EQ(movie.signature, "FWS");
        EXPECT_EQ(movie.version, 5);
        EXPECT_EQ(movie.frameRate, c.rate);
        EXPECT_EQ(movie.frameCount, 0);
        EXPECT_EQ(movie.stage.xMax, 16000);
        EXPECT_EQ(movie.stage.yMax, 12000);
        const std::vector<int32_t> codes =
            c.protect ? std::vector<int32_t>{9, 24, 0} : std::vector<int32_t>{9, 0};
        EXPECT_EQ(movie.Codes(), codes);
        EXPECT_EQ(movie.tags[0].body, c.backgroundBytes);
        if (c.protect) {
            // The protection tag is the two bytes 00 06 after the background tag.
            const size_t at = bytes.size() - 4;
            EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end() - 2),
                      (Bytes{0x00, 0x06}));
        }
    }
}

// A stage or frame rate that the header cannot hold is refused: the writer stays open with the
// error, which every later step and Close report, and no file is left.
TEST_F(LSwfOutTest, OutOfRangeStageOrFrameRate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int32_t width;
        int32_t height;
        double fps;
        const char* error;
    } cases[] = {
        {0, 480, 25.0, "SWF stage size 0 x 480 is out of range!"},
        {640, -1, 25.0, "SWF stage size 640 x -1 is out of range!"},
        {LSwfOut::kMaxStagePixels + 1, 480, 25.0, "SWF stage size 3355444 x 480 is out of range!"},
        {640, 480, 0.0, "SWF frame rate 0.0 is out of range!"},
        {640, 480, 300.0, "SWF frame rate 300.0 is out of range!"},
        {640, 480, -25.0, "SWF frame rate -25.0 is out of range!"},
        {640, 480, nan, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.fps);
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(toFile ? "file movie" : "memory movie");
            const std::string path = PathOf("bad.swf");
            LSwfOut out;
            EXPECT_FALSE(out.Open(toFile ? path.c_str() : nullptr, false, c.width, c.height, c.fps,
                                  nullptr, false));
            EXPECT_TRUE(out.IsOpen());
            EXPECT_FALSE(out.AddFrame(MakePic({Grid(0, 0, kRed), Grid(1, 1, kRed, true)}), 1.5));
            EXPECT_FALSE(out.FinishIfSingleFrame());
            CError error;
            EXPECT_FALSE(out.Close(error, path.c_str(), false));
            if (c.error != nullptr) {
                EXPECT_STREQ(error.GetErrorText().CStr(), c.error);
            } else {
                EXPECT_TRUE(error.IsError());
            }
            EXPECT_FALSE(fs::exists(path));
        }
    }
    // The largest stage still opens.
    LSwfOut out;
    EXPECT_TRUE(out.Open(nullptr, false, LSwfOut::kMaxStagePixels, LSwfOut::kMaxStagePixels, 25.0,
                         nullptr, false));
}

// Segments of one colour share a style; a new colour adds one; a colour seen before takes its
// style again. Style changes, moves and both together are written only where they happen.
TEST_F(LSwfOutTest, LineStylesAndShapeRecords) {
    const Shape shape = ShapeOf(
        640, 480,
        MakePic({Grid(0, 0, kRed), Grid(10, 0, kRed), Grid(10, 10, kGreen), Grid(0, 10, kRed),
                 Grid(0, 0, kBlue, true), Grid(20, 20, kRed), Grid(21, 20, kBlue, true),
                 Grid(30, 30, kGreen), Grid(30, 31, kBlue, true)}));
    ASSERT_EQ(shape.styles.size(), 2u);
    EXPECT_EQ(shape.id, 1);
    EXPECT_EQ(shape.fillStyleCount, 0);
    EXPECT_EQ(shape.fillBits, 1);
    EXPECT_EQ(shape.lineBits, 2);
    const int32_t rgb[2][3] = {{255, 0, 0}, {0, 255, 0}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shape.styles[i].width, 30) << "1.5 pixels";
        EXPECT_EQ(shape.styles[i].r, rgb[i][0]);
        EXPECT_EQ(shape.styles[i].g, rgb[i][1]);
        EXPECT_EQ(shape.styles[i].b, rgb[i][2]);
    }

    using Kind = ShapeRecord::Kind;
    const struct {
        Kind kind;
        uint32_t flags;
        int32_t x;
        int32_t y;
        int32_t style;
        int32_t dx;
        int32_t dy;
    } expected[] = {
        {Kind::StyleChange, 9, GridX(0), GridY(0), 1, 0, 0},
        {Kind::StraightEdge, 0, 0, 0, 0, 1000, 0},
        {Kind::StraightEdge, 0, 0, 0, 0, 0, -1000},
        {Kind::StyleChange, 8, 0, 0, 2, 0, 0},
        {Kind::StraightEdge, 0, 0, 0, 0, -1000, 0},
        {Kind::StyleChange, 8, 0, 0, 1, 0, 0},
        {Kind::StraightEdge, 0, 0, 0, 0, 0, 1000},
        {Kind::StyleChange, 1, GridX(20), GridY(20), 0, 0, 0},
        {Kind::StraightEdge, 0, 0, 0, 0, 100, 0},
        {Kind::StyleChange, 9, GridX(30), GridY(30), 2, 0, 0},
        {Kind::StraightEdge, 0, 0, 0, 0, 0, -100},
    };
    ASSERT_EQ(shape.records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ShapeRecord& r = shape.records[i];
        EXPECT_EQ(r.kind, expected[i].kind);
        if (r.kind == Kind::StyleChange) {
            EXPECT_EQ(r.flags, expected[i].flags);
            EXPECT_EQ(r.x, expected[i].x);
            EXPECT_EQ(r.y, expected[i].y);
            EXPECT_EQ(r.style, expected[i].style);
        } else {
            EXPECT_EQ(r.dx, expected[i].dx);
            EXPECT_EQ(r.dy, expected[i].dy);
            EXPECT_EQ(r.general, false);
            EXPECT_EQ(r.vertical, expected[i].dx == 0);
            EXPECT_EQ(r.bits, std::abs(r.dx + r.dy) == 1000 ? 11 : 8) << "10 or 7 bits and a sign";
        }
    }
    // The first move needs 14 bits for 6400 and 4800.
    EXPECT_EQ(shape.records[0].moveBits, 14);
    // The bounds hold every end point plus and minus the width.
    EXPECT_EQ(shape.bounds.xMin, GridX(0) - 30);
    EXPECT_EQ(shape.bounds.xMax, GridX(30) + 30);
    EXPECT_EQ(shape.bounds.yMin, GridY(31) - 30);
    EXPECT_EQ(shape.bounds.yMax, GridY(0) + 30);
}

// Line colours: the points' own, or with the palette colour flag the 64-colour palette's by
// palette index (above 64 counts as 64, which the palette does not hold: white; negative:
// black). A style keeps the palette index of the point that made it.
TEST_F(LSwfOutTest, LineColours) {
    LZdvXColor row5;
    row5.SetPaletteIndex64(5);
    LZdvXColor row63;
    row63.SetPaletteIndex64(63);
    const struct {
        LZdvXColor color;
        LZdvXColor own;
        LZdvXColor palette;
    } cases[] = {
        {Rgb(1, 2, 3, 5), Rgb(1, 2, 3), row5},
        {Rgb(4, 5, 6, 63), Rgb(4, 5, 6), row63},
        {Rgb(7, 8, 9, 64), Rgb(7, 8, 9), Rgb(255, 255, 255)},
        {Rgb(10, 11, 12, 70), Rgb(10, 11, 12), Rgb(255, 255, 255)},
        {Rgb(13, 14, 15, -3), Rgb(13, 14, 15), Rgb(0, 0, 0)},
        // Components outside 0..255 are clamped.
        {Rgb(300, -4, 128, 0), Rgb(255, 0, 128), LZdvXColor()},
        // The same components with another index: the first point's style.
        {Rgb(1, 2, 3, 63), Rgb(1, 2, 3), row5},
    };
    std::vector<LPicPoint> points;
    for (size_t i = 0; i < std::size(cases); ++i) {
        points.push_back(Grid(static_cast<int32_t>(i), 0, cases[i].color));
    }
    points.push_back(Grid(10, 10, kRed, true));
    const LPic pic = MakePic(points);
    for (const bool palette : {false, true}) {
        SCOPED_TRACE(palette ? "palette colours" : "own colours");
        const Shape shape = ShapeOf(640, 480, pic, 1.5, palette);
        ASSERT_EQ(shape.styles.size(), std::size(cases) - 1);
        const std::vector<DrawnEdge> edges = swf_testing::DrawnEdges(shape);
        ASSERT_EQ(edges.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            const LZdvXColor& want = palette ? cases[i].palette : cases[i].own;
            const swf_testing::LineStyle& style =
                shape.styles[static_cast<size_t>(edges[i].style - 1)];
            EXPECT_EQ(style.r, want.r);
            EXPECT_EQ(style.g, want.g);
            EXPECT_EQ(style.b, want.b);
        }
    }
}

// Where the points land: the scale and centre in real arithmetic, dots at stroke ends, zero
// lengths, positions clamped to +-2^26 twips (NaN at the centre), and lines longer than an edge
// record holds split into the fewest equal pieces.
TEST_F(LSwfOutTest, Geometry) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    constexpr int32_t kMax = 1 << 26;
    struct Line {
        int32_t x0;
        int32_t y0;
        int32_t x1;
        int32_t y1;
    };
    const struct {
        const char* name;
        int32_t width;
        int32_t height;
        std::vector<LPicPoint> points;
        std::vector<Line> lines; // one per lit segment
        int32_t records;         // edge records; 0: one per line
    } cases[] = {
        {"a short segment ending in a blanked point becomes 20 twips wide",
         640,
         480,
         {At(0.1, 0.0, kRed, false), At(0.1001, 0.0, kRed, true)},
         {{7040, 4800, 7060, 4800}},
         0},
        {"a zero-length segment inside a stroke stays zero",
         640,
         480,
         {Grid(16, 16, kRed), Grid(16, 16, kRed), Grid(32, 16, kRed, true)},
         {{8000, 3200, 8000, 3200}, {8000, 3200, 9600, 3200}},
         0},
        {"a 641 x 481 stage is centred at 6410.5, 4810.5 with 6410 twips per unit",
         641,
         481,
         {At(0.0, 0.0, kRed, false), At(1.0, 0.0, kRed, false), At(0.0, 1.0, kRed, true)},
         {{6410, 4810, 12820, 4810}, {12820, 4810, 6410, -1599}},
         0},
        {"a 4K line across the stage is split in two",
         3840,
         2160,
         {At(-1.0, 0.0, kRed, false), At(1.0, 0.0, kRed, true)},
         {{0, 21600, 76800, 21600}},
         2},
        {"a 4K diagonal is split in two, y truncated toward zero",
         3840,
         2160,
         {At(-1.0, -1.0, kRed, false), At(1.0, 1.0, kRed, true)},
         {{0, 60000, 76800, -16799}},
         2},
        {"positions are clamped to 2^26 twips and the line split into 2049 pieces",
         640,
         480,
         {At(1e300, 0.0, kRed, false), At(-inf, 0.0, kRed, true)},
         {{kMax, 4800, -kMax, 4800}},
         2049},
        {"a NaN position lies at the centre",
         640,
         480,
         {At(nan, nan, kRed, false), At(0.5, 0.5, kRed, true)},
         {{6400, 4800, 9600, 1600}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shape shape = ShapeOf(c.width, c.height, MakePic(c.points));
        const std::vector<DrawnEdge> edges = swf_testing::DrawnEdges(shape);
        const size_t records = c.records != 0 ? static_cast<size_t>(c.records) : c.lines.size();
        ASSERT_EQ(edges.size(), records);
        size_t next = 0;
        for (const Line& line : c.lines) {
            // The records of one line run from its start to its end, each within 17 bits.
            ASSERT_LT(next, edges.size());
            EXPECT_EQ(edges[next].x0, line.x0);
            EXPECT_EQ(edges[next].y0, line.y0);
            const size_t pieces = c.records != 0 ? records : 1;
            const DrawnEdge& last = edges[next + pieces - 1];
            EXPECT_EQ(last.x1, line.x1);
            EXPECT_EQ(last.y1, line.y1);
            for (size_t i = next; i < next + pieces; ++i) {
                EXPECT_LE(std::abs(edges[i].x1 - edges[i].x0), LSwfOut::kMaxEdgeDelta);
                EXPECT_LE(std::abs(edges[i].y1 - edges[i].y0), LSwfOut::kMaxEdgeDelta);
            }
            next += pieces;
        }
    }
    // The zero-length edge is written with the least field: 2-bit deltas, horizontal.
    const Shape zero = ShapeOf(
        640, 480, MakePic({Grid(16, 16, kRed), Grid(16, 16, kRed), Grid(32, 16, kRed, true)}));
    ASSERT_GE(zero.records.size(), 2u);
    EXPECT_EQ(zero.records[1].kind, ShapeRecord::Kind::StraightEdge);
    EXPECT_EQ(zero.records[1].bits, 2);
    EXPECT_FALSE(zero.records[1].general);
    EXPECT_FALSE(zero.records[1].vertical);
    // The 4K pieces are equal: 38400 each, the largest delta in 17 bits.
    const Shape split =
        ShapeOf(3840, 2160, MakePic({At(-1.0, 0.0, kRed, false), At(1.0, 0.0, kRed, true)}));
    ASSERT_EQ(split.records.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(split.records[i].dx, 38400);
        EXPECT_EQ(split.records[i].bits, 17);
    }
    // The 641 x 481 stage: 12820 x 9620 twips.
    const Movie movie = ReadMovie(MovieOf(641, 481, {}));
    EXPECT_EQ(movie.stage.xMax, 12820);
    EXPECT_EQ(movie.stage.yMax, 9620);
}

// Line widths in twips: x 20 + 0.5 truncated, within 0..65535, a NaN giving 0.
TEST_F(LSwfOutTest, LineWidths) {
    const struct {
        double width;
        uint16_t twips;
    } cases[] = {{1.5, 30},       {0.0, 0},
                 {-5.0, 0},       {std::numeric_limits<double>::quiet_NaN(), 0},
                 {3276.7, 65534}, {1e9, 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const Shape shape =
            ShapeOf(640, 480, MakePic({Grid(0, 0, kRed), Grid(1, 0, kRed, true)}), c.width);
        ASSERT_EQ(shape.styles.size(), 1u);
        EXPECT_EQ(shape.styles[0].width, c.twips);
    }
}

// 15 bits address at most 32767 styles: past them, a segment takes the style of the nearest
// colour. Here segment 32767 + k has the colour of style 4k + 1 with blue 1, so that style is
// its nearest by far.
TEST_F(LSwfOutTest, FortyThousandColoursShareTheNearestStyles) {
    constexpr int32_t kStyles = LSwfLineStyles::kMaxStyles;
    constexpr int32_t kSegments = 40000;
    const auto styleColor = [](int32_t k) { return Rgb(k & 0xFF, 2 * (k >> 8), 0); };
    std::vector<LPicPoint> points;
    for (int32_t k = 0; k <= kSegments; ++k) {
        const LZdvXColor color =
            k < kStyles ? styleColor(k)
                        : Rgb(styleColor(4 * (k - kStyles)).r, styleColor(4 * (k - kStyles)).g, 1);
        points.push_back(Grid(k % 100 - 50, (k / 100) % 90 - 45, color, k == kSegments));
    }
    const Shape shape = ShapeOf(640, 480, MakePic(points));
    ASSERT_EQ(shape.styles.size(), static_cast<size_t>(kStyles));
    EXPECT_EQ(shape.lineBits, 15);
    const std::vector<DrawnEdge> edges = swf_testing::DrawnEdges(shape);
    ASSERT_EQ(edges.size(), static_cast<size_t>(kSegments));
    for (int32_t k = 0; k < kSegments; ++k) {
        const int32_t style = k < kStyles ? k + 1 : 4 * (k - kStyles) + 1;
        if (edges[static_cast<size_t>(k)].style != style) {
            ADD_FAILURE() << "segment " << k << " has style " << edges[static_cast<size_t>(k)].style
                          << " instead of " << style;
            break;
        }
    }
    for (int32_t k = 0; k < kStyles; ++k) {
        const swf_testing::LineStyle& s = shape.styles[static_cast<size_t>(k)];
        const LZdvXColor want = styleColor(k);
        if (s.r != want.r || s.g != want.g || s.b != want.b) {
            ADD_FAILURE() << "style " << k + 1 << " has the wrong colour";
            break;
        }
    }
}

// Frames: the first placed with the identity matrix, the later ones moved in; repeats place the
// last shape again; a single frame is shown twice but counted once; the header's count stops at
// 65535 while frames go on.
TEST_F(LSwfOutTest, FramesAndRepeats) {
    const LPic pic = MakePic({Grid(0, 0, kRed), Grid(5, 5, kGreen, true)});
    LSwfOut out;
    ASSERT_TRUE(out.Open(nullptr, false, 640, 480, 25.0, nullptr, false));
    EXPECT_FALSE(out.RepeatLastFrame(true)) << "no frame to repeat yet";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(out.AddFrame(pic, 1.5));
    }
    ASSERT_TRUE(out.FinishIfSingleFrame()) << "three frames: nothing to do";
    ASSERT_TRUE(out.RepeatLastFrame(true));
    ASSERT_TRUE(out.RepeatLastFrame(false));
    EXPECT_EQ(out.GetFrameCount(), 4);
    const Movie movie = ReadMovie(CloseToBytes(out));
    EXPECT_EQ(movie.problem, "");
    EXPECT_EQ(movie.frameCount, 4);
    EXPECT_EQ(movie.Codes(),
              (std::vector<int32_t>{9, 2, 26, 1, 2, 26, 1, 2, 26, 1, 26, 1, 26, 1, 0}));
    const std::vector<Bytes> shapes = movie.Bodies(LSwfOut::kTagDefineShape);
    ASSERT_EQ(shapes.size(), 3u);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadShape(shapes[i]).id, i + 1);
    }
    const std::vector<Bytes> places = movie.Bodies(LSwfOut::kTagPlaceObject2);
    const uint16_t characters[] = {1, 2, 3, 3, 3};
    ASSERT_EQ(places.size(), std::size(characters));
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        const Place place = ReadPlace(places[i]);
        EXPECT_TRUE(place.exact);
        EXPECT_EQ(place.flags, i == 0 ? 6 : 3);
        EXPECT_EQ(place.depth, 1);
        EXPECT_EQ(place.character, characters[i]);
        EXPECT_EQ(place.hasMatrix, i == 0);
        if (place.hasMatrix) {
            EXPECT_EQ(place.hasScale, 0u);
            EXPECT_EQ(place.hasRotate, 0u);
            EXPECT_EQ(place.translateBits, 1);
            EXPECT_EQ(place.translateX, 0);
            EXPECT_EQ(place.translateY, 0);
        }
    }

    // 65536 frames: the header says 65535, every frame is there.
    ASSERT_TRUE(out.Open(nullptr, false, 640, 480, 25.0, nullptr, false));
    ASSERT_TRUE(out.AddFrame(pic, 1.5));
    for (int i = 1; i < 65536; ++i) {
        ASSERT_TRUE(out.RepeatLastFrame(true));
    }
    EXPECT_EQ(out.GetFrameCount(), 65536);
    const Movie many = ReadMovie(CloseToBytes(out));
    EXPECT_EQ(many.problem, "");
    EXPECT_EQ(many.frameCount, 65535);
    EXPECT_EQ(many.Bodies(LSwfOut::kTagShowFrame).size(), 65536u);
}

// A movie in memory and a movie written straight to its file give the same bytes; a movie that
// cannot be created or written leaves an earlier file of its name as it was and nothing beside
// it, and Close returns the file's error.
TEST_F(LSwfOutTest, CloseWritesTheWholeMovieOrNothing) {
    const LPic pic = MakePic({Grid(0, 0, kRed), Grid(10, 10, kGreen), Grid(20, 0, kBlue, true)});
    const Bytes expected = MovieOf(640, 480, {pic, pic});
    ASSERT_FALSE(expected.empty());
    fs::create_directory(PathOf("folder"));
    const CError none;
    // A file in a missing folder, in the C library's words.
    const CError noSuchFile("No such file or directory\r\n", 0);
    const CError accessDenied = Win32Error(ERROR_ACCESS_DENIED);
    const CError diskFull = Win32Error(ERROR_DISK_FULL);
    const struct {
        const char* name;
        bool fileMovie;
        const char* target;
        bool createFolders;
        int64_t room; // bytes the disk takes; negative without a limit
        const CError& error;
    } cases[] = {
        {"a memory movie", false, "a.swf", false, -1, none},
        {"a memory movie in new folders", false, "new/sub/a.swf", true, -1, none},
        {"a memory movie in a missing folder", false, "missing/a.swf", false, -1, noSuchFile},
        {"a memory movie onto a folder", false, "folder", false, -1, accessDenied},
        {"a memory movie on a full disk", false, "a.swf", false, 0, diskFull},
        {"a memory movie on a disk full in the middle", false, "a.swf", false, 100, diskFull},
        {"a memory movie on a disk full one byte short", false, "a.swf", false,
         static_cast<int64_t>(expected.size()) - 1, diskFull},
        {"a file movie", true, "a.swf", false, -1, none},
        {"a file movie in new folders", true, "new2/sub/a.swf", true, -1, none},
        {"a file movie in a missing folder", true, "missing/a.swf", false, -1, noSuchFile},
        {"a file movie onto a folder", true, "folder", false, -1, accessDenied},
        {"a file movie on a full disk", true, "a.swf", false, 0, diskFull},
        {"a file movie on a disk full one byte short", true, "a.swf", false,
         static_cast<int64_t>(expected.size()) - 1, diskFull},
    };
    const Bytes earlier = {'o', 'l', 'd'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(c.target);
        // An earlier movie of that name, where its folder exists.
        const bool hadOne = fs::is_directory(fs::path(path).parent_path()) && !fs::exists(path);
        if (hadOne) {
            std::ofstream(path, std::ios::binary) << "old";
        }
        static_cast<void>(SetWriteFileRoom(c.room));
        LSwfOut out;
        static_cast<void>(out.Open(c.fileMovie ? path.c_str() : nullptr, c.createFolders, 640, 480,
                                   25.0, nullptr, false));
        EXPECT_EQ(out.IsFileMovie(), c.fileMovie);
        static_cast<void>(out.AddFrame(pic, 1.5));
        static_cast<void>(out.AddFrame(pic, 1.5));
        CError error;
        const bool closed = out.Close(error, c.fileMovie ? nullptr : path.c_str(), c.createFolders);
        static_cast<void>(SetWriteFileRoom(-1));
        EXPECT_EQ(closed, !c.error.IsError());
        EXPECT_STREQ(error.GetErrorText().CStr(), c.error.GetErrorText().CStr());
        EXPECT_FALSE(out.IsOpen());
        if (c.error.IsError() && hadOne) {
            EXPECT_EQ(FileBytes(path), earlier) << "the earlier movie stays";
        } else if (c.error.IsError()) {
            EXPECT_EQ(fs::exists(path), fs::is_directory(path)) << "no file left";
        } else {
            EXPECT_EQ(FileBytes(path), expected);
        }
        if (fs::is_directory(fs::path(path).parent_path())) {
            EXPECT_EQ(NewFilesIn(fs::path(path).parent_path()), 0) << "nothing left beside it";
        }
        if (!fs::is_directory(path)) {
            fs::remove(path);
        }
    }
    EXPECT_TRUE(fs::is_directory(PathOf("folder")));
}

// The writer is closed until Open and after Close, Reset and Shutdown; an unfinished file movie
// is deleted by every way of closing but Close.
TEST_F(LSwfOutTest, Lifecycle) {
    const LPic pic = MakePic({Grid(0, 0, kRed), Grid(10, 10, kGreen, true)});
    const std::string path = PathOf("a.swf");
    const std::string other = PathOf("b.swf");
    {
        LSwfOut out;
        EXPECT_FALSE(out.IsOpen());
        EXPECT_FALSE(out.AddFrame(pic, 1.5));
        EXPECT_FALSE(out.RepeatLastFrame(true));
        EXPECT_FALSE(out.FinishIfSingleFrame());
        CError error;
        EXPECT_FALSE(out.Close(error, path.c_str(), false));
        EXPECT_STREQ(error.GetErrorText().CStr(), "No SWF movie is open!");
        EXPECT_FALSE(fs::exists(path));

        // The movie grows in a new file beside its target, which Reset deletes; the defaults
        // come back.
        ASSERT_TRUE(out.Open(path.c_str(), false, 800, 600, 30.0, nullptr, true));
        out.SetUsePaletteColors(true);
        ASSERT_TRUE(out.AddFrame(pic, 1.5));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 1);
        EXPECT_STREQ(out.GetFileName().CStr(), path.c_str());
        out.Reset(false);
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 0);
        EXPECT_FALSE(out.IsOpen());
        EXPECT_FALSE(out.IsFileMovie());
        EXPECT_FALSE(out.GetUsePaletteColors());
        EXPECT_EQ(out.GetStageWidth(), 640);
        EXPECT_EQ(out.GetStageHeight(), 480);
        EXPECT_EQ(out.GetFrameRate(), 6400);
        EXPECT_EQ(out.GetFrameCount(), 0);

        // Opening again ends the movie that is open, deleting its file.
        ASSERT_TRUE(out.Open(path.c_str(), false, 640, 480, 25.0, nullptr, false));
        ASSERT_TRUE(out.Open(other.c_str(), false, 640, 480, 25.0, nullptr, false));
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 1);
        out.Shutdown();
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 0);

        // A memory movie needs a name to close into; it is closed all the same.
        ASSERT_TRUE(out.Open(nullptr, false, 640, 480, 25.0, nullptr, false));
        ASSERT_TRUE(out.AddFrame(pic, 1.5));
        CError earlier("earlier", 0);
        EXPECT_FALSE(out.Close(earlier, "", false));
        EXPECT_STREQ(earlier.GetErrorText().CStr(), "earlier") << "the first error stays";
        CError unnamed;
        ASSERT_TRUE(out.Open(nullptr, false, 640, 480, 25.0, nullptr, false));
        EXPECT_FALSE(out.Close(unnamed, nullptr, false));
        EXPECT_STREQ(unnamed.GetErrorText().CStr(), "No file name for the SWF movie!");
        EXPECT_FALSE(out.IsOpen());

        // A completed file survives the writer.
        ASSERT_TRUE(out.Open(other.c_str(), false, 640, 480, 25.0, nullptr, false));
        ASSERT_TRUE(out.AddFrame(pic, 1.5));
        CError error2;
        EXPECT_TRUE(out.Close(error2, nullptr, false));
        EXPECT_EQ(ReadMovie(FileBytes(other)).problem, "");

        // The writer's end deletes an unfinished file.
        ASSERT_TRUE(out.Open(path.c_str(), false, 640, 480, 25.0, nullptr, false));
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 1);
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(NewFilesIn(m_temp.Path()), 0);
}

// CloseToNewFile leaves the movie on the disk beside its target, which stays as it was until the
// caller puts the new file in its place; a movie that fails leaves nothing.
TEST_F(LSwfOutTest, CloseToNewFileLeavesTheTargetToTheCaller) {
    const LPic pic = MakePic({Grid(0, 0, kRed), Grid(10, 10, kGreen, true)});
    const std::string path = PathOf("a.swf");
    std::ofstream(path, std::ios::binary) << "old";
    for (const bool fileMovie : {false, true}) {
        SCOPED_TRACE(fileMovie);
        LSwfOut out;
        ASSERT_TRUE(
            out.Open(fileMovie ? path.c_str() : nullptr, false, 640, 480, 25.0, nullptr, false));
        ASSERT_TRUE(out.AddFrame(pic, 1.5));
        LTmpFile made;
        CError error;
        ASSERT_TRUE(out.CloseToNewFile(error, made, fileMovie ? nullptr : path.c_str(), false));
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(FileBytes(path), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 1);
        ASSERT_TRUE(made.ReplaceTarget());
        EXPECT_EQ(ReadMovie(FileBytes(path)).problem, "");
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 0);
        std::ofstream(path, std::ios::binary) << "old";
    }
    LSwfOut out;
    ASSERT_TRUE(out.Open(nullptr, false, 640, 480, 25.0, nullptr, false));
    ASSERT_TRUE(out.AddFrame(pic, 1.5));
    static_cast<void>(SetWriteFileRoom(10));
    LTmpFile made;
    CError error;
    EXPECT_FALSE(out.CloseToNewFile(error, made, path.c_str(), false));
    static_cast<void>(SetWriteFileRoom(-1));
    EXPECT_STREQ(error.GetErrorText().CStr(), Win32Error(ERROR_DISK_FULL).GetErrorText().CStr());
    EXPECT_TRUE(made.IsEmpty());
    EXPECT_EQ(FileBytes(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(NewFilesIn(m_temp.Path()), 0);
}

// A disk that fails its syncs fails the close of a movie, in memory or in a file: the failure
// is said, no new file stays and the target is as it was (the movie never joins a set unsynced).
TEST_F(LSwfOutTest, CloseToNewFileSaysAFailingSync) {
    const LPic pic = MakePic({Grid(0, 0, kRed)});
    const std::string path = PathOf("a.swf");
    std::ofstream(path, std::ios::binary) << "old";
    for (const bool fileMovie : {false, true}) {
        SCOPED_TRACE(fileMovie);
        LSwfOut out;
        ASSERT_TRUE(
            out.Open(fileMovie ? path.c_str() : nullptr, false, 640, 480, 25.0, nullptr, false));
        ASSERT_TRUE(out.AddFrame(pic, 1.5));
        const DiskFault previous =
            SetDiskFault([](DiskStep step, int) { return step == DiskStep::Sync ? EIO : 0; });
        LTmpFile made;
        CError error;
        const bool closed =
            out.CloseToNewFile(error, made, fileMovie ? nullptr : path.c_str(), false);
        static_cast<void>(SetDiskFault(previous));
        EXPECT_FALSE(closed);
        // The sync's errno in the C library's words.
        EXPECT_STREQ(error.GetErrorText().CStr(), "Input/output error\r\n");
        EXPECT_TRUE(made.GetMarked().IsEmpty());
        EXPECT_EQ(FileBytes(path), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 0);
    }
}

// A writer killed while it writes its movie, at its first write or a later one, leaves the
// earlier movie as it was; the next movie of that name removes what it left.
TEST_F(LSwfOutTest, KilledWhileClosingLosesNothing) {
    const LPic pic = MakePic({Grid(0, 0, kRed), Grid(10, 10, kGreen, true)});
    const std::string path = PathOf("a.swf");
    std::ofstream(path, std::ios::binary) << "old";
    for (const size_t bytes : {size_t{0}, size_t{16}}) {
        SCOPED_TRACE(bytes);
        static_cast<void>(RunKilledWriter(bytes, [&] {
            LSwfOut out;
            if (out.Open(nullptr, false, 640, 480, 25.0, nullptr, false) &&
                out.AddFrame(pic, 1.5)) {
                CError error;
                static_cast<void>(out.Close(error, path.c_str(), false));
            }
        }));
        EXPECT_EQ(FileBytes(path), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 1);

        LSwfOut out;
        ASSERT_TRUE(out.Open(nullptr, false, 640, 480, 25.0, nullptr, false));
        ASSERT_TRUE(out.AddFrame(pic, 1.5));
        CError error;
        ASSERT_TRUE(out.Close(error, path.c_str(), false));
        EXPECT_EQ(NewFilesIn(m_temp.Path()), 0);
        std::ofstream(path, std::ios::binary) << "old";
    }
}

// A frame that cannot get memory records "Out of memory!": the movie fails as a whole and leaves
// no file.
TEST_F(LSwfOutTest, OutOfMemory) {
    const LPic pic = MakePic({Grid(0, 0, kRed), Grid(10, 10, kGreen, true)});
    LSwfOut out;
    ASSERT_TRUE(out.Open(nullptr, false, 640, 480, 25.0, nullptr, false));
    {
        // The first block the frame asks for: the buffered shape's copy.
        ScopedAllocationFailure failure(0);
        EXPECT_FALSE(out.AddFrame(pic, 1.5));
        EXPECT_TRUE(failure.Failed());
    }
    EXPECT_STREQ(out.GetError().GetErrorText().CStr(), "Out of memory!");
    EXPECT_FALSE(out.AddFrame(pic, 1.5));
    CError error;
    const std::string path = PathOf("a.swf");
    EXPECT_FALSE(out.Close(error, path.c_str(), false));
    EXPECT_STREQ(error.GetErrorText().CStr(), "Out of memory!");
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
