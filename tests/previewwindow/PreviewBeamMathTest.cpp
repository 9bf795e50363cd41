// The arithmetic of the beam drawing: the set-ups against values worked out by hand, the
// division-free forms against the plain formulas, colours and the projector list.

#include "previewwindow/PreviewBeamMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the pure arithmetic behind the beam drawing, with no window or GL context involved. The
// set-up tests build a parameter set and a channel record, derive the view from a window size,
// pass all of it to SetupPreviewFog and read the results from the LChannelDrawState it fills.
// Expected numbers come either from hand-worked tables or from the plain formulas with their
// divisions written out. The remaining tests cover combining values, scaling colours, and the list
// of projector dots, whose steps build on one another and depend on their order.
LSuperPreviewPars DefaultPreviewPars() {
    LSuperPreviewPars pars;
    return pars;
}

TEST(PreviewCombineTest, AboveOneAddsElseMultiplies) {
    struct Row {
        float v, p, expected;
    };
    for (const Row row : {Row{0.7F, 1.0F, 0.7F}, Row{0.7F, 0.5F, 0.35F}, Row{0.7F, 3.0F, 2.7F},
                          Row{0.7F, 0.0F, 0.0F}}) {
        SCOPED_TRACE(row.p);
        EXPECT_FLOAT_EQ(CombinePreviewValue(row.v, row.p), row.expected);
    }
    // A zero divisor yields the neutral ratio 1 instead of infinity.
    EXPECT_EQ(PreviewRatio(3.0F, 0.0F), 1.0F);
    EXPECT_EQ(PreviewRatio(3.0F, 2.0F), 1.5F);
}

// A colour whose largest component exceeds 1 is divided by that component, so 2, 1, 0.5 becomes 1,
// 0.5, 0.25 and the proportions survive. A colour already within range stays as it is and is not
// brightened.
TEST(PreviewColourTest, NormalisingKeepsTheHue) {
    float bright[3] = {2.0F, 1.0F, 0.5F};
    NormalisePreviewColour(bright);
    EXPECT_FLOAT_EQ(bright[0], 1.0F);
    EXPECT_FLOAT_EQ(bright[1], 0.5F);
    EXPECT_FLOAT_EQ(bright[2], 0.25F);
    float dim[3] = {0.5F, 0.2F, 0.0F};
    NormalisePreviewColour(dim);
    EXPECT_FLOAT_EQ(dim[0], 0.5F);
    EXPECT_FLOAT_EQ(dim[1], 0.2F);
}

TEST(PreviewSetupTest, PlacesTheChannelAsWorkedOut) {
    struct Row {
        int width, height;
        float xMin, xMax, yMin, yMax;
        bool useExtents;
        float depth, scale; // k, and sX = sY
    };
    const Row rows[] = {
        // 640 x 480, default record: Wc = Hc = 0.75, k = 0.75 / 1.75 = 3/7, s = 0.75 (1 - k).
        {640, 480, -1, 1, -1, 1, true, 3.0F / 7.0F, 0.75F * 4.0F / 7.0F},
        {640, 480, -1, 1, -1, 1, false, 3.0F / 7.0F, 0.75F * 4.0F / 7.0F},
        // Portrait: the same by symmetry.
        {480, 640, -1, 1, -1, 1, true, 3.0F / 7.0F, 0.75F * 4.0F / 7.0F},
        // A 4:3 picture fills the width: k = 1/2, s = 1/2.
        {640, 480, -1, 1, -0.75F, 0.75F, true, 0.5F, 0.5F},
        // Extents of 0 count as 0.01: k = 0.75 / 0.76, s = 0.75 (1 - k) / 0.01.
        {640, 480, 0, 0, 0, 0, true, 0.75F / 0.76F, 75.0F * (0.01F / 0.76F)},
    };
    const LSuperPreviewPars pars = DefaultPreviewPars();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width * 1000 + row.height);
        LLaserPreviewChannelPars record;
        record.SetDefaults(true);
        record.viewExtentsXMin = row.xMin;
        record.viewExtentsXMax = row.xMax;
        record.viewExtentsYMin = row.yMin;
        record.viewExtentsYMax = row.yMax;
        record.useViewExtents = row.useExtents;
        LChannelDrawState state;
        const PreviewViewExtents view = ComputePreviewView(row.width, row.height);
        SetupPreviewFog(state, view, pars, record, record.gfx[0]);
        EXPECT_NEAR(state.depth, row.depth, 1e-6F);
        EXPECT_NEAR(state.scaleX, row.scale, 1e-5F);
        EXPECT_NEAR(state.scaleY, row.scale, 1e-5F);
        EXPECT_EQ(state.offsetX, 0.0F);
        EXPECT_EQ(state.projector, -1);
        // The far point of an image point lies on the ray from the projector through it.
        const float x = 0.6F;
        const float drawn = x * state.scaleX + state.offsetX;
        const float far = x * state.farScaleX + state.farOffsetX;
        // Dividing by the depth k stretches the distance from the projector. For the first row,
        // drawn = 0.6 x 3/7 = 0.2571, less the projector's 0.015 is 0.2421, and divided by 3/7
        // that is 0.565, which equals 0.58 - 0.015 on the far side.
        EXPECT_NEAR(far - state.projectorX, (drawn - state.projectorX) / state.depth, 1e-4F);
        // Intensities: 0.7 combined with 1; the end 0.7 x 0.7.
        EXPECT_FLOAT_EQ(state.fogIntensity, 0.7F);
        EXPECT_FLOAT_EQ(state.fogEndIntensity, 0.49F);
    }
    // The default record's projector at 640 x 480: 0.02 of the fitted half width.
    LLaserPreviewChannelPars record;
    record.SetDefaults(true);
    LChannelDrawState state;
    SetupPreviewFog(state, ComputePreviewView(640, 480), pars, record, record.gfx[0]);
    EXPECT_NEAR(state.projectorX, 0.015F, 1e-7F);
    EXPECT_NEAR(state.farScaleX, 1.0F, 1e-6F);
    // The far offset keeps the projector fixed under the stretch: 0.015 x (1 - 7/3) = -0.02.
    EXPECT_NEAR(state.farOffsetX, -0.02F, 1e-6F);
    SetupPreviewBeamDetect(state, pars, record.gfx[0]);
    EXPECT_FLOAT_EQ(state.beamNear, 0.49F);
    EXPECT_EQ(state.beamRepeat, 5);
    SetupPreviewBeamTab(state, pars, record.gfx[0]);
    EXPECT_FLOAT_EQ(state.tableIntensity, 0.7F);
}

TEST(PreviewSetupTest, SizesOfZeroNeverDivideAndOthersKeepThePlainResult) {
    struct Row {
        float setSizeX, setSizeY, sizeX, sizeY;
    };
    // The first three rows have no zero and include negative, mirrored sizes; each of the others
    // has at least one zero size, so a division by it would show up as an infinity or NaN.
    const Row rows[] = {{1, 1, 1, 1}, {0.5F, 2, 1.5F, 0.8F}, {-1, 1, 1, -2}, {0, 1, 1, 1},
                        {1, 0, 1, 1}, {1, 1, 0, 1},          {1, 1, 1, 0},   {0, 0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setSizeX * 1000 + row.setSizeY * 100 + row.sizeX * 10 + row.sizeY);
        LSuperPreviewPars pars = DefaultPreviewPars();
        pars.o_graphics_size_x = row.sizeX;
        pars.o_graphics_size_y = row.sizeY;
        pars.o_graphics_pos_x = 0.1F;
        pars.o_scanner_pos_y = -0.2F;
        LLaserPreviewChannelPars record;
        record.SetDefaults(true);
        LLaserPreviewGfxPars& set = record.gfx[0];
        set.graphicsSizeX = row.setSizeX;
        set.graphicsSizeY = row.setSizeY;
        set.graphicsPositionX = 0.3F;
        set.graphicsPositionY = -0.4F;
        set.scannerPositionX = 0.05F;
        const PreviewViewExtents view = ComputePreviewView(640, 480);
        LChannelDrawState state;
        SetupPreviewFog(state, view, pars, record, set);
        for (const float value : {state.scaleX, state.scaleY, state.offsetX, state.offsetY,
                                  state.depth, state.projectorX, state.projectorY, state.farScaleX,
                                  state.farOffsetX, state.farOffsetY}) {
            ASSERT_TRUE(std::isfinite(value)) << value;
        }
        float hx = 0.0F;
        float hy = 0.0F;
        PreviewLineHalfWidths(view, pars, state.depth, hx, hy);
        ASSERT_TRUE(std::isfinite(hx) && std::isfinite(hy));
        // The plain formulas below divide by these four sizes, so a row with a zero among them has
        // no reference value and ends with the finiteness checks.
        if (row.setSizeX * row.setSizeY * row.sizeX * row.sizeY == 0.0F) {
            continue;
        }
        // The formulas with the divisions, where the sizes allow them.
        const float k = state.depth;
        // q cancels the factor 1 - k contained in the scale, so the projector's position does not
        // shrink with depth. With the default record at 640 x 480, 0.02 x 3/7 x 7/4 = 0.015.
        const float q = 1.0F / (1.0F - k);
        EXPECT_NEAR(state.offsetX,
                    set.graphicsPositionX * state.scaleX / set.graphicsSizeX +
                        pars.o_graphics_pos_x * (1.0F - k) * view.halfWidth,
                    1e-6F);
        EXPECT_NEAR(state.offsetY, set.graphicsPositionY * state.scaleY / set.graphicsSizeY, 1e-6F);
        EXPECT_NEAR(state.projectorX,
                    set.scannerPositionX * state.scaleX /
                        (set.graphicsSizeX * pars.o_graphics_size_x) * q,
                    1e-6F);
        EXPECT_NEAR(state.projectorY,
                    set.scannerPositionY * state.scaleY /
                            (set.graphicsSizeY * pars.o_graphics_size_y) * q +
                        pars.o_scanner_pos_y * view.halfHeight,
                    1e-6F);
        // The smaller half width is always h and the other grows by the size ratio: sizes 1.5 and
        // 0.8 give 1.875 h by h, sizes 1 and -2 give h by 2 h. The absolute value keeps a mirrored
        // size from producing a negative width.
        const float ratio = std::fabs(pars.o_graphics_size_x / pars.o_graphics_size_y);
        const float h = (1.0F - k) * view.pixelSize;
        EXPECT_NEAR(hx, ratio <= 1.0F ? h : h * ratio, 1e-7F);
        EXPECT_NEAR(hy, ratio <= 1.0F ? h / ratio : h, 1e-7F);
    }
}

TEST(PreviewProjectorDotsTest, NearPositionsShareAnEntryUpTo32) {
    LProjectorDotList dots;
    EXPECT_EQ(dots.Register(0.1F, 0.2F), 0);
    dots.Record(0, {0.5F, 0.1F, 0.0F});
    // 0.0009 away on both axes still counts as the same projector, while the 0.002 step in x
    // further down opens a new entry.
    EXPECT_EQ(dots.Register(0.1009F, 0.1991F), 0);
    dots.Record(0, {0.2F, 0.6F, 0.0F});
    EXPECT_EQ(dots.Register(0.102F, 0.2F), 1);
    EXPECT_EQ(dots.Current(), 1);
    EXPECT_TRUE(dots.At(0).used);
    // Two recordings on one entry keep the larger value of each component: red 0.5 from the first,
    // green 0.6 from the second.
    EXPECT_FLOAT_EQ(dots.At(0).colour[0], 0.5F);
    EXPECT_FLOAT_EQ(dots.At(0).colour[1], 0.6F);
    // An entry never used is free: the next position takes it over.
    EXPECT_EQ(dots.Register(0.9F, 0.9F), 1);
    EXPECT_FLOAT_EQ(dots.At(1).x, 0.9F);
    dots.Record(1, {0.1F, 0.1F, 0.1F});
    for (int i = 2; i < LProjectorDotList::kMaxDots; ++i) {
        ASSERT_EQ(dots.Register(static_cast<float>(i), 0.0F), i);
        // Each entry must be recorded before the next Register, or it would still count as free
        // and be taken over, and the list would never fill.
        dots.Record(i, {0.1F, 0.0F, 0.0F});
    }
    // With every entry in use a new position gets -1, which also becomes the current index; Record
    // accepts that index and ignores it, so callers need no check of their own.
    EXPECT_EQ(dots.Register(100.0F, 0.0F), -1);
    EXPECT_EQ(dots.Current(), -1);
    dots.Record(-1, {1.0F, 1.0F, 1.0F}); // nothing
    EXPECT_EQ(dots.Count(), LProjectorDotList::kMaxDots);
    dots.Clear();
    EXPECT_EQ(dots.Count(), 0);
    // Clearing also brings the current index back from -1 to 0.
    EXPECT_EQ(dots.Current(), 0);
}

} // namespace
