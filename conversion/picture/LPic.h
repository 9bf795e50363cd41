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

class LCvtPars;
struct PicColorValue;
struct PicRecord;
class TakenFolder;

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

    /// ExportToFile into the file `name` (a plain name) of the held folder `folder`
    /// (`WritePicFile` through the folder's descriptor).
    [[nodiscard]] CError ExportToFile(const TakenFolder& folder, const char* name,
                                      bool withColors) const noexcept;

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

private:
    // The two ExportToFile: the records (and colour values when `withColors`), handed to `write`
    // (records, colours or null, count), which writes the file; the records' error when there
    // are none (PicFile.cpp).
    template <class Write>
    [[nodiscard]] CError ExportThrough(bool withColors, Write write) const noexcept;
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
