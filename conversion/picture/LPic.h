#pragma once

// The laser picture: an ordered array of laser points that the laser runs through one after
// the other. The line extraction builds one per frame from two-point strokes, every conversion
// pass reads and rewrites it, and the outputs (export records and files, the controller, the
// Super Preview, the frame buffer) consume it.
//
//     points:  P0 -> P1 -> P2 -> P3 (blank) -> P4 -> P5 (blank) -> P6
//     strokes: [P0 .. P3]                      [P4 .. P5]          [P6]
//
// A stroke is a maximal run of points joined by lit moves: it ends at the first point whose blank
// flag is set, or at the last point of the picture; the point after a blank point starts the next
// stroke. A stroke of at least one move is closed when its first and last points lie within the
// closed threshold (a squared distance) of each other; the neighbours of a closed stroke's points
// wrap around (`WrapIndex`), its last point standing for its first.
//
// Invariants:
// - `GetCount()` equals the array's element count and `GetPoints()` its first element (null when
//   empty) after every operation. A pointer or reference to a point taken before an operation
//   that changes the count is stale afterwards.
// - The header is the point estimate, the one-stroke cache (first, last, length, closed) and the
//   closed threshold. Only the operations that say so change it: construction, assignment,
//   `CopyHeader`, `SetSize`, `SetPointEstimate`, `ResetStrokeCache`, `SetClosedEpsilon` and
//   `FindStroke`. Appending, moving, removing and reversing points leave it alone, so after
//   changing the points a pass resets the cache before it looks up strokes again.
// - When a stroke is cached, 0 <= first <= last, length = last - first, and closed implies
//   length >= 1. No stroke cached: first = last = -1, length 0, not closed.
// - The closed threshold is -1 (no stroke is closed) or the square of the closed-contour epsilon.
// - The grow step bounds the slack kept behind the last point of a copied or sized picture (none
//   behind one sized for overwrite); a picture grown point by point keeps slack in proportion to
//   its size, so appending n points costs O(n) copies in all. Below the grow step the slack is at
//   most the count, so that the many small pictures of a conversion do not construct a grow step
//   of points each. The slack is never observable through the picture's operations.
// - Points are copied bitwise; a picture never shares its storage with another picture.
//
// Failures: the only failure is memory shortage. Operations that can meet it say what they leave
// behind; none leaves a half-written range, and none reports through a `CError` (the pass that
// needs the points records the error). Indices outside the picture are a caller's bug; the
// operations that take them say what they do with one instead of reading outside the storage.
//
// A picture has no lock: one thread works on it at a time; others get a copy or a shared
// reference (`XRef<LPic>`) handed over under the lock of the hand-off.

#include "conversion/picture/LPicPoint.h"
#include "system/archive/CError.h"
#include "system/base/XArray.h"
#include "system/base/XRef.h"

#include <cstdint>

class LCvtConnectionInterface;
class LCvtCtx;
class LCvtPars;
struct LSmartInterpolation;
struct LSmartInterpolationCounts;
struct LSoftBlankPars;
struct LSplitPoint;
struct PicColorValue;
struct PicRecord;

/// The eye a picture of a red/cyan stereo pair is for (`LPic::ToAnaglyphColors`).
enum class LAnaglyphEye {
    /// Drawn in red.
    Left,
    /// Drawn in cyan.
    Right,
};

/// Which points `LPic::GetBounds` measures.
enum class LPicBoundsMode {
    /// Only points that a lit move arrives at or leaves from.
    LitPoints,
    /// Every point.
    AllPoints,
};

/// How a pass that adds points to a picture ended.
enum class LPointGrowth {
    /// The points were added (or none were needed).
    Done,
    /// The picture would have grown beyond LPic::kMaxOutputPoints points: nothing was added.
    OverCap,
    /// Memory was short: nothing was added.
    OutOfMemory,
};

/// Whether the scanner simulation dwells extra where the beam is switched on or off.
enum class LScanSimDwell {
    /// `o_scsim_bon` and `o_scsim_boff` extra dwell targets at points with repeats where the beam
    /// switches.
    WithSwitchDwell,
    /// The repeats alone.
    NoSwitchDwell,
};

/// Which points `LPic::ScanSimDeviation` may report as the worst.
enum class LScanSimWorst {
    AnyPoint,
    /// Points without the mark only.
    SkipMarked,
};

/// What `LPic::ClosedContourOverlap` does with closed contours.
enum class LContourOverlapMode {
    /// Only the ends of every stroke are anchored.
    EndsOnly,
    /// Closed contours get run-in, drawn overlap and run-out (`o_overlap_cc`).
    Overlap,
};

class LPic {
public:
    /// The grow step of a new picture: the most slack a copied or sized picture keeps.
    static constexpr int32_t kDefaultGrowStep = 4096;
    /// The least slack of a picture that grows point by point (unless its grow step is less):
    /// a picture of a few points does not reallocate at every point.
    static constexpr int32_t kMinGrowthSlack = 64;
    /// Closed threshold under which no stroke is closed.
    static constexpr double kNoClosedThreshold = -1.0;

    /// An empty picture: grow step 4096, point estimate 0, no stroke cached, closed threshold -1.
    LPic() noexcept = default;

    /// A picture with grow step 4096 assigned from `other` (empty when memory is short).
    LPic(const LPic& other) noexcept;

    /// A picture with the given grow step assigned from `other` (empty when memory is short).
    LPic(const LPic& other, int32_t growStep) noexcept;

    /// Takes over the other's points and header, with grow step 4096; `other` is left empty with
    /// a new picture's header.
    LPic(LPic&& other) noexcept;

    /// Releases the storage.
    virtual ~LPic() = default;

    /// `Assign`, ignoring its result: when memory is short the picture stays as it was.
    LPic& operator=(const LPic& other) noexcept;

    /// Takes over the other's points and header; this picture keeps its grow step and `other` is
    /// left empty with a new picture's header. Assigning a picture to itself changes nothing.
    LPic& operator=(LPic&& other) noexcept;

    /// Makes this picture a copy of `other`: its header (`CopyHeader`), its count and every point
    /// record. The grow step stays. Assigning a picture to itself changes nothing. Returns false
    /// when memory is short; the picture is then unchanged, header included.
    [[nodiscard]] bool Assign(const LPic& other) noexcept;

    /// Copies the other's point estimate, stroke cache and closed threshold, nothing else.
    void CopyHeader(const LPic& other) noexcept;

    // --- Size ---

    /// Discards all points, sets the grow step, makes `n` points with a new point's content,
    /// empties the stroke cache (closed threshold -1) and sets the point estimate to 0. Returns
    /// true when the count reached `n`: false for a negative `n` and when memory is short, the
    /// picture being empty then.
    [[nodiscard]] bool SetSize(int32_t n, int32_t growStep) noexcept;

    /// `SetSize` for a writer that gives each of the `n` points its whole record before anything
    /// reads it (a pass that builds its result in place): the points are not made with a new
    /// point's content, so their content is undefined until written. The block has exactly `n`
    /// slots: such a picture is a finished result, and slack behind it would be made for nothing
    /// (the grow step still rules what the picture keeps when it grows).
    [[nodiscard]] bool SetSizeForOverwrite(int32_t n, int32_t growStep) noexcept;

    /// Sets the grow step and re-applies it to the current count, which may move the points to a
    /// block with less slack (pointers taken before are then stale). When memory is short the
    /// points stay where they are.
    void SetGrowStep(int32_t growStep) noexcept;

    [[nodiscard]] int32_t GetGrowStep() const noexcept { return m_growStep; }

    /// Takes the count and the element pointer from the storage; every operation that resizes
    /// calls it.
    void RefreshPointers() noexcept;

    // --- Points ---

    [[nodiscard]] int32_t GetCount() const noexcept { return m_count; }
    [[nodiscard]] bool IsEmpty() const noexcept { return m_count == 0; }

    /// The first point, null when the picture is empty; the points follow contiguously.
    [[nodiscard]] LPicPoint* GetPoints() noexcept { return m_data; }
    [[nodiscard]] const LPicPoint* GetPoints() const noexcept { return m_data; }

    /// Point `i`; needs 0 <= i < count (unchecked).
    LPicPoint& operator[](int32_t i) noexcept { return m_data[i]; }
    const LPicPoint& operator[](int32_t i) const noexcept { return m_data[i]; }

    LPicPoint* begin() noexcept { return m_data; }
    LPicPoint* end() noexcept { return m_data + m_count; }
    const LPicPoint* begin() const noexcept { return m_data; }
    const LPicPoint* end() const noexcept { return m_data + m_count; }

    /// Makes room for `n` points in all, so that appending up to that count moves no point and
    /// allocates nothing. The points and the header stay. A picture without points holds no
    /// storage and makes no room (true). Returns false when memory is short (the picture is
    /// unchanged and still grows as it appends).
    [[nodiscard]] bool Reserve(int32_t n) noexcept;

    /// Adds a copy of `point` (which may be a point of this picture) at the end. Returns false
    /// when memory is short; the picture is then unchanged.
    [[nodiscard]] bool Append(const LPicPoint& point) noexcept;

    /// Adds copies of the `n` records at `source` after the last point; `n` <= 0 does nothing and
    /// succeeds. The source may lie in this picture's own points. Returns false when memory is
    /// short; the picture is then unchanged.
    [[nodiscard]] bool AppendPoints(const LPicPoint* source, int32_t n) noexcept;

    // --- Header ---

    /// Number of points the laser will output for this picture, repeats and inserted points
    /// included; 0 = not counted yet.
    [[nodiscard]] int32_t GetPointEstimate() const noexcept { return m_pointEstimate; }
    void SetPointEstimate(int32_t estimate) noexcept { m_pointEstimate = estimate; }

    /// First point of the cached stroke; -1 when no stroke is cached.
    [[nodiscard]] int32_t GetStrokeFirst() const noexcept { return m_strokeFirst; }
    /// Last point of the cached stroke; -1 when no stroke is cached.
    [[nodiscard]] int32_t GetStrokeLast() const noexcept { return m_strokeLast; }
    /// Moves in the cached stroke (last - first); 0 when no stroke is cached.
    [[nodiscard]] int32_t GetStrokeLength() const noexcept { return m_strokeLength; }
    /// True when the cached stroke is closed.
    [[nodiscard]] bool IsStrokeClosed() const noexcept { return m_strokeClosed; }
    /// Squared distance within which the ends of a stroke count as joined; -1 = none is closed.
    [[nodiscard]] double GetClosedThreshold() const noexcept { return m_closedThreshold; }

    // --- Strokes ---

    /// Empties the stroke cache (first and last -1, length 0, not closed) and sets the closed
    /// threshold to -1.
    void ResetStrokeCache() noexcept;

    /// `ResetStrokeCache`, then closed threshold = `o_closed_contour_epsilon` squared, taken from
    /// the conversion parameters (a conversion context passes itself). Every pass that looks up
    /// strokes calls it first.
    void SetClosedEpsilon(const LCvtPars& pars) noexcept;

    /// Fills the cache with the stroke that holds point `i`: nothing changes when the cached
    /// stroke already holds it; otherwise first is found by walking back over points whose
    /// predecessor is lit, last by walking forward to the first blank point (or the last point),
    /// and the stroke is closed when it has a move and the squared distance between its ends is
    /// at most the closed threshold (so never with -1, and with 0 only when the ends coincide).
    /// An index outside the picture leaves no stroke cached (the threshold stays).
    void FindStroke(int32_t i) noexcept;

    /// Maps an index into the cached stroke. For a closed stroke the result is first + ((i -
    /// first) mod length), always in first .. last - 1: index last maps to first, indices past
    /// the end continue from the start and indices before first come back from the end. For an
    /// open stroke it is `i` when first <= i <= last, else -1 (also when no stroke is cached).
    [[nodiscard]] int32_t WrapIndex(int32_t i) const noexcept;

    // --- Bounds ---

    /// Sets the minimum and maximum of each axis over the points `mode` selects: every point, or
    /// only those a lit move arrives at (a predecessor with its blank flag clear) or leaves from
    /// (own blank flag clear and not the last point). An empty picture, or no selected point,
    /// gives 0 for all six values.
    void GetBounds(double& r_xmin, double& r_xmax, double& r_ymin, double& r_ymax, double& r_zmin,
                   double& r_zmax, LPicBoundsMode mode) const noexcept;

    // --- Interpolation, ranges and reversal ---
    //
    // Ranges are inclusive: a..b. Callers pass 0 <= a and b < count; a range with b < a is empty.
    // A range reaching outside the picture is cut to the picture.

    /// `InterpolatePoint` of points i and i + 1 at `t`, for 0 <= t <= 1 (t = 1 gives point
    /// i + 1). A `t` outside 0..1 (or NaN), or i + 1 beyond the last point, gives point i as it
    /// is; an `i` outside the picture gives a new point.
    [[nodiscard]] LPicPoint InterpolateAt(int32_t i, double t) const noexcept;

    /// `InterpolateAt` written into `r_point` (which may be a point of another picture): a pass
    /// that fills its result point by point writes each one in place, without a copy through a
    /// temporary.
    void InterpolateAt(int32_t i, double t, LPicPoint& r_point) const noexcept;

    /// A new picture (grow step 4096) with copies of points a..b. When the range is the whole
    /// picture (a = 0 and b at or past the last point) it has this picture's header, otherwise a
    /// new picture's header (estimate 0, no stroke, threshold -1). When memory is short it holds
    /// no points; callers that depend on the count check it.
    [[nodiscard]] LPic SubPicture(int32_t a, int32_t b) const noexcept;

    /// Removes points a..b: the points after b move down to a. The header is not touched.
    void RemoveRange(int32_t a, int32_t b) noexcept;

    /// `SubPicture` of a..b, then `RemoveRange` of a..b; returns the copy. When memory is short
    /// for the copy nothing is removed and an empty picture is returned, so no point is lost.
    [[nodiscard]] LPic CutRange(int32_t a, int32_t b) noexcept;

    /// Writes the `n` records at `source` in reverse order over points pos .. pos + n - 1, moving
    /// the attributes of each move to its new start point (see `ReverseRange`). The source may
    /// overlap the destination, or be it (a reversal in place). `n` <= 0 does nothing; so does a
    /// destination that is not wholly inside the picture. Never allocates.
    void SetPointsReversed(const LPicPoint* source, int32_t n, int32_t pos) noexcept;

    /// Grows the picture by `n` and writes the `n` records at `source` reversed at the old end
    /// (the source may lie in this picture). `n` <= 0 does nothing and succeeds. Returns false
    /// when memory is short; the picture is then unchanged.
    [[nodiscard]] bool AppendPointsReversed(const LPicPoint* source, int32_t n) noexcept;

    /// A reversed copy of the whole picture (grow step 4096) with this picture's header
    /// unchanged, its stroke cache still describing the unreversed order. When memory is short
    /// the copy has the header and no points.
    [[nodiscard]] LPic Reversed() const noexcept;

    /// Reverses points a..b in place. Every move keeps its attributes: the move between points
    /// k - 1 and k, stored at k - 1, starts at k after the reversal, so point k takes over the
    /// blank flag, attribute word and colour of point k - 1; the first point of the range (which
    /// becomes its last) takes those of the range's last point, so the blank flag that ended the
    /// range stays at its end. A point keeps its own colour where colours interpolate: when its
    /// own move (not for the range's last point) or the move arriving at it (not for the range's
    /// first point) is lit and interpolates. Without colour interpolation a second reversal
    /// restores the range exactly. Never allocates and never fails.
    void ReverseRange(int32_t a, int32_t b) noexcept;

    // --- Colours (LPicColors.cpp) ---
    //
    // Each operation applies one operation of `LZdvXColor` to the colour of every point, lit or
    // dark, unless it says otherwise; an empty picture stays empty.

    /// Every colour becomes `color`, palette index included.
    void SetAllColors(const LZdvXColor& color) noexcept;

    /// Every colour becomes white 255, 255, 255 with palette index 0.
    void SetAllWhite() noexcept;

    /// `LZdvXColor::MapBlackToWhite`: colours with red, green and blue all at most `threshold`
    /// become white; the palette index stays.
    void MapBlackToWhite(int32_t threshold) noexcept;

    /// Sets the blank flag of every lit point whose colour `LZdvXColor::IsBlack` (red, green and
    /// blue all at most `threshold`); the colour stays, so no later colour step can make the move
    /// visible again. Points already blank are not looked at. Returns the number of points
    /// blanked.
    int32_t MapBlackToBlanking(int32_t threshold) noexcept;

    /// `LZdvXColor::MapToPalette64`: palette index by hue in the 64-colour palette; with
    /// `setColor` the palette's colour replaces the RGB colour.
    void MapToPalette64(bool setColor, bool scaleByValue, bool whitenBySaturation) noexcept;

    /// `LZdvXColor::MapHueToPalette`: palette index from the hue alone.
    void MapHueToPalette(bool setColor) noexcept;

    /// `LZdvXColor::SetNearestPalette16`: the nearest colour of the 64-colour palette (by hue
    /// alone with `variant`).
    void SetNearestPalette16(bool variant, bool setColor) noexcept;

    /// `LZdvXColor::SetNearestPalette256`: the nearest colour of the 256-colour palette.
    void SetNearestPalette256(bool setColor) noexcept;

    /// `LZdvXColor::MapToPalette65`: as `MapToPalette64` with the 65-colour hue palette.
    void MapToPalette65(bool setColor, bool scaleByValue, bool whitenBySaturation) noexcept;

    /// `LZdvXColor::SetNearestPalette65`: the nearest colour of the 65-colour palette.
    void SetNearestPalette65(bool setColor) noexcept;

    /// `LZdvXColor::ToAnaglyph`: with m the largest of red, green and blue, the colour becomes
    /// m, 0, 0 for the left eye and 0, m, m for the right; the palette index stays.
    void ToAnaglyphColors(LAnaglyphEye eye) noexcept;

    /// The output colour model of the parameters, applied to a converted picture before it goes
    /// out, so that every point leaves with a palette index:
    /// 1. `o_color_none`: `SetAllWhite`; otherwise `o_map_black_to_white`: `MapBlackToWhite` with
    ///    `o_map_black_to_white_thresh`.
    /// 2. Exactly one palette step, the first that matches (also after step 1 made everything
    ///    white), with set colour = `o_display_zdv_color`:
    ///
    ///        o_color_hsv  o_pangolin_palette  o_ilda_palette  o_color_16   step
    ///        set          set                 any             any          MapToPalette65
    ///        set          clear               set             any          SetNearestPalette256
    ///        set          clear               clear           set          MapToPalette64
    ///        set          clear               clear           clear        MapHueToPalette
    ///        clear        set                 any             any          SetNearestPalette65
    ///        clear        clear               set             any          SetNearestPalette256
    ///        clear        clear               clear           any          SetNearestPalette16
    ///
    ///    The hue mappings scale by value and do not whiten by saturation; `SetNearestPalette16`
    ///    takes `o_color_16` as its variant.
    void ApplyColorModel(const LCvtPars& pars) noexcept;

    // --- Export records and picture files (PicRecord.cpp, PicFile.cpp) ---

    /// Converts the picture into export records (`PicRecord.h`) and, when `r_colors` is given,
    /// one colour value per record:
    /// 1. n = the count, at most kMaxPicRecords; later points are not exported.
    /// 2. The scale s is the largest power of 0.1 (1, 0.1, 0.01, ...) that brings every finite
    ///    coordinate of the n points into -1.01 .. 1.01 (`PicExportScale`). When s is not 1 the
    ///    notice "Image scaled down by %^u.\n" with 1 / s goes into `r_error` (only while it is
    ///    empty).
    /// 3. Record i is `MakePicRecord` of point i with s; colour value i is
    ///    `MakePicColorValue` of its colour. An empty picture gives one record, blank and with
    ///    status 0x00C0 at the origin, and a colour value of four zero bytes.
    /// Returns the number of records (max(n, 1)) in the new shared blocks `r_records` and
    /// `*r_colors`, or 0 with "Out of memory!" in `r_error` and both holders empty.
    [[nodiscard]] int32_t MakePicRecords(CError& r_error, XRef<PicRecord>& r_records,
                                         XRef<PicColorValue>* r_colors) const noexcept;

    /// Writes the picture as the picture file `fileName` (`WritePicFile`, with the picture's
    /// point estimate), with colour values when `withColors` is set. Returns the error of the
    /// records ("Out of memory!", nothing written) or of the file; the scaling notice of the
    /// records is not part of the result.
    [[nodiscard]] CError ExportToFile(const char* fileName, bool withColors) const noexcept;

    // --- Sending to the controller (conversion/engine/OutputStep.cpp) ---

    /// Sends the picture to the controller as one frame:
    /// 1. Without a connection returns false; nothing is recorded.
    /// 2. MakePicRecords into `r_error`, with HSV colour values when `hsvColors` is set; false
    ///    when it gives no records. Its scaling notice stays in `r_error`.
    /// 3. `connection->Connect(r_error)`; false when that fails (the reason is in `r_error`).
    /// 4. One frame request with the records, the colour values or none, the point estimate, the
    ///    three flags, the two names and the final flag `noWait`.
    /// 5. When the request fails: merges the connection's last error (taking it) into `r_error`,
    ///    disconnects, so that the next Connect selects the controller anew, and returns false.
    [[nodiscard]] bool SendToController(LCvtConnectionInterface* connection, CError& r_error,
                                        bool hsvColors, bool display, bool editor, bool memory,
                                        const char* catalogueName, const char* pictureName,
                                        bool noWait) const noexcept;

    // --- Output points (LPicOutputPoints.cpp) ---
    //
    // The controller outputs every point repeat + 1 times, puts travel points into long moves
    // (none into a move to or from a point with a NaN or infinite coordinate, whose length is
    // not finite) and spends extra points where the beam is switched. Both operations read the
    // output parameters (`o_scp_maxdist_d`, `o_scp_maxdist_b`, `o_scp_tsp`, `o_scp_vbon`,
    // `o_scp_nbon`, `o_scp_vboff`, `o_scp_nboff`, `o_scp_additional`) from `pars`, a conversion
    // context or any record.

    /// The number of points the controller outputs for the picture, counted in 64 bits and
    /// saturated to the 32-bit range. The picture does not change.
    [[nodiscard]] int32_t CountOutputPoints(const LCvtPars& pars) const noexcept;

    /// The expanded point stream: a new picture with this picture's header and one point per
    /// output point, in which the mark (`softBlankOffMark`) flags the output point where the
    /// beam is switched and the second mark (`softBlankOnMark`) a switch on a point without
    /// repeats. An empty picture expands to `o_scp_tsp` blank points at the origin (one when
    /// that is 0), so a successful expansion is never empty. When the stream would be longer
    /// than kMaxOutputPoints, or memory is short, the result holds no points.
    [[nodiscard]] LPic MakeOutputPoints(const LCvtPars& pars) const noexcept;

    /// The longest stream `MakeOutputPoints` makes: 2^24 points (2 GiB of points), more than the
    /// fastest scanner outputs in a minute, so only absurd parameters or coordinates reach it.
    static constexpr int64_t kMaxOutputPoints = int64_t{1} << 24;

    // --- Touch-up of stroke ends (conversion/passes/TouchUpBlanks.cpp) ---

    /// Joins strokes whose ends nearly touch (TouchUpBlanks.h). Every stroke end, in picture
    /// order, is paired with the nearest later open end within `o_touchup_epsilon` (strictly; the
    /// earlier of equally near ends) whose colour is near (`o_touchup_color_tol`, unless
    /// `o_touchup_ignore_color`) and, with `o_check_grp` and `o_touchup_check_grp`, whose group is
    /// the same; a stroke is closed onto itself only when its length reaches `o_touchup_minlenf`
    /// x eps + `o_touchup_minlena`. The joined strokes are written chain by chain, each entered at
    /// the end its chain reaches first (reversed when that is its last point, `ReverseRange`'s
    /// rule), with lit moves between them; a closed chain ends on its first point again (its
    /// last point blanked when within `o_touchup_same` of it, else that point appended blank).
    /// Every chain ends blank; strokes that no join touches come out unchanged, in the order in
    /// which their ends are first reached. Returns the number of joins; 0 with the picture
    /// unchanged for an empty picture, for more than kTouchUpMaxStrokes strokes, or when the
    /// abort flag is seen (before every stroke and every end); -1 when memory is short, the
    /// picture then unchanged.
    int32_t TouchUpBlanks(const LCvtCtx& context) noexcept;

    // --- Dots (conversion/passes/Dots.cpp) ---

    /// Replaces every stroke of two points or more that is small enough by a dot (Dots.h) at the
    /// centre of its bounding box, with the fields of its first point: a stroke whose
    /// noise-filter level c > 0 has `o_to_dot_size` x `NoiseFilterFactor(c)` >= its extent (the
    /// largest width of its box), or whose extent is at most `o_to_dot_size` and no lit segment
    /// of another stroke lies within the touch distance (`o_to_dot_dist`, 0 with
    /// `o_to_dot_dist0`, which skips the test) of one of its points, among the segments of the
    /// same group (`o_check_grp` and `o_to_dot_check_grp`) and near colour (`o_to_dot_color_tol`,
    /// unless `o_to_dot_ignore_color`). Every other stroke is copied with its marks cleared.
    /// Then, when a level made a dot, `o_dot_del_dist_en` is set or `o_dot_del_all` is set, the
    /// dots are deleted that `o_dot_del_all` or their level condemns, or that lie within
    /// `o_dot_del_dist` (above 0, with `o_dot_del_dist_en`) of a lit segment that is not a dot,
    /// with the group and colour tests of `o_dot_del_check_grp`, `o_dot_del_color_tol` and
    /// `o_dot_del_ignore_color`; the dots that stay lose their mark. Segments are found through
    /// a proximity grid (a scan of all of them when the grid cannot be made), with the same
    /// results as a scan. `r_dotCount` gets the dots made and not deleted, `r_deletedCount` the
    /// dots deleted (both 0 first). The abort flag, polled before every stroke, stops the pass:
    /// in the first phase with the picture unchanged, in the second with the dots made. Returns
    /// false when memory is short for the new picture of a phase: the picture then stays as that
    /// phase found it.
    [[nodiscard]] bool ToDot(const LCvtCtx& context, int32_t& r_dotCount,
                             int32_t& r_deletedCount) noexcept;

    // --- Distance thinning and straightening (conversion/passes/ThinningAndStraightening.cpp) ---

    /// Drops the points of every stroke that follow the last kept point too closely: from the
    /// stroke's first point on, a point is kept once the distances from the last kept point to
    /// the points since, summed, reach `epsilon`. The stroke's last point then takes the place
    /// of the last point kept (of the first point when no other was kept), so every stroke keeps
    /// its end. Repeats, anchors and blank flags do not protect inner points. Returns the number
    /// of points dropped (those replaced by a stroke's last point not counted); 0 for an empty
    /// picture; -1 when memory is short, the picture then unchanged.
    int32_t DistanceThin(const LCvtCtx& context, double epsilon) noexcept;

    /// Straightens the picture run by run: a run goes from a point to the next point whose blank
    /// flag differs from its start's or whose repeat count is not 0 (or to the last point), so
    /// anchors and the points where the blank flag changes stay, and each run keeps only the
    /// points that `StraightenRun` keeps. `mode` tells the call sites apart and changes nothing.
    /// Returns the number of points removed; 0 for an empty picture, and with the picture
    /// unchanged when the abort flag is seen (between runs); -1 when memory is short, the
    /// picture then unchanged.
    int32_t Straighten(int32_t mode, const LCvtCtx& context, double epsilon, bool ignoreColor,
                       int32_t colorTol, double colorMinDist) noexcept;

    /// Appends to this picture the points after point `a` that Douglas-Peucker straightening of
    /// the run `a`..`b` of `source` keeps, point `b` included: the run is split at its first
    /// point farthest from the segment a-b when that lies more than `epsilon` off it, else
    /// (unless `ignoreColor`, for runs of more than one segment whose ends lie more than
    /// `colorMinDist` apart) at the inner point whose colour differs most from the colour
    /// interpolated along the run (`InterpolateColor`, points nearer than `colorMinDist` to an
    /// end not compared) when the squared difference exceeds `colorTol` squared; each part is
    /// straightened the same way. Iterative, with the order of the recursive scheme. Nothing
    /// happens for an index outside `source` or `b` < `a`. `source` is another picture. Returns
    /// false when memory is short; points may then have been appended.
    [[nodiscard]] bool StraightenRun(const LPic& source, int32_t a, int32_t b, double epsilon,
                                     bool ignoreColor, int32_t colorTol,
                                     double colorMinDist) noexcept;

    // --- Stroke orientation and smoothing (conversion/passes/OrientationAndSmoothing.cpp) ---
    //
    // Both walk the picture stroke by stroke with the stroke finder, set up with
    // `o_closed_contour_epsilon`; the neighbours of a closed stroke's points wrap around.

    /// Gives every stroke the same sense of rotation: a stroke whose path turns counter-clockwise
    /// overall in the x-y plane (seen with y up) is reversed in place (`ReverseRange`), so that
    /// all strokes turn clockwise. The turn is the sum of the signed turning angles (atan2 of
    /// cross and dot product in x and y) at the stroke's inner points, and for a closed stroke
    /// at its closing point too; points within kKeepRightSamePointSq of the point before them take
    /// no part, so duplicates make no turn. A sum of 0 or less (straight, clockwise, or all points
    /// in one place), and NaN, leaves the stroke as it is. Returns the number of strokes reversed.
    int32_t KeepRight(const LCvtCtx& context) noexcept;

    /// One smoothing step: every point with repeat count 0 moves to 0.25 a + 0.5 p + 0.25 b of
    /// its two neighbours a and b (wrapping in a closed stroke, where the first and the last
    /// point both take the neighbours last - 1 and first + 1, so the stroke stays closed; an
    /// open stroke's ends stay), and its camera position likewise when it and both neighbours
    /// have one. Neighbours are read from the positions before the step. Anchors (repeat count
    /// not 0) and every other field stay. Returns false when memory for the copy of the
    /// positions is short; the picture is then unchanged. An empty picture succeeds.
    [[nodiscard]] bool Smooth(const LCvtCtx& context) noexcept;

    // --- Anchors by angle and repeat clamping (conversion/passes/AnchorsByAngle.cpp) ---
    //
    // The corner test: a point P of a stroke [f..l] is eligible when the stroke is closed (every
    // point) or f < i < l (an open stroke's ends never are). With A and B its neighbours
    // (wrapping), u = A - P, w = B - P, Lu and Lw their lengths and h = Lu Lw, P is a corner
    // sharper than an angle of `angle` degrees when h > 0 and u.w > h cos(angle), that is, when
    // the angle between the directions to its neighbours is below `angle` (180 is a straight
    // line). Each returns the number of points whose repeat count it changed; an empty picture
    // returns 0.

    /// Lowers to `repeat` the repeat count of every eligible point above `repeat` that is no real
    /// corner: a neighbour coincides with it (h <= 0), both neighbouring segments are shorter than
    /// `minLength`, or the corner is not sharper than `angle`.
    int32_t DeanchorByAngle(const LCvtCtx& context, double angle, double minLength,
                            int32_t repeat) noexcept;

    /// Raises to `repeat` the repeat count of every eligible point below `repeat` that is a corner
    /// sharper than `angle` with at least one neighbouring segment of `minLength` or more. Counts
    /// are only raised, so after several classes a point holds the largest repeat of the classes
    /// it passes.
    int32_t AnchorByAngle(const LCvtCtx& context, double angle, double minLength,
                          int32_t repeat) noexcept;

    /// As `AnchorByAngle` on the camera positions, without a minimum length: only points that
    /// have a camera position, as both their neighbours do, take part.
    int32_t Anchor3DByAngle(const LCvtCtx& context, double angle, int32_t repeat) noexcept;

    /// Brings every point's repeat count into its own range (flag word): down to its maximum,
    /// then up to its minimum, so the minimum wins when it lies above the maximum.
    int32_t ClampRepeats() noexcept;

    // --- Scanner-simulation anchors (conversion/passes/ScannerSimulationAnchors.cpp) ---
    //
    // The scanner model of ScannerSimulationAnchors.h drives a beam through source points a..b
    // of the cached stroke (indices through `WrapIndex`, so a closed stroke may be simulated
    // beyond its ends). Simulated points carry in their first link the source index they belong
    // to (unwrapped); the deviation of a source point is its smallest squared distance to the
    // simulated path near it, kept in its first scratch value. The mark flags points done with.

    /// The simulated points of source points a..b (inclusive), a new picture with this picture's
    /// header: each a new point with the simulated position, the blank flag and colour that drove
    /// it and its source index in the first link. b < a gives no points. With
    /// LScanSimDwell::NoSwitchDwell the extra dwell where the beam switches is left out. When the
    /// simulation would exceed kMaxScanSimPoints, or memory is short, `r_ok` is set false and the
    /// result holds no points; otherwise `r_ok` is set true.
    [[nodiscard]] LPic SimulateScanner(const LCvtCtx& context, int32_t a, int32_t b,
                                       LScanSimDwell dwell, bool& r_ok) const noexcept;

    /// Simulates a..b, stores the deviation of every point of the cached stroke within a..b in its
    /// first scratch value, and reports the worst of them (the first of equal ones) in `r_index`
    /// and `r_deviation`: -1 and 0 when there is none above 0. With LScanSimWorst::SkipMarked,
    /// marked points are not reported. Returns false (nothing stored) when the simulation cannot
    /// be made (see `SimulateScanner`).
    [[nodiscard]] bool ScanSimDeviation(const LCvtCtx& context, int32_t a, int32_t b,
                                        LScanSimDwell dwell, int32_t& r_index, double& r_deviation,
                                        LScanSimWorst worst) noexcept;

    /// Anchors the cached stroke: adds repeats, up to `repeat` per point, at the points that
    /// deviate most from the path simulated over a..b, as long as a repeat lowers the deviation,
    /// until no unmarked point deviates more than `high`; a point whose deviation has fallen below
    /// `low` gets no further repeat for the moment. Leaves the marks of the stroke clear. Returns
    /// the number of repeats added; 0 when the abort flag was seen (the repeats added stay);
    /// kScanSimTooLong when a simulation would exceed kMaxScanSimPoints (or a..b lies outside
    /// the stroke), -1 when memory is short (the repeats added so far stay).
    int32_t AnchorStrokeByScanSim(const LCvtCtx& context, int32_t a, int32_t b, double high,
                                  double low, int32_t repeat) noexcept;

    /// Anchors every stroke of two points or more: a closed stroke of more than two segments
    /// whose ends have fewer than `o_scsim_swrepeat` repeats is simulated across its closure
    /// (`o_scsim_overlap` points beyond both ends); any other stroke with its two end points
    /// raised to `repeat1` + `repeat2` repeats during the run, so that its ends are never chosen,
    /// and restored afterwards. A stroke whose simulation would exceed kMaxScanSimPoints keeps
    /// what it had (it is counted in `r_tooLong` when given) and the strokes after it are
    /// anchored as usual. Returns the number of repeats added; 0 when the abort flag was seen,
    /// -1 when memory is short (then the strokes after it are not anchored; the repeats added
    /// stay and the ends are restored).
    int32_t AnchorByScannerSimulation(const LCvtCtx& context, double high, double low,
                                      int32_t repeat1, int32_t repeat2,
                                      int32_t* r_tooLong = nullptr) noexcept;

    // --- Stroke order (conversion/passes/StrokeOrder.cpp) ---
    //
    // They change where strokes start and in which order they are drawn, not what is drawn. The
    // picture's last point ends its stroke even without the blank flag (the output takes it as
    // blank); a pass that moves it in front of another point sets its blank flag, so that no lit
    // move joins two strokes.

    /// Moves the start of every closed stroke of more than two moves to its preferred point:
    /// among the points (the last excepted) with at least `o_reshuffle_cc_swrepeat` repeats the
    /// one with the most, then the one nearest to (`o_reshuffle_cc_ref_x`, `_y`, `_z`), then the
    /// first; when none has that many, the nearest one. The stroke keeps its number of points:
    /// it runs from the new start round to it again, the repeated start carrying the blank flag.
    /// Returns the number of strokes whose start moved.
    int32_t ReshuffleClosedContours(const LCvtCtx& context) noexcept;

    /// Sorts the strokes by the group number of their first point, keeping the order of the
    /// strokes within a group, so that every group forms one block. Returns the number of groups,
    /// 0 for an empty picture, -1 when memory is short (the picture is then unchanged).
    int32_t ListStrokesByGroup(const LCvtCtx& context) noexcept;

    /// Rotates the point sequence so that the stroke whose first point lies nearest to
    /// (`o_reshuffle_pic_ref_x`, `_y`, `_z`) comes first (the first of equally near strokes).
    /// Returns the index that became the first point; 0 when nothing moved.
    int32_t ReshufflePicture(const LCvtCtx& context) noexcept;

    /// Rebuilds the stroke order greedily: the stroke that holds the remaining point nearest to
    /// (`o_sort_to_ref_x`, `_y`, `_z`) comes next (the first of equally near points); with
    /// `o_check_grp` and `o_sort_to_ref_check_grp` the strokes of that stroke's group come first,
    /// nearest first, before the search opens to the other groups. Leaves each point's squared
    /// distance to the reference point in its first scratch value. Returns false when memory is
    /// short; the picture is then unchanged (the distances are stored).
    [[nodiscard]] bool SortToReference(const LCvtCtx& context) noexcept;

    // --- Closing passes: closed-contour overlap, smart interpolation, soft blanking, minimum
    //     output points (conversion/passes/ClosedContourOverlap.cpp, SmartInterpolation.cpp,
    //     SoftBlanking.cpp, MinimumOutputPoints.cpp) ---
    //
    // They run on the ordered picture, in this order, after what the next frame correlates with
    // has been kept. Each builds its result beside the picture and replaces the picture in one
    // step, so a shortage of memory leaves the picture as it was.

    /// Changes how closed contours are entered and left. With LContourOverlapMode::Overlap every
    /// closed stroke of at least 3 moves whose first and last points have fewer than
    /// `o_overlap_cc_swrepeat` repeats is treated: a dark run-in along the contour's tail
    /// (`o_overlap_cc_pre_dist`, at most `o_overlap_cc_pre_points` moves, its first point with
    /// `o_overlap_cc_pre_repeat` repeats), the contour, a lit overlap over its start
    /// (`o_overlap_cc_draw_dist`, `o_overlap_cc_draw_points`) and a dark run-out
    /// (`o_overlap_cc_post_dist`, `o_overlap_cc_post_points`, its last point with
    /// `o_overlap_cc_post_repeat` repeats); the wrapped indices run round the contour as often as
    /// the lengths ask. The points of a treated contour but its last carry the mark; every other
    /// point loses it. Every other stroke (all of them in LContourOverlapMode::EndsOnly) gets its
    /// ends anchored: the picture's first point repeat 0, a stroke end where the blank flag changes
    /// repeat 1, the picture's last point blank (repeat 1 after a lit move). Returns the number of
    /// contours treated, 0 for an empty picture, -1 when memory is short (the picture is then
    /// unchanged).
    int32_t ClosedContourOverlap(LContourOverlapMode mode, const LCvtCtx& context) noexcept;

    /// Inserts points into long moves (`LSmartInterpolation` says which moves, the step lengths
    /// and the guard points; SmartInterpolation.h). Writes the numbers of subdivision and guard
    /// points inserted to `r_counts` when it is given (both 0 when nothing was inserted).
    /// LPointGrowth::OverCap when the picture would grow beyond kMaxOutputPoints points,
    /// LPointGrowth::OutOfMemory when memory is short: the picture is then unchanged.
    [[nodiscard]] LPointGrowth SmartInterpolate(const LSmartInterpolation& how,
                                                LSmartInterpolationCounts* r_counts) noexcept;

    /// Moves the switch-on and switch-off points of the free ends of open strokes into the strokes
    /// (`LSoftBlankPars` says how far and with which repeats, and which ends stay hard;
    /// SoftBlanking.h). Returns the number of stroke ends softened, 0 for an empty picture, -1
    /// when memory is short (the picture is then unchanged).
    int32_t SoftBlank(const LCvtCtx& context, const LSoftBlankPars& pars) noexcept;

    /// The summed lengths of the moves from point a to point b; 0 when b <= a.
    [[nodiscard]] double PathLength(int32_t a, int32_t b) const noexcept;

    /// The position at path length (lo + hi) / 2 from point `first` along first .. last: an
    /// existing point whose path length lies within lo .. hi (fraction 0), else the exact place
    /// inside the move that reaches past hi (index of its start, fraction along it). Returns
    /// false with `last` and fraction 0 when the stroke is shorter than lo, and with `first` and
    /// fraction 0 for a range that is not inside the picture.
    bool PositionFromStart(int32_t first, int32_t last, double lo, double hi, int32_t& r_index,
                           double& r_fraction) const noexcept;

    /// The same measured back from point `last`; the fraction is still measured forwards, from
    /// point r_index towards r_index + 1. Returns false with `first` and fraction 0 when the
    /// stroke is shorter than lo.
    bool PositionFromEnd(int32_t first, int32_t last, double lo, double hi, int32_t& r_index,
                         double& r_fraction) const noexcept;

    /// Appends blanked points at the position of the last point (at the origin for an empty
    /// picture), each with a repeat count of at most 15, worth `n` output points in all; the
    /// last point itself first becomes blank with at least 1 repeat. Appended points have a new
    /// point's fields. `n` <= 0 does nothing and succeeds. Returns false when the picture would
    /// grow beyond kMaxOutputPoints points or memory is short; the picture is then unchanged.
    [[nodiscard]] bool PadToMinimumPoints(int32_t n) noexcept;

    // --- Animation correlation (conversion/passes/AnimationCorrelation.cpp) ---

    /// One stroke of the new picture matched against the previous frame.
    struct FrameMatch {
        /// First index of the stroke in the resampled new picture.
        int32_t strokeStart = 0;
        /// Its group (0 when groups are not matched).
        int32_t currentGroup = 0;
        /// Where its match begins in the resampled previous picture.
        int32_t previousStart = 0;
        /// The group of the previous picture it was matched against.
        int32_t previousGroup = 0;
        /// Draw the stroke the other way round.
        bool reverse = false;
        /// The stroke's matching error.
        double error = 0.0;
    };

    /// The most strokes a picture may have to be correlated.
    static constexpr int32_t kMaxFrameMatches = 16384;

    /// True when `previous` is given, both point counts reach `minimum`, and they differ by at
    /// most `tolerance` times the larger.
    [[nodiscard]] bool IsSimilarPointCount(const LPic* previous, int32_t minimum,
                                           double tolerance) const noexcept;

    /// Orders the strokes of this picture after the strokes of `previous` that they lie on, and
    /// turns a stroke that runs against its match (AnimationCorrelation.h says how they are
    /// matched). Returns true when the picture was reordered; false, with the picture unchanged,
    /// when there is no previous picture, either picture is empty, this one has more than
    /// kMaxFrameMatches strokes, memory is short, the abort flag is raised, or the mean matching
    /// error exceeds `threshold`.
    [[nodiscard]] bool MatchPreviousFrame(const LCvtCtx& context, const LPic* previous,
                                          bool maxGroup, double resampleStep, double cellRadius,
                                          double pointRadius, double threshold) noexcept;

    // --- Scaling and clipping (conversion/passes/ScalingAndClipping.cpp) ---

    /// Multiplies x, y and z of every point by `f`; no other field changes (the camera position
    /// is not scaled). Returns the number of points.
    int32_t Scale(double f) noexcept;

    /// Adds `dx`, `dy` and `dz` to x, y and z of every point. Returns the number of points.
    int32_t Translate(double dx, double dy, double dz) noexcept;

    /// Clips every move of the picture to the box xmin .. xmax, ymin .. ymax, zmin .. zmax
    /// (bounds inclusive; an axis kept open has the bounds -1e99 and 1e99), axis by axis in the
    /// order x, y, z:
    /// - A point inside is kept; where a move enters the box its entry point on the boundary
    ///   (`InterpolatePoint` on the move: the move's colour and flags, repeat 0) is appended;
    ///   where it leaves, its exit point on the boundary is appended with the blank flag set, so
    ///   the stroke ends there; moves that miss the box add nothing.
    /// - A box with xmax <= xmin or ymax <= ymin is empty and removes every point (grow step
    ///   4096); the z bounds are not tested that way.
    /// - A point with a NaN or infinite coordinate lies in no box and no move from or to it is
    ///   followed: a stroke in the box that moves to it ends at its last point inside, and a
    ///   point in the box after it starts a new stroke.
    /// - A point in the box is never dropped: where rounding left the entry of the move that
    ///   arrives at it unnoticed, the point itself starts the clipped stroke.
    /// The header is kept; an empty picture stays as it is. Returns false when memory is short
    /// for the clipped points: the picture is then unchanged, and the caller decides what may
    /// still go out.
    [[nodiscard]] bool ClipToBox(double xmin, double xmax, double ymin, double ymax, double zmin,
                                 double zmax) noexcept;

    // --- Overlap detection (conversion/passes/FindOverlaps.cpp) ---

    /// Inserts the crossing point into both of every pair of lit segments that cross in the xy
    /// plane (the crossing within both, ends included), are compatible by the overlap rule
    /// (`LOverlapRule`) and share no end within `o_overlap_same` (only their starts may meet,
    /// which cuts neither): segments are
    /// compared within the cells of a proximity grid built from the segments with radius
    /// `o_overlap_same`, so a crossing is found once for every cell both pass through, and each
    /// finding is inserted. A crossing within `o_overlap_same` of an end of a segment does not cut
    /// that segment; an inserted point lies on its own segment (`InterpolateAt`). Returns the
    /// number of points inserted; 0 with the picture unchanged for an empty picture, when the
    /// grid cannot be made, when memory is short, or when the abort flag is raised during the
    /// search.
    int32_t FindOverlaps(const LCvtCtx& context) noexcept;

    /// Sorts `splits` by `CompareSplitPoints` and rebuilds the picture with, after each point i,
    /// the point interpolated at t of every split point of segment i (in sorted order) that lies
    /// farther than `same` from points i and i + 1. Split points are not merged. The header stays.
    /// Returns the number of points inserted; 0 with the picture unchanged when there is nothing
    /// to insert or memory is short.
    int32_t InsertSplitPoints(XArray<LSplitPoint>& splits, double same) noexcept;

    // --- Overlap removal (conversion/passes/RemoveOverlaps.cpp) ---

    /// Takes out what is drawn twice: inserts split points where a point of a lit segment lies
    /// within `o_overlap_close` of the middle of another segment, links the strokes, then for
    /// every live point pairs it with the compatible points within `o_overlap_close` that are not
    /// its own neighbours along its stroke (`o_overlap_mindist`), grows two runs from the pair
    /// along both strokes while they stay close, and resolves the pair (see `LinkStrokes` and
    /// the resolution in OverlapResolution.h): one run is blanked (or hidden), or both are cut
    /// back to a meeting point, the kept run taking over anchors and, with
    /// `o_overlap_ignore_color`, colours. Without `o_overlap_ignore_color` the end point of every
    /// stroke first takes the colour of the stroke's last move. Nothing is deleted. Returns the
    /// number of live marks cleared by blanking; 0 with the picture unchanged for an empty
    /// picture, when a grid cannot be made, when memory is short for the split points, or when
    /// the abort flag is raised while they are collected. Raised later, the abort flag stops the
    /// pass between two points (the pipeline then drops the picture).
    int32_t RemoveOverlaps(const LCvtCtx& context) noexcept;

    // --- The linked picture of overlap removal (conversion/passes/OverlapResolution.cpp) ---
    //
    // While overlap removal runs, four fields of every point hold the linked view of the
    // picture: `link1` the next point of the stroke (-1 after the last point of an open stroke;
    // the last point of a closed stroke links to its first), `link2` the previous one, the mark
    // (`softBlankOffMark`) set while the point belongs to a lit segment not taken out (live), and
    // `link3` the point whose search has claimed it (-1 for none). A run (a, b) is the points a,
    // next(a), ..., b. The operations below read the links and never follow them past the end
    // of a stroke or around a stroke more than once; a run whose end is not reachable from its
    // start ends there.

    /// Sets the closed threshold (`SetClosedEpsilon`) and links every stroke (`FindStroke`):
    /// inner points to their neighbours, the ends of a closed stroke to each other, the ends of an
    /// open stroke to -1. A stroke of one point has both links -1.
    void LinkStrokes(const LCvtPars& pars) noexcept;

    /// Finds the first and the last point of the linked stroke through `p` and returns whether it
    /// is closed. On a loop the stroke starts at `p` and ends at its predecessor; an open stroke
    /// whose ends lie within the closed threshold is linked into a loop and reported closed.
    bool StrokeExtent(int32_t p, int32_t& r_first, int32_t& r_last) noexcept;

    /// The larger side of the xy bounding box of the run (a, b).
    [[nodiscard]] double RunExtentXY(int32_t a, int32_t b) const noexcept;

    /// True when a point of the run (a, b) lies within the squared distance `d2` of point `p`.
    [[nodiscard]] bool IsNearRun(int32_t p, int32_t a, int32_t b, double d2) const noexcept;

    /// Blanks the run (from, to): the blank flag of `from` and of every point strictly inside is
    /// set, so the run's moves go dark (`to` keeps its flags), and the live marks of the inner
    /// points are cleared; `from` loses its mark when the move arriving at it is dark or hidden
    /// (or it starts its stroke), `to` when its own move is (or it ends its stroke). A run of one
    /// point is left alone. Returns the number of live marks cleared.
    int32_t BlankRun(int32_t from, int32_t to) noexcept;

    /// `BlankRun` with the hidden mark (pass flag 4) set instead of the blank flag: the moves stay
    /// lit and carry the mark.
    int32_t HideRun(int32_t from, int32_t to) noexcept;

    /// For every kept point x from c up to but not including d: x's colour becomes the
    /// component-wise maximum (`LZdvXColor::Max`) of its own and that of the point nearest to it
    /// among a, next(a), ... up to but not including b (a alone when a = b; the first in that order
    /// wins a tie). Only kept points change.
    void MergeRunColours(int32_t a, int32_t b, int32_t c, int32_t d) noexcept;

    /// For every kept point x from c to d: with y the point of the dropped run (a, b) nearest to
    /// x (the first in run order wins a tie), both take the larger of their repeat counts and
    /// `MergeRepeatRange` of their flag words, and, unless x is d, `MergeSegmentFlags` of their
    /// attribute words.
    void MergeRunAnchors(int32_t a, int32_t b, int32_t c, int32_t d) noexcept;

private:
    // The reserve of a one-shot sizing to n points: the smaller of n and the grow step.
    int32_t SizedSlack(int32_t n) const noexcept;
    // Sets the count by the rule for one-shot sizing (slack of half the reserve SizedSlack gives
    // when a new block is needed).
    bool SetCountByStep(int32_t n) noexcept;
    // SetCountByStep for a caller that then copies all n points in: the old points are not kept,
    // and a new block's first n slots are not made first.
    bool SetCountByStepForCopy(int32_t n) noexcept;
    // Sets the count keeping slack in proportion to the size (the rule for growing and shrinking
    // point by point: at most the count, and growing keeps a block that has room). Shrinking
    // never fails.
    bool SetCountWithSlack(int32_t n) noexcept;
    // Grows by n >= 0 points with slack; false when memory is short or the count would overflow.
    bool Grow(int32_t n) noexcept;
    // The index of `p` in this picture's storage, or -1 when it lies elsewhere.
    int32_t IndexInStorage(const LPicPoint* p) const noexcept;
    // Cuts a..b to the picture; returns the number of points in it (<= 0 for an empty range).
    int32_t ClampRange(int32_t& a, int32_t& b) const noexcept;
    // Takes over the other's storage and header and leaves it empty with a new header.
    void TakeFrom(LPic& other) noexcept;
    // Empties the stroke cache and keeps the closed threshold.
    void ClearStroke() noexcept;

    XArray<LPicPoint> m_points;
    int32_t m_growStep = kDefaultGrowStep;
    // Mirrors of the array's count and first element (see the invariants).
    int32_t m_count = 0;
    LPicPoint* m_data = nullptr;
    // The header.
    int32_t m_pointEstimate = 0;
    int32_t m_strokeFirst = -1;
    int32_t m_strokeLast = -1;
    int32_t m_strokeLength = 0;
    bool m_strokeClosed = false;
    double m_closedThreshold = kNoClosedThreshold;
};

/// Copies `n` records from `source` to `destination`; the ranges may overlap. `n` <= 0 does
/// nothing.
void MovePoints(const LPicPoint* source, int32_t n, LPicPoint* destination) noexcept;

/// The colour of the move from `a` to `b` at parameter `t`: `a`'s colour for t <= 0 (and NaN),
/// `b`'s for t >= 1; in between `LZdvXColor::Lerp` of the two at `t` as a float (components
/// rounded, palette index 0) when `a`'s colour interpolates, else `a`'s colour.
[[nodiscard]] LZdvXColor InterpolateColor(const LPicPoint& a, const LPicPoint& b,
                                          double t) noexcept;

/// A point on the move from `a` to `b`: a copy of `a` for t <= 0 (and NaN), of `b` for t >= 1;
/// in between a copy of `a` with the position a (1 - t) + b t per axis, the camera position
/// interpolated the same way when both points have one (else `a`'s), the colour of
/// `InterpolateColor` and repeat count 0. Every other field comes from `a`.
[[nodiscard]] LPicPoint InterpolatePoint(const LPicPoint& a, const LPicPoint& b, double t) noexcept;

/// `InterpolatePoint` written into `r_point`, which may be `a` or `b` itself.
void InterpolatePoint(const LPicPoint& a, const LPicPoint& b, double t,
                      LPicPoint& r_point) noexcept;
