#pragma once

// The passes of the conversion pipeline as one table: each pass has an entry (LCvtPass) with the
// function that runs it. The pipeline (LDxfParser::ConvertPicture) decides when a pass runs and
// with which arguments; the table says what runs. So a pass is added in one place, its entry,
// and tests and benchmarks can run the pipeline over a table of their own (recording stubs,
// timed passes).
//
// Every entry of a table has a function: the pipeline calls each pass through it without a
// check. The built table (GetBuiltCvtPasses) has one for every pass, which CvtPassTable.cpp
// checks when it compiles; a table of one's own must fill every entry too.
//
// A pass function gets the job's working picture and context and the arguments of its call
// site, changes the picture in place (or assigns a new picture to it in one step), and returns
// its result: a count of what it changed, which the pipeline uses only for RemoveOverlaps (the
// points removed), MatchPreviousFrame (1 when the picture was reordered like the previous one) and
// CountOutputPoints (the count). A pass that cannot do its work (memory) and leaves a picture
// that must not go out sets `abandon`; the pipeline then returns false at once. Passes poll the
// context's abort flag themselves when they are long, and stop early.

#include "conversion/passes/LCvtClock.h"

#include <array>
#include <cstdint>

class LCvtCtx;
class LCvtPars;
class LCvtPathOptimizerInterface;
class LPic;
struct LRecombinerSetup;

/// The passes, in the order in which they first run in the pipeline.
enum class LCvtPass : int32_t {
    MapBlackToBlanking,
    Scale,
    ClipToBox,
    Recombine,
    FindOverlaps,
    RemoveOverlaps,
    TouchUpBlanks,
    ToDot,
    DistanceThin,
    Straighten,
    KeepRight,
    Smooth,
    DeanchorByAngle,
    Anchor3DByAngle,
    AnchorByAngle,
    AnchorByScannerSimulation,
    ClampRepeats,
    ReshuffleClosedContours,
    ListStrokesByGroup,
    OptimizePath,
    ReshufflePicture,
    MatchPreviousFrame,
    SortToReference,
    ClosedContourOverlap,
    SmartInterpolate,
    SoftBlank,
    CountOutputPoints,
    PadToMinimumPoints,
};

inline constexpr int32_t kCvtPassCount = static_cast<int32_t>(LCvtPass::PadToMinimumPoints) + 1;

// The `mode` argument at the call sites that have one.

/// Straighten: after smoothing (`o_smoothing_restraighten`), early (`o_straighten`), late
/// (`o_straighten_late`). The pass uses `o_straighten_late_epsilon` for the late call and
/// `o_straighten_epsilon` for the others.
inline constexpr int32_t kStraightenAfterSmoothing = 0;
inline constexpr int32_t kStraightenEarly = 1;
inline constexpr int32_t kStraightenLate = 2;

/// Recombine: the run (1 overlap recombination, 2 `o_recombine`, 3 `o_recombine2`, 4 ignoring
/// colours); its Setup arguments are MakeRecombinerSetup's.
inline constexpr int32_t kRecombineOverlap = 1;
inline constexpr int32_t kRecombineFirst = 2;
inline constexpr int32_t kRecombineSecond = 3;
inline constexpr int32_t kRecombineIgnoreColor = 4;

/// The Setup arguments of recombiner run `run` (kRecombineOverlap ... kRecombineIgnoreColor) of
/// the pipeline, made by the Recombine pass's function (defined beside it):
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

/// AnchorByAngle and AnchorByScannerSimulation: the leading argument, 1 on the picture in its
/// order and 0 on the reversed picture (scanner simulation). `index` is the anchor class.
inline constexpr int32_t kAnchorForward = 1;
inline constexpr int32_t kAnchorBackward = 0;

/// OptimizePath: the first optimisation (round arguments 0, 1, 2, ...) or the second one, after an
/// animation correlation found no match (round argument 10 in every round).
inline constexpr int32_t kOptimizeFirst = 1;
inline constexpr int32_t kOptimizeSecond = 2;

/// The optimiser loop of the OptimizePath pass: loads `picture`, then runs rounds (at least one)
/// until `o_optimize_fails` rounds in a row did not bring the cost below the cost before them times
/// `o_optimize_improvement`, or `o_optimize_timeout` ticks of `clock` have passed since the
/// start, or the context's abort flag is raised; then `picture` becomes the optimiser's result.
/// The round argument is 0, 1, 2, ... for kOptimizeFirst and 10 in every round for
/// kOptimizeSecond. A cost that is NaN counts as no improvement. Returns the number of rounds; 0
/// when the optimiser could not load the picture, which then stays as it is.
int32_t RunPathOptimizer(LCvtPathOptimizerInterface& optimizer, LPic& picture,
                         const LCvtCtx& context, int32_t mode, LCvtClockInterface& clock);

/// ClosedContourOverlap: mode 1 with `o_overlap_cc`, else 0.

/// The explicit clip box of a job (copies of `o_clip_xmin` ... `o_clip_ymax`, moved and scaled
/// with the picture by the job's auto-scaling).
struct LCvtClipBox {
    double xmin = -1.0;
    double xmax = 1.0;
    double ymin = -1.0;
    double ymax = 1.0;
};

/// The arguments of one call site.
struct LCvtPassArgs {
    /// See the mode constants above; 0 where the pass has no mode.
    int32_t mode = 0;
    /// The anchor class of AnchorByAngle (0 to 3) and AnchorByScannerSimulation (0 or 1).
    int32_t index = 0;
    /// PadToMinimumPoints: the output points to add.
    int32_t amount = 0;
    /// Scale: the factor.
    double factor = 1.0;
};

/// One call of a pass.
struct LCvtPassCall {
    /// The job's working picture.
    LPic& picture;
    /// The job's context: parameters, abort flag, error, previous picture.
    LCvtCtx& context;
    LCvtPassArgs args;
    /// The job's explicit clip box (ClipToBox).
    const LCvtClipBox& clipBox;
    /// The pipeline's two flags: a vector picture (always, from the per-picture job) and a
    /// second conversion (never).
    bool vector = true;
    bool second = false;
    /// The clock of the path optimiser's time budget.
    LCvtClockInterface& clock;
    /// Set by a pass after which the picture must not go out; the pipeline returns false.
    bool abandon = false;
};

/// Runs a pass; returns its result (see the top of this file). May throw only in tests: the
/// per-picture job catches what escapes and records "Exception!".
using LCvtPassFunction = int32_t (*)(LCvtPassCall& call);

/// A function per pass, indexed by LCvtPass; never null.
using LCvtPassTable = std::array<LCvtPassFunction, kCvtPassCount>;

/// The passes built into the library.
[[nodiscard]] const LCvtPassTable& GetBuiltCvtPasses() noexcept;

/// The name of the pass's operation, as traces and benchmarks show it ("Straighten").
[[nodiscard]] const char* GetCvtPassName(LCvtPass pass) noexcept;

/// Hears every pass the pipeline runs, right before and right after it (benchmarks time the
/// passes with it). Skipped passes are not heard. Called on the conversion worker.
class LCvtPassObserverInterface {
public:
    virtual void BeforePass(LCvtPass pass, const LCvtPassArgs& args) = 0;
    virtual void AfterPass(LCvtPass pass, const LCvtPassArgs& args) = 0;

protected:
    ~LCvtPassObserverInterface() = default;
};
