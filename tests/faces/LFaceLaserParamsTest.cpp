/*
 * Pins down three things about the laser parameters of a face: the values SetDefaults gives, when
 * two sets count as equal, and how the colour part clamps what it is given. Equality here means
 * drawing the same lines, so a field counts only while the switch or source that brings it into
 * use is on. The last two tests run over tables of rows, and each row starts from fresh
 * parameters, so no state passes from one row to the next.
 */
#include "faces/LFaceLaserParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

TEST(LFaceLaserParamsTest, DefaultsOfBothSets) {
    // The shared default object is read only; the changes further down are made to q, a local set.
    const LFaceLaserParams& p = DefaultFaceLaserParams;
    EXPECT_EQ(p.layer, 0);
    EXPECT_TRUE(p.mergeLayer);
    EXPECT_EQ(p.edgeKinds, 0x507E);
    EXPECT_EQ(p.localSilhouette, 0);
    EXPECT_TRUE(p.locSilMatId);
    EXPECT_TRUE(p.isectGenerate);
    EXPECT_TRUE(p.isectReceive);
    EXPECT_EQ(p.isectPriority, 0);
    EXPECT_TRUE(p.hideFront);
    EXPECT_FALSE(p.hideBack);
    EXPECT_FALSE(p.creaseRepeatOn);
    EXPECT_EQ(p.creaseRepeat, 4);
    EXPECT_TRUE(p.creaseExtraOn);
    EXPECT_EQ(p.creaseExtra, 1);
    EXPECT_EQ(p.minRepeat, 0);
    EXPECT_EQ(p.maxRepeat, 15);
    EXPECT_EQ(p.overlapGroups, 0);
    EXPECT_EQ(p.noiseFilter, 0);
    EXPECT_TRUE(p.fineInterpolation);
    EXPECT_EQ(p.color.source, 0);
    EXPECT_EQ(p.color.customColor[0], 1.0f);
    EXPECT_EQ(p.color.customColor[1], 1.0f);
    EXPECT_EQ(p.color.customColor[2], 1.0f);
    EXPECT_EQ(p.color.paletteEntry, -1);
    EXPECT_FALSE(p.color.useVertexColor);
    EXPECT_EQ(p.contour, LFaceContourParams{});
    EXPECT_EQ(p.contour.channel, 1);
    EXPECT_EQ(p.contour.steps, 8);
    EXPECT_EQ(p.contour.maxAt, 1.0);
    EXPECT_TRUE(p.allowSoftblank);

    // Set 1 differs in the colour source alone; SetDefaults keeps the colour part's own fields.
    LFaceLaserParams q;
    q.layer = 5;
    q.edgeKinds = 0;
    q.contour.steps = 99;
    q.color.Set(3, 0.5f, 0.25f, 0.0f, 2, 5, true);
    // Layer, edge kinds and contour steps go back to their defaults, while the colour part loses
    // nothing but its source. The palette entry 37 is what Set made of palette 2 and index 5: 2 *
    // 16 + 5.
    q.SetDefaults(1);
    EXPECT_EQ(q.color.source, 6);
    EXPECT_EQ(q.color.customColor[0], 0.5f);
    EXPECT_EQ(q.color.paletteEntry, 37);
    EXPECT_TRUE(q.color.useVertexColor);
    // SetDefaults left the colour part as Set filled it, so it is put back by hand before the
    // comparison with p. The third component is left at 0.0 where p has 1.0, and the sets still
    // compare equal, because the custom colour does not count while the source is 0.
    q.color.source = 0;
    q.color.customColor[0] = 1.0f;
    q.color.customColor[1] = 1.0f;
    q.color.paletteEntry = -1;
    q.color.useVertexColor = false;
    EXPECT_EQ(q.layer, 0);
    EXPECT_EQ(q.edgeKinds, 0x507E);
    EXPECT_EQ(q.contour.steps, 8);
    EXPECT_TRUE(q == p);
    q.SetDefaults(7);
    EXPECT_EQ(q.color.source, 0) << "any set but 1 takes the defaults of set 0";
}

// Pairs that differ in one place: whether the two sets draw the same lines.
TEST(LFaceLaserParamsTest, EqualityPairs) {
    using Change = std::function<void(LFaceLaserParams&)>;
    struct Row {
        const char* name;
        Change both;  // applied to both records first
        Change other; // applied to the second record only
        bool equal;
    };
    // Dependent fields come in groups: first with their switch off, where a difference must not
    // count, then with it on, where it must. The contour shift of 1e-12 shows that doubles are
    // compared exactly, without a tolerance.
    const Row rows[] = {
        {"the layer", nullptr, [](auto& p) { p.layer = 3; }, true},
        {"the merge switch", nullptr, [](auto& p) { p.mergeLayer = false; }, true},
        {"the vertex-colour switch", nullptr, [](auto& p) { p.color.useVertexColor = true; }, true},
        {"the edge kinds", nullptr, [](auto& p) { p.edgeKinds |= LFaceLaserParams::kAll; }, false},
        {"the priority", nullptr, [](auto& p) { p.isectPriority = 1; }, false},
        {"soft blanking", nullptr, [](auto& p) { p.allowSoftblank = false; }, false},
        {"the repeat at creases, both off", nullptr, [](auto& p) { p.creaseRepeat = 9; }, true},
        {"the repeat at creases, both on", [](auto& p) { p.creaseRepeatOn = true; },
         [](auto& p) { p.creaseRepeat = 9; }, false},
        {"the repeat switch", nullptr, [](auto& p) { p.creaseRepeatOn = true; }, false},
        {"the extra, repeats off", nullptr, [](auto& p) { p.creaseExtra = 3; }, true},
        {"the extra, repeats on", [](auto& p) { p.creaseRepeatOn = true; },
         [](auto& p) { p.creaseExtra = 3; }, false},
        {"the extra, repeats on and extra off",
         [](auto& p) {
             // The extra counts only with both switches on. It is on by default, so this row has
             // to turn it off.
             p.creaseRepeatOn = true;
             p.creaseExtraOn = false;
         },
         [](auto& p) { p.creaseExtra = 3; }, true},
        {"the custom colour, material source", nullptr,
         [](auto& p) { p.color.customColor[1] = 0.5f; }, true},
        {"the custom colour, custom source", [](auto& p) { p.color.source = 3; },
         [](auto& p) { p.color.customColor[1] = 0.5f; }, false},
        {"the palette entry, custom source", [](auto& p) { p.color.source = 3; },
         [](auto& p) { p.color.paletteEntry = 12; }, true},
        {"the palette entry, palette source", [](auto& p) { p.color.source = 4; },
         [](auto& p) { p.color.paletteEntry = 12; }, false},
        {"the colour source", nullptr, [](auto& p) { p.color.source = 5; }, false},
        {"the contour steps, no contours", nullptr, [](auto& p) { p.contour.steps = 3; }, true},
        {"the contour steps, contours", [](auto& p) { p.edgeKinds |= LFaceLaserParams::kContour; },
         [](auto& p) { p.contour.steps = 3; }, false},
        {"the contour shift, contours", [](auto& p) { p.edgeKinds |= LFaceLaserParams::kContour; },
         [](auto& p) { p.contour.shift = 1e-12; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LFaceLaserParams a;
        // Rows without a common change hold an empty function, and calling one would throw.
        if (row.both) {
            row.both(a);
        }
        // Copied after the common change, so that a and b differ in nothing but what the second
        // change does.
        LFaceLaserParams b = a;
        row.other(b);
        EXPECT_EQ(a == b, row.equal);
        // Asked both ways round, since a comparison that reads a switch from one side only could
        // give two answers.
        EXPECT_EQ(b == a, row.equal);
    }
}

TEST(LFaceLaserParamsTest, ColorSetClampsEveryPart) {
    // NaN fails every ordered comparison, so a clamp made of plain less-than tests can let it
    // through; the second row wants 0 for it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        int source;
        float red, green, blue;
        int palette, index;
        int wantSource;
        float wantRed, wantGreen, wantBlue;
        int wantEntry;
    };
    // A source outside 0 to 7 becomes 0 and is not moved to the nearest end: 8 gives 0, not 7.
    // Palette and index are clamped each on its own before they are combined, so palette 5 with
    // index 20 becomes 3 * 16 + 15 = 63, and -2 with -1 becomes 0.
    const Row rows[] = {
        {7, 0.25f, 0.5f, 0.75f, 2, 5, 7, 0.25f, 0.5f, 0.75f, 37},
        {8, -0.5f, 2.0f, nan, 5, 20, 0, 0.0f, 1.0f, 0.0f, 63},
        {-1, 1.0f, 0.0f, 0.0f, -2, -1, 0, 1.0f, 0.0f, 0.0f, 0},
        {4, 0.0f, 0.0f, 1.0f, 3, 15, 4, 0.0f, 0.0f, 1.0f, 63},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "source " << row.source << ", palette " << row.palette
                                        << ", index " << row.index);
        LFaceColorParams color;
        color.Set(row.source, row.red, row.green, row.blue, row.palette, row.index, true);
        EXPECT_EQ(color.source, row.wantSource);
        EXPECT_EQ(color.customColor[0], row.wantRed);
        EXPECT_EQ(color.customColor[1], row.wantGreen);
        EXPECT_EQ(color.customColor[2], row.wantBlue);
        EXPECT_EQ(color.paletteEntry, row.wantEntry);
        EXPECT_TRUE(color.useVertexColor);
    }
}

} // namespace
