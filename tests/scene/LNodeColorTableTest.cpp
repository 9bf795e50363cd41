/*
 * Checks how the colour of a node's line is looked up. For each table row a node is set up with or
 * without a material, Build writes its colours into the geometry's colour array, and a lookup then
 * asks for one colour part and material id. Build has to come first, and a lookup changes the
 * table's cache, so an earlier lookup can decide what a later one returns. The other tests check
 * that a rebuild drops that cache and how float material colours turn into integer channels.
 */
#include "scene/LNodeColorTable.h"

#include "platform/host/Material.h"
#include "platform/host/Node.h"
#include "scene/LRenderGeometry.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

LZdvXColor Rgb(int32_t r, int32_t g, int32_t b) {
    LZdvXColor c;
    c.SetRGB(r, g, b);
    return c;
}

LFaceColorParams Source(int32_t source) {
    LFaceColorParams c;
    c.source = source;
    return c;
}

LFaceColorParams Custom(float r, float g, float b) {
    LFaceColorParams c;
    c.source = kColorCustom;
    c.customColor[0] = r;
    c.customColor[1] = g;
    c.customColor[2] = b;
    return c;
}

LFaceColorParams Palette(int32_t entry) {
    LFaceColorParams c;
    c.source = kColorPalette;
    c.paletteEntry = entry;
    return c;
}

// The palette index is compared too, so a colour with the right channels but the wrong index still
// fails.
void ExpectColor(const LZdvXColor& actual, const LZdvXColor& expected) {
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
    EXPECT_EQ(actual.paletteIndex, expected.paletteIndex);
}

/// A multi material whose three sub-materials have the diffuse colours (64, 0, 0), (0, 64, 0)
/// and (0, 0, 64) in bytes, ambient a quarter and specular half of that.
MultiMtl* ThreeSubMaterials() {
    auto* multi = new MultiMtl();
    multi->SetNumSubMtls(3);
    for (int i = 0; i < 3; ++i) {
        auto* sub = new StdMtl();
        // 0.25 scales to 64 (0.25 * 256). Ambient is then 0.0625, which is 16, and specular 0.5,
        // which is 128, so the three kinds cannot be mistaken for one another.
        const float v = 0.25f;
        // Only the channel with the slot's own number is lit, so a lookup in the wrong slot shows
        // up as the wrong channel.
        sub->diffuse = Color(i == 0 ? v : 0.0f, i == 1 ? v : 0.0f, i == 2 ? v : 0.0f);
        sub->ambient = sub->diffuse * 0.25f;
        sub->specular = sub->diffuse * 2.0f;
        multi->SetSubMtl(i, sub);
    }
    return multi;
}

// Every way a line's base colour is found. After a row's lookup before (which the cache
// remembers) the tables are overwritten with `kPoison`, so the row shows whether its answer came
// from the cache or from the tables.
TEST(LNodeColorTableTest, LineColourBySourceMaterialAndCache) {
    const LZdvXColor kPoison = Rgb(1, 2, 3);
    enum class Material { None, ThreeSubs };
    struct Case {
        const char* name;
        Material material;
        bool allocationFails;
        // Empty means a cold cache and untouched tables. In the custom and palette rows that have
        // a lookup here, source and id equal those of the main lookup, so the cache must also
        // compare the custom colour or palette entry; otherwise red would come back for green.
        std::optional<std::pair<LFaceColorParams, int32_t>> before;
        LFaceColorParams c;
        // The slot is this id modulo the slot count, taken unsigned. With three slots, 7 gives 1,
        // and -2 becomes 4294967294, which gives 2; a signed remainder would be -2, outside the
        // table.
        int32_t m;
        LZdvXColor expected;
        // One slot without a material, three for the multi material; the count holds even when the
        // tables could not be allocated.
        int32_t slotCount;
    };
    LZdvXColor entry37;
    entry37.SetPaletteIndex64(37);
    // Id 4 also falls on slot 1 (4 modulo 3), so the cache may answer it. Id 2 or another source
    // may not be answered from this entry.
    const std::pair<LFaceColorParams, int32_t> diffuseOf1{Source(kColorMaterialDiffuse), 1};
    // clang-format off
    const Case cases[] = {
        // name, material, allocation fails, lookup before, colour part, material id; colour, slots
        {"no material: the wire colour", Material::None, false, std::nullopt,
         Source(kColorMaterialDiffuse), 0, Rgb(0x99, 0x66, 0x33), 1},
        {"no material: ambient is the wire colour", Material::None, false, std::nullopt,
         Source(kColorMaterialAmbient), 5, Rgb(0x99, 0x66, 0x33), 1},
        {"no material, shaded source: the diffuse table", Material::None, false, std::nullopt,
         Source(kColorShaded), 0, Rgb(0x99, 0x66, 0x33), 1},
        {"three sub-materials: id 7 is slot 1", Material::ThreeSubs, false, std::nullopt,
         Source(kColorMaterialDiffuse), 7, Rgb(0, 64, 0), 3},
        {"three sub-materials: specular of id 2", Material::ThreeSubs, false, std::nullopt,
         Source(kColorMaterialSpecular), 2, Rgb(0, 0, 128), 3},
        {"id 4 after id 1: from the cache", Material::ThreeSubs, false, diffuseOf1,
         Source(kColorMaterialDiffuse), 4, Rgb(0, 64, 0), 3},
        {"id 2 after id 1: from the tables", Material::ThreeSubs, false, diffuseOf1,
         Source(kColorMaterialDiffuse), 2, kPoison, 3},
        {"another source after id 1: from the tables", Material::ThreeSubs, false, diffuseOf1,
         Source(kColorMaterialAmbient), 1, kPoison, 3},
        {"negative id: an unsigned remainder", Material::ThreeSubs, false, std::nullopt,
         Source(kColorMaterialDiffuse), -2, Rgb(0, 0, 64), 3},
        {"custom (1, 0.5, 0)", Material::None, false, std::nullopt,
         Custom(1.0f, 0.5f, 0.0f), 0, Rgb(255, 128, 0), 1},
        {"custom after another custom colour", Material::None, false,
         std::make_pair(Custom(1.0f, 0.0f, 0.0f), 0), Custom(0.0f, 1.0f, 0.0f), 0,
         Rgb(0, 255, 0), 1},
        {"palette entry 37", Material::None, false, std::nullopt, Palette(37), 0, entry37, 1},
        {"palette entry after another", Material::None, false,
         std::make_pair(Palette(36), 0), Palette(37), 0, entry37, 1},
        {"source 9: white", Material::ThreeSubs, false, std::nullopt, Source(9), 0,
         Rgb(255, 255, 255), 3},
        {"tables not allocated: white", Material::ThreeSubs, true, std::nullopt,
         Source(kColorMaterialDiffuse), 1, Rgb(255, 255, 255), 3},
        {"tables not allocated: custom still", Material::None, true, std::nullopt,
         Custom(0.0f, 0.0f, 1.0f), 0, Rgb(0, 0, 255), 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        INode node;
        // The wire colour keeps red in its lowest byte: 0x00336699 is red 0x99, green 0x66, blue
        // 0x33.
        node.SetWireColor(0x00336699);
        if (c.material == Material::ThreeSubs) {
            node.SetMtl(ThreeSubMaterials());
        }
        LRenderGeometry geometry;
        LNodeColorTable table;
        if (c.allocationFails) {
            // The limit ends with this block, so only Build runs without memory and the lookups
            // below run normally.
            ScopedAllocationLimit none(0);
            table.Build(geometry, &node);
        } else {
            table.Build(geometry, &node);
        }
        EXPECT_EQ(table.slotCount, c.slotCount);
        // Index 0 means that there are no tables, which is why the overwriting loop below starts
        // at 1.
        EXPECT_EQ(table.firstDiffuse == 0, c.allocationFails);
        if (c.before) {
            // Called only to fill the cache; it must run before the tables are overwritten.
            static_cast<void>(GetCachedLineColor(table, c.before->first, c.before->second));
            for (int32_t i = 1; i < geometry.colors.GetCount(); ++i) {
                geometry.colors[i] = kPoison;
            }
        }
        ExpectColor(GetCachedLineColor(table, c.c, c.m), c.expected);
        // The cache keeps the id as it was passed, not the reduced slot: after a lookup of 7 it
        // holds 7, not 1. It is updated on a cache hit and without tables as well.
        EXPECT_EQ(table.cachedSlot, c.m);
    }
}

// The tables are rebuilt for every frame: a colour cached for the node in an earlier frame never
// answers the first lookup of the next one.
TEST(LNodeColorTableTest, BuildForgetsTheEarlierFramesCache) {
    INode node;
    node.SetWireColor(0x000000FF);
    LRenderGeometry geometry;
    LNodeColorTable table;
    table.Build(geometry, &node);
    // This lookup leaves red in the cache under the same source and id that the second frame asks
    // for, so a stale entry would return red instead of blue.
    ExpectColor(GetCachedLineColor(table, Source(kColorMaterialDiffuse), 0), Rgb(255, 0, 0));

    node.SetWireColor(0x00FF0000);
    geometry.Clear();
    table.Build(geometry, &node);
    ExpectColor(GetCachedLineColor(table, Source(kColorMaterialDiffuse), 0), Rgb(0, 0, 255));
}

TEST(LNodeColorTableTest, MaterialSlotColourScalesBy256AndClamps) {
    StdMtl material;
    // 1.0 gives 256 and is clamped to 255, 0.5 gives 128, and the negative channel is clamped to
    // 0.
    material.diffuse = Color(1.0f, 0.5f, -0.25f);
    material.ambient = Color(2.0f, 0.999f, 0.0f);
    ExpectColor(MaterialSlotColor(LMaterialColorKind::Diffuse, &material, 0, 0), Rgb(255, 128, 0));
    ExpectColor(MaterialSlotColor(LMaterialColorKind::Ambient, &material, 0, 0), Rgb(255, 255, 0));
    // Without a material the third argument, the wire colour, is the answer even for specular.
    ExpectColor(MaterialSlotColor(LMaterialColorKind::Specular, nullptr, 0x00203040, 0),
                Rgb(0x40, 0x30, 0x20));
}

} // namespace
