// The conversion pass pipeline: the passes in their fixed order on the job's working picture,
// each under its switches and with the arguments of its call site, the abort flag polled after
// every pass. Which function runs a pass is the pass table's business (CvtPassTable.h).

#include "conversion/engine/ConversionPipeline.h"

#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtClock.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/engine/LDxfParser.h"
#include "system/base/XRef.h"
#include "system/tasks/SysTime.h"

#include <cmath>
#include <cstddef>

namespace {

// Runs passes through the job's pass table and remembers whether one abandoned the pipeline.
class PassRunner {
public:
    PassRunner(LPic& picture, LCvtCtx& context, const LCvtClipBox& clipBox, bool vector,
               bool second, const LCvtPassTable& passes, LCvtPassObserverInterface* observer,
               LCvtClockInterface& clock) noexcept
        : m_picture(picture), m_context(context), m_clipBox(clipBox), m_vector(vector),
          m_second(second), m_passes(passes), m_observer(observer), m_clock(clock) {}

    // Runs `pass` and returns its result.
    int32_t Run(LCvtPass pass, const LCvtPassArgs& args = {}) {
        const LCvtPassFunction run = m_passes[static_cast<std::size_t>(pass)];
        LCvtPassCall call{m_picture, m_context, args, m_clipBox, m_vector, m_second, m_clock};
        if (m_observer != nullptr) {
            m_observer->BeforePass(pass, args);
        }
        const int32_t result = run(call);
        if (m_observer != nullptr) {
            m_observer->AfterPass(pass, args);
        }
        m_abandoned = m_abandoned || call.abandon;
        return result;
    }

    // The abort check: true when the pipeline must return false now.
    [[nodiscard]] bool Stopped() const noexcept { return m_abandoned || m_context.IsAborted(); }

    // Runs `pass`, then the abort check: false when the pipeline must return false now.
    [[nodiscard]] bool Step(LCvtPass pass, const LCvtPassArgs& args = {}) {
        Run(pass, args);
        return !Stopped();
    }

private:
    LPic& m_picture;
    LCvtCtx& m_context;
    const LCvtClipBox& m_clipBox;
    bool m_vector;
    bool m_second;
    const LCvtPassTable& m_passes;
    LCvtPassObserverInterface* m_observer;
    LCvtClockInterface& m_clock;
    bool m_abandoned = false;
};

constexpr int32_t kAngleClasses = 4;
constexpr int32_t kScannerClasses = 2;
// The round argument of every round of the second path optimisation.
constexpr int32_t kSecondOptimizerRound = 10;

} // namespace

bool LDxfParser::ConvertPicture(bool vector, bool second) {
    LCvtCtx& c = *m_context;
    LPic& picture = m_picture;
    PassRunner pass(picture, c, m_clipBox, vector, second, *m_environment.passes,
                    m_environment.observer, m_clock);
    const auto count = [&picture] { return picture.GetCount(); };
    // Which of the three ordering steps has ordered the picture: at most one of the path
    // optimisation, the correlation with the previous frame and the sort to a reference point.
    bool optimised = false;
    bool grouped = false;
    bool matched = false;

    if (pass.Stopped()) {
        return false;
    }

    // Black to blanking, on the raw strokes: a black point's move goes dark before any pass
    // measures, joins or orders strokes.
    if (vector && !c.o_map_black_to_white && c.o_map_black_to_blanking) {
        pass.Run(LCvtPass::MapBlackToBlanking);
    }

    // Scale: the picture arrives centred in -1 .. 1 when auto-scaled; o_scale sizes it.
    pass.Run(LCvtPass::Scale, {.factor = c.o_scale});

    // Explicit clip, with the box that auto-scaling moved along with the picture.
    if (m_explicitClip && !pass.Step(LCvtPass::ClipToBox)) {
        return false;
    }

    // Overlap removal: parts drawn twice go, pass after pass until a pass removes nothing.
    if (c.o_overlap_removal) {
        const int32_t passes = vector ? c.o_overlap_passes_vec : c.o_overlap_passes_bmp;
        int32_t removed = 1;
        for (int32_t i = 0; removed > 0 && i < passes; ++i) {
            if (c.o_overlap_recombine &&
                !pass.Step(LCvtPass::Recombine, {.mode = kRecombineOverlap})) {
                return false;
            }
            if (c.o_overlap_isplitup && !pass.Step(LCvtPass::FindOverlaps)) {
                return false;
            }
            removed = pass.Run(LCvtPass::RemoveOverlaps);
            if (pass.Stopped()) {
                return false;
            }
        }
    }

    // Stroke recombination: the two-point strokes of the renderer become long strokes, which
    // every later pass works on.
    if ((c.o_recombine || c.o_recombine2) && count() > 0) {
        if (c.o_recombine && !pass.Step(LCvtPass::Recombine, {.mode = kRecombineFirst})) {
            return false;
        }
        if (c.o_recombine2 && !pass.Step(LCvtPass::Recombine, {.mode = kRecombineSecond})) {
            return false;
        }
        if (c.o_recombine_ignore_color &&
            !pass.Step(LCvtPass::Recombine, {.mode = kRecombineIgnoreColor})) {
            return false;
        }
    }

    // Touch-up of stroke ends that nearly meet, on the recombined strokes.
    if (vector && c.o_touchup_blanks_enable_vec && !pass.Step(LCvtPass::TouchUpBlanks)) {
        return false;
    }

    // Dots: strokes too small to draw become dots (marked for the later passes).
    if (c.o_to_dot && count() > 0 && !pass.Step(LCvtPass::ToDot)) {
        return false;
    }

    // Distance thinning of points closer than the epsilon.
    if (c.o_dist_thin && !pass.Step(LCvtPass::DistanceThin)) {
        return false;
    }

    // Early straightening, before orientation and smoothing see the points.
    if (c.o_straighten && count() > 0 &&
        !pass.Step(LCvtPass::Straighten, {.mode = kStraightenEarly})) {
        return false;
    }

    // Orientation: every closed stroke turns clockwise.
    if (c.o_keep_right && count() > 0 && !pass.Step(LCvtPass::KeepRight)) {
        return false;
    }

    // Smoothing, step after step, then straightening again what smoothing left nearly straight.
    if (c.o_smoothing && c.o_smoothing_steps > 0) {
        for (int32_t i = 0; i < c.o_smoothing_steps && !c.IsAborted(); ++i) {
            pass.Run(LCvtPass::Smooth);
        }
        if (pass.Stopped()) {
            return false;
        }
        if (c.o_smoothing_restraighten &&
            !pass.Step(LCvtPass::Straighten, {.mode = kStraightenAfterSmoothing})) {
            return false;
        }
    }

    // Anchors: repeats at corners, on the final shape of the strokes. First shallow bends lose
    // theirs, then 3-D corners and the four angle classes get them.
    if (c.o_deanchor_by_angle && !pass.Step(LCvtPass::DeanchorByAngle)) {
        return false;
    }
    if (c.o_anchor3d_by_angle && c.o_anchor3d_a0_en && c.o_anchor3d_a0_repeat > 0 &&
        !pass.Step(LCvtPass::Anchor3DByAngle)) {
        return false;
    }
    if (c.o_anchor_by_angle) {
        for (int32_t i = 0; i < kAngleClasses; ++i) {
            if (*c.anchor_a_en[i] && *c.anchor_a_repeat[i] > 0 &&
                !pass.Step(LCvtPass::AnchorByAngle, {.mode = kAnchorForward, .index = i})) {
                return false;
            }
        }
    }

    // Scanner-simulation anchors, per class in the class's units: the picture is scaled into
    // them, anchored forwards and (reversed) backwards, reversed back and scaled back. A class
    // whose scale is not above 0 (or not finite) is skipped: scaling by it and back by its
    // reciprocal would not give the picture back (by 0 and 1 / 0 every coordinate is NaN).
    if (c.o_anchor_by_scansim) {
        for (int32_t i = 0; i < kScannerClasses; ++i) {
            const double scale = *c.anchor_s_scale[i];
            if (*c.anchor_s_r[i] > 0 && scale > 0.0 && std::isfinite(scale)) {
                pass.Run(LCvtPass::Scale, {.factor = scale});
                pass.Run(LCvtPass::AnchorByScannerSimulation, {.mode = kAnchorForward, .index = i});
                picture.ReverseRange(0, count() - 1);
                pass.Run(LCvtPass::AnchorByScannerSimulation,
                         {.mode = kAnchorBackward, .index = i});
                picture.ReverseRange(0, count() - 1);
                if (!pass.Step(LCvtPass::Scale, {.factor = 1.0 / scale})) {
                    return false;
                }
            }
        }
    }

    // Repeat clamping into each point's repeat range, after every anchor pass.
    if (c.o_max_anchor_min_max && !pass.Step(LCvtPass::ClampRepeats)) {
        return false;
    }
    if (pass.Stopped()) {
        return false;
    }

    // Closed contours start at their best corner before the strokes are ordered.
    if (c.o_reshuffle_cc && !pass.Step(LCvtPass::ReshuffleClosedContours)) {
        return false;
    }

    // Late straightening, on the anchored strokes.
    if (c.o_straighten_late && count() > 0 &&
        !pass.Step(LCvtPass::Straighten, {.mode = kStraightenLate})) {
        return false;
    }

    // First path optimisation: the stroke order with the least blanked travel, unless the
    // picture is to be ordered by the previous frame or by a reference point.
    const bool byGroup = c.o_check_grp && c.o_optimize_bl_check_grp;
    if (c.o_optimize_blanking && !c.o_sort_to_ref && !c.o_animation_korrelation && count() > 0) {
        optimised = true;
        grouped = byGroup;
        if (byGroup && !pass.Step(LCvtPass::ListStrokesByGroup)) {
            return false;
        }
        if (!pass.Step(LCvtPass::OptimizePath, {.mode = kOptimizeFirst})) {
            return false;
        }
    }

    // Reshuffle: the stroke nearest the reference point first, unless that would break up the
    // groups an ordering kept together.
    if (c.o_reshuffle_pic && !(optimised && grouped) &&
        !(c.o_animation_korrelation && c.o_check_grp && c.o_animation_korr_check_grp) &&
        !(c.o_sort_to_ref && c.o_check_grp && c.o_sort_to_ref_check_grp) &&
        !pass.Step(LCvtPass::ReshufflePicture)) {
        return false;
    }

    // Animation correlation: the strokes in the order of the previous frame's (the context's
    // previous picture), when the point counts are alike.
    if (c.o_animation_korrelation) {
        if (c.o_check_grp && c.o_animation_korr_check_grp &&
            !pass.Step(LCvtPass::ListStrokesByGroup)) {
            return false;
        }
        matched = pass.Run(LCvtPass::MatchPreviousFrame) > 0;
        if (pass.Stopped()) {
            return false;
        }
    }

    // Second path optimisation, when correlation kept the first from running and found no
    // match. It counts as grouped; nothing after it asks.
    if (c.o_optimize_blanking && !optimised && !c.o_sort_to_ref && !matched) {
        optimised = true;
        if (byGroup && !pass.Step(LCvtPass::ListStrokesByGroup)) {
            return false;
        }
        if (!pass.Step(LCvtPass::OptimizePath, {.mode = kOptimizeSecond})) {
            return false;
        }
    }

    // Sort to a reference point, when nothing else ordered the picture.
    if (c.o_sort_to_ref && !optimised && !matched && !pass.Step(LCvtPass::SortToReference)) {
        return false;
    }

    // The ordered picture, before the closing passes, is what the next frame correlates with.
    // Without memory for the copy the next frame only loses its correlation.
    if (c.o_animation_korrelation) {
        XRef<LPic> kept;
        if (LPic* copy = kept.New(); copy != nullptr && !copy->Assign(picture)) {
            kept.Reset();
        }
        c.SetPreviousPicture(kept);
    }

    // Closed-contour overlap always runs; without o_overlap_cc in mode 0.
    if (!pass.Step(LCvtPass::ClosedContourOverlap, {.mode = c.o_overlap_cc ? 1 : 0})) {
        return false;
    }

    // Smart interpolation of long moves, on the final order.
    if (c.o_smart_interpolate && !pass.Step(LCvtPass::SmartInterpolate)) {
        return false;
    }

    // Soft blanking of stroke ends; the job has no frame box, so the bound check is off.
    if (c.o_softblank && !pass.Step(LCvtPass::SoftBlank)) {
        return false;
    }

    // Minimum point count: pad a picture that outputs too few points, and take the padded
    // count as its estimate.
    if (c.o_point_limit_min && c.o_point_limit_min_pts > 0 && count() < c.o_point_limit_min_pts) {
        const int32_t n = pass.Run(LCvtPass::CountOutputPoints);
        int32_t missing = c.o_point_limit_min_pts - n;
        if (missing > 0) {
            pass.Run(LCvtPass::PadToMinimumPoints, {.amount = missing});
        } else {
            missing = 0;
        }
        picture.SetPointEstimate(n + missing);
        if (pass.Stopped()) {
            return false;
        }
    }

    // The point estimate of the final picture.
    if (picture.GetPointEstimate() <= 0) {
        picture.SetPointEstimate(pass.Run(LCvtPass::CountOutputPoints));
    }
    return true;
}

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
