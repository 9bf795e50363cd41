// The built passes. Each entry names a pass and the function that runs it with the arguments of
// its call site; every pass has its entry, in the order of LCvtPass, each with a function. What
// a pass's function makes of the parameters before the pass runs (MakeRecombinerSetup, the
// optimiser loop RunPathOptimizer) stands beside that function.

#include "conversion/engine/CvtPassTable.h"

#include "conversion/passes/AnchorsByAngle.h"
#include "conversion/passes/AnimationCorrelation.h"
#include "conversion/passes/ClosedContourOverlap.h"
#include "conversion/passes/Dots.h"
#include "conversion/passes/FindOverlaps.h"
#include "conversion/passes/LCvtClock.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LPathOptimizer.h"
#include "conversion/passes/LRecombiner.h"
#include "conversion/passes/MinimumOutputPoints.h"
#include "conversion/passes/OrientationAndSmoothing.h"
#include "conversion/passes/RemoveOverlaps.h"
#include "conversion/passes/ScalingAndClipping.h"
#include "conversion/passes/ScannerSimulationAnchors.h"
#include "conversion/passes/SmartInterpolation.h"
#include "conversion/passes/SoftBlanking.h"
#include "conversion/passes/StrokeOrder.h"
#include "conversion/passes/ThinningAndStraightening.h"
#include "conversion/passes/TouchUpBlanks.h"
#include "conversion/picture/LPic.h"
#include "conversion/record/LCvtPars.h"
#include "system/base/XRef.h"
#include "system/tasks/SysTime.h"

#include <cstddef>

namespace {

int32_t RunMapBlackToBlanking(LCvtPassCall& call) {
    // The threshold is shared with the mapping of black to white.
    return call.picture.MapBlackToBlanking(call.context.o_map_black_to_white_thresh);
}

int32_t RunScale(LCvtPassCall& call) {
    return Scale(call.picture, call.args.factor);
}

int32_t RunClipToBox(LCvtPassCall& call) {
    const LCvtClipBox& box = call.clipBox;
    if (!ClipToBox(call.picture, box.xmin, box.xmax, box.ymin, box.ymax, -kOpenBoxBound,
                   kOpenBoxBound)) {
        // The picture is still unclipped: it would drive the scanner outside the box.
        call.context.GetError().SetOutOfMemory();
        call.abandon = true;
        return 0;
    }
    return call.picture.GetCount();
}

} // namespace

LRecombinerSetup MakeRecombinerSetup(const LCvtPars& p, int32_t run, bool vector,
                                     bool second) noexcept {
    LRecombinerSetup setup;
    if (run == kRecombineOverlap) {
        setup.mode = 1;
        setup.keepStrokes = false;
        setup.distance = p.o_overlap_recombine_epsilon;
        setup.minAngle = p.o_overlap_recombine_minangle;
        setup.ignoreColor = p.o_overlap_recombine_ign_color;
        setup.colorTolerance = p.o_overlap_recombine_color_tol;
        setup.checkGroup = p.o_check_grp && p.o_overlap_recombine_check_grp;
        setup.strictEdgeKind = true;
        setup.checkSourceTags = vector && second && p.o_hidden_line;
    } else {
        const bool keep = run == kRecombineSecond || run == kRecombineIgnoreColor;
        const bool useSecond =
            run == kRecombineSecond || (run == kRecombineIgnoreColor && p.o_recombine2);
        setup.mode = run == kRecombineIgnoreColor ? 0 : 2;
        setup.keepStrokes = keep;
        setup.distance = useSecond ? p.o_recombine2_epsilon : p.o_recombine_epsilon;
        setup.minAngle = useSecond ? p.o_recombine2_minangle : p.o_recombine_minangle;
        setup.ignoreColor = run == kRecombineIgnoreColor && p.o_recombine_ignore_color;
        setup.colorTolerance = p.o_recombine_color_tolerance;
        setup.checkGroup = p.o_check_grp && p.o_recombine_check_grp;
        setup.strictEdgeKind = false;
        setup.checkSourceTags = false;
    }
    setup.checkEdgeKind = p.o_max_recombine_edge_type;
    setup.check3dAngle = p.o_max_recombine_3d_angle;
    setup.use3dDepth = p.o_max_recombine_3d_dist;
    setup.depthWeight = p.o_max_recombine_3d_epsilon;
    return setup;
}

namespace {

int32_t RunRecombine(LCvtPassCall& call) {
    LCvtCtx& c = call.context;
    XRef<LRecombiner> block;
    LRecombiner* recombiner = AllocRecombiner(block, c);
    if (recombiner == nullptr) {
        c.GetError().SetOutOfMemory();
        call.abandon = true;
        return 0;
    }
    // Without memory for the ends or the result the picture stays as it was: its strokes are
    // not joined, but it can go out.
    if (!recombiner->Setup(call.picture,
                           MakeRecombinerSetup(c, call.args.mode, call.vector, call.second))) {
        c.GetError().SetOutOfMemory();
        return 0;
    }
    const int32_t joins = recombiner->Run();
    if (c.IsAborted()) {
        // The pipeline drops the picture.
        return joins;
    }
    if (!recombiner->GetResult(call.picture)) {
        c.GetError().SetOutOfMemory();
        return 0;
    }
    return joins;
}

int32_t RunTouchUpBlanks(LCvtPassCall& call) {
    const int32_t joins = TouchUpBlanks(call.picture, call.context);
    if (joins < 0) {
        // The strokes stay apart; the picture can go out.
        call.context.GetError().SetOutOfMemory();
        return 0;
    }
    return joins;
}

int32_t RunToDot(LCvtPassCall& call) {
    int32_t dots = 0;
    int32_t deleted = 0;
    if (!ToDot(call.picture, call.context, dots, deleted)) {
        // The picture stays as the phase that ran short found it.
        call.context.GetError().SetOutOfMemory();
    }
    return dots;
}

int32_t RunDistanceThin(LCvtPassCall& call) {
    const int32_t dropped =
        DistanceThin(call.picture, call.context, call.context.o_dist_thin_epsilon);
    if (dropped < 0) {
        // The picture stays unthinned.
        call.context.GetError().SetOutOfMemory();
        return 0;
    }
    return dropped;
}

int32_t RunStraighten(LCvtPassCall& call) {
    const LCvtCtx& c = call.context;
    const double epsilon =
        call.args.mode == kStraightenLate ? c.o_straighten_late_epsilon : c.o_straighten_epsilon;
    const int32_t removed =
        Straighten(call.picture, call.args.mode, c, epsilon, c.o_straighten_ignore_color,
                   c.o_straighten_color_tol, c.o_straighten_color_mindist);
    if (removed < 0) {
        // The picture stays unstraightened.
        call.context.GetError().SetOutOfMemory();
        return 0;
    }
    return removed;
}

int32_t RunKeepRight(LCvtPassCall& call) {
    return KeepRight(call.picture, call.context);
}

int32_t RunSmooth(LCvtPassCall& call) {
    // Without memory for the step's copy the picture stays unsmoothed, which can still go out.
    if (!Smooth(call.picture, call.context)) {
        call.context.GetError().SetOutOfMemory();
    }
    return 0;
}

int32_t RunDeanchorByAngle(LCvtPassCall& call) {
    const LCvtCtx& c = call.context;
    return DeanchorByAngle(call.picture, c, c.o_deanchor_angle, c.o_deanchor_minlen,
                           c.o_deanchor_repeat);
}

int32_t RunAnchor3DByAngle(LCvtPassCall& call) {
    const LCvtCtx& c = call.context;
    return Anchor3DByAngle(call.picture, c, c.o_anchor3d_a0_angle, c.o_anchor3d_a0_repeat);
}

int32_t RunAnchorByAngle(LCvtPassCall& call) {
    const LCvtCtx& c = call.context;
    const int32_t i = call.args.index;
    if (i < 0 || i >= static_cast<int32_t>(std::size(c.anchor_a_angle))) {
        return 0;
    }
    return AnchorByAngle(call.picture, c, *c.anchor_a_angle[i], *c.anchor_a_minlen[i],
                         *c.anchor_a_repeat[i]);
}

int32_t RunAnchorByScannerSimulation(LCvtPassCall& call) {
    const LCvtCtx& c = call.context;
    const int32_t i = call.args.index;
    if (i < 0 || i >= static_cast<int32_t>(std::size(c.anchor_s_h))) {
        return 0;
    }
    int32_t tooLong = 0;
    const int32_t added =
        AnchorByScannerSimulation(call.picture, c, *c.anchor_s_h[i], *c.anchor_s_l[i],
                                  *c.anchor_s_r[i], *c.anchor_s_r[i], &tooLong);
    if (tooLong > 0) {
        // Not a failure: those strokes keep the anchors they had, and the picture goes out.
        call.context.GetError().SetMessage(
            XAString<char>::Format(kScanSimCapNotice, tooLong).CStr(), 0);
    }
    if (added < 0) {
        // The strokes anchored so far keep their repeats; the picture can go out.
        call.context.GetError().SetOutOfMemory();
        return 0;
    }
    return added;
}

int32_t RunClampRepeats(LCvtPassCall& call) {
    return ClampRepeats(call.picture);
}

int32_t RunReshuffleClosedContours(LCvtPassCall& call) {
    return ReshuffleClosedContours(call.picture, call.context);
}

int32_t RunListStrokesByGroup(LCvtPassCall& call) {
    const int32_t groups = ListStrokesByGroup(call.picture, call.context);
    if (groups < 0) {
        // The picture keeps its order; the optimiser then keeps each run of a group together.
        call.context.GetError().SetOutOfMemory();
        return 0;
    }
    return groups;
}

// The round argument of every round of the second path optimisation.
constexpr int32_t kSecondOptimizerRound = 10;

} // namespace

int32_t RunPathOptimizer(LCvtPathOptimizerInterface& optimizer, LPic& picture,
                         const LCvtCtx& context, int32_t mode, LCvtClockInterface& clock) {
    if (!optimizer.Load(picture)) {
        return 0;
    }
    double current = optimizer.GetCost();
    int32_t fails = 0;
    const int32_t start = clock.GetTicks();
    int32_t rounds = 0;
    do {
        const double before = current;
        optimizer.Round(mode == kOptimizeSecond ? kSecondOptimizerRound : rounds);
        ++rounds;
        current = optimizer.GetCost();
        if (current < before * context.o_optimize_improvement) {
            fails = 0;
        } else {
            ++fails;
        }
    } while (fails < context.o_optimize_fails &&
             TickDiff(clock.GetTicks(), start) < context.o_optimize_timeout &&
             !context.IsAborted());
    picture = optimizer.GetResult();
    return rounds;
}

namespace {

int32_t RunOptimizePath(LCvtPassCall& call) {
    LPathOptimizer optimizer(call.context, call.clock);
    const int32_t rounds =
        RunPathOptimizer(optimizer, call.picture, call.context, call.args.mode, call.clock);
    if (optimizer.IsOutOfMemory()) {
        // The picture stays in the order it came in.
        call.context.GetError().SetOutOfMemory();
    }
    return rounds;
}

int32_t RunReshufflePicture(LCvtPassCall& call) {
    return ReshufflePicture(call.picture, call.context);
}

int32_t RunSortToReference(LCvtPassCall& call) {
    if (!SortToReference(call.picture, call.context)) {
        // The picture keeps its order.
        call.context.GetError().SetOutOfMemory();
    }
    return 0;
}

int32_t RunMatchPreviousFrame(LCvtPassCall& call) {
    const LCvtCtx& c = call.context;
    const LPic* previous = c.GetPreviousPicture().Get();
    if (!IsSimilarPointCount(call.picture, previous, c.o_animation_pcnt_min,
                             c.o_animation_pcnt_tol)) {
        return 0;
    }
    return MatchPreviousFrame(call.picture, c, previous, c.o_animation_korr_max_grp,
                              c.o_animation_maxdist_d, c.o_animation_epsilon_grp,
                              c.o_animation_epsilon_pts, c.o_animation_korr_thresh)
               ? 1
               : 0;
}

int32_t RunClosedContourOverlap(LCvtPassCall& call) {
    const LContourOverlapMode mode =
        call.args.mode == 1 ? LContourOverlapMode::Overlap : LContourOverlapMode::EndsOnly;
    const int32_t treated = ClosedContourOverlap(call.picture, mode, call.context);
    if (treated < 0) {
        // The strokes keep their ends as they were; the picture can go out.
        call.context.GetError().SetOutOfMemory();
        return 0;
    }
    return treated;
}

int32_t RunSmartInterpolate(LCvtPassCall& call) {
    // Either way the moves stay as long as they were, and the picture can go out.
    switch (SmartInterpolate(call.picture, LSmartInterpolation::FromPars(call.context), nullptr)) {
    case LPointGrowth::Done:
        break;
    case LPointGrowth::OverCap:
        // Not a failure: memory was not short, and trying again would give the same.
        call.context.GetError().SetMessage(kSmartInterpolationCapNotice, 0);
        break;
    case LPointGrowth::OutOfMemory:
        call.context.GetError().SetOutOfMemory();
        break;
    }
    return 0;
}

int32_t RunSoftBlank(LCvtPassCall& call) {
    const int32_t softened =
        SoftBlank(call.picture, call.context, LSoftBlankPars::FromPars(call.context));
    if (softened < 0) {
        // Every stroke end stays hard; the picture can go out.
        call.context.GetError().SetOutOfMemory();
        return 0;
    }
    return softened;
}

int32_t RunPadToMinimumPoints(LCvtPassCall& call) {
    if (!PadToMinimumPoints(call.picture, call.args.amount)) {
        // A picture below its minimum output points is drawn faster than it may be.
        call.context.GetError().SetOutOfMemory();
        call.abandon = true;
    }
    return 0;
}

int32_t RunFindOverlaps(LCvtPassCall& call) {
    return FindOverlaps(call.picture, call.context);
}

int32_t RunRemoveOverlaps(LCvtPassCall& call) {
    return RemoveOverlaps(call.picture, call.context);
}

int32_t RunCountOutputPoints(LCvtPassCall& call) {
    return call.picture.CountOutputPoints(call.context);
}

struct PassEntry {
    LCvtPass pass;
    const char* name;
    LCvtPassFunction run;
};

// Every pass in LCvtPass order.
constexpr PassEntry kPasses[] = {
    {LCvtPass::MapBlackToBlanking, "MapBlackToBlanking", &RunMapBlackToBlanking},
    {LCvtPass::Scale, "Scale", &RunScale},
    {LCvtPass::ClipToBox, "ClipToBox", &RunClipToBox},
    {LCvtPass::Recombine, "Recombine", &RunRecombine},
    {LCvtPass::FindOverlaps, "FindOverlaps", &RunFindOverlaps},
    {LCvtPass::RemoveOverlaps, "RemoveOverlaps", &RunRemoveOverlaps},
    {LCvtPass::TouchUpBlanks, "TouchUpBlanks", &RunTouchUpBlanks},
    {LCvtPass::ToDot, "ToDot", &RunToDot},
    {LCvtPass::DistanceThin, "DistanceThin", &RunDistanceThin},
    {LCvtPass::Straighten, "Straighten", &RunStraighten},
    {LCvtPass::KeepRight, "KeepRight", &RunKeepRight},
    {LCvtPass::Smooth, "Smooth", &RunSmooth},
    {LCvtPass::DeanchorByAngle, "DeanchorByAngle", &RunDeanchorByAngle},
    {LCvtPass::Anchor3DByAngle, "Anchor3DByAngle", &RunAnchor3DByAngle},
    {LCvtPass::AnchorByAngle, "AnchorByAngle", &RunAnchorByAngle},
    {LCvtPass::AnchorByScannerSimulation, "AnchorByScannerSimulation",
     &RunAnchorByScannerSimulation},
    {LCvtPass::ClampRepeats, "ClampRepeats", &RunClampRepeats},
    {LCvtPass::ReshuffleClosedContours, "ReshuffleClosedContours", &RunReshuffleClosedContours},
    {LCvtPass::ListStrokesByGroup, "ListStrokesByGroup", &RunListStrokesByGroup},
    {LCvtPass::OptimizePath, "OptimizePath", &RunOptimizePath},
    {LCvtPass::ReshufflePicture, "ReshufflePicture", &RunReshufflePicture},
    {LCvtPass::MatchPreviousFrame, "MatchPreviousFrame", &RunMatchPreviousFrame},
    {LCvtPass::SortToReference, "SortToReference", &RunSortToReference},
    {LCvtPass::ClosedContourOverlap, "ClosedContourOverlap", &RunClosedContourOverlap},
    {LCvtPass::SmartInterpolate, "SmartInterpolate", &RunSmartInterpolate},
    {LCvtPass::SoftBlank, "SoftBlank", &RunSoftBlank},
    {LCvtPass::CountOutputPoints, "CountOutputPoints", &RunCountOutputPoints},
    {LCvtPass::PadToMinimumPoints, "PadToMinimumPoints", &RunPadToMinimumPoints},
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

constexpr bool EveryPassRuns() {
    for (const PassEntry& entry : kPasses) {
        if (entry.run == nullptr) {
            return false;
        }
    }
    return true;
}
static_assert(EveryPassRuns(), "every pass has a function");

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
