// The proximity grid: cell arithmetic, segment pieces, point entries and the walk over cells.

#include "conversion/passes/LProximityGrid.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/base/XRef.h"
#include "system/colours/LZdvXColor.h"
#include "tests/conversion/picture/PicColors.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/NonFinite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// A grid in its shared block, as the passes hold it.
XRef<LProximityGrid> NewGrid() {
    XRef<LProximityGrid> grid;
    EXPECT_NE(grid.New(), nullptr);
    return grid;
}

// One segment piece as the walk hands it out.
struct Piece {
    int32_t x;
    int32_t y;
    double t0;
    double t1;
    LVector3Dt<double> start;
    LVector3Dt<double> end;
};

// Every piece of segment `i`, ordered by its start parameter.
std::vector<Piece> PiecesOf(const LProximityGrid& grid, int32_t i) {
    std::vector<Piece> pieces;
    LProximityGridWalk walk(grid);
    for (walk.StartAll(); !walk.IsDone(); walk.Next()) {
        const LProximityGrid::Entry& e = walk.GetEntry();
        EXPECT_TRUE(e.segment);
        if (e.index != i) {
            continue;
        }
        const LProximityGrid::Entry& end = walk.GetPartner();
        pieces.push_back({walk.GetX(), walk.GetY(), e.Position() - i, end.Position() - i,
                          grid.GetPoint(e), grid.GetPoint(end)});
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.t0 < b.t0; });
    return pieces;
}

// The indices of the entries a walk hands out, in order.
std::vector<int32_t> Walked(LProximityGridWalk walk) {
    std::vector<int32_t> indices;
    for (; !walk.IsDone(); walk.Next()) {
        indices.push_back(walk.GetEntry().index);
    }
    return indices;
}

TEST(ProximityGridTest, CellCount) {
    struct Row {
        double r;
        double extent;
        int32_t cells;
    };
    const Row rows[] = {
        {0.0, 1.0, 512},      // radius 0 over an extent: the most cells
        {-1.0, 1.0, 512},     // a negative radius counts as 0
        {kNaN, 1.0, 512},     // so does NaN
        {0.0, 0.0, 1},        // all points coincide: 0 / 0
        {1.0, 1.0, 1},        // a radius over half the extent
        {0.5, 1.0, 2},        // cells exactly the extent wide: trunc(1) + 1
        {0.3, 1.0, 2},        // 1 / 0.6
        {0.25, 1.0, 3},       // 1 / 0.5
        {0.001, 1.0, 501},    // 511 x 0.002 is not below 1: trunc(500) + 1
        {0.0009, 1.0, 512},   // 511 x 0.0018 is below 1
        {1.0, kNaN, 1},       // an extent that is not a number
        {1.0, kInf, 512},     // an infinite extent
        {kInf, 1.0, 1},       // an infinite radius
        {1e-300, 1e300, 512}, // a quotient far beyond the int range
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "r " << row.r << " extent " << row.extent);
        EXPECT_EQ(LProximityGrid::CellCount(row.r, row.extent), row.cells);
    }
}

TEST(ProximityGridTest, CellIndex) {
    struct Row {
        double v;
        double min;
        double perUnit;
        int32_t last;
        int32_t cell;
    };
    const Row rows[] = {
        {0.5, 0.0, 4.0, 3, 2},            // trunc(2.0)
        {0.49, 0.0, 4.0, 3, 1},           // trunc(1.96)
        {1.0, 0.0, 4.0, 3, 3},            // the upper bound falls into the last cell
        {7.0, 0.0, 4.0, 3, 3},            // beyond the box: the edge cell
        {-7.0, 0.0, 4.0, 3, 0},           // before the box: the edge cell
        {0.5, 0.0, 0.0, 0, 0},            // no extent: cells per unit 0
        {kNaN, 0.0, 4.0, 3, 0},           // not finite: cell 0, never a truncated NaN
        {kInf, 0.0, 4.0, 3, 0},           // not finite: cell 0, not the last cell
        {-kInf, 0.0, 4.0, 3, 0},          // not finite
        {1e300, -1e300, 1e300, 511, 511}, // a product beyond the int range
        {0.5, -kInf, 0.0, 3, 0},          // an infinite box: inf x 0 is not a number
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "v " << row.v << " min " << row.min);
        EXPECT_EQ(LProximityGrid::CellIndex(row.v, row.min, row.perUnit, row.last), row.cell);
    }
}

// Points that all coincide: one cell per axis, cells per unit 0, every position in cell (0, 0).
TEST(ProximityGridTest, CoincidentPoints) {
    XRef<LProximityGrid> grid = NewGrid();
    const LPic pic = MakePicture({Pt(0.3, 0.3, 0), Pt(0.3, 0.3, 0), Pt(0.3, 0.3, 1, kWhite, true)});
    grid->BuildFromSegments(pic, 0.0);
    EXPECT_EQ(grid->GetColumns(), 1);
    EXPECT_EQ(grid->GetRows(), 1);
    EXPECT_EQ(grid->GetCellsPerUnitX(), 0.0);
    EXPECT_EQ(grid->GetCellsPerUnitY(), 0.0);
    // Two zero-length segments, one piece each.
    EXPECT_EQ(grid->GetEntryCount(), 4);
    int32_t x0 = 0;
    int32_t x1 = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;
    grid->CellRangeAround(LVector3Dt<double>(5.0, -5.0, 0.0), 2.0, x0, x1, y0, y1);
    EXPECT_EQ((std::vector<int32_t>{x0, x1, y0, y1}), (std::vector<int32_t>{0, 0, 0, 0}));
}

// A diagonal segment over a 3 x 3 grid of unit cells, crossing two column borders and two row
// borders: one piece per cell it passes, each inside its cell, joined end to start, t rising.
TEST(ProximityGridTest, DiagonalSegmentPieces) {
    XRef<LProximityGrid> grid = NewGrid();
    // Two dark points span the box 0 .. 3; radius 0.6 gives three cells of 1 per axis.
    const LPic pic = MakePicture(
        {Pt(0, 0, 0, kWhite, true), Pt(3, 3, 0, kWhite, true), Pt(0.2, 0.3, 0), Pt(2.8, 2.6, 1)});
    grid->BuildFromSegments(pic, 0.6);
    ASSERT_EQ(grid->GetColumns(), 3);
    ASSERT_EQ(grid->GetRows(), 3);
    const std::vector<Piece> pieces = PiecesOf(*grid, 2);
    const int32_t cells[][2] = {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 2}};
    ASSERT_EQ(pieces.size(), std::size(cells));
    EXPECT_EQ(grid->GetEntryCount(), 10);
    const double cuts[] = {0.0, 0.7 / 2.3, 0.8 / 2.6, 1.8 / 2.6, 1.7 / 2.3, 1.0};
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE(k);
        const Piece& piece = pieces[k];
        EXPECT_EQ(piece.x, cells[k][0]);
        EXPECT_EQ(piece.y, cells[k][1]);
        EXPECT_NEAR(piece.t0, cuts[k], 1e-12);
        EXPECT_NEAR(piece.t1, cuts[k + 1], 1e-12);
        for (const LVector3Dt<double>& p : {piece.start, piece.end}) {
            EXPECT_GE(p.x, piece.x - 1e-12);
            EXPECT_LE(p.x, piece.x + 1 + 1e-12);
            EXPECT_GE(p.y, piece.y - 1e-12);
            EXPECT_LE(p.y, piece.y + 1 + 1e-12);
            // On the segment, z interpolated with it.
            const double t = (p.x - 0.2) / 2.6;
            EXPECT_NEAR(p.y, 0.3 + 2.3 * t, 1e-12);
            EXPECT_NEAR(p.z, t, 1e-12);
        }
        if (k > 0) {
            EXPECT_TRUE(pieces[k - 1].end == piece.start);
        }
    }
    // The last piece ends at the segment's end: point 3 at t = 0.
    LProximityGridWalk walk(*grid);
    walk.StartAround(pic[3], 0.0);
    ASSERT_FALSE(walk.IsDone());
    EXPECT_EQ(walk.GetPartner().index, 3);
    EXPECT_EQ(walk.GetPartner().t, 0.0);
    EXPECT_TRUE(grid->GetPoint(walk.GetPartner()) == pic[3]);
}

// Cuts only across borders: a segment inside one cell is one piece, a vertical segment on a
// column border is never cut by columns, a horizontal one on a row border never by rows.
TEST(ProximityGridTest, AxisSegments) {
    struct Row {
        const char* name;
        LPicPoint a;
        LPicPoint b;
        std::vector<std::vector<int32_t>> cells;
    };
    const Row rows[] = {
        {"inside one cell", Pt(1.2, 1.3, 0), Pt(1.7, 1.8, 0), {{1, 1}}},
        {"vertical on a column border", Pt(1, 0.5, 0), Pt(1, 2.5, 0), {{1, 0}, {1, 1}, {1, 2}}},
        {"vertical downwards", Pt(2.5, 2.5, 0), Pt(2.5, 0.5, 0), {{2, 2}, {2, 1}, {2, 0}}},
        {"horizontal on a row border", Pt(0.5, 2, 0), Pt(2.5, 2, 0), {{0, 2}, {1, 2}, {2, 2}}},
        {"horizontal leftwards", Pt(2.5, 0.5, 0), Pt(0.5, 0.5, 0), {{2, 0}, {1, 0}, {0, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        XRef<LProximityGrid> grid = NewGrid();
        const LPic pic =
            MakePicture({Pt(0, 0, 0, kWhite, true), Pt(3, 3, 0, kWhite, true), row.a, row.b});
        grid->BuildFromSegments(pic, 0.6);
        const std::vector<Piece> pieces = PiecesOf(*grid, 2);
        ASSERT_EQ(pieces.size(), row.cells.size());
        EXPECT_EQ(grid->GetEntryCount(), 2 * static_cast<int32_t>(row.cells.size()));
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_EQ((std::vector<int32_t>{pieces[k].x, pieces[k].y}), row.cells[k]) << k;
        }
    }
}

// Entered points: t = 1 enters the next index; the square of half-size h is covered.
TEST(ProximityGridTest, PointEntries) {
    XRef<LProximityGrid> grid = NewGrid();
    const LPic pic = MakePicture({Pt(0, 0, 0), Pt(3, 3, 0)});
    grid->Init(pic, 0.6, LPicBoundsMode::AllPoints);
    ASSERT_TRUE(grid->AddPoint(4, 1.0, LVector3Dt<double>(1.5, 1.5, 0), 0.0));
    ASSERT_TRUE(grid->AddPoint(7, 0.25, LVector3Dt<double>(1.1, 2.9, 0), 0.2));
    ASSERT_EQ(grid->GetEntryCount(), 3);
    EXPECT_EQ(grid->GetEntry(0).index, 5);
    EXPECT_EQ(grid->GetEntry(0).t, 0.0);
    EXPECT_FALSE(grid->GetEntry(0).segment);
    // 0.9 .. 1.3 x 2.7 .. 3.1: columns 0 and 1 of row 2; both entries share one position.
    LProximityGridWalk walk(*grid);
    walk.StartAll();
    std::vector<std::vector<int32_t>> seen;
    for (; !walk.IsDone(); walk.Next()) {
        seen.push_back({walk.GetX(), walk.GetY(), walk.GetEntry().index});
        EXPECT_EQ(walk.GetEntry().Position(), walk.GetEntry().index + walk.GetEntry().t);
    }
    EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{1, 1, 5}, {0, 2, 7}, {1, 2, 7}}));
    EXPECT_EQ(grid->GetPointCount(), 2);
    EXPECT_EQ(grid->GetEntry(1).gridPoint, grid->GetEntry(2).gridPoint);
}

// Built from points: every point that starts or ends a lit segment, the last point of a stroke
// included, an isolated dark point between two dark moves not.
TEST(ProximityGridTest, BuildFromPoints) {
    XRef<LProximityGrid> grid = NewGrid();
    const LPic pic = MakePicture({Pt(0, 0, 0), Pt(1, 0, 0, kWhite, true), Pt(2, 0, 0, kWhite, true),
                                  Pt(3, 0, 0), Pt(4, 1, 0)});
    grid->BuildFromPoints(pic, 10.0, 0.0);
    std::vector<int32_t> indices;
    for (int32_t k = 0; k < grid->GetEntryCount(); ++k) {
        indices.push_back(grid->GetEntry(k).index);
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 3, 4}));
}

// The walk: x runs fastest, inside a cell the most recent entry comes first; the ranges around
// a point and a segment; the rest of a cell.
TEST(ProximityGridTest, WalkOrder) {
    XRef<LProximityGrid> grid = NewGrid();
    const LPic pic = MakePicture({Pt(0, 0, 0), Pt(1, 1, 0)});
    grid->Init(pic, 0.3, LPicBoundsMode::AllPoints);
    ASSERT_EQ(grid->GetColumns(), 2);
    const double at[][2] = {{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.2, 0.2}, {0.8, 0.8}};
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(grid->AddPoint(i, 0.0, LVector3Dt<double>(at[i][0], at[i][1], 0), 0.0));
    }
    LProximityGridWalk walk(*grid);
    walk.StartAll();
    EXPECT_EQ(Walked(walk), (std::vector<int32_t>{3, 0, 1, 2, 4}));
    walk.StartAround(LVector3Dt<double>(0.9, 0.9, 0), 0.0);
    EXPECT_EQ(Walked(walk), (std::vector<int32_t>{4}));
    walk.StartAround(LVector3Dt<double>(0.5, 0.5, 0), 0.1);
    EXPECT_EQ(Walked(walk), (std::vector<int32_t>{3, 0, 1, 2, 4}));
    walk.StartAroundSegment(LVector3Dt<double>(0.1, 0.1, 0), LVector3Dt<double>(0.9, 0.1, 0), 0.0);
    EXPECT_EQ(Walked(walk), (std::vector<int32_t>{3, 0, 1}));
    walk.StartAll();
    EXPECT_EQ(Walked(walk.RestOfCell()), (std::vector<int32_t>{0}));
    // An empty cell range and a grid without cells walk nothing.
    XRef<LProximityGrid> bare = NewGrid();
    LProximityGridWalk none(*bare);
    none.StartAll();
    EXPECT_TRUE(none.IsDone());
    none.StartAround(LVector3Dt<double>(0, 0, 0), 1.0);
    EXPECT_TRUE(none.IsDone());
    EXPECT_FALSE(none.Settle());
}

// Coordinates that are not finite fall into cell 0 and never stop the cutting of a segment.
TEST(ProximityGridTest, NonFiniteCoordinates) {
    XRef<LProximityGrid> grid = NewGrid();
    const LPic pic = MakePicture(
        {Pt(kNaN, 0.5, 0), Pt(1, 1, 0), Pt(kInf, -kInf, 0), Pt(0, 0, 0), Pt(0.5, 0.5, 0)});
    grid->BuildFromSegments(pic, 0.0);
    EXPECT_GT(grid->GetColumns(), 0);
    ASSERT_GT(grid->GetEntryCount(), 0);
    for (int32_t k = 0; k < grid->GetEntryCount(); ++k) {
        EXPECT_GE(grid->GetEntry(k).index, 0);
        EXPECT_LE(grid->GetEntry(k).index, 4);
    }
    EXPECT_TRUE(grid->AddPoint(9, 0.0, LVector3Dt<double>(kNaN, kNaN, 0), kNaN));
    LProximityGridWalk walk(*grid);
    walk.StartAround(LVector3Dt<double>(kNaN, -kInf, 0), 0.0);
    EXPECT_EQ(walk.GetX(), 0);
    EXPECT_EQ(walk.GetY(), 0);
}

// A few points far off (or without a place) do not stretch the cells over the rest: the cells
// span the bulk, the far points fall into the edge cells and are still found around themselves.
// (One far point once put every other point into one cell.)
TEST(ProximityGridTest, FarPoints) {
    for (const double far : {1000.0, kInf, kNaN}) {
        SCOPED_TRACE(far);
        LPic pic;
        ASSERT_TRUE(pic.Append(Pt(far, far, 0)));
        for (int32_t i = 0; i < 10; ++i) {
            for (int32_t j = 0; j < 10; ++j) {
                ASSERT_TRUE(pic.Append(Pt(0.1 * i, 0.1 * j, 0)));
            }
        }
        XRef<LProximityGrid> grid = NewGrid();
        grid->BuildFromPoints(pic, 0.01, 0.0);
        EXPECT_EQ(grid->GetColumns(), LProximityGrid::CellCount(0.01, 0.9));
        EXPECT_EQ(grid->GetRows(), LProximityGrid::CellCount(0.01, 0.9));
        EXPECT_NE(grid->ColumnOf(0.0), grid->ColumnOf(0.1));
        LProximityGridWalk walk(*grid);
        walk.StartAround(pic[0], 0.0);
        const std::vector<int32_t> around = Walked(walk);
        EXPECT_NE(std::find(around.begin(), around.end(), 0), around.end());
        EXPECT_LE(around.size(), 2U);
    }
    // Spread out evenly, a picture larger than 512 cells keeps its bounds.
    LPic wide;
    for (int32_t i = 0; i <= 100; ++i) {
        ASSERT_TRUE(wide.Append(Pt(i * 0.1, 0, 0)));
    }
    XRef<LProximityGrid> grid = NewGrid();
    grid->BuildFromPoints(wide, 0.001, 0.0);
    EXPECT_EQ(grid->GetXMin(), 0.0);
    EXPECT_EQ(grid->GetXMax(), 10.0);
}

// The span of the bulk: the lowest to the highest value, unless a few far values stretch it
// more than kGridOutlierSpread times the bulk (all but the lowest and highest 1/kGridOutlierShare,
// at least one of each from three values on).
TEST(ProximityGridTest, SpanOfBulk) {
    std::vector<double> hundred;
    for (int32_t i = 0; i < 100; ++i) {
        hundred.push_back(0.01 * i);
    }
    std::vector<double> farOne = hundred;
    farOne.push_back(1000.0);
    std::vector<double> spread;
    for (int32_t i = 0; i <= 100; ++i) {
        spread.push_back(0.1 * (100 - i));
    }
    struct Row {
        const char* name;
        std::vector<double> values;
        double lo;
        double hi;
    };
    const std::vector<Row> rows = {
        {"one value", {0.5}, 0.5, 0.5},
        {"two values", {1.0, -1.0}, -1.0, 1.0},
        {"one far value", farOne, 0.01, 0.99},
        {"evenly spread", spread, 0.0, 10.0},
        {"all alike", {2.0, 2.0, 2.0, 2.0}, 2.0, 2.0},
    };
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        double lo = -7.0;
        double hi = -7.0;
        LProximityGrid::SpanOfBulk(row.values.data(), static_cast<int32_t>(row.values.size()), lo,
                                   hi);
        EXPECT_DOUBLE_EQ(lo, row.lo);
        EXPECT_DOUBLE_EQ(hi, row.hi);
    }
}

// Fitted with a budget, the cells widen alike on both axes until they fit, never below the
// cells of r, over the box of r; every point lies in the cell range around each position within
// a half-size h of it. A fitted grid has no cell table: nothing can be entered.
TEST(ProximityGridTest, FitToBudget) {
    struct Row {
        const char* name;
        std::vector<LPicPoint> points;
        double r;
        int64_t budget;
    };
    const std::vector<Row> rows = {
        {"fine square", {Pt(0, 0, 0), Pt(1, 1, 0)}, 0.001, 1000},
        {"no radius", {Pt(0, 0, 0), Pt(1, 1, 0)}, 0.0, 1000},
        {"flat line", {Pt(0, 0, 0), Pt(10, 0, 0)}, 0.001, 100},
        {"one cell", {Pt(-2, 1, 0), Pt(3, 7, 0)}, 0.001, 1},
        {"within budget", {Pt(0, 0, 0), Pt(1, 1, 0)}, 0.1, 1000},
        {"one place", {Pt(0.5, 0.5, 0), Pt(0.5, 0.5, 0)}, 0.001, 4},
        {"far point",
         {Pt(0, 0, 0), Pt(1, 1, 0), Pt(0.5, 0.5, 0), Pt(0.25, 0.75, 0), Pt(1e6, 1e6, 0)},
         0.0001,
         64},
        {"not a number", {Pt(0, 0, 0), Pt(1, 2, 0), Pt(kNaN, kInf, 0)}, 0.001, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LPic pic;
        for (const LPicPoint& p : row.points) {
            ASSERT_TRUE(pic.Append(p));
        }
        XRef<LProximityGrid> plain = NewGrid();
        plain->Init(pic, row.r, LPicBoundsMode::AllPoints);
        XRef<LProximityGrid> grid = NewGrid();
        grid->Init(pic, row.r, LPicBoundsMode::AllPoints);
        ASSERT_TRUE(grid->AddPoint(0, 0.0, pic[0], 0.0));
        grid->Fit(pic, row.r, LPicBoundsMode::AllPoints, row.budget);
        const int64_t cells = static_cast<int64_t>(grid->GetColumns()) * grid->GetRows();
        const int64_t plainCells = static_cast<int64_t>(plain->GetColumns()) * plain->GetRows();
        EXPECT_LE(cells, std::max<int64_t>(row.budget, 1));
        EXPECT_LE(grid->GetColumns(), plain->GetColumns());
        EXPECT_LE(grid->GetRows(), plain->GetRows());
        // Not narrowed further than needed: a quarter of the budget or all the cells of r.
        EXPECT_GE(cells, std::min(plainCells, std::max<int64_t>(row.budget / 4, 1)));
        EXPECT_EQ(grid->GetXMin(), plain->GetXMin());
        EXPECT_EQ(grid->GetXMax(), plain->GetXMax());
        EXPECT_EQ(grid->GetYMin(), plain->GetYMin());
        EXPECT_EQ(grid->GetYMax(), plain->GetYMax());
        EXPECT_EQ(grid->GetRadius(), row.r);
        // Over the box Fit measured, FitBox makes the same cells.
        XRef<LProximityGrid> boxed = NewGrid();
        boxed->FitBox(grid->GetXMin(), grid->GetXMax(), grid->GetYMin(), grid->GetYMax(), row.r,
                      row.budget);
        EXPECT_EQ(boxed->GetColumns(), grid->GetColumns());
        EXPECT_EQ(boxed->GetRows(), grid->GetRows());
        EXPECT_EQ(boxed->GetCellsPerUnitX(), grid->GetCellsPerUnitX());
        EXPECT_EQ(boxed->GetCellsPerUnitY(), grid->GetCellsPerUnitY());
        EXPECT_EQ(grid->GetEntryCount(), 0);
        EXPECT_FALSE(grid->AddPoint(0, 0.0, pic[0], 0.0));
        EXPECT_FALSE(grid->AddSegment(0, pic[0], pic[1]));
        LProximityGridWalk walk(*grid);
        walk.StartAll();
        EXPECT_TRUE(walk.IsDone());
        const double h = 0.3;
        for (int32_t i = 0; i < pic.GetCount(); ++i) {
            const int32_t column = grid->ColumnOf(pic[i].x);
            const int32_t line = grid->RowOf(pic[i].y);
            for (const double dx : {-h, 0.0, h}) {
                for (const double dy : {-h, 0.0, h}) {
                    const LVector3Dt<double> probe(pic[i].x + dx, pic[i].y + dy, 0.0);
                    int32_t x0 = 0;
                    int32_t x1 = 0;
                    int32_t y0 = 0;
                    int32_t y1 = 0;
                    grid->CellRangeAround(probe, h, x0, x1, y0, y1);
                    EXPECT_TRUE(x0 <= column && column <= x1 && y0 <= line && line <= y1)
                        << "point " << i << " from " << dx << ", " << dy;
                }
            }
        }
    }
}

} // namespace
