// The interactive result drawn over a viewport, read back from the graphics window's record: the
// lines, the colour changes, the markers (fitted into small windows), the clear, points that are
// not finite, the orientation against the frame buffer, and the status text.

#include "conversion/LCvtPars.h"
#include "platform/host/Bitmap.h"
#include "platform/host/ColorManager.h"
#include "platform/host/Viewport.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/base/XRef.h"
#include "system/tasks/SysTime.h"
#include "tests/support/ManualMilliseconds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = GraphicsWindow::Call::Kind;

/// A point of a test picture: x, y, blank, repeat, colour.
struct ViewPoint {
    double x = 0.0;
    double y = 0.0;
    bool blank = false;
    int32_t repeat = 0;
    // The low byte is red, the middle one green and the high one blue, so 0x0000ff is pure red,
    // and 0xff8000 has red 0, green 128 and blue 255.
    uint32_t rgb = 0xffffff;
};

// Ties one renderer to one recording window: a test builds a picture, calls a draw method and then
// reads m_gw.Calls() in order. The record grows until ClearCalls, so tests that draw in a loop
// empty it before each case.
class ViewportDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        m_renderer.frameWidth = 640;
        m_renderer.frameHeight = 480;
        m_renderer.cvtPars.o_max_display_in_views = true;
        // Clearing and both marker switches start off, so the tests of lines and colours see no
        // clear and no marker strokes. A test that wants one of them turns it on itself.
        m_renderer.cvtPars.o_max_clear_bg = false;
        m_renderer.cvtPars.o_max_repeat_in_views = false;
        m_renderer.cvtPars.o_max_all_points_in_views = false;
        m_renderer.SetCurrentGraphicsWindow(&m_gw);
    }

    // m_gw is declared after m_renderer and is therefore destroyed first. Taking the pointer back
    // here keeps the renderer from holding the address of a window that no longer exists.
    void TearDown() override { m_renderer.SetCurrentGraphicsWindow(nullptr); }

    // Uses EXPECT because gtest's ASSERT macros need a function that returns void; a failure is
    // recorded and the test goes on.
    static XRef<LPic> Picture(const std::vector<ViewPoint>& points) {
        XRef<LPic> picture;
        EXPECT_NE(picture.New(), nullptr);
        for (const ViewPoint& p : points) {
            LPicPoint point;
            point.x = p.x;
            point.y = p.y;
            point.blank = p.blank;
            point.repeat = p.repeat;
            point.color.SetRGB(static_cast<int32_t>(p.rgb & 0xff),
                               static_cast<int32_t>((p.rgb >> 8) & 0xff),
                               static_cast<int32_t>((p.rgb >> 16) & 0xff));
            EXPECT_TRUE(picture->Append(point));
        }
        return picture;
    }

    /// The recorded lines as "x1,y1-x2,y2", in order.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const GraphicsWindow::Call& call : m_gw.Calls()) {
            // A polyline with any other number of points is left out without a failure, so a test
            // notices it only by comparing the whole list.
            if (call.kind == Kind::Polyline && call.points.size() == 2) {
                lines.push_back(Text(call.points[0]) + "-" + Text(call.points[1]));
            }
        }
        return lines;
    }

    int Count(Kind kind) const {
        int n = 0;
        for (const GraphicsWindow::Call& call : m_gw.Calls()) {
            n += call.kind == kind ? 1 : 0;
        }
        return n;
    }

    // z is dropped, so a wrong depth would not show in the compared text.
    static std::string Text(const IPoint3& p) {
        return std::to_string(p.x) + "," + std::to_string(p.y);
    }

    LVorpaneRenderer m_renderer;
    GraphicsWindow m_gw;
};

// A segment belongs to the point it starts from: the blanked first point suppresses the segment
// from point 0 to point 1, while the one from point 1 to point 2 is drawn. Two equal points would
// give a line without length, so the end is moved one pixel right, from 320 to 321.
TEST_F(ViewportDrawing, LinesOfSmallPictures) {
    // 640 x 480: s = 320, centre (320, 240); picture y up, window rows down.
    struct Case {
        const char* what;
        std::vector<ViewPoint> points;
        std::vector<std::string> lines;
    };
    // In the last case each of the four segments has the NaN or the infinite point at one end, so
    // none is drawn, not even the ones that start at a good point.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A point maps to (320 + 320x, 240 - 320y): (-0.5, 0.25) gives (160, 160). Each coordinate is
    // clamped by itself; the line is not clipped. (-3, 3) maps to (-640, -720) and becomes (0, 0),
    // whereas clipping that diagonal would enter the window near (80, 0). The 1e300 case needs the
    // clamp before the conversion to int, since converting an out-of-range double is undefined.
    const Case cases[] = {
        {"no point", {}, {}},
        {"one point draws nothing", {{0.5, 0.5}}, {}},
        {"two equal points: one pixel to the right", {{0, 0}, {0, 0}}, {"320,240-321,240"}},
        {"a segment, y up", {{-0.5, 0.25}, {0.5, -0.25}}, {"160,160-480,320"}},
        {"a blanked point's segment is not drawn",
         {{0, 0, true}, {0.5, 0}, {0.5, 0.5}},
         {"480,240-480,80"}},
        {"clamped into the window", {{-3, 3}, {3, -3}}, {"0,0-639,479"}},
        {"huge but finite coordinates clamp too", {{-1e300, 0}, {1e300, 0}}, {"0,240-639,240"}},
        {"not finite: the segment is skipped",
         {{0, 0}, {nan, 0}, {0.5, 0}, {0.5, inf}, {0, 0.5}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_gw.ClearCalls();
        const XRef<LPic> picture = Picture(c.points);
        m_renderer.DrawViewportResult(picture.Get());
        EXPECT_EQ(Lines(), c.lines);
    }
}

// Six points make five segments, each in the colour of its starting point. The last point is white
// again but starts no segment, so no material call follows the final line.
TEST_F(ViewportDrawing, ColourIsSetOnlyWhenItChanges) {
    const XRef<LPic> picture = Picture({{0, 0, false, 0, 0xffffff},
                                        {0.1, 0, false, 0, 0xffffff},
                                        {0.2, 0, false, 0, 0x0000ff},
                                        {0.3, 0, false, 0, 0x0000ff},
                                        {0.4, 0, false, 0, 0xff8000},
                                        {0.5, 0}});
    m_renderer.DrawViewportResult(picture.Get());
    std::vector<std::string> sequence;
    for (const GraphicsWindow::Call& call : m_gw.Calls()) {
        if (call.kind == Kind::Material) {
            char text[64];
            // Three decimals hide float rounding: green 0x80 is 128 / 255 and reads 0.502.
            std::snprintf(text, sizeof text, "m %.3f %.3f %.3f", call.colour.x, call.colour.y,
                          call.colour.z);
            sequence.emplace_back(text);
        } else if (call.kind == Kind::Polyline) {
            sequence.emplace_back("line");
        } else if (call.kind == Kind::Limits) {
            sequence.push_back("limits " + std::to_string(call.limits));
        }
    }
    const std::vector<std::string> expected = {"limits 1", "m 1.000 1.000 1.000", "line",
                                               "line",     "m 1.000 0.000 0.000", "line",
                                               "line",     "m 0.000 0.502 1.000", "line"};
    EXPECT_EQ(sequence, expected);
}

TEST_F(ViewportDrawing, ClearsBlackThenBackToTheViewportColour) {
    m_renderer.cvtPars.o_max_clear_bg = true;
    const XRef<LPic> picture = Picture({{0, 0}});
    m_renderer.DrawViewportResult(picture.Get());
    // Stops the test here if nothing was recorded, because the next line takes the first call.
    ASSERT_GE(m_gw.Calls().size(), 1u);
    const GraphicsWindow::Call& clear = m_gw.Calls()[0];
    EXPECT_EQ(clear.kind, Kind::Clear);
    EXPECT_EQ(clear.colour, Point3(0, 0, 0));
    // A COLORREF keeps red in its low byte, so the channels are taken out by the same shifts as in
    // Picture.
    const COLORREF ui = GetUIColor(41);
    // Read after the draw: the black used for clearing must not stay behind as the window's clear
    // colour.
    const Point3 back = m_gw.getColor(CLEAR_COLOR);
    EXPECT_FLOAT_EQ(back.x, static_cast<float>(ui & 0xff) / 255.0f);
    EXPECT_FLOAT_EQ(back.y, static_cast<float>((ui >> 8) & 0xff) / 255.0f);
    EXPECT_FLOAT_EQ(back.z, static_cast<float>((ui >> 16) & 0xff) / 255.0f);
    // One point: cleared, but no line.
    EXPECT_EQ(Count(Kind::Polyline), 0);
}

// Takes away one of the three conditions at a time while the other two hold. The record is not
// emptied in between, so the single check at the end covers all three calls.
TEST_F(ViewportDrawing, NothingWithoutTheSwitchWindowOrPicture) {
    const XRef<LPic> picture = Picture({{0, 0}, {0.5, 0.5}});
    m_renderer.cvtPars.o_max_display_in_views = false;
    m_renderer.DrawViewportResult(picture.Get());
    m_renderer.cvtPars.o_max_display_in_views = true;
    m_renderer.DrawViewportResult(nullptr);
    // Detaches the window the fixture attached; the draw that follows must cope with a null
    // window, and TearDown setting null again does no harm.
    m_renderer.SetCurrentGraphicsWindow(nullptr);
    m_renderer.DrawViewportResult(picture.Get());
    EXPECT_TRUE(m_gw.Calls().empty());
}

// With repeats on, a marker stands where a stroke starts and where it ends, even if the end point
// is blank. Repeat 50 gives half-size 50 and four strokes, repeat 2 gives half-size 4 and two
// diagonals. The upright cross follows the repeat and not the final size: in the 10 x 10 window
// the marker shrinks to half-size 4 but keeps its four strokes.
TEST_F(ViewportDrawing, Markers) {
    struct Case {
        const char* what;
        int width, height;
        bool repeats, allPoints;
        std::vector<ViewPoint> points;
        // Order matters: the two diagonals come first, then the horizontal and the vertical
        // stroke; an all-points cross has only the last two.
        std::vector<std::string> markers; // lines after the picture's lines
    };
    // A marker's centre is moved until the marker fits. In 640 x 480 with half-size 50, x may run
    // from 50 to 589, so 624 becomes 589 and y 16 becomes 50. The largest half-size that fits is
    // (size - 1) / 2: 4 for a 10 pixel window and 0 for a single pixel. The last case has both
    // switches on and still gives six strokes, as many as the case before it with repeats alone.
    const Case cases[] = {
        // (0.95, 0.7) maps to (624, 16): pushed to (589, 50) for half-size 50; the stroke's end
        // at (608, 16) gets half-size 4.
        {"repeat 50 near the border: diagonal and upright cross of 50, pushed inside",
         640,
         480,
         true,
         false,
         {{-0.5, 0, true}, {0.95, 0.7, false, 50}, {0.9, 0.7, true}},
         {"539,0-639,100", "539,100-639,0", "539,50-639,50", "589,0-589,100",
          // the stroke's end: half-size 4
          "604,12-612,20", "604,20-612,12"}},
        {"a stroke start with repeat 2 gets half-size 4, its end 4 too",
         640,
         480,
         true,
         false,
         {{0, 0, false, 2}, {0.5, 0, true}},
         {"316,236-324,244", "316,244-324,236", "476,236-484,244", "476,244-484,236"}},
        {"all points: crosses of half-size 1 inside [1, w-2] x [1, h-2]",
         640,
         480,
         false,
         true,
         {{-1.5, 1.5}, {0, 0}, {1.5, -1.5, true}},
         {"0,1-2,1", "1,0-1,2", "319,240-321,240", "320,239-320,241", "637,478-639,478",
          "638,477-638,479"}},
        {"a marker larger than half the window shrinks to fit it",
         10,
         10,
         true,
         false,
         {{0, 0, false, 50}, {0, 0, true}},
         {"1,1-9,9", "1,9-9,1", "1,5-9,5", "5,1-5,9", "1,1-9,9", "1,9-9,1"}},
        {"a window of 1 x 1: markers of half-size 0 on its pixel",
         1,
         1,
         true,
         true,
         {{0, 0, false, 50}, {0, 0, true}},
         {"0,0-0,0", "0,0-0,0", "0,0-0,0", "0,0-0,0", "0,0-0,0", "0,0-0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the window changes size; frameWidth and frameHeight keep 640 x 480. The 10 x 10
        // case expects its centre at (5, 5), so the mapping has to follow the window.
        m_gw.SetSize(c.width, c.height);
        m_gw.ClearCalls();
        m_renderer.cvtPars.o_max_repeat_in_views = c.repeats;
        m_renderer.cvtPars.o_max_all_points_in_views = c.allPoints;
        const XRef<LPic> picture = Picture(c.points);
        m_renderer.DrawViewportResult(picture.Get());
        // The picture's lines first, then the white material, then the markers.
        std::vector<std::string> markers;
        bool afterWhite = false;
        int materials = 0;
        for (const GraphicsWindow::Call& call : m_gw.Calls()) {
            // The first material is the picture's colour and the second the markers' white. This
            // works only while each test picture has a single colour; a colour change inside a
            // picture would count as the second material, and its later lines would be taken for
            // markers.
            if (call.kind == Kind::Material && ++materials >= 2) {
                afterWhite = true;
            } else if (afterWhite && call.kind == Kind::Polyline) {
                markers.push_back(Text(call.points[0]) + "-" + Text(call.points[1]));
            }
        }
        EXPECT_EQ(markers, c.markers);
    }
}

// Guards against one of the two outputs being upside down: picture y 0.5 must land above the
// middle in both. For the viewport the row is exact, 240 - 0.5 * 320 = 80; for the frame buffer
// only the half is checked.
TEST_F(ViewportDrawing, UpperHalfOfThePictureIsTheUpperHalfOfTheViewportAsInTheFrameBuffer) {
    // A stroke in the picture's upper half, drawn into the frame buffer and into the viewport.
    const XRef<LPic> picture = Picture({{-0.5, 0.5}, {0.5, 0.5}});
    BitmapInfo info;
    info.SetWidth(640);
    info.SetHeight(480);
    // The bitmap is released through DeleteThis instead of delete, hence the custom deleter. It
    // also runs when an ASSERT leaves the test early, and unique_ptr does not call it for a null
    // pointer.
    std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info),
                                                      [](Bitmap* b) { b->DeleteThis(); });
    ASSERT_NE(bitmap, nullptr);
    LVorpaneRenderer::DrawToFrameBuffer(*bitmap, 640, 480, picture.Get(), false);
    // Stays -1 if no row is lit, which the check after the loop reports.
    int litRow = -1;
    std::vector<BMM_Color_64> row(640);
    for (int y = 0; y < 480 && litRow < 0; ++y) {
        ASSERT_EQ(bitmap->GetPixels(0, y, 640, row.data()), 1);
        // Column 320 is the middle of the stroke, which spans columns 160 to 480, so one pixel per
        // row is enough to find it.
        if (row[320].r > 0) {
            litRow = y;
        }
    }
    ASSERT_GE(litRow, 0);
    EXPECT_LT(litRow, 240) << "the frame buffer shows the stroke in its upper half";

    m_renderer.DrawViewportResult(picture.Get());
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "160,80-480,80");
    EXPECT_LT(80, 240) << "the viewport shows it in its upper half too";
}

// Checks the status lines for each mix of switches. The first line shows in each case; the display
// line needs interactive mode as well as the display switches, and the timing line its own switch.
TEST_F(ViewportDrawing, StatusText) {
    ManualMilliseconds clock;
    // Taken once and used both for the rows' earlier ticks and for the check after drawing, so the
    // clock must stand still during the test. A tick is 10 ms: now - 25 reads as 0.25 s, and now -
    // 20000 would be 200 s but is capped at 99.99.
    const int32_t now = GetSysTicks();
    const LRenderGeometry& g = m_renderer.geometry;
    // Built from the renderer's own geometry instead of fixed numbers; the closing bracket matches
    // the "(1, " in the expected texts.
    const std::string counts = "t:" + std::to_string(g.clipTriangles.GetCount()) +
                               ", ths:" + std::to_string(g.treeNodes.GetCount()) +
                               ", ti:" + std::to_string(g.triLists.GetCount()) + ")";
    struct Case {
        const char* what;
        const char* device;
        bool interactive, display, timing, locked;
        int32_t lastTicks;
        std::vector<std::string> texts;
    };
    // No result yet: the counts are -1 and the first line is red.
    const Case cases[] = {
        {"no result", "Laser 2", false, false, false, false, 0, {"I: 0.0 Hz, -1 pts (-1 dpts)"}},
        {"locked", "Laser 2", false, false, false, true, 0, {"I: 0.0 Hz, -1 pts (-1 dpts) locked"}},
        {"the LD2000 form", "ld2000", false, false, false, false, 0, {"I: 0.0 Hz, -1 pts"}},
        {"displayed on the laser",
         "Laser 2",
         true,
         true,
         false,
         false,
         0,
         {"I: 0.0 Hz, -1 pts (-1 dpts)", "Display On Laser 2"}},
        {"displayed on the laser with no device named",
         "",
         true,
         true,
         false,
         false,
         0,
         {"I: 0.0 Hz, -1 pts (-1 dpts)", "Display On ZDV"}},
        {"not interactive: no display line",
         "Laser 2",
         false,
         true,
         false,
         false,
         0,
         {"I: 0.0 Hz, -1 pts (-1 dpts)"}},
        {"timing, 0.25 s after the last line",
         "Laser 2",
         false,
         false,
         true,
         false,
         now - 25,
         {"I: 0.0 Hz, -1 pts (-1 dpts)", "0.00s:0.00s 0.25s (1, " + counts}},
        {"timing, the pause capped at 99.99 s",
         "Laser 2",
         false,
         false,
         true,
         false,
         now - 20000,
         {"I: 0.0 Hz, -1 pts (-1 dpts)", "0.00s:0.00s 99.99s (1, " + counts}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_gw.ClearCalls();
        m_renderer.cvtPars.o_zdv_addr_or_name = c.device;
        m_renderer.SetInteractiveMode(c.interactive);
        m_renderer.cvtPars.o_max_enable_zdv_conversion = c.display;
        // Both switches follow the same flag, so no row tells what one of them does alone.
        m_renderer.cvtPars.o_max_enable_zdv_display = c.display;
        m_renderer.cvtPars.o_max_display_timing = c.timing;
        LVorpaneRenderer::ViewportStatus status;
        status.locked = c.locked;
        status.lastStatusTicks = c.lastTicks;
        m_renderer.DrawStatusText(status);
        std::vector<std::string> texts;
        for (const GraphicsWindow::Call& call : m_gw.Calls()) {
            ASSERT_EQ(call.kind, Kind::Text);
            // texts.size() is the number of lines seen before this one, so the first line must be
            // at y 10 and the second at y 30.
            EXPECT_EQ(call.points[0], IPoint3(10, 10 + 20 * static_cast<int>(texts.size()), 0));
            texts.push_back(call.text);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(m_gw.Calls()[0].colour, Point3(1.0f, 0.3f, 0.3f));
        // Only a drawn timing line counts up and moves lastStatusTicks to the present; without
        // timing the count stays 0.
        EXPECT_EQ(status.statusCount, c.timing ? 1 : 0);
        if (c.timing) {
            EXPECT_EQ(status.lastStatusTicks, now);
        }
    }
    m_renderer.SetInteractiveMode(false);
}

} // namespace
