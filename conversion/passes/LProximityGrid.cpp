// The proximity grid: cell arithmetic, entering points and segments (cut at the column borders
// first, then each column's piece at the row borders), and the walk over a rectangle of cells.

#include "conversion/passes/LProximityGrid.h"

#include "conversion/passes/PassArrays.h"
#include "conversion/record/CvtTolerances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kListMargin = 1024;

// The lists' first block for a picture of n points: room for four entries per point and a small
// margin. Beyond it the lists grow geometrically, so a small picture does not pay for a large
// first block (every slot of a new block is initialised) and a large one rarely reallocates.
int32_t ListReserve(int32_t n) noexcept {
    const int64_t reserve = 4 * static_cast<int64_t>(std::max(n, 0)) + kListMargin;
    return static_cast<int32_t>(std::min<int64_t>(reserve, INT32_MAX / 2));
}

// The cut point at parameter t on a-b where it crosses the column border x = xline (CutX) or the
// row border y = yline (CutY): the border's coordinate exactly, the others interpolated.
LVector3Dt<double> CutX(const LVector3Dt<double>& a, const LVector3Dt<double>& b, double xline,
                        double t) noexcept {
    return {xline, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

LVector3Dt<double> CutY(const LVector3Dt<double>& a, const LVector3Dt<double>& b, double yline,
                        double t) noexcept {
    return {a.x + (b.x - a.x) * t, yline, a.z + (b.z - a.z) * t};
}

// Whether point i of `picture` counts for the bounds of `mode` (as LPic::GetBounds counts it).
bool CountsForBounds(const LPic& picture, int32_t i, LPicBoundsMode mode) noexcept {
    if (mode == LPicBoundsMode::AllPoints) {
        return true;
    }
    const bool litArrival = i > 0 && !picture[i - 1].blank;
    const bool litDeparture = !picture[i].blank && i < picture.GetCount() - 1;
    return litArrival || litDeparture;
}

// The span of the cells along one axis (`coordinate` picks it): the bounds lo .. hi as measured,
// unless they are not finite or make the cells wider than 2r; then the finite coordinates decide,
// and of those the bulk when a few far ones stretch the bounds (see kGridOutlierShare). The far
// points fall into the edge cells. When memory for the coordinates is short the bounds stay.
template <class Coordinate>
void FitAxis(const LPic& picture, LPicBoundsMode mode, double r, Coordinate coordinate,
             double& r_lo, double& r_hi) noexcept {
    const double extent = r_hi - r_lo;
    if (std::isfinite(extent) && LProximityGrid::CellCount(r, extent) < LProximityGrid::kMaxCells) {
        return;
    }
    XArray<double> values;
    if (!values.Reset(picture.GetCount(), 0)) {
        return;
    }
    int32_t k = 0;
    for (int32_t i = 0; i < picture.GetCount(); ++i) {
        const double v = coordinate(picture[i]);
        if (std::isfinite(v) && CountsForBounds(picture, i, mode)) {
            values[k++] = v;
        }
    }
    if (k == 0) {
        if (!std::isfinite(extent)) {
            r_lo = r_hi = 0.0;
        }
        return;
    }
    LProximityGrid::SpanOfBulk(values.GetData(), k, r_lo, r_hi);
}

// The cell radius, r or more, whose cells over the extents number at most `budget` (at least
// one): a first guess from the area, widened until the count fits.
double RadiusForBudget(double r, double xext, double yext, int64_t budget) noexcept {
    budget = std::max<int64_t>(budget, 1);
    const auto cells = [xext, yext](double radius) {
        return static_cast<int64_t>(LProximityGrid::CellCount(radius, xext)) *
               LProximityGrid::CellCount(radius, yext);
    };
    const double b = static_cast<double>(budget);
    double width = std::max({2.0 * r, std::sqrt(xext * yext / b), std::max(xext, yext) / b});
    for (int32_t k = 0; k < 64 && cells(0.5 * width) > budget; ++k) {
        width *= 1.25;
    }
    return 0.5 * width;
}

} // namespace

int32_t LProximityGrid::CellCount(double r, double extent) noexcept {
    if (!(r >= 0.0)) {
        r = 0.0;
    }
    const double d = 2.0 * r;
    if ((kMaxCells - 1) * d < extent) {
        return kMaxCells;
    }
    const double q = extent / d;
    if (!(q >= 0.0)) {
        return 1;
    }
    if (q >= kMaxCells - 1) {
        return kMaxCells;
    }
    return static_cast<int32_t>(q) + 1;
}

int32_t LProximityGrid::CellIndex(double v, double min, double perUnit, int32_t last) noexcept {
    // A NaN or infinite coordinate has no cell; truncating it would be undefined.
    if (!std::isfinite(v)) {
        return 0;
    }
    const double u = (v - min) * perUnit;
    if (!(u > 0.0)) {
        return 0;
    }
    if (u >= last) {
        return last;
    }
    return static_cast<int32_t>(u);
}

void LProximityGrid::CellRange(double lo, double hi, double min, double perUnit, int32_t last,
                               int32_t& r_first, int32_t& r_last) noexcept {
    r_first = CellIndex(lo, min, perUnit, last);
    r_last = CellIndex(hi, min, perUnit, last);
}

void LProximityGrid::CellRangeAround(const LVector3Dt<double>& p, double h, int32_t& r_x0,
                                     int32_t& r_x1, int32_t& r_y0, int32_t& r_y1) const noexcept {
    CellRange(p.x - h, p.x + h, m_xmin, m_perUnitX, m_nx - 1, r_x0, r_x1);
    CellRange(p.y - h, p.y + h, m_ymin, m_perUnitY, m_ny - 1, r_y0, r_y1);
}

void LProximityGrid::SpanOfBulk(double* values, int32_t count, double& r_lo,
                                double& r_hi) noexcept {
    double* first = values;
    double* last = first + count;
    const int32_t k = count;
    const auto [lowest, highest] = std::minmax_element(first, last);
    double lo = *lowest;
    double hi = *highest;
    const int32_t trim = k > 2 ? std::max(1, k / kGridOutlierShare) : 0;
    std::nth_element(first, first + trim, last);
    const double bulkLo = first[trim];
    std::nth_element(first, first + (k - 1 - trim), last);
    const double bulkHi = first[k - 1 - trim];
    if (hi - lo > kGridOutlierSpread * (bulkHi - bulkLo)) {
        lo = bulkLo;
        hi = bulkHi;
    }
    r_lo = lo;
    r_hi = hi;
}

void LProximityGrid::Fit(const LPic& picture, double r, LPicBoundsMode mode,
                         int64_t cellBudget) noexcept {
    picture.GetBounds(m_xmin, m_xmax, m_ymin, m_ymax, m_zmin, m_zmax, mode);
    FitAxis(
        picture, mode, r, [](const LPicPoint& p) { return p.x; }, m_xmin, m_xmax);
    FitAxis(
        picture, mode, r, [](const LPicPoint& p) { return p.y; }, m_ymin, m_ymax);
    FitCells(r, cellBudget);
}

void LProximityGrid::FitBox(double xmin, double xmax, double ymin, double ymax, double r,
                            int64_t cellBudget) noexcept {
    m_xmin = xmin;
    m_xmax = xmax;
    m_ymin = ymin;
    m_ymax = ymax;
    m_zmin = 0.0;
    m_zmax = 0.0;
    FitCells(r, cellBudget);
}

void LProximityGrid::FitCells(double r, int64_t cellBudget) noexcept {
    m_radius = r;
    m_xext = m_xmax - m_xmin;
    m_yext = m_ymax - m_ymin;
    m_zext = m_zmax - m_zmin;
    m_nx = CellCount(r, m_xext);
    m_ny = CellCount(r, m_yext);
    if (static_cast<int64_t>(m_nx) * m_ny > cellBudget) {
        const double wide = RadiusForBudget(r, m_xext, m_yext, cellBudget);
        m_nx = CellCount(wide, m_xext);
        m_ny = CellCount(wide, m_yext);
    }
    m_perUnitX = m_xext > 0.0 ? m_nx / m_xext : 0.0;
    m_perUnitY = m_yext > 0.0 ? m_ny / m_yext : 0.0;
    m_cellSizeX = m_xext / m_nx;
    m_cellSizeY = m_yext / m_ny;
    // No cell table yet: every row empty, nothing can be entered.
    static_cast<void>(m_heads.SetSize(0));
    std::fill_n(m_rowFirst, m_ny, kMaxCells);
    std::fill_n(m_rowLast, m_ny, -1);
    static_cast<void>(m_points.SetSize(0));
    static_cast<void>(m_entries.SetSize(0));
}

void LProximityGrid::Init(const LPic& picture, double r, LPicBoundsMode mode) noexcept {
    Fit(picture, r, mode, static_cast<int64_t>(kMaxCells) * kMaxCells);
    // A head per cell; without them the grid has no cell.
    if (!m_heads.Reset(m_nx * m_ny, 0)) {
        m_nx = 0;
        m_ny = 0;
    }
    // Every row is without entries (Fit); the heads are set when a row gets its first one.
    const int32_t reserve = ListReserve(picture.GetCount());
    // Emptying with a count of 0 releases the storage and never fails.
    static_cast<void>(m_points.Reset(0, reserve));
    static_cast<void>(m_entries.Reset(0, reserve));
}

bool LProximityGrid::AddGridPoint(const LVector3Dt<double>& p, int32_t& r_index) noexcept {
    r_index = m_points.GetCount();
    return AppendGrowing(m_points, p);
}

int32_t& LProximityGrid::HeadForLinking(int32_t x, int32_t y) noexcept {
    if (m_rowFirst[y] > m_rowLast[y]) {
        std::fill_n(m_heads.GetData() + y * m_nx, m_nx, -1);
    }
    m_rowFirst[y] = std::min(m_rowFirst[y], x);
    m_rowLast[y] = std::max(m_rowLast[y], x);
    return m_heads[y * m_nx + x];
}

bool LProximityGrid::AddLinkedEntry(int32_t x, int32_t y, const Entry& entry) noexcept {
    const int32_t k = m_entries.GetCount();
    if (!AppendGrowing(m_entries, entry)) {
        return false;
    }
    int32_t& head = HeadForLinking(x, y);
    m_entries[k].next = head;
    head = k;
    return true;
}

bool LProximityGrid::AddPoint(int32_t i, double t, const LVector3Dt<double>& p, double h) noexcept {
    if (!HasCellTable()) {
        return false;
    }
    if (t >= 1.0 && i < INT32_MAX) {
        i += 1;
        t = 0.0;
    }
    int32_t gridPoint = 0;
    if (!AddGridPoint(p, gridPoint)) {
        return false;
    }
    int32_t x0 = 0;
    int32_t x1 = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;
    CellRangeAround(p, h, x0, x1, y0, y1);
    Entry entry;
    entry.t = t;
    entry.index = i;
    entry.gridPoint = gridPoint;
    for (int32_t x = x0; x <= x1; ++x) {
        for (int32_t y = y0; y <= y1; ++y) {
            if (!AddLinkedEntry(x, y, entry)) {
                return false;
            }
        }
    }
    return true;
}

bool LProximityGrid::AddSegmentPoints(int32_t cx, int32_t cy, int32_t i, double ts, double te,
                                      const LVector3Dt<double>& s,
                                      const LVector3Dt<double>& e) noexcept {
    if (!HasCellTable()) {
        return false;
    }
    int32_t is = i;
    int32_t ie = i;
    // (An index at the top of the range stays: there is no next point to name.)
    if (ts >= 1.0 && i < INT32_MAX) {
        is = i + 1;
        ts = 0.0;
    }
    if (te >= 1.0 && i < INT32_MAX) {
        ie = i + 1;
        te = 0.0;
    }
    int32_t gs = 0;
    int32_t ge = 0;
    if (!AddGridPoint(s, gs) || !AddGridPoint(e, ge)) {
        return false;
    }
    const int32_t k = m_entries.GetCount();
    if (!AppendCountGrowing(m_entries, 2)) {
        return false;
    }
    int32_t& head = HeadForLinking(cx, cy);
    m_entries[k] = Entry{ts, is, gs, head, true};
    m_entries[k + 1] = Entry{te, ie, ge, -1, true};
    head = k;
    return true;
}

bool LProximityGrid::AddSegmentCells(int32_t cx, int32_t i, double t0, double t1,
                                     const LVector3Dt<double>& a, LVector3Dt<double> s,
                                     const LVector3Dt<double>& e,
                                     const LVector3Dt<double>& b) noexcept {
    const int32_t ya = RowOf(s.y);
    const int32_t yb = RowOf(e.y);
    if (ya != yb) {
        const int32_t step = ya < yb ? 1 : -1;
        for (int32_t row = ya; row != yb; row += step) {
            const double yline = (step > 0 ? row + 1 : row) * m_cellSizeY + m_ymin;
            const double t = (yline - a.y) / (b.y - a.y);
            if (t0 < t && t < t1) {
                const LVector3Dt<double> m = CutY(a, b, yline, t);
                if (!AddSegmentPoints(cx, row, i, t0, t, s, m)) {
                    return false;
                }
                t0 = t;
                s = m;
            }
        }
    }
    return AddSegmentPoints(cx, yb, i, t0, t1, s, e);
}

bool LProximityGrid::AddSegment(int32_t i, const LVector3Dt<double>& a,
                                const LVector3Dt<double>& b) noexcept {
    if (!HasCellTable()) {
        return false;
    }
    const int32_t xa = ColumnOf(a.x);
    const int32_t xb = ColumnOf(b.x);
    double t0 = 0.0;
    LVector3Dt<double> s = a;
    if (xa != xb) {
        const int32_t step = xa < xb ? 1 : -1;
        for (int32_t column = xa; column != xb; column += step) {
            const double xline = (step > 0 ? column + 1 : column) * m_cellSizeX + m_xmin;
            const double t = (xline - a.x) / (b.x - a.x);
            if (t0 < t && t < 1.0) {
                const LVector3Dt<double> m = CutX(a, b, xline, t);
                if (!AddSegmentCells(column, i, t0, t, a, s, m, b)) {
                    return false;
                }
                t0 = t;
                s = m;
            }
        }
    }
    return AddSegmentCells(xb, i, t0, 1.0, a, s, b, b);
}

void LProximityGrid::BuildFromPoints(const LPic& picture, double r, double r2) noexcept {
    Init(picture, r, LPicBoundsMode::AllPoints);
    const int32_t n = picture.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        const bool litAfter = i < n - 1 && !picture[i].blank;
        const bool litBefore = i > 0 && !picture[i - 1].blank;
        if (litAfter || litBefore) {
            static_cast<void>(AddPoint(i, 0.0, picture[i], r2));
        }
    }
}

void LProximityGrid::BuildFromSegments(const LPic& picture, double r) noexcept {
    Init(picture, r, LPicBoundsMode::AllPoints);
    const int32_t n = picture.GetCount();
    for (int32_t i = 0; i < n - 1; ++i) {
        if (!picture[i].blank) {
            static_cast<void>(AddSegment(i, picture[i], picture[i + 1]));
        }
    }
}

// --- The walk ---

void LProximityGridWalk::Start(int32_t x0, int32_t x1, int32_t y0, int32_t y1) noexcept {
    m_xMin = x0;
    m_xMax = x1;
    m_yMin = y0;
    m_yMax = y1;
    m_current = -1;
    if (x0 > x1 || y0 > y1 || m_grid.GetColumns() <= 0) {
        // No cell: the walk is finished before it starts.
        m_y = m_yMax + 1;
        return;
    }
    // Before the first row, so that Settle enters it.
    m_x = 0;
    m_rowEnd = -1;
    m_y = y0 - 1;
    Settle();
}

void LProximityGridWalk::StartAll() noexcept {
    Start(0, m_grid.GetColumns() - 1, 0, m_grid.GetRows() - 1);
}

void LProximityGridWalk::StartAround(const LVector3Dt<double>& p, double r) noexcept {
    if (m_grid.GetColumns() <= 0) {
        Start(0, -1, 0, -1);
        return;
    }
    int32_t x0 = 0;
    int32_t x1 = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;
    m_grid.CellRangeAround(p, r, x0, x1, y0, y1);
    Start(x0, x1, y0, y1);
}

void LProximityGridWalk::StartAroundSegment(const LVector3Dt<double>& a,
                                            const LVector3Dt<double>& b, double r) noexcept {
    if (m_grid.GetColumns() <= 0) {
        Start(0, -1, 0, -1);
        return;
    }
    int32_t ax0 = 0;
    int32_t ax1 = 0;
    int32_t ay0 = 0;
    int32_t ay1 = 0;
    int32_t bx0 = 0;
    int32_t bx1 = 0;
    int32_t by0 = 0;
    int32_t by1 = 0;
    m_grid.CellRangeAround(a, r, ax0, ax1, ay0, ay1);
    m_grid.CellRangeAround(b, r, bx0, bx1, by0, by1);
    Start(std::min(ax0, bx0), std::max(ax1, bx1), std::min(ay0, by0), std::max(ay1, by1));
}

bool LProximityGridWalk::Settle() noexcept {
    while (m_current < 0) {
        if (m_y > m_yMax) {
            return false;
        }
        if (++m_x > m_rowEnd) {
            // The next row of the rectangle with an entry within it: cells outside a row's
            // occupied span are empty.
            do {
                if (++m_y > m_yMax) {
                    return false;
                }
                m_x = std::max(m_xMin, m_grid.GetRowFirst(m_y));
                m_rowEnd = std::min(m_xMax, m_grid.GetRowLast(m_y));
            } while (m_x > m_rowEnd);
        }
        m_current = m_grid.GetHead(m_x, m_y);
    }
    return true;
}

LProximityGridWalk LProximityGridWalk::RestOfCell() const noexcept {
    LProximityGridWalk inner(*this);
    inner.m_xMin = inner.m_xMax = inner.m_rowEnd = m_x;
    inner.m_yMin = inner.m_yMax = m_y;
    inner.m_current = m_current >= 0 ? GetEntry().next : -1;
    inner.Settle();
    return inner;
}
