#include "preview/LSuperPreviewPars.h"
#include "tests/preview/SuperPreviewRegistryTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

class LSuperPreviewParsOpenGlTest : public SuperPreviewRegistryFixture {
protected:
    void SetUp() override {
        SuperPreviewRegistryFixture::SetUp();
        Globals().GetRegistryBasePath() = kPreviewBasePath;
    }

    // A record whose six switches are the opposite of their defaults.
    static LSuperPreviewPars FlippedSwitches() {
        LSuperPreviewPars pars;
        for (const OpenGlSwitchName& s : kOpenGlSwitchNames) {
            pars.*s.field = !(pars.*s.field);
        }
        return pars;
    }
};

// The six are written in their order, as DWORDs 0 and 1, into "OpenGL" below the base path, and
// read back into a record at the defaults.
TEST_F(LSuperPreviewParsOpenGlTest, WritesAllSixInOrderAndReadsThemBack) {
    const LSuperPreviewPars written = FlippedSwitches();
    EXPECT_TRUE(written.WriteOpenGlDefaults());
    EXPECT_EQ(m_store->Calls("create "), std::vector<std::string>{std::string(LRegKey::kStorePath) +
                                                                  "\\" + kPreviewOpenGlKey});
    EXPECT_EQ(m_store->Calls("set "),
              (std::vector<std::string>{"ForceGeneric", "EnhancedLines", "EnhancedLinesBeam",
                                        "BeamProfile", "PolygonSmooth", "Fog3d"}));
    for (const OpenGlSwitchName& s : kOpenGlSwitchNames) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(StoredValue(kPreviewOpenGlKey, s.name), written.*s.field ? 1 : 0);
    }

    LSuperPreviewPars read;
    EXPECT_TRUE(read.ReadOpenGlDefaults());
    EXPECT_EQ(m_store->Calls("query "),
              (std::vector<std::string>{"ForceGeneric", "EnhancedLines", "BeamProfile",
                                        "PolygonSmooth", "Fog3d", "EnhancedLinesBeam"}));
    EXPECT_TRUE(DifferingRows(read, written).empty());
    EXPECT_TRUE(FlippedSwitches().LoadOpenGlDefaults());
}

// The five required values stop the reading where one is missing; a missing
// "EnhancedLinesBeam" only switches its field off. Any value other than 0 reads as true.
TEST_F(LSuperPreviewParsOpenGlTest, ReadingStopsAtTheFirstMissingRequiredValue) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> stored;
        bool result;
        // The switches expected in a record that starts with all six true.
        bool forceGeneric, enhancedLines, beamProfile, polygonSmooth, fog3d, enhancedLinesBeam;
    };
    const Case cases[] = {
        {"all six",
         {{"ForceGeneric", 0},
          {"EnhancedLines", 7},
          {"BeamProfile", 0},
          {"PolygonSmooth", 0},
          {"Fog3d", -1},
          {"EnhancedLinesBeam", 0}},
         true,
         false,
         true,
         false,
         false,
         true,
         false},
        {"EnhancedLinesBeam missing",
         {{"ForceGeneric", 1},
          {"EnhancedLines", 1},
          {"BeamProfile", 1},
          {"PolygonSmooth", 1},
          {"Fog3d", 1}},
         true,
         true,
         true,
         true,
         true,
         true,
         false},
        {"BeamProfile missing",
         {{"ForceGeneric", 0},
          {"EnhancedLines", 0},
          {"PolygonSmooth", 0},
          {"Fog3d", 0},
          {"EnhancedLinesBeam", 0}},
         false,
         false,
         false,
         true,
         true,
         true,
         true},
        {"key empty", {}, false, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case under a base path of its own.
        const std::string base = std::string("case\\") + c.name;
        Globals().GetRegistryBasePath() = base.c_str();
        StoreValues((base + "\\OpenGL").c_str(), c.stored);

        LSuperPreviewPars pars = MakeChangedPars();
        for (const OpenGlSwitchName& s : kOpenGlSwitchNames) {
            pars.*s.field = true;
        }
        LSuperPreviewPars expected = pars;
        expected.o_force_generic_opengl = c.forceGeneric;
        expected.o_enhanced_lines = c.enhancedLines;
        expected.o_beam_profile = c.beamProfile;
        expected.o_polygon_smooth = c.polygonSmooth;
        expected.o_fog_3d = c.fog3d;
        expected.o_enhanced_lines_beam = c.enhancedLinesBeam;
        EXPECT_EQ(pars.ReadOpenGlDefaults(), c.result);
        EXPECT_TRUE(DifferingRows(pars, expected).empty());
    }
}

// A refused write stops the writing: the values before it stay written, the later ones are not
// tried.
TEST_F(LSuperPreviewParsOpenGlTest, AFailedWriteStopsTheSequence) {
    m_store->refusedName = "BeamProfile";
    EXPECT_FALSE(FlippedSwitches().WriteOpenGlDefaults());
    EXPECT_EQ(m_store->Calls("set "),
              (std::vector<std::string>{"ForceGeneric", "EnhancedLines", "EnhancedLinesBeam",
                                        "BeamProfile"}));
    EXPECT_EQ(StoredValue(kPreviewOpenGlKey, "EnhancedLinesBeam"), 1);
    EXPECT_EQ(StoredValue(kPreviewOpenGlKey, "BeamProfile"), std::nullopt);
}

// Without a base path neither the registry nor the record is touched.
TEST_F(LSuperPreviewParsOpenGlTest, AnEmptyBasePathTouchesNothing) {
    Globals().GetRegistryBasePath() = "";
    LSuperPreviewPars pars = FlippedSwitches();
    const LSuperPreviewPars before = pars;
    EXPECT_FALSE(pars.ReadOpenGlDefaults());
    EXPECT_FALSE(pars.LoadOpenGlDefaults());
    EXPECT_FALSE(pars.WriteOpenGlDefaults());
    EXPECT_TRUE(m_store->log.empty());
    EXPECT_TRUE(DifferingRows(pars, before).empty());
}

} // namespace
