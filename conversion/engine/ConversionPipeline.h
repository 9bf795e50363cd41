#pragma once

// Pieces of the conversion pass pipeline (LDxfParser::ConvertPicture, ConversionPipeline.cpp)
// that the passes behind it take as they are: the arguments of the four recombiner runs and the
// loop that drives the path optimiser within its budget.

#include "conversion/LCvtPars.h"
#include "conversion/picture/LPic.h"

#include <cstdint>

class LCvtCtx;
class LCvtClockInterface;

/// The arguments of one recombiner run, in the order of the recombiner's Setup (the input picture
/// comes first there).
struct LRecombinerSetup {
    /// The recombiner's mode: 1 overlap recombination, 2 joining strokes, 0 ignoring colours.
    int32_t mode = 0;
    bool keepStrokes = false;
    double distance = 0.0;
    /// Degrees.
    double minAngle = 0.0;
    bool ignoreColor = false;
    int32_t colorTolerance = 0;
    bool checkGroup = false;
    bool checkEdgeKind = false;
    bool strictEdgeKind = false;
    bool check3dAngle = false;
    bool use3dDepth = false;
    double depthWeight = 0.0;
    bool checkSourceTags = false;
};

/// The Setup arguments of recombiner run `run` (kRecombineOverlap ... kRecombineIgnoreColor) of
/// the pipeline:
///
/// - run 1, mode 1: keepStrokes false; distance `o_overlap_recombine_epsilon`, angle
///   `o_overlap_recombine_minangle`; ignoreColor `o_overlap_recombine_ign_color`; colour
///   tolerance `o_overlap_recombine_color_tol`;
/// - run 2, mode 2: keepStrokes false; `o_recombine_epsilon`, `o_recombine_minangle`; ignoreColor
///   false; `o_recombine_color_tolerance`;
/// - run 3, mode 2: keepStrokes true; `o_recombine2_epsilon`, `o_recombine2_minangle`; ignoreColor
///   false; `o_recombine_color_tolerance`;
/// - run 4, mode 0: keepStrokes true; the distance and angle of run 3 with `o_recombine2`, else of
///   run 2; ignoreColor `o_recombine_ignore_color`; `o_recombine_color_tolerance`.
///
/// checkGroup is `o_check_grp` and `o_overlap_recombine_check_grp` (run 1) or
/// `o_recombine_check_grp` (the others); strictEdgeKind holds for run 1 only; checkSourceTags is
/// `vector`, `second` and `o_hidden_line` for run 1, false otherwise. Every run takes
/// checkEdgeKind from `o_max_recombine_edge_type`, check3dAngle from `o_max_recombine_3d_angle`,
/// use3dDepth from `o_max_recombine_3d_dist` and the depth weight from
/// `o_max_recombine_3d_epsilon`. Any other run number gives run 2's arguments.
[[nodiscard]] LRecombinerSetup MakeRecombinerSetup(const LCvtPars& pars, int32_t run, bool vector,
                                                   bool second) noexcept;

/// The path optimiser as the pipeline drives it.
class LCvtPathOptimizerInterface {
public:
    /// Takes the picture and computes its cost (the blanked travel to be reduced). Returns false
    /// when it cannot take the picture (memory); the loop then leaves the picture alone.
    [[nodiscard]] virtual bool Load(const LPic& picture) = 0;
    /// One optimisation run; the argument is the round argument of the call site.
    virtual void Round(int32_t round) = 0;
    /// The cost of the best order found so far.
    [[nodiscard]] virtual double GetCost() const = 0;
    /// The picture in the best order found.
    [[nodiscard]] virtual LPic GetResult() = 0;

protected:
    ~LCvtPathOptimizerInterface() = default;
};

/// The optimiser loop of the pipeline: loads `picture`, then runs rounds (at least one) until
/// `o_optimize_fails` rounds in a row did not bring the cost below the cost before them times
/// `o_optimize_improvement`, or `o_optimize_timeout` ticks of `clock` have passed since the
/// start, or the context's abort flag is raised; then `picture` becomes the optimiser's result.
/// The round argument is 0, 1, 2, ... for kOptimizeFirst and 10 in every round for
/// kOptimizeSecond. A cost that is NaN counts as no improvement. Returns the number of rounds; 0
/// when the optimiser could not load the picture, which then stays as it is.
int32_t RunPathOptimizer(LCvtPathOptimizerInterface& optimizer, LPic& picture,
                         const LCvtCtx& context, int32_t mode, LCvtClockInterface& clock);
