// Movies written to files, each with a description of what it must show beside it
// (<name>.json: tags, frame count, frame rate, stage, and per shape the line style colours and
// the lines with their colours and end points in twips). The test reader checks each movie here;
// tests/stream/SwfReaderCheck.py runs these tests with VP_SWF_MOVIE_DIR set and reads the same
// files with an independent parser.

#include "conversion/picture/LPic.h"
#include "stream/LSwfOut.h"
#include "system/archive/CError.h"
#include "system/colours/LZdvXColor.h"
#include "tests/stream/SwfTestReader.h"
#include "tests/stream/SwfTesting.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using swf_testing::At;
using swf_testing::Bytes;
using swf_testing::DrawnEdge;
using swf_testing::Grid;
using swf_testing::GridX;
using swf_testing::GridY;
using swf_testing::MakePic;
using swf_testing::Movie;
using swf_testing::Shape;

struct ExpectedLine {
    LZdvXColor color;
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

struct ExpectedShape {
    std::vector<LZdvXColor> styles;
    std::vector<ExpectedLine> lines;
};

// What a movie must show.
struct MovieSpec {
    // Stage size in pixels. The checks and the JSON multiply it by 20 to get twips, so the default
    // stage is 12800 by 9600.
    int32_t width = 640;
    int32_t height = 480;
    double fps = 25.0;
    // The rate expected in the header, in 1/256 frames per second: 25.0 * 256 = 6400. It is not
    // derived from fps, so a test that changes one must change both (30.0 goes with 7680).
    uint16_t frameRate = 6400;
    // Not owned: the colour must outlive the call to WriteAndCheck. With null the tests still
    // expect a SetBackgroundColor tag.
    const LZdvXColor* background = nullptr;
    bool protect = false;
    bool paletteColors = false;
    std::vector<LPic> frames;
    // Set by hand rather than taken from frames.size(), so that the header is held to an
    // independent number.
    uint16_t frameCount = 0;
    std::vector<int32_t> tags; // without End
    std::vector<ExpectedShape> shapes;
};

// Gives the names that go into the JSON. A code missing from the map becomes "?", so a test that
// expects a new tag needs an entry here.
const char* TagName(int32_t code) {
    static const std::map<int32_t, const char*> names = {
        {0, "End"},      {1, "ShowFrame"},    {2, "DefineShape"}, {9, "SetBackgroundColor"},
        {24, "Protect"}, {26, "PlaceObject2"}};
    const auto found = names.find(code);
    return found != names.end() ? found->second : "?";
}

std::string Json(const LZdvXColor& c) {
    return "[" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           "]";
}

// Writes the description from the spec alone, never from the movie that was read back, so the two
// files stay independent. Separators go in front of each element but the first, which keeps empty
// lists valid JSON. The stream is flushed and closed when it goes out of scope.
void WriteJson(const std::string& path, const MovieSpec& spec) {
    std::ofstream out(path);
    out << "{\n  \"frameCount\": " << spec.frameCount << ",\n  \"frameRate\": " << spec.frameRate
        << ",\n  \"stage\": [0, " << spec.width * 20 << ", 0, " << spec.height * 20
        << "],\n  \"tags\": [";
    for (size_t i = 0; i < spec.tags.size(); ++i) {
        out << (i != 0 ? ", " : "") << '"' << TagName(spec.tags[i]) << '"';
    }
    out << "],\n  \"shapes\": [";
    for (size_t s = 0; s < spec.shapes.size(); ++s) {
        const ExpectedShape& shape = spec.shapes[s];
        out << (s != 0 ? "," : "") << "\n    {\"styles\": [";
        for (size_t i = 0; i < shape.styles.size(); ++i) {
            out << (i != 0 ? ", " : "") << Json(shape.styles[i]);
        }
        out << "],\n     \"lines\": [";
        for (size_t i = 0; i < shape.lines.size(); ++i) {
            const ExpectedLine& line = shape.lines[i];
            out << (i != 0 ? ",\n       " : "") << "{\"color\": " << Json(line.color)
                << ", \"from\": [" << line.x0 << ", " << line.y0 << "], \"to\": [" << line.x1
                << ", " << line.y1 << "]}";
        }
        out << "]}";
    }
    out << "\n  ]\n}\n";
}

// The lines and styles of a picture of grid points on the 640 x 480 stage: a lit move from a
// point to the next is a line of the point's colour; one that ends in a blanked point where it
// started is 20 twips long. Styles are the colours in the order they first appear.
ExpectedShape GridShape(const std::vector<LPicPoint>& points, const std::vector<int32_t>& i,
                        const std::vector<int32_t>& j) {
    ExpectedShape shape;
    std::set<std::tuple<int32_t, int32_t, int32_t>> known;
    // The last point only ends a line. Comparing k + 1 with the size, instead of k with size - 1,
    // keeps an empty picture from wrapping around the unsigned size.
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        // The blank flag of the starting point decides whether the move is lit; that of the end
        // point matters only for the dot below.
        if (points[k].blank) {
            continue;
        }
        const LZdvXColor& c = points[k].color;
        // Colours are compared by r, g and b alone, so two points that differ only in palette
        // index share one style.
        if (known.insert({c.r, c.g, c.b}).second) {
            shape.styles.push_back(c);
        }
        ExpectedLine line{c, GridX(i[k]), GridY(j[k]), GridX(i[k + 1]), GridY(j[k + 1])};
        // Both conditions are needed: a lit point followed by another lit point at the same place
        // stays a line of zero length, as in the first frame of ManyFrames, where (-f, f) and (f,
        // -f) coincide.
        if (points[k + 1].blank && line.x0 == line.x1 && line.y0 == line.y1) {
            line.x1 += 20;
        }
        shape.lines.push_back(line);
    }
    return shape;
}

// A grid picture from (i, j, colour, blank) rows, with its expected shape.
struct GridPicture {
    // The three vectors run in parallel, one entry per point; Add keeps them in step, and
    // GridShape relies on it when it indexes all three with the same k.
    std::vector<LPicPoint> points;
    std::vector<int32_t> i;
    std::vector<int32_t> j;

    void Add(int32_t pi, int32_t pj, const LZdvXColor& color, bool blank = false) {
        points.push_back(Grid(pi, pj, color, blank));
        i.push_back(pi);
        j.push_back(pj);
    }
    [[nodiscard]] ExpectedShape Shape() const { return GridShape(points, i, j); }
};

class SwfMovieFiles : public testing::Test {
protected:
    std::string Folder() const {
        // A variable that is set but empty counts as unset, so the files then go to the fixture's
        // temporary folder.
        const char* folder = std::getenv("VP_SWF_MOVIE_DIR");
        return folder != nullptr && folder[0] != '\0' ? std::string(folder)
                                                      : m_temp.Path().string();
    }

    // Writes the movie and its description, then reads the movie back with the test reader and
    // holds it to the description.
    void WriteAndCheck(const char* name, const MovieSpec& spec) {
        // The movie and its description share this base name, so each test needs a name of its own
        // or it overwrites another's files.
        const std::string base = Folder() + "/" + name;
        LSwfOut out;
        ASSERT_TRUE(out.Open(nullptr, false, spec.width, spec.height, spec.fps, spec.background,
                             spec.protect));
        // Set before the first AddFrame, so that the choice is in place for all frames.
        out.SetUsePaletteColors(spec.paletteColors);
        for (const LPic& frame : spec.frames) {
            ASSERT_TRUE(out.AddFrame(frame, 1.5));
        }
        // Called for movies of any length, after the last frame and before Close. The tests with
        // one frame expect a second PlaceObject2 and ShowFrame pair at the end while the frame
        // count stays 1; those with more frames expect no such pair.
        ASSERT_TRUE(out.FinishIfSingleFrame());
        CError error;
        ASSERT_TRUE(out.Close(error, (base + ".swf").c_str(), false))
            << error.GetErrorText().CStr();
        // Written before the checks, so the description is there for the other parser even when an
        // expectation below fails.
        WriteJson(base + ".json", spec);

        const Movie movie = swf_testing::ReadMovie(swf_testing::FileBytes(base + ".swf"));
        EXPECT_EQ(movie.problem, "");
        EXPECT_EQ(movie.frameCount, spec.frameCount);
        EXPECT_EQ(movie.frameRate, spec.frameRate);
        EXPECT_EQ(movie.stage.xMax, spec.width * 20);
        EXPECT_EQ(movie.stage.yMax, spec.height * 20);
        std::vector<int32_t> tags = spec.tags;
        // The spec leaves End out, and so does the JSON; the test reader reports it, so it is
        // added to a copy here.
        tags.push_back(LSwfOut::kTagEnd);
        EXPECT_EQ(movie.Codes(), tags);
        const std::vector<Bytes> bodies = movie.Bodies(LSwfOut::kTagDefineShape);
        // An assertion rather than an expectation, because the loop indexes spec.shapes by the
        // position of the body.
        ASSERT_EQ(bodies.size(), spec.shapes.size());
        for (size_t s = 0; s < bodies.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "shape " << s);
            CheckShape(swf_testing::ReadShape(bodies[s]), spec.shapes[s]);
        }
    }

    // The styles in order, then each expected line as the edge records from its start that add
    // up to its end, all of the line's colour.
    static void CheckShape(const Shape& shape, const ExpectedShape& expected) {
        EXPECT_EQ(shape.problem, "");
        ASSERT_EQ(shape.styles.size(), expected.styles.size());
        for (size_t i = 0; i < shape.styles.size(); ++i) {
            const LZdvXColor& want = expected.styles[i];
            if (shape.styles[i].r != want.r || shape.styles[i].g != want.g ||
                shape.styles[i].b != want.b) {
                ADD_FAILURE() << "style " << i + 1 << " has another colour";
                return;
            }
        }
        // The edges are walked with one cursor, next, shared by all lines. The first mismatch
        // therefore ends the check: later lines would be compared with the wrong edges, and a
        // large picture would report thousands of failures.
        const std::vector<DrawnEdge> edges = swf_testing::DrawnEdges(shape);
        size_t next = 0;
        for (size_t n = 0; n < expected.lines.size(); ++n) {
            const ExpectedLine& line = expected.lines[n];
            bool ok = next < edges.size() && edges[next].x0 == line.x0 && edges[next].y0 == line.y0;
            int32_t x = line.x0;
            int32_t y = line.y0;
            // The body runs before the end point is tested, so even a line of zero length must use
            // up one edge. A long line takes several: 76800 twips exceed the 65535 that one edge
            // record can hold, so the loop goes on until the pen reaches the end.
            do {
                // Style numbers count from 1, and 0 means that no style was chosen. The range is
                // checked before the number is used as an index.
                ok = ok && next < edges.size() && edges[next].style >= 1 &&
                     static_cast<size_t>(edges[next].style) <= shape.styles.size();
                if (!ok) {
                    break;
                }
                const swf_testing::LineStyle& style =
                    shape.styles[static_cast<size_t>(edges[next].style - 1)];
                ok = style.r == line.color.r && style.g == line.color.g && style.b == line.color.b;
                x = edges[next].x1;
                y = edges[next].y1;
                ++next;
            } while (ok && (x != line.x1 || y != line.y1));
            if (!ok) {
                ADD_FAILURE() << "line " << n << " is not drawn as expected";
                return;
            }
        }
        // Also catches lines drawn for blanked moves, and in a picture without lines any edge at
        // all.
        EXPECT_EQ(next, edges.size()) << "no edges beyond the lines";
    }

    TempFolder m_temp;
};

using swf_testing::kBlue;
using swf_testing::kGreen;
using swf_testing::kRed;
using swf_testing::kWhite;

// Gives five lines in four styles: the second green line reuses the style of the first. The blue
// line ends in a blanked point but at another place, so it keeps its length; the last line starts
// and ends at (40, 40) and becomes 20 twips long.
TEST_F(SwfMovieFiles, OneFrame) {
    GridPicture pic;
    pic.Add(0, 0, kRed);
    pic.Add(20, 0, kGreen);
    pic.Add(10, 20, kBlue);
    pic.Add(0, 0, kWhite, true);
    pic.Add(-30, -30, kWhite);
    pic.Add(-40, -40, kRed, true);
    pic.Add(40, 40, kGreen);
    pic.Add(40, 40, kGreen, true);
    MovieSpec spec;
    spec.frames = {MakePic(pic.points)};
    spec.frameCount = 1;
    spec.tags = {9, 2, 26, 1, 26, 1};
    spec.shapes = {pic.Shape()};
    WriteAndCheck("one_frame", spec);
}

TEST_F(SwfMovieFiles, ManyFrames) {
    MovieSpec spec;
    spec.fps = 30.0;
    spec.frameRate = 7680;
    spec.tags = {9};
    for (int32_t f = 0; f < 24; ++f) {
        GridPicture pic;
        // With f up to 23 the red part reaches 230 and the green part falls to 25, so both stay
        // within a byte and each frame has a colour of its own.
        pic.Add(-f, f, Rgb(10 * f, 255 - 10 * f, 128));
        pic.Add(f, -f, kWhite);
        pic.Add(2 * f - 40, 30, kRed, true);
        pic.Add(0, -40 + f, kBlue);
        pic.Add(0, -40 + f, kBlue, true);
        spec.frames.push_back(MakePic(pic.points));
        spec.shapes.push_back(pic.Shape());
        // The background tag comes once, at the front; each frame adds its own shape, placement
        // and ShowFrame.
        spec.tags.insert(spec.tags.end(), {2, 26, 1});
    }
    spec.frameCount = 24;
    WriteAndCheck("many_frames", spec);
}

TEST_F(SwfMovieFiles, AllBlanked) {
    MovieSpec spec;
    spec.frames = {MakePic({Grid(0, 0, kRed, true), Grid(10, 10, kGreen, true)})};
    spec.frameCount = 1;
    spec.tags = {9, 2, 26, 1, 26, 1};
    // A picture with nothing lit still has its DefineShape, with no styles and no edges.
    spec.shapes = {ExpectedShape()};
    WriteAndCheck("all_blanked", spec);
}

TEST_F(SwfMovieFiles, Split4K) {
    MovieSpec spec;
    spec.width = 3840;
    spec.height = 2160;
    spec.frames = {MakePic({At(-1.0, 0.0, kRed, false), At(1.0, 0.0, kRed, true),
                            At(-1.0, -1.0, kGreen, false), At(1.0, 1.0, kGreen, true)})};
    spec.frameCount = 1;
    spec.tags = {9, 2, 26, 1, 26, 1};
    ExpectedShape shape;
    shape.styles = {kRed, kGreen};
    // Written out by hand because GridX and GridY serve the 640 x 480 stage. The width is 3840 *
    // 20 = 76800 and the middle height 2160 * 20 / 2 = 21600. Both axes are scaled by half the
    // width, 38400, so the second line starts at 21600 + 38400 = 60000 and leaves the 43200 twips
    // high stage at both ends.
    shape.lines = {{kRed, 0, 21600, 76800, 21600}, {kGreen, 0, 60000, 76800, -16799}};
    spec.shapes = {shape};
    WriteAndCheck("split_4k", spec);
}

// 40000 distinct colours: the first 32767 make the styles, segment 32767 + k has the colour of
// style 4k + 1 with blue 1 and takes that style.
TEST_F(SwfMovieFiles, FortyThousandColours) {
    // The largest style number that fits in 15 bits, the widest index the four-bit width field of
    // a shape can announce.
    constexpr int32_t kStyles = 32767;
    // Distinct for each k below kStyles: red is the low byte, green twice the high part, at most 2
    // * 127 = 254. Green moves in steps of two and blue is 0, so a colour with blue 1 is new yet
    // closest to the style it was made from.
    const auto styleColor = [](int32_t k) { return Rgb(k & 0xFF, 2 * (k >> 8), 0); };
    GridPicture pic;
    for (int32_t k = 0; k <= 40000; ++k) {
        const LZdvXColor color =
            k < kStyles ? styleColor(k)
                        : Rgb(styleColor(4 * (k - kStyles)).r, styleColor(4 * (k - kStyles)).g, 1);
        // Neighbouring points differ in their column, so no line has zero length. The 40001 points
        // give 40000 lines.
        pic.Add(k % 100 - 50, (k / 100) % 90 - 45, color, k == 40000);
    }
    ExpectedShape shape = pic.Shape();
    // Shape() lists all 40000 colours as styles; only the first 32767 are expected in the file.
    shape.styles.resize(kStyles);
    for (int32_t k = kStyles; k < 40000; ++k) {
        // For k = 32768 the point has colour (4, 0, 1), and the line is expected in (4, 0, 0),
        // which is style 5.
        shape.lines[static_cast<size_t>(k)].color = styleColor(4 * (k - kStyles));
    }
    MovieSpec spec;
    spec.frames = {MakePic(pic.points)};
    spec.frameCount = 1;
    spec.tags = {9, 2, 26, 1, 26, 1};
    spec.shapes = {shape};
    WriteAndCheck("colours_40000", spec);
}

// A background colour, protection and line colours from the palette.
TEST_F(SwfMovieFiles, ProtectedWithPaletteColours) {
    const LZdvXColor background = Rgb(0, 0, 64);
    GridPicture pic;
    // The fourth argument is the palette index. The r, g and b values differ so that GridShape
    // makes three separate styles, which the loop below then replaces one by one.
    pic.Add(0, 0, Rgb(1, 1, 1, 5));
    pic.Add(10, 0, Rgb(2, 2, 2, 70));
    pic.Add(10, 10, Rgb(3, 3, 3, -1));
    pic.Add(0, 10, kRed, true);
    MovieSpec spec;
    spec.background = &background;
    spec.protect = true;
    spec.paletteColors = true;
    spec.frames = {MakePic(pic.points), MakePic(pic.points)};
    spec.frameCount = 2;
    spec.tags = {9, 24, 2, 26, 1, 2, 26, 1};
    ExpectedShape shape = pic.Shape();
    LZdvXColor row5;
    row5.SetPaletteIndex64(5);
    // Index 5 gives its palette row, 70 is expected as white and -1 as black; the points' own r, g
    // and b must not show up in the movie.
    const LZdvXColor palette[] = {row5, kWhite, Rgb(0, 0, 0)};
    for (size_t k = 0; k < 3; ++k) {
        shape.styles[k] = palette[k];
        shape.lines[k].color = palette[k];
    }
    spec.shapes = {shape, shape};
    WriteAndCheck("protected", spec);
}

} // namespace
