// The window's arithmetic without a window: view extents, the generic pixel-format search, the
// extension lines, the fog drift, the beam profile, background fitting, line counts and the
// timer's keep-running test.

#include "previewwindow/PreviewWindowMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(PreviewViewTest, ExtentsPixelSizeAndHalfPixels) {
    struct Row {
        int width, height;
        int cw, ch;
        float w, h, s, hx, hy;
    };
    const Row rows[] = {
        {0, 0, 1, 1, 1.0F, 1.0F, 2.0F, 1.0F, 1.0F},
        {640, 480, 640, 480, 1.0F, 0.75F, 2.0F / 640, 0.0F, 0.0F},
        {641, 480, 641, 480, 1.0F, 480.0F / 641, 2.0F / 641, 1.0F / 641, 0.0F},
        {480, 640, 480, 640, 0.75F, 1.0F, 1.5F / 480, 0.0F, 0.0F},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        const PreviewViewExtents view = ComputePreviewView(row.width, row.height);
        EXPECT_EQ(view.width, row.cw);
        EXPECT_EQ(view.height, row.ch);
        EXPECT_FLOAT_EQ(view.halfWidth, row.w);
        EXPECT_FLOAT_EQ(view.halfHeight, row.h);
        EXPECT_FLOAT_EQ(view.pixelSize, row.s);
        EXPECT_FLOAT_EQ(view.halfPixelX, row.hx);
        EXPECT_FLOAT_EQ(view.halfPixelY, row.hy);
    }
    // The field of view makes the view at distance 1 span exactly -H..H.
    const PreviewViewExtents view = ComputePreviewView(640, 480);
    EXPECT_NEAR(std::tan(view.fieldOfView / 2.0F * 3.1415927F / 180.0F), 0.75F, 1e-6F);
}

// A fixed list of formats for the search.
struct FakeFormats {
    std::vector<PIXELFORMATDESCRIPTOR> formats;
    static bool Describe(void* context, int format, PIXELFORMATDESCRIPTOR& out) {
        const auto& list = static_cast<FakeFormats*>(context)->formats;
        if (format < 1 || format > static_cast<int>(list.size())) {
            return false;
        }
        out = list[static_cast<size_t>(format - 1)];
        return true;
    }
};

PIXELFORMATDESCRIPTOR Format(DWORD flags, int colour, int depth, int stencil = 0, int alpha = 0) {
    PIXELFORMATDESCRIPTOR f{};
    f.dwFlags = flags;
    f.iPixelType = PFD_TYPE_RGBA;
    f.cColorBits = static_cast<BYTE>(colour);
    f.cDepthBits = static_cast<BYTE>(depth);
    f.cStencilBits = static_cast<BYTE>(stencil);
    f.cAlphaBits = static_cast<BYTE>(alpha);
    return f;
}

TEST(PreviewPixelFormatTest, GenericSearchPicksThe32BitFormatWithFewestBits) {
    constexpr DWORD kBase = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    constexpr DWORD kGeneric = kBase | PFD_GENERIC_FORMAT;
    FakeFormats fake;
    fake.formats = {
        Format(kBase, 32, 24, 8),    // 1: accelerated, the first choice
        Format(kGeneric, 16, 16),    // 2: generic but 16-bit
        Format(kGeneric, 32, 24, 8), // 3: generic 32-bit, 64 bits in all
        Format(kGeneric, 32, 16),    // 4: generic 32-bit, 48 bits: the winner
        Format(kGeneric, 32, 16),    // 5: equal to 4, later: does not replace it
        Format(kGeneric | 0, 24, 0), // 6: generic 24-bit: worse first score
    };
    PIXELFORMATDESCRIPTOR request = Format(kGeneric, 32, 0);
    EXPECT_EQ(
        SearchPreviewPixelFormat(request, 1, fake.formats[0], 6, &FakeFormats::Describe, &fake), 4);
    // A chosen format with every flag stays; no candidate keeps the first choice.
    EXPECT_EQ(
        SearchPreviewPixelFormat(request, 3, fake.formats[2], 6, &FakeFormats::Describe, &fake), 3);
    request.cDepthBits = 32;
    EXPECT_EQ(
        SearchPreviewPixelFormat(request, 1, fake.formats[0], 6, &FakeFormats::Describe, &fake), 1);
    EXPECT_EQ(
        SearchPreviewPixelFormat(request, 1, fake.formats[0], 0, &FakeFormats::Describe, &fake), 1);
}

TEST(PreviewExtensionLinesTest, WrapsAt80Columns) {
    const std::string a(39, 'a');
    const std::string b(40, 'b');
    const std::string c(10, 'c');
    const std::string longToken(90, 'x');
    struct Row {
        std::string input;
        std::string lines;
    };
    const std::vector<Row> rows = {
        {"", ""},
        {"  one   two ", "one two"},
        {a + " " + b, a + " " + b},              // 80 exactly
        {a + " " + b + "b", a + "\r" + b + "b"}, // 81: wraps
        {c + " " + longToken + " " + c, c + "\r" + longToken + "\r" + c},
        {longToken, longToken},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(WrapPreviewExtensionLines(row.input.c_str()), row.lines);
    }
    EXPECT_EQ(WrapPreviewExtensionLines(nullptr), "");
}

// Repeated subtraction never ends for a float past 2^24; the wrap stays in [0, 1) for any step.
TEST(PreviewFogOffsetTest, StaysInsideTheUnitForAnyStep) {
    const float steps[] = {0.0F,  0.25F,     -0.25F, 1.0F,   -1.0F,  1e6F,
                           -1e6F, 123456.7F, 3e38F,  -3e38F, 1e-30F, -1e-30F};
    for (float offset : {0.0F, 0.5F, 0.999999F}) {
        for (float step : steps) {
            SCOPED_TRACE(testing::Message() << offset << " + " << step);
            const float wrapped = WrapPreviewFogOffset(offset, step);
            EXPECT_GE(wrapped, 0.0F);
            EXPECT_LT(wrapped, 1.0F);
        }
    }
    EXPECT_FLOAT_EQ(WrapPreviewFogOffset(0.5F, 0.75F), 0.25F);
    EXPECT_FLOAT_EQ(WrapPreviewFogOffset(0.5F, -0.75F), 0.75F);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(WrapPreviewFogOffset(0.5F, inf), 0.0F);
    EXPECT_EQ(WrapPreviewFogOffset(0.5F, std::nanf("")), 0.0F);
}

// The cosine past the edges (pi written above pi) is negative; its power must not be NaN.
TEST(PreviewBeamProfileTest, CentreFullEdgesZeroNeverNaN) {
    const PreviewBeamShape defaults;
    EXPECT_EQ(PreviewBeamProfileTexel(defaults, 0.5F, 0.5F), 255);
    EXPECT_EQ(PreviewBeamProfileTexel(defaults, 0.5F, 0.0F), 0);
    EXPECT_EQ(PreviewBeamProfileTexel(defaults, 0.0F, 0.5F), 0);
    for (float x : {-1.0F, 1.0F, -1.0000001F, 1.0000001F}) {
        SCOPED_TRACE(x);
        const float value = PreviewBeamProfile(defaults, x);
        EXPECT_FALSE(std::isnan(value));
        EXPECT_NEAR(value, 0.0F, 1e-3F);
    }
    PreviewBeamShape fractional;
    fractional.power = 0.5F; // exponent e^0.5 - 1, a fraction: NaN for any negative base
    fractional.glow = 0.5F;
    fractional.glowPower = 0.2F;
    for (int column = 0; column < 512; column += 7) {
        for (int row = 0; row < 256; row += 5) {
            const int texel = PreviewBeamProfileTexel(fractional, column / 512.0F, row / 256.0F);
            ASSERT_GE(texel, 0);
            ASSERT_LE(texel, 255);
        }
    }
    EXPECT_EQ(PreviewBeamProfileTexel(fractional, 0.5F, 0.0F), 0);
    // Along the beam, the body is full and the caps rise and fall.
    EXPECT_EQ(PreviewBeamProfileTexel(defaults, 0.3F, 0.5F), 255);
    EXPECT_LT(PreviewBeamProfileTexel(defaults, 0.1F, 0.5F), 255);
    EXPECT_LT(PreviewBeamProfileTexel(defaults, 0.9F, 0.5F), 255);
}

TEST(PreviewBackgroundFitTest, FitsAndPlacesAgainstTheEdges) {
    // A 300 x 200 image in a 640 x 480 view (W 1, H 0.75): it fills the width.
    const PreviewBackgroundFit fit = FitPreviewBackground(300, 200, 1.0F, 0.75F, 1.0F, 1.0F);
    EXPECT_FLOAT_EQ(fit.halfWidth, 1.0F);
    EXPECT_FLOAT_EQ(fit.halfHeight, 200.0F / 300.0F);
    EXPECT_FLOAT_EQ(fit.unitX, 1.0F);
    // Too tall for the view: scaled to its height.
    const PreviewBackgroundFit tall = FitPreviewBackground(200, 300, 1.0F, 0.75F, 1.0F, 1.0F);
    EXPECT_FLOAT_EQ(tall.halfHeight, 0.75F);
    EXPECT_FLOAT_EQ(tall.halfWidth, 0.5F);
    struct Row {
        float position;
        float centre;
    };
    const float half = 0.5F;
    const Row rows[] = {
        {0.0F, 0.0F}, {10.0F, 1.0F - half}, {-10.0F, -1.0F + half}, {1.0F, 1.0F}, {-2.5F, -2.5F}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        EXPECT_FLOAT_EQ(PreviewBackgroundCentre(row.position, 1.0F, 1.0F, 1.0F, half), row.centre);
    }
    // Graphics sizes of 0 divide by nothing: the aspect is taken as 1.
    for (const auto& [sx, sy] :
         {std::pair{1.0F, 0.0F}, std::pair{0.0F, 1.0F}, std::pair{0.0F, 0.0F}}) {
        SCOPED_TRACE(testing::Message() << sx << ", " << sy);
        const PreviewBackgroundFit zero = FitPreviewBackground(300, 200, 1.0F, 0.75F, sx, sy);
        EXPECT_FLOAT_EQ(zero.halfWidth, fit.halfWidth);
        EXPECT_FLOAT_EQ(zero.halfHeight, fit.halfHeight);
        EXPECT_FLOAT_EQ(zero.unitX, fit.unitX);
        EXPECT_FLOAT_EQ(zero.unitY, fit.unitY);
    }
}

TEST(PreviewTextLinesTest, CountsEachBreakOnce) {
    struct Row {
        const char* text;
        int lines;
    };
    const Row rows[] = {{nullptr, 0}, {"", 0},       {"a", 1},    {"a\r\nb", 2},     {"a\rb", 2},
                        {"a\nb", 2},  {"a\n\rb", 3}, {"\r\n", 2}, {"a\r\n\r\nb", 3}, {"a\r", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text != nullptr ? row.text : "null");
        EXPECT_EQ(CountTextLines(row.text), row.lines);
    }
}

TEST(PreviewTextLinesTest, FirstLinesEndBeforeTheBreakAfterThem) {
    struct Row {
        const char* text;
        int lines;
        size_t length;
    };
    const Row rows[] = {
        {nullptr, 3, 0}, {"abc", 0, 0},       {"abc", -1, 0},       {"abc", 1, 3},
        {"a\rb", 1, 1},  {"a\r\nb\nc", 2, 4}, {"a\r\nb\nc", 3, 6},  {"a\r\nb\nc", 9, 6},
        {"\r\nb", 1, 0}, {"a\n\rb", 2, 2},    {"a\r\n\r\nb", 2, 3}, {"a\r", 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << (row.text != nullptr ? row.text : "null") << " / " << row.lines);
        EXPECT_EQ(FirstTextLinesLength(row.text, row.lines), row.length);
    }
}

TEST(PreviewKeepsRunningTest, MoversTable) {
    struct Row {
        const char* name;
        bool visible;
        bool building;
        PreviewMovers movers;
        bool runs;
    };
    PreviewMovers none;
    PreviewMovers fog1;
    fog1.fogForce = 1;
    fog1.fogIntensity = 0.5F;
    PreviewMovers fog1Faint = fog1;
    fog1Faint.fogIntensity = 0.001F;
    PreviewMovers fog2 = fog1;
    fog2.fogForce = 2;
    fog2.fogIntensity = 9.0F;
    PreviewMovers edit;
    edit.displayInfos = true;
    edit.editTimeSet = true;
    PreviewMovers editNoInfos = edit;
    editNoInfos.displayInfos = false;
    PreviewMovers stream;
    stream.streamOpen = true;
    const Row rows[] = {
        {"nothing moves", true, false, none, false},
        {"moving fog", true, false, fog1, true},
        {"fog intensity 0.001", true, false, fog1Faint, false},
        {"fog force 2", true, false, fog2, false},
        {"edit display", true, false, edit, true},
        {"edit display without infos", true, false, editNoInfos, false},
        {"stream", true, false, stream, true},
        {"hidden", false, false, stream, false},
        {"building a texture", true, true, stream, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PreviewKeepsRunning(row.visible, row.building, row.movers), row.runs);
    }
}

} // namespace

namespace {

PreviewGlyphBoxes UniformGlyphs(int first, int count, int width, int height) {
    PreviewGlyphBoxes boxes{};
    for (int code = first; code < first + count; ++code) {
        boxes[static_cast<size_t>(code)].present = true;
        boxes[static_cast<size_t>(code)].width = width;
        boxes[static_cast<size_t>(code)].height = height;
    }
    return boxes;
}

TEST(PreviewGlyphAtlasTest, AFixedMetricFontOf224GlyphsTakes512) {
    PreviewGlyphBoxes boxes = UniformGlyphs(32, 224, 8, 16);
    EXPECT_EQ(SizePreviewGlyphAtlas(boxes), 512);
    // The first glyph's plain copy at (2, 2); the halo copies follow the plain ones.
    EXPECT_EQ(boxes[32].plain[0], 2);
    EXPECT_EQ(boxes[32].plain[1], 2);
    EXPECT_EQ(boxes[32].plain[2], 10);
    EXPECT_EQ(boxes[32].plain[3], 18);
    const int afterPlain = 224 * 12; // 12 pixels a glyph, 42 to a row of 512
    EXPECT_EQ(boxes[32].halo[0], afterPlain % (42 * 12) + 1);
    for (const PreviewGlyphBox& box : boxes) {
        if (box.present) {
            ASSERT_LE(box.halo[2], 512);
            ASSERT_LE(box.halo[3], 512);
        }
    }
}

// A glyph that wraps to a new row counts in that row's bottom at once: the last halo glyph,
// alone on its row, makes the layout too tall for the side, which then doubles.
TEST(PreviewGlyphAtlasTest, TheLastWrappedGlyphCountsInTheHeight) {
    PreviewGlyphBoxes boxes = UniformGlyphs(65, 2, 20, 40); // 24 x 44 pixels each
    EXPECT_EQ(LayoutPreviewGlyphs(boxes, 72), 88) << "three to a row; the fourth wraps";
    EXPECT_EQ(boxes[66].halo[1], 44 + 1);
    EXPECT_EQ(SizePreviewGlyphAtlas(boxes), 128);
    EXPECT_LE(boxes[66].halo[3], 128);
    PreviewGlyphBoxes none{};
    EXPECT_EQ(SizePreviewGlyphAtlas(none), 1);
}

} // namespace
