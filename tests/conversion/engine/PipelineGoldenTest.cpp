// The whole conversion pipeline on renderer-like pictures, pinned: a wireframe and a silhouette
// picture (two-point strokes with shared ends, edges listed twice, crossings) are converted frame
// after frame with each default parameter set, the program's random generator reset and a clock
// that stands still, and the converted pictures must equal the files in golden/ point for point,
// every coordinate to the last bit.
//
// A change that is meant to change the converted pictures regenerates the files, on one command
// line from the top folder:
//
//     VP_REGENERATE_GOLDEN=1 build/test/tests/conversion/conversion_tests
//         --gtest_filter='*PipelineGolden*'
//
// and the diff of golden/ then shows what the change did; review it before committing.

#include "conversion/LCvtPars.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/archive/CError.h"
#include "system/files/Random.h"
#include "system/files/XAFsName.h"
#include "tests/conversion/engine/PipelinePictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace pp = pipeline_pictures;

// The frames of one golden case: the picture turned a little from frame to frame.
using FrameMaker = LPic (*)(double turn);

struct GoldenCase {
    const char* name;
    FrameMaker frame;
    // 0 "Real-time Parameters", 1 "Render Parameters".
    int32_t set;
};

LPic WireframeFrame(double turn) {
    return pp::WireframePicture(8, 0.3 + turn);
}

LPic SilhouetteFrame(double turn) {
    return pp::SilhouettePicture(12, 0.2 + turn);
}

constexpr int32_t kFrames = 2;

constexpr const char* kColumns =
    "# x y z red green blue palette repeat blank second group passFlags priority flags "
    "attributes offMark onMark\n";

// One line per point: position, colour, repeat, flags, group, pass flags, priority, flag word,
// attributes and marks; doubles with 17 digits, which read back to the same bits.
std::string Describe(const LPic& pic, int32_t frame) {
    std::ostringstream text;
    text << "frame " << frame << " points " << pic.GetCount() << " estimate "
         << pic.GetPointEstimate() << "\n";
    for (const LPicPoint& p : pic) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "%.17g %.17g %.17g %d %d %d %d %d %d %d %d %d %d %u %u %d %d\n", p.x, p.y,
                      p.z, p.color.r, p.color.g, p.color.b, p.color.paletteIndex, p.repeat,
                      p.blank ? 1 : 0, p.secondFlag ? 1 : 0, p.group, p.passFlags, p.reserved,
                      p.flags, p.attributes, p.softBlankOffMark ? 1 : 0, p.softBlankOnMark ? 1 : 0);
        text << line;
    }
    return text.str();
}

std::string GoldenPath(const GoldenCase& c) {
    return std::string(VP_SOURCE_DIR) + "/tests/conversion/engine/golden/" + c.name + ".txt";
}

bool Regenerating() {
    const char* value = std::getenv("VP_REGENERATE_GOLDEN");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class PipelineGoldenTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(PipelineGoldenTest, ConvertedPicturesMatch) {
    const GoldenCase& c = GetParam();
    LCvtCtxResult ctx;
    ctx.Assign(pp::DefaultSet(c.set), LCvtPars::AllGroups);
    pp::SteppingCvtClock clock;
    LCvtJobEnvironment env;
    env.clock = &clock;
    ResetRandom();
    std::string actual = "# The pipeline's golden frames of " + std::string(c.name) +
                         " (PipelineGoldenTest.cpp says how to regenerate them).\n" + kColumns;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const LPic input = c.frame(0.02 * frame);
        const CError error = ConvertAndOutput(ctx, input, XAFsName<char>(), env);
        ASSERT_FALSE(error.IsError()) << error.GetErrorText().CStr();
        ASSERT_TRUE(ctx.GetResultPicture());
        actual += Describe(*ctx.GetResultPicture(), frame);
    }

    const std::string path = GoldenPath(c);
    if (Regenerating()) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        ASSERT_TRUE(out.good()) << "cannot write " << path;
        std::printf("wrote %s\n", path.c_str());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no golden file " << path
                           << "; VP_REGENERATE_GOLDEN=1 makes it (PipelineGoldenTest.cpp)";
    std::ostringstream expected;
    expected << in.rdbuf();
    const std::vector<std::string> want = Lines(expected.str());
    const std::vector<std::string> got = Lines(actual);
    for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << path << ":" << i + 1 << " is the first line that differs";
    }
    ASSERT_EQ(got.size(), want.size()) << path << ": the number of lines differs";
}

const GoldenCase kGoldenCases[] = {
    {"WireframeRealTime", WireframeFrame, 0},
    {"WireframeRender", WireframeFrame, 1},
    {"SilhouetteRealTime", SilhouetteFrame, 0},
    {"SilhouetteRender", SilhouetteFrame, 1},
};

INSTANTIATE_TEST_SUITE_P(RendererPictures, PipelineGoldenTest, testing::ValuesIn(kGoldenCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
