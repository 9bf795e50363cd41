// The built passes. Each entry names a pass and the function that runs it with the arguments of
// its call site; an entry without a function is a pass the library does not have yet, which the
// pipeline skips. Building a pass means giving its entry a function here.

#include "conversion/engine/CvtPassTable.h"

#include "conversion/engine/LCvtCtx.h"
#include "conversion/passes/ScalingAndClipping.h"
#include "conversion/picture/LPic.h"

#include <cstddef>

namespace {

int32_t RunMapBlackToBlanking(LCvtPassCall& call) {
    // The threshold is shared with the mapping of black to white.
    return call.picture.MapBlackToBlanking(call.context.o_map_black_to_white_thresh);
}

int32_t RunScale(LCvtPassCall& call) {
    return call.picture.Scale(call.args.factor);
}

int32_t RunClipToBox(LCvtPassCall& call) {
    const LCvtClipBox& box = call.clipBox;
    if (!call.picture.ClipToBox(box.xmin, box.xmax, box.ymin, box.ymax, -kOpenBoxBound,
                                kOpenBoxBound)) {
        // The picture is still unclipped: it would drive the scanner outside the box.
        call.context.GetError().SetOutOfMemory();
        call.abandon = true;
        return 0;
    }
    return call.picture.GetCount();
}

int32_t RunFindOverlaps(LCvtPassCall& call) {
    return call.picture.FindOverlaps(call.context);
}

int32_t RunRemoveOverlaps(LCvtPassCall& call) {
    return call.picture.RemoveOverlaps(call.context);
}

int32_t RunCountOutputPoints(LCvtPassCall& call) {
    return call.picture.CountOutputPoints(call.context);
}

struct PassEntry {
    LCvtPass pass;
    const char* name;
    LCvtPassFunction run;
};

// Every pass in LCvtPass order; null: not built yet.
constexpr PassEntry kPasses[] = {
    {LCvtPass::MapBlackToBlanking, "MapBlackToBlanking", &RunMapBlackToBlanking},
    {LCvtPass::Scale, "Scale", &RunScale},
    {LCvtPass::ClipToBox, "ClipToBox", &RunClipToBox},
    {LCvtPass::Recombine, "Recombine", nullptr},
    {LCvtPass::FindOverlaps, "FindOverlaps", &RunFindOverlaps},
    {LCvtPass::RemoveOverlaps, "RemoveOverlaps", &RunRemoveOverlaps},
    {LCvtPass::TouchUpBlanks, "TouchUpBlanks", nullptr},
    {LCvtPass::ToDot, "ToDot", nullptr},
    {LCvtPass::DistanceThin, "DistanceThin", nullptr},
    {LCvtPass::Straighten, "Straighten", nullptr},
    {LCvtPass::KeepRight, "KeepRight", nullptr},
    {LCvtPass::Smooth, "Smooth", nullptr},
    {LCvtPass::DeanchorByAngle, "DeanchorByAngle", nullptr},
    {LCvtPass::Anchor3DByAngle, "Anchor3DByAngle", nullptr},
    {LCvtPass::AnchorByAngle, "AnchorByAngle", nullptr},
    {LCvtPass::AnchorByScannerSimulation, "AnchorByScannerSimulation", nullptr},
    {LCvtPass::ClampRepeats, "ClampRepeats", nullptr},
    {LCvtPass::ReshuffleClosedContours, "ReshuffleClosedContours", nullptr},
    {LCvtPass::ListStrokesByGroup, "ListStrokesByGroup", nullptr},
    {LCvtPass::OptimizePath, "OptimizePath", nullptr},
    {LCvtPass::ReshufflePicture, "ReshufflePicture", nullptr},
    {LCvtPass::MatchPreviousFrame, "MatchPreviousFrame", nullptr},
    {LCvtPass::SortToReference, "SortToReference", nullptr},
    {LCvtPass::ClosedContourOverlap, "ClosedContourOverlap", nullptr},
    {LCvtPass::SmartInterpolate, "SmartInterpolate", nullptr},
    {LCvtPass::SoftBlank, "SoftBlank", nullptr},
    {LCvtPass::CountOutputPoints, "CountOutputPoints", &RunCountOutputPoints},
    {LCvtPass::PadToMinimumPoints, "PadToMinimumPoints", nullptr},
};

static_assert(std::size(kPasses) == static_cast<std::size_t>(kCvtPassCount));

constexpr bool InPassOrder() {
    for (std::size_t i = 0; i < std::size(kPasses); ++i) {
        if (static_cast<std::size_t>(kPasses[i].pass) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InPassOrder(), "the entries must follow LCvtPass");

constexpr LCvtPassTable MakeBuiltTable() {
    LCvtPassTable table{};
    for (std::size_t i = 0; i < std::size(kPasses); ++i) {
        table[i] = kPasses[i].run;
    }
    return table;
}

constexpr LCvtPassTable kBuiltPasses = MakeBuiltTable();

} // namespace

const LCvtPassTable& GetBuiltCvtPasses() noexcept {
    return kBuiltPasses;
}

const char* GetCvtPassName(LCvtPass pass) noexcept {
    const auto i = static_cast<std::size_t>(pass);
    return i < std::size(kPasses) ? kPasses[i].name : "";
}
