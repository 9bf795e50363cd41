#pragma once

// The proximity grid: the spatial index through which the conversion passes find the points and
// segments of a picture that lie near a place. A uniform grid of at most 512 x 512 cells lies
// over the picture's bounding box in x and y; every cell keeps a singly linked list of entries.
// Points are entered into every cell within a radius around them; segments are cut at the cell
// borders and each piece is entered into the one cell it lies in. A pass builds one grid for one
// picture, queries it and drops it.
//
//     y ^   +-------+-------+-------+      heads[x, y]: index of the first entry of the cell's
//       |   |       |       |    B  |      list, -1 for an empty cell. A list runs from the most
//       | 2 |       |       |   /   |      recently entered entry to the oldest through `next`.
//       |   +-------+-------+--M----+
//       |   |       |      /|       |      The segment A-B is cut where it crosses a border (M):
//       | 1 |       |    /  |       |      one piece per cell it passes through. A piece is two
//       |   +-------+--M----+-------+      entries, its start (linked into the cell) and its end
//       |   |   A--M        |       |      at the next index of the entry list (never linked).
//       | 0 |       |       |       |
//       |   +-------+-------+-------+
//       +-------0-------1-------2-------> x
//
// An entry carries no copy of its point: it gives the index of the picture point it belongs to,
// the parameter t along that point's segment and the index of its position in the grid's own
// list of positions (`GetPoint`). Every other field of the point is the picture's point at the
// entry's index: a piece's cut points take every field but the position from the segment start
// (whose index they carry), and a piece end at the segment end carries the index of the end.
// Passes that enter points of their own (`AddPoint`) give them indices into their own lists.
//
// Invariants:
// - Heads and next links point only to entries of the list; entries are never removed from it,
//   so their indices stay valid until the next `Init`.
// - A point entered with half-size h is listed in every cell that the square [x - h, x + h] x
//   [y - h, y + h] touches; a segment piece lies in the cell it is listed in.
// - Only cells [0, columns) x [0, rows) exist after `Init`; before it the grid has no cell.
// - Cell indices of coordinates outside the box are clamped to the edge cells; a NaN or
//   infinite coordinate falls into cell 0. So any box lists every entry correctly; the box only
//   decides how the entries spread over the cells. It is the picture's bounds, except where a
//   few far points (or NaN and infinite ones) would stretch it so far that the rest crowds into
//   a few cells: then it spans the bulk of the points (kGridOutlierShare, CvtTolerances.h).
// - A list runs from the most recently entered entry to the oldest. The builders enter the
//   points or segments in index order and give a point or segment at most one entry per cell,
//   so a cell's list of a built grid runs from the highest index to the lowest.
//
// The cell table holds a head per cell (up to 262,144), sized by `Init`; the grid lives in a
// shared block (`XRef<LProximityGrid>::New`). It belongs to the one pass that built it and
// has no lock.
//
// Reading: a query takes the cell range around a position (`CellRangeAround`; half-size 0 for
// the one cell that holds it) and walks its cells with `LProximityGridWalk`, which hands out
// each entry and, for a segment piece, the piece's other end.

#include "conversion/picture/LPic.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"

#include <cstdint>

class LProximityGrid {
public:
    /// The most cells along one axis.
    static constexpr int32_t kMaxCells = 512;

    /// One element of a cell's list.
    struct Entry {
        /// The parameter along the segment from point `index` to `index` + 1, 0 <= t < 1 (0 for
        /// an entered point).
        double t = 0.0;
        /// The index of the picture point the entry belongs to: for a piece end at the segment's
        /// end the index of the end point, else of the segment start.
        int32_t index = 0;
        /// The index of the entry's position in the grid's own list (`GetPoint`).
        int32_t gridPoint = 0;
        /// The next entry of the same cell, -1 at the end of the list.
        int32_t next = -1;
        /// True for both ends of a segment piece; the end follows the start at the next index.
        bool segment = false;

        /// The entry's position along the whole picture: index + t.
        [[nodiscard]] double Position() const noexcept { return index + t; }
    };

    /// An empty grid without cells; `Init` sets it up.
    LProximityGrid() noexcept = default;

    LProximityGrid(const LProximityGrid&) = delete;
    LProximityGrid& operator=(const LProximityGrid&) = delete;

    // --- Cell arithmetic ---

    /// The number of cells along an axis of extent `extent` for the radius `r`: cells about 2r
    /// wide. A negative (or NaN) r counts as 0; when 511 x 2r < extent the result is 512,
    /// otherwise trunc(extent / 2r) + 1 clamped to 1 .. 512, and 1 when that quotient is not a
    /// number (extent and r both 0, or a NaN extent).
    [[nodiscard]] static int32_t CellCount(double r, double extent) noexcept;

    /// The cell of the coordinate `v` on an axis: trunc((v - min) x perUnit) clamped to
    /// 0 .. last, so coordinates outside the box fall into the edge cells. A NaN or infinite
    /// coordinate, and a product that is not a number, give cell 0.
    [[nodiscard]] static int32_t CellIndex(double v, double min, double perUnit,
                                           int32_t last) noexcept;

    /// Writes the cells of `lo` and of `hi` on an axis (`CellIndex` of each).
    static void CellRange(double lo, double hi, double min, double perUnit, int32_t last,
                          int32_t& r_first, int32_t& r_last) noexcept;

    /// Writes the first and last column of p.x - h .. p.x + h and the first and last row of
    /// p.y - h .. p.y + h. Needs `Init`.
    void CellRangeAround(const LVector3Dt<double>& p, double h, int32_t& r_x0, int32_t& r_x1,
                         int32_t& r_y0, int32_t& r_y1) const noexcept;

    // --- Building ---

    /// Sets the box from `picture.GetBounds` with `mode` (all bounds 0 when no point counts; in
    /// x and y the bulk of the finite coordinates when far points stretch the bounds, see the
    /// invariants), the cells from `CellCount` of `r` and each extent, and empties every cell and
    /// both lists. The lists reserve room for 4 x (points of the picture) + 1024 entries and
    /// positions and grow geometrically beyond. When memory for the cell table is short the
    /// grid has no cell, and nothing can be entered.
    void Init(const LPic& picture, double r, LPicBoundsMode mode) noexcept;

    /// The box and the cells as `Init` sets them, without the cell table and the lists, for a
    /// pass that keeps an index of its own over the cells (`ColumnOf`, `RowOf`,
    /// `CellRangeAround`). When the cells of `r` would be more than `cellBudget`, they widen
    /// (alike on both axes) until they are not, so that such an index stays in proportion to
    /// what it holds; the box stays the one of `r`.
    void Fit(const LPic& picture, double r, LPicBoundsMode mode, int64_t cellBudget) noexcept;

    /// `Fit` over a box its caller measured (x and y; z spans 0), for a pass whose index serves
    /// only its speed and that measures the box on its own data anyway (`SpanOfBulk` gives the
    /// span of the bulk when a few far values stretch the bounds).
    void FitBox(double xmin, double xmax, double ymin, double ymax, double r,
                int64_t cellBudget) noexcept;

    /// The span of `count` finite values (which it reorders) as a grid's box takes it along one
    /// axis: lowest to highest, unless those are more than kGridOutlierSpread times as far apart
    /// as the bulk, all but the 1/kGridOutlierShare lowest and highest (at least one of each from
    /// three values on); then the bulk. Needs count > 0.
    static void SpanOfBulk(double* values, int32_t count, double& r_lo, double& r_hi) noexcept;

    /// Enters the position `p` as point `i` at parameter `t` into every cell that the square of
    /// half-size `h` around it touches (columns outer, rows inner); a `t` of 1 or more enters it
    /// as point i + 1 at t = 0. Returns false when the lists cannot grow: the cells entered so
    /// far keep their entries.
    [[nodiscard]] bool AddPoint(int32_t i, double t, const LVector3Dt<double>& p,
                                double h) noexcept;

    /// Enters the segment piece `s`..`e` of segment `i`, from parameter `ts` to `te`, into the
    /// cell (`cx`, `cy`): its start linked into the cell, its end at the next index. A parameter
    /// of 1 or more becomes 0 at point i + 1. Returns false when the lists cannot grow.
    [[nodiscard]] bool AddSegmentPoints(int32_t cx, int32_t cy, int32_t i, double ts, double te,
                                        const LVector3Dt<double>& s,
                                        const LVector3Dt<double>& e) noexcept;

    /// Cuts the piece `s`..`e` of the segment `a`-`b` (parameters `t0` to `t1`), which lies in
    /// column `cx`, at the row borders it crosses and enters each part into its cell; the
    /// parameter of a cut is measured on the whole segment. Returns false on failure.
    [[nodiscard]] bool AddSegmentCells(int32_t cx, int32_t i, double t0, double t1,
                                       const LVector3Dt<double>& a, LVector3Dt<double> s,
                                       const LVector3Dt<double>& e,
                                       const LVector3Dt<double>& b) noexcept;

    /// Enters segment `i` from `a` to `b`: cut at the column borders it crosses, each column's
    /// piece cut again at the row borders. A vertical segment is never cut by columns, a
    /// horizontal one never by rows. Returns false on failure.
    [[nodiscard]] bool AddSegment(int32_t i, const LVector3Dt<double>& a,
                                  const LVector3Dt<double>& b) noexcept;

    /// `Init` over all points with the cell radius `r`, then, in order, every point that starts
    /// or ends a lit segment, entered with half-size `r2`. Memory shortage leaves the grid with
    /// what was entered.
    void BuildFromPoints(const LPic& picture, double r, double r2) noexcept;

    /// `Init` over all points with the cell radius `r`, then every lit segment in order. Memory
    /// shortage leaves the grid with what was entered.
    void BuildFromSegments(const LPic& picture, double r) noexcept;

    // --- Reading ---

    [[nodiscard]] int32_t GetColumns() const noexcept { return m_nx; }
    [[nodiscard]] int32_t GetRows() const noexcept { return m_ny; }

    /// The first entry of cell (`x`, `y`), -1 when it is empty. Needs a cell that exists.
    [[nodiscard]] int32_t GetHead(int32_t x, int32_t y) const noexcept {
        return x >= m_rowFirst[y] && x <= m_rowLast[y] ? m_heads[y * m_nx + x] : -1;
    }

    /// The first and the last column of row `y` whose cell holds an entry; first > last for a row
    /// without entries. Needs a row that exists.
    [[nodiscard]] int32_t GetRowFirst(int32_t y) const noexcept { return m_rowFirst[y]; }
    [[nodiscard]] int32_t GetRowLast(int32_t y) const noexcept { return m_rowLast[y]; }

    [[nodiscard]] int32_t GetEntryCount() const noexcept { return m_entries.GetCount(); }

    /// Entry `k`; needs 0 <= k < GetEntryCount().
    [[nodiscard]] const Entry& GetEntry(int32_t k) const noexcept { return m_entries[k]; }

    /// The position of an entry.
    [[nodiscard]] const LVector3Dt<double>& GetPoint(const Entry& entry) const noexcept {
        return m_points[entry.gridPoint];
    }

    [[nodiscard]] int32_t GetPointCount() const noexcept { return m_points.GetCount(); }

    /// The radius given to `Init`.
    [[nodiscard]] double GetRadius() const noexcept { return m_radius; }

    [[nodiscard]] double GetXMin() const noexcept { return m_xmin; }
    [[nodiscard]] double GetXMax() const noexcept { return m_xmax; }
    [[nodiscard]] double GetYMin() const noexcept { return m_ymin; }
    [[nodiscard]] double GetYMax() const noexcept { return m_ymax; }
    [[nodiscard]] double GetCellSizeX() const noexcept { return m_cellSizeX; }
    [[nodiscard]] double GetCellSizeY() const noexcept { return m_cellSizeY; }
    /// Cells per unit: columns / x extent, 0 when the extent is not above 0.
    [[nodiscard]] double GetCellsPerUnitX() const noexcept { return m_perUnitX; }
    [[nodiscard]] double GetCellsPerUnitY() const noexcept { return m_perUnitY; }

    /// The column of the coordinate `x` and the row of `y` (`CellIndex`).
    [[nodiscard]] int32_t ColumnOf(double x) const noexcept {
        return CellIndex(x, m_xmin, m_perUnitX, m_nx - 1);
    }
    [[nodiscard]] int32_t RowOf(double y) const noexcept {
        return CellIndex(y, m_ymin, m_perUnitY, m_ny - 1);
    }

private:
    // The cells over the box set in m_xmin .. m_zmax for the radius r (widened to the budget),
    // without a cell table or lists.
    void FitCells(double r, int64_t cellBudget) noexcept;
    // Whether entries can be entered: Init made the cell table.
    [[nodiscard]] bool HasCellTable() const noexcept { return m_nx > 0 && m_heads.GetCount() > 0; }
    // Appends an entry and makes it the head of cell (x, y); false when the list cannot grow.
    bool AddLinkedEntry(int32_t x, int32_t y, const Entry& entry) noexcept;
    // The head of cell (x, y) for linking an entry into it: a row's heads are set to -1 when the
    // row gets its first entry, and its occupied span widens to the cell.
    int32_t& HeadForLinking(int32_t x, int32_t y) noexcept;
    // Appends a position; its index in `r_index`. False when the list cannot grow.
    bool AddGridPoint(const LVector3Dt<double>& p, int32_t& r_index) noexcept;

    XArray<Entry> m_entries;
    XArray<LVector3Dt<double>> m_points;
    double m_xmin = 0.0;
    double m_xmax = 0.0;
    double m_xext = 0.0;
    double m_ymin = 0.0;
    double m_ymax = 0.0;
    double m_yext = 0.0;
    double m_zmin = 0.0;
    double m_zmax = 0.0;
    double m_zext = 0.0;
    double m_radius = 0.0;
    int32_t m_nx = 0;
    int32_t m_ny = 0;
    double m_perUnitX = 0.0;
    double m_perUnitY = 0.0;
    double m_cellSizeX = 0.0;
    double m_cellSizeY = 0.0;
    // Row-major: the head of (x, y) is at y * columns + x, so a walk with x running fastest
    // reads consecutive heads. A row's heads are set only once the row has an entry, and are read
    // only within the row's occupied span, so building and walking a sparse grid cost no more
    // than its occupied rows and spans.
    int32_t m_rowFirst[kMaxCells] = {};
    int32_t m_rowLast[kMaxCells] = {};
    XArray<int32_t> m_heads;
};

/// The walk over the entries of a rectangle of cells of a grid: cells with x running fastest,
/// inside a cell in the order of its list. A value object on the caller's stack that borrows the
/// grid; the grid must outlive it and must not grow while it walks. The current entry and its
/// partner are read from the grid, not copied.
///
///     LProximityGridWalk walk(grid);
///     for (walk.StartAround(p, r); !walk.IsDone(); walk.Next()) {
///         const LProximityGrid::Entry& e = walk.GetEntry();   // and GetPartner() for a piece
///     }
class LProximityGridWalk {
public:
    explicit LProximityGridWalk(const LProximityGrid& grid) noexcept : m_grid(grid) {}

    /// Walks every cell of the grid.
    void StartAll() noexcept;

    /// Walks the cells that the square of half-size `r` around `p` touches in x and y; with
    /// r = 0 the cell that holds `p`.
    void StartAround(const LVector3Dt<double>& p, double r) noexcept;

    /// Walks the smallest rectangle of cells that holds the ranges around `a` and around `b`.
    void StartAroundSegment(const LVector3Dt<double>& a, const LVector3Dt<double>& b,
                            double r) noexcept;

    /// Makes an entry current if one is left (moving on to the next cells while the current
    /// cell's list is exhausted) and returns true; returns false when the walk is finished.
    bool Settle() noexcept;

    /// Steps on to the entry after the current one.
    void Next() noexcept {
        m_current = m_grid.GetEntry(m_current).next;
        if (m_current < 0) {
            Settle();
        }
    }

    /// A walk over the entries that follow the current one in the current cell only.
    [[nodiscard]] LProximityGridWalk RestOfCell() const noexcept;

    /// True when the walk has no current entry.
    [[nodiscard]] bool IsDone() const noexcept { return m_current < 0; }

    /// The index of the current entry, -1 when there is none.
    [[nodiscard]] int32_t GetCurrent() const noexcept { return m_current; }

    /// The current entry; needs a walk that is not done.
    [[nodiscard]] const LProximityGrid::Entry& GetEntry() const noexcept {
        return m_grid.GetEntry(m_current);
    }

    /// The other end of the current piece, the entry after the current one; needs a current entry
    /// whose segment flag is set.
    [[nodiscard]] const LProximityGrid::Entry& GetPartner() const noexcept {
        return m_grid.GetEntry(m_current + 1);
    }

    /// The current cell.
    [[nodiscard]] int32_t GetX() const noexcept { return m_x; }
    [[nodiscard]] int32_t GetY() const noexcept { return m_y; }

private:
    void Start(int32_t x0, int32_t x1, int32_t y0, int32_t y1) noexcept;

    const LProximityGrid& m_grid;
    int32_t m_current = -1;
    int32_t m_x = 0;
    int32_t m_y = 0;
    // The last column of the current row worth visiting: the rectangle's and the row's occupied
    // span's end.
    int32_t m_rowEnd = -1;
    int32_t m_xMin = 0;
    int32_t m_xMax = -1;
    int32_t m_yMin = 0;
    int32_t m_yMax = -1;
};
